#include "physics/vphysxpose.h"

#include "vcore/vmathquaternion.h"

namespace VPhysX {

physx::PxTransform MatrixToPose( const VGE::VMatrixT4nrf &matrix ) {
	VGE::VQuaternionnrf rotation;
	VGE::VVector3nrf scale;
	VGE::VVector3nrf shear;
	matrix.Decompose( rotation, scale, shear );
	return physx::PxTransform( physx::PxVec3( matrix.m[12], matrix.m[13], matrix.m[14] ),
							   physx::PxQuat( -rotation.x, -rotation.y, -rotation.z, rotation.w ) );
}

VGE::VMatrixT4nrf PoseToMatrix( const physx::PxTransform &pose ) {
	const VGE::VQuaternionnrf rotation( -pose.q.x, -pose.q.y, -pose.q.z, pose.q.w );
	VGE::VMatrixT4nrf matrix = rotation.ToMatrix();
	VGE::VMatrixT4nrf translation;
	translation.Translate( VGE::VVector3nrf( pose.p.x, pose.p.y, pose.p.z ) );
	return MultiplyMatrices( matrix, translation );
}

VGE::VMatrixT4nrf MultiplyMatrices( const VGE::VMatrixT4nrf &first, const VGE::VMatrixT4nrf &second ) {
	VGE::VMatrixT4nrf product;
	second.Multiply( product, first );
	return product;
}

} // namespace VPhysX
