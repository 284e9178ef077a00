// The pathfinding object: gathering its descendants' triangles into its own space, the cut of
// overlapping sources, the node map built from the result, simplification into the mesh,
// copies, and block 70 in saved objects and maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "common/waituntil.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vworldmap.h"
#include "engine_geometry/geometry_test_util.h"
#include "nodemap_test_util.h"
#include "vcore/geometry/vgeometry.h"

namespace VGE {
namespace {

using GeometryTest::MakeArray;
using GeometryTest::SaveObject;
using NavTest::GraphIsSound;
using NavTest::ShapeOf;
using NavTest::V3;
using Tri = std::array<V3, 3>;

constexpr float kSlope45 = 0.7853982f;

// Triangles as sorted corner lists, so that two soups compare whatever their order.
std::vector<std::vector<float>> Canonical( const std::vector<Tri> &tris, float grid = 1e-4f ) {
	std::vector<std::vector<float>> out;
	for ( const Tri &t : tris ) {
		std::vector<float> row;
		for ( const V3 &p : t ) {
			row.insert( row.end(), { std::round( p.x / grid ) * grid, std::round( p.y / grid ) * grid, std::round( p.z / grid ) * grid } );
		}
		out.push_back( row );
	}
	std::sort( out.begin(), out.end() );
	return out;
}

float Area( const std::vector<Tri> &tris ) {
	float sum = 0.0f;
	for ( const Tri &t : tris ) {
		sum += ( t[1] - t[0] ).Cross( t[2] - t[0] ).Length() / 2.0f;
	}
	return sum;
}

// An axis-aligned box as twelve outward-facing triangles over eight shared vertices.
void BuildBox( VMeshObj &mesh, const V3 &lo, const V3 &hi ) {
	std::vector<float> p;
	for ( int i = 0; i < 8; ++i ) {
		p.insert( p.end(), { ( i & 1 ) ? hi.x : lo.x, ( i & 2 ) ? hi.y : lo.y, ( i & 4 ) ? hi.z : lo.z } );
	}
	mesh.SetVertices( 8, MakeArray( p ) );
	ASSERT_TRUE( mesh.SetTriangles( 12, MakeArray<uint32_t>( { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4,
											2, 2, 4, 6, 1, 3, 5, 3, 7, 5 } ) ) );
}

// Consecutive vertex triples, as an expanded mesh holds them; vertices past the last whole
// triangle are kept in the mesh.
void BuildSoup( VMeshObj &mesh, const std::vector<Tri> &tris, uint32_t extraVertices = 0 ) {
	std::vector<float> p;
	for ( const Tri &t : tris ) {
		for ( const V3 &v : t ) {
			p.insert( p.end(), { v.x, v.y, v.z } );
		}
	}
	for ( uint32_t i = 0; i < extraVertices; ++i ) {
		p.insert( p.end(), { 9.0f, 9.0f, 9.0f } );
	}
	mesh.SetVertices( tris.size() * 3 + extraVertices, MakeArray( p ) );
}

std::vector<Tri> MeshTriangles( VMeshObj &mesh ) {
	VMutexLock hold( mesh.GetMeshLock() );
	const uint64_t vertices = mesh.GetVertexCount();
	const VMeshObj::FloatArray p = mesh.GetPositions();
	EXPECT_FALSE( mesh.IsIndexed() );
	std::vector<Tri> out;
	for ( uint64_t i = 0; p.IsValid() && i + 2 < vertices; i += 3 ) {
		const float *q = p.Get() + i * 3;
		out.push_back( { V3( q[0], q[1], q[2] ), V3( q[3], q[4], q[5] ), V3( q[6], q[7], q[8] ) } );
	}
	return out;
}

std::vector<Tri> NodeTriangles( VPathfindingNodeMap &map ) {
	VPathfindingNodeMap::Reader reader( map );
	std::vector<Tri> out;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		out.push_back( { n->value->GetCorner( 0 ), n->value->GetCorner( 1 ), n->value->GetCorner( 2 ) } );
	}
	return out;
}

VMatrixT4nrf Placement( const V3 &at, bool quarterTurn = false ) {
	VMatrixT4nrf m;
	if ( quarterTurn ) { // about +Z: x goes to y
		m[0] = 0.0f;
		m[1] = 1.0f;
		m[4] = -1.0f;
		m[5] = 0.0f;
	}
	m[12] = at.x;
	m[13] = at.y;
	m[14] = at.z;
	return m;
}

class PathfindingObj : public GeometryTest::RenderFixture {
protected:
	void SetUp() override {
		RenderFixture::SetUp();
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Nav.vmap" ) ) );
		nav = VStrongRef<VPathfindingGeometryObj>( map->CreateChildObj( VString( "Nav" ), VPathfindingGeometryObj::ClassId() ) );
		ASSERT_TRUE( nav.IsValid() );
	}
	void TearDown() override {
		nav.Release();
		map.Release();
		RenderFixture::TearDown();
	}
	VStrongRef<VGeometryObj> AddGeometry( const VStrongRef<VBasicObj> &parent, const char *name, uint32_t flags = 0 ) {
		const VStrongRef<VGeometryObj> g( parent->CreateChildObj( VString( name ), VGeometryObj::ClassId() ) );
		EXPECT_TRUE( g.IsValid() );
		if ( flags != 0 ) {
			g->SetGeometryFlags( flags );
		}
		return g;
	}
	VStrongRef<VGeometryObj> AddTriangle( const VStrongRef<VBasicObj> &parent, const char *name, const Tri &t, uint32_t flags = 0 ) {
		const VStrongRef<VGeometryObj> g = AddGeometry( parent, name, flags );
		BuildSoup( *g, { t } );
		return g;
	}
	VStrongRef<VGeometryObj> AddBox( const char *name, const V3 &lo, const V3 &hi ) {
		const VStrongRef<VGeometryObj> g = AddGeometry( VStrongRef<VBasicObj>( nav ), name );
		BuildBox( *g, lo, hi );
		return g;
	}
	void Update( uint32_t flags = 0, VProgressInterface *progress = nullptr ) {
		map->UpdateWorldMatrices();
		nav->UpdatePathfindingMesh( progress, flags, kSlope45 );
	}
	std::vector<Tri> Result() { return MeshTriangles( *nav ); }

