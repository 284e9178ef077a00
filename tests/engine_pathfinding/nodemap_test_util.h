#pragma once
// Triangle soups and graph checks for the node-map tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/geometry/vpathfindingnodemap.h"

namespace VGE::NavTest {

using V3 = VVector3nrf;

// Three positions a triangle, as Build takes them.
struct Soup {
	std::vector<float> p;

	Soup &Add( const V3 &a, const V3 &b, const V3 &c ) {
		for ( const V3 &v : { a, b, c } ) {
			p.push_back( v.x );
			p.push_back( v.y );
			p.push_back( v.z );
		}
		return *this;
	}
	uint64_t Vertices() const { return p.size() / 3; }
	void BuildInto( VPathfindingNodeMap &map, uint32_t flags = 0, float maxSlope = 0.7853982f, float tolerance = 0.00001f,
		VProgressInterface *progress = nullptr ) const {
		map.Build( progress, flags, Vertices(), p.empty() ? nullptr : p.data(), tolerance, maxSlope );
	}
};

// A grid of cols x rows cells over [0, cols*spacing] x [0, rows*spacing], each cell split into
// two triangles facing up; inner vertices moved by up to jitter, heights from height(x, y).
template <typename H>
Soup Grid( int cols, int rows, float spacing, float jitter, uint32_t seed, H height ) {
	std::mt19937 rng( seed );
	std::uniform_real_distribution<float> offset( -jitter, jitter );
	std::vector<V3> v( size_t( cols + 1 ) * size_t( rows + 1 ) );
	for ( int y = 0; y <= rows; ++y ) {
		for ( int x = 0; x <= cols; ++x ) {
			const bool inner = x > 0 && y > 0 && x < cols && y < rows;
			float px = x * spacing + ( inner ? offset( rng ) : 0.0f );
			float py = y * spacing + ( inner ? offset( rng ) : 0.0f );
			v[size_t( y ) * size_t( cols + 1 ) + size_t( x )] = V3( px, py, height( px, py ) );
		}
	}
	Soup soup;
	auto at = [&]( int x, int y ) { return v[size_t( y ) * size_t( cols + 1 ) + size_t( x )]; };
	for ( int y = 0; y < rows; ++y ) {
		for ( int x = 0; x < cols; ++x ) {
			soup.Add( at( x, y ), at( x + 1, y ), at( x + 1, y + 1 ) );
			soup.Add( at( x, y ), at( x + 1, y + 1 ), at( x, y + 1 ) );
		}
	}
	return soup;
}

// Links paired, none to the node itself, none twice, every target in the map.
inline ::testing::AssertionResult GraphIsSound( const VPathfindingNodeMap &map ) {
	VPathfindingNodeMap::Reader reader( map );
	std::set<const VPathfindingNode *> all;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		if ( !all.insert( n->value ).second ) {
			return ::testing::AssertionFailure() << "a node is in the list twice";
		}
	}
	uint64_t index = 0;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next, ++index ) {
		std::set<const VPathfindingNode *> targets;
		for ( const VPathfindingLink &l : n->value->GetLinks() ) {
			const VPathfindingNode *t = l.target;
			if ( l.kind > 5 ) {
				return ::testing::AssertionFailure() << "node " << index << " has a link of kind " << l.kind;
			}
			if ( t == n->value ) {
				return ::testing::AssertionFailure() << "node " << index << " links to itself";
			}
			if ( !all.count( t ) ) {
				return ::testing::AssertionFailure() << "node " << index << " links outside the map";
			}
			if ( !targets.insert( t ).second ) {
				return ::testing::AssertionFailure() << "node " << index << " links twice to one node";
			}
			if ( t->FindLinkTo( n->value ) == nullptr ) {
				return ::testing::AssertionFailure() << "node " << index << " has a link without one back";
			}
		}
	}
	return ::testing::AssertionSuccess();
}

// Walks the graph under a Reader as a path search does: the length of every link's step from
// the centroid to the point the link names.
inline float SumOfLinkSteps( const VPathfindingNodeMap &map ) {
	VPathfindingNodeMap::Reader reader( map );
	float total = 0.0f;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		for ( const VPathfindingLink &l : n->value->GetLinks() ) {
			total += VPathfindingNodeMap::GetLinkPointDistance( nullptr, n->value, &l, l.target );
		}
	}
	return total;
}

// The graph by list position: corners of every node and its links as (kind, target position).
struct Shape {
	std::vector<std::vector<float>> corners;
	std::vector<std::vector<std::pair<uint32_t, uint64_t>>> links;
	bool operator==( const Shape &o ) const { return corners == o.corners && links == o.links; }
};

inline Shape ShapeOf( const VPathfindingNodeMap &map ) {
	VPathfindingNodeMap::Reader reader( map );
	std::map<const VPathfindingNode *, uint64_t> position;
	uint64_t i = 0;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		position[n->value] = i++;
	}
	Shape shape;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		std::vector<float> c;
		for ( uint32_t k = 0; k < 3; ++k ) {
			c.insert( c.end(), { n->value->GetCorner( k ).x, n->value->GetCorner( k ).y, n->value->GetCorner( k ).z } );
		}
		shape.corners.push_back( c );
		std::vector<std::pair<uint32_t, uint64_t>> l;
		for ( const VPathfindingLink &link : n->value->GetLinks() ) {
			l.emplace_back( link.kind, position.count( link.target ) ? position[link.target] : UINT64_MAX );
		}
		shape.links.push_back( l );
	}
	return shape;
}

// The first node whose first corner is at c0 (and whose second is at c1, when given), or null.
inline VPathfindingNode *NodeAt( const VPathfindingNodeMap::Reader &reader, const V3 &c0, const V3 *c1 = nullptr ) {
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		if ( n->value->GetCorner( 0 ) == c0 && ( c1 == nullptr || n->value->GetCorner( 1 ) == *c1 ) ) {
			return n->value;
		}
	}
	return nullptr;
}
inline VPathfindingNode *NodeAt( const VPathfindingNodeMap::Reader &reader, const V3 &c0, const V3 &c1 ) {
	return NodeAt( reader, c0, &c1 );
}

} // namespace VGE::NavTest
