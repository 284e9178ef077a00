/*
 * Blends the two surrounding quaternion keys with Lerp; a key that holds alone is returned as
 * stored, without normalising.
 */
#include "engine/anim/vcontrollerrotationlinear.h"

namespace VGE {

VQuaternionnrf VControllerRotationLinear::Evaluate( float time ) const {
	return EvaluateWith(
		time, VQuaternionnrf(), []( const VQuaternionnrf &q ) { return q; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) {
		return a.value.Lerp( RotationSegmentPosition( time, a.key, b.key ), b.value );
		} );
}

} // namespace VGE
