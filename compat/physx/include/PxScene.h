// Scenes: one simulated world each, stepped by simulate()/fetchResults() pairs.
#pragma once

#include "PxActors.h"

namespace physx {

class PxPhysics;
// clang-format off
class PxBaseTask;      // completion tasks are accepted and ignored: every step finishes inside simulate()
// clang-format on
class PxGpuDispatcher; // never made by this layer

class PxCpuDispatcher {
public:
	virtual PxU32 getWorkerCount() const = 0;

protected:
	virtual ~PxCpuDispatcher() {}
};

// ---------------------------------------------------------------------------------------------
// Pair filtering.
typedef PxU32 PxFilterObjectAttributes;

struct PxFilterObjectType {
	enum Enum {
		eRIGID_STATIC = 0,
		eRIGID_DYNAMIC = 1,
		eMAX_TYPE_COUNT = 16,
		eUNDEFINED = eMAX_TYPE_COUNT - 1
	};
};

struct PxFilterObjectFlag {
	enum Enum {
		eKINEMATIC = ( 1 << 4 ),
		eTRIGGER = ( 1 << 5 )
	};
};

inline PxFilterObjectType::Enum PxGetFilterObjectType( PxFilterObjectAttributes a ) {
	return static_cast<PxFilterObjectType::Enum>( a & ( PxFilterObjectType::eMAX_TYPE_COUNT - 1 ) );
}
inline bool PxFilterObjectIsKinematic( PxFilterObjectAttributes a ) {
	return ( a & PxFilterObjectFlag::eKINEMATIC ) != 0;
}
inline bool PxFilterObjectIsTrigger( PxFilterObjectAttributes a ) {
	return ( a & PxFilterObjectFlag::eTRIGGER ) != 0;
}

struct PxFilterData {
	PxU32 word0, word1, word2, word3;
	PxFilterData() : word0( 0 ), word1( 0 ), word2( 0 ), word3( 0 ) {}
	PxFilterData( PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3 ) : word0( w0 ), word1( w1 ), word2( w2 ), word3( w3 ) {}
};

struct PxPairFlag {
	enum Enum {
		eRESOLVE_CONTACTS = ( 1 << 0 ),
		eCCD_LINEAR = ( 1 << 1 ),
		eNOTIFY_TOUCH_FOUND = ( 1 << 2 ),
		eNOTIFY_TOUCH_PERSISTS = ( 1 << 3 ),
		eNOTIFY_TOUCH_LOST = ( 1 << 4 ),
		eCONTACT_DEFAULT = eRESOLVE_CONTACTS,
		eTRIGGER_DEFAULT = eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST,
	};
};
typedef PxFlags<PxPairFlag::Enum, PxU16> PxPairFlags;

// clang-format off
struct PxFilterFlag {
	enum Enum {
		eKILL     = (1 << 0),   // the pair never collides while it overlaps
		eSUPPRESS = (1 << 1),   // the pair is ignored while it overlaps
		eCALLBACK = (1 << 2),
		eNOTIFY   = (1 << 3) | eCALLBACK,
		eDEFAULT  = 0,
	};
};
// clang-format on
typedef PxFlags<PxFilterFlag::Enum, PxU16> PxFilterFlags;

// Asked once when two actors' bounds start to overlap. Kinematic-kinematic and kinematic-static
// pairs never reach it: they never collide.
typedef PxFilterFlags ( *PxSimulationFilterShader )( PxFilterObjectAttributes attributes0, PxFilterData filterData0,
	PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags &pairFlags, const void *constantBlock,
	PxU32 constantBlockSize );

// ---------------------------------------------------------------------------------------------
struct PxSceneFlag {
	enum Enum {
		eENABLE_ACTIVETRANSFORMS = ( 1 << 1 )
	};
};
typedef PxFlags<PxSceneFlag::Enum, PxU16> PxSceneFlags;

// One actor that the last step moved, with its pose after that step.
struct PxActiveTransform {
	PxActor *actor;
	void *userData;
	PxTransform actor2World;
};

// clang-format off
class PxSceneDesc {
public:
	PxVec3                   gravity;
	PxSimulationFilterShader filterShader;
	const void*              filterShaderData;
	PxU32                    filterShaderDataSize;
	PxCpuDispatcher*         cpuDispatcher;
	PxGpuDispatcher*         gpuDispatcher;
	PxReal                   bounceThresholdVelocity;     // slower impacts do not bounce
	PxReal                   contactCorrelationDistance;
	PxReal                   meshContactMargin;
	PxSceneFlags             flags;

	explicit PxSceneDesc(const PxTolerancesScale& scale);
	void setToDefault(const PxTolerancesScale& scale);
	// Needs a filter shader and a CPU dispatcher, finite gravity and positive thresholds.
	bool isValid() const;
};
// clang-format on

struct PxActorTypeSelectionFlag {
	enum Enum {
		eRIGID_STATIC = ( 1 << 0 ),
		eRIGID_DYNAMIC = ( 1 << 1 )
	};
};
typedef PxFlags<PxActorTypeSelectionFlag::Enum, PxU16> PxActorTypeSelectionFlags;

// Internally locked: every call below may come from any thread.
// clang-format off
class PxScene {
public:
	void*              userData = nullptr;                      // the application's own; the layer never reads it

	// Actors still in the scene are taken out of it and stay valid.
	virtual void       release() = 0;
	virtual PxPhysics& getPhysics() = 0;

	// Reaches every dynamic body, sleeping ones included; it wakes none of them.
	virtual void       setGravity(const PxVec3& gravity) = 0;
	virtual PxVec3     getGravity() const = 0;

	// An actor already in a scene (or, for removal, not in this one) is reported and ignored.
	virtual void       addActor(PxActor& actor) = 0;
	virtual void       removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
	virtual PxU32      getNbActors(PxActorTypeSelectionFlags types) const = 0;
	virtual PxU32      getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize,
	                             PxU32 startIndex = 0) const = 0;

	// One whole step of exactly elapsedTime, done before simulate returns. Steps under 1e-5 s
	// are carried into the next one (kinematic targets are still reached). The step must be
	// collected with fetchResults before the next simulate.
	virtual void       simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
	                            PxU32 scratchMemBlockSize = 0, bool controlSimulation = true) = 0;
	virtual bool       checkResults(bool block = false) = 0;       // true while a step waits to be fetched
	virtual bool       fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;

	// With eENABLE_ACTIVETRANSFORMS: the dynamic actors that the last fetched step moved (awake
	// during it) and the kinematic ones it sent to a target. Valid until the next simulate; an
	// actor that leaves the scene leaves the list. Empty without the flag.
	virtual const PxActiveTransform* getActiveTransforms(PxU32& nbTransformsOut) = 0;

	// Observation for tests.
	virtual PxU32      getSimulateCallCount() const = 0;             // accepted simulate calls
	virtual double     getSimulatedTime() const = 0;                 // sum of their elapsed times
	virtual double     getSteppedTime() const = 0;                   // time handed to the stepper so far
protected:
	virtual ~PxScene() {}
};
// clang-format on

} // namespace physx
