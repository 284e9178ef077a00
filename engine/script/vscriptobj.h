#pragma once
// One script as a world resource: its path below "/data/" (the registry key, fixed at
// construction) and its Squirrel source text, read from and written to its ".scr" file. The
// file holds UTF-16 little-endian text after the byte-order mark FF FE; UTF-8 with its mark and
// plain 8-bit text are read as well. The world's script registry makes one per path and loads
// it with Load (an opened script) or CreateFile (the editor's new script).
//
// Every operation but GetPath runs under the object's recursive lock, so a load on a worker and
// the editor on the main thread may share one script. Load and SetSource announce the new text
// to the world (EventChange); destruction announces the script's end (EventWorldRemove).
#include <cstdint>

#include "engine/base/veventids.h"
#include "engine/world/vworld_keeper.h"
#include "engine/world/vworld_object.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/files/vffile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VWorld;

class VScriptObj : public virtual VGeneralObj, public VWorld_Keeper {
public:
	// The world events of scripts under the class's own names.
	static constexpr const uint64_t &EventWorldAdd = EventId_ScriptObjAdded;
	static constexpr const uint64_t &EventChange = EventId_ScriptObjChanged;
	static constexpr const uint64_t &EventWorldRemove = EventId_ScriptObjRemoved;

	VScriptObj( VWeakRef<VWorld> world, VString path ); // empty source
	~VScriptObj() override;								// posts EventWorldRemove

	VString GetPath() const { return path; }
	// clang-format off
	VString					GetSource();
	void					SetSource( const VString &text );   // posts EventChange
	bool					Load();                             // the file's text, or empty; posts EventChange; true
	bool					Save();                             // false when the file could not be written whole
	bool					CreateFile();                       // empties the text, then saves
	// Whether the file is the one the script last read or wrote (or it has done neither): false
	// when another program changed or replaced it since.
	bool					IsFileAsLeft();
	bool					HasLoadFailed();                    // the file is there but did not read whole

	// clang-format on
	// The registry's load steps. An opened script is kept even when its file is missing: it is
	// edited in memory, and Save reports a file that cannot be written. A file that is there but
	// does not read whole leaves the script empty and refusing every save, so that what it holds
	// is never written over with a part or with nothing. A new script whose file could not be
	// created is not kept: it would stand for a file that is not there, and a file another
	// program made there later would pass for its own.
	static bool LoadStep( VStrongRef<VScriptObj> script ) { return script->Load(); }
	static bool CreateStep( VStrongRef<VScriptObj> script ) { return script->CreateFile(); }

	// clang-format off
private:
	VString					GetFilePath() const;   // below the world's root; empty once the world is gone
	bool					WriteFile();           // under the lock
	void					PostChanged();         // under the lock

	VString					path;
	VMutex					lock;
	VString					source;
	VFileMark				fileMark;
	bool					loadFailed = false;   // under the lock
};
// clang-format on

// A script registry request that names no loader reads the script's file.
template <>
struct VWorld_ObjectFileLoader<VScriptObj> {
	static bool Load( VStrongRef<VScriptObj> object ) { return VScriptObj::LoadStep( std::move( object ) ); }
};

} // namespace VGE
