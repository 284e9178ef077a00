#pragma once
// A material pack file (".mtp", signature "VL.MP"): a data pack whose entries are materials. The
// world's material-pack registry makes one per path and opens it; the pack announces every entry
// added, renamed or removed as a world event (the editor's material tree follows them), and its
// own end to the registry (VWorld_DataPack).
#include <cstdint>
#include <utility>

#include "engine/base/veventids.h"
#include "engine/resource/vmaterialobjfile.h"
#include "engine/resource/vworld_datapack.h"
#include "engine/world/vworld_object.h"

namespace VGE {

class VWorld;

class VMaterialObjPack : public VWorld_DataPack<VMaterialObjPack, VMaterialObjFile> {
public:
	static constexpr const uint64_t &EventWorldAdd = EventId_MaterialObjPackAdded;
	static constexpr const uint64_t &EventWorldRemove = EventId_MaterialObjPackRemoved;
	static constexpr const uint64_t &EventEntryAdd = EventId_MaterialObjPackEntryAdded;
	static constexpr const uint64_t &EventEntryRename = EventId_MaterialObjPackEntryRenamed;
	static constexpr const uint64_t &EventEntryRemove = EventId_MaterialObjPackEntryRemoved;

	VMaterialObjPack( VWeakRef<VWorld> world, const VString &path );
	~VMaterialObjPack() override = default;

	// clang-format off
	const uint8_t *			GetSignature() const override;
	uint32_t				GetSignatureLength() const override;
};
// clang-format on

// A pack request that names no load step opens the pack file, and fails when it does not open.
template <>
struct VWorld_ObjectFileLoader<VMaterialObjPack> {
	static bool Load( VStrongRef<VMaterialObjPack> pack ) { return VMaterialObjPack::OpenFile( std::move( pack ) ); }
};

} // namespace VGE
