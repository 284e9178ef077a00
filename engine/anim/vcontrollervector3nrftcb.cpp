#include "engine/anim/vcontrollervector3nrftcb.h"

#include "engine/anim/vcontrollervector3nrflinear.h"

namespace VGE {

VVector3nrf VControllerVector3nrfTCB::Evaluate( float time ) const {
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return VVector3nrf();
	}
	if ( keys.b == nullptr ) {
		return keys.a->value.Value;
	}
	return LerpVector3( time, keys.a->key, keys.a->value.Value, keys.b->key, keys.b->value.Value );
}

} // namespace VGE
