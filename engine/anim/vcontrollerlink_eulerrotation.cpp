/*
 * Collects Euler angles from the child links into a local sum that starts at zero, then subtracts
 * that sum from the rotation accumulated so far. Each axis child adds its curve's value to its own
 * component.
 */
#include "engine/anim/vcontrollerlink_eulerrotation.h"

namespace VGE {

// The own controller is not read. 2pi - ((2pi - e1) + E) is e1 - E.
void VControllerLink_EulerRotation::ApplyChannel(
	float time, VVector3nrf &, VVector3nrf &, VQuaternionnrf &rotation, VQuaternionnrf &, VVector3nrf & ) {
	// Without children the rotation is left untouched, sparing it the rounding of a trip through
	// Euler angles.
	if ( GetFirst() == nullptr ) {
		return;
	}
	VVector3nrf angles( 0.0f, 0.0f, 0.0f );
	for ( Node *node = GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VControllerLink> child = node->value.Lock();
		// A child of another link class casts to null and is skipped.
		VControllerLink_EulerRotationChild *axis = dynamic_cast<VControllerLink_EulerRotationChild *>( child.Get() );
		if ( axis != nullptr ) {
			axis->ApplyChannel( time, angles );
		}
	}
	const VVector3nrf e1 = rotation.ToEuler();
	VVector3nrf result;
	for ( int c = 0; c < 3; ++c ) {
		// With e1 = 1 and an angle of 0.25, a goes from about 5.283 to 5.533, and the result is
		// 0.75.
		float a = TwoPi - e1[c];
		a = a + angles[c];
		result[c] = TwoPi - a;
	}
	rotation.FromEuler( result );
}

void VControllerLink_EulerRotationX::ApplyChannel( float time, VVector3nrf &eulerAngles ) {
	AddToAxis( time, eulerAngles, 0 );
}

void VControllerLink_EulerRotationY::ApplyChannel( float time, VVector3nrf &eulerAngles ) {
	AddToAxis( time, eulerAngles, 1 );
}

void VControllerLink_EulerRotationZ::ApplyChannel( float time, VVector3nrf &eulerAngles ) {
	AddToAxis( time, eulerAngles, 2 );
}

} // namespace VGE
