#pragma once
// The back ends linked into the program: renderers and physics back ends are {name, test,
// create} records, game modules {name, create}. An entry is used only when its test passes.
// The selections take their table as an argument, so every rule can be checked on any table.
//
// Names are compared as engine strings: exact and case-sensitive.
#include <cstdint>
#include <span>

#include "engine/render/vrenderertableentry.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VRenderer;
class VPhysicsInterface;
class VModInterface;
class VWorld;

using VRendererCreate = VRenderer *(*)( bool createFlag );
using VPhysicsCreate = VPhysicsInterface *(*)();
using VModuleCreate = VModInterface *(*)( VWeakRef<VWorld> world );

using VRendererEntry = VRendererTableEntry;

// clang-format off
struct VPhysicsEntry {
	const char *			name;
	bool					( *test )();
	VPhysicsCreate			create;
};

struct VModuleEntry {
	const char *			name;
	VModuleCreate			create;
};

// The program's tables, in entry order.
std::span<const VRendererEntry>	GetRendererTable();
std::span<const VPhysicsEntry>	GetPhysicsTable();
std::span<const VModuleEntry>	GetModuleTable();

// The renderer: the first entry of that name is the only candidate (its test runs once);
// without it, entry 0 when its test passes. Null when neither.
VRendererCreate				SelectRendererEntry( std::span<const VRendererEntry> table, const VString &name );
// The physics back end: the first entry of that name whose test passes; without one, the first
// entry whose test passes. Null when none does.
VPhysicsCreate				SelectPhysicsEntry( std::span<const VPhysicsEntry> table, const VString &name );
// The module of that name, or null.
VModuleCreate				FindModule( std::span<const VModuleEntry> table, const VString &name );

// Drops the owner's reference and waits (1 ms polls) until no strong reference is left, at
// most boundMs; then logs at level 3 that the named back end is still held, keeps a reference
// to it that is never released (so it is never destroyed under its users or after the core has
// stopped) and goes on. True when the back end is gone.
bool						WaitForRelease( VWeakRef<VGeneralObj> backEnd, uint64_t boundMs, const char *what );
// clang-format on

template <typename T>
bool UnloadBackEnd( VStrongRef<T> &owner, uint64_t boundMs, const char *what ) {
	if ( !owner ) {
		return true;
	}
	VWeakRef<VGeneralObj> watch;
	{
		const VStrongRef<VGeneralObj> held( owner );
		watch = VWeakRef<VGeneralObj>( held );
	}
	owner.Release();
	return WaitForRelease( watch, boundMs, what );
}

} // namespace VGE
