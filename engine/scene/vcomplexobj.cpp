#include "engine/scene/vcomplexobj.h"

#include <new>
#include <utility>

#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/base/veventids.h"
#include "engine/scene/vevent_objandchild.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vobjtreereader.h"
#include "engine/scene/vobjtreewriter.h"
#include "engine/scene/vscenefile.h"
#include "engine/world/vworld_object.h"
#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

using ChildChange = VEvent_WorldChildChange<VComplexObj, VBasicObj>;
using ChildAdd = VEvent_WorldChildAdd<VComplexObj, VBasicObj>;

const uint8_t ObjSignature[6] = { 'V', 'L', '.', 'O', 'B', 'J' };

} // namespace

VComplexObj::VComplexObj( VWeakRef<VWorld> world, VString path ) : VWorld_Keeper( world ), VLayerObj( world ), path( std::move( path ) ) {
	ConnectObjectRelays( *this, EventId_ComplexObjChildAdded, EventId_ComplexObjChildNameChanged, EventId_ComplexObjChildFlagsChanged,
		EventId_ComplexObjChildChanged, EventId_ComplexObjChildRemoved,
		[this]( uint64_t posted, const VStrongRef<VEventData> &data ) { Relay( posted, data ); } );
}

VComplexObj::VComplexObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VLayerObj( world ), complexFlags( IsCopy ) {
}

VComplexObj::~VComplexObj() {
	if ( ( complexFlags & IsCopy ) == 0 ) {
		PostWorldEvent(
			EventId_ComplexObjRemoved, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldRemove<VComplexObj>( GetComplexPath() ) ) );
	}
}

VString VComplexObj::GetComplexPath() {
	VMutexLock hold( pathLock );
	return path;
}

// Events about transient objects are swallowed; a copy lets them climb on. An object removed and
// gone by this update is still named, by its identity, as the world map names it.
void VComplexObj::Relay( uint64_t worldEventId, const VStrongRef<VEventData> &data ) {
	if ( !data.IsValid() || IsComplexCopy() ) {
		return;
	}
	data->SetHandled();
	VStrongRef<VBasicObj> parent;
	const VStrongRef<VBasicObj> subject = EventSubject( data, &parent );
	if ( subject.IsValid() && ( subject->GetFlags() & Transient ) != 0 ) {
		return;
	}
	const VWeakRef<VComplexObj> self( Self() );
	VStrongRef<VEventData> payload;
	if ( worldEventId == EventId_ComplexObjChildAdded ) {
		if ( !subject.IsValid() ) {
			return;
		}
		payload.Reset(
			new ( std::nothrow ) ChildAdd( GetComplexPath(), self, VWeakRef<VBasicObj>( parent ), VWeakRef<VBasicObj>( subject ) ) );
	} else {
		const VWeakRef<VBasicObj> named = EventNamedObj( data, subject );
		if ( named.GetCounts() == nullptr ) {
			return;
		}
		payload.Reset( new ( std::nothrow ) ChildChange( GetComplexPath(), self, named ) );
	}
	PostWorldEvent( worldEventId, std::move( payload ) );
}

// Posted to the world, as the other events of a complex object are, so that the reference
// objects' listener (on the world's handler) hears it.
void VComplexObj::PostReloaded() {
	VMutexLock hold( GetLock() );
	if ( ( complexFlags & IsCopy ) != 0 ) {
		return;
	}
	PostWorldEvent( EventId_ComplexObjReloaded,
		VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldAdd<VComplexObj>( GetComplexPath(), VWeakRef<VComplexObj>( Self() ) ) ) );
}

// ---------------------------------------------------------------------------------------------
// persistence

const uint8_t *VComplexObj::GetSignature() const {
	return ObjSignature;
}

VStrongRef<VFile> VComplexObj::GetInternalVF( bool write ) {
	if ( IsComplexCopy() ) {
		return VStrongRef<VFile>();
	}
	return fileMark.Open( *this, GetComplexPath(), write, "vcomplexobj", "VGE::VComplexObj::GetInternalVF" );
}

