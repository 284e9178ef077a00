#include "engine/anim/vcontrollernrftcb.h"

namespace VGE {

float VControllernrfTCB::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return 0.0f;
	}
	if ( keys.b == nullptr ) {
		return keys.a->value.Value;
	}
	const float u = SegmentPosition( time, keys.a->key, keys.b->key );
	return ( 1.0f - u ) * keys.a->value.Value + u * keys.b->value.Value;
}

} // namespace VGE
