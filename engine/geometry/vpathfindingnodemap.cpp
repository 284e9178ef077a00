#include "engine/geometry/vpathfindingnodemap.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <vector>

#include "vcore/geometry/vgeometry.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// ---- progress -------------------------------------------------------------------------------

void ProgressStart( VProgressInterface *progress, bool determinate, const VString &text ) {
	progress->SetDeterminate( determinate );
	progress->SetText( text );
	progress->SetFraction( 0.0f );
	progress->SetSecondFraction( 0.0f );
}

// ---- triangles of the source array ----------------------------------------------------------

VVector3nrf Vertex( const float *positions, uint64_t index ) {
	return VVector3nrf( positions[3 * index], positions[3 * index + 1], positions[3 * index + 2] );
}

// Triangles whose three corners are the same point are never nodes; with the walkable flag
// neither is a triangle steeper than the maximum slope.
bool KeepsTriangle( const VVector3nrf &c0, const VVector3nrf &c1, const VVector3nrf &c2, bool walkableOnly, float minUp ) {
	if ( c0 == c1 && c1 == c2 ) {
		return false;
	}
	return !walkableOnly || !( minUp > CalcTriangleNormal( c0, c1, c2 ).z );
}

// ---- tiles ----------------------------------------------------------------------------------

// The tiles a corner sits in: the floor and the ceiling of its tile coordinate along each axis.
// clang-format off
struct TileRect {
	uint8_t					x0, x1, y0, y1;
};

// Tile coordinates count from the maximum of the box, so that a corner on the minimum lands
// in tile 31 and one on the maximum in tile 0. An axis without extent uses tile 0.
struct TileGrid {
	float					cx = 0, cy = 0, hx = 0, hy = 0;
	// clang-format on

	static uint8_t Clamp( float v ) {
		if ( !( v > 0.0f ) ) {
			return 0; // also NaN
		}
		return v >= float( VPathfindingNodeMap::kTiles - 1 ) ? uint8_t( VPathfindingNodeMap::kTiles - 1 ) : uint8_t( v );
	}

	TileRect Locate( const VVector3nrf &p ) const {
		const float fx = hx > 0.0f ? ( hx + cx - p.x ) / ( 2.0f * hx * 0.03125f ) : 0.0f;
		const float fy = hy > 0.0f ? ( hy + cy - p.y ) / ( 2.0f * hy * 0.03125f ) : 0.0f;
		return TileRect{ Clamp( std::floor( fx ) ), Clamp( std::ceil( fx ) ), Clamp( std::floor( fy ) ), Clamp( std::ceil( fy ) ) };
	}
};

struct NodeTiles {
	TileRect corner[3];

	// Visiting order of the link phase: rows of y, x within a row.
	uint32_t FirstTile() const {
		uint32_t first = UINT32_MAX;
		for ( const TileRect &r : corner ) {
			first = std::min( first, uint32_t( r.y0 ) * VPathfindingNodeMap::kTiles + r.x0 );
		}
		return first;
	}

	// True when some tile of this node and some tile of other are the same or neighbours.
	bool Touches( const NodeTiles &other ) const {
		for ( const TileRect &a : corner ) {
			for ( const TileRect &b : other.corner ) {
				if ( a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1 && a.y0 <= b.y1 + 1 && b.y0 <= a.y1 + 1 ) {
					return true;
				}
			}
		}
		return false;
	}
};

// ---- corner lookup --------------------------------------------------------------------------

// clang-format off
// Every corner of every node hashed into cubic cells four tolerances wide, so that a corner
// within tolerance of another lies in the same cell or, along an axis where it sits in the
// outer 0.3 of its cell, in the neighbour on that side. The cells only propose candidates;
// the distance itself decides.
class CornerCells {
public:
	struct Entry {
		VVector3nrf			position;
		uint32_t			node;
	};
	// clang-format on

