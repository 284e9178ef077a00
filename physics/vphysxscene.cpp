#include "physics/vphysxscene.h"

#include <chrono>
#include <cmath>

#include "engine/physics/vphysicsscene.h"
#include "engine/scene/vworldmap.h"
#include "physics/vphysxlog.h"
#include "physics/vphysxobj.h"
#include "vcore/locks/vmutexlock.h"

namespace VPhysX {

using namespace physx;

namespace {
const char *const PhysxSceneSource = "physics_scene";

// A pull past this (map units a second squared; the earth's is 981 in centimetres) carries every
// body beyond the float range within seconds, and NaN with it into its neighbours.
constexpr float LargestGravity = 1.0e6f;

bool UsableGravity( const VGE::VVector3nrf &gravity ) {
	return std::fabs( gravity.x ) <= LargestGravity && std::fabs( gravity.y ) <= LargestGravity && std::fabs( gravity.z ) <= LargestGravity;
}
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
		desc.flags.set( PxSceneFlag::eENABLE_ACTIVETRANSFORMS );
		scene = physics->createScene( desc );
		if ( scene != nullptr ) {
			scene->userData = this;
		}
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
	if ( !UsableGravity( gravity ) ) {
		auto *map = dynamic_cast<VGE::VWorldMap *>( data );
		const VGE::VString path = map != nullptr ? map->GetMapPath() : VGE::VString();
		VPHYSX_LOG( 3, PhysxSceneSource, "Gravity (%g, %g, %g) of map %s refused: it is out of range.", double( gravity.x ),
			double( gravity.y ), double( gravity.z ), path.GetData() );
		return;
	}
	SetGravity( gravity );
}

// The pull stays as it was: no gravity at all is a safer guess than one that ruins the scene.
void VPhysXScene::SetGravity( const VGE::VVector3nrf &gravity ) {
	if ( !UsableGravity( gravity ) ) {
		VPHYSX_LOG( 3, PhysxSceneSource, "Gravity (%g, %g, %g) refused: it is out of range.", double( gravity.x ), double( gravity.y ),
			double( gravity.z ) );
		return;
	}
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
	// A frame whose steps took longer than the budget drops the rest of its time: the next frame
	// would be longer still and simulate more, until every frame took seconds (2,000 bodies heaped
	// in one place cost a quarter of a second a step). The scene then runs slower than real time.
	const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
	while ( left > step ) {
		Step( step );
		left -= step;
		if ( std::chrono::steady_clock::now() - start > std::chrono::milliseconds( StepBudgetMs ) ) {
			return true;
		}
	}
	Step( left );
	return true;
}

// Every actor of this scene with user data is a body of the back end.
void VPhysXScene::Step( float seconds ) {
	scene->simulate( seconds, nullptr, nullptr, 0, true );
	scene->fetchResults( true, nullptr );
	PxU32 count = 0;
	const PxActiveTransform *moved = scene->getActiveTransforms( count );
	for ( PxU32 i = 0; i < count; ++i ) {
		if ( moved[i].userData != nullptr ) {
			static_cast<VPhysXObj *>( moved[i].userData )->MarkMoved( moved[i].actor2World );
		}
	}
}

// The SDK scene's user data is its back-end scene for as long as both live: the back-end scene
// releases the SDK scene under the SDK lock, which the caller holds.
void VPhysXScene::LeaveScene( PxActor &actor ) {
	PxScene *current = actor.getScene();
	if ( current == nullptr ) {
		return;
	}
	if ( VPhysXScene *owner = static_cast<VPhysXScene *>( current->userData ) ) {
		VGE::VMutexLock hold( owner->sceneLock );
		current->removeActor( actor );
	} else {
		current->removeActor( actor );
	}
}

void VPhysXScene::Release() {
	const VGE::VStrongRef<VPhysXSdk> alive = sdk.Lock();
	if ( !alive.IsValid() ) {
		VGE::VMutexLock hold( sceneLock );
		scene = nullptr; // the SDK freed it with everything else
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
