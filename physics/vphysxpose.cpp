#include "physics/vphysxpose.h"

#include "engine/scene/vbasicobj.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/maths/vmathquaternion.h"

namespace VPhysX {

physx::PxTransform MatrixToPose( const VGE::VMatrixT4nrf &matrix ) {
	VGE::VQuaternionnrf rotation;
	VGE::VVector3nrf scale;
	VGE::VVector3nrf shear;
	matrix.Decompose( rotation, scale, shear );
	return physx::PxTransform(
		physx::PxVec3( matrix.m[12], matrix.m[13], matrix.m[14] ), physx::PxQuat( -rotation.x, -rotation.y, -rotation.z, rotation.w ) );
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

// The world matrix as the next world-matrix update of the tree will compute it: the object's
// local matrix, then each ancestor's matrix for its children, up to the root or to an object
// that discards its parent's transform. The cached world matrices may be stale (a map still
// loading, a parent just moved), and updating them from this object alone would leave its
// ancestors out. Each object is held only while its own matrix is read.
VGE::VMatrixT4nrf CurrentWorldMatrix( VGE::VBasicObj &object ) {
	VGE::VMatrixT4nrf world;
	bool discard = false;
	{
		VGE::VMutexLock hold( object.GetLock() );
		world = object.GetLocalMatrix();
		discard = ( object.GetFlags() & VGE::VBasicObj::DiscardParentMask ) != 0;
	}
	VGE::VStrongRef<VGE::VBasicObj> ancestor = discard ? VGE::VStrongRef<VGE::VBasicObj>() : object.GetParentObj();
	while ( ancestor.IsValid() ) {
		VGE::VMatrixT4nrf forChildren;
		{
			VGE::VMutexLock hold( ancestor->GetLock() );
			forChildren = ancestor->GetChildMatrix();
			discard = ( ancestor->GetFlags() & VGE::VBasicObj::DiscardParentMask ) != 0;
		}
		world = MultiplyMatrices( world, forChildren );
		if ( discard ) {
			break;
		}
		ancestor = ancestor->GetParentObj();
	}
	return world;
}

} // namespace VPhysX
