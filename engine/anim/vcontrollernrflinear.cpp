#include "engine/anim/vcontrollernrflinear.h"

namespace VGE {

float VControllernrfLinear::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return 0.0f;
	}
	if ( keys.b == nullptr ) {
		return keys.a->value;
	}
	const float u = SegmentPosition( time, keys.a->key, keys.b->key );
	return ( 1.0f - u ) * keys.a->value + u * keys.b->value;
}

} // namespace VGE
