#include "engine/world/vworld.h"

#include <cstring>
#include <new>

#include "compat/win32/win32_file.h"
#include "engine/base/veventids.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vevent_objandchild.h"
#include "engine/script/vscriptvm.h"
#include "engine/world/vworldclasses.h"
#include "vcore/files/vdirectoryscan.h"
#include "vcore/files/vpath.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vcore.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

VWeakRef<VWorld> GetOwningWorld( const VGeneralObj *part ) {
	if ( part == nullptr ) {
		return VWeakRef<VWorld>();
	}
	const VStrongRef<VGeneralObj> self = part->LockSelf();
	return VWeakRef<VWorld>( self );
}

VStrongRef<VWorld_Services> VWorld_Services::Of( const VWeakRef<VWorld> &world ) {
	return VStrongRef<VWorld_Services>( world.Lock() );
}

// A strong reference to the aggregate or to the physics back end may be the last one, so it is
// made only where their types are whole; the keepers and rendering contexts below the world hold
// it weakly and reach it through VWorld_Services.
VStrongRef<VWorld> VWorld_Keeper::GetWorld() const {
	return GetWorldRef().Lock();
}

VStrongRef<VPhysicsInterface> VWorld_Keeper::GetPhysicsInterface() const {
	const VStrongRef<VWorld> alive = GetWorld();
	if ( !alive.IsValid() ) {
		return VStrongRef<VPhysicsInterface>();
	}
	return alive->GetPhysicsInterface();
}

VStrongRef<VWorld> VRenderingContext::GetWorld() const {
	return world.Lock();
}

VStrongRef<VWorld> VMaterialObj::GetWorld() const {
	return world.Lock();
}

namespace {

VStringBuffer ToBuffer( const VString &text ) {
	VStringBuffer buffer;
	if ( !text.IsEmpty() ) {
		buffer.AssignRange( text.GetData(), 0, text.GetLength() );
	}
	return buffer;
}

// The folder as the caller gave it, a separator when it needs one, then the entry's name.
VString RelativeEntryPath( const VString &folder, const VString &name ) {
	const uint32_t n = folder.GetLength();
	if ( n == 0 || folder[n - 1] == u'/' ) {
		return folder.Append( name );
	}
	return folder.AppendPathSeparator().Append( name );
}

// Depth 1 reports the folder's own files, each further level one more level of folders; a
// negative depth has no limit. Linked folders are reported as files, so the walk cannot cycle;
// pipes and devices are passed over, whatever their names.
template <typename Accept>
void ScanFolder( const VString &root, const VString &folder, int32_t depth, Accept &accept, const VWorld::FileReport &report ) {
	if ( depth == 0 ) {
		return;
	}
	const VStringBuffer full = JoinPath( ToBuffer( root ), ToBuffer( folder ) );
	VDirectoryScan *scan = OpenDirectoryScan( full.GetData() );
	if ( scan == nullptr ) {
		return;
	}
	while ( const char *entry = ReadDirectoryEntry( scan ) ) {
		const VString name( GetDirectoryEntryName( scan ) );
		if ( GetDirectoryEntryKind( scan ) == VDirEntryFolder ) {
			if ( strcmp( entry, "." ) != 0 && strcmp( entry, ".." ) != 0 ) {
				ScanFolder( root, RelativeEntryPath( folder, name ).AppendPathSeparator(), depth > 0 ? depth - 1 : depth, accept, report );
			}
		} else if ( GetDirectoryEntryKind( scan ) == VDirEntryFile && accept( name ) ) {
			report( RelativeEntryPath( folder, name ) );
		}
	}
	CloseDirectoryScan( scan );
}

} // namespace

