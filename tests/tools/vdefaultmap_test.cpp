// vdefaultmap writes the default world map into a fresh root; the engine loads it back whole
// (gravity, the active camera, both lights, the checker-textured ground and the dynamic bodies
// with their physics settings) and vmapdump lists its objects.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "common/runcommand.h"
#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/image/vimage.h"
#include "engine/image/vitga.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine_maps/maps_test_util.h"
#include "vcore/files/vffile.h"

namespace VGE::MapsTest {
namespace {

using Test::RunCommand;

class DefaultMap : public MapFixture {
protected:
	void SetUp() override {
		MapFixture::SetUp();
		std::string output;
		ASSERT_EQ( RunCommand( std::string( VDEFAULTMAP ) + " '" + root.Path().string() + "'", output ), 0 );
	}
	VStrongRef<VMGeometryObj> Geometry( const VStrongRef<VWorldMap> &map, const char *name ) {
		return VStrongRef<VMGeometryObj>( map->FindChildByPath( VString( name ) ) );
	}
};

TEST_F( DefaultMap, TheEngineLoadsTheSceneBackWithItsPhysicsLightsCameraAndMaterials ) {
	// only the three files, no staging folder left behind
	size_t entries = 0;
	for ( const auto &entry : std::filesystem::recursive_directory_iterator( root.Path() ) ) {
		entries += entry.is_regular_file() ? 1 : 0;
	}
	EXPECT_EQ( entries, 3u );
	EXPECT_FALSE( std::filesystem::exists( root.Path() / ".vdefaultmap-staging" ) );

	const VStrongRef<VWorldMap> map =
		world->GetRegistry<VWorldMap>().Load( VString( "/data/Maps/Default.vmap" ), LoadFlag_KeepPresent, VWorld::MapCompletion() );
	ASSERT_TRUE( map.IsValid() );
	const VVector3nrf gravity = map->GetPhysicsGravity();
	EXPECT_FLOAT_EQ( gravity.x, 0.0f );
	EXPECT_FLOAT_EQ( gravity.y, 0.0f );
	EXPECT_FLOAT_EQ( gravity.z, -981.0f ) << "one unit is a centimetre";

	// the camera is the map's active one and looks at the bodies from above; the default depth
	// of field's focus (7,500 units) falls on the ground well inside the camera's range
	const VStrongRef<VCameraObj> camera = map->GetActiveCamera();
	ASSERT_TRUE( camera.IsValid() );
	EXPECT_EQ( Utf8( camera->GetName() ), "Camera" );
	EXPECT_LT( camera->GetDirection().z, 0.0f );
	EXPECT_GT( camera->GetEyePosition().z, 0.0f );
	EXPECT_GT( camera->GetFarDistance(), camera->GetDOFDistance() + camera->GetDOFFalloff() );
	// flying moves the eye by the direction times the distance flown
	EXPECT_NEAR( camera->GetDirection().Length(), 1.0f, 1e-4f );

	const VStrongRef<VAmbientLightObj> ambient( map->FindChildByPath( VString( "Ambient" ) ) );
	const VStrongRef<VDirectionalLightObj> sun( map->FindChildByPath( VString( "Sun" ) ) );
	ASSERT_TRUE( ambient.IsValid() );
	ASSERT_TRUE( sun.IsValid() );
	EXPECT_NE( VDirectionalLightObj::ClassId(), ambient->GetClassId() );
	EXPECT_GT( sun->GetDiffuseColor().x, 0.5f );
	map->UpdateWorldMatrices();
	EXPECT_LT( sun->GetWorldDirection().z, -0.5f ) << "the sun shines downwards";
	EXPECT_NE( sun->GetLightFlags() & VLightObj::CastsShadows, 0u ) << "the sun casts shadows";

	// the ground: static, its material from the map's pack with the checker texture, reaching
	// past the depth of field's focus from the camera
	const VStrongRef<VMGeometryObj> ground = Geometry( map, "Ground" );
	ASSERT_TRUE( ground.IsValid() );
	EXPECT_EQ( ground->GetPhysicsType(), uint32_t( PhysicsType_Static ) );
	ASSERT_EQ( ground->GetPhysicsModelCount(), 1u );
	const VVector3nrf eye = camera->GetEyePosition();
	float groundHalf = 0.0f;
	ground->ForEachModel(
		VPhysicsObj::ModelVisitor( [&groundHalf]( uint64_t, const VPhysicsModel &model ) { groundHalf = model.size.x * 0.5f; } ) );
	EXPECT_GT( std::hypot( groundHalf - eye.x, groundHalf - eye.y ), camera->GetDOFDistance() * 2.0f );
	EXPECT_EQ( Utf8( ground->GetMaterialPackPath() ), "/data/Maps/Default.mtp" );
	EXPECT_GT( ground->GetTriangleCount(), 0u );
	EXPECT_NE( ground->GetStreamFlags() & VMeshObj::Stream_TexCoords, 0u );
	ground->UpdateMaterial();
	const VStrongRef<VMaterialObj> material = ground->GetMaterial();
	ASSERT_TRUE( material.IsValid() );
	const std::string texture = Utf8( material->GetTexturePath( 0 ) );
	ASSERT_EQ( texture, "/data/Maps/Checker.tga" );
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> file( disk );
	ASSERT_TRUE( disk->Open( VString::FromUtf8( ( root.Path().string() + texture ).c_str() ), VFileFlag::Read ) );
	VImage image;
	ASSERT_TRUE( VI_LoadTGA( file, &image ) );
	ASSERT_GE( image.GetWidth(), 32u );
	const uint8_t *pixels = image.GetPixels().Get();
	int changes = 0;
	for ( uint32_t x = 1; x < image.GetWidth(); ++x ) {
		changes += pixels[x * 3] != pixels[( x - 1 ) * 3] ? 1 : 0;
	}
	EXPECT_GE( changes, 3 ) << "light and dark squares along a row";

	// every object casts and receives shadows: its geometry says so, its mesh has texture
	// coordinates and its material names the shadow map in the shadow slot
	for ( const char *name : { "Ground", "Crate", "Block", "Ball", "Pillar" } ) {
		SCOPED_TRACE( name );
		const VStrongRef<VMGeometryObj> object = Geometry( map, name );
		ASSERT_TRUE( object.IsValid() );
		EXPECT_EQ( object->GetGeometryFlags() & ( VGeometryObj::CastsShadows | VGeometryObj::ReceivesShadows ),
			uint32_t( VGeometryObj::CastsShadows | VGeometryObj::ReceivesShadows ) );
		EXPECT_NE( object->GetStreamFlags() & VMeshObj::Stream_TexCoords, 0u );
		object->UpdateMaterial();
		ASSERT_TRUE( object->GetMaterial().IsValid() );
		EXPECT_EQ( Utf8( object->GetMaterial()->GetTexturePath( 4 ) ), Utf8( RendererSharedNames::shadowMap0 ) );
	}

	// the bodies: dynamic, with mass and a collision model, above the ground's top at z = 0
	for ( const char *name : { "Crate", "Block", "Ball" } ) {
		SCOPED_TRACE( name );
		const VStrongRef<VMGeometryObj> body = Geometry( map, name );
		ASSERT_TRUE( body.IsValid() );
		EXPECT_EQ( body->GetPhysicsType(), uint32_t( PhysicsType_Dynamic ) );
		EXPECT_GT( body->GetPhysicsMass(), 0.0f );
		EXPECT_EQ( body->GetPhysicsModelCount(), 1u );
		EXPECT_GT( body->GetTransformMatrix()[14], 100.0f );
		EXPECT_EQ( Utf8( body->GetMaterialPackPath() ), "/data/Maps/Default.mtp" );
		body->UpdateMaterial();
		EXPECT_TRUE( body->GetMaterial().IsValid() );
	}
}

TEST_F( DefaultMap, VmapdumpListsTheObjects ) {
	std::string output;
	ASSERT_EQ( RunCommand( std::string( VMAPDUMP ) + " '" + ( root.Path() / "data/Maps/Default.vmap" ).string() + "'", output ), 0 );
	for ( const char *line : { "VMGeometryObj \"Ground\"", "material \"/data/Maps/Default.mtp\" \"Ground\"", "VMGeometryObj \"Crate\"",
			  "VMGeometryObj \"Ball\"", "VAmbientLightObj \"Ambient\"", "VDirectionalLightObj \"Sun\"", "VCameraObj \"Camera\"" } ) {
		EXPECT_NE( output.find( line ), std::string::npos ) << line << "\n" << output;
	}
}

#ifdef VMAPSIM
// Under the physics back end the bodies fall onto the ground's top at z = 0 and come to rest
// there: two more seconds of simulation move none of them.
TEST_F( DefaultMap, TheBodiesFallOntoTheGroundUnderTheMapsGravity ) {
	const auto simulate = [&]( int frames, std::map<std::string, VVector3nrf> &places ) {
		std::string output;
		ASSERT_EQ( RunCommand( std::string( VMAPSIM ) + " '" + ( root.Path() / "data/Maps/Default.vmap" ).string() + "' " +
								   std::to_string( frames ),
					   output ),
			0 );
		for ( const char *name : { "Crate", "Block", "Ball", "Pillar" } ) {
			const size_t at = output.find( std::string( "Scene Root/" ) + name + "/" );
			ASSERT_NE( at, std::string::npos ) << name << "\n" << output;
			VVector3nrf &place = places[name];
			const char *values = output.c_str() + output.find( " at (", at );
			ASSERT_EQ( sscanf( values, " at (%f, %f, %f)", &place.x, &place.y, &place.z ), 3 ) << output;
		}
	};
	std::map<std::string, VVector3nrf> landed, later;
	ASSERT_NO_FATAL_FAILURE( simulate( 300, landed ) );
	ASSERT_NO_FATAL_FAILURE( simulate( 420, later ) );
	// half their heights, in centimetres
	const std::pair<const char *, float> rests[] = { { "Crate", 50.0f }, { "Block", 25.0f }, { "Ball", 75.0f }, { "Pillar", 200.0f } };
	for ( const auto &[name, height] : rests ) {
		SCOPED_TRACE( name );
		EXPECT_NEAR( landed[name].z, height, 5.0f );
		EXPECT_NEAR( later[name].x, landed[name].x, 0.5f );
		EXPECT_NEAR( later[name].y, landed[name].y, 0.5f );
		EXPECT_NEAR( later[name].z, landed[name].z, 0.5f );
	}
}
#endif

TEST_F( DefaultMap, AFileInPlaceOfTheRootFailsWithAMessage ) {
	const std::filesystem::path blocked = root.Path() / "blocked";
	std::ofstream( blocked ) << "a file where the root should be";
	std::string output;
	EXPECT_NE( RunCommand( std::string( VDEFAULTMAP ) + " '" + blocked.string() + "' 2>&1", output ), 0 );
	EXPECT_NE( output.find( "vdefaultmap:" ), std::string::npos ) << output;
}

} // namespace
} // namespace VGE::MapsTest