	CornerCells( const std::vector<VPathfindingNode *> &nodes, float tolerance ) {
		cellSize = tolerance > 0.0f && std::isfinite( tolerance ) ? double( tolerance ) * 4.0 : 1.0;
		const uint64_t count = nodes.size() * 3;
		uint64_t size = 16;
		while ( size <= count ) {
			size *= 2;
		}
		mask = size - 1;
		table.assign( size, 0 );
		std::vector<uint32_t> cellOf( count );
		for ( uint64_t i = 0; i < count; ++i ) {
			const Key key = KeyOf( nodes[i / 3]->GetCorner( uint32_t( i % 3 ) ) ).key;
			uint32_t *slot = Find( key );
			if ( *slot == 0 ) {
				cells.push_back( Cell{ key, 0, 0 } );
				*slot = uint32_t( cells.size() );
			}
			++cells[*slot - 1].count;
			cellOf[i] = *slot - 1;
		}
		uint32_t start = 0;
		for ( Cell &cell : cells ) {
			cell.start = start;
			start += cell.count;
			cell.count = 0;
		}
		entries.resize( count );
		for ( uint64_t i = 0; i < count; ++i ) {
			Cell &cell = cells[cellOf[i]];
			entries[cell.start + cell.count++] = Entry{ nodes[i / 3]->GetCorner( uint32_t( i % 3 ) ), uint32_t( i / 3 ) };
		}
	}

	// visitor(entry) for every corner in the cells that may hold corners within tolerance of p.
	template <typename F>
	void ForEachNear( const VVector3nrf &p, F &&visitor ) {
		const Located at = KeyOf( p );
		int64_t range[3][2];
		for ( int axis = 0; axis < 3; ++axis ) {
			range[axis][0] = at.key.k[axis] - ( at.fraction[axis] < 0.3 ? 1 : 0 );
			range[axis][1] = at.key.k[axis] + ( at.fraction[axis] > 0.7 ? 1 : 0 );
		}
		for ( int64_t x = range[0][0]; x <= range[0][1]; ++x ) {
			for ( int64_t y = range[1][0]; y <= range[1][1]; ++y ) {
				for ( int64_t z = range[2][0]; z <= range[2][1]; ++z ) {
					const uint32_t found = *Find( Key{ { x, y, z } } );
					if ( found != 0 ) {
						const Cell &cell = cells[found - 1];
						for ( uint32_t i = 0; i < cell.count; ++i ) {
							visitor( entries[cell.start + i] );
						}
					}
				}
			}
		}
	}

private:
	struct Key {
		int64_t k[3];
		bool operator==( const Key &o ) const { return k[0] == o.k[0] && k[1] == o.k[1] && k[2] == o.k[2]; }
	};
	// clang-format off
	struct Located {
		Key					key;
		double				fraction[3];
	};
	struct Cell {
		Key					key;
		uint32_t			start;
		uint32_t			count;
	};
	// clang-format on

	// Past 2^40 cells from the origin a float step is far wider than a cell, so only equal
	// coordinates can match there: they get equal keys, which is all that is needed.
	Located KeyOf( const VVector3nrf &p ) const {
		Located at;
		for ( int axis = 0; axis < 3; ++axis ) {
			double q = double( p[axis] ) / cellSize;
			if ( !( q == q ) ) {
				q = 0.5;
			}
			q = std::clamp( q, -4.0e18, 4.0e18 );
			const double cell = std::floor( q );
			at.key.k[axis] = int64_t( cell );
			at.fraction[axis] = q - cell;
		}
		return at;
	}

	// The table slot that holds the key's cell number (1-based), or the empty slot where it goes.
	uint32_t *Find( const Key &key ) {
		uint64_t h = uint64_t( key.k[0] ) * 0x9E3779B97F4A7C15ull;
		h ^= uint64_t( key.k[1] ) * 0xC2B2AE3D27D4EB4Full + ( h >> 29 );
		h ^= uint64_t( key.k[2] ) * 0x165667B19E3779F9ull + ( h >> 32 );
		for ( uint64_t s = ( h ^ ( h >> 31 ) ) & mask;; s = ( s + 1 ) & mask ) {
			if ( table[s] == 0 || cells[table[s] - 1].key == key ) {
				return &table[s];
			}
		}
	}

	// clang-format off
	double					cellSize = 1.0;
	uint64_t				mask = 0;
	std::vector<uint32_t>	table;      // cell number + 1, 0 for an empty slot; more slots than corners, so never full
	std::vector<Cell>		cells;
	std::vector<Entry>		entries;    // corners, cell after cell
};
// clang-format on

} // namespace

