#include "vcore/tasks/vtimeout.h"

#include "vcore/logs/vcore.h"

namespace VGE {

void VTimeout::SetDeadline( int64_t deadlineMs, bool ahead ) {
	armed = true;
	whileAhead = ahead;
	deadline = deadlineMs;
}

void VTimeout::SetFromNow( int64_t durationMs, bool ahead ) {
	SetDeadline( static_cast<int64_t>( GetMonotonicMilliseconds() ) + durationMs, ahead );
}

// The reading and the deadline are compared unsigned, as the clock reading is.
bool VTimeout::IsExpired() const {
	return IsExpiredAt( GetMonotonicMilliseconds() );
}

bool VTimeout::IsExpiredAt( uint64_t now ) const {
	if ( !armed ) {
		return false;
	}
	const uint64_t due = static_cast<uint64_t>( deadline );
	return whileAhead ? now < due : now > due;
}

} // namespace VGE
