/*
 * Blends the Value fields of the two surrounding keys linearly without reading TcbParams, and
 * returns 0 without keys.
 */
#include "engine/anim/vcontrollernrftcb.h"

namespace VGE {

float VControllernrfTCB::Evaluate( float time ) const {
	return EvaluateWith(
		time, 0.0f, []( const VValuenrfTCB &v ) { return v.Value; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) {
		const float u = SegmentPosition( time, a.key, b.key );
		return ( 1.0f - u ) * a.value.Value + u * b.value.Value;
		} );
}

} // namespace VGE
