#pragma once
// A shader pack file (".shp", signature "VL.SP"): a data pack whose entries are shaders. The
// world's shader-pack registry makes one per path and opens it; the pack announces every entry
// added, renamed or removed as a world event, and its own end to the registry.
#include <cstdint>
#include <utility>

#include "engine/world/veventids.h"
#include "engine/world/vworld_object.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/vatdatapack.h"

namespace VGE {

class VWorld;

class VShaderObjPack : public VATDataPack, public VWorld_Keeper {
public:
	static constexpr const uint64_t &EventWorldAdd = EventId_ShaderObjPackAdded;
	static constexpr const uint64_t &EventWorldRemove = EventId_ShaderObjPackRemoved;
	static constexpr const uint64_t &EventEntryAdd = EventId_ShaderObjPackEntryAdded;
	static constexpr const uint64_t &EventEntryRename = EventId_ShaderObjPackEntryRenamed;
	static constexpr const uint64_t &EventEntryRemove = EventId_ShaderObjPackEntryRemoved;

							VShaderObjPack( VWeakRef<VWorld> world, const VString &path );
							~VShaderObjPack() override;                // announces its end, then closes

	VString					ResolvePath( const VString &path ) override;   // below the world's root; empty without a world
	const uint8_t *			GetSignature() const override;
	uint32_t				GetSignatureLength() const override;
	VStrongRef<VATDataPackFile> CreateEntry() override;
	void					OnEntryAdded( const VStrongRef<VATDataPackFile> &parent, const VStrongRef<VATDataPackFile> &node ) override;
	void					OnEntryChanged( const VStrongRef<VATDataPackFile> &node ) override;   // renamed
	void					OnEntryRemoved( const VStrongRef<VATDataPackFile> &node ) override;   // before it is unlinked

	// the registry's load steps
	static bool				OpenFile( VStrongRef<VShaderObjPack> pack );     // the pack file at its path
	static bool				CreateFile( VStrongRef<VShaderObjPack> pack );   // a new, empty pack file there

private:
	void					PostEntryChange( uint64_t eventId, const VStrongRef<VATDataPackFile> &node );

	VString					registryPath;
};

// A pack request that names no load step opens the pack file, and fails when it does not open.
template <>
struct VWorld_ObjectFileLoader<VShaderObjPack> {
	static bool				Load( VStrongRef<VShaderObjPack> pack ) { return VShaderObjPack::OpenFile( std::move( pack ) ); }
};

} // namespace VGE
