/*
 * Guards a world's gravity with the lock of its persistence member and hands it to the back end's
 * scene. SetPhysicsGravity stores and forwards the value under one lock, while loading and copying
 * only store it; ApplyGravity, called from the change and load-end steps, then brings the scene up
 * to date. Without a scene the gravity is still kept, and Simulate returns false.
 */
#include "engine/physics/vphysicsscene.h"

#include <utility>

#include "engine/physics/vphysicsinterface.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {
enum : uint64_t {
	kChunkGravity = 1
};
} // namespace

VPhysicsScene::VPhysicsScene( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ), blocks( *this ) {
	// nobody else sees the data yet; the back end takes its list's lock, then this data's
	const VStrongRef<VPhysicsInterface> backEnd = GetPhysicsInterface();
	if ( backEnd.IsValid() ) {
		backEnd->CreateAndRegisterScene( impl, this );
	}
}

VPhysicsScene::~VPhysicsScene() {
	if ( impl.IsValid() ) {
		const VStrongRef<VPhysicsInterface> backEnd = GetPhysicsInterface();
		// If the back end is already gone, only the reference is dropped. Unregistering comes
		// first because it needs impl still set.
		if ( backEnd.IsValid() ) {
			backEnd->UnregisterScene( impl );
		}
	}
	impl.Release();
}

VVector3nrf VPhysicsScene::GetPhysicsGravity() {
	VMutexLock hold( GetSceneLock() );
	return gravity;
}

void VPhysicsScene::SetPhysicsGravity( const VVector3nrf &value ) {
	VMutexLock hold( GetSceneLock() );
	gravity = value;
	if ( impl.IsValid() ) {
		impl->SetGravity( gravity );
	}
}

VStrongRef<VIPhysicsScene> VPhysicsScene::GetSceneImpl() {
	VMutexLock hold( GetSceneLock() );
	return impl;
}

bool VPhysicsScene::Simulate( float seconds ) {
	// Held for the whole step, so a gravity change from another thread waits until the step ends.
	VMutexLock hold( GetSceneLock() );
	return impl.IsValid() && impl->Simulate( seconds );
}

void VPhysicsScene::ApplyGravity( bool ok ) {
	VMutexLock hold( GetSceneLock() );
	if ( ok && impl.IsValid() ) {
		impl->UpdateGravity( this );
	}
}

// ---------------------------------------------------------------------------------------------

bool VPhysicsScene::Blocks::CopyFrom( uint32_t *, const VStrongRef<VPhysicsScene> &source ) {
	if ( !source.IsValid() ) {
		return false;
	}
	// Read before this scene's lock is taken: the getter locks the source, and holding both could
	// deadlock two scenes copying from each other.
	const VVector3nrf copied = source->GetPhysicsGravity();
	VMutexLock hold( GetLock() );
	owner.gravity = copied;
	return true;
}

bool VPhysicsScene::Blocks::Reset() {
	owner.gravity = VVector3nrf();
	owner.ApplyGravity( true );
	return true;
}

void VPhysicsScene::Blocks::OnChanged( bool ok ) {
	owner.ApplyGravity( ok );
}

void VPhysicsScene::Blocks::OnLoadEnd( bool ok ) {
	owner.ApplyGravity( ok );
}

void VPhysicsScene::Blocks::LoadBlock( uint64_t id, VDataBlock &block ) {
	if ( id == kChunkGravity ) {
		block.ReadVector3( owner.gravity );
	} else if ( id != 0 ) {
		// Skipping an unknown chunk keeps the ones after it readable; id 0 leaves the block
		// untouched.
		block.SkipChunk();
	}
}

bool VPhysicsScene::Blocks::WriteClassId( VDataBlock &block ) {
	return block.WriteU64( owner.GetClassId() );
}

void VPhysicsScene::Blocks::SaveBlocks( VDataBlock &block ) {
	if ( ShouldSaveBlock( kChunkGravity ) && block.BeginChunk( kChunkGravity ) ) {
		block.WriteVector3( owner.gravity );
		block.EndChunk();
	}
}

} // namespace VGE
