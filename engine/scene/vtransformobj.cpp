#include "engine/scene/vtransformobj.h"

#include <utility>

#include "engine/scene/vobjchangebatch.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

VTransformObj::VTransformObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VBasicObj( world ), VPhysicsObj( world ) {
	transform = this;
}

const VMatrixT4nrf &VTransformObj::GetLocalMatrix() {
	return localMatrix;
}

VMatrixT4nrf VTransformObj::GetTransformMatrix() {
	VMutexLock hold( GetLock() );
	return localMatrix;
}

void VTransformObj::SetTransformMatrix( const VMatrixT4nrf &matrix ) {
	VMutexLock hold( GetLock() );
	localMatrix = matrix;
	MarkTransformDirty();
	if ( poseChanges != nullptr ) {
		poseChanges->Add( *this );
	} else {
		NotifyChanged();
	}
}

// The body writes its simulated pose back through SetTransformMatrix while the lock is held
// here, so only that write is collected; any other thread's write waits for the lock and posts.
void VTransformObj::SyncPose( VObjChangeBatch &changes ) {
	VMutexLock hold( GetLock() );
	poseChanges = &changes;
	SyncBody();
	poseChanges = nullptr;
}

void VTransformObj::PrefetchPose( int stage ) {
	if ( stage == 0 ) {
		__builtin_prefetch( &localMatrix );
		PrefetchPhysicsLines();
	} else {
		PrefetchBody();
	}
}

void VTransformObj::ResetTransformMatrix() {
	VMutexLock hold( GetLock() );
	localMatrix.SetIdentity();
	MarkTransformDirty();
	NotifyChanged();
}

// A controller link resets the matrix at the start of its frame and then writes it; a second
// link in the same frame must not undo the first one's write.
void VTransformObj::ResetTransformMatrixOnce() {
	VMutexLock hold( GetLock() );
	if ( localMatrixValid == 0 ) {
		localMatrix.SetIdentity();
		localMatrixValid = 1;
		MarkTransformDirty();
	}
}

bool VTransformObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VBasicObj::CopyFrom( options, source ) ) {
		return false;
	}
	const VStrongRef<VTransformObj> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	if ( other.Get() != this ) {
		VMutexLock holdSource( other->GetLock() );
		localMatrix = other->localMatrix;
	}
	// not under the data's lock: the copy rebuilds the body, and the back end's creation path
	// takes its own locks before the data's
	CopyPhysicsFrom( *other );
	return true;
}

bool VTransformObj::Reset() {
	VBasicObj::Reset();
	localMatrix.SetIdentity();
	ResetPhysicsData();
	return true;
}

void VTransformObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VBasicObj::LoadBlock( id, block );
	if ( !block.IsOk() ) {
		return;
	}
	if ( id == ChunkLocalMatrix ) {
		block.ReadMatrix( localMatrix );
	} else if ( id == ChunkPhysics ) {
		if ( !LoadPhysicsData( block.GetFile() ) ) {
			block.Fail();
		}
	}
}

void VTransformObj::OnLoadEnd( bool ok ) {
	NotifyChanged();
	OnPhysicsChanged( ok );
}

void VTransformObj::SaveBlocks( VDataBlock &block ) {
	VBasicObj::SaveBlocks( block );
	if ( !block.IsOk() ) {
		return;
	}
	SaveValueChunk( block, ChunkLocalMatrix, localMatrix );
	SaveChunk( block, ChunkPhysics, [&] {
		if ( !GetPhysicsBlocks().SaveNested( block, false ) ) {
			block.Fail();
		}
	} );
}

} // namespace VGE
