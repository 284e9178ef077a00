#include "engine/scene/vworldmap.h"

#include <new>
#include <utility>

#include "engine/base/vevent_worldremove.h"
#include "engine/base/veventids.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vevent_obj.h"
#include "engine/scene/vevent_objandchild.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vobjchangebatch.h"
#include "engine/scene/vobjtreereader.h"
#include "engine/scene/vobjtreewriter.h"
#include "engine/scene/vscenefile.h"
#include "engine/scene/vtransformobj.h"
#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

using ChildChange = VEvent_WorldChildChange<VWorldMap, VBasicObj>;
using ChildAdd = VEvent_WorldChildAdd<VWorldMap, VBasicObj>;

const uint8_t MapSignature[6] = { 'V', 'L', '.', 'M', 'A', 'P' };

// Loads each record through the scene-object factory, then starts its self animation.
VStrongRef<VBasicObj> MakeMapChild( VStrongRef<VFile> file, VStrongRef<VBasicObj> parent ) {
	static const uint64_t refObjClassId = MakeClassId( "VRefObj" );
	VStrongRef<VBasicObj> child = VObjTreeReader::LoadChild( std::move( file ), std::move( parent ) );
	if ( child.IsValid() && child->GetClassId() != refObjClassId ) {
		child->StartSelfAnimation();
	}
	return child;
}

} // namespace

VWorldMap::VWorldMap( VWeakRef<VWorld> world, VString path )
	: VWorld_Keeper( world ), VBasicObj( world ), VPhysicsScene( world ), path( std::move( path ) ) {
	name = VString( "Scene Root" );
	ConnectRelays();
}

VWorldMap::~VWorldMap() {
	PostWorldEvent( EventId_WorldMapRemoved, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldRemove<VWorldMap>( GetMapPath() ) ) );
}

VString VWorldMap::GetMapPath() {
	VMutexLock hold( pathLock );
	return path;
}

VWeakRef<VWorldMap> VWorldMap::SelfMap() {
	return VWeakRef<VWorldMap>( Self() );
}

// ---------------------------------------------------------------------------------------------
// the relay of object events

void VWorldMap::ConnectRelays() {
	ConnectObjectRelays( *this, EventId_WorldMapChildAdded, EventId_WorldMapChildNameChanged, EventId_WorldMapChildFlagsChanged,
		EventId_WorldMapChildChanged, EventId_WorldMapChildRemoved,
		[this]( uint64_t posted, const VStrongRef<VEventData> &data ) { Relay( posted, data ); } );
}

void VWorldMap::Relay( uint64_t worldEventId, const VStrongRef<VEventData> &data ) {
	if ( !data.IsValid() ) {
		return;
	}
	data->SetHandled();
	VStrongRef<VBasicObj> parent;
	const VStrongRef<VBasicObj> subject = EventSubject( data, &parent );
	if ( worldEventId == EventId_WorldMapChildAdded ) {
		const VStrongRef<VEvent_ObjAndChild<VBasicObj>> pair( data );
		if ( !pair.IsValid() ) {
			return;
		}
		PostWorldEvent(
			worldEventId, VStrongRef<VEventData>( new ( std::nothrow ) ChildAdd( GetMapPath(), SelfMap(), pair->object, pair->child ) ) );
		if ( subject.IsValid() ) {
			AddPhysicsBodies( subject );
		}
		return;
	}
	PostWorldEvent( worldEventId,
		VStrongRef<VEventData>( new ( std::nothrow ) ChildChange( GetMapPath(), SelfMap(), EventNamedObj( data, subject ) ) ) );
}

// A subtree added at run time gets its bodies in the map's scene at once. While a worker holds
// the map (a load), the bodies are added by a main-thread task once the map is free, so that
// the main thread never waits for the whole load.
void VWorldMap::AddPhysicsBodies( const VStrongRef<VBasicObj> &child ) {
	if ( !GetLock().TryLock() ) {
		const VStrongRef<VWorld_Services> world = GetWorldServices();
		if ( world.IsValid() ) {
			const VWeakRef<VWorldMap> map = SelfMap();
			const VWeakRef<VBasicObj> later( child );
			world->QueueMainTask( VTask( [map, later] {
				const VStrongRef<VWorldMap> target = map.Lock();
				const VStrongRef<VBasicObj> subtree = later.Lock();
				if ( target.IsValid() && subtree.IsValid() ) {
					target->AddPhysicsBodies( subtree );
				}
			} ) );
		}
		return;
	}
	{
		VMutexLock holdChild( child->GetLock() );
		const VStrongRef<VPhysicsScene> scene( Self() );
		auto add = [&scene]( const VStrongRef<VBasicObj> &object ) {
			const VStrongRef<VTransformObj> transform( object );
			if ( transform.IsValid() ) {
				transform->AddBodyToScene( scene );
			}
		};
		add( child );
		child->ForEachDescendant( add );
	}
	GetLock().Unlock();
}