	VStrongRef<VWorldMap> map;
	VStrongRef<VPathfindingGeometryObj> nav;
};

// The object is drawn with the helpers' pathfinding material, set by construction and again by
// every reset; it has no node map until a reset, a load, a copy or an update makes one.
TEST_F( PathfindingObj, MaterialAndNodeMapLifetime ) {
	EXPECT_EQ( nav->GetClassId(), MakeClassId( "VPathfindingGeometryObj" ) );
	EXPECT_FALSE( nav->GetNodeMap().IsValid() );
	EXPECT_EQ( nav->GetMaterialPackPath(), VString( "/data/Helpers/Helpers.mtp" ) );
	EXPECT_EQ( nav->GetMaterialName(), VString( "pathfinding_object" ) );
	EXPECT_FALSE( nav->GetMaterial().IsValid() ); // the pack is not there yet
	{
		std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
		const VStrongRef<VMaterialObjPack> pack =
			world->CreateMaterialObjPack( VString( "/data/Helpers/Helpers.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		const VStrongRef<VMaterialObj> entry( pack->CreateEntryObject( VString( "pathfinding_object" ), VStrongRef<VATDataPackVFile>() ) );
		ASSERT_TRUE( entry.IsValid() && entry->SaveToPack() && pack->Save() );
	}
	const VStrongRef<VPathfindingGeometryObj> drawn( map->CreateChildObj( VString( "Drawn" ), VPathfindingGeometryObj::ClassId() ) );
	ASSERT_TRUE( drawn->GetMaterial().IsValid() );
	EXPECT_TRUE( drawn->GetMaterial()->GetEntry()->GetName() == VString( "pathfinding_object" ) );
	nav->SetMaterialPath( VString( "/data/Other.mtp" ), VString( "x" ) );
	// a reset (every load starts with one) restores the material and leaves an empty node map,
	// and empties one that has nodes
	nav->VDataBlock_Obj<VBasicObj>::ResetData();
	EXPECT_EQ( nav->GetMaterialPackPath(), VString( "/data/Helpers/Helpers.mtp" ) );
	EXPECT_EQ( nav->GetMaterialName(), VString( "pathfinding_object" ) );
	EXPECT_TRUE( nav->GetMaterial().IsValid() );
	const VStrongRef<VPathfindingNodeMap> empty = nav->GetNodeMap();
	ASSERT_TRUE( empty.IsValid() );
	EXPECT_EQ( empty->GetNodeCount(), 0u );
	NavTest::Soup().Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) ).BuildInto( *empty );
	EXPECT_TRUE( nav->ResetNodeMap() == empty );
	EXPECT_EQ( empty->GetNodeCount(), 0u );
	// without a node map a simplification changes nothing
	const VStrongRef<VPathfindingGeometryObj> bare( map->CreateChildObj( VString( "Bare" ), VPathfindingGeometryObj::ClassId() ) );
	BuildSoup( *bare, { Tri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) } } );
	bare->SimplifyPathfindingMesh( 0, 0, 1, 1, 0, kSlope45 );
	EXPECT_EQ( bare->GetVertexCount(), 3u );
	EXPECT_FALSE( bare->GetNodeMap().IsValid() );
}

TEST_F( PathfindingObj, NoDescendantsGiveAnEmptyMeshAndNodeMap ) {
	BuildSoup( *nav, { Tri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) } } );
	AddGeometry( VStrongRef<VBasicObj>( map ), "Beside" ); // a sibling is no source
	VProgressInterface progress;
	Update( 0, &progress );
	EXPECT_EQ( nav->GetVertexCount(), 0u );
	ASSERT_TRUE( nav->GetNodeMap().IsValid() );
	EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), 0u );
	EXPECT_TRUE( progress.GetText() == VString( "Building node map for 0 vertices." ) );
	const std::string where = "vpathfindinggeometryobj.cpp:";
	const std::string function = " VGE::VPathfindingGeometryObj::UpdatePathfindingMesh ";
	for ( const char *line : { "Intersect objects.", "Subtract objects.", "Intersect time ", "Converting 0 triangles.",
			  "VPolygonToVertices process time is " } ) {
		EXPECT_EQ( log.Count( 1, function + line ), 1u ) << line;
	}
	EXPECT_EQ( log.Count( 1, where ), 5u );
}

