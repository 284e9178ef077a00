// vboidsassets: writes the assets of the "Boids" module into an installation root with the
// engine's own save code:
//   - "/data/Characters/butterfly/butterfly_a.mdl", "_b.mdl" and "_c.mdl": complex objects of a
//     body and two wings each, one colour per model from "/data/Characters/butterfly/butterfly.mtp",
//     the wings seen from above and below, about 40 units across (the flock doubles them);
//   - "/data/Maps/Boids.vmap" with "/data/Maps/Boids.mtp", Z up: "FollowBox" flying a closed loop
//     around (900, 900) at heights from 1000 to 3000 under a key-frame controller that plays as
//     the map loads, "FollowBox/Camera001" behind it, "Camera002" overlooking the loop, three evade
//     objects "EvadeObj_000" to "EvadeObj_002" inside the loop, a ground and two lights.
// Everything is written below a staging folder of the root and renamed into place only once
// every file is whole.
//
//   vboidsassets root
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollervector3nrflinear.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "tools/common/vtoolmesh.h"
#include "tools/common/vtoolstaging.h"
#include "tools/common/vtoolswitches.h"

using namespace VGE;
using namespace VGE::Tools;
namespace fs = std::filesystem;

namespace {

const char kButterflyPack[] = "/data/Characters/butterfly/butterfly.mtp";
const char kMapPack[] = "/data/Maps/Boids.mtp";
const char kMapPath[] = "/data/Maps/Boids.vmap";

// clang-format off
struct Butterfly {
	const char *			path;
	const char *			material;
};
// clang-format on
const Butterfly kButterflies[] = {
	{ "/data/Characters/butterfly/butterfly_a.mdl", "ButterflyA" },
	{ "/data/Characters/butterfly/butterfly_b.mdl", "ButterflyB" },
	{ "/data/Characters/butterfly/butterfly_c.mdl", "ButterflyC" },
};

// The follow box's loop: a circle around the flock's start, rising and falling twice a round.
constexpr float kLoopCentreX = 900.0f;
constexpr float kLoopCentreY = 900.0f;
constexpr float kLoopRadius = 2500.0f;
constexpr float kLoopMidHeight = 2000.0f;
constexpr float kLoopRise = 1000.0f;
constexpr uint32_t kLoopKeys = 24;
constexpr uint32_t kTicksPerSecond = 30;
// clang-format off
constexpr uint32_t kLoopTicks = 40 * kTicksPerSecond;   // one round in 40 s
// clang-format on
constexpr float kPi = 3.14159265f;

VVector3nrf LoopPoint( float angle, float radius = kLoopRadius ) {
	return VVector3nrf( kLoopCentreX + radius * std::cos( angle ), kLoopCentreY + radius * std::sin( angle ),
		kLoopMidHeight + kLoopRise * std::sin( 2.0f * angle ) );
}

bool WritePacks( const VStrongRef<VWorld> &world ) {
	return WriteMaterialPack( world, kButterflyPack,
			   { { "ButterflyA", 1.0f, 0.5f, 0.1f }, { "ButterflyB", 0.2f, 0.45f, 1.0f }, { "ButterflyC", 0.95f, 0.9f, 0.3f } } ) &&
		   WriteMaterialPack( world, kMapPack,
			   { { "Ground", 0.35f, 0.55f, 0.3f, nullptr, 4.0f }, { "FollowBox", 0.95f, 0.85f, 0.2f }, { "Evade", 0.85f, 0.15f, 0.1f } } );
}

// A body along X and two wings raised towards their tips, all in the model's one colour.
bool WriteButterfly( const VStrongRef<VWorld> &world, const Butterfly &butterfly ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( butterfly.path ) ) );
	const VStrongRef<VBasicObj> root( model );
	const Mesh left = TwoSidedQuad( VVector3nrf( -8, 2, 0 ), VVector3nrf( 10, 2, 0 ), VVector3nrf( 6, 20, 5 ), VVector3nrf( -10, 18, 5 ) );
	const Mesh right =
		TwoSidedQuad( VVector3nrf( -8, -2, 0 ), VVector3nrf( -10, -18, 5 ), VVector3nrf( 6, -20, 5 ), VVector3nrf( 10, -2, 0 ) );
	const bool made =
		AddMeshObject( root, "Body", Box( 24.0f, 4.0f, 4.0f, 1.0f ), kButterflyPack, butterfly.material, At( 0, 0, 0 ) ).IsValid() &&
		AddMeshObject( root, "WingLeft", left, kButterflyPack, butterfly.material, At( 0, 0, 0 ) ).IsValid() &&
		AddMeshObject( root, "WingRight", right, kButterflyPack, butterfly.material, At( 0, 0, 0 ) ).IsValid();
	return made && model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
}

VStrongRef<VCameraObj> AddCamera(
	const VStrongRef<VBasicObj> &parent, const char *name, const VVector3nrf &eye, const VVector3nrf &lookAt, float farDistance ) {
	const VStrongRef<VCameraObj> camera( parent->CreateChildObj( VString( name ), VCameraObj::ClassId() ) );
	if ( camera.IsValid() ) {
		camera->SetEyePosition( eye );
		camera->SetDirection( ( lookAt - eye ).Normalized() ); // the view matrix takes it as it is
		camera->SetUpDirection( VVector3nrf( 0.0f, 0.0f, 1.0f ) );
		camera->SetFov( 0.9f );
		camera->SetNearDistance( 10.0f );
		camera->SetFarDistance( farDistance );
	}
	return camera;
}

