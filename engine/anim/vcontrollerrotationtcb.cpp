/*
 * Converts axis-angle keys to quaternions anew at every evaluation and blends them with Lerp; a
 * key that holds alone goes through the same conversion.
 */
#include "engine/anim/vcontrollerrotationtcb.h"

namespace VGE {

namespace {

VQuaternionnrf FromKey( const VValueRotationTCB &key ) {
	VQuaternionnrf q;
	q.FromAxisAngle( key.Value );
	return q;
}

} // namespace

VQuaternionnrf VControllerRotationTCB::Evaluate( float time ) const {
	return EvaluateWith( time, VQuaternionnrf(), FromKey, [time]( const Keys::Slot &a, const Keys::Slot &b ) {
		return FromKey( a.value ).Lerp( RotationSegmentPosition( time, a.key, b.key ), FromKey( b.value ) );
	} );
}

} // namespace VGE
