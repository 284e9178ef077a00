#include "app/boids/vboid.h"

#include <utility>

#include "vcore/maths/vmathmatrix.h"

namespace VModBoids {

using namespace VGE;

VBoid::VBoid( VWeakRef<VRefObj> refObj ) : refObj( std::move( refObj ) ) {
}

VBoid::~VBoid() {
	if ( const VStrongRef<VRefObj> object = refObj.Lock(); object.IsValid() ) {
		object->RemoveFromParent();
	}
}

// The heading and up vectors are not applied: the butterflies keep their modelled orientation.
void VBoid::UpdateTransform() {
	const VStrongRef<VRefObj> object = refObj.Lock();
	if ( !object.IsValid() ) {
		return;
	}
	VMatrixT4nrf matrix;
	matrix[0] = 2.0f;
	matrix[5] = 2.0f;
	matrix[10] = 2.0f;
	matrix[12] = position.x;
	matrix[13] = position.y;
	matrix[14] = position.z;
	object->SetTransformMatrix( matrix );
}

} // namespace VModBoids
