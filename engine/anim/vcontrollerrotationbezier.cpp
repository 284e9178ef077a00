/*
 * Blends the two surrounding quaternion keys with FastSlerp at the time's segment position; no
 * keys give a default-constructed quaternion.
 */
#include "engine/anim/vcontrollerrotationbezier.h"

namespace VGE {

VQuaternionnrf VControllerRotationBezier::Evaluate( float time ) const {
	return EvaluateWith(
		time, VQuaternionnrf(), []( const VQuaternionnrf &q ) { return q; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) {
		return a.value.FastSlerp( RotationSegmentPosition( time, a.key, b.key ), b.value );
		} );
}

} // namespace VGE