// A descendant flagged out of the navigation mesh adds nothing; what lies below it still does,
// and so does geometry below a plain transform object.
TEST_F( PathfindingObj, FlaggedDescendantsAddNothingWhileTheirChildrenDo ) {
	const Tri parentTri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) };
	const Tri childTri{ V3( 5, 0, 0 ), V3( 6, 0, 0 ), V3( 5, 1, 0 ) };
	const Tri deepTri{ V3( 9, 0, 0 ), V3( 10, 0, 0 ), V3( 9, 1, 0 ) };
	struct Row {
		uint32_t flags;
		bool parentCounts;
	};
	const Row rows[] = { { VGeometryObj::PathfindingRemove, false }, { VGeometryObj::PathfindingRemoveBB, false },
		{ VGeometryObj::PathfindingIgnore, false }, { 0x70, false }, { 0, true },
		{ VGeometryObj::CastsShadows | VGeometryObj::BackfaceCull, true } };
	for ( const Row &r : rows ) {
		nav->RemoveAllChildren();
		const VStrongRef<VGeometryObj> parent = AddTriangle( VStrongRef<VBasicObj>( nav ), "Parent", parentTri, r.flags );
		AddTriangle( VStrongRef<VBasicObj>( parent ), "Child", childTri );
		const VStrongRef<VBasicObj> group = nav->CreateChildObj( VString( "Group" ), VTransformObj::ClassId() );
		AddTriangle( group, "Deep", deepTri );
		Update();
		std::vector<Tri> expected = { childTri, deepTri };
		if ( r.parentCounts ) {
			expected.push_back( parentTri );
		}
		EXPECT_EQ( Canonical( Result() ), Canonical( expected ) ) << "flags " << r.flags;
		EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), expected.size() ) << "flags " << r.flags;
	}
}

// One source: its triangles in its mesh's order, corners in the pathfinding object's space,
// whatever the object's own placement. An expanded mesh gives its vertex triples, and nothing
// when its vertex count is not a multiple of three.
TEST_F( PathfindingObj, OneSourceGivesItsTrianglesInTheObjectsSpace ) {
	nav->SetTransformMatrix( Placement( V3( 10, -5, 0 ), true ) );
	// the source's local placement: a quarter turn about +Z, then (1, 2, 3)
	struct Row {
		const char *name;
		int shape; // 0 indexed quad, 1 expanded quad, 2 expanded with a vertex past the last triangle
		std::vector<Tri> expected;
	};
	const Tri first{ V3( 1, 2, 3 ), V3( 1, 3, 3 ), V3( 0, 3, 3 ) };
	const Tri second{ V3( 1, 2, 3 ), V3( 0, 3, 3 ), V3( 0, 2, 3 ) };
	const Row rows[] = { { "indexed", 0, { first, second } }, { "expanded", 1, { first, second } }, { "expanded, 7 vertices", 2, {} } };
	for ( const Row &r : rows ) {
		nav->RemoveAllChildren();
		const VStrongRef<VGeometryObj> source = AddGeometry( VStrongRef<VBasicObj>( nav ), "Source" );
		source->SetTransformMatrix( Placement( V3( 1, 2, 3 ), true ) );
		if ( r.shape == 0 ) {
			GeometryTest::BuildQuad( *source );
		} else {
			BuildSoup( *source, { Tri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 1, 1, 0 ) }, Tri{ V3( 0, 0, 0 ), V3( 1, 1, 0 ), V3( 0, 1, 0 ) } },
				r.shape == 2 ? 1 : 0 );
		}
		Update();
		const std::vector<Tri> got = Result();
		ASSERT_EQ( got.size(), r.expected.size() ) << r.name;
		for ( size_t t = 0; t < got.size(); ++t ) {
			for ( int k = 0; k < 3; ++k ) {
				EXPECT_NEAR( ( got[t][k] - r.expected[t][k] ).Length(), 0.0f, 1e-5f ) << r.name << " triangle " << t << " corner " << k;
			}
		}
		EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), got.size() ) << r.name;
		nav->RecomputeLocalBounds();
		if ( !got.empty() ) {
			EXPECT_NEAR( nav->GetLocalBounds().centre.x, 0.5f, 1e-5f ) << r.name; // the bounds follow the new mesh
		}
	}
}

