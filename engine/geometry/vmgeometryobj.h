#pragma once
// A geometry object drawn with a material: the path of a material pack and the name of a
// material in it, resolved to the pack entry's material object through the world's material-pack
// registry. The names are what is saved; the material is looked up again whenever they are read
// or set by name, and setting the material directly writes its names back, so a save always
// holds the names of the material in use.
//
// The names and the material are guarded by the object's lock. UpdateMaterial waits for the pack
// while it holds that lock (loading runs it on a worker).
#include <cstdint>

#include "engine/geometry/vgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
class VMGeometryObj : public VGeometryObj {
public:
	VGE_CLASS_ID( VMGeometryObj )

	enum : uint64_t { ChunkMaterial = 60 };

	explicit				VMGeometryObj( VWeakRef<VWorld> world );
							~VMGeometryObj() override;

	VStrongRef<VMaterialObj> GetMaterial();                              // empty when none
	void					SetMaterial( VStrongRef<VMaterialObj> material ); // the names stay; posts the change
	VString					GetMaterialPackPath();
	VString					GetMaterialName();
	void					SetMaterialPath( const VString &packPath, const VString &materialName ); // the material stays; posts the change
	void					UpdateMaterialPath();                         // the names from the material (empty without one); posts the change
	void					UpdateMaterial();                             // the material from the names, waiting for the pack; posts the change

	// what the scene walks ask
	bool					IsListed() override;                          // true
	bool					IsTransparent() override;                     // the material's transparent flag

	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

protected:
	VString					materialPackPath;
	VString					materialName;
	VStrongRef<VMaterialObj> material;
};

// Material steps that the property grid, the material editor and the renderer run on any scene
// object; each leaves objects of other classes alone.
void						ApplyMaterial( VStrongRef<VBasicObj> object, VStrongRef<VMaterialObj> material ); // SetMaterial, then UpdateMaterialPath
void						ApplyMaterialToVisibleObj( VStrongRef<VBasicObj> object, VStrongRef<VMaterialObj> material ); // not on transient or editor-only objects
void						ApplyMaterialPath( VStrongRef<VBasicObj> object, const VString &packPath, const VString &materialName ); // SetMaterialPath, then UpdateMaterial
// clang-format on

} // namespace VGE
