/*
 * Appends numbers from one shared counter to a name until the caller's delegate stops reporting it
 * taken.
 */
#include "vcore/containers/vuniquename.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

namespace VGE {

namespace {
std::atomic<uint64_t> gUniqueNameCounter{ 0 };
} // namespace

VString MakeUniqueName( const VString &name, VDelegate<bool( VString )> isTaken ) {
	VString candidate = name;
	if ( !isTaken.IsSet() )
		return candidate;
	while ( isTaken( candidate ) ) {
		char suffix[32];
		snprintf( suffix, sizeof( suffix ), "(%" PRIu64 ")", gUniqueNameCounter.fetch_add( 1 ) );
		// Built from name, not the last candidate, so suffixes don't pile up: a(0), then a(1).
		candidate = name.AppendAscii( suffix );
	}
	return candidate;
}

} // namespace VGE
