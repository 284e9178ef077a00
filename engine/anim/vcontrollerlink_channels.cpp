/*
 * Applies one evaluated curve to an accumulator that the caller passes by reference: positions
 * add, scales multiply and rotations combine through Euler angles. Each method changes a single
 * accumulator, and none here touches the mirror scale or the scale axis rotation. Because results
 * build on the value already present, a whole-vector link and an axis link of the same kind can
 * work together.
 */
#include "engine/anim/vcontrollerlink_channels.h"

namespace VGE {

void VControllerLink_Pos::ApplyChannel(
	float time, VVector3nrf &position, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf & ) {
	const VStrongRef<VControllerVector3nrf> curve = ControllerAs<VControllerVector3nrf>();
	if ( curve.IsValid() ) {
		// With a TimeScale of 30, a link time of 0.5 seconds evaluates the curve at key time 15.
		position += curve->Evaluate( curve->GetTimeScale() * time );
	}
}

void VControllerLink_PosX::ApplyChannel(
	float time, VVector3nrf &position, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf & ) {
	// If the whole position link gave x = 3 and this curve gives 2, x becomes 5; y and z stay as
	// they were.
	AddToAxis( time, position, 0 );
}

void VControllerLink_PosY::ApplyChannel(
	float time, VVector3nrf &position, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf & ) {
	AddToAxis( time, position, 1 );
}

void VControllerLink_PosZ::ApplyChannel(
	float time, VVector3nrf &position, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf & ) {
	AddToAxis( time, position, 2 );
}

// The angles are summed as 2pi - ((2pi - e2) + (2pi - e1)), that is e1 + e2 - 2pi: the same
// rotation as the plain sum, in the float rounding stored animations were made with.
void VControllerLink_Rotation::ApplyChannel(
	float time, VVector3nrf &, VVector3nrf &, VQuaternionnrf &rotation, VQuaternionnrf &, VVector3nrf & ) {
	const VStrongRef<VControllerRotation> curve = ControllerAs<VControllerRotation>();
	if ( !curve.IsValid() ) {
		return;
	}
	// The rotation accumulated so far is read here, before the result overwrites it below.
	const VVector3nrf e1 = rotation.ToEuler();
	const VVector3nrf e2 = curve->Evaluate( curve->GetTimeScale() * time ).ToEuler();
	VVector3nrf sum;
	for ( int c = 0; c < 3; ++c ) {
		const float a = TwoPi - e1[c];
		const float b = TwoPi - e2[c];
		// With e1 = 1 and e2 = 2, a is about 5.283 and b about 4.283, so the sum is about -3.283,
		// which is 3 less a full turn. Simplifying the expression would change the rounding.
		sum[c] = TwoPi - ( b + a );
	}
	rotation.FromEuler( sum );
}

void VControllerLink_Scale::ApplyChannel(
	float time, VVector3nrf &, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf &scale ) {
	const VStrongRef<VControllerVector3nrf> curve = ControllerAs<VControllerVector3nrf>();
	if ( curve.IsValid() ) {
		// A factor of 1 leaves its component alone: (2, 2, 2) times (1, 0.5, 1) gives (2, 1, 2).
		MultiplyComponents( scale, curve->Evaluate( curve->GetTimeScale() * time ) );
	}
}

void VControllerLink_ScaleX::ApplyChannel(
	float time, VVector3nrf &, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf &scale ) {
	MultiplyAxis( time, scale, 0 );
}

void VControllerLink_ScaleY::ApplyChannel(
	float time, VVector3nrf &, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf &scale ) {
	MultiplyAxis( time, scale, 1 );
}

void VControllerLink_ScaleZ::ApplyChannel(
	float time, VVector3nrf &, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf &scale ) {
	MultiplyAxis( time, scale, 2 );
}

} // namespace VGE
