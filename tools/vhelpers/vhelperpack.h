#pragma once
// The helper packs are each written under a new name of their own beside the pack's file and
// renamed over it once whole: a failed run leaves the old pack as it was, and whatever stands
// beside it (an older run's "<name>.tmp", a link) is left alone. Failures are printed to stderr
// and give false.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/world/vworld.h"

namespace VGE::HelperData {

// "<path>-<eight letters>.tmp", a name below root that nothing held: an empty file is made
// there for the caller; empty when none could be made
std::string UnusedPackPath( const std::filesystem::path &root, const char *path );

// Writes a pack through `write` (which compacts it) under an unused name, then renames it over
// root + path.
template <class Pack, class Create, class Write>
bool WritePack( const VStrongRef<VWorld> &world, const std::filesystem::path &root, const char *path, Create create, Write write ) {
	namespace fs = std::filesystem;
	const std::string temporaryPath = UnusedPackPath( root, path );
	if ( temporaryPath.empty() ) {
		fprintf( stderr, "vhelpers: no free name beside %s%s\n", root.c_str(), path );
		return false;
	}
	const fs::path temporary = root / ( temporaryPath.c_str() + 1 );
	std::error_code error;
	bool ok = false;
	{
		const VStrongRef<Pack> pack = ( world.Get()->*create )( VString( temporaryPath.c_str() ), LoadFlag_KeepPresent, {} );
		if ( !pack.IsValid() ) {
			fprintf( stderr, "vhelpers: cannot create %s\n", temporary.c_str() );
			fs::remove( temporary, error );
			return false;
		}
		ok = write( pack );
		pack->Close();
	}
	if ( ok ) {
		fs::rename( temporary, root / ( path + 1 ), error );
		ok = !error;
	}
	if ( !ok ) {
		fprintf( stderr, "vhelpers: cannot write %s%s%s%s\n", root.c_str(), path, error ? ": " : "", error ? error.message().c_str() : "" );
		fs::remove( temporary, error );
	}
	return ok;
}

} // namespace VGE::HelperData