// With one source the union has one step, reported as "0/1" before the source is read. The
// test holds the source so that the worker is seen at that step.
TEST_F( PathfindingObj, OneSourceIsUnionStepZeroOfOne ) {
	const VStrongRef<VGeometryObj> source =
		AddTriangle( VStrongRef<VBasicObj>( nav ), "Source", Tri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) } );
	map->UpdateWorldMatrices();
	VProgressInterface progress;
	source->GetMeshLock().Lock();
	std::thread worker( [&] { nav->UpdatePathfindingMesh( &progress, 0, kSlope45 ); } );
	const bool seen = VGE::Test::WaitUntil( [&] { return progress.GetText() == VString( "Union step 0/1." ); } );
	source->GetMeshLock().Unlock();
	worker.join();
	EXPECT_TRUE( seen );
	EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), 1u );
}

// A floor from x 0 to 2 at z 0 and a wall standing on it along y = 1: their boxes only touch
// (the floor is flat, the wall's box starts at z 0), and the wall's foot still cuts the floor.
// Lifted off the floor, the wall leaves it whole.
TEST_F( PathfindingObj, BoxesThatOnlyTouchAreCut ) {
	const Tri floorA{ V3( 0, 0, 0 ), V3( 2, 0, 0 ), V3( 2, 2, 0 ) };
	const Tri floorB{ V3( 0, 0, 0 ), V3( 2, 2, 0 ), V3( 0, 2, 0 ) };
	for ( float lift : { 0.0f, 0.01f } ) {
		nav->RemoveAllChildren();
		const VStrongRef<VGeometryObj> floor = AddGeometry( VStrongRef<VBasicObj>( nav ), "Floor" );
		BuildSoup( *floor, { floorA, floorB } );
		const VStrongRef<VGeometryObj> wall = AddGeometry( VStrongRef<VBasicObj>( nav ), "Wall" );
		BuildSoup( *wall, { Tri{ V3( -1, 1, lift ), V3( 3, 1, lift ), V3( 1, 1, 1 + lift ) } } );
		Update();
		const std::vector<Tri> got = Result();
		std::vector<Tri> floorPieces;
		for ( const Tri &t : got ) {
			if ( t[0].z == 0.0f && t[1].z == 0.0f && t[2].z == 0.0f ) {
				floorPieces.push_back( t );
			}
		}
		EXPECT_NEAR( Area( floorPieces ), 4.0f, 1e-4f );
		bool onTheFoot = false;
		for ( const Tri &t : floorPieces ) {
			for ( const V3 &p : t ) {
				onTheFoot |= std::fabs( p.y - 1.0f ) < 1e-5f;
			}
		}
		if ( lift == 0.0f ) {
			EXPECT_GT( floorPieces.size(), 2u );
			EXPECT_TRUE( onTheFoot );
		} else {
			EXPECT_EQ( Canonical( floorPieces ), Canonical( { floorA, floorB } ) );
		}
	}
}

// Two overlapping boxes: each is cut along the lines where the other's faces cross it; the
// pieces cover the same surface, and the node map is built from exactly the mesh's triangles.
TEST_F( PathfindingObj, OverlappingBoxesGiveACutSurfaceAndItsNodeMap ) {
	AddBox( "A", V3( 0, 0, 0 ), V3( 2, 2, 2 ) );
	AddBox( "B", V3( 1, 1, 1 ), V3( 3, 3, 3 ) );
	Update();
	const std::vector<Tri> got = Result();
	EXPECT_GT( got.size(), 24u );
	EXPECT_NEAR( Area( got ), 48.0f, 1e-3f );
	// A's face y = 2 is crossed by B's face x = 1 from z 1 to z 2
	bool onTheCrossing = false;
	for ( const Tri &t : got ) {
		for ( const V3 &p : t ) {
			onTheCrossing |= std::fabs( p.x - 1.0f ) < 1e-5f && std::fabs( p.y - 2.0f ) < 1e-5f && p.z > 1.0f - 1e-5f && p.z < 2.0f + 1e-5f;
		}
	}
	EXPECT_TRUE( onTheCrossing );
	const VStrongRef<VPathfindingNodeMap> nodes = nav->GetNodeMap();
	EXPECT_EQ( Canonical( NodeTriangles( *nodes ) ), Canonical( got ) );
	EXPECT_TRUE( GraphIsSound( *nodes ) );
	// the build flags reach the node map: standing faces and the bottoms are left out
	Update( VPathfindingNodeMap::BuildWalkableOnly );
	EXPECT_EQ( Result().size(), got.size() );
	EXPECT_LT( nodes->GetNodeCount(), got.size() );
	for ( const Tri &t : NodeTriangles( *nodes ) ) {
		EXPECT_GE( CalcTriangleNormal( t[0], t[1], t[2] ).z, 0.7071f );
	}
}

