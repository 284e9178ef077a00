// The Bullet libraries behind the layer, for callers that check they can be loaded.
#include "PxRuntimeLibraries.h"

#include <dlfcn.h>

namespace physx {
namespace {

const PxRuntimeLibrary kLibraries[] = {
	{ "PhysX3", "libBulletDynamics.so.3.24" },
	{ "PhysX3Cooking", "libBulletCollision.so.3.24" },
	{ "PhysX3Common", "libLinearMath.so.3.24" },
};

} // namespace

const PxRuntimeLibrary *PxGetRuntimeLibraries( PxU32 &count ) {
	count = PxU32( sizeof kLibraries / sizeof kLibraries[0] );
	return kLibraries;
}

bool PxLoadRuntimeLibrary( const char *fileName ) {
	// RTLD_NODELETE keeps it mapped even if a handle were ever closed; this one never is.
	return fileName && dlopen( fileName, RTLD_NOW | RTLD_NODELETE ) != nullptr;
}

} // namespace physx
