#pragma once
// What every pack file of a world shares (shader packs, material packs): the pack path resolved
// below the world's root, nodes of the pack's own node class, every entry added, renamed or
// removed announced as a world event, and the pack's end told to its world registry. P is the
// pack class (its event ids: EventEntryAdd, EventEntryRename, EventEntryRemove), F its node class.
//
// The definitions need the whole world; they are in vworld_datapack_impl.h, included by the
// source of each pack class.
#include <utility>

#include "engine/world/vworld_keeper.h"
#include "vcore/files/vatdatapack.h"

namespace VGE {

class VWorld;

// The file of a pack that cannot be used whole, kept beside it as "<file>.damaged-<n>" (the first
// free n) with a level-3 line; the pack path of the kept file, or empty (and a line) when it
// could not be moved.
VString MovePackFileAside( const VString &packPath, const VString &filePath );

// clang-format off
template <typename P, typename F>
class VWorld_DataPack : public VATDataPack, public VWorld_Keeper {
public:
							VWorld_DataPack( VWeakRef<VWorld> world, const VString &path );
							~VWorld_DataPack() override;               // announces its end, then closes

	VString					ResolvePath( const VString &path ) override;   // below the world's root; empty without a world
	VStrongRef<VATDataPackFile> CreateEntry() override;                 // a new F
	void					OnEntryAdded( const VStrongRef<VATDataPackFile> &parent, const VStrongRef<VATDataPackFile> &node ) override;
	void					OnEntryChanged( const VStrongRef<VATDataPackFile> &node ) override;   // renamed
	void					OnEntryRemoved( const VStrongRef<VATDataPackFile> &node ) override;   // before it is unlinked

	// the registry's load steps
	static bool				OpenFile( VStrongRef<P> pack );     // the pack file at its path
	static bool				CreateFile( VStrongRef<P> pack );   // a new, empty pack file there
	static bool				OpenOrCreateFile( VStrongRef<P> pack ); // the pack file, made anew (with its folder) when it does not open whole
	static bool				ReplaceDamagedFile( VStrongRef<P> pack ); // a damaged pack's file moved aside and a new one made; true when whole

private:
	void					PostEntryChange( uint64_t eventId, const VStrongRef<VATDataPackFile> &node );

	VString					registryPath;
};
// clang-format on

} // namespace VGE
