// vboidsassets writes the "Boids" module's assets into a fresh root; the engine loads them back:
// three butterfly models of a body and two two-sided wings in one colour each, and the map with
// its follow box flying a closed loop between heights 1000 and 3000, its two cameras, three evade
// objects, a ground and lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "app/boids/vboidflock.h"
#include "common/runcommand.h"
#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine_world/world_test_util.h"

namespace VModBoids {
namespace {

using namespace VGE;
using VGE::Test::RunCommand;
using WorldTest::Utf8;

// Each test gets its own scratch root, filled by running the asset tool as a separate process, and
// then a world opened on that root with neither renderer nor physics. The tests therefore see only
// what the tool wrote to disk.
class BoidsAssets : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		std::string output;
		// The quotes keep a path with spaces as one argument, and 2>&1 brings the tool's error
		// text into the output that a failure prints.
		ASSERT_EQ( RunCommand( std::string( VBOIDSASSETS ) + " '" + root.Path().string() + "' 2>&1", output ), 0 ) << output;
		world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
	}
	void TearDown() override {
		// Takes down in the reverse order of SetUp: the task processors stop while the world still
		// exists, then the reference goes, then the base fixture ends.
		world->StopTaskProcessors();
		world.Release();
		CoreLogFixture::TearDown();
	}
	VStrongRef<VMGeometryObj> Geometry( const VStrongRef<VBasicObj> &parent, const char *path ) {
		return VStrongRef<VMGeometryObj>( parent->FindChildByPath( VString( path ) ) );
	}

	// Declared before the world because members are destroyed in reverse order, so the folder
	// outlasts the world's reference.
	WorldTest::ScratchFolder root;
	VStrongRef<VWorld> world;
};

