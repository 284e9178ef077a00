// The pathfinding test tool on a world map with pathfinding meshes built from given triangles,
// a camera looking straight down and a recording rendering context: picks, searches, the log
// lines, the markers it places and removes, and the start kept across a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_rig.h"
#include "app/recording_renderer.h"
#include "editor/views/vpathfindingtestmod.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"

namespace VGE {
namespace {

using V3 = VVector3nrf;
constexpr VMsgPoint kView{ 800, 800 };

struct Triangles {
	std::vector<float> p;
	Triangles &Add( const V3 &a, const V3 &b, const V3 &c ) {
		for ( const V3 &v : { a, b, c } ) {
			p.insert( p.end(), { v.x, v.y, v.z } );
		}
		return *this;
	}
};

// Four triangles in a row on z = 0, each sharing an edge with the next.
Triangles Strip( float z = 0.0f ) {
	const V3 b0( 0, 0, z ), b1( 1, 0, z ), b2( 2, 0, z ), t0( 0, 1, z ), t1( 1, 1, z ), t2( 2, 1, z );
	return Triangles().Add( b0, b1, t0 ).Add( b1, t1, t0 ).Add( b1, b2, t1 ).Add( b2, t2, t1 );
}

// clang-format off
struct MarkerSeen {
	V3						position;
	float					scale;
	uint32_t				flags;
};
// clang-format on

class PathfindingTool : public testing::Test {
protected:
	void SetUp() override {
		world.Reset( new VWorld( VString( AppTest::TempRoot().c_str() ), {}, {} ) );
		WritePointModel();
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Test.vmap" ) ) );
		camera = VStrongRef<VCameraObj>( map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
		camera->SetEyePosition( V3( 1, 0.5f, 10 ) );
		camera->SetDirection( V3( 0, 0, -1 ) );
		camera->SetUpDirection( V3( 0, 1, 0 ) );
		camera->SetFov( 0.5f );
		camera->SetNearDistance( 0.1f );
		camera->SetFarDistance( 100.0f );
		camera->SetViewSize( float( kView.x ), float( kView.y ), 1.0f );
		map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
		context = VStrongRef<VRenderingContext>( new AppTest::RecordingContext( nullptr, VWeakRef<VWorld>( world ) ) );
		AppTest::ClearLog();
	}
	void TearDown() override {
		if ( tool.IsValid() ) {
			tool->Stop();
			tool.Release();
		}
		context.Release();
		camera.Release();
		map.Release();
		world->StopTaskProcessors();
		world.Release();
	}

	void WritePointModel() {
		std::filesystem::create_directories( AppTest::TempRoot() / "data" / "Helpers" );
		const VStrongRef<VComplexObj> model(
			new VComplexObj( VWeakRef<VWorld>( world ), VString( VPathfindingTestMod::kPointModelPath ) ) );
		model->CreateChildObj( VString( "Dot" ), VTransformObj::ClassId() );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}

	VStrongRef<VPathfindingGeometryObj> AddMesh( const char *name, const Triangles &triangles, const V3 &offset = V3( 0, 0, 0 ) ) {
		const VStrongRef<VPathfindingGeometryObj> mesh( map->CreateChildObj( VString( name ), VPathfindingGeometryObj::ClassId() ) );
		EXPECT_TRUE( mesh.IsValid() );
		mesh->ResetNodeMap()->Build( nullptr, 0, triangles.p.size() / 3, triangles.p.data(), 0.00001f, 0.7853982f );
		VMatrixT4nrf matrix;
		matrix.Translate( offset );
		mesh->SetTransformMatrix( matrix );
		map->UpdateWorldMatrices();
		return mesh;
	}

	void MakeTool() {
		tool.Reset( new VPathfindingTestMod( VWeakRef<VWorld>( world ), map ) );
		ASSERT_TRUE( tool->Start() );
		tool->AttachView( context );
		tool->SetActive( true );
		AppTest::ClearLog();
	}

	// The client pixel through which the camera sees a world point.
	VMsgPoint PixelOf( const V3 &point ) {
		map->UpdateWorldMatrices();
		VMatrixT4nrf viewProjection;
		camera->GetProjectionMatrix().Multiply( viewProjection, camera->GetWorldMatrix() );
		V3 ndc;
		viewProjection.TransformCoord( ndc, point );
		return VMsgPoint{ int32_t( std::lround( ( ndc.x + 1.0f ) * kView.x / 2.0f ) ),
			int32_t( std::lround( kView.y - 1 - ( ndc.y + 1.0f ) * kView.y / 2.0f ) ) };
	}

	void Click( const V3 &point, int32_t button = VMouseButton_Left, const VStrongRef<VRenderingContext> &from = {} ) {
		const VStrongRef<VRenderingContext> source = from.IsValid() ? from : context;
		tool->OnMouseUp(
			VMsgHandler::Source( GetSelfRef<VGeneralObj>( source.Get() ) ), button, PixelOf( point ), VMsgPoint{ 0, 0 }, kView );
	}

	std::vector<MarkerSeen> Markers() {
		std::vector<MarkerSeen> seen;
		map->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
			const VStrongRef<VTransformObj> t( object );
			if ( t.IsValid() && std::string( object->GetName().ToUtf8().Get() ).rfind( "##Pathfinding Point##", 0 ) == 0 ) {
				const VMatrixT4nrf m = t->GetTransformMatrix();
				seen.push_back( { V3( m[12], m[13], m[14] ), m[0], object->GetFlags() } );
			}
		} );
		return seen;
	}

