#pragma once
// The view volume that render lists and picks cull with: six planes (a, b, c, d) in a fixed
// order (left, right, bottom, top, near, far for an ordinary projection). A point lies on the
// inner side of a plane when a*x + b*y + c*z + d > 0; a point exactly on a plane is outside.
#include "vcore/maths/vmathmatrix.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

// clang-format off
class VFrustum {
public:
	float					planes[6][4] = {};

	void					FromMatrices( const VMatrixT4nrf &projection, const VMatrixT4nrf &view ); // view first, then projection
	static bool				TestBox( const VFrustum &frustum, const VVector3nrf &centre, const VVector3nrf &half ); // false: wholly outside
	bool					SphereReaches( const VVector3nrf &centre, float radius ) const; // false: wholly behind one plane
};
// clang-format on

} // namespace VGE