VWorld::VWorld( const VString &rootDirectory, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physicsInterface )
	: VWorld_AnnouncedObject<VComplexObj>( EventId_ComplexObjAdded, 0, EventId_ComplexObjRemoved ),
	  VWorld_AnnouncedObject<VWorldMap>( EventId_WorldMapAdded, EventId_WorldMapLoaded, EventId_WorldMapRemoved ),
	  VWorld_AnnouncedObject<VScriptObj>( EventId_ScriptObjAdded, 0, EventId_ScriptObjRemoved ), VWorld_AnnouncedObject<VShaderObjPack>(
																									 EventId_ShaderObjPackAdded, 0,
																									 EventId_ShaderObjPackRemoved ),
	  VWorld_AnnouncedObject<VMaterialObjPack>( EventId_MaterialObjPackAdded, 0, EventId_MaterialObjPackRemoved ),
	  VWorld_AnnouncedObject<VTextureObj>( EventId_TextureObjAdded, 0, EventId_TextureObjRemoved ), lastClock( GetMonotonicMilliseconds() ),
	  rootDirectory( rootDirectory ), renderer( std::move( renderer ) ), physicsInterface( std::move( physicsInterface ) ) {
	scriptVM.Reset( new ( std::nothrow ) VScriptVM() );
	mapStep = MapStep( [this]( VWeakRef<VWorldMap> map ) { UpdateWorldMap( std::move( map ) ); } );
	RegisterSceneGraphClasses( GetFactory<VBasicObj>() );
	RegisterGeometryClasses( GetFactory<VBasicObj>() );
	RegisterAnimationClasses( GetFactory<VController>(), GetFactory<VControllerLink>() );
	// a script's new text concerns only the editor's tabs; the world just lets the payload go
	Connect( VScriptObj::EventChange, VEventCallback( []( VStrongRef<VEventData> ) {} ) );
}

// Workers are stopped before any part goes, so no load task runs on a half-destroyed world
// (a worker that drops the world's last reference itself is detached, not joined). Queued
// events are dropped undelivered; their payloads are released outside the lock, and anything
// their destructors post is refused.
VWorld::~VWorld() {
	StopTaskProcessors();
	scriptVM.Release();
	DeferredQueue dropped;
	{
		VMutexLock hold( worldLock );
		closing = true;
		dropped.swap( deferredEvents );
	}
	dropped.clear();
}

uint64_t VWorld::ReadClock() const {
	return clock.IsSet() ? clock() : GetMonotonicMilliseconds();
}

void VWorld::SetClock( Clock replacement ) {
	clock = std::move( replacement );
	lastClock = ReadClock();
}

// The monotonic clock never steps back; a test clock may, and then the frame still gets the
// positive difference.
bool VWorld::Update() {
	changed = false;
	const uint64_t now = ReadClock();
	elapsed = now >= lastClock ? now - lastClock : lastClock - now;
	lastClock = now;
	RunDeferredEvents();
	const float seconds = static_cast<float>( elapsed ) / 1000.0f;
	changed = VInputObj::OnUpdate( VStrongRef<VInputObj>(), seconds ) || changed;
	frameSeconds = seconds;
	VWorld_Object<VWorldMap>::ForEach( mapStep, true );
	return changed;
}

void VWorld::ForEachWorldMap( MapStep step ) {
	VWorld_Object<VWorldMap>::ForEach( std::move( step ) );
}

void VWorld::UpdateWorldMap( VWeakRef<VWorldMap> map ) {
	const VStrongRef<VWorldMap> live = map.Lock();
	if ( live.IsValid() ) {
		changed = live->Update( frameSeconds ) || changed;
	}
}

namespace {

bool ResetWorldMap( VStrongRef<VWorldMap> map ) {
	map->VDataBlock_Obj<VBasicObj>::ResetData();
	return true;
}

} // namespace

void VWorld::LoadWorldMap( const VString &path, uint32_t flags, MapCompletion completion, VWorldMapSource source ) {
	VWorld_Object<VWorldMap>::LoadAsync( path, flags, std::move( completion ), source == WorldMapSource_Empty ? &ResetWorldMap : nullptr );
}

void VWorld::LoadWorldMap( VStrongRef<VWorldMap> &result, const VString &path, uint32_t flags, MapCompletion completion ) {
	VWorld_Object<VWorldMap>::LoadAndWait( result, &ResetWorldMap, path, flags, std::move( completion ) );
}

bool VWorld::AddWorldMap( const VString &path, VStrongRef<VWorldMap> map, MapPredicate predicate ) {
	return VWorld_Object<VWorldMap>::Rename( path, std::move( map ), std::move( predicate ) );
}

