// The shared libraries the layer runs on, for a caller that must make sure they can be loaded
// before it starts the layer. Each role keeps the name under which such a caller reports it.
#pragma once

#include "PxFoundation.h"

namespace physx {

// clang-format off
struct PxRuntimeLibrary {
	const char* role;       // "PhysX3", "PhysX3Cooking", "PhysX3Common"
	const char* fileName;   // the library that plays that role here
};
// clang-format on

// The table, in load order.
const PxRuntimeLibrary *PxGetRuntimeLibraries( PxU32 &count );

// Loads a library by file name with dlopen(RTLD_NOW | RTLD_NODELETE) and never closes it, so a
// library once loaded stays for the life of the process. False when it cannot be loaded.
typedef bool ( *PxRuntimeLibraryLoader )( const char *fileName );
bool PxLoadRuntimeLibrary( const char *fileName );

} // namespace physx