// ---- lifetime -------------------------------------------------------------------------------

VPathfindingNodeMap::Reader::Reader( const VPathfindingNodeMap &map ) : hold( map.lock ), map( &map ) {
}

VPathfindingNodeMap::VPathfindingNodeMap() {
}

VPathfindingNodeMap::~VPathfindingNodeMap() {
	ClearNodes();
}

void VPathfindingNodeMap::ClearNodes() {
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next ) {
		delete n->value;
	}
	nodes.Clear();
}

bool VPathfindingNodeMap::AppendNode( VPathfindingNode *node ) {
	if ( !nodes.PushBack( node ) ) {
		return false;
	}
	node->entry = nodes.GetLast();
	return true;
}

void VPathfindingNodeMap::DeleteNode( VPathfindingNode *node ) {
	nodes.Erase( node->entry );
	delete node;
}

uint64_t VPathfindingNodeMap::GetNodeCount() const {
	VReadLock hold( lock );
	return nodes.GetCount();
}

// ---- build ----------------------------------------------------------------------------------

// Tiles keep the matching local: two nodes are linked only when a tile of one is a tile of the
// other or its neighbour, and some corner of one lies within tolerance of a corner of the
// other. A node sits in the tiles around each of its corners. The candidates of a node come
// from the corner cells rather than from every pair of two tiles. A node's identity is the
// index of its source triangle, never its address: its links are made in ascending order of
// the other node's triangle and the node list ends in triangle order, so the same triangles
// always give the same map (and the editor the same file).
void VPathfindingNodeMap::Build(
	VProgressInterface *progress, uint32_t flags, uint64_t vertexCount, const float *positions, float tolerance, float maxSlope ) {
	VWriteLock hold( lock );
	NoteChange();
	ClearNodes();
	if ( progress != nullptr ) {
		VString text;
		text.FormatWide( u"Building node map for %llu vertices.", static_cast<unsigned long long>( vertexCount ) );
		ProgressStart( progress, false, text );
	}
	if ( vertexCount == 0 || positions == nullptr ) {
		return;
	}
	const uint64_t triangles = vertexCount / 3;
	const bool walkableOnly = ( flags & BuildWalkableOnly ) != 0;
	const float minUp = std::cos( maxSlope );

	// bounds of the kept triangles, starting from the first position of the array
	VVector3nrf lo = Vertex( positions, 0 );
	VVector3nrf hi = lo;
	for ( uint64_t i = 0; i < triangles && !IsCancelled( progress ); ++i ) {
		if ( progress != nullptr ) {
			progress->SetFraction( i, triangles );
		}
		const VVector3nrf c[3] = { Vertex( positions, 3 * i ), Vertex( positions, 3 * i + 1 ), Vertex( positions, 3 * i + 2 ) };
		if ( !KeepsTriangle( c[0], c[1], c[2], walkableOnly, minUp ) ) {
			continue;
		}
		for ( const VVector3nrf &p : c ) {
			for ( int axis = 0; axis < 3; ++axis ) {
				lo[axis] = std::min( lo[axis], p[axis] );
				hi[axis] = std::max( hi[axis], p[axis] );
			}
		}
	}
	TileGrid grid;
	grid.cx = ( lo.x + hi.x ) / 2.0f;
	grid.cy = ( lo.y + hi.y ) / 2.0f;
	grid.hx = std::fabs( lo.x - hi.x ) / 2.0f;
	grid.hy = std::fabs( lo.y - hi.y ) / 2.0f;

	// one node for every kept triangle, with the tiles around its corners
	std::vector<VPathfindingNode *> made;
	std::vector<NodeTiles> tiles;
	for ( uint64_t i = 0; i < triangles && !IsCancelled( progress ); ++i ) {
		if ( progress != nullptr ) {
			progress->SetFraction( i, triangles );
		}
		const VVector3nrf c0 = Vertex( positions, 3 * i ), c1 = Vertex( positions, 3 * i + 1 ), c2 = Vertex( positions, 3 * i + 2 );
		if ( !KeepsTriangle( c0, c1, c2, walkableOnly, minUp ) ) {
			continue;
		}
		VPathfindingNode *node = new ( std::nothrow ) VPathfindingNode( c0, c1, c2 );
		if ( node == nullptr ) {
			continue;
		}
		made.push_back( node );
		tiles.push_back( NodeTiles{ { grid.Locate( c0 ), grid.Locate( c1 ), grid.Locate( c2 ) } } );
	}

	// link phase, tile by tile: every node is linked when the first of its tiles comes up
	std::vector<uint32_t> groupStart( kTiles * kTiles + 1, 0 );
	std::vector<uint32_t> byTile( made.size() );
	for ( const NodeTiles &t : tiles ) {
		++groupStart[t.FirstTile() + 1];
	}
	for ( uint32_t t = 0; t < kTiles * kTiles; ++t ) {
		groupStart[t + 1] += groupStart[t];
	}
	{
		std::vector<uint32_t> fill( groupStart.begin(), groupStart.end() - 1 );
		for ( uint32_t i = 0; i < made.size(); ++i ) {
			byTile[fill[tiles[i].FirstTile()]++] = i;
		}
	}
	CornerCells cells( made, tolerance );
	std::vector<uint8_t> linked( made.size(), 0 ); // a node whose candidates are all linked
	static const int kOffsets[9][2] = { { -1, -1 }, { 0, -1 }, { 1, -1 }, { -1, 0 }, { 0, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 } };
	const unsigned long long steps = kTiles * kTiles * 9;
	unsigned long long step = 0;
	std::vector<uint32_t> candidates;
	for ( int iy = 0; iy < int( kTiles ) && !IsCancelled( progress ); ++iy ) {
		for ( int ix = 0; ix < int( kTiles ) && !IsCancelled( progress ); ++ix ) {
			// the text names the last neighbour in range: the tile's links are made after it
			int lastX = ix, lastY = iy;
			unsigned long long lastStep = step;
			for ( const int *offset : kOffsets ) {
				++step;
				const int jx = ix + offset[0], jy = iy + offset[1];
				if ( jx >= 0 && jx < int( kTiles ) && jy >= 0 && jy < int( kTiles ) ) {
					lastX = jx;
					lastY = jy;
					lastStep = step;
				}
			}
			if ( progress != nullptr ) {
				VString text;
				text.FormatWide( u"Link map tile [%i,%i] to [%i,%i].(%llu/%llu)", ix, iy, lastX, lastY, lastStep, steps );
				progress->SetText( text );
			}
			const uint32_t tile = uint32_t( iy ) * kTiles + uint32_t( ix );
			const uint32_t first = groupStart[tile], end = groupStart[tile + 1];
			for ( uint32_t g = first; g < end && !IsCancelled( progress ); ++g ) {
				if ( progress != nullptr ) {
					progress->SetFraction( g - first, end - first );
				}
				const uint32_t ai = byTile[g];
				VPathfindingNode *a = made[ai];
				candidates.clear();
				for ( uint32_t c = 0; c < 3; ++c ) {
					const VVector3nrf &p = a->GetCorner( c );
					cells.ForEachNear( p, [&]( const CornerCells::Entry &e ) {
						if ( e.node != ai && ( e.position - p ).Length() <= tolerance ) {
							candidates.push_back( e.node );
						}
					} );
				}
				std::sort( candidates.begin(), candidates.end() ); // made is in triangle order
				candidates.erase( std::unique( candidates.begin(), candidates.end() ), candidates.end() );
				// a node linked before made its links to this one already: candidates are mutual
				for ( uint32_t bi : candidates ) {
					if ( !linked[bi] && tiles[ai].Touches( tiles[bi] ) ) {
						LinkNodes( tolerance, a, made[bi] );
					}
				}
				linked[ai] = 1;
			}
		}
	}

	if ( progress != nullptr ) {
		ProgressStart( progress, true, VString( "Merge maps together." ) );
	}
	if ( progress != nullptr ) {
		ProgressStart( progress, false, VString( "Remove duplicate nodes." ) );
	}
	for ( VPathfindingNode *node : made ) {
		if ( !AppendNode( node ) ) {
			// no entry, no node: its partners forget it first
			for ( const VPathfindingLink &l : node->GetLinks() ) {
				l.target->RemoveLinksTo( node );
			}
			delete node;
		}
	}
}