// ---------------------------------------------------------------------------------------------
// the active camera

void VWorldMap::PostCameraChanged( const VStrongRef<VBasicObj> &camera ) {
	PostWorldEvent( EventId_WorldMapCameraChanged,
		VStrongRef<VEventData>( new ( std::nothrow ) ChildChange( GetMapPath(), SelfMap(), VWeakRef<VBasicObj>( camera ) ) ) );
}

void VWorldMap::ClearCamera() {
	activeCameraName = VString();
	activeCamera.Release();
}

VStrongRef<VCameraObj> VWorldMap::GetActiveCamera() {
	VMutexLock hold( GetLock() );
	VStrongRef<VCameraObj> camera = activeCamera.Lock();
	if ( camera.IsValid() ) {
		return camera;
	}
	camera = VStrongRef<VCameraObj>( FindObjByPath( activeCameraName ) );
	activeCamera = VWeakRef<VCameraObj>( camera );
	return camera;
}

void VWorldMap::SetActiveCamera( VWeakRef<VCameraObj> camera ) {
	VMutexLock hold( GetLock() );
	const VStrongRef<VCameraObj> live = camera.Lock();
	if ( live.IsValid() ) {
		activeCamera = std::move( camera );
		activeCameraName = VString::FromBuffer( live->GetPath() );
		PostCameraChanged( VStrongRef<VBasicObj>( live ) );
		return;
	}
	ClearCamera();
	CreateDefaultCamera();
}

void VWorldMap::CreateDefaultCamera() {
	VMutexLock hold( GetLock() );
	if ( activeCamera.Lock().IsValid() ) {
		return;
	}
	const VStrongRef<VCameraObj> camera( CreateChildObj( VString( "Camera Default" ), VCameraObj::ClassId() ) );
	if ( camera.IsValid() ) {
		activeCamera = VWeakRef<VCameraObj>( camera );
		activeCameraName = VString::FromBuffer( camera->GetPath() );
	} else {
		ClearCamera();
	}
	PostCameraChanged( VStrongRef<VBasicObj>( camera ) );
}

// ---------------------------------------------------------------------------------------------
// the frame

bool VWorldMap::Update( float seconds ) {
	VMutexLock hold( GetLock() );
	Simulate( seconds );
	// ForEachInTree's order; animations change no tree, so the tree is read once, not level by level
	AdvanceAnimations( seconds );
	if ( AnyAnimationMoves( seconds ) ) {
		CollectAnimated( animated, seconds );
		for ( const VStrongRef<VBasicObj> &object : animated ) {
			object->AdvanceAnimations( seconds );
		}
		animated.clear();
	}
	if ( poseChanges == nullptr ) {
		std::lock_guard<std::mutex> holdSpare( spareLock );
		poseChanges = std::move( spareChanges );
	}
	if ( poseChanges == nullptr ) {
		poseChanges = std::make_shared<VObjChangeBatch>();
	}
	// Each pose is exchanged once its object's matrices are up to date and before its children's
	// are: a child's exchange reads its parent's matrix from before the parent's own exchange.
	// A second walk carries the poses written above other objects down; a map whose written
	// poses all belong to objects without children is finished by the first.
	if ( !UpdateWorldMatrices( MatrixVisitor{ &VWorldMap::SyncPoseOf, poseChanges.get(), &VWorldMap::PrefetchPoseOf } ) ) {
		UpdateWorldMatrices();
	}
	PostPoseChanges();
	return false;
}

void VWorldMap::SyncPoseOf( void *changes, VBasicObj &object ) {
	object.SyncPose( *static_cast<VObjChangeBatch *>( changes ) );
}

void VWorldMap::PrefetchPoseOf( void *, VBasicObj &object, int stage ) {
	object.PrefetchPose( stage );
}

// The frame's pose notices take the place in the world's queue that their single change events
// would have taken. The delivered batch comes back for the storage it grew.
void VWorldMap::PostPoseChanges() {
	if ( poseChanges->IsEmpty() ) {
		return;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	std::shared_ptr<VObjChangeBatch> batch = std::move( poseChanges );
	if ( !world.IsValid() ) {
		batch->Deliver( world, VStrongRef<VWorldMap>() ); // nothing to deliver to: only empties it
		poseChanges = std::move( batch );
		return;
	}
	const VWeakRef<VWorld_Services> owner( world );
	const VWeakRef<VWorldMap> map = SelfMap();
	world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [batch, owner, map]( VWeakRef<VEventHandler> & ) {
		const VStrongRef<VWorldMap> live = map.Lock();
		batch->Deliver( owner.Lock(), live );
		if ( live.IsValid() ) {
			std::lock_guard<std::mutex> holdSpare( live->spareLock );
			live->spareChanges = batch;
		}
		return true;
	} ) );
}

// ---------------------------------------------------------------------------------------------
// persistence