// A cancel while the second source is read stops the union after the first: the mesh holds
// the first source's triangles, and the node map's build, which sees the cancel too, is empty.
TEST_F( PathfindingObj, ACancelDuringTheUnionKeepsTheSourcesFinished ) {
	const Tri first{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) };
	AddTriangle( VStrongRef<VBasicObj>( nav ), "First", first );
	const VStrongRef<VGeometryObj> second =
		AddTriangle( VStrongRef<VBasicObj>( nav ), "Second", Tri{ V3( 5, 0, 0 ), V3( 6, 0, 0 ), V3( 5, 1, 0 ) } );
	AddTriangle( VStrongRef<VBasicObj>( nav ), "Third", Tri{ V3( 9, 0, 0 ), V3( 10, 0, 0 ), V3( 9, 1, 0 ) } );
	map->UpdateWorldMatrices();
	VProgressInterface progress;
	second->GetMeshLock().Lock();
	std::thread worker( [&] { nav->UpdatePathfindingMesh( &progress, 0, kSlope45 ); } );
	const bool seen = VGE::Test::WaitUntil( [&] { return progress.GetText() == VString( "Union step 1/9." ); } );
	progress.RequestCancel();
	second->GetMeshLock().Unlock();
	worker.join();
	ASSERT_TRUE( seen );
	EXPECT_EQ( Canonical( Result() ), Canonical( { first } ) );
	EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), 0u );
}

TEST_F( PathfindingObj, CopiesShareTheNodeMapUnlessDuplicated ) {
	AddBox( "A", V3( 0, 0, 0 ), V3( 2, 2, 2 ) );
	Update();
	const VStrongRef<VPathfindingNodeMap> original = nav->GetNodeMap();
	struct Row {
		uint32_t *options;
		bool shared;
	};
	uint32_t none = 0, duplicate = VPathfindingGeometryObj::CopyDuplicateNodeMap, others = 0x2;
	const Row rows[] = { { nullptr, true }, { &none, true }, { &others, true }, { &duplicate, false } };
	for ( const Row &r : rows ) {
		const VStrongRef<VPathfindingGeometryObj> copy( map->CreateChildObj( VString( "Copy" ), VPathfindingGeometryObj::ClassId() ) );
		ASSERT_TRUE( copy->VDataBlock_Obj<VBasicObj>::CopyData( r.options, VStrongRef<VBasicObj>( nav ) ) );
		const VStrongRef<VPathfindingNodeMap> held = copy->GetNodeMap();
		ASSERT_TRUE( held.IsValid() );
		EXPECT_EQ( held == original, r.shared ) << ( r.options ? *r.options : 99 );
		EXPECT_TRUE( ShapeOf( *held ) == ShapeOf( *original ) );
		EXPECT_EQ( copy->GetVertexCount(), nav->GetVertexCount() );
		copy->RemoveFromParent();
	}
	// a geometry object that is not a pathfinding object is no source of a copy; one without a
	// node map gives a copy without one
	const VStrongRef<VPathfindingGeometryObj> copy( map->CreateChildObj( VString( "Copy" ), VPathfindingGeometryObj::ClassId() ) );
	EXPECT_FALSE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, VStrongRef<VBasicObj>( nav->GetChildren().front() ) ) );
	const VStrongRef<VPathfindingGeometryObj> fresh( map->CreateChildObj( VString( "Fresh" ), VPathfindingGeometryObj::ClassId() ) );
	ASSERT_TRUE( copy->VDataBlock_Obj<VBasicObj>::CopyData( &duplicate, VStrongRef<VBasicObj>( fresh ) ) );
	EXPECT_FALSE( copy->GetNodeMap().IsValid() );
}

// Simplification: the passes run at start, start + step, ... below end; a step that cannot
// advance runs one pass; the mesh is rewritten from the node map even without a pass.
TEST_F( PathfindingObj, SimplifyRunsItsPassesAndRewritesTheMesh ) {
	const NavTest::Soup grid = NavTest::Grid( 8, 8, 1.0f, 0.2f, 9, []( float, float ) { return 0.0f; } );
	const VStrongRef<VGeometryObj> ground = AddGeometry( VStrongRef<VBasicObj>( nav ), "Ground" );
	ground->SetVertices( grid.Vertices(), MakeArray( grid.p ) );
	const uint32_t flags = VPathfindingNodeMap::SimplifyEdgeCollapse;
	struct Row {
		const char *name;
		float start, step, end;
		std::vector<float> passes; // the weld distances expected
	};
	const Row rows[] = {
		{ "start at end: no pass", 1.0f, 1.0f, 1.0f, {} },
		{ "start past end: no pass", 2.0f, 1.0f, 1.0f, {} },
		{ "step 0: one pass", 0.5f, 0.0f, 3.0f, { 0.5f } },
		{ "negative step: one pass", 0.5f, -1.0f, 3.0f, { 0.5f } },
		{ "step too small to advance: one pass", 0.5f, 1e-9f, 3.0f, { 0.5f } },
		{ "rising passes", 0.4f, 0.4f, 1.3f, { 0.4f, 0.8f, 1.2f } },
	};
	for ( const Row &r : rows ) {
		Update();
		const VStrongRef<VPathfindingNodeMap> expected = nav->GetNodeMap()->Clone();
		for ( float weld : r.passes ) {
			expected->SimplifyPass( flags, weld, 0.2f, kSlope45 );
		}
		nav->SimplifyPathfindingMesh( flags, r.start, r.step, r.end, 0.2f, kSlope45 );
		EXPECT_TRUE( ShapeOf( *nav->GetNodeMap() ) == ShapeOf( *expected ) ) << r.name;
		const std::vector<Tri> mesh = Result(), nodes = NodeTriangles( *nav->GetNodeMap() );
		ASSERT_EQ( mesh.size(), nodes.size() ) << r.name;
		for ( size_t t = 0; t < mesh.size(); ++t ) {
			EXPECT_TRUE( mesh[t] == nodes[t] ) << r.name << " triangle " << t; // in node order
		}
	}
	// ten million passes asked for: the cap ends the run (no edge of the grid is that short)
	Update();
	nav->SimplifyPathfindingMesh( flags, 0.0f, 1e-7f, 1.0f, 0.2f, kSlope45 );
	EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), 128u );
}

