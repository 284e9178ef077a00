/*
 * Keeps a box as centre and half extents, and goes through minimum and maximum corners whenever it
 * has to be rebuilt. Merge and FromTriangle end in SetMinMax, while Transform gathers its own
 * limits. Save and Load exchange the two vectors as one chunk.
 */
#include "vcore/geometry/vboundingbox.h"

#include "vcore/files/vdatablock.h"

#include <algorithm>
#include <cmath>

namespace VGE {

void VBoundingBox::SetMinMax( const VVector3nrf &mn, const VVector3nrf &mx ) {
	centre = ( mx + mn ) * 0.5f;
	// The absolute difference keeps the extents non-negative even for swapped corners: x of 5 and
	// 1 gives centre 3 and half 2.
	half = VVector3nrf( std::fabs( mx.x - mn.x ), std::fabs( mx.y - mn.y ), std::fabs( mx.z - mn.z ) ) * 0.5f;
}

void VBoundingBox::Transform( const VMatrixT4nrf &m ) {
	VVector3nrf mn, mx;
	for ( int i = 0; i < 8; ++i ) {
		// Bit 0 of i picks the x side, bit 1 the z side and i > 3 the y side, so i = 5 is +x, +y,
		// -z.
		VVector3nrf corner( ( i & 1 ) ? centre.x + half.x : centre.x - half.x, ( i > 3 ) ? centre.y + half.y : centre.y - half.y,
			( i & 2 ) ? centre.z + half.z : centre.z - half.z );
		VVector3nrf p;
		m.TransformCoord( p, corner );
		if ( i == 0 ) {
			// The first corner seeds both limits, so no starting value gets into the result.
			mn = mx = p;
			continue;
		}
		mn = VVector3nrf( std::min( mn.x, p.x ), std::min( mn.y, p.y ), std::min( mn.z, p.z ) );
		mx = VVector3nrf( std::max( mx.x, p.x ), std::max( mx.y, p.y ), std::max( mx.z, p.z ) );
	}
	centre = ( mx + mn ) * 0.5f;
	half = ( mx - mn ) * 0.5f;
}

void VBoundingBox::Merge( const VBoundingBox &o ) {
	// An empty box still has a centre, which would otherwise stretch the union to that point.
	if ( o.IsEmpty() )
		return;
	if ( IsEmpty() ) {
		*this = o;
		return;
	}
	VVector3nrf amin = GetMin(), amax = GetMax(), bmin = o.GetMin(), bmax = o.GetMax();
	SetMinMax( VVector3nrf( std::min( amin.x, bmin.x ), std::min( amin.y, bmin.y ), std::min( amin.z, bmin.z ) ),
		VVector3nrf( std::max( amax.x, bmax.x ), std::max( amax.y, bmax.y ), std::max( amax.z, bmax.z ) ) );
}

void VBoundingBox::FromTriangle( const VVector3nrf &a, const VVector3nrf &b, const VVector3nrf &c ) {
	SetMinMax( VVector3nrf( std::min( { a.x, b.x, c.x } ), std::min( { a.y, b.y, c.y } ), std::min( { a.z, b.z, c.z } ) ),
		VVector3nrf( std::max( { a.x, b.x, c.x } ), std::max( { a.y, b.y, c.y } ), std::max( { a.z, b.z, c.z } ) ) );
}

} // namespace VGE

namespace VGE {

// Chunk 1 holds the centre and the half extents; the box writes its own end chunk, so it can sit
// inside the payload of an enclosing chunk.
bool VBoundingBox::Save( const VStrongRef<VFile> &file ) const {
	VDataBlock block( file );
	if ( block.BeginChunk( 1 ) ) {
		block.WriteVector3( centre );
		block.WriteVector3( half );
		block.EndChunk();
	}
	if ( block.BeginChunk( 0 ) )
		block.EndChunk();
	return block.IsOk();
}

bool VBoundingBox::Load( const VStrongRef<VFile> &file ) {
	VDataBlock block( file );
	return block.ReadChunks( [this]( uint64_t id, VDataBlock &b ) {
		// Without a chunk 1 the box keeps its former values.
		if ( id != 1 )
			return false;
		b.ReadVector3( centre );
		b.ReadVector3( half );
		return true;
	} );
}

} // namespace VGE
