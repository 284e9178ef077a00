#pragma once
// The root object of one scene: a basic object whose children form the scene tree, the scene's
// physics data and its undo/redo list. It keeps the active camera (weakly, and by its name path,
// which is what is saved), relays the object events of its tree to the world as world events,
// advances the whole scene once per world update, and is stored as a "VL.MAP" file of its own.
//
// Made, loaded and listed by the world's world-map registry under its path below the root. The
// map's object lock guards the camera fields and the walks of Update and of the child-added relay;
// a map is loaded on a worker under that lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/veventids.h"
#include "engine/physics/vphysicsscene.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vscenefile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

class VCameraObj;
class VObjChangeBatch;

class VWorldMap : public VBasicObj, public VPhysicsScene, public VUndoRedoTaskList {
public:
	VGE_CLASS_ID( VWorldMap )

	// The world events of maps under the class's own names.
	static constexpr const uint64_t &EventWorldLoad = EventId_WorldMapLoaded;
	static constexpr const uint64_t &EventWorldAdd = EventId_WorldMapAdded;
	static constexpr const uint64_t &EventWorldRemove = EventId_WorldMapRemoved;
	static constexpr const uint64_t &EventChildAdd = EventId_WorldMapChildAdded;
	static constexpr const uint64_t &EventChildFlags = EventId_WorldMapChildFlagsChanged;
	static constexpr const uint64_t &EventChildChange = EventId_WorldMapChildChanged;
	static constexpr const uint64_t &EventChildRename = EventId_WorldMapChildNameChanged;
	static constexpr const uint64_t &EventActiveCamera = EventId_WorldMapCameraChanged;
	static constexpr const uint64_t &EventChildRemove = EventId_WorldMapChildRemoved;

	enum : uint64_t {
		ChunkTree = 10,
		ChunkCamera = 11,
		ChunkPhysicsScene = 12
	};

	VWorldMap( VWeakRef<VWorld> world, VString path );
	~VWorldMap() override; // posts the map's removed event

	// clang-format off
	VString					GetMapPath();                          // below the root, "/data/..."
	VStrongRef<VCameraObj>	GetActiveCamera();                     // by the kept reference, else by the saved name
	void					SetActiveCamera( VWeakRef<VCameraObj> camera ); // a dead one makes a default camera
	void					CreateDefaultCamera();                 // a live active camera leaves all as it is
	bool					Update( float seconds );               // one frame of the scene; false
	bool					SaveAs( const VString &newPath );      // the old path stays on failure
	bool					LoadFromFile();                        // the registry's load: the map's own file
	// Whether the map's file is the one it last read or wrote (or it has done neither): false
	// when another program changed or replaced it since.
	bool					IsFileAsLeft();
	// For a map made new rather than read: what its path holds now (a file, or nothing) counts
	// as what it last saw of its file, so that a file another program puts there before the
	// first save tells.
	void					MarkNewFile();

	// clang-format on
	// The last load from the file failed (missing, damaged, read in part): the map is empty and
	// does not hold the scene its path names, so it must not be saved over that file.
	bool HasLoadFailed() const { return loadFailed.load(); }
	// The map's file holds chunks its last load passed over (see VDataBlock): a save over it drops them.
	bool HasUnreadParts() const { return VDataBlock_Obj<VBasicObj>::HasUnreadParts(); }

	// persistence steps
	uint32_t GetSignatureSize() const override { return 6; }
	// clang-format off
	const uint8_t *			GetSignature() const override;
	VStrongRef<VFile>		GetInternalVF( bool write ) override;
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override; // false: never copied
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	bool					HasNeededBlocks( const VDataBlock &block ) override;
	void					OnLoadEnd( bool ok ) override;
	void					SaveBlocks( VDataBlock &block ) override;
	void					OnSaveEnd( bool ok ) override;

private:
	void					ConnectRelays();
	void					Relay( uint64_t worldEventId, const VStrongRef<VEventData> &data );
	void					AddPhysicsBodies( const VStrongRef<VBasicObj> &child );
	void					PostCameraChanged( const VStrongRef<VBasicObj> &camera );
	static void				SyncPoseOf( void *changes, VBasicObj &object );  // the object's exchange, noted in changes
	static void				PrefetchPoseOf( void *changes, VBasicObj &object, int stage );
	void					PostPoseChanges();                     // queues the frame's pose notices as one entry
	void					ClearCamera();
	VWeakRef<VWorldMap>		SelfMap();

	VMutex					pathLock;             // path is read by the relays without the object lock
	VString					path;
	VString					activeCameraName;
	VWeakRef<VCameraObj>	activeCamera;
	std::atomic<bool>		loadFailed{ false };
	bool					treeRead = false;     // the running load met the tree chunk; under the map's lock
	VSceneFileMark			fileMark;             // under the map's lock
	std::vector<VStrongRef<VBasicObj>> animated;    // the frame's walk, storage kept; under the map's lock
	std::shared_ptr<VObjChangeBatch> poseChanges;  // the frame's, under the map's lock
	std::mutex				spareLock;
	std::shared_ptr<VObjChangeBatch> spareChanges; // a delivered batch, kept for its storage
};
// clang-format on

} // namespace VGE
