#include "engine/anim/vcontrollerrotationlinear.h"

namespace VGE {

VQuaternionnrf VControllerRotationLinear::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return VQuaternionnrf();
	}
	if ( keys.b == nullptr ) {
		return keys.a->value;
	}
	return keys.a->value.Lerp( RotationSegmentPosition( time, keys.a->key, keys.b->key ), keys.b->value );
}

} // namespace VGE