void VWorld::LoadComplexObjAsync( const VString &path, uint32_t flags, ComplexCompletion completion ) {
	VWorld_Object<VComplexObj>::LoadAsync( path, flags, std::move( completion ) );
}

VStrongRef<VComplexObj> VWorld::LoadComplexObj( const VString &path, uint32_t flags, ComplexCompletion completion ) {
	return VWorld_Object<VComplexObj>::Load( path, flags, std::move( completion ) );
}

VStrongRef<VComplexObj> VWorld::FindComplexObj( const VString &path ) {
	return VWorld_Object<VComplexObj>::Find( path, LoadFlag_KeepPresent | LoadFlag_LookupOnly, ComplexCompletion() );
}

bool VWorld::HoldsFile( const VString &path ) {
	return VWorld_Object<VWorldMap>::IsHeld( path ) || VWorld_Object<VComplexObj>::IsHeld( path ) ||
		   VWorld_Object<VScriptObj>::IsHeld( path ) || VWorld_Object<VShaderObjPack>::IsHeld( path ) ||
		   VWorld_Object<VMaterialObjPack>::IsHeld( path );
}

VStrongRef<VScriptObj> VWorld::LoadScriptObj( const VString &path, uint32_t flags ) {
	return VWorld_Object<VScriptObj>::Load( path, flags, ScriptCompletion() );
}

void VWorld::RequestShaderPack( const VString &path, uint32_t flags, ShaderPackCompletion completion ) {
	VWorld_Object<VShaderObjPack>::LoadAsync( path, flags, std::move( completion ), &VShaderObjPack::OpenFile );
}

VStrongRef<VShaderObjPack> VWorld::LoadShaderObjPack( const VString &path, uint32_t flags, ShaderPackCompletion completion ) {
	VStrongRef<VShaderObjPack> result;
	VWorld_Object<VShaderObjPack>::LoadAndWait( result, &VShaderObjPack::OpenFile, path, flags, std::move( completion ) );
	return result;
}

VStrongRef<VShaderObjPack> VWorld::CreateShaderObjPack( const VString &path, uint32_t flags, ShaderPackCompletion completion ) {
	VStrongRef<VShaderObjPack> result;
	VWorld_Object<VShaderObjPack>::LoadAndWait( result, &VShaderObjPack::CreateFile, path, flags, std::move( completion ) );
	return result;
}

VStrongRef<VMaterialObjPack> VWorld::LoadMaterialObjPack( const VString &path, uint32_t flags, MaterialPackCompletion completion ) {
	VStrongRef<VMaterialObjPack> result;
	VWorld_Object<VMaterialObjPack>::LoadAndWait( result, &VMaterialObjPack::OpenFile, path, flags, std::move( completion ) );
	return result;
}

VStrongRef<VMaterialObjPack> VWorld::CreateMaterialObjPack( const VString &path, uint32_t flags, MaterialPackCompletion completion ) {
	VStrongRef<VMaterialObjPack> result;
	VWorld_Object<VMaterialObjPack>::LoadAndWait( result, &VMaterialObjPack::CreateFile, path, flags, std::move( completion ) );
	return result;
}

VStrongRef<VLayoutObj> VWorld::LoadLayoutObj( uint64_t key, uint32_t flags, LayoutCompletion completion ) {
	return VWorld_Object<VLayoutObj, uint64_t>::Load( key, flags, std::move( completion ) );
}

// Taken by compare and swap, so that two threads near the limit cannot both pass it.
namespace {
// Takes count from an allowance of the world, or nothing when it would pass the limit.
bool TakeWithin( std::atomic<uint64_t> &taken, uint64_t count, uint64_t limit ) {
	uint64_t held = taken.load();
	do {
		if ( count > limit || held > limit - count ) {
			return false;
		}
	} while ( !taken.compare_exchange_weak( held, held + count ) );
	return true;
}
} // namespace

bool VWorld::TakeInstancedObjects( uint64_t count ) {
	return TakeWithin( instancedObjects, count, instancedObjectLimit.load() );
}

