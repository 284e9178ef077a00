#include "physics/vphysxscene.h"

#include "engine/physics/vphysicsscene.h"
#include "physics/vphysxlog.h"
#include "vcore/vmutexlock.h"

namespace VPhysX {

using namespace physx;

namespace {
const char *const PhysxSceneSource = "physics_scene";
} // namespace

VPhysXScene::VPhysXScene( const VGE::VStrongRef<VPhysXSdk> &owner ) : sdk( owner ) {
	if ( !owner.IsValid() ) {
		return;
	}
	VGE::VMutexLock hold( owner->GetLock() );
	PxPhysics *physics = owner->GetPhysics();
	if ( physics != nullptr ) {
		PxSceneDesc desc( physics->getTolerancesScale() );
		desc.gravity = PxVec3( 0.0f, 0.0f, 0.0f );
		desc.cpuDispatcher = owner->GetCpuDispatcher();
		if ( desc.filterShader == nullptr ) {
			desc.filterShader = &PxDefaultSimulationFilterShader;
		}
		if ( PxCudaContextManager *cuda = owner->GetCudaContextManager() ) {
			desc.gpuDispatcher = cuda->getGpuDispatcher();
		}
		scene = physics->createScene( desc );
	}
	if ( scene == nullptr ) {
		VPHYSX_LOG( 3, PhysxSceneSource, "PhysX scene creation failed." );
	}
}

VPhysXScene::~VPhysXScene() {
	Release();
}

PxScene *VPhysXScene::GetScene() {
	VGE::VMutexLock hold( sceneLock );
	return scene;
}

void VPhysXScene::UpdateGravity( VGE::VPhysicsScene *data ) {
	if ( data == nullptr ) {
		return;
	}
	const VGE::VVector3nrf gravity = data->GetPhysicsGravity();
	SetGravity( gravity );
}

void VPhysXScene::SetGravity( const VGE::VVector3nrf &gravity ) {
	const VGE::VStrongRef<VPhysXSdk> alive = sdk.Lock();
	VGE::VMutexLock hold( sceneLock );
	if ( alive.IsValid() && scene != nullptr ) {
		scene->setGravity( PxVec3( gravity.x, gravity.y, gravity.z ) );
	}
}

// Whole steps of 1/60 s while more than one is left, then the rest as one shorter step, in
// single precision. Zero, negative and NaN frames step nothing.
bool VPhysXScene::Simulate( float seconds ) {
	const VGE::VStrongRef<VPhysXSdk> alive = sdk.Lock();
	VGE::VMutexLock hold( sceneLock );
	if ( !alive.IsValid() || scene == nullptr ) {
		return false;
	}
	if ( !( seconds > 0.0f ) ) {
		return true;
	}
	float left = seconds < MaxFrameSeconds ? seconds : MaxFrameSeconds;
	const float step = StepSeconds;
	while ( left > step ) {
		scene->simulate( step, nullptr, nullptr, 0, true );
		scene->fetchResults( true, nullptr );
		left -= step;
	}
	scene->simulate( left, nullptr, nullptr, 0, true );
	scene->fetchResults( true, nullptr );
	return true;
}

void VPhysXScene::Release() {
	const VGE::VStrongRef<VPhysXSdk> alive = sdk.Lock();
	if ( !alive.IsValid() ) {
		VGE::VMutexLock hold( sceneLock );
		scene = nullptr;    // the SDK freed it with everything else
		return;
	}
	VGE::VMutexLock holdSdk( alive->GetLock() );
	VGE::VMutexLock hold( sceneLock );
	if ( scene != nullptr && alive->GetPhysics() != nullptr ) {
		scene->release();
	}
	scene = nullptr;
}

} // namespace VPhysX
