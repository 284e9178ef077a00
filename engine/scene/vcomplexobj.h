#pragma once
// A reusable model: a layer object whose subtree is an asset stored in a "VL.OBJ" file of its own
// ("/data/Helpers/cube.mdl"). The world's complex-object registry loads each file into one of
// these and lists it under its path; a registered object carries its own undo/redo list and
// relays its subtree's object events to the world. One made by the scene-object factory (inside
// a tree or a clone) is a copy: no path, no file, no world events, and it stays a copy.
#include <atomic>
#include <cstdint>

#include "engine/base/veventids.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vscenefile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

class VComplexObj : public VLayerObj, public VUndoRedoTaskList {
public:
	VGE_CLASS_ID( VComplexObj )

	// The world events of models under the class's own names.
	static constexpr const uint64_t &EventWorldAdd = EventId_ComplexObjAdded;
	static constexpr const uint64_t &EventChange = EventId_ComplexObjReloaded;
	static constexpr const uint64_t &EventWorldRemove = EventId_ComplexObjRemoved;
	static constexpr const uint64_t &EventChildAdd = EventId_ComplexObjChildAdded;
	static constexpr const uint64_t &EventChildFlags = EventId_ComplexObjChildFlagsChanged;
	static constexpr const uint64_t &EventChildChange = EventId_ComplexObjChildChanged;
	static constexpr const uint64_t &EventChildRename = EventId_ComplexObjChildNameChanged;
	static constexpr const uint64_t &EventChildRemove = EventId_ComplexObjChildRemoved;

	enum : uint32_t {
		IsCopy = 0x1
	};
	enum : uint64_t {
		ChunkComplexFlags = 40,
		ChunkTree = 41
	};

	// clang-format off
							VComplexObj( VWeakRef<VWorld> world, VString path );   // the registry's: relays its subtree
	explicit				VComplexObj( VWeakRef<VWorld> world );                 // the factory's: a copy
							~VComplexObj() override;        // a registered one posts its removed event

	VString					GetComplexPath();
	// clang-format on
	uint32_t GetComplexFlags() { return GetLocked( complexFlags ); }
	bool IsComplexCopy() { return ( GetComplexFlags() & IsCopy ) != 0; }
	bool LoadFromFile(); // the registry's load: the object's own file
	// The last load failed (a file missing, damaged, read in part): the registry still lists the
	// object, but it holds nothing of the model the path names, and it is never saved.
	bool HasLoadFailed() const { return loadFailed.load(); }
	// The model's file holds chunks its last load passed over (see VDataBlock): a save over it drops them.
	bool HasUnreadParts() const { return VDataBlock_Obj<VBasicObj>::HasUnreadParts(); }
	// True the first time only: that the world's limit of instanced objects stopped an instance
	// of this model is said once, however many references it stops.
	bool TakeInstanceLimitNotice() { return !instanceLimitNoticed.exchange( true ); }
	// Whether the model's file is the one it last read or wrote (or it has done neither; a copy
	// has no file): false when another program changed or replaced it since.
	bool IsFileAsLeft();

	// The registered object of path from the world's complex-object registry, loaded on the
	// calling thread when it is not there yet; empty once the world is gone.
	static VStrongRef<VComplexObj> LoadFromWorld( const VStrongRef<VWorld_Services> &world, const VString &path, uint32_t flags );

	// persistence steps
	uint32_t GetSignatureSize() const override { return 6; }
	// clang-format off
	const uint8_t *			GetSignature() const override;
	VStrongRef<VFile>		GetInternalVF( bool write ) override;   // empty for a copy
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	using VUndoRedoTaskList::OnChanged;
	void					OnChanged( bool ok ) override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	bool					HasNeededBlocks( const VDataBlock &block ) override;
	void					OnLoadEnd( bool ok ) override;
	void					SaveBlocks( VDataBlock &block ) override;
	void					OnSaveEnd( bool ok ) override;

private:
	void					Relay( uint64_t worldEventId, const VStrongRef<VEventData> &data );
	void					PostReloaded();
	bool					RefusesSave();                  // a registered object whose load failed; logged

	VMutex					pathLock;        // path is read by the relays without the object lock
	VString					path;
	uint32_t				complexFlags = 0;
	uint32_t				flagsAtReset = 0;               // a failed load goes back to them
	std::atomic<bool>		loadFailed{ false };
	std::atomic<bool>		instanceLimitNoticed{ false };
	bool					loadEnded = false;              // the running load from the file reached its end
	bool					treeRead = false;               // the running load met the tree chunk
	VSceneFileMark			fileMark;                       // under the object's lock
};
// clang-format on

} // namespace VGE
