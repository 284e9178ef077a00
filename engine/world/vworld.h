#pragma once
// The world of one client or editor run: the object every scene object, resource, editor pane
// and game module belongs to. The frame that creates it keeps the only strong reference, calls
// CreateTaskProcessors right after taking it and StopTaskProcessors before dropping it, and
// calls Update once per idle pass on the main thread.
//
// Built from the services it offers: the task processor shared with its registries, the input
// object through which input and frame ticks reach the message handlers, the event handler
// whose events are queued and delivered at the start of the next update, and the class
// factories, and the registries of complex objects, world maps, scripts, shader packs, material
// packs and textures, whose additions, loads and removals it announces as world events. It owns the script
// machine and keeps the renderer and
// the physics back end for the objects that need them; both may be empty. The engine's folders
// below this one reach it through VWorld_Services, which it implements.
//
// Update delivers the queued events, sends the frame message to the registered handlers and
// then steps every registered world map whose load is not running (a map being loaded is
// half-built and held by its worker; the frame does not wait for it).
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "engine/base/vdeferredevent.h"
#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldload.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/base/veventids.h"
#include "engine/base/vinputobj.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/resource/vtextureobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/script/vscriptobj.h"
#include "engine/script/vscriptvm.h"
#include "engine/world/vworld_factory.h"
#include "engine/world/vworld_object.h"
#include "engine/world/vworld_services.h"
#include "vcore/containers/vlist.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/events/veventhandler.h"
#include "vcore/locks/vmutex.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vtaskprocessor.h"

namespace VGE {

class VBasicObj;
class VController;
class VControllerLink;
class VWorld;

enum VWorldMapSource : uint32_t {
	WorldMapSource_File,  // read from the map's file
	WorldMapSource_Empty, // reset to an empty scene
};

// A registry of the world with the world's announcements: OnAdd posts the loaded event (when
// the load asked for it and the registry has one) and the added event, OnRemove the removed
// event, all on the world's own handler, so they are delivered at the next update. Each
// registry gets its own overrides here: the two OnRemove have one signature, and a single
// override in the world would serve both.
template <typename T>
class VWorld_AnnouncedObject : public VWorld_Object<T> {
public:
	VWorld_AnnouncedObject( uint64_t addId, uint64_t loadId, uint64_t removeId ) : addId( addId ), loadId( loadId ), removeId( removeId ) {}