// After a build that keeps only walkable triangles, any simplification, even one without a
// pass, leaves only walkable triangles in the mesh; a map thinned to nothing empties the mesh.
TEST_F( PathfindingObj, AWalkableBuildLeavesOnlyWalkableTrianglesAfterAnySimplify ) {
	AddBox( "Block", V3( 0, 0, 0 ), V3( 2, 2, 1 ) );
	AddTriangle( VStrongRef<VBasicObj>( nav ), "Ramp", Tri{ V3( 5, 0, 0 ), V3( 8, 0, 1 ), V3( 5, 3, 0 ) } );
	struct Row {
		uint32_t flags;
		float start, step, end;
	};
	const Row rows[] = { { 0, 10, 10, 10 }, { 0x1, 0.5f, 0.5f, 2.0f }, { 0x3, 10, 10, 50 }, { 0x5, 0.1f, 0, 1 }, { 0xF, 0.5f, 1, 2 } };
	for ( const Row &r : rows ) {
		Update( VPathfindingNodeMap::BuildWalkableOnly );
		ASSERT_EQ( Result().size(), 12u + 1u );
		nav->SimplifyPathfindingMesh( r.flags, r.start, r.step, r.end, 0.17f, kSlope45 );
		const std::vector<Tri> mesh = Result();
		EXPECT_EQ( mesh.size(), nav->GetNodeMap()->GetNodeCount() ) << "flags " << r.flags;
		EXPECT_FALSE( mesh.empty() ) << "flags " << r.flags;
		for ( const Tri &t : mesh ) {
			EXPECT_GE( CalcTriangleNormal( t[0], t[1], t[2] ).z, 0.7071f ) << "flags " << r.flags;
		}
	}
	// a map that loses every node empties the mesh
	nav->RemoveAllChildren();
	AddTriangle( VStrongRef<VBasicObj>( nav ), "Wall", Tri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 0, 1 ) } );
	Update();
	ASSERT_EQ( Result().size(), 1u );
	nav->SimplifyPathfindingMesh( VPathfindingNodeMap::SimplifyRemoveSteep, 1, 1, 2, 0.17f, kSlope45 );
	EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), 0u );
	EXPECT_EQ( nav->GetVertexCount(), 0u );
}

// Sources nested three deep, updated and simplified on a worker while this thread moves one of
// them, updates the map's world matrices, casts rays at the node map and walks its graph: every
// lock is taken parent before child, so neither side waits for ever. Run under
// ThreadSanitizer as well.
TEST_F( PathfindingObj, NestedSourcesUpdateOnAWorkerWhileTheFrameRuns ) {
	const VStrongRef<VGeometryObj> outer = AddBox( "Outer", V3( 0, 0, 0 ), V3( 4, 4, 1 ) );
	const VStrongRef<VGeometryObj> middle = AddGeometry( VStrongRef<VBasicObj>( outer ), "Middle" );
	const NavTest::Soup ground = NavTest::Grid( 10, 10, 1.0f, 0.2f, 3, []( float x, float y ) { return 0.1f * std::sin( x + y ); } );
	middle->SetVertices( ground.Vertices(), MakeArray( ground.p ) );
	const VStrongRef<VGeometryObj> inner = AddGeometry( VStrongRef<VBasicObj>( middle ), "Inner" );
	BuildBox( *inner, V3( 2, 2, -1 ), V3( 3, 3, 2 ) );
	const VStrongRef<VBasicObj> group = nav->CreateChildObj( VString( "Group" ), VTransformObj::ClassId() );
	AddTriangle( group, "Step", Tri{ V3( 6, 0, 0.5f ), V3( 8, 0, 0.5f ), V3( 6, 2, 0.5f ) } );
	map->UpdateWorldMatrices();

	std::atomic<bool> done{ false };
	std::thread worker( [&] {
		VProgressInterface progress;
		for ( int i = 0; i < 6; ++i ) {
			nav->UpdatePathfindingMesh( &progress, i % 2 ? uint32_t( VPathfindingNodeMap::BuildWalkableOnly ) : 0u, kSlope45 );
			nav->SimplifyPathfindingMesh( VPathfindingNodeMap::SimplifyEdgeCollapse | VPathfindingNodeMap::SimplifyPreserveMargins, 0.5f,
				0.5f, 1.5f, 0.2f, kSlope45 );
		}
		done = true;
	} );
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 120 );
	uint64_t rounds = 0, hits = 0;
	while ( ( !done || rounds < 3 ) && std::chrono::steady_clock::now() < deadline ) {
		middle->SetTransformMatrix( Placement( V3( 0.001f * float( rounds % 7 ), 0, 0 ) ) );
		map->UpdateWorldMatrices();
		const VStrongRef<VPathfindingNodeMap> nodes = nav->GetNodeMap();
		if ( nodes.IsValid() ) {
			V3 hit;
			hits += nodes->RayCast( V3( 5, 5, 10 ), V3( 0, 0, -1 ), hit ) != nullptr;
			EXPECT_GE( NavTest::SumOfLinkSteps( *nodes ), 0.0f );
		}
		nav->GetVertexCount();
		++rounds;
	}
	if ( !done ) {
		worker.detach();
		FAIL() << "the update did not finish";
	}
	worker.join();
	EXPECT_GT( hits, 0u );
	EXPECT_TRUE( GraphIsSound( *nav->GetNodeMap() ) );
	EXPECT_EQ( Result().size(), nav->GetNodeMap()->GetNodeCount() );
}

