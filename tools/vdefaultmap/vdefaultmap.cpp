// vdefaultmap: writes the default world map of an installation root with the engine's own
// save code: "/data/Maps/Default.vmap", its material pack "/data/Maps/Default.mtp" and the
// checker texture "/data/Maps/Checker.tga" the ground's material names. The map holds a
// checker-textured ground, lit boxes and a sphere, an ambient light and a directional light that
// casts shadows (every object casts and receives them: their materials name the shadow map), dynamic
// bodies above the ground that fall under the map's gravity (Z up) and an active camera that
// frames them.
//
// One map unit is a centimetre, the scale the engine's own constants are set for: the cameras fly
// at 500 and 700 units a second, depth of field focuses 7,500 units away and the shadow view
// reaches 10,000. The ground therefore stretches well past the focus, so a user who flies off
// still has the scene around, and lengths, heights, the camera's range, the sun's distance and the
// gravity are all in centimetres.
//
// Everything is written below a staging folder of the root first and renamed into
// "<root>/data/Maps" only once all three files are whole, so a failed run leaves no half file.
//
//   vdefaultmap root
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/image/vimage.h"
#include "engine/image/vitga.h"
#include "engine/physics/vphysicsmodel.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "tools/common/vtoolmesh.h"
#include "tools/common/vtoolstaging.h"
#include "tools/common/vtoolswitches.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace VGE::Tools;
namespace fs = std::filesystem;