// Marks every corner of each triangle that lies within tolerance of a corner of the other; the
// marks of each side give that side's kind.
void VPathfindingNodeMap::LinkNodes( float tolerance, VPathfindingNode *a, VPathfindingNode *b ) {
	if ( a->FindLinkTo( b ) != nullptr ) {
		return;
	}
	bool marksA[3] = { false, false, false };
	bool marksB[3] = { false, false, false };
	for ( uint32_t i = 0; i < 3; ++i ) {
		for ( uint32_t j = 0; j < 3; ++j ) {
			if ( ( a->GetCorner( i ) - b->GetCorner( j ) ).Length() <= tolerance ) {
				marksA[i] = true;
				marksB[j] = true;
			}
		}
	}
	const uint32_t kindA = VPathfindingLink::MakeKind( marksA[0], marksA[1], marksA[2] );
	if ( kindA == VPathfindingLink::NoKind ) {
		return;
	}
	const uint32_t kindB = VPathfindingLink::MakeKind( marksB[0], marksB[1], marksB[2] );
	a->AddLink( b, kindA );
	b->AddLink( a, kindB );
}

// ---- queries --------------------------------------------------------------------------------

// The nearest crossing at or in front of the origin wins (the earlier node on a tie); a
// crossing behind the origin counts only when there is none in front.
VPathfindingNode *VPathfindingNodeMap::RayCast( const VVector3nrf &origin, const VVector3nrf &direction, VVector3nrf &hit ) {
	VReadLock hold( lock );
	VPathfindingNode *front = nullptr;
	VPathfindingNode *behind = nullptr;
	float frontT = 0.0f, behindT = 0.0f;
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next ) {
		VPathfindingNode *node = n->value;
		VRayHit crossing;
		if ( !IntersectRayTriangle( origin, direction, node->GetCorner( 0 ), node->GetCorner( 1 ), node->GetCorner( 2 ), crossing ) ) {
			continue;
		}
		if ( crossing.distance >= 0.0f ) {
			if ( front == nullptr || crossing.distance < frontT ) {
				front = node;
				frontT = crossing.distance;
			}
		} else if ( behind == nullptr ) {
			behind = node;
			behindT = crossing.distance;
		}
	}
	VPathfindingNode *chosen = front != nullptr ? front : behind;
	const float t = front != nullptr ? frontT : behindT;
	hit = chosen != nullptr ? origin + direction * t : origin;
	return chosen;
}

