/*
 * Hands the Value vectors of the two surrounding keys to LerpVector3 and leaves TcbParams unread;
 * no keys give a default-constructed vector.
 */
#include "engine/anim/vcontrollervector3nrftcb.h"

#include "engine/anim/vcontrollervector3nrflinear.h"

namespace VGE {

VVector3nrf VControllerVector3nrfTCB::Evaluate( float time ) const {
	return EvaluateWith(
		time, VVector3nrf(), []( const VValueVector3nrfTCB &v ) { return v.Value; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) { return LerpVector3( time, a.key, a.value.Value, b.key, b.value.Value ); } );
}

} // namespace VGE