namespace {

const char kPackPath[] = "/data/Maps/Default.mtp";
const char kTexturePath[] = "/data/Maps/Checker.tga";
const char kMapPath[] = "/data/Maps/Default.vmap";

// map units from metres
constexpr float M( float metres ) {
	return metres * 100.0f;
}

// The volume of a collision model, in cubic map units.
float ModelVolume( const VPhysicsModel &model ) {
	if ( model.type == PHYM_SPHERE ) {
		return 4.0f / 3.0f * 3.14159265f * model.size.x * model.size.x * model.size.x;
	}
	return model.size.x * model.size.y * model.size.z;
}

// A material geometry object with the mesh, the pack material and, when the type is not none,
// a body of one collision model. A moving body also gets the density (the physics data's volume)
// that gives it its mass: the back end then takes the mass and the inertia from its shape.
// Without a density it keeps an inertia of one whatever its size; at centimetre scale a contact's
// impulse would then spin a box instead of stopping it, and boxes would fall through the ground.
bool AddObject( const VStrongRef<VBasicObj> &map, const char *name, const Mesh &mesh, const char *material, const VMatrixT4nrf &matrix,
	uint32_t physicsType, float mass, const VPhysicsModel &model ) {
	const VStrongRef<VMGeometryObj> object = AddMeshObject( map, name, mesh, kPackPath, material, matrix );
	if ( !object.IsValid() ) {
		return false;
	}
	object->SetPhysicsType( physicsType );
	object->SetPhysicsMass( mass );
	if ( physicsType == PhysicsType_Dynamic ) {
		object->SetPhysicsVolume( mass / ModelVolume( model ) );
	}
	object->SetPhysicsStaticFriction( 0.6f );
	object->SetPhysicsDynamicFriction( 0.5f );
	object->SetPhysicsRestitution( 0.3f );
	object->AddPhysicsModel( model );
	return true;
}

VPhysicsModel Model( uint32_t type, float x, float y, float z ) {
	VPhysicsModel model;
	model.type = type;
	model.size = VVector3nrf( x, y, z );
	return model;
}

// An 8 x 8 checker of 16-pixel squares, light and dark grey.
bool WriteChecker( const fs::path &file ) {
	VImage image;
	if ( !image.InitRGB8( 128, 128 ) ) {
		return false;
	}
	uint8_t *pixels = image.GetPixels().Get();
	for ( uint32_t y = 0; y < 128; ++y ) {
		for ( uint32_t x = 0; x < 128; ++x ) {
			const uint8_t value = ( ( x / 16 + y / 16 ) % 2 ) != 0 ? 200 : 90;
			uint8_t *pixel = pixels + ( y * 128 + x ) * 3;
			pixel[0] = pixel[1] = pixel[2] = value;
		}
	}
	// written as every file is saved: nothing at the name (a link put there) is written through
	const VStrongRef<VFile> out = OpenFileForSave( VString::FromUtf8( file.c_str() ) );
	return out.IsValid() && CommitSaveFile( out, VI_SaveTGA( out, &image ) );
}

bool WritePack( const VStrongRef<VWorld> &world ) {
	return WriteMaterialPack( world, kPackPath,
		{ { "Ground", 1.0f, 1.0f, 1.0f, kTexturePath, 4.0f }, { "Red", 0.8f, 0.15f, 0.1f }, { "Blue", 0.15f, 0.3f, 0.85f },
			{ "Gold", 0.9f, 0.7f, 0.2f } } );
}

bool WriteMap( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( kMapPath ) ) );
	const VStrongRef<VBasicObj> root( map );
	map->SetPhysicsGravity( VVector3nrf( 0.0f, 0.0f, M( -9.81f ) ) );

	// the ground: a 300 m square slab, 1 m thick, whose top face is at z = 0; the checker repeats
	// every 4 m (squares of half a metre), so near the bodies the floor reads as it always did
	const float side = M( 300.0f );
	bool ok = AddObject( root, "Ground", Box( side, side, M( 1.0f ), side / M( 4.0f ) ), "Ground", At( 0.0f, 0.0f, M( -0.5f ) ),
		PhysicsType_Static, 0.0f, Model( PHYM_BOX, side, side, M( 1.0f ) ) );
	// bodies above the ground
	ok = ok && AddObject( root, "Crate", Box( M( 1.0f ), M( 1.0f ), M( 1.0f ), 1.0f ), "Red", At( M( -2.0f ), 0.0f, M( 3.0f ) ),
				   PhysicsType_Dynamic, 10.0f, Model( PHYM_BOX, M( 1.0f ), M( 1.0f ), M( 1.0f ) ) );
	ok = ok && AddObject( root, "Block", Box( M( 2.0f ), M( 1.0f ), M( 0.5f ), 1.0f ), "Blue", At( M( 0.5f ), M( 1.5f ), M( 5.0f ) ),
				   PhysicsType_Dynamic, 8.0f, Model( PHYM_BOX, M( 2.0f ), M( 1.0f ), M( 0.5f ) ) );
	ok = ok && AddObject( root, "Ball", Sphere( M( 0.75f ), 12, 24 ), "Gold", At( M( 1.5f ), M( -1.0f ), M( 7.0f ) ), PhysicsType_Dynamic,
				   5.0f, Model( PHYM_SPHERE, M( 0.75f ), 0.0f, 0.0f ) );
	// a pillar that stays where it is
	ok = ok && AddObject( root, "Pillar", Box( M( 1.0f ), M( 1.0f ), M( 4.0f ), 1.0f ), "Blue", At( M( 4.0f ), M( 3.0f ), M( 2.0f ) ),
				   PhysicsType_Static, 0.0f, Model( PHYM_BOX, M( 1.0f ), M( 1.0f ), M( 4.0f ) ) );
	if ( !ok ) {
		return false;
	}

	const VStrongRef<VAmbientLightObj> ambient( root->CreateChildObj( VString( "Ambient" ), VAmbientLightObj::ClassId() ) );
	const VStrongRef<VDirectionalLightObj> sun( root->CreateChildObj( VString( "Sun" ), VDirectionalLightObj::ClassId() ) );
	const VStrongRef<VCameraObj> camera( root->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
	if ( !ambient.IsValid() || !sun.IsValid() || !camera.IsValid() ) {
		return false;
	}
	ambient->SetAmbientColor( VVector4nrf( 0.25f, 0.25f, 0.3f, 1.0f ) );
	// the sun shines along its local -Z: tilted 35 degrees about X and 30 about Z. Its shadow map
	// looks from its position along that direction, so it stands 25 m back from the bodies: well
	// inside the shadow view's reach, far enough for its cone to take in every body.
	const float tilt = 0.6108652f, turn = 0.5235988f;
	const float ct = std::cos( tilt ), st = std::sin( tilt ), cz = std::cos( turn ), sz = std::sin( turn );
	const float back = M( 25.0f );
	VMatrixT4nrf sunMatrix = At( sz * st * back, -cz * st * back, M( 1.0f ) + ct * back );
	// columns: X = (cz, sz, 0), Y = Rz * (0, ct, st), Z = Rz * (0, -st, ct)
	sunMatrix[0] = cz;
	sunMatrix[1] = sz;
	sunMatrix[2] = 0.0f;
	sunMatrix[4] = -sz * ct;
	sunMatrix[5] = cz * ct;
	sunMatrix[6] = st;
	sunMatrix[8] = sz * st;
	sunMatrix[9] = -cz * st;
	sunMatrix[10] = ct;
	sun->SetTransformMatrix( sunMatrix );
	sun->SetDiffuseColor( VVector4nrf( 1.0f, 0.95f, 0.85f, 1.0f ) );
	sun->SetSpecularColor( VVector4nrf( 1.0f, 1.0f, 1.0f, 1.0f ) );
	sun->SetLightFlags( VLightObj::CastsShadows );

	// the camera looks from the south-west down at the bodies, its range past the ground's far corners
	const VVector3nrf eye( M( -9.0f ), M( -12.0f ), M( 7.0f ) ), target( 0.0f, 0.0f, M( 2.0f ) );
	camera->SetEyePosition( eye );
	// a unit direction: flying moves the eye by the direction times the distance, so a longer one
	// would carry the camera that many times too far
	camera->SetDirection( ( target - eye ).Normalized() );
	camera->SetUpDirection( VVector3nrf( 0.0f, 0.0f, 1.0f ) );
	camera->SetFov( 0.9f );
	camera->SetNearDistance( M( 0.1f ) );
	camera->SetFarDistance( M( 500.0f ) );
	// HDR exposes the scene's average at the camera's middle grey (0.3); a camera's own white
	// point (0.31) would put white just above that and clip the sunlit ground, which is brighter
	// than the average. White at 0.8, just past the bright threshold (0.75, 2.5 times the
	// average), compresses all the ground, and only what would pass white blooms.
	camera->SetHDRLumWhite( 0.8f );
	map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
	return map->SaveAs( VString( kMapPath ) );
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vdefaultmap root\nWrites the default map, its material pack and its texture below root/data/Maps.\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	if ( argc != 2 ) {
		fputs( usage, stderr );
		return 2;
	}
	return WriteStaged( "vdefaultmap", fs::path( argv[1] ), { "data/Maps/Checker.tga", "data/Maps/Default.mtp", "data/Maps/Default.vmap" },
		[]( const VStrongRef<VWorld> &world, const fs::path &staging ) {
		return WriteChecker( staging / "data" / "Maps" / "Checker.tga" ) && WritePack( world ) && WriteMap( world );
	} );
}
