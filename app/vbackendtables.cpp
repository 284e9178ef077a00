#include "app/vbackendtables.h"

#include "app/boids/vmodboidsinterface.h"
#include "app/demo/vdemomodinterface.h"
#include "app/vrendererbuilds.h"

#include <array>
#include <mutex>
#include <vector>

#include "compat/win32/win32_time.h"
#include "physics/vphysx.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// The renderer builds linked into the program, from the highest feature level down.
constexpr std::array<VRendererEntry, 3> kRendererEntries{ {
	{ "DirectX 11 FS 11", Ren_Dx11_FS11::TestRInterface, Ren_Dx11_FS11::CreateRInterface },
	{ "DirectX 11 FS 10", Ren_Dx11_FS10::TestRInterface, Ren_Dx11_FS10::CreateRInterface },
	{ "DirectX 11 FS 9.3", Ren_Dx11_FS9_3::TestRInterface, Ren_Dx11_FS9_3::CreateRInterface },
} };

constexpr std::array<VPhysicsEntry, 1> kPhysicsEntries{ {
	{ "PhysX", VPhysX::TestPInterface, VPhysX::CreatePInterface },
} };

// The game modules; the first is the client's default.
constexpr std::array<VModuleEntry, 2> kModuleEntries{ {
	{ "Demo", VModDemo::VDemoModInterface::Create },
	{ "Boids", VModBoids::VModBoidsInterface::Create },
} };

} // namespace

std::span<const VRendererEntry> GetRendererTable() {
	return kRendererEntries;
}

std::span<const VPhysicsEntry> GetPhysicsTable() {
	return kPhysicsEntries;
}

std::span<const VModuleEntry> GetModuleTable() {
	return kModuleEntries;
}

VRendererCreate SelectRendererEntry( std::span<const VRendererEntry> table, const VString &name ) {
	for ( const VRendererEntry &entry : table ) {
		if ( VString( entry.name ) != name ) {
			continue;
		}
		// The named entry is the only candidate: a failing test does not move on to the next.
		if ( entry.test() ) {
			return entry.create;
		}
		break;
	}
	// Only entry 0 stands in, and its test runs again when it was the named one.
	if ( !table.empty() && table[0].test() ) {
		return table[0].create;
	}
	return nullptr;
}

VPhysicsCreate SelectPhysicsEntry( std::span<const VPhysicsEntry> table, const VString &name ) {
	for ( const VPhysicsEntry &entry : table ) {
		if ( VString( entry.name ) == name && entry.test() ) {
			return entry.create;
		}
	}
	for ( const VPhysicsEntry &entry : table ) {
		if ( entry.test() ) {
			return entry.create;
		}
	}
	return nullptr;
}

VModuleCreate FindModule( std::span<const VModuleEntry> table, const VString &name ) {
	for ( const VModuleEntry &entry : table ) {
		if ( VString( entry.name ) == name ) {
			return entry.create;
		}
	}
	return nullptr;
}

// A back end still held at the bound is kept for good: its holder's last release would
// otherwise destroy it later, under threads that still use it and after the core it logs to has
// stopped. The list is never destroyed, so no exit-time destructor releases it either.
bool WaitForRelease( VWeakRef<VGeneralObj> backEnd, uint64_t boundMs, const char *what ) {
	const uint64_t start = GetMonotonicMilliseconds();
	while ( !backEnd.IsExpired() ) {
		if ( GetMonotonicMilliseconds() - start > boundMs ) { // whole milliseconds: more than the bound has passed
			VStrongRef<VGeneralObj> held = backEnd.Lock();
			if ( !held.IsValid() ) {
				return true; // its last holder let go just now
			}
			static std::mutex keptLock;
			static std::vector<VStrongRef<VGeneralObj>> *kept = new std::vector<VStrongRef<VGeneralObj>>;
			{
				const std::lock_guard<std::mutex> hold( keptLock );
				kept->push_back( std::move( held ) );
			}
			VLOG( 3, "The %S back end is still held after %llu ms; it is left loaded and never destroyed.", what,
				static_cast<unsigned long long>( boundMs ) );
			return false;
		}
		Sleep( 1 );
	}
	return true;
}

} // namespace VGE
