#pragma once
// The shaders a drawable is drawn with: one shader for each of 19 render passes and 5 shader
// kinds, found in a shader pack by entry name ("<base>_<renderer>_<pass>.<kind>"). The group
// stores only the pack path and the base name; the slots are located again after every read.
//
// The lock guards the strings and the slots; pack requests and change notices are made without
// it. Pack completions run on the thread that finished the pack's load and reach the group
// through a weak reference, so a group destroyed meanwhile is not touched.
#include <cstdint>
#include <memory>

#include "engine/render/vrenderinginterface.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobj.h"
#include "vcore/files/vfile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VShaderObjPack;
class VWorld;
class VWorld_Services;

// clang-format off
class VShaderGroupObj : public VRenderingInterface<VShaderGroupObj> {
public:
	static constexpr int32_t kSlotCount = kShaderPassCount * kShaderKindCount;

	explicit				VShaderGroupObj( VWeakRef<VWorld> world );
							~VShaderGroupObj() override;               // drops the GPU objects first

	VString					GetShaderPackPath();
	VString					GetShaderName();                            // the base name
	void					SetShaderPackPathAndName( const VString &packPath, const VString &baseName ); // neither locates nor notifies

	VStrongRef<VShaderObj>	GetShader( int32_t pass, int32_t kind );    // empty for a bad pass or kind (logged)
	void					SetShader( int32_t pass, int32_t kind, VStrongRef<VShaderObj> shader ); // notice when a slot changes
	void					LocateShader( int32_t pass, int32_t kind ); // empties the slot, then asks the pack
	void					LocateShaders();                            // every pass and kind
	void					Reset();                                    // GPU objects dropped; slots and strings emptied
	bool					IsEmpty();                                  // no names and no shader in any slot

	bool					ReadBlocks( const VStrongRef<VFile> &file ); // the nested group data, then the shaders located
	bool					WriteBlocks( const VStrongRef<VFile> &file );

	void					RefreshRenderingObjs();                     // every context's GPU object asked to refresh

	// A pack request's completion: the entry's shader into the slot of a group that still lives.
	static void				OnShaderPackLoaded( VStrongRef<VShaderObjPack> pack, VWeakRef<VShaderGroupObj> group, int32_t pass,
												int32_t kind, VString entryName );

private:
	void					RequestSlot( VWorld_Services &world, const VString &path, const std::string &prefix, int32_t pass, int32_t kind );
	void					ReleaseSlots();                             // every slot emptied; under the lock

	VMutex					lock;
	VString					packPath;
	VString					baseName;
	std::unique_ptr<VStrongRef<VShaderObj>[]> slots;                    // kSlotCount, made for the first shader
	int32_t					filledSlots = 0;                            // slots holding a shader
};
// clang-format on

} // namespace VGE
