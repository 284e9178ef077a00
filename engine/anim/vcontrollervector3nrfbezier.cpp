#include "engine/anim/vcontrollervector3nrfbezier.h"

#include "engine/anim/vcontrollernrfbezier.h"

namespace VGE {

// The components share the times and the step but invert their own time curves, so each is
// the scalar segment of its own fields.
VVector3nrf VControllerVector3nrfBezier::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return VVector3nrf();
	}
	const VValueVector3nrfBezier &a = keys.a->value;
	if ( keys.b == nullptr ) {
		return a.Value;
	}
	const VValueVector3nrfBezier &b = keys.b->value;
	const float t0 = static_cast<float>( keys.a->key );
	const float t1 = static_cast<float>( keys.b->key );
	VVector3nrf result;
	for ( int c = 0; c < 3; ++c ) {
		result[c] = EvaluateBezierSegment( t0, t1, time, a.Value[c], b.Value[c], a.OutSlope[c], a.OutLength[c], b.InSlope[c], b.InLength[c] );
	}
	return result;
}

} // namespace VGE
