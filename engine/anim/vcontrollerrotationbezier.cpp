#include "engine/anim/vcontrollerrotationbezier.h"

namespace VGE {

VQuaternionnrf VControllerRotationBezier::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return VQuaternionnrf();
	}
	if ( keys.b == nullptr ) {
		return keys.a->value;
	}
	return keys.a->value.FastSlerp( RotationSegmentPosition( time, keys.a->key, keys.b->key ), keys.b->value );
}

} // namespace VGE