bool VWorld::TakeParticles( uint64_t count ) {
	return TakeWithin( particles, count, particleLimit.load() );
}

void VWorld::SetParticleLimit( uint64_t limit ) {
	particleLimit.store( limit );
}

void VWorld::ReturnParticles( uint64_t count ) {
	particles.fetch_sub( count );
}

uint64_t VWorld::GetInstancedObjectRoom() const {
	const uint64_t limit = instancedObjectLimit.load(), held = instancedObjects.load();
	return held < limit ? limit - held : 0;
}

void VWorld::SetInstancedObjectLimit( uint64_t limit ) {
	instancedObjectLimit.store( limit );
}

void VWorld::ReturnInstancedObjects( uint64_t count ) {
	instancedObjects.fetch_sub( count );
}

uint64_t VWorld::GetInstancedObjects() const {
	return instancedObjects.load();
}

VStrongRef<VRenderer> VWorld::GetRenderer() const {
	return renderer;
}

VStrongRef<VPhysicsInterface> VWorld::GetPhysicsInterface() const {
	return physicsInterface;
}

VStrongRef<VScriptVM> VWorld::GetScriptVM() const {
	return scriptVM;
}

bool VWorld::FileExists( const VString &relativePath ) const {
	const VString full = VString::FromBuffer( JoinPath( ToBuffer( rootDirectory ), ToBuffer( relativePath ) ) );
	Win32FileState state;
	return Win32PathState( full.GetData(), state );
}

void VWorld::FindFiles( const VString &folder, const VString &suffix, FileReport report, int32_t depth ) {
	if ( depth == 0 || !report.IsSet() ) {
		return;
	}
	auto accept = [&suffix]( const VString &name ) {
		return suffix.GetLength() < name.GetLength() && ( suffix.IsEmpty() || name.EndsWith( suffix ) );
	};
	ScanFolder( rootDirectory, folder, depth, accept, report );
}

void VWorld::FindFilesIf( const VString &folder, NamePredicate predicate, FileReport report, int32_t depth ) {
	if ( depth == 0 || !report.IsSet() || !predicate.IsSet() ) {
		return;
	}
	auto accept = [&predicate]( const VString &name ) { return predicate( name ); };
	ScanFolder( rootDirectory, folder, depth, accept, report );
}

bool VWorld::OnEvent( VWeakRef<VEventHandler> target, uint64_t eventId, VStrongRef<VEventData> data ) {
	QueueEvent( std::move( target ), eventId, std::move( data ) );
	return true;
}

// Each entry is built before the lock is taken; the lock only guards the append.
void VWorld::QueueEvent( VWeakRef<VEventHandler> source, uint64_t eventId, VStrongRef<VEventData> payload ) {
	Append( VDeferredEvent{ std::move( source ), eventId, std::move( payload ), {} } );
}

void VWorld::QueueDelivery( VWeakRef<VEventHandler> source, VDeferredEvent::Delivery delivery ) {
	// an empty delivery queues a plain entry, as it always has
	std::unique_ptr<VDeferredEvent::Delivery> step;
	if ( delivery.IsSet() ) {
		step.reset( new ( std::nothrow ) VDeferredEvent::Delivery( std::move( delivery ) ) );
		if ( !step ) {
			VLOG( 3, "Out of memory for a queued delivery step." );
			return;
		}
	}
	Append( VDeferredEvent{ std::move( source ), 0, {}, std::move( step ) } );
}

// An entry that finds the queue empty wakes the main loop, which may sleep until input comes:
// the entries behind it are seen by the update that delivers it.
void VWorld::Append( VDeferredEvent entry ) {
	VMutexLock hold( worldLock );
	if ( closing ) {
		hold.Release();
		return;
	}
	openRun.reset(); // what follows an entry of its own goes behind it
	const bool wasEmpty = deferredEvents.empty();
	deferredEvents.push_back( std::move( entry ) );
	hold.Release();
	if ( wasEmpty ) {
		WakeMain();
	}
}

