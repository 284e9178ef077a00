#pragma once
// Axis-aligned box kept as centre and half extents. A box whose half extents are all exactly 0
// is empty, so a box around a single point counts as empty; half extents are never negative.
#include "vcore/maths/vmathmatrix.h"

namespace VGE {

class VFile;
template <class T>
class VStrongRef;

// clang-format off
class VBoundingBox {
public:
	VVector3nrf				centre;
	VVector3nrf				half;
	// clang-format on

	VBoundingBox() = default;
	VBoundingBox( const VVector3nrf &c, const VVector3nrf &h ) : centre( c ), half( h ) {}

	bool IsEmpty() const { return half.x == 0.0f && half.y == 0.0f && half.z == 0.0f; }
	VVector3nrf GetMin() const { return centre - half; }
	VVector3nrf GetMax() const { return centre + half; }
	// clang-format off
	void					SetMinMax( const VVector3nrf &mn, const VVector3nrf &mx ); // |max - min| / 2 half extents

	void					Transform( const VMatrixT4nrf &m );          // box of the eight transformed corners
	void					Merge( const VBoundingBox &o );              // union; empty boxes are ignored
	void					FromTriangle( const VVector3nrf &a, const VVector3nrf &b, const VVector3nrf &c );
	bool					Save( const VStrongRef<VFile> &file ) const; // chunk 1 (centre, half) + end chunk
	bool					Load( const VStrongRef<VFile> &file );       // reads that sequence, skips other ids
};
// clang-format on

static_assert( sizeof( VBoundingBox ) == 24 );

} // namespace VGE