// ---- persistence ----------------------------------------------------------------------------

class PathfindingObjBlocks : public PathfindingObj {
protected:
	// (id, offset of the payload, payload size) of each top-level chunk after the class id
	static std::vector<std::array<uint64_t, 3>> ChunkPlaces( const std::vector<uint8_t> &bytes ) {
		std::vector<std::array<uint64_t, 3>> out;
		for ( size_t at = 8; at + 16 <= bytes.size(); ) {
			uint64_t id, size;
			memcpy( &id, &bytes[at], 8 );
			memcpy( &size, &bytes[at + 8], 8 );
			out.push_back( { id, at + 16, size } );
			at += 16 + size;
		}
		return out;
	}
	bool LoadObject( VPathfindingGeometryObj &object, const std::vector<uint8_t> &bytes ) {
		FilesTest::MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem, bytes );
		return object.VDataBlock_Obj<VBasicObj>::Load( file, true );
	}
	VStrongRef<VPathfindingGeometryObj> NewObject() {
		return VStrongRef<VPathfindingGeometryObj>(
			VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VPathfindingGeometryObj::ClassId() ) ) );
	}
};

// Block 70 follows the geometry's blocks when a node map is present, and reads back whole.
TEST_F( PathfindingObjBlocks, TheNodeMapIsBlockSeventy ) {
	const VStrongRef<VPathfindingGeometryObj> fresh = NewObject();
	ASSERT_TRUE( fresh.IsValid() );
	for ( const auto &chunk : ChunkPlaces( SaveObject( *fresh ) ) ) {
		EXPECT_NE( chunk[0], 70u ); // no node map, no block
	}

	AddBox( "A", V3( 0, 0, 0 ), V3( 2, 2, 2 ) );
	AddBox( "B", V3( 1, 1, 1 ), V3( 3, 3, 3 ) );
	Update();
	const std::vector<uint8_t> bytes = SaveObject( *nav );
	const auto chunks = ChunkPlaces( bytes );
	ASSERT_GE( chunks.size(), 3u );
	EXPECT_EQ( chunks[chunks.size() - 3][0], 60u ); // after the material's names
	EXPECT_EQ( chunks[chunks.size() - 2][0], 70u );
	EXPECT_EQ( chunks.back()[0], 0u );
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> payload = FilesTest::Mem( mem );
	ASSERT_TRUE( nav->GetNodeMap()->Save( payload ) );
	EXPECT_EQ( chunks[chunks.size() - 2][2], mem->bytes.size() );

	const VStrongRef<VPathfindingGeometryObj> back = NewObject();
	ASSERT_TRUE( LoadObject( *back, bytes ) );
	EXPECT_TRUE( ShapeOf( *back->GetNodeMap() ) == ShapeOf( *nav->GetNodeMap() ) );
	EXPECT_EQ( MeshTriangles( *back ), Result() );
	EXPECT_EQ( SaveObject( *back ), bytes );
	EXPECT_EQ( log.Count( 3, "" ), 0u );
}