	// clang-format off
	// Final: an override in a class further down would take the place of every registry's
	// OnRemove at once.
	void					OnAdd( bool loaded, const VString &key, VStrongRef<T> object ) final;
	void					OnRemove( const VString &key ) final;
	void					OnRemoveOf( const VString &key, VWeakRef<T> object ) final;
	void					OnRefused( const VString &key ) final;

private:
	uint64_t				addId;
	uint64_t				loadId;     // 0: this registry posts no loaded event
	uint64_t				removeId;
};

class VWorld : public virtual VGeneralObj,
			   public virtual VTaskProcessor<4>,
			   public VWorld_Services,
			   public VInputObj,
			   public VEventHandler,
			   public VWorld_Factory<VController>,
			   public VWorld_Factory<VControllerLink>,
			   public VWorld_Factory<VBasicObj>,
			   public VWorld_AnnouncedObject<VComplexObj>,
			   public VWorld_AnnouncedObject<VWorldMap>,
			   public VWorld_AnnouncedObject<VScriptObj>,
			   public VWorld_AnnouncedObject<VShaderObjPack>,
			   public VWorld_AnnouncedObject<VMaterialObjPack>,
			   public VWorld_AnnouncedObject<VTextureObj>,
			   public VWorld_Object<VLayoutObj, uint64_t> {
public:
	using FileReport = VDelegate<void( VString )>;        // a path as the folder was given, plus the file's path below it
	using NamePredicate = VDelegate<bool( VString )>;     // a file's name: report it?
	using Clock = VDelegate<uint64_t()>;                  // milliseconds
	using MapCompletion = VWorld_Object<VWorldMap>::Completion;
	using MapPredicate = VWorld_Object<VWorldMap>::Predicate;
	using ScriptCompletion = VWorld_Object<VScriptObj>::Completion;
	using LayoutCompletion = VWorld_Object<VLayoutObj, uint64_t>::Completion;

							VWorld( const VString &rootDirectory, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physicsInterface );
							~VWorld() override;

	bool					Update();                                           // one frame; true when a handler wants the next at once

	VStrongRef<VRenderer>	GetRenderer() const override;                       // empty when the world has none
	VStrongRef<VPhysicsInterface> GetPhysicsInterface() const override;
	VStrongRef<VScriptVM>	GetScriptVM() const;                                // empty when it could not be made

	bool					TakeInstancedObjects( uint64_t count ) override;
	void					ReturnInstancedObjects( uint64_t count ) override;
	uint64_t				GetInstancedObjectRoom() const override;
	uint64_t				GetInstancedObjects() const;                        // taken and not given back
	void					SetInstancedObjectLimit( uint64_t limit );          // kMaxInstancedObjects unless a test sets another
	bool					TakeParticles( uint64_t count ) override;
	void					ReturnParticles( uint64_t count ) override;
	void					SetParticleLimit( uint64_t limit );                 // kMaxParticles unless a test sets another

	// clang-format on
	const VString &GetRootDirectory() const override { return rootDirectory; }
	// clang-format off
	bool					FileExists( const VString &relativePath ) const;    // below the root
	void					FindFiles( const VString &folder, const VString &suffix, FileReport report, int32_t depth );
	void					FindFilesIf( const VString &folder, NamePredicate predicate, FileReport report, int32_t depth );

	// deferred events
	bool					OnEvent( VWeakRef<VEventHandler> target, uint64_t eventId, VStrongRef<VEventData> data ) override; // queues; true
	void					QueueEvent( VWeakRef<VEventHandler> source, uint64_t eventId, VStrongRef<VEventData> payload ) override; // any thread
	void					QueueDelivery( VWeakRef<VEventHandler> source, VDeferredEvent::Delivery delivery ) override; // a step of its own; any thread
	void					QueueObjectEvent( uint64_t eventId, VWeakRef<VBasicObj> object, VWeakRef<VBasicObj> child ) override; // any thread
	void					RunDeferredEvents();                                // main thread, inside Update
	bool					DeliverEvent( VWeakRef<VEventHandler> &source, uint64_t eventId, VStrongRef<VEventData> payload ); // one step
	uint64_t				GetQueuedEventCount();
	// How far a delivery of queued events has come, told on the main thread after every
	// kProgressEvery events a RunDeferredEvents delivers (a shorter one tells nothing): the
	// events it has delivered so far, and those plus the ones still queued. A pass that works
	// through a big map's announcements holds the main loop for seconds, as the main tasks'
	// progress tells. It must not run the world's queue itself.
	void					SetDeliveryProgress( Progress progress );           // empty: none
	// clang-format on

	// registries
	template <typename T>
	VWorld_Object<T> &GetRegistry() {
		return *this;
	}
	// clang-format off
	void					ForEachWorldMap( MapStep step );                    // every live map, in key order
	void					UpdateWorldMap( VWeakRef<VWorldMap> map );          // Update's step of one map
	// A map read from its file on a worker, or (WorldMapSource_Empty: the editor's new map)
	// reset to an empty scene instead; the waiting form resets on the calling thread and gives
	// the map registered under the path (the editor's preview maps).
	void					LoadWorldMap( const VString &path, uint32_t flags, MapCompletion completion,
										  VWorldMapSource source = WorldMapSource_File );
	void					LoadWorldMap( VStrongRef<VWorldMap> &result, const VString &path, uint32_t flags, MapCompletion completion );
	bool					AddWorldMap( const VString &path, VStrongRef<VWorldMap> map, MapPredicate predicate ); // moves its entry
	void					LoadComplexObjAsync( const VString &path, uint32_t flags, ComplexCompletion completion ) override;
	VStrongRef<VComplexObj> LoadComplexObj( const VString &path, uint32_t flags, ComplexCompletion completion ) override;
	// The complex object the registry holds for path (waiting while it loads), or empty; never
	// makes or loads one.
	VStrongRef<VComplexObj> FindComplexObj( const VString &path );
	// The script of path read from its file on the calling thread (or the one already there);
	// the registry's LoadAsync with VScriptObj::CreateStep makes the editor's new script.
	VStrongRef<VScriptObj>	LoadScriptObj( const VString &path, uint32_t flags );
	// Shader packs: a pack that does not open (or cannot be created) is not kept; its
	// completions and the waiting forms answer empty, and the next request tries again.
	void					RequestShaderPack( const VString &path, uint32_t flags, ShaderPackCompletion completion ) override;
	VStrongRef<VShaderObjPack> LoadShaderObjPack( const VString &path, uint32_t flags, ShaderPackCompletion completion );   // waits
	VStrongRef<VShaderObjPack> CreateShaderObjPack( const VString &path, uint32_t flags, ShaderPackCompletion completion ); // waits; a new file
	// Material packs, kept and refused as the shader packs are.
	VStrongRef<VMaterialObjPack> LoadMaterialObjPack( const VString &path, uint32_t flags, MaterialPackCompletion completion ) override; // waits
	VStrongRef<VMaterialObjPack> CreateMaterialObjPack( const VString &path, uint32_t flags, MaterialPackCompletion completion ); // waits; a new file
	// The layout of a renderer's layout key, made on the calling thread when the registry has
	// none alive; layouts announce nothing.
	VStrongRef<VLayoutObj>	LoadLayoutObj( uint64_t key, uint32_t flags, LayoutCompletion completion );
	// clang-format on
	VWorld_Object<VLayoutObj, uint64_t> &GetLayoutRegistry() { return *this; }
	// clang-format off
	// Whether a map, model, script, shader pack or material pack of the world is the file at path
	// (below the root): writing anything else there would destroy what the world holds of it.
	bool					HoldsFile( const VString &path );
	// clang-format on

	// factories
	template <typename T>
	VWorld_Factory<T> &GetFactory() {
		return *this;
	}
	// clang-format off
	VController *			CreateController( uint64_t classId ) override;      // null for an unknown class

	// Replaces the monotonic clock (tests); the next update measures from the new clock's reading.
	void					SetClock( Clock clock );
	// clang-format on
	uint64_t GetElapsedMilliseconds() const { return elapsed; }

protected:
	template <typename T>
	friend class VWorld_AnnouncedObject;

	VEventHandler &GetWorldHandler() override { return *this; }
	VInputObj &GetInput() override { return *this; }
	VWorld_Factory<VBasicObj> &Factory( VBasicObj * ) override { return *this; }
	VWorld_Factory<VController> &Factory( VController * ) override { return *this; }
	VWorld_Factory<VControllerLink> &Factory( VControllerLink * ) override { return *this; }
	VWorld_Object<VWorldMap> &Registry( VWorldMap * ) override { return *this; }
	VWorld_Object<VShaderObjPack> &Registry( VShaderObjPack * ) override { return *this; }
	VWorld_Object<VMaterialObjPack> &Registry( VMaterialObjPack * ) override { return *this; }
	VWorld_Object<VTextureObj> &Registry( VTextureObj * ) override { return *this; }

	// clang-format off
	// What the world's registries announce, posted on the world's own handler: the loaded event
	// first when asked for (loadId non-zero), then the added event; the removed event.
	template <typename T>
	void					AnnounceAdd( uint64_t addId, uint64_t loadId, bool loaded, const VString &key, VStrongRef<T> object );
	template <typename T>
	void					AnnounceRemove( uint64_t removeId, const VString &key, VWeakRef<T> object = VWeakRef<T>() );

private:
	// A deque keeps the entries in blocks: queuing an event costs no allocation of its own.
	using DeferredQueue = std::deque<VDeferredEvent>;

	struct ObjectEventRun;                                                      // object events queued back to back

	void					Append( VDeferredEvent entry );                     // refused once closing
	void					DeliverRun( ObjectEventRun &run );                  // every event of the run, in order
	void					NoteDelivered( uint64_t uncounted );                // one more event of this pass; uncounted: the delivered ones of the head entry, still in the queue's count

	uint64_t				ReadClock() const;

	uint64_t				lastClock = 0;
	uint64_t				elapsed = 0;
	float					frameSeconds = 0.0f;   // of the running update, for the map steps
	VString					rootDirectory;
	VStrongRef<VRenderer>	renderer;
	VStrongRef<VPhysicsInterface> physicsInterface;
	VStrongRef<VScriptVM>	scriptVM;
	bool					changed = true;
	MapStep					mapStep;            // UpdateWorldMap on this world
	Clock					clock;
	Progress				deliveryProgress;
	uint64_t				passDelivered = 0;   // events delivered by the running RunDeferredEvents
	VMutex					worldLock;          // guards the queue and closing
	DeferredQueue			deferredEvents;
	std::shared_ptr<ObjectEventRun> openRun;    // the queue's last entry while it takes more events
	uint64_t				queuedRuns = 0;       // run entries in the queue, and the events they hold
	uint64_t				runEvents = 0;
	bool					closing = false;     // set by the destructor: nothing more is queued
	std::atomic<uint64_t>	instancedObjects{ 0 };
	std::atomic<uint64_t>	instancedObjectLimit{ kMaxInstancedObjects };
	std::atomic<uint64_t>	particles{ 0 };
	std::atomic<uint64_t>	particleLimit{ kMaxParticles };
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
void VWorld::AnnounceAdd( uint64_t addId, uint64_t loadId, bool loaded, const VString &key, VStrongRef<T> object ) {
	if ( loaded && loadId != 0 ) {
		DispatchEvent( loadId, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldLoad<T>( key, object ) ) );
	}
	DispatchEvent( addId, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldAdd<T>( key, VWeakRef<T>( object ) ) ) );
}

