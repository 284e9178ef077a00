/*
 * Weights the two keys around a time by its position between them, and returns 0 without keys.
 */
#include "engine/anim/vcontrollernrflinear.h"

namespace VGE {

float VControllernrfLinear::Evaluate( float time ) const {
	return EvaluateWith(
		time, 0.0f, []( float v ) { return v; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) {
		const float u = SegmentPosition( time, a.key, b.key );
		return ( 1.0f - u ) * a.value + u * b.value;
		} );
}

} // namespace VGE
