// The back end in a world: a saved map with a ground and falling spheres, loaded by the world
// and run frame by frame; a map loading on a worker while another map runs.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/vevent_obj.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "physics/vphysxpose.h"
#include "vcore/maths/vmathquaternion.h"

#include "common/waituntil.h"
#include "physics/physics_test_util.h"

namespace VPhysX::Test {
namespace {

class World : public WorldFixture {
protected:
	// Saves a map with a static ground box (top at z = 0) and dynamic spheres of radius 0.5 on a
	// grid, the first at height `height` and each next one higher.
	void SaveFallingSpheres( const char *path, int spheres, float height ) {
		const VStrongRef<VWorldMap> source( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
		const VStrongRef<VBasicObj> mapRoot( source );
		source->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
		Body( mapRoot, "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 200, 200, 2 ) ) }, At( 0, 0, -1 ) );
		for ( int i = 0; i < spheres; ++i ) {
			const std::string name = "Sphere" + std::to_string( i );
			Body( mapRoot, name.c_str(), PhysicsType_Dynamic, { Model( PHYM_SPHERE, VVector3nrf( 0.5f, 0, 0 ) ) },
				At( static_cast<float>( i % 10 ) * 3.0f - 15.0f, static_cast<float>( i / 10 ) * 3.0f - 15.0f, height + 0.1f * i ) );
		}
		ASSERT_TRUE( source->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	// Loads the map on a worker, delivering events without time passing, until it is in the
	// world with its bodies in its scene.
	VStrongRef<VWorldMap> Load( const char *path, int bodies ) {
		std::atomic<bool> done{ false };
		VStrongRef<VWorldMap> loaded;
		world->LoadWorldMap( VString( path ), LoadFlag_KeepPresent, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> result ) {
			loaded = result;
			done = true;
		} ) );
		const VGE::Test::Deadline deadline;
		while ( ( !done || SceneOf( loaded ) == nullptr ||
					SceneOf( loaded )->getNbActors( physx::PxActorTypeSelectionFlags( physx::PxU16( 3 ) ) ) < physx::PxU32( bodies ) ) &&
				!deadline.Passed() ) {
			world->RunMainTasks();
			world->Update();
			std::this_thread::yield();
		}
		return loaded;
	}
};

TEST_F( World, LoadedSpheresComeToRestOnTheGround ) {
	world->CreateTaskProcessors();
	SaveFallingSpheres( "/data/Maps/Spheres.vmap", 10, 3.0f );
	const VStrongRef<VWorldMap> loaded = Load( "/data/Maps/Spheres.vmap", 11 );
	ASSERT_TRUE( loaded.IsValid() );
	ASSERT_NE( SceneOf( loaded ), nullptr );
	EXPECT_EQ( SceneOf( loaded )->getGravity(), physx::PxVec3( 0, 0, -9.81f ) ) << "the loaded gravity is applied";
	const physx::PxU32 stepsBefore = SceneOf( loaded )->getSimulateCallCount();
	for ( int i = 0; i < 120; ++i ) {
		Frame();
	}
	EXPECT_GE( SceneOf( loaded )->getSimulateCallCount() - stepsBefore, 120u );
	for ( int i = 0; i < 10; ++i ) {
		const VStrongRef<VTransformObj> sphere( loaded->FindChildByPath( VString( ( "Sphere" + std::to_string( i ) ).c_str() ) ) );
		ASSERT_TRUE( sphere.IsValid() ) << i;
		EXPECT_NEAR( Position( sphere ).z, 0.5f, 0.01f ) << i;
	}
	EXPECT_TRUE( lines.Complaints() == 0 );
}

// A map with one value no simulation survives, saved and loaded: the loaded body is refused with
// one level-3 line naming it (the map, for its gravity), and the rest of the map simulates as if
// it were not there: a crate beside it settles on the ground and stays finite, and the log stays
// quiet frame after frame. The values were 1e38 or infinite: the crate became NaN within a second
// and every frame logged a line for every NaN body.
struct HostileValue {
	const char *name;
	void ( *spoil )( VWorldMap &, VTransformObj & );
	const char *refusal; // a fragment of the one level-3 line
	physx::PxU32 bodies; // actors in the loaded scene
};

class HostileBody : public World, public ::testing::WithParamInterface<HostileValue> {};

TEST_P( HostileBody, IsRefusedAtLoadAndTheRestSimulates ) {
	world->CreateTaskProcessors();
	{
		const VStrongRef<VWorldMap> source( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Hostile.vmap" ) ) );
		const VStrongRef<VBasicObj> mapRoot( source );
		source->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
		Body( mapRoot, "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 200, 200, 2 ) ) }, At( 0, 0, -1 ) );
		Body( mapRoot, "Crate", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 0.6f ) );
		const VStrongRef<VTransformObj> hostile =
			Body( mapRoot, "Hostile", PhysicsType_Dynamic, { Model( PHYM_SPHERE, VVector3nrf( 0.5f, 0, 0 ) ) }, At( 3, 0, 0.6f ) );
		GetParam().spoil( *source, *hostile );
		ASSERT_TRUE( source->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	lines.Take();
	const VStrongRef<VWorldMap> loaded = Load( "/data/Maps/Hostile.vmap", GetParam().bodies );
	ASSERT_TRUE( loaded.IsValid() );
	ASSERT_NE( SceneOf( loaded ), nullptr );
	EXPECT_EQ( SceneOf( loaded )->getNbActors( physx::PxActorTypeSelectionFlags( physx::PxU16( 3 ) ) ), GetParam().bodies );
	const VStrongRef<VTransformObj> crate( loaded->FindChildByPath( VString( "Crate" ) ) );
	ASSERT_TRUE( crate.IsValid() );
	for ( int i = 0; i < 60; ++i ) {
		Frame();
	}
	const std::vector<LogLines::Line> atLoad = lines.Take();
	size_t refusals = 0;
	for ( const LogLines::Line &line : atLoad ) {
		EXPECT_TRUE( line.first < 3 || line.second.find( GetParam().refusal ) != std::string::npos ) << line.second;
		refusals += line.first >= 3;
	}
	EXPECT_EQ( refusals, 1u );
	for ( int i = 0; i < 60; ++i ) {
		Frame();
	}
	const VVector3nrf at = Position( crate );
	EXPECT_TRUE( std::isfinite( at.x ) && std::isfinite( at.y ) && std::isfinite( at.z ) );
	EXPECT_NEAR( at.x, 0.0f, 0.01f );
	EXPECT_NEAR( at.y, 0.0f, 0.01f );
	EXPECT_LT( at.z, 0.61f );
	EXPECT_GT( at.z, 0.4f );
	EXPECT_TRUE( lines.Take().empty() ) << "nothing more to say once loaded";
}

const float kHuge = 1e38f;

void HugeSphere( VWorldMap &, VTransformObj &body ) {
	body.ClearPhysicsModels();
	body.AddPhysicsModel( Model( PHYM_SPHERE, VVector3nrf( kHuge, 0, 0 ) ) );
}
void InfiniteBox( VWorldMap &, VTransformObj &body ) {
	body.ClearPhysicsModels();
	body.AddPhysicsModel( Model( PHYM_BOX, VVector3nrf( 1, INFINITY, 1 ) ) );
}
void FarModel( VWorldMap &, VTransformObj &body ) {
	body.ClearPhysicsModels();
	VPhysicsModel far = Model( PHYM_SPHERE, VVector3nrf( 0.5f, 0, 0 ) );
	far.localMatrix = At( 0, kHuge, 0 );
	body.AddPhysicsModel( far );
}
void HugeMass( VWorldMap &, VTransformObj &body ) {
	body.SetPhysicsVolume( 0.0f ); // no density: the mass is the body's
	body.SetPhysicsMass( kHuge );
}
void HugeDensity( VWorldMap &, VTransformObj &body ) {
	body.SetPhysicsVolume( kHuge );
}
void HugeVelocity( VWorldMap &, VTransformObj &body ) {
	body.SetPhysicsLinearVelocity( VVector3nrf( -kHuge, 0, 0 ) );
}
void NanSpin( VWorldMap &, VTransformObj &body ) {
	body.SetPhysicsAngularVelocity( VVector3nrf( 0, 0, NAN ) );
}
void HugeGravity( VWorldMap &map, VTransformObj & ) {
	map.SetPhysicsGravity( VVector3nrf( 0, 0, -kHuge ) );
}

INSTANTIATE_TEST_SUITE_P( Values, HostileBody,
	::testing::Values( HostileValue{ "SphereRadius", HugeSphere, "Body of object Hostile/ refused: its collision model size", 2 },
		HostileValue{ "BoxSize", InfiniteBox, "Hostile/ refused: its collision model size", 2 },
		HostileValue{ "ModelOffset", FarModel, "Hostile/ refused: its collision model offset", 2 },
		HostileValue{ "Mass", HugeMass, "Hostile/ refused: its mass", 2 },
		HostileValue{ "Density", HugeDensity, "Hostile/ refused: its density", 2 },
		HostileValue{ "Velocity", HugeVelocity, "Hostile/ refused: its velocity", 2 },
		HostileValue{ "Spin", NanSpin, "Hostile/ refused: its velocity", 2 },
		HostileValue{ "Gravity", HugeGravity, "of map /data/Maps/Hostile.vmap refused", 3 } ),
	[]( const ::testing::TestParamInfo<HostileValue> &info ) { return std::string( info.param.name ); } );

// Bodies are made on the worker while the main thread steps and syncs another map.
TEST_F( World, AMapLoadsOnAWorkerWhileAnotherRuns ) {
	world->CreateTaskProcessors();
	SaveFallingSpheres( "/data/Maps/Big.vmap", 100, 2.0f );
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	const VStrongRef<VBasicObj> mapRoot( map );
	Body( mapRoot, "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 20, 20, 2 ) ) }, At( 0, 0, -1 ) );
	for ( int i = 0; i < 10; ++i ) {
		Body( mapRoot, ( "Live" + std::to_string( i ) ).c_str(), PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( i * 1.5f, 0, 1.0f + i ) );
	}
	Deliver();

	std::atomic<bool> done{ false };
	VStrongRef<VWorldMap> loaded;
	world->LoadWorldMap(
		VString( "/data/Maps/Big.vmap" ), LoadFlag_KeepPresent, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> result ) {
			loaded = result;
			done = true;
		} ) );
	// the worker's start and its load take what the machine gives them: the frames go on until then
	const VGE::Test::Deadline deadline;
	while ( !done && !deadline.Passed() ) {
		Frame();
		world->RunMainTasks();
	}
	ASSERT_TRUE( done );
	ASSERT_TRUE( loaded.IsValid() );
	for ( int i = 0; i < 60; ++i ) {
		world->RunMainTasks();
		Frame();
	}
	EXPECT_EQ( SceneOf( loaded )->getNbActors( physx::PxActorTypeSelectionFlags( physx::PxU16( 3 ) ) ), 101u );
	EXPECT_EQ( backEnd->GetBodyCount(), 11u + 101u );
	loaded.Release();
}

// A frame of several steps in which a body moves and then falls asleep still brings its last
// pose to its object: after every frame, until long after the bodies sleep, each object stands
// where its body does. Boxes dropped from several heights and turned a little land and settle;
// spheres rolling slower than the layer's sleeping speed fall asleep while still rolling, at
// different steps of a frame.
class FramesToRest : public WorldFixture, public ::testing::WithParamInterface<uint64_t> {};

TEST_P( FramesToRest, EveryFrameLeavesTheObjectWhereItsBodyIs ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	const VStrongRef<VBasicObj> mapRoot( map );
	Body( mapRoot, "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 100, 100, 2 ) ) }, At( 0, 0, -1 ) );
	std::vector<VStrongRef<VTransformObj>> boxes;
	for ( int i = 0; i < 6; ++i ) {
		const float half = 0.05f * static_cast<float>( i );
		const VMatrixT4nrf turned = VQuaternionnrf( 0.0f, 0.0f, std::sin( half ), std::cos( half ) ).ToMatrix();
		const std::string name = "Box" + std::to_string( i );
		boxes.push_back( Body( mapRoot, name.c_str(), PhysicsType_Dynamic, { Model( PHYM_BOX ) },
			MultiplyMatrices( turned, At( 3.0f * static_cast<float>( i ), 0, 0.6f + 0.37f * static_cast<float>( i ) ) ) ) );
	}
	for ( int i = 0; i < 6; ++i ) {
		const std::string name = "Ball" + std::to_string( i );
		const VStrongRef<VTransformObj> ball = Body( mapRoot, name.c_str(), PhysicsType_Dynamic,
			{ Model( PHYM_SPHERE, VVector3nrf( 0.5f, 0, 0 ) ) }, At( 3.0f * static_cast<float>( i ), 10.0f, 0.5f ) );
		ball->SetPhysicsLinearVelocity( VVector3nrf( 0.1f + 0.11f * static_cast<float>( i ), 0, 0 ) );
		ball->SetPhysicsType( PhysicsType_Dynamic ); // rebuilt with its velocity
		boxes.push_back( ball );
	}
	Deliver();
	const uint64_t frameMs = GetParam();
	int restingFrames = 0;
	for ( int frame = 0; frame < 2000 && restingFrames < 10; ++frame ) {
		clockMs += frameMs;
		world->Update();
		bool allAsleep = true;
		for ( const VStrongRef<VTransformObj> &box : boxes ) {
			physx::PxRigidActor *actor = ActorOf( box );
			ASSERT_NE( actor, nullptr );
			const physx::PxVec3 body = actor->getGlobalPose().p;
			const VVector3nrf object = Position( box );
			ASSERT_NEAR( object.x, body.x, 1e-5f ) << Utf8( box->GetName() ) << " frame " << frame;
			ASSERT_NEAR( object.y, body.y, 1e-5f ) << Utf8( box->GetName() ) << " frame " << frame;
			ASSERT_NEAR( object.z, body.z, 1e-5f ) << Utf8( box->GetName() ) << " frame " << frame;
			allAsleep = allAsleep && actor->isRigidDynamic()->isSleeping();
		}
		restingFrames += allAsleep ? 1 : 0;
	}
	EXPECT_EQ( restingFrames, 10 ) << "the boxes come to rest";
	for ( const VStrongRef<VTransformObj> &box : boxes ) {
		EXPECT_NEAR( Position( box ).z, 0.5f, 0.02f ) << Utf8( box->GetName() );
	}
	EXPECT_GT( Position( boxes.back() ).x, 15.5f ) << "the last ball rolled before it slept";
}

INSTANTIATE_TEST_SUITE_P( FrameLengths, FramesToRest, ::testing::Values( uint64_t( 16 ), uint64_t( 50 ), uint64_t( 120 ) ) );

// A falling body under a falling body: the frame writes the child's pose relative to its
// parent's matrix as it stood before the frame wrote the parent's pose, frame after frame.
TEST_F( WorldFixture, AChildBodyIsWrittenAgainstItsParentsMatrixFromBeforeTheFrame ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	const VStrongRef<VTransformObj> parent =
		Body( VStrongRef<VBasicObj>( map ), "Parent", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 10 ) );
	const VStrongRef<VTransformObj> child =
		Body( VStrongRef<VBasicObj>( parent ), "Child", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 5 ) );
	Deliver();
	for ( int frame = 0; frame < 10; ++frame ) {
		const float parentBefore = Position( parent ).z;
		Frame();
		const float childBody = ActorOf( child )->getGlobalPose().p.z;
		const float parentBody = ActorOf( parent )->getGlobalPose().p.z;
		ASSERT_LT( parentBody, parentBefore ) << "frame " << frame;
		EXPECT_NEAR( child->GetTransformMatrix().m[14], childBody - parentBefore, 1e-5f ) << "frame " << frame;
		EXPECT_NEAR( Position( child ).z, childBody - parentBefore + parentBody, 1e-4f ) << "frame " << frame;
	}
}

// A transform object with an own box the test gives it.
class BoxedObj : public VTransformObj {
public:
	VGE_CLASS_ID( BoxedObj )
	explicit BoxedObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ) {}
	void ResetBounds() override { localBounds = VBoundingBox( VVector3nrf( 0, 0, 0 ), VVector3nrf( 0.5f, 0.5f, 0.5f ) ); }
};

// After every frame, every object's matrices and boxes are what a whole recomputation of the
// map gives: a frame leaves nothing stale, whichever objects it wrote and wherever they hang.
// The scenes: bodies straight under the map; a body carrying a child that is no body; a body
// two levels down under groups that stay; a body under a group that the test moves between
// frames; a body that falls asleep, is lifted by its owner between frames and falls again; a
// body taken out of the map while it falls and put back later.
class FramesLeaveNothingStale : public WorldFixture {
protected:
	void SetUp() override {
		WorldFixture::SetUp();
		world->GetFactory<VBasicObj>().Register( BoxedObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<BoxedObj> );
		map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
		Body(
			VStrongRef<VBasicObj>( map ), "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 100, 100, 2 ) ) }, At( 0, 0, -1 ) );
	}
	VStrongRef<VTransformObj> Boxed( const VStrongRef<VBasicObj> &parent, const char *name, uint32_t type, const VMatrixT4nrf &placed ) {
		const VStrongRef<VTransformObj> object( parent->CreateChildObj( VString( name ), BoxedObj::ClassId() ) );
		EXPECT_TRUE( object.IsValid() );
		object->SetTransformMatrix( placed );
		if ( type != PhysicsType_None ) {
			object->SetPhysicsType( type );
			object->SetPhysicsVolume( 1.0f );
			object->AddPhysicsModel( Model( PHYM_BOX ) );
			object->OnPhysicsChanged( true );
		}
		return object;
	}
	struct Seen {
		std::string name;
		VMatrixT4nrf world;
		VBoundingBox box;
	};
	std::vector<Seen> Look() {
		std::vector<Seen> seen;
		VStrongRef<VBasicObj>( map )->ForEachInTree( [&]( const VStrongRef<VBasicObj> &object ) {
			seen.push_back( { Utf8( object->GetName() ), object->GetWorldMatrix(), object->GetBoundingBox() } );
		} );
		return seen;
	}
	// What the frame left, against the same map with every transform marked written and
	// every matrix and box recomputed.
	void ExpectNothingStale( int frame ) {
		const std::vector<Seen> left = Look();
		VStrongRef<VBasicObj>( map )->ForEachInTree( []( const VStrongRef<VBasicObj> &object ) { object->MarkTransformDirty(); } );
		VStrongRef<VBasicObj>( map )->UpdateWorldMatrices();
		const std::vector<Seen> whole = Look();
		ASSERT_EQ( left.size(), whole.size() );
		for ( size_t i = 0; i < left.size(); ++i ) {
			for ( int e = 0; e < 16; ++e ) {
				ASSERT_NEAR( left[i].world.m[e], whole[i].world.m[e], 1e-5f ) << left[i].name << " element " << e << " frame " << frame;
			}
			for ( int axis = 0; axis < 3; ++axis ) {
				ASSERT_NEAR( left[i].box.GetMin()[axis], whole[i].box.GetMin()[axis], 1e-4f )
					<< left[i].name << " axis " << axis << " frame " << frame;
				ASSERT_NEAR( left[i].box.GetMax()[axis], whole[i].box.GetMax()[axis], 1e-4f )
					<< left[i].name << " axis " << axis << " frame " << frame;
			}
		}
	}
	// Runs frames, each after the scene's own step between frames, and checks each one.
	template <typename Between>
	void Run( int count, Between between ) {
		Deliver();
		for ( int frame = 0; frame < count; ++frame ) {
			between( frame );
			Frame();
			ExpectNothingStale( frame );
			if ( HasFatalFailure() ) {
				return;
			}
		}
	}
	float Height( const VStrongRef<VTransformObj> &object ) { return Position( object ).z; }
};

TEST_F( FramesLeaveNothingStale, BodiesUnderTheMap ) {
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> high = Boxed( mapRoot, "High", PhysicsType_Dynamic, At( 0, 0, 8 ) );
	Boxed( mapRoot, "Low", PhysicsType_Dynamic, At( 3, 0, 2 ) );
	Boxed( mapRoot, "Still", PhysicsType_None, At( -3, 0, 1 ) );
	Run( 30, []( int ) {} );
	EXPECT_LT( Height( high ), 8.0f - 1.0f ) << "the body fell";
}

TEST_F( FramesLeaveNothingStale, ABodyCarryingAChildThatIsNoBody ) {
	const VStrongRef<VTransformObj> carrier = Boxed( VStrongRef<VBasicObj>( map ), "Carrier", PhysicsType_Dynamic, At( 0, 0, 6 ) );
	const VStrongRef<VTransformObj> load = Boxed( VStrongRef<VBasicObj>( carrier ), "Load", PhysicsType_None, At( 2, 0, 0 ) );
	Run( 30, []( int ) {} );
	EXPECT_NEAR( Position( load ).z, Height( carrier ), 1e-5f ) << "the child moved with its body";
}

TEST_F( FramesLeaveNothingStale, ABodyUnderAStillGroup ) {
	const VStrongRef<VTransformObj> group = Boxed( VStrongRef<VBasicObj>( map ), "Group", PhysicsType_None, At( 5, 0, 0 ) );
	const VStrongRef<VTransformObj> inner = Boxed( VStrongRef<VBasicObj>( group ), "Inner", PhysicsType_None, At( 0, 5, 0 ) );
	Boxed( VStrongRef<VBasicObj>( inner ), "Falling", PhysicsType_Dynamic, At( 0, 0, 9 ) );
	Run( 30, []( int ) {} );
}

TEST_F( FramesLeaveNothingStale, ABodyUnderAGroupMovedBetweenFrames ) {
	const VStrongRef<VTransformObj> group = Boxed( VStrongRef<VBasicObj>( map ), "Group", PhysicsType_None, At( 0, 0, 0 ) );
	Boxed( VStrongRef<VBasicObj>( group ), "Falling", PhysicsType_Dynamic, At( 0, 0, 6 ) );
	Boxed( VStrongRef<VBasicObj>( group ), "Resting", PhysicsType_None, At( 0, 5, 0 ) );
	Run( 30, [&]( int frame ) { group->SetTransformMatrix( At( 0.1f * static_cast<float>( frame ), 0, 0 ) ); } );
	EXPECT_NEAR( Position( group ).x, 2.9f, 1e-5f );
}

TEST_F( FramesLeaveNothingStale, ABodyAsleepLiftedByItsOwnerFallsAgain ) {
	const VStrongRef<VTransformObj> box = Boxed( VStrongRef<VBasicObj>( map ), "Box", PhysicsType_Dynamic, At( 0, 0, 0.6f ) );
	Run( 400, []( int ) {} );
	ASSERT_TRUE( ActorOf( box )->isRigidDynamic()->isSleeping() ) << "the box came to rest";
	box->SetTransformMatrix( At( 0, 0, 4 ) );
	Run( 10, []( int ) {} );
	EXPECT_FALSE( ActorOf( box )->isRigidDynamic()->isSleeping() );
	EXPECT_LT( Height( box ), 4.0f );
	EXPECT_NEAR( Height( box ), ActorOf( box )->getGlobalPose().p.z, 1e-5f );
}

TEST_F( FramesLeaveNothingStale, ABodyTakenOutWhileFallingAndPutBack ) {
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> box = Boxed( mapRoot, "Box", PhysicsType_Dynamic, At( 0, 0, 8 ) );
	Boxed( mapRoot, "Other", PhysicsType_Dynamic, At( 3, 0, 8 ) );
	float heightOut = 0;
	Run( 30, [&]( int frame ) {
		if ( frame == 10 ) {
			mapRoot->RemoveChildObj( VStrongRef<VBasicObj>( box ) );
			heightOut = Height( box );
		} else if ( frame == 20 ) {
			EXPECT_FLOAT_EQ( Height( box ), heightOut ) << "an object out of the map stays where it left";
			EXPECT_NEAR( ActorOf( box )->getGlobalPose().p.z, heightOut, 1e-5f ) << "and so does its body, out of the scene";
			ASSERT_TRUE( mapRoot->AddChildObj( VStrongRef<VBasicObj>( box ) ) );
		}
	} );
	EXPECT_LT( Height( box ), heightOut ) << "put back, it falls on";
	EXPECT_NEAR( Height( box ), ActorOf( box )->getGlobalPose().p.z, 1e-5f );
}

// What listeners on the way of two moving bodies' change events see, one line each: the change
// of A heard by A and by its group, the change of B heard by B (which handles it, so the map
// relays nothing for B), and the map's changed-child event of A heard by the world.
class PoseEvents : public WorldFixture {
protected:
	void SetUp() override {
		WorldFixture::SetUp();
		map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
		const VStrongRef<VBasicObj> mapRoot( map );
		group = VStrongRef<VTransformObj>( mapRoot->CreateChildObj( VString( "Group" ), VTransformObj::ClassId() ) );
		a = Body( VStrongRef<VBasicObj>( group ), "A", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 5 ) );
		b = Body( mapRoot, "B", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 3, 0, 5 ) );
		Deliver();
		Listen( *a, "A", false );
		Listen( *group, "Group", false );
		Listen( *b, "B", true );
		world->VEventHandler::Connect( EventId_WorldMapChildChanged, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			const VStrongRef<VEvent_WorldChildChange<VWorldMap, VBasicObj>> change( data );
			ASSERT_TRUE( change.IsValid() );
			EXPECT_TRUE( change->key == map->GetMapPath() );
			EXPECT_EQ( change->owner.Lock().Get(), map.Get() );
			heard.push_back( "world:" + Name( change->object.Lock() ) );
		} ) );
	}
	void Listen( VBasicObj &object, const std::string &who, bool handles ) {
		object.VEventHandler::Connect( EventId_ObjChanged, VEventCallback( [this, who, handles]( VStrongRef<VEventData> data ) {
			const VStrongRef<VEvent_Obj<VBasicObj>> change( data );
			ASSERT_TRUE( change.IsValid() );
			heard.push_back( who + ":" + Name( change->GetObj() ) );
			data->SetHandled( handles );
		} ) );
	}
	static std::string Name( const VStrongRef<VBasicObj> &object ) { return object.IsValid() ? Utf8( object->GetName() ) : "(gone)"; }

