// vmapsim: loads a world map (".vmap") with the physics back end, runs it for a number of
// frames of 1/60 s and prints every body: its path, its type and where it ended up, so a person
// can watch a map simulate without the editor.
//
//   vmapsim map frames
//   vmapsim --demo map      writes a small map to try it on: a ground, boxes and balls
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/physics/vphysicsmodel.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "physics/vphysx.h"
#include "tools/common/vtoolpath.h"
#include "tools/common/vtoolswitches.h"
#include "tools/common/vtooltext.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;
using VGE::Tools::CommandLinePath;

using VGE::Tools::ShownText;

namespace {

// The position in the array is the numeric physics type, so the order must follow the PhysicsType_
// values; PrintBodies tests type < 4 before indexing, and a fifth name needs that bound raised.
const char *const TypeNames[] = { "None", "Kinematic", "Dynamic", "Static" };

// Walks the tree depth first, a parent before its children. An object with no transform or no
// physics type prints nothing, but its children are still visited.
void PrintBodies( const VStrongRef<VBasicObj> &object ) {
	if ( const VStrongRef<VTransformObj> placed( object ); placed.IsValid() && placed->GetPhysicsType() != PhysicsType_None ) {
		const uint32_t type = placed->GetPhysicsType();
		// The world matrix is used, so a body under a moved parent shows its place in the map;
		// elements 12 to 14 hold the translation.
		const VMatrixT4nrf m = placed->GetWorldMatrix();
		printf( "%s %s at (%.4f, %.4f, %.4f)\n", ShownText( VString::FromBuffer( placed->GetPath() ) ).c_str(),
			type < 4 ? TypeNames[type] : "Unknown", m[12], m[13], m[14] );
	}
	for ( const auto &child : object->GetChildren() ) {
		PrintBodies( child );
	}
}

// How size is read depends on shape: WriteDemo fills all three components for a box but only x for
// a sphere.
VStrongRef<VTransformObj> AddBody(
	const VStrongRef<VBasicObj> &parent, const char *name, uint32_t type, uint32_t shape, VVector3nrf size, VVector3nrf at ) {
	const VStrongRef<VTransformObj> object( parent->CreateChildObj( VString( name ), VTransformObj::ClassId() ) );
	VMatrixT4nrf placed;
	placed.Translate( at );
	object->SetTransformMatrix( placed );
	object->SetPhysicsType( type );
	object->SetPhysicsVolume( 1.0f );
	object->SetPhysicsMass( 1.0f );
	object->SetPhysicsStaticFriction( 0.5f );
	object->SetPhysicsDynamicFriction( 0.5f );
	VPhysicsModel model;
	model.type = shape;
	model.size = size;
	object->AddPhysicsModel( model );
	return object;
}

int WriteDemo( const VStrongRef<VWorld> &world, const char *path ) {
	// Save below gets an empty file reference, so the path given here is the only thing that names
	// the output.
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), CommandLinePath( path ) ) );
	const VStrongRef<VBasicObj> root( map );
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	AddBody( root, "Ground", PhysicsType_Static, PHYM_BOX, VVector3nrf( 40, 40, 1 ), VVector3nrf( 0, 0, -0.5f ) );
	// Each box sits 0.1 further along x and 1.5 higher than the last, so the column leans: box 4
	// starts at (0.4, 0, 7), ball 4 at (10, 0, 6).
	for ( int i = 0; i < 5; ++i ) {
		AddBody( root, ( "Box" + std::to_string( i ) ).c_str(), PhysicsType_Dynamic, PHYM_BOX, VVector3nrf( 1, 1, 1 ),
			VVector3nrf( 0.1f * i, 0, 1.0f + 1.5f * i ) );
		AddBody( root, ( "Ball" + std::to_string( i ) ).c_str(), PhysicsType_Dynamic, PHYM_SPHERE, VVector3nrf( 0.5f, 0, 0 ),
			VVector3nrf( 4.0f + 1.5f * i, 0, 2.0f + i ) );
	}
	if ( !map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		fprintf( stderr, "vmapsim: cannot write %s\n", path );
		return 1;
	}
	printf( "wrote %s\n", path );
	return 0;
}

int Simulate( const VStrongRef<VWorld> &world, const char *path, int frames ) {
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> file( disk );
	if ( !disk->Open( CommandLinePath( path ), VFileFlag::Read ) ) {
		fprintf( stderr, "vmapsim: cannot open %s\n", path );
		return 1;
	}
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString() ) );
	if ( !map->VDataBlock_Obj<VBasicObj>::Load( file, true ) ) {
		fprintf( stderr, "vmapsim: %s is not a world map that can be read\n", path );
		return 1;
	}
	// the bodies join the map's scene as the map hears of its new objects
	for ( int i = 0; i < 1024 && world->GetQueuedEventCount() != 0; ++i ) {
		// Handling events can queue more, so this repeats until the queue is empty; the cap of
		// 1024 passes ends the loop even if it never empties.
		world->Update();
	}
	const VVector3nrf gravity = map->GetPhysicsGravity();
	printf( "gravity (%g, %g, %g), %d frames of 1/60 s\n", gravity.x, gravity.y, gravity.z, frames );
	for ( int i = 0; i < frames; ++i ) {
		// The step is fixed, so 60 frames are one simulated second however long they take to
		// compute; with 0 frames the bodies print where loading left them.
		map->Update( 1.0f / 60.0f );
	}
	PrintBodies( VStrongRef<VBasicObj>( map ) );
	return 0;
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vmapsim map frames\n       vmapsim --demo map\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage, { { "--demo", 0 } } ); status >= 0 )
		return status;
	// Both forms take exactly two arguments, so the first one alone tells them apart.
	const bool demo = argc == 3 && std::strcmp( argv[1], "--demo" ) == 0;
	const int frames = argc == 3 && !demo ? std::atoi( argv[2] ) : 0;
	if ( argc != 3 || ( !demo && frames < 0 ) ) {
		fputs( usage, stderr );
		return 2;
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( true );
	int status = 1;
	// This runs before either mode, so --demo needs the physics libraries too; status is already 1
	// for this branch.
	if ( !VPhysX::TestPInterface() ) {
		fprintf( stderr, "vmapsim: the physics libraries cannot be loaded\n" );
	} else {
		// Both references are local to this branch, so they are released before StopCore, the
		// world's ahead of the back end's.
		const VStrongRef<VPhysicsInterface> backEnd( VPhysX::CreatePInterface() );
		const VStrongRef<VWorld> world( new VWorld( VString( "/" ), {}, backEnd ) );
		// The world's clock stands still at 0, leaving the step passed to the map's Update to
		// advance the run.
		world->SetClock( VWorld::Clock( [] { return uint64_t( 0 ); } ) );
		status = demo ? WriteDemo( world, argv[2] ) : Simulate( world, argv[1], frames );
	}
	StopCore();
	return status;
}