const uint8_t *VWorldMap::GetSignature() const {
	return MapSignature;
}

VStrongRef<VFile> VWorldMap::GetInternalVF( bool write ) {
	return fileMark.Open( *this, GetMapPath(), write, "vworldmap", "VGE::VWorldMap::GetInternalVF" );
}

bool VWorldMap::IsFileAsLeft() {
	VMutexLock hold( GetLock() );
	return fileMark.IsAsLeft( *this, GetMapPath() );
}

void VWorldMap::MarkNewFile() {
	VMutexLock hold( GetLock() );
	fileMark.MarkAsFound( *this, GetMapPath() );
}

bool VWorldMap::LoadFromFile() {
	const bool ok = VDataBlock_Obj<VBasicObj>::Load( VStrongRef<VFile>(), true );
	loadFailed = !ok;
	return ok;
}

bool VWorldMap::SaveAs( const VString &newPath ) {
	VMutexLock hold( GetLock() );
	VString oldPath;
	{
		VMutexLock holdPath( pathLock );
		oldPath = path;
		path = newPath;
	}
	if ( VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		return true;
	}
	VMutexLock holdPath( pathLock );
	path = oldPath;
	return false;
}

bool VWorldMap::CopyFrom( uint32_t *, const VStrongRef<VBasicObj> & ) {
	return false;
}

bool VWorldMap::Reset() {
	VBasicObj::Reset();
	treeRead = false;
	RemoveAllChildren();
	ClearCamera();
	GetSceneBlocks().ResetData();
	PostCameraChanged( VStrongRef<VBasicObj>() );
	VUndoRedoTaskList::Clear();
	return true;
}

void VWorldMap::LoadBlock( uint64_t id, VDataBlock &block ) {
	VBasicObj::LoadBlock( id, block );
	if ( !block.IsOk() ) {
		return;
	}
	switch ( id ) {
	case ChunkTree:
		treeRead = true;
		VObjTreeReader( VObjTreeReader::ChildMaker( &MakeMapChild ) ).Read( block, Self() );
		break;
	case ChunkCamera:
		block.ReadString( activeCameraName );
		break;
	case ChunkPhysicsScene:
		if ( !GetSceneBlocks().Load( block.GetFile(), false ) ) {
			block.Fail();
		}
		break;
	default:
		break;
	}
}

// A map without children has no tree chunk, so a file without one is an empty map, unless a
// chunk the reader passed over may be the tree under a damaged head: opened empty, the map would
// be saved over the scene that chunk holds.
bool VWorldMap::HasNeededBlocks( const VDataBlock &block ) {
	if ( treeRead || block.GetUnreadCount() == 0 ) {
		return true;
	}
	VLOG( 3, "World map file %s holds no object tree, but chunks its reader does not know: it is damaged.", block.GetFileName() );
	return false;
}

// A map is not given a default camera by loading; the saved name, else the first camera found.
void VWorldMap::OnLoadEnd( bool ok ) {
	VBasicObj::OnLoadEnd( ok );
	if ( ok ) {
		VStrongRef<VCameraObj> camera( FindObjByPath( activeCameraName ) );
		if ( !camera.IsValid() ) {
			camera = VStrongRef<VCameraObj>( FindFirstObjOfClass( VCameraObj::ClassId() ) );
		}
		activeCamera = VWeakRef<VCameraObj>( camera );
		activeCameraName = camera.IsValid() ? VString::FromBuffer( camera->GetPath() ) : VString();
		ResetModified();
	} else {
		RemoveAllChildren();
		ClearCamera();
		VUndoRedoTaskList::Clear();
	}
	PostCameraChanged( VStrongRef<VBasicObj>( activeCamera.Lock() ) );
}

void VWorldMap::SaveBlocks( VDataBlock &block ) {
	VBasicObj::SaveBlocks( block );
	if ( block.IsOk() && GetChildCount() != 0 && ShouldSaveBlock( ChunkTree ) && block.BeginChunk( ChunkTree ) ) {
		VObjTreeWriter( Self(), &VObjTreeWriter::IsSavedChild, &VObjTreeWriter::IsDescended ).Write( block );
		block.EndChunk();
	}
	if ( block.IsOk() && ShouldSaveBlock( ChunkCamera ) && block.BeginChunk( ChunkCamera ) ) {
		block.WriteString( activeCameraName );
		block.EndChunk();
	}
	if ( block.IsOk() && ShouldSaveBlock( ChunkPhysicsScene ) && block.BeginChunk( ChunkPhysicsScene ) ) {
		if ( !GetSceneBlocks().Save( block.GetFile(), false ) ) {
			block.Fail();
		}
		block.EndChunk();
	}
}

void VWorldMap::OnSaveEnd( bool ok ) {
	fileMark.OnSaveEnd( *this, GetMapPath(), ok );
	if ( ok ) {
		ResetModified();
	}
}

} // namespace VGE