// The objects of a loading map announce themselves tens of thousands at a time: each event
// costs one small record here instead of a payload and a queue entry, and the payloads are
// made one at a time as the events are delivered. A loaded object posts its changed event and
// then its parent posts the child-added event for it: the pair shares one record, delivered as
// the two events in that order. Events in a row of one id from one poster share a group, so
// the record of each is only the child it names: a layer's thousand children cost a thousand
// weak references and one group.
// clang-format off
struct VWorld::ObjectEventRun {
	struct Group {
		uint64_t			eventId;
		VWeakRef<VBasicObj> object;
		uint64_t			count = 0;             // its events: the next count entries of children
		bool				childChangedFirst;     // each child's changed event comes before its own
	};
	std::deque<Group>		groups;                // in blocks: a long run grows without copying
	std::deque<VWeakRef<VBasicObj>> children;      // one per event, empty for an event without a child
	uint64_t				eventCount = 0;

	void					Add( uint64_t eventId, VWeakRef<VBasicObj> &&object, VWeakRef<VBasicObj> &&child, bool childChangedFirst );
	bool					TakeChangedOf( const VWeakRef<VBasicObj> &child ); // the last event, when it is child's own changed event
};
// clang-format on

void VWorld::ObjectEventRun::Add( uint64_t eventId, VWeakRef<VBasicObj> &&object, VWeakRef<VBasicObj> &&child, bool childChangedFirst ) {
	if ( groups.empty() || groups.back().eventId != eventId || groups.back().childChangedFirst != childChangedFirst ||
		 groups.back().object.GetCounts() != object.GetCounts() || object.GetCounts() == nullptr ) {
		groups.push_back( Group{ eventId, std::move( object ), 0, childChangedFirst } );
	}
	children.push_back( std::move( child ) );
	++groups.back().count;
}

bool VWorld::ObjectEventRun::TakeChangedOf( const VWeakRef<VBasicObj> &child ) {
	if ( groups.empty() ) {
		return false;
	}
	Group &last = groups.back();
	if ( last.eventId != EventId_ObjChanged || last.childChangedFirst || last.object.GetCounts() == nullptr ||
		 last.object.GetCounts() != child.GetCounts() ) {
		return false;
	}
	children.pop_back();
	if ( --last.count == 0 ) {
		groups.pop_back();
	}
	return true;
}

void VWorld::QueueObjectEvent( uint64_t eventId, VWeakRef<VBasicObj> object, VWeakRef<VBasicObj> child ) {
	VMutexLock hold( worldLock );
	if ( closing ) {
		return;
	}
	bool wake = false;
	if ( openRun == nullptr ) {
		wake = deferredEvents.empty();
		const std::shared_ptr<ObjectEventRun> run = std::make_shared<ObjectEventRun>();
		std::unique_ptr<VDeferredEvent::Delivery> step(
			new ( std::nothrow ) VDeferredEvent::Delivery( [this, run]( VWeakRef<VEventHandler> & ) {
				DeliverRun( *run );
				return true;
			} ) );
		if ( !step ) {
			VLOG( 3, "Out of memory for a queued object event." );
			return;
		}
		deferredEvents.push_back( VDeferredEvent{ {}, 0, {}, std::move( step ) } );
		openRun = run;
		++queuedRuns;
	}
	++runEvents;
	++openRun->eventCount;
	const bool childChangedFirst = eventId == EventId_ObjChildAdded && openRun->TakeChangedOf( child );
	openRun->Add( eventId, std::move( object ), std::move( child ), childChangedFirst );
	hold.Release();
	if ( wake ) {
		WakeMain();
	}
}

