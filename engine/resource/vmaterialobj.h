#pragma once
// How a surface is drawn: the object of one material pack entry. A flag word switching shader
// features and render states, three colours, two amounts, thirteen texture slots (a path below
// "/data/", the loaded texture and a 4x4 transform) and the material's own shader group. The
// renderer derives a key from the material (GetMaterialKey); a change of key drops the layouts
// made for the old one.
//
// The thirteen transforms get a table of their own only once one of them differs from the
// identity; until then every slot reads a shared identity table. Most materials never move a
// texture, and the object stays small enough for the allocator's per-thread cache.
//
// Setters, reads and writes of the entry run on the thread that uses the material. Textures
// arrive on the worker that finished their load (SetTexture), so the slots' paths and texture
// references are read and replaced under a small lock of their own.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/render/vlayoutobjreference.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vtextureobj.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VDataBlock;
class VWorld;
class VWorld_Services;

class VMaterialObj : public VATDataPackVFile, public VLayoutObjReference {
public:
	// Flag bits.
	enum : uint32_t {
		Flag_GeneratedShader = 0x1,
		Flag_Transparent = 0x2,
		Flag_AlphaTest = 0x4,
		Flag_NoDepthTest = 0x8,
		Flag_NoDepthWrite = 0x10,
		Flag_Bump = 0x20,
		Flag_Parallax = 0x40,
		Flag_Tessellate = 0x80,
		Flag_Displace = 0x100,
		Flag_IgnoreLights = 0x200,
		Flag_Terrain = 0x1000
	};
	// The chunks of a material's entry; the shader group's holds the group's own chunk sequence.
	enum : uint64_t {
		Chunk_End = 0,
		Chunk_Flags = 1,
		Chunk_Colors = 2,
		Chunk_Paths = 3,
		Chunk_Transforms = 4,
		Chunk_Parallax = 5,
		Chunk_Displace = 6,
		Chunk_ShaderGroup = 7
	};
	static constexpr int32_t kTextureCount = 13;
	static constexpr int64_t kNoMaterialKey = -1;

	using TextureRef = VStrongRef<VTextureObj>;

	// clang-format off
	static const char *		GetFlagLabel( uint32_t bit );            // the editor's label of one flag bit; null for unnamed bits
	static const char *		GetTextureLabel( int32_t index );        // the editor's label of a slot; null for a bad index

	// clang-format on
	VMaterialObj( VWeakRef<VWorld> world, VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry );
	~VMaterialObj() override; // textures released first, then the rest

	// flags, colours and amounts; every setter refreshes the key
	const uint32_t *GetFlags() const { return &flags; }
	// clang-format off
	void					SetFlags( uint32_t bits );              // ORed in
	void					ClearFlags( uint32_t bits );
	void					SetAmbientColor( float r, float g, float b, float a );
	void					SetDiffuseColor( float r, float g, float b, float a );
	void					SetSpecularColor( float r, float g, float b, float a );
	void					SetParallaxAmount( float amount );
	void					SetDisplaceAmount( float amount );
	// clang-format on
	const float *GetAmbientColor() const { return ambient; }
	const float *GetDiffuseColor() const { return diffuse; }
	const float *GetSpecularColor() const { return specular; }
	float GetParallaxAmount() const { return parallaxAmount; }
	float GetDisplaceAmount() const { return displaceAmount; }

	// clang-format off
	// texture slots 0 to 12; a bad index is logged and changes nothing
	VString					GetTexturePath( int32_t index );        // empty for a bad index
	void					GetTexturePathHashes( uint64_t ( &hashes )[kTextureCount] ); // every slot's path hash, under one hold
	void					GetTexturePaths( VString ( &paths )[kTextureCount] ); // every slot's path, under one hold
	void					SetTexturePath( int32_t index, const VString &path ); // loads nothing; key refreshed
	TextureRef				GetTexture( int32_t index );            // empty while nothing is loaded
	void					SetTexture( int32_t index, TextureRef texture ); // the key stays
	void					LocateTexture( int32_t index );         // empties the slot, then asks the texture registry
	const float *			GetTextureTransform( int32_t index ) const; // 16 floats; slot 0's for a bad index
	const float *			GetTextureTransforms() const;          // all 13, slot after slot (the shared identity table until one differs)
	void					SetTextureTransform( int32_t index, const float *matrix ); // 16 floats; key refreshed

	// clang-format on
	VStrongRef<VShaderGroupObj> GetShaderGroup() const { return shaderGroup; }
	VStrongRef<VWorld> GetWorld() const; // empty once the world is gone; defined with the world
	int64_t GetMaterialKey() const { return materialKey.load( std::memory_order_acquire ); }
	// clang-format off
	void					UpdateMaterialKey();                    // a changed key drops the layout cache
	void					Reset();                                // initial values; flags and key kept

	// pack entry data
	bool					SaveDefault( const VStrongRef<VFile> &file ) override; // Reset, then Save
	bool					Load( const VStrongRef<VFile> &file ) override;        // true up to the end chunk
	void					OnLoaded( bool ok ) override;                          // key refreshed either way
	bool					Save( const VStrongRef<VFile> &file ) override;

	// A load's completion: the texture into the slot of a material that still lives, unless the
	// slot was asked for another path, or given a texture, since the request (its number).
	static void				OnTextureLoaded( VWeakRef<VMaterialObj> material, int32_t index, uint32_t request, TextureRef texture );

private:
	void					ResetValues();                          // colours, amounts, transforms; under nothing
	void					StoreTransforms( const float *matrices ); // all 13; a table is made only for a non-identity one
	void					ClearSlots();                           // every path and texture emptied
	void					ReadPaths( VDataBlock &in );            // the paths chunk: every slot replaced; textures requested
	static void				RequestTexture( VWorld_Services &owner, const VWeakRef<VMaterialObj> &self, int32_t index, uint32_t request,
											const VString &path );

	VWeakRef<VWorld>		world;
	std::atomic<int64_t>	materialKey{ kNoMaterialKey };
	uint32_t				flags = 0;
	float					ambient[4];
	float					diffuse[4];
	float					specular[4];
	VMutex					slotLock;                               // guards paths and textures
	VString					texturePaths[kTextureCount];
	TextureRef				textures[kTextureCount];
	uint32_t				slotRequests[kTextureCount] = {};      // grows at each request, new path or placed texture
	std::unique_ptr<float[]> transforms;                            // kTextureCount x 16 floats once one differed; kept
	float					parallaxAmount = 0.04f;
	float					displaceAmount = 0.1f;
	VStrongRef<VShaderGroupObj> shaderGroup;
};
// clang-format on

} // namespace VGE