	VStrongRef<VTransformObj> group, a, b;
	std::vector<std::string> heard;
};

// The poses a frame writes back are heard exactly as the same two writes made one by one
// outside the frame, frame after frame while the bodies fall; a frame in which nothing moved is
// heard as nothing.
TEST_F( PoseEvents, WrittenBackPosesAreHeardAsSingleChangesAre ) {
	const std::vector<std::string> expected = { "A:A", "Group:A", "B:B", "world:A" };
	for ( int i = 0; i < 10; ++i ) {
		Frame();
		Deliver();
		EXPECT_EQ( heard, expected ) << "frame " << i;
		heard.clear();
		a->SetTransformMatrix( a->GetTransformMatrix() );
		b->SetTransformMatrix( b->GetTransformMatrix() );
		Deliver();
		EXPECT_EQ( heard, expected ) << "single writes after frame " << i;
		heard.clear();
	}
	world->Update(); // no time passes: nothing moves, nothing is written
	Deliver();
	EXPECT_TRUE( heard.empty() );
}

// A body removed and dropped before the next update is heard by nobody, and the other body's
// change still arrives.
TEST_F( PoseEvents, ABodyGoneBeforeTheUpdateIsSkipped ) {
	Frame();
	VStrongRef<VBasicObj>( group )->RemoveChildObj( VStrongRef<VBasicObj>( a ) );
	a.Release();
	Deliver();
	EXPECT_EQ( heard, std::vector<std::string>{ "B:B" } );
}

} // namespace
} // namespace VPhysX::Test
