/*
 * Each link fetches its controller as a VControllerStaticTransform and folds the stored vector
 * into the one accumulator its part belongs to, leaving the others untouched. The time argument
 * goes unused, because the vector is fixed. If the fetched reference is not valid, the accumulator
 * keeps the value it came in with.
 */
#include "engine/anim/vcontrollerlink_static.h"

#include "engine/anim/vcontrollerstatictransform.h"

namespace VGE {

void VControllerLink_StaticPosTranform::ApplyChannel(
	float, VVector3nrf &position, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf & ) {
	const VStrongRef<VControllerStaticTransform> part = ControllerAs<VControllerStaticTransform>();
	if ( part.IsValid() ) {
		position += part->GetVector();
	}
}

void VControllerLink_StaticDetSignTranform::ApplyChannel(
	float, VVector3nrf &, VVector3nrf &mirrorScale, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf & ) {
	const VStrongRef<VControllerStaticTransform> part = ControllerAs<VControllerStaticTransform>();
	if ( part.IsValid() ) {
		// A component of 1 keeps its axis and -1 mirrors it, while a vector left at (0, 0, 0) by
		// Reset turns the whole scale to zero.
		MultiplyComponents( mirrorScale, part->GetVector() );
	}
}

void VControllerLink_StaticRotTranform::ApplyChannel( float, VVector3nrf &eulerAngles ) {
	const VStrongRef<VControllerStaticTransform> part = ControllerAs<VControllerStaticTransform>();
	if ( part.IsValid() ) {
		eulerAngles += part->GetVector();
	}
}

void VControllerLink_StaticScaleRotTranform::ApplyChannel(
	float, VVector3nrf &, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &scaleAxisRotation, VVector3nrf & ) {
	const VStrongRef<VControllerStaticTransform> part = ControllerAs<VControllerStaticTransform>();
	if ( part.IsValid() ) {
		VQuaternionnrf q;
		// The vector holds Euler angles, which must become a quaternion before they can join the
		// product.
		q.FromEuler( part->GetVector() );
		scaleAxisRotation.MultiplyInPlace( q );
	}
}

void VControllerLink_StaticScaleTranform::ApplyChannel(
	float, VVector3nrf &, VVector3nrf &, VQuaternionnrf &, VQuaternionnrf &, VVector3nrf &scale ) {
	const VStrongRef<VControllerStaticTransform> part = ControllerAs<VControllerStaticTransform>();
	if ( part.IsValid() ) {
		MultiplyComponents( scale, part->GetVector() );
	}
}

} // namespace VGE
