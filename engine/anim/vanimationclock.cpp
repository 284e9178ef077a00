#include "engine/anim/vanimationclock.h"

#include <cmath>
#include <limits>

namespace VGE {

// The wrap and the pass count are taken from time / span, not from (time - start) / span:
// stored animations rely on it (with start 0, the usual case, the two agree). The number of
// whole passes is compared as a double, so a long stall or a high speed cannot overflow it.
bool VAnimationClock::Advance( float seconds, float speed ) {
	if ( loops == 0 ) {
		return false;
	}
	time = seconds * speed + time;
	if ( !( time >= end ) ) {
		return true;
	}
	const float span = end - start;
	if ( span <= 0.0f ) {
		time = start;
		return true;
	}
	const float periods = time / span;
	const float fraction = std::fmod( periods, 1.0f );
	if ( loops > 0 ) {
		const double left = static_cast<double>( loops ) - std::floor( static_cast<double>( periods ) );
		if ( !( left > 0.0 ) ) {
			time = end;
			loops = 0;
			return true;
		}
		loops = left >= static_cast<double>( std::numeric_limits<int32_t>::max() ) ? std::numeric_limits<int32_t>::max()
																				   : static_cast<int32_t>( left );
	}
	time = start + fraction * span;
	return true;
}

} // namespace VGE
