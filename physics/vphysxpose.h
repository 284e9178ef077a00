#pragma once
// Poses between the engine's matrices (row vectors, translation in elements 12-14) and the
// SDK's transforms. The SDK's rotation is the conjugate of the engine quaternion of the same
// matrix; scale does not survive the trip.
#include <PxPhysicsAPI.h>

#include "vcore/maths/vmathmatrix.h"

namespace VGE {
class VBasicObj;
}

namespace VPhysX {

// clang-format off
physx::PxTransform			MatrixToPose( const VGE::VMatrixT4nrf &matrix );     // rotation and translation; scale dropped
VGE::VMatrixT4nrf			PoseToMatrix( const physx::PxTransform &pose );      // rotation, then translation
VGE::VMatrixT4nrf			MultiplyMatrices( const VGE::VMatrixT4nrf &first, const VGE::VMatrixT4nrf &second ); // first applies first
VGE::VMatrixT4nrf			CurrentWorldMatrix( VGE::VBasicObj &object );       // from the matrices of the object and its ancestors
// clang-format on

} // namespace VPhysX
