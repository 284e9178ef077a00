#pragma once
// One node of a data pack's tree: an entry with its data somewhere in the pack file, and
// possibly child entries. The node refers to its pack and its object weakly; the object holds
// the node strongly. Its own undo/redo history counts the unsaved changes of its object.
#include <cstdint>

#include "vcore/containers/vselftree.h"
#include "vcore/files/vfile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

class VATDataPack;
class VATDataPackVFile;

// What another program did to an entry this side holds unsaved, found when the pack read its
// file again: its data there differs from what this side read, or its file lists it no more.
// Either stays until the user chose to save over it or this side read the entry's data again.
enum class VPackConflict : uint8_t {
	None,
	ChangedThere,
	RemovedThere
};

class VATDataPackFile : public VSelfTree<VATDataPackFile>, public VUndoRedoTaskList {
public:
	VATDataPackFile() = default;
	~VATDataPackFile() override = default;

	// clang-format off
	void					OnParentChanged() override {} // a node's place in the tree needs no reaction
	virtual VStrongRef<VATDataPackVFile>	CreateObject() = 0;          // the entry's object, not yet loaded
	virtual bool			ReadHeader( const VStrongRef<VFile> &file ); // the name: u32 unit count and units
	virtual bool			WriteHeader( const VStrongRef<VFile> &file ); // the name, as ReadHeader reads it

	VWeakRef<VATDataPack>	GetPackRef();                   // empty once removed from its pack
	VStrongRef<VATDataPack>	LockPack();                     // the pack while it lives; empty once removed from it
	VString					GetPackPath();                  // the pack's path while it lives
	VString					GetName();
	VString					SetName( const VString &name ); // renames through the pack; the name after the change
	uint64_t				GetDataOffset();                // where the entry's data starts in the pack file
	uint64_t				GetDataSize();                  // bytes of data; 0 until it is first written

	VStrongRef<VATDataPackVFile>	GetCachedObject();                              // empty when no object lives
	bool					HasLiveObject();                                        // an object of this entry exists somewhere
	VStrongRef<VATDataPackVFile>	GetObject();                                    // the living object, or a new one loaded from the pack
	VStrongRef<VATDataPackVFile>	GetObjectOrInit( bool keep );                   // a (new) object written with its defaults
	bool					SaveData( const VStrongRef<VATDataPackVFile> &object ); // writes the object as this entry's data
	bool					SaveCachedObject();                                     // true when no object lives
	bool					LoadData( const VStrongRef<VATDataPackVFile> &object ); // reads this entry's data into the object
	bool					InitData( const VStrongRef<VATDataPackVFile> &object ); // writes the object's defaults as new data

	// clang-format on
	VMutex &GetNodeLock() { return nodeLock; } // after the pack lock, never before it

protected:
	friend class VATDataPack;
	friend class VPackCommit;
	friend class VPackCompaction;
	friend class VPackMerge;
	friend class VPackTree;

	// clang-format off
	VMutex					nodeLock;
	VWeakRef<VATDataPack>	pack;
	VWeakRef<VATDataPack>	homePack;                // kept after removal: restore goes only there
	VWeakRef<VATDataPackVFile>	cachedObject;
	uint64_t				dataOffset = 0;
	uint64_t				dataSize = 0;
	VString					name;
	uint64_t				removedAtCompaction = 0; // the pack's compaction count at removal
	VPackConflict			conflict = VPackConflict::None;
	bool					asReadAgain = false;     // a read again found its data as the file holds it: nothing here to write
	bool					digestKnown = false;     // dataDigest is of the bytes this side last read or wrote
	uint64_t				dataDigest = 0;
};
// clang-format on

} // namespace VGE
