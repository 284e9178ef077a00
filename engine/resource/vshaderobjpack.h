#pragma once
// A shader pack file (".shp", signature "VL.SP"): a data pack whose entries are shaders. The
// world's shader-pack registry makes one per path and opens it; the pack announces every entry
// added, renamed or removed as a world event, and its own end to the registry (VWorld_DataPack).
#include <cstdint>
#include <utility>

#include "engine/base/veventids.h"
#include "engine/resource/vshaderobjfile.h"
#include "engine/resource/vworld_datapack.h"
#include "engine/world/vworld_object.h"

namespace VGE {

class VWorld;

class VShaderObjPack : public VWorld_DataPack<VShaderObjPack, VShaderObjFile> {
public:
	static constexpr const uint64_t &EventWorldAdd = EventId_ShaderObjPackAdded;
	static constexpr const uint64_t &EventWorldRemove = EventId_ShaderObjPackRemoved;
	static constexpr const uint64_t &EventEntryAdd = EventId_ShaderObjPackEntryAdded;
	static constexpr const uint64_t &EventEntryRename = EventId_ShaderObjPackEntryRenamed;
	static constexpr const uint64_t &EventEntryRemove = EventId_ShaderObjPackEntryRemoved;

	VShaderObjPack( VWeakRef<VWorld> world, const VString &path );
	~VShaderObjPack() override = default;

	// clang-format off
	const uint8_t *			GetSignature() const override;
	uint32_t				GetSignatureLength() const override;
};
// clang-format on

// A pack request that names no load step opens the pack file, and fails when it does not open.
template <>
struct VWorld_ObjectFileLoader<VShaderObjPack> {
	static bool Load( VStrongRef<VShaderObjPack> pack ) { return VShaderObjPack::OpenFile( std::move( pack ) ); }
};

} // namespace VGE