bool WriteMap( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( kMapPath ) ) );
	const VStrongRef<VBasicObj> root( map );

	// a 20000-unit ground whose top is at z = 0, under the whole loop
	if ( !AddMeshObject(
			 root, "Ground", Box( 20000.0f, 20000.0f, 20.0f, 1.0f ), kMapPack, "Ground", At( kLoopCentreX, kLoopCentreY, -10.0f ) )
			  .IsValid() ) {
		return false;
	}

	// the box the flock follows, moved along the loop by its position controller
	const VStrongRef<VMGeometryObj> box = AddMeshObject( root, "FollowBox", Box( 120.0f, 120.0f, 120.0f, 1.0f ), kMapPack, "FollowBox",
		At( LoopPoint( 0 ).x, LoopPoint( 0 ).y, LoopPoint( 0 ).z ) );
	const VStrongRef<VControllerVector3nrfLinear> path(
		dynamic_cast<VControllerVector3nrfLinear *>( world->CreateController( VControllerVector3nrfLinear_Translate::ClassId() ) ) );
	if ( !box.IsValid() || !path.IsValid() ) {
		return false;
	}
	for ( uint32_t key = 0; key <= kLoopKeys; ++key ) {
		const float angle = 2.0f * kPi * float( key % kLoopKeys ) / float( kLoopKeys );
		path->Insert( key * kLoopTicks / kLoopKeys, LoopPoint( angle ) );
	}
	path->SetTimes( 0, kLoopTicks, 0 );
	path->SetTimeScale( float( kTicksPerSecond ) );
	box->SetController( VControllerLink::TypePos, VStrongRef<VController>( path ) );

	// behind and above the box (its eye is in the box's frame), and high over the whole loop
	const VStrongRef<VCameraObj> follow = AddCamera(
		VStrongRef<VBasicObj>( box ), "Camera001", VVector3nrf( -1400.0f, -1400.0f, 700.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), 30000.0f );
	const VStrongRef<VCameraObj> overview =
		AddCamera( root, "Camera002", VVector3nrf( kLoopCentreX - 7500.0f, kLoopCentreY - 7500.0f, 7000.0f ),
			VVector3nrf( kLoopCentreX, kLoopCentreY, 1500.0f ), 40000.0f );
	if ( !follow.IsValid() || !overview.IsValid() ) {
		return false;
	}

	// three spheres inside the loop, at its height there
	for ( int i = 0; i < 3; ++i ) {
		char name[16];
		snprintf( name, sizeof( name ), "EvadeObj_%03d", i );
		const VVector3nrf at = LoopPoint( 2.0f * kPi * float( i ) / 3.0f + kPi / 6.0f, kLoopRadius - 500.0f );
		if ( !AddMeshObject( root, name, Sphere( 150.0f, 10, 20 ), kMapPack, "Evade", At( at.x, at.y, at.z ) ).IsValid() ) {
			return false;
		}
	}

	const VStrongRef<VAmbientLightObj> ambient( root->CreateChildObj( VString( "Ambient" ), VAmbientLightObj::ClassId() ) );
	const VStrongRef<VDirectionalLightObj> sun( root->CreateChildObj( VString( "Sun" ), VDirectionalLightObj::ClassId() ) );
	if ( !ambient.IsValid() || !sun.IsValid() ) {
		return false;
	}
	ambient->SetAmbientColor( VVector4nrf( 0.3f, 0.3f, 0.35f, 1.0f ) );
	// the sun shines along its local -Z, tilted 30 degrees about X; its shadow map looks from its
	// position along that direction, so it stands 8000 back from the loop's centre on the ground
	const float ct = std::cos( 0.5235988f ), st = std::sin( 0.5235988f );
	constexpr float kSunDistance = 8000.0f;
	VMatrixT4nrf sunMatrix = At( kLoopCentreX, kLoopCentreY - st * kSunDistance, ct * kSunDistance );
	sunMatrix[5] = ct;
	sunMatrix[6] = st;
	sunMatrix[9] = -st;
	sunMatrix[10] = ct;
	sun->SetTransformMatrix( sunMatrix );
	sun->SetDiffuseColor( VVector4nrf( 1.0f, 0.95f, 0.85f, 1.0f ) );
	sun->SetSpecularColor( VVector4nrf( 1.0f, 1.0f, 1.0f, 1.0f ) );
	sun->SetLightFlags( VLightObj::CastsShadows );

	map->SetActiveCamera( VWeakRef<VCameraObj>( follow ) );
	return map->SaveAs( VString( kMapPath ) );
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vboidsassets root\nWrites the \"Boids\" module's map, models and packs below root/data.\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	if ( argc != 2 ) {
		fputs( usage, stderr );
		return 2;
	}
	return WriteStaged( "vboidsassets", fs::path( argv[1] ),
		{ "data/Characters/butterfly/butterfly.mtp", "data/Characters/butterfly/butterfly_a.mdl",
			"data/Characters/butterfly/butterfly_b.mdl", "data/Characters/butterfly/butterfly_c.mdl", "data/Maps/Boids.mtp",
			"data/Maps/Boids.vmap" },
		[]( const VStrongRef<VWorld> &world, const fs::path & ) {
		bool ok = WritePacks( world );
		for ( const Butterfly &butterfly : kButterflies ) {
			ok = ok && WriteButterfly( world, butterfly );
		}
		return ok && WriteMap( world );
	} );
}
