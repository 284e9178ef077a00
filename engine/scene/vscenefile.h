#pragma once
// What world maps and complex objects share about their own files: opening the file at a path
// below the world's root (a save goes to a new file beside it and replaces the file when complete), the
// file as the object last read or wrote it, and what the relays of object events read from their
// payloads.
#include <cstdint>

#include "engine/base/veventids.h"
#include "engine/scene/vbasicobj.h"
#include "vcore/files/vffile.h"

namespace VGE {

// The file at path below the owner's world root; logs (level 3) and answers empty when it
// cannot be opened. source and function name the caller in the log line.
// clang-format off
VStrongRef<VFile>			OpenSceneFile( const VWorld_Keeper &owner, const VString &path, bool write, const char *source, const char *function );
VString						SceneFilePath( const VWorld_Keeper &owner, const VString &path ); // the full path; empty root once the world is gone

// The object an object event concerns: the child of a child-added event, else the object.
// parent receives the object that got the child (child-added only).
VStrongRef<VBasicObj>		EventSubject( const VStrongRef<VEventData> &data, VStrongRef<VBasicObj> *parent );
// The object a change or removal event names: the live subject, or, when the object is gone by
// the time the relay runs (removed, and its last holder dropped it before the update), its
// identity, so that listeners can still drop what they keep for it.
VWeakRef<VBasicObj>			EventNamedObj( const VStrongRef<VEventData> &data, const VStrongRef<VBasicObj> &subject );
// clang-format on

// The own file of a world map or complex object as the object last read or wrote it, so that a
// change another program made since tells: a file opened for a load is marked at once, a save
// of the own file marks the file it put in place when it ends, and an object made new rather than
// read is marked with what its path holds when it is made (a file, or nothing), so that a file
// another program puts there before the first save tells too. The owner's lock guards it (loads
// and saves run under it).
// clang-format off
class VSceneFileMark {
public:
	// OpenSceneFile, marking a file opened for reading.
	VStrongRef<VFile>		Open( const VWorld_Keeper &owner, const VString &path, bool write, const char *source, const char *function );
	void					OnSaveEnd( const VWorld_Keeper &owner, const VString &path, bool ok );
	void					MarkAsFound( const VWorld_Keeper &owner, const VString &path ); // what path holds now: a file, or nothing
	bool					IsAsLeft( const VWorld_Keeper &owner, const VString &path ) const; // true before any read or write

private:
	VFileMark				mark;
	bool					writing = false;   // Open gave the own file for a save that has not ended
};
// clang-format on

// Connects relay( world event id, payload ) on the owner's own handler for the five object
// events (child added, renamed, flags changed, changed, removed), each with its world event id.
template <typename F>
void ConnectObjectRelays(
	VEventHandler &owner, uint64_t childAdded, uint64_t renamed, uint64_t flagsChanged, uint64_t changed, uint64_t removed, F relay ) {
	const uint64_t pairs[5][2] = { { EventId_ObjChildAdded, childAdded }, { EventId_ObjNameChanged, renamed },
		{ EventId_ObjFlagsChanged, flagsChanged }, { EventId_ObjChanged, changed }, { EventId_ObjRemoved, removed } };
	for ( const auto &pair : pairs ) {
		const uint64_t posted = pair[1];
		owner.Connect( pair[0], VEventCallback( [relay, posted]( VStrongRef<VEventData> data ) { relay( posted, data ); } ) );
	}
}

} // namespace VGE