	// The tool's lines since the last call, without the prefix, each checked for level 1 and the
	// function of the click.
	std::vector<std::string> ToolLines() {
		std::vector<std::string> lines;
		for ( const AppTest::LogLine &line : AppTest::TakeLog() ) {
			const size_t at = line.text.find( "VPathfindingTestMod::OnMouseUp " );
			if ( at == std::string::npos ) {
				continue;
			}
			EXPECT_EQ( line.level, 1 ) << line.text;
			EXPECT_NE( line.text.find( "vpathfindingtestmod.cpp:" ), std::string::npos ) << line.text;
			lines.push_back( line.text.substr( at + std::string( "VPathfindingTestMod::OnMouseUp " ).size() ) );
		}
		return lines;
	}

	// clang-format off
	VStrongRef<VWorld>		world;
	VStrongRef<VWorldMap>	map;
	VStrongRef<VCameraObj>	camera;
	VStrongRef<VRenderingContext> context;
	VStrongRef<VPathfindingTestMod> tool;
};
// clang-format on

// Clicked points land within a pixel's width (under 0.01 units here) of the point aimed at.
void ExpectNear( const V3 &a, const V3 &b, const char *what, float tolerance = 1e-3f ) {
	EXPECT_NEAR( a.x, b.x, tolerance ) << what;
	EXPECT_NEAR( a.y, b.y, tolerance ) << what;
	EXPECT_NEAR( a.z, b.z, tolerance ) << what;
}

TEST( PathfindingToolRay, DeviceCoordinatesCountRowsFromTheBottom ) {
	const VMatrixT4nrf identity;
	const struct {
		VMsgPoint position;
		float nx, ny;
	} cases[] = { { { 0, 0 }, -1.0f, 0.5f }, { { 2, 1 }, 0.0f, 0.0f }, { { 3, 3 }, 0.5f, -1.0f }, { { 4, 2 }, 1.0f, -0.5f } };
	for ( const auto &c : cases ) {
		V3 origin, direction;
		VPathfindingTestMod::PickRay( identity, c.position, VMsgPoint{ 4, 4 }, origin, direction );
		ExpectNear( origin, V3( c.nx, c.ny, -1.0f ), "origin" );
		ExpectNear( direction, V3( 0, 0, 1 ), "direction" );
	}
}

TEST_F( PathfindingTool, FindsThePathAlongAStripAndMarksIt ) {
	AddMesh( "Nav", Strip() );
	MakeTool();
	const V3 start( 0.25f, 0.25f, 0 ), end( 1.75f, 0.75f, 0 );
	Click( start );
	EXPECT_TRUE( tool->HasStart() );
	EXPECT_EQ( ToolLines(), std::vector<std::string>{ "Pathfinding start point set." } );
	Click( end );
	EXPECT_FALSE( tool->HasStart() );
	EXPECT_EQ( ToolLines(), ( std::vector<std::string>{ "Pathfinding end point set.", "Start computing pathfinding points.",
								"A path has been found!", "Start placing 4 pathfinding points.", "End placing 4 pathfinding points." } ) );
	const std::vector<MarkerSeen> markers = Markers();
	ASSERT_EQ( markers.size(), 5u );
	const V3 points[5] = { start, V3( 0.5f, 0.5f, 0 ), V3( 1, 0.5f, 0 ), V3( 1.5f, 0.5f, 0 ), end };
	const float scales[5] = { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f };
	for ( int i = 0; i < 5; ++i ) {
		ExpectNear( markers[size_t( i )].position, points[i], "marker", i == 0 || i == 4 ? 0.01f : 1e-3f );
		EXPECT_FLOAT_EQ( markers[size_t( i )].scale, scales[i] );
		EXPECT_EQ( markers[size_t( i )].flags & 0xE, 0xEu );
	}
}

TEST_F( PathfindingTool, OutcomesOnOneTriangleAndAcrossACorner ) {
	AddMesh( "Nav", Strip() );
	// two triangles meeting only at (5, 0)
	AddMesh( "Corner", Triangles().Add( V3( 4, 0, 0 ), V3( 5, 0, 0 ), V3( 4, 1, 0 ) ).Add( V3( 5, 0, 0 ), V3( 6, 0, 0 ), V3( 6, 1, 0 ) ) );
	camera->SetEyePosition( V3( 3, 0.5f, 20 ) );
	MakeTool();
	Click( V3( 0.2f, 0.2f, 0 ) );
	Click( V3( 0.4f, 0.3f, 0 ) );
	EXPECT_EQ( ToolLines(),
		( std::vector<std::string>{ "Pathfinding start point set.", "Pathfinding end point set.", "Start computing pathfinding points.",
			"A path has been found!", "Start placing 1 pathfinding points.", "End placing 1 pathfinding points." } ) );
	std::vector<MarkerSeen> markers = Markers();
	ASSERT_EQ( markers.size(), 2u );
	EXPECT_FLOAT_EQ( markers[0].scale, 1.0f );
	EXPECT_FLOAT_EQ( markers[1].scale, 3.0f );

	Click( V3( 4.2f, 0.2f, 0 ) );
	Click( V3( 5.8f, 0.2f, 0 ) );
	EXPECT_EQ( ToolLines(), ( std::vector<std::string>{ "Pathfinding start point set.", "Pathfinding end point set.",
								"Start computing pathfinding points.", "No path has been found!" } ) );
	EXPECT_TRUE( Markers().empty() ); // the start pick took the earlier ones away
}

TEST_F( PathfindingTool, StepLimitFromTheDialogAppliesToTheNextSearch ) {
	AddMesh( "Nav", Strip() );
	MakeTool();
	const V3 start( 0.25f, 0.25f, 0 ), end( 1.75f, 0.75f, 0 );
	// a right click opens the dialog; the user ticks the box with 0 steps
	AppTest::QueueModalAnswer( []( wxDialog &dialog ) {
		auto &configure = dynamic_cast<VPathfindingConfigure &>( dialog );
		configure.flags = VPathfindingConfigure::LimitedSearch;
		configure.maxSteps = 0;
		return static_cast<int>( wxID_OK );
	} );
	Click( start, VMouseButton_Right );
	EXPECT_TRUE( ToolLines().empty() );
	EXPECT_FALSE( tool->HasStart() );
	Click( start );
	Click( end );
	EXPECT_EQ( ToolLines().back(), "No path has been found!" );
	EXPECT_TRUE( Markers().empty() );

	tool->GetConfigure().maxSteps = 2;
	Click( start );
	Click( end );
	const std::vector<std::string> lines = ToolLines();
	EXPECT_TRUE( AppTest::InOrder( lines, { "A partial path has been found!", "Start placing 2 pathfinding points." } ) );
	EXPECT_EQ( std::count( lines.begin(), lines.end(), std::string( "End placing 2 pathfinding points." ) ), 0 );
	const std::vector<MarkerSeen> markers = Markers();
	ASSERT_EQ( markers.size(), 2u ); // the start and the entry into the second triangle
	ExpectNear( markers[1].position, V3( 0.5f, 0.5f, 0 ), "last expanded" );
	EXPECT_FLOAT_EQ( markers[1].scale, 2.0f );
}

TEST_F( PathfindingTool, NearerMeshTakesTheStartAndTheEndStaysOnIt ) {
	// "Low" lies below "High" where they overlap; the camera looks down, so High is nearer.
	AddMesh( "Low", Strip( 0.0f ) );
	const VStrongRef<VPathfindingGeometryObj> high = AddMesh( "High", Triangles().Add( V3( 0, 0, 2 ), V3( 1, 0, 2 ), V3( 0, 1, 2 ) ) );
	MakeTool();
	Click( V3( 0.2f, 0.2f, 2 ) );
	Click( V3( 0.25f, 0.25f, 2 ) ); // the end on High again: the start lies on High
	std::vector<MarkerSeen> markers = Markers();
	ASSERT_EQ( markers.size(), 2u );
	EXPECT_NEAR( markers[0].position.z, 2.0f, 1e-3f );

	// a start on Low beside High, an end under High: the end ray ignores High in front of it
	Click( V3( 1.75f, 0.75f, 0 ) );
	Click( V3( 0.2f, 0.2f, 0 ) );
	markers = Markers();
	ASSERT_FALSE( markers.empty() );
	for ( const MarkerSeen &m : markers ) {
		EXPECT_NEAR( m.position.z, 0.0f, 1e-3f );
	}
	EXPECT_NEAR( markers.back().position.x, 0.2f, 0.02f );
}

TEST_F( PathfindingTool, AMovedMeshKeepsItsPointsAndMarkersOnIt ) {
	AddMesh( "Nav", Strip(), V3( 100, 0, 0 ) );
	camera->SetEyePosition( V3( 101, 0.5f, 10 ) );
	MakeTool();
	const V3 start( 100.25f, 0.25f, 0 ), end( 101.75f, 0.75f, 0 );
	Click( start );
	Click( end );
	const std::vector<MarkerSeen> markers = Markers();
	ASSERT_EQ( markers.size(), 5u );
	const V3 points[5] = { start, V3( 100.5f, 0.5f, 0 ), V3( 101, 0.5f, 0 ), V3( 101.5f, 0.5f, 0 ), end };
	for ( int i = 0; i < 5; ++i ) {
		ExpectNear( markers[size_t( i )].position, points[i], "marker on the moved mesh", i == 0 || i == 4 ? 0.01f : 1e-3f );
	}
}

TEST_F( PathfindingTool, MarkersStayUntilTheNextStartOrStop ) {
	AddMesh( "Nav", Strip() );
	MakeTool();
	Click( V3( 0.25f, 0.25f, 0 ) );
	Click( V3( 1.75f, 0.75f, 0 ) );
	ASSERT_EQ( Markers().size(), 5u );
	ToolLines();
	tool->SetActive( false );
	EXPECT_EQ( Markers().size(), 5u );
	Click( V3( 0.25f, 0.25f, 0 ) ); // inactive: nothing happens
	EXPECT_EQ( Markers().size(), 5u );
	EXPECT_TRUE( ToolLines().empty() );
	tool->SetActive( true );
	// another view's message is not the tool's
	const VStrongRef<VRenderingContext> other( new AppTest::RecordingContext( nullptr, VWeakRef<VWorld>( world ) ) );
	Click( V3( 0.25f, 0.25f, 0 ), VMouseButton_Left, other );
	EXPECT_EQ( Markers().size(), 5u );
	Click( V3( 20.0f, 20.0f, 0 ) ); // a start pick off the mesh takes the markers away
	EXPECT_TRUE( Markers().empty() );
	EXPECT_EQ( ToolLines(), std::vector<std::string>{ "Failed to set pathfinding start point." } );
	Click( V3( 0.25f, 0.25f, 0 ) );
	Click( V3( 1.75f, 0.75f, 0 ) );
	ASSERT_EQ( Markers().size(), 5u );
	tool->Stop();
	EXPECT_TRUE( Markers().empty() );
	tool.Release();
}

TEST_F( PathfindingTool, WithoutACameraAClickDoesNothing ) {
	AddMesh( "Nav", Strip() );
	MakeTool();
	const VMsgPoint centre = PixelOf( V3( 0.25f, 0.25f, 0 ) );
	// the active camera goes from the map, and with it the object its name path led to
	camera->RemoveFromParent();
	camera.Release();
	ASSERT_FALSE( map->GetActiveCamera().IsValid() );
	tool->OnMouseUp( VMsgHandler::Source( GetSelfRef<VGeneralObj>( context.Get() ) ), VMouseButton_Left, centre, VMsgPoint{}, kView );
	for ( const std::string &line : ToolLines() ) {
		ADD_FAILURE() << line;
	}
	EXPECT_FALSE( tool->HasStart() );
}

// The map pane rebuilds a node map in place: the kept start node is freed with it. The end pick
// sees the change and drops the start instead of searching from freed memory.
TEST_F( PathfindingTool, ARebuildBetweenTheClicksFailsTheEndPick ) {
	const VStrongRef<VPathfindingGeometryObj> mesh = AddMesh( "Nav", Strip() );
	MakeTool();
	for ( int variant = 0; variant < 3; ++variant ) {
		Click( V3( 0.25f, 0.25f, 0 ) );
		ASSERT_TRUE( tool->HasStart() );
		const VStrongRef<VPathfindingNodeMap> nodes = mesh->GetNodeMap();
		const Triangles strip = Strip();
		if ( variant == 0 ) {
			nodes->Build( nullptr, 0, strip.p.size() / 3, strip.p.data(), 0.00001f, 0.7853982f );
		} else if ( variant == 1 ) {
			nodes->SimplifyPass( VPathfindingNodeMap::SimplifyEdgeCollapse, 0.01f, 0.2f, 0.7853982f );
		} else {
			mesh->ResetNodeMap();
			nodes->Build( nullptr, 0, strip.p.size() / 3, strip.p.data(), 0.00001f, 0.7853982f );
		}
		AppTest::ClearLog();
		Click( V3( 1.75f, 0.75f, 0 ) );
		EXPECT_EQ( ToolLines(), std::vector<std::string>{ "Failed to set pathfinding end point." } ) << variant;
		EXPECT_FALSE( tool->HasStart() );
		EXPECT_TRUE( Markers().empty() );
	}
	// the next pair of clicks works on the rebuilt map
	Click( V3( 0.25f, 0.25f, 0 ) );
	Click( V3( 1.75f, 0.75f, 0 ) );
	EXPECT_EQ( Markers().size(), 5u );
}

TEST_F( PathfindingTool, WithoutTheMarkerModelTheLinesStayAndNoMarkerIsPlaced ) {
	std::filesystem::remove( AppTest::TempRoot() / "data" / "Helpers" / "pathfinding_point.mdl" );
	// a fresh world: the registry of the fixture's world already holds the model
	world->StopTaskProcessors();
	const VStrongRef<VWorld> bare( new VWorld( VString( AppTest::TempRoot().c_str() ), {}, {} ) );
	AddMesh( "Nav", Strip() );
	tool.Reset( new VPathfindingTestMod( VWeakRef<VWorld>( bare ), map ) );
	tool->AttachView( context );
	tool->SetActive( true );
	const std::vector<AppTest::LogLine> construction = AppTest::TakeLog();
	EXPECT_EQ( AppTest::CountLog( construction, "pathfinding_point.mdl could not be loaded" ), 1u );
	Click( V3( 0.25f, 0.25f, 0 ) );
	Click( V3( 1.75f, 0.75f, 0 ) );
	EXPECT_EQ( ToolLines().back(), "End placing 4 pathfinding points." );
	EXPECT_TRUE( Markers().empty() );
	tool.Release();
	bare->StopTaskProcessors();
	WritePointModel();
}

} // namespace
} // namespace VGE
