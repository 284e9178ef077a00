#include "engine/anim/vcontrollervector3nrfbezier.h"

#include "engine/anim/vcontrollernrfbezier.h"

namespace VGE {

// The components share the times and the step but invert their own time curves, so each is
// the scalar segment of its own fields.
VVector3nrf VControllerVector3nrfBezier::Evaluate( float time ) const {
	return EvaluateWith(
		time, VVector3nrf(), []( const VValueVector3nrfBezier &v ) { return v.Value; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) {
		const float t0 = static_cast<float>( a.key );
		const float t1 = static_cast<float>( b.key );
		VVector3nrf result;
		for ( int c = 0; c < 3; ++c ) {
			result[c] = EvaluateBezierSegment( t0, t1, time, a.value.Value[c], b.value.Value[c], a.value.OutSlope[c], a.value.OutLength[c],
				b.value.InSlope[c], b.value.InLength[c] );
		}
		return result;
		} );
}

} // namespace VGE