bool VComplexObj::IsFileAsLeft() {
	VMutexLock hold( GetLock() );
	return fileMark.IsAsLeft( *this, GetComplexPath() );
}

// A load that fails before the chunks (no file, a wrong signature, a cut header) never reaches
// the load end: the object was already emptied by the reset, so it is marked as the load end
// marks a failed load, and is never taken for the file's clean content.
bool VComplexObj::LoadFromFile() {
	loadEnded = false;
	const bool ok = VDataBlock_Obj<VBasicObj>::Load( VStrongRef<VFile>(), true );
	loadFailed = !ok;
	if ( !ok && !loadEnded ) {
		VLOG( 3, "Complex object %s could not be read; it is left empty and modified.", GetComplexPath() );
		MarkUnclean();
	}
	return ok;
}

VStrongRef<VComplexObj> VComplexObj::LoadFromWorld( const VStrongRef<VWorld_Services> &world, const VString &path, uint32_t flags ) {
	if ( !world.IsValid() ) {
		return VStrongRef<VComplexObj>();
	}
	return world->LoadComplexObj( path, flags, VWorld_Services::ComplexCompletion() );
}

bool VComplexObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VLayerObj::CopyFrom( options, source ) ) {
		return false;
	}
	const VStrongRef<VComplexObj> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	if ( other.Get() != this ) {
		const VString otherPath = other->GetComplexPath();
		VMutexLock holdPath( pathLock );
		path = otherPath;
	}
	complexFlags = other->GetComplexFlags() | ( complexFlags & IsCopy );
	return true;
}

bool VComplexObj::Reset() {
	VLayerObj::Reset();
	complexFlags &= IsCopy;
	RemoveAllChildren();
	return true;
}

void VComplexObj::OnChanged( bool ) {
	VUndoRedoTaskList::OnChanged();
	ResetModified();
	PostReloaded();
}

void VComplexObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VLayerObj::LoadBlock( id, block );
	if ( !block.IsOk() ) {
		return;
	}
	if ( id == ChunkComplexFlags ) {
		block.ReadU32( complexFlags );
	} else if ( id == ChunkTree ) {
		VObjTreeReader( VObjTreeReader::ChildMaker( &VObjTreeReader::LoadChild ) ).Read( block, Self() );
	}
}

// A load that failed keeps the children read so far, but it is no clean reload: the object stays
// modified, so that the partial tree is never taken for the file's content nor saved over it
// unasked, and no reloaded event is sent.
//
// A registered object announces its load with the reloaded event alone, not also with the
// object-changed notice of its base (which its own relay would repost as a change of itself);
// its physics data still follows the load. A copy inside a scene ends its load as any layer.
void VComplexObj::OnLoadEnd( bool ok ) {
	loadEnded = true;
	if ( IsComplexCopy() ) {
		VLayerObj::OnLoadEnd( ok );
	} else {
		OnPhysicsChanged( ok );
	}
	VUndoRedoTaskList::OnChanged();
	if ( ok ) {
		ResetModified();
		PostReloaded();
		return;
	}
	VLOG( 3, "Complex object %s was loaded only in part; it is left modified.", GetComplexPath() );
	MarkUnclean();
}

void VComplexObj::MarkUnclean() {
	VUndoRedoTaskList::Clear();
	AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
}

void VComplexObj::SaveBlocks( VDataBlock &block ) {
	VLayerObj::SaveBlocks( block );
	if ( !block.IsOk() ) {
		return;
	}
	if ( ShouldSaveBlock( ChunkComplexFlags ) && block.BeginChunk( ChunkComplexFlags ) ) {
		block.WriteU32( complexFlags );
		block.EndChunk();
	}
	if ( block.IsOk() && ShouldSaveBlock( ChunkTree ) && block.BeginChunk( ChunkTree ) ) {
		VObjTreeWriter( Self(), &VObjTreeWriter::IsSavedChild, &VObjTreeWriter::IsDescended ).Write( block );
		block.EndChunk();
	}
}

void VComplexObj::OnSaveEnd( bool ok ) {
	fileMark.OnSaveEnd( *this, GetComplexPath(), ok );
	if ( ok ) {
		ResetModified();
	}
}

} // namespace VGE
