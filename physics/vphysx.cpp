/*
 * Tests that the SDK's runtime libraries load and makes the back end; the test and the loader's
 * replacement share one locked state, whose mask lets a repeated test skip what already loaded.
 */
#include "physics/vphysx.h"

#include <mutex>
#include <new>

#include "physics/vphysxinterface.h"
#include "physics/vphysxlog.h"

namespace VPhysX {

namespace {

const char *const PhysxSource = "physics_physx";

// The libraries stay loaded for the life of the process, so each is loaded at most once.
// clang-format off
struct LibraryState {
	std::mutex				lock;
	physx::PxRuntimeLibraryLoader loader = &physx::PxLoadRuntimeLibrary;
	uint32_t				loadedMask = 0;
};
// clang-format on

LibraryState &Libraries() {
	static LibraryState state;
	return state;
}

} // namespace

bool TestPInterface() {
	LibraryState &state = Libraries();
	std::lock_guard<std::mutex> hold( state.lock );
	physx::PxU32 count = 0;
	const physx::PxRuntimeLibrary *table = physx::PxGetRuntimeLibraries( count );
	// The mask has 32 bits, one per table entry, and a shift by 32 would be undefined.
	for ( physx::PxU32 i = 0; i < count && i < 32; ++i ) {
		const uint32_t bit = 1u << i;
		if ( ( state.loadedMask & bit ) != 0 ) {
			continue;
		}
		if ( !state.loader( table[i].fileName ) ) {
			VPHYSX_LOG( 3, PhysxSource, "Failed loading %S!", table[i].role );
			return false;
		}
		// Set only after success: if entries 0 and 1 load and 2 fails, the mask is 3 and the next
		// test resumes at entry 2.
		state.loadedMask |= bit;
	}
	return true;
}

VGE::VPhysicsInterface *CreatePInterface() {
	return new ( std::nothrow ) VPhysXInterface();
}

void SetRuntimeLibraryLoader( physx::PxRuntimeLibraryLoader loader ) {
	LibraryState &state = Libraries();
	std::lock_guard<std::mutex> hold( state.lock );
	state.loader = loader != nullptr ? loader : &physx::PxLoadRuntimeLibrary;
	state.loadedMask = 0;
}

} // namespace VPhysX
