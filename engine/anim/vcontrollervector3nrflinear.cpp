/*
 * Blends whole vectors between the two keys around a time. LerpVector3 needs ta and tb to differ
 * as f32 values, because their difference is the divisor.
 */
#include "engine/anim/vcontrollervector3nrflinear.h"

namespace VGE {

VVector3nrf LerpVector3( float time, uint32_t ta, const VVector3nrf &a, uint32_t tb, const VVector3nrf &b ) {
	// Times 10 and 20 give u = 0.25 at 12.5.
	const float u = SegmentPosition( time, ta, tb );
	const float v = 1.0f - u;
	return VVector3nrf( v * a.x + u * b.x, v * a.y + u * b.y, v * a.z + u * b.z );
}

VVector3nrf VControllerVector3nrfLinear::Evaluate( float time ) const {
	return EvaluateWith(
		time, VVector3nrf(), []( const VVector3nrf &v ) { return v; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) { return LerpVector3( time, a.key, a.value, b.key, b.value ); } );
}

} // namespace VGE
