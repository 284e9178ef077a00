#include "engine/anim/vcontrollervector3nrflinear.h"

namespace VGE {

VVector3nrf LerpVector3( float time, uint32_t ta, const VVector3nrf &a, uint32_t tb, const VVector3nrf &b ) {
	const float u = SegmentPosition( time, ta, tb );
	const float v = 1.0f - u;
	return VVector3nrf( v * a.x + u * b.x, v * a.y + u * b.y, v * a.z + u * b.z );
}

VVector3nrf VControllerVector3nrfLinear::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return VVector3nrf();
	}
	if ( keys.b == nullptr ) {
		return keys.a->value;
	}
	return LerpVector3( time, keys.a->key, keys.a->value, keys.b->key, keys.b->value );
}

} // namespace VGE
