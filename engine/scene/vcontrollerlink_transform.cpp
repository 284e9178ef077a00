/*
 * Blends the child links of a transform controller into one local matrix. Update starts five
 * accumulators at neutral values, lets each live transform child change them in list order, then
 * hands them to Compose and stores the result on the target. Compose multiplies with row vectors,
 * so the leftmost factor acts first.
 */
#include "engine/scene/vcontrollerlink_transform.h"

#include "engine/scene/vtransformobj.h"

namespace VGE {

namespace {

VMatrixT4nrf Diagonal( const VVector3nrf &v ) {
	// Only three elements are set, so this relies on a default-constructed matrix being the
	// identity.
	VMatrixT4nrf d;
	d.m[0] = v.x;
	d.m[5] = v.y;
	d.m[10] = v.z;
	return d;
}

// a x b: a applies first.
VMatrixT4nrf Product( const VMatrixT4nrf &a, const VMatrixT4nrf &b ) {
	VMatrixT4nrf out;
	b.Multiply( out, a );
	return out;
}

} // namespace

VMatrixT4nrf VControllerLink_Transform::Compose( const VVector3nrf &position, const VVector3nrf &mirrorScale,
	const VQuaternionnrf &rotation, const VQuaternionnrf &scaleAxisRotation, const VVector3nrf &scale ) {
	VMatrixT4nrf m;
	const bool identityAxes =
		scaleAxisRotation.x == 0.0f && scaleAxisRotation.y == 0.0f && scaleAxisRotation.z == 0.0f && scaleAxisRotation.w == 1.0f;
	if ( identityAxes ) {
		// Scaling row i of the rotation equals multiplying by the diagonal matrix from the left:
		// mirror -1 and scale 2 on x multiply row 0 by -2.
		const VVector3nrf factors( mirrorScale.x * scale.x, mirrorScale.y * scale.y, mirrorScale.z * scale.z );
		m = rotation.ToMatrix();
		for ( int row = 0; row < 3; ++row ) {
			for ( int column = 0; column < 3; ++column ) {
				m.m[4 * row + column] *= factors[row];
			}
		}
	} else {
		// Negating w gives the conjugate with its sign flipped, which is the same inverse
		// rotation: (0, 0, 0.6, 0.8) becomes (0, 0, 0.6, -0.8).
		const VQuaternionnrf inverse( scaleAxisRotation.x, scaleAxisRotation.y, scaleAxisRotation.z, -scaleAxisRotation.w );
		m = Product( inverse.ToMatrix(), Diagonal( scale ) );
		m = Product( m, scaleAxisRotation.ToMatrix() );
		m = Product( m, rotation.ToMatrix() );
		m = Product( m, Diagonal( mirrorScale ) );
	}
	// Written last, so neither scale nor rotation touches the translation.
	m.m[12] = position.x;
	m.m[13] = position.y;
	m.m[14] = position.z;
	return m;
}

void VControllerLink_Transform::Update( VStrongRef<VGeneralObj> target, float time ) {
	// With no children the target keeps its current matrix.
	if ( GetFirst() == nullptr ) {
		return;
	}
	VTransformObj *transform = dynamic_cast<VTransformObj *>( target.Get() );
	if ( transform == nullptr ) {
		return;
	}
	// Resets the matrix at most once per world-matrix update; the matrix built here starts
	// from the identity whatever it did.
	transform->ResetTransformMatrixOnce();

	VVector3nrf position( 0.0f, 0.0f, 0.0f );
	VVector3nrf mirrorScale( 1.0f, 1.0f, 1.0f );
	VQuaternionnrf rotation;
	VQuaternionnrf scaleAxisRotation;
	VVector3nrf scale( 1.0f, 1.0f, 1.0f );
	for ( Node *node = GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VControllerLink> child = node->value.Lock();
		VControllerLink_TransformChild *channel = dynamic_cast<VControllerLink_TransformChild *>( child.Get() );
		if ( channel != nullptr ) {
			channel->ApplyChannel( time, position, mirrorScale, rotation, scaleAxisRotation, scale );
		}
	}
	transform->SetTransformMatrix( Compose( position, mirrorScale, rotation, scaleAxisRotation, scale ) );
}

} // namespace VGE