bool VPathfindingNodeMap::GetPositions( uint64_t &count, VSharedArray<VVector3nrf> &positions ) {
	VReadLock hold( lock );
	positions.Release();
	count = nodes.GetCount() * 3;
	if ( nodes.GetCount() > kMaxArrayBytes / ( 3 * sizeof( VVector3nrf ) ) ) {
		VLOG( 3, "A node map of %llu nodes is too large for one position array.", static_cast<unsigned long long>( nodes.GetCount() ) );
		return false;
	}
	VSharedArray<VVector3nrf> array = VSharedArray<VVector3nrf>::Allocate( uint32_t( count ) );
	if ( array.IsEmpty() ) {
		VLOG( 3, "Out of memory for the positions of %llu nodes.", static_cast<unsigned long long>( nodes.GetCount() ) );
		return false;
	}
	VVector3nrf *out = array.Get();
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next ) {
		*out++ = n->value->GetCorner( 0 );
		*out++ = n->value->GetCorner( 1 );
		*out++ = n->value->GetCorner( 2 );
	}
	positions = array;
	return true;
}

float VPathfindingNodeMap::GetLinkPointDistance(
	const VPathfindingLink *entry, const VPathfindingNode *node, const VPathfindingLink *exit, const VPathfindingNode *other ) {
	assert( node != nullptr );
	const VVector3nrf &from = entry != nullptr ? node->GetPoint( entry->kind ) : node->GetCentroid();
	const VVector3nrf &to = exit != nullptr ? node->GetPoint( exit->kind ) : other->GetCentroid();
	const float squared = ( to - from ).LengthSquared();
	return squared == 0.0f ? 0.0f : std::sqrt( squared );
}

} // namespace VGE