// Main thread, with no lock held: the run left the queue's tail when it became the head, so
// nothing is added to it meanwhile. Each payload is made as a queued one would have been, and
// its event climbs from the object through the parent handlers until one handles it.
void VWorld::DeliverRun( ObjectEventRun &run ) {
	const auto deliver = [this]( uint64_t eventId, const VWeakRef<VBasicObj> &object, const VWeakRef<VBasicObj> &child ) {
		VWeakRef<VEventHandler> source;
		{
			const VStrongRef<VBasicObj> live = object.Lock();
			if ( !live.IsValid() ) {
				return; // a gone object's handler calls nobody
			}
			source = VWeakRef<VEventHandler>( VStrongRef<VEventHandler>( live ) );
		}
		const VStrongRef<VEventData> payload = MakeObjEventPayload( eventId == EventId_ObjChildAdded, object, child );
		if ( !payload.IsValid() ) {
			return; // as a payload that could not be made at posting time
		}
		while ( !DeliverEvent( source, eventId, payload ) ) {
		}
	};
	std::deque<VWeakRef<VBasicObj>>::const_iterator child = run.children.begin();
	uint64_t delivered = 0;
	for ( const ObjectEventRun::Group &group : run.groups ) {
		for ( uint64_t i = 0; i < group.count; ++i, ++child ) {
			if ( group.childChangedFirst ) {
				deliver( EventId_ObjChanged, *child, VWeakRef<VBasicObj>() );
			}
			deliver( group.eventId, group.object, *child );
			NoteDelivered( ++delivered );
		}
	}
	VMutexLock hold( worldLock );
	runEvents -= run.eventCount;
	--queuedRuns;
}

// Only this thread removes entries, and appending to a deque leaves its elements where they
// are, so the head stays valid while it is delivered; other threads only append. Each step
// counts against the budget, so an event climbing a tall tree may leave the entries behind it
// for the next update. A finished entry's payload is released outside the lock.
void VWorld::RunDeferredEvents() {
	passDelivered = 0;
	uint64_t budget = 0;
	VDeferredEvent *head = nullptr;
	{
		VMutexLock hold( worldLock );
		budget = deferredEvents.size();
		head = deferredEvents.empty() ? nullptr : &deferredEvents.front();
		if ( head != nullptr && head == &deferredEvents.back() ) {
			openRun.reset(); // a run takes no more events once its delivery may start
		}
	}
	for ( uint64_t step = 0; step < budget && head != nullptr; ++step ) {
		const uint64_t before = passDelivered;
		const bool finished =
			head->delivery ? ( *head->delivery )( head->source ) : DeliverEvent( head->source, head->eventId, head->payload );
		if ( finished ) {
			if ( passDelivered == before ) {
				NoteDelivered( 1 ); // one event or step; a run has told of each of its events
			}
			VDeferredEvent done;
			VMutexLock hold( worldLock );
			done = std::move( *head );
			deferredEvents.pop_front();
			head = deferredEvents.empty() ? nullptr : &deferredEvents.front();
			if ( head != nullptr && head == &deferredEvents.back() ) {
				openRun.reset();
			}
			hold.Release();
		}
	}
}

void VWorld::SetDeliveryProgress( Progress progress ) {
	deliveryProgress = std::move( progress );
}

// The total is read anew at each report: a run at the queue's tail may still be growing while
// the entries before it are delivered (a map still being read on a worker).
void VWorld::NoteDelivered( uint64_t uncounted ) {
	++passDelivered;
	if ( passDelivered % kProgressEvery != 0 || !deliveryProgress.IsSet() ) {
		return;
	}
	const uint64_t queued = GetQueuedEventCount();
	const uint64_t waiting = queued > uncounted ? queued - uncounted : 0;
	deliveryProgress( passDelivered, passDelivered + waiting );
}

// One offer to the source's callbacks (through the base delivery, not this class's queueing
// override); unhandled, the event moves to the source's parent handler for the next step.
bool VWorld::DeliverEvent( VWeakRef<VEventHandler> &source, uint64_t eventId, VStrongRef<VEventData> payload ) {
	if ( VEventHandler::OnEvent( source, eventId, payload ) ) {
		return true;
	}
	const VStrongRef<VEventHandler> handler = source.Lock();
	if ( !handler.IsValid() ) {
		return true;
	}
	const VStrongRef<VEventHandler> parent = handler->GetParentHandler();
	source = VWeakRef<VEventHandler>( parent );
	return !parent.IsValid();
}

uint64_t VWorld::GetQueuedEventCount() {
	VMutexLock hold( worldLock );
	return deferredEvents.size() - queuedRuns + runEvents;
}

VController *VWorld::CreateController( uint64_t classId ) {
	return VWorld_Factory<VController>::Create( classId );
}

} // namespace VGE
