#pragma once
// The Direct3D 11 renderer: the renderer base with this build's name, the material key under
// which shader variants are cached, the Direct3D 11 rendering contexts it makes, and the shader
// variants of materials with generated shaders.
//
// A shader variant is one combination of mesh streams, geometry-object options and material
// settings, written down as a record of 19 flags. Its shaders are the generic shaders of the
// helper pack ("generic_<renderer>_<pass>.<stage>") with a header of "#define" lines in front,
// composed once into the generated pack under the record's key ("<key>_<renderer>_<pass>.<stage>")
// and found there by every later request, in this run or a later one.
#include <cstdint>
#include <vector>

#include "engine/render/vrenderer.h"
#include "engine/resource/vshadernames.h"
#include "ren_build.h"
#include "vcore/locks/vmutex.h"

namespace VGE {
class VShaderObjPack;
}

namespace REN_NAMESPACE {

// clang-format off
class DX11_Renderer : public VGE::VRenderer {
public:
	explicit				DX11_Renderer( bool mainContext );
							~DX11_Renderer() override;               // lets the kept shader packs go

	// The number of bytes the material key is computed over.
	static constexpr size_t kMaterialKeyBytes = 4 + 13 * ( 8 + 64 ) + 16;

	VGE::VString			GetName() override;                       // this build's short name ("dx11", "dx10" or "dx9.3")
	uint64_t				GetMaterialKey( VGE::VStrongRef<VGE::VMaterialObj> material ) override;
	ContextRef				NewRenderingContext( void *parentWindow, VGE::VWeakRef<VGE::VWorld> world ) override;
	void					ReleaseObject( ContextRef context ) override;   // only releases the reference

	// The bytes the key of a material is the CRC-64 of.
	static void				GatherMaterialKeyBytes( VGE::VMaterialObj &material, uint8_t ( &bytes )[kMaterialKeyBytes] );

	// --- shader variants ---------------------------------------------------------------------

	// The flags of a variant record, by index; each is one byte, 0 or 1.
	enum VariantFlag : int32_t {
		Variant_Billboard, Variant_BillboardUp, Variant_GSParticles, Variant_Tessellate, Variant_Skinning,
		Variant_HasNormals, Variant_VertexColor, Variant_PSDiffuse, Variant_PSAlphaTest, Variant_Lights,
		Variant_LightsIB, Variant_PSSpecular, Variant_Terrain, Variant_Shadows, Variant_Bump,
		Variant_PackedNormals, Variant_Parallax, Variant_Displace, Variant_PMA,
		kVariantFlagCount
	};
	using VariantRecord = uint8_t[kVariantFlagCount];

	// The draw flag word: the mesh's stream bits (VMeshObj::Stream_*) and these bits of the
	// geometry object's options.
	enum : uint32_t {
		Draw_ReceivesShadows = 0x40,
		Draw_Billboard = 0x100,
		Draw_BillboardUp = 0x200,
		Draw_LightIB = 0x400
	};

	// The worker task of a new variant group: every pass's stages found or composed into the
	// group. Nothing happens when the material or group is gone, the material has no world, a
	// pack does not open, or the mesh has no positions.
	static void				CompileShaderVariants( VGE::VWeakRef<VGE::VMaterialObj> material, uint32_t drawFlags,
												   VGE::VWeakRef<VGE::VShaderGroupObj> group );
	// The record of one pass; passes 10-15 leave it as it is (the caller's pass 9 record).
	static void				GetVariantFlags( int32_t pass, VGE::VStrongRef<VGE::VMaterialObj> material, uint32_t drawFlags,
											 VariantRecord &record );
	// The same from the material's values: its flag word, a bit per texture slot whose path is
	// set, and whether slot 2's path ends in "dds" whatever its case.
	static void				DecideVariantFlags( int32_t pass, uint32_t drawFlags, uint32_t materialFlags, uint32_t filledSlots,
												bool packedNormals, VariantRecord &record );
	static uint64_t			GetVariantKey( const uint8_t *record );   // CRC-64 of the bytes; all ones without a record
	static VGE::VString		BuildVariantHeader( const VariantRecord &record ); // "#define NAME 1\r\n" per set flag
	static VGE::VString		GetVariantHeader( uint64_t key, const VariantRecord &record ); // through the build's header cache
	static const char *		GetVariantFlagName( int32_t index );       // the define; null for a bad index
	// One pass's stages into the group: found in the generated pack, or composed there from the
	// helper pack's generic shaders. A null record stands for the record with no flag.
	static void				CompileShadersForPass( int32_t pass, const uint8_t *record, VGE::VStrongRef<VGE::VShaderGroupObj> group,
												   VGE::VStrongRef<VGE::VShaderObjPack> helperPack,
												   VGE::VStrongRef<VGE::VShaderObjPack> generatedPack );
	// The new shader takes the header and the generic shader's text and type, and is saved into its pack.
	static void				BuildVariantShader( uint64_t key, const VariantRecord &record, VGE::VStrongRef<VGE::VShaderObj> genericShader,
												VGE::VStrongRef<VGE::VShaderObj> newShader );

	// A pack that variant groups were composed from or into stays open while the renderer lives:
	// its shaders save their compiled code into it, and later groups find the same shaders.
	void					KeepShaderPack( VGE::VStrongRef<VGE::VShaderObjPack> pack );

private:
	VGE::VMutex				keptPacksLock;
	std::vector<VGE::VStrongRef<VGE::VShaderObjPack>> keptPacks;
};
// clang-format on

} // namespace REN_NAMESPACE
