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
	if ( IsComplexCopy() || ( write && RefusesSave() ) ) {
		return VStrongRef<VFile>();
	}
	return fileMark.Open( *this, GetComplexPath(), write, "vcomplexobj", "VGE::VComplexObj::GetInternalVF" );
}

bool VComplexObj::IsFileAsLeft() {
	VMutexLock hold( GetLock() );
	return fileMark.IsAsLeft( *this, GetComplexPath() );
}

// A model whose file did not read whole holds nothing of the file: written, it would put an
// empty model over the one the damaged file still holds.
bool VComplexObj::RefusesSave() {
	if ( !HasLoadFailed() || IsComplexCopy() ) {
		return false;
	}
	VLOG( 3, "Complex object %s was not read whole from its file; it is not saved.", GetComplexPath() );
	return true;
}

// A load that fails before the chunks (no file, a wrong signature, a cut header) never reaches
// the load end: the reset has already emptied the object, and its history goes as the load end
// lets it go after a failure.
bool VComplexObj::LoadFromFile() {
	loadEnded = false;
	const bool ok = VDataBlock_Obj<VBasicObj>::Load( VStrongRef<VFile>(), true );
	loadFailed = !ok;
	if ( !ok ) {
		VLOG( 3, "Complex object %s could not be read whole; nothing of it is kept.", GetComplexPath() );
		if ( !loadEnded ) {
			VMutexLock hold( GetLock() );
			VUndoRedoTaskList::Clear();
			PostReloaded();
		}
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
	treeRead = false;
	complexFlags &= IsCopy;
	flagsAtReset = complexFlags;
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
		treeRead = true;
		VObjTreeReader( VObjTreeReader::ChildMaker( &VObjTreeReader::LoadChild ) ).Read( block, Self() );
	}
}

// Every model is written with its tree chunk, also one without children.
bool VComplexObj::HasNeededBlocks( const VDataBlock &block ) {
	if ( treeRead ) {
		return true;
	}
	VLOG( 3, "Complex object file %s holds no object tree: it is damaged.", block.GetFileName() );
	return false;
}

// A load that failed keeps nothing of the file: the object goes back to its defaults (a flag
// chunk read before the failure does not make it a copy), its history goes, and it is not
// modified, as there is nothing of it to save; the reloaded event lets the reference objects
// that show it rebuild, empty. A partial tree is never shown, cloned or saved as the file's.
//
// A registered object announces its load with the reloaded event alone, not also with the
// object-changed notice of its base (which its own relay would repost as a change of itself);
// its physics data still follows the load. A copy inside a scene ends its load as any layer.
void VComplexObj::OnLoadEnd( bool ok ) {
	loadEnded = true;
	if ( !ok ) {
		complexFlags = flagsAtReset;
		Reset();
	}
	loadFailed = !ok;
	if ( IsComplexCopy() ) {
		VLayerObj::OnLoadEnd( ok );
	} else {
		OnPhysicsChanged( ok );
	}
	VUndoRedoTaskList::OnChanged();
	if ( ok ) {
		ResetModified();
	} else {
		VUndoRedoTaskList::Clear();
	}
	PostReloaded();
}

// A file the caller opened gets none of the model's chunks either.
void VComplexObj::SaveBlocks( VDataBlock &block ) {
	if ( RefusesSave() ) {
		block.Fail();
		return;
	}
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
