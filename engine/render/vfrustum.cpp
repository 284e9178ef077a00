#include "engine/render/vfrustum.h"

#include "vcore/maths/vmathquaternion.h"

namespace VGE {

// The planes come from the columns of view x projection: c3 - c0, c3 + c0, c3 + c1, c3 - c1,
// c3 - c2, c3 + c2. Each is scaled by the length of all four of its components, so its normal
// is not a unit vector; a plane of length 0 stays as it is.
void VFrustum::FromMatrices( const VMatrixT4nrf &projection, const VMatrixT4nrf &view ) {
	VMatrixT4nrf m;
	projection.Multiply( m, view );
	static constexpr int kColumn[6] = { 0, 0, 1, 1, 2, 2 };
	static constexpr float kSign[6] = { -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f };
	for ( int p = 0; p < 6; ++p ) {
		float plane[4];
		for ( int row = 0; row < 4; ++row ) {
			plane[row] = m[4 * row + 3] + kSign[p] * m[4 * row + kColumn[p]];
		}
		const VQuaternionnrf unit = VQuaternionnrf( plane[0], plane[1], plane[2], plane[3] ).Normalized();
		planes[p][0] = unit.x;
		planes[p][1] = unit.y;
		planes[p][2] = unit.z;
		planes[p][3] = unit.w;
	}
}

// A box crossing a plane counts as inside it; the remaining planes are skipped once one has
// every corner on or behind it.
bool VFrustum::TestBox( const VFrustum &frustum, const VVector3nrf &centre, const VVector3nrf &half ) {
	for ( const float *plane : frustum.planes ) {
		bool inside = false;
		for ( int corner = 0; corner < 8 && !inside; ++corner ) {
			const float x = centre.x + ( ( corner & 1 ) != 0 ? half.x : -half.x );
			const float y = centre.y + ( ( corner & 2 ) != 0 ? half.y : -half.y );
			const float z = centre.z + ( ( corner & 4 ) != 0 ? half.z : -half.z );
			inside = plane[0] * x + plane[1] * y + plane[2] * z + plane[3] > 0.0f;
		}
		if ( !inside ) {
			return false;
		}
	}
	return true;
}

// The radius is added to the plane value as it stands (the normals are not unit vectors); a
// sphere that only touches a plane is outside.
bool VFrustum::SphereReaches( const VVector3nrf &centre, float radius ) const {
	for ( const float *plane : planes ) {
		if ( radius + ( plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z ) + plane[3] <= 0.0f ) {
			return false;
		}
	}
	return true;
}

} // namespace VGE