// The registry is a base of the world (or of a class derived from it) beside VWorld itself.
template <typename T>
void VWorld_AnnouncedObject<T>::OnAdd( bool loaded, const VString &key, VStrongRef<T> object ) {
	if ( VWorld *world = dynamic_cast<VWorld *>( this ) ) {
		world->AnnounceAdd<T>( addId, loadId, loaded, key, std::move( object ) );
	}
}

template <typename T>
void VWorld_AnnouncedObject<T>::OnRemove( const VString &key ) {
	if ( VWorld *world = dynamic_cast<VWorld *>( this ) ) {
		world->AnnounceRemove<T>( removeId, key );
	}
}

template <typename T>
void VWorld_AnnouncedObject<T>::OnRemoveOf( const VString &key, VWeakRef<T> object ) {
	if ( VWorld *world = dynamic_cast<VWorld *>( this ) ) {
		world->AnnounceRemove<T>( removeId, key, std::move( object ) );
	}
}

// The loaded event with no object: the load of the key has ended and failed.
template <typename T>
void VWorld_AnnouncedObject<T>::OnRefused( const VString &key ) {
	VWorld *world = dynamic_cast<VWorld *>( this );
	if ( world != nullptr && loadId != 0 ) {
		world->DispatchEvent( loadId, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldLoad<T>( key, VStrongRef<T>() ) ) );
	}
}

template <typename T>
void VWorld::AnnounceRemove( uint64_t removeId, const VString &key, VWeakRef<T> object ) {
	DispatchEvent( removeId, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldRemove<T>( key, std::move( object ) ) ) );
}

} // namespace VGE
