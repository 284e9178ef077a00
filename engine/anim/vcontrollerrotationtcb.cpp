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
	const Choice keys = Choose( time );
	if ( keys.a == nullptr ) {
		return VQuaternionnrf();
	}
	if ( keys.b == nullptr ) {
		return FromKey( keys.a->value );
	}
	return FromKey( keys.a->value ).Lerp( RotationSegmentPosition( time, keys.a->key, keys.b->key ), FromKey( keys.b->value ) );
}

} // namespace VGE