TEST_F( BoidsAssets, ThreeButterfliesOfABodyAndTwoWingsInOneColourEach ) {
	size_t files = 0;
	for ( const auto &entry : std::filesystem::recursive_directory_iterator( root.Path() ) ) {
		// Directories are walked too but add nothing, so the count is of files alone.
		files += entry.is_regular_file() ? 1 : 0;
	}
	EXPECT_EQ( files, 6u ) << "three models, the map and two packs, no staging left";

	std::set<std::string> colours;
	for ( const char *path : VBoidFlock::kModelPaths ) {
		SCOPED_TRACE( path );
		const VStrongRef<VComplexObj> model = world->LoadComplexObj( VString( path ), LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
		ASSERT_TRUE( model.IsValid() );
		ASSERT_FALSE( model->HasLoadFailed() );
		EXPECT_EQ( model->GetChildCount(), 3u );
		std::string colour;
		for ( const char *part : { "Body", "WingLeft", "WingRight" } ) {
			const VStrongRef<VMGeometryObj> geometry = Geometry( VStrongRef<VBasicObj>( model ), part );
			ASSERT_TRUE( geometry.IsValid() ) << part;
			EXPECT_EQ( Utf8( geometry->GetMaterialPackPath() ), "/data/Characters/butterfly/butterfly.mtp" );
			geometry->UpdateMaterial();
			ASSERT_TRUE( geometry->GetMaterial().IsValid() ) << part;
			const float *diffuse = geometry->GetMaterial()->GetDiffuseColor();
			const std::string mine = std::to_string( diffuse[0] ) + "," + std::to_string( diffuse[1] ) + "," + std::to_string( diffuse[2] );
			// The first part finds the string empty and sets it; the two wings must then give the
			// same text. std::to_string prints six decimals, so smaller differences do not show.
			EXPECT_TRUE( colour.empty() || colour == mine ) << "one colour per model";
			colour = mine;
			// a few tens of units across
			const VBoundingBox box = geometry->GetMeshBoundingBox();
			// The box stores half extents, so a full width under 60 means a half below 30.
			EXPECT_LT( box.half.x * 2.0f, 60.0f );
			EXPECT_LT( box.half.y * 2.0f, 60.0f );
		}
		// A set drops duplicates: if two models shared a colour it would end with two entries and
		// the final check for three would fail.
		colours.insert( colour );
		// each wing is seen from above and below: every face has its reversed twin
		const VStrongRef<VMGeometryObj> wing = Geometry( VStrongRef<VBasicObj>( model ), "WingLeft" );
		// Held to the end of this pass of the loop, as the raw normals pointer below is read while
		// the mesh must not change.
		VMutexLock hold( wing->GetMeshLock() );
		const uint64_t vertices = wing->GetVertexCount();
		const float *normals = wing->GetNormals().Get();
		ASSERT_NE( normals, nullptr );
		int up = 0, down = 0;
		for ( uint64_t v = 0; v < vertices; ++v ) {
			// Normals are packed three floats to a vertex, so the z of vertex 5 is float 17.
			// Slopes between -0.5 and 0.5 count for neither side.
			up += normals[v * 3 + 2] > 0.5f ? 1 : 0;
			down += normals[v * 3 + 2] < -0.5f ? 1 : 0;
		}
		// Without this check, a wing with no vertical normals would pass the comparison below as 0
		// against 0.
		EXPECT_GT( up, 0 );
		EXPECT_EQ( up, down );
	}
	EXPECT_EQ( colours.size(), 3u );
}

// First checks the objects, flags and materials of the loaded map, then drives the map by hand in
// fixed time steps and measures the path of the box from its world matrix.
TEST_F( BoidsAssets, TheMapsFollowBoxFliesAClosedLoopWatchedByTwoCameras ) {
	const VStrongRef<VWorldMap> map =
		world->GetRegistry<VWorldMap>().Load( VString( "/data/Maps/Boids.vmap" ), LoadFlag_KeepPresent, VWorld::MapCompletion() );
	ASSERT_TRUE( map.IsValid() );
	// FindObjByPath is given the whole path from the scene root with a closing slash, while the
	// FindChildByPath calls below name an object relative to the map.
	const VStrongRef<VTransformObj> box( map->FindObjByPath( VString( "Scene Root/FollowBox/" ) ) );
	const VStrongRef<VCameraObj> follow( map->FindObjByPath( VString( "Scene Root/FollowBox/Camera001/" ) ) );
	const VStrongRef<VCameraObj> overview( map->FindObjByPath( VString( "Scene Root/Camera002/" ) ) );
	ASSERT_TRUE( box.IsValid() );
	ASSERT_TRUE( follow.IsValid() );
	ASSERT_TRUE( overview.IsValid() );
	ASSERT_TRUE( map->GetActiveCamera().IsValid() );
	EXPECT_EQ( Utf8( map->GetActiveCamera()->GetName() ), "Camera001" );
	EXPECT_TRUE( Geometry( VStrongRef<VBasicObj>( map ), "FollowBox" ).IsValid() ) << "the box is drawn";
	for ( const char *name : { "EvadeObj_000", "EvadeObj_001", "EvadeObj_002", "Ground" } ) {
		EXPECT_TRUE( Geometry( VStrongRef<VBasicObj>( map ), name ).IsValid() ) << name;
	}
	// With 000 to 002 found above, the absence of the next number shows that the series stops at
	// three.
	EXPECT_FALSE( map->FindChildByPath( VString( "EvadeObj_003" ) ).IsValid() );
	EXPECT_TRUE( VStrongRef<VAmbientLightObj>( map->FindChildByPath( VString( "Ambient" ) ) ).IsValid() );
	const VStrongRef<VDirectionalLightObj> sun( map->FindChildByPath( VString( "Sun" ) ) );
	ASSERT_TRUE( sun.IsValid() );
	EXPECT_NE( sun->GetLightFlags() & VLightObj::CastsShadows, 0u ) << "the sun casts shadows";
	// the ground and the objects over it receive them: their materials name the shadow map
	for ( const char *name : { "Ground", "FollowBox", "EvadeObj_000" } ) {
		const VStrongRef<VMGeometryObj> object = Geometry( VStrongRef<VBasicObj>( map ), name );
		ASSERT_TRUE( object.IsValid() ) << name;
		EXPECT_NE( object->GetGeometryFlags() & VGeometryObj::CastsShadows, 0u ) << name;
		EXPECT_NE( object->GetGeometryFlags() & VGeometryObj::ReceivesShadows, 0u ) << name;
		object->UpdateMaterial();
		ASSERT_TRUE( object->GetMaterial().IsValid() ) << name;
		EXPECT_EQ( Utf8( object->GetMaterial()->GetTexturePath( 4 ) ), Utf8( RendererSharedNames::shadowMap0 ) ) << name;
	}

	// the box's controller plays as the map loads: sample one round of 40 s
	map->Update( 0.0f );
	// The update by zero seconds comes first, so this is the pose at the start of the round,
	// against which the last sample is compared.
	const VMatrixT4nrf startMatrix = box->GetWorldMatrix();
	// the cameras look along unit directions (the view matrix takes them as they are)
	for ( const VStrongRef<VCameraObj> &camera : { follow, overview } ) {
		EXPECT_NEAR( camera->GetDirection().Length(), 1.0f, 1e-5f ) << Utf8( camera->GetName() );
	}
	// Elements 12 to 14 of the matrix hold the translation.
	const VVector3nrf start( startMatrix[12], startMatrix[13], startMatrix[14] );
	// The limits start far outside the expected heights, so the first sample replaces both.
	float low = 1e9f, high = -1e9f, farthest = 0.0f;
	// This camera hangs under the scene root and not under the box, so its eye is read once for
	// the whole round.
	const VVector3nrf eye = overview->GetEyePosition();
	// 400 steps of 0.1 s make the 40 s round, so step 100 falls at 10 s, a quarter of it. The
	// samples are taken after each update, and the last one should be back at the start.
	for ( int step = 1; step <= 400; ++step ) {
		map->Update( 0.1f );
		const VMatrixT4nrf matrix = box->GetWorldMatrix();
		const VVector3nrf at( matrix[12], matrix[13], matrix[14] );
		low = std::min( low, at.z );
		high = std::max( high, at.z );
		farthest = std::max( farthest, ( at - eye ).Length() );
		if ( step == 100 ) {
			EXPECT_GT( ( at - start ).Length(), 1000.0f ) << "a quarter round away";
		}
	}
	// Samples 0.1 s apart can miss the exact turning points, hence the wide tolerance.
	EXPECT_NEAR( low, 1000.0f, 80.0f );
	EXPECT_NEAR( high, 3000.0f, 80.0f );
	const VMatrixT4nrf endMatrix = box->GetWorldMatrix();
	// Many small float steps need not add up to exactly 40 s, so the ends are compared within one
	// unit.
	EXPECT_NEAR( endMatrix[12], start.x, 1.0f );
	EXPECT_NEAR( endMatrix[13], start.y, 1.0f );
	EXPECT_NEAR( endMatrix[14], start.z, 1.0f ) << "the loop is closed";
	// both cameras take in the whole loop
	EXPECT_GT( overview->GetFarDistance(), farthest );
	// This camera rides with the box, so the distances measured from the fixed eye do not apply to
	// it; it is held to a fixed bound of 7000 units instead.
	EXPECT_GT( follow->GetFarDistance(), 2.0f * 2500.0f + 2000.0f );
	// Height is z, so a negative component means that the overview camera looks down.
	EXPECT_LT( overview->GetDirection().z, 0.0f );
}

TEST_F( BoidsAssets, AFileInPlaceOfTheRootFailsWithAMessage ) {
	const std::filesystem::path blocked = root.Path() / "blocked";
	// The temporary stream closes at the end of this statement, so the file is complete before the
	// tool starts.
	std::ofstream( blocked ) << "a file where the root should be";
	std::string output;
	EXPECT_NE( RunCommand( std::string( VBOIDSASSETS ) + " '" + blocked.string() + "' 2>&1", output ), 0 );
	EXPECT_NE( output.find( "vboidsassets:" ), std::string::npos ) << output;
}

} // namespace
} // namespace VModBoids