// A bad block 70 fails the object's load with the scene load's line for the block; the nodes
// read before the fault stay.
TEST_F( PathfindingObjBlocks, ABadBlockSeventyFailsTheLoad ) {
	AddTriangle( VStrongRef<VBasicObj>( nav ), "A", Tri{ V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) } );
	AddTriangle( VStrongRef<VBasicObj>( nav ), "B", Tri{ V3( 1, 0, 0 ), V3( 1, 1, 0 ), V3( 0, 1, 0 ) } );
	Update();
	ASSERT_EQ( nav->GetNodeMap()->GetNodeCount(), 2u );
	const std::vector<uint8_t> good = SaveObject( *nav );
	const auto chunks = ChunkPlaces( good );
	const size_t at = chunks[chunks.size() - 2][1]; // the payload of block 70: 122 bytes, S at 80
	ASSERT_EQ( chunks[chunks.size() - 2][2], 122u );
	struct Row {
		const char *name;
		size_t offset;
		uint64_t value;
		int width; // 1 or 8 bytes
		uint64_t nodes;
	};
	const Row rows[] = {
		{ "a target at the node count", 97, 2, 8, 2 },
		{ "kind 6", 96, 6, 1, 2 },
		{ "a self-link", 97, 0, 8, 2 },
		{ "link data past the chunk", 80, 35, 8, 2 },
		{ "vertices past the chunk", 0, 1000, 8, 0 },
	};
	for ( const Row &r : rows ) {
		std::vector<uint8_t> bad = good;
		memcpy( &bad[at + r.offset], &r.value, size_t( r.width ) );
		const VStrongRef<VPathfindingGeometryObj> back = NewObject();
		log.Take();
		EXPECT_FALSE( LoadObject( *back, bad ) ) << r.name;
		EXPECT_EQ( log.Count( 3, "Failed to load data type 70 from file" ), 1u ) << r.name;
		ASSERT_TRUE( back->GetNodeMap().IsValid() ) << r.name;
		EXPECT_EQ( back->GetNodeMap()->GetNodeCount(), r.nodes ) << r.name;
		EXPECT_TRUE( GraphIsSound( *back->GetNodeMap() ) ) << r.name;
	}
}

// A map saved with a pathfinding object loads back through the world-map registry on a
// worker: mesh and node map as saved. One saved before any update has no block 70 and gets
// the empty map of the reset; a bad block 70 fails that object's load with its line.
TEST_F( PathfindingObjBlocks, AMapLoadsItsNodeMapOnAWorker ) {
	std::filesystem::create_directories( root.Path() / "data" / "Maps" );
	AddBox( "A", V3( 0, 0, 0 ), V3( 2, 2, 2 ) );
	AddBox( "B", V3( 1, 1, 1 ), V3( 3, 3, 3 ) );
	Update();
	map->CreateChildObj( VString( "Unbuilt" ), VPathfindingGeometryObj::ClassId() );
	const NavTest::Shape saved = ShapeOf( *nav->GetNodeMap() );
	const std::vector<Tri> savedMesh = Result();
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	nav.Release();
	map.Release();

	auto load = [&]( const char *path ) {
		std::atomic<bool> done{ false };
		VStrongRef<VWorldMap> loaded;
		world->LoadWorldMap( VString( path ), LoadFlag_KeepPresent, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> m ) {
			loaded = m;
			done = true;
		} ) );
		EXPECT_TRUE( RunUntil( [&] { return done.load(); } ) );
		return loaded;
	};
	const VStrongRef<VWorldMap> loaded = load( "/data/Maps/Nav.vmap" );
	ASSERT_TRUE( loaded.IsValid() );
	const VStrongRef<VPathfindingGeometryObj> back( loaded->FindChildByPath( VString( "Nav" ) ) );
	ASSERT_TRUE( back.IsValid() );
	EXPECT_TRUE( ShapeOf( *back->GetNodeMap() ) == saved );
	EXPECT_EQ( MeshTriangles( *back ), savedMesh );
	const VStrongRef<VPathfindingGeometryObj> unbuilt( loaded->FindChildByPath( VString( "Unbuilt" ) ) );
	ASSERT_TRUE( unbuilt.IsValid() );
	ASSERT_TRUE( unbuilt->GetNodeMap().IsValid() );
	EXPECT_EQ( unbuilt->GetNodeMap()->GetNodeCount(), 0u );
	EXPECT_EQ( log.Count( 3, "" ), 0u );

	// the same file with kind 6 in the first link record of block 70
	std::vector<uint8_t> bytes;
	{
		std::ifstream in( root.Path() / "data" / "Maps" / "Nav.vmap", std::ios::binary );
		bytes.assign( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}
	const std::vector<uint8_t> head = FilesTest::Head( 70, 0 );
	size_t block = 0;
	for ( size_t i = 0; i + 16 <= bytes.size(); ++i ) {
		if ( memcmp( &bytes[i], head.data(), 8 ) == 0 ) {
			uint64_t vertices = 0;
			memcpy( &vertices, &bytes[i + 16], 8 );
			if ( vertices == saved.corners.size() * 3 ) {
				block = i;
				break;
			}
		}
	}
	ASSERT_NE( block, 0u );
	const size_t firstRecord = block + 16 + 8 + saved.corners.size() * 36 + 8 + 8;
	ASSERT_FALSE( saved.links.front().empty() );
	bytes[firstRecord] = 6;
	{
		std::ofstream out( root.Path() / "data" / "Maps" / "Bad.vmap", std::ios::binary );
		out.write( reinterpret_cast<const char *>( bytes.data() ), std::streamsize( bytes.size() ) );
	}
	log.Take();
	load( "/data/Maps/Bad.vmap" );
	EXPECT_EQ( log.Count( 3, "Failed to load data type 70 from file" ), 1u );
	EXPECT_EQ( log.Count( 3, "has the unknown kind 6" ), 1u );
}

} // namespace
} // namespace VGE
