// Bodies: actors of each type, shapes of each model kind, mass from the shapes, the pose
// flowing both ways each frame, and bodies of a live map that are edited, moved and restored.
#include <chrono>
#include <cmath>
#include <latch>
#include <thread>

#include "common/waituntil.h"
#include "physics/physics_test_util.h"
#include "physics/vphysxpose.h"
#include "vcore/maths/vmathquaternion.h"

namespace VPhysX::Test {
namespace {

using physx::PxVec3;

class Body : public WorldFixture {
protected:
	// The shapes of a kinematic body with these models, once it is in the map's scene.
	std::vector<physx::PxShape *> ShapesOf( std::vector<VPhysicsModel> models ) {
		object = WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Shaped", PhysicsType_Kinematic, std::move( models ), At( 0, 0, 0 ) );
		Deliver();
		physx::PxRigidActor *actor = ActorOf( object );
		EXPECT_NE( actor, nullptr );
		if ( actor == nullptr ) {
			return {};
		}
		EXPECT_EQ( actor->getScene(), SceneOf( map ) );
		std::vector<physx::PxShape *> shapes( actor->getNbShapes() );
		actor->getShapes( shapes.data(), static_cast<physx::PxU32>( shapes.size() ) );
		return shapes;
	}
	size_t LayerComplaints() { return lines.Complaints(); }
	VStrongRef<VTransformObj> object;
};

void ExpectNear( const PxVec3 &got, const PxVec3 &want, float tolerance = 1e-5f ) {
	EXPECT_NEAR( got.x, want.x, tolerance );
	EXPECT_NEAR( got.y, want.y, tolerance );
	EXPECT_NEAR( got.z, want.z, tolerance );
}

// A body joins a scene while another thread holds its object's physics data and then needs
// the SDK lock, as a rebuild does (data, then SDK). Joining reads the models before it takes
// the SDK lock, so the other thread gets it. The waits are bounded: a join that held the SDK
// lock while it waited for the data fails the case instead of hanging it.
TEST_F( Body, JoiningASceneReadsTheDataBeforeTakingTheSdkLock ) {
	const VStrongRef<VTransformObj> loose( VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) ) );
	loose->SetPhysicsType( PhysicsType_Dynamic );
	loose->SetPhysicsVolume( 1.0f );
	loose->AddPhysicsModel( Model( PHYM_BOX, VVector3nrf( 1, 1, 1 ) ) );
	loose->OnPhysicsChanged( true );
	const VStrongRef<VIPhysicsObj> body = loose->GetBody();
	ASSERT_TRUE( body.IsValid() );
	VMutex &sdkLock = backEnd->GetSdk()->GetLock();
	std::latch dataHeld( 1 );
	bool sdkTaken = false;
	std::thread holder( [&] {
		VMutexLock hold( loose->GetPhysicsLock() );
		dataHeld.count_down();
		// a join that takes the SDK lock first has it by the end of this wait
		(void)VGE::Test::WaitUntil(
			[&] {
			if ( !sdkLock.TryLock() ) {
				return true;
			}
			sdkLock.Unlock();
			return false;
			},
			VGE::Test::kBlockedFor );
		sdkTaken = VGE::Test::WaitUntil( [&] { return sdkLock.TryLock(); }, std::chrono::seconds( 2 ) );
		if ( sdkTaken ) {
			sdkLock.Unlock();
		}
	} );
	dataHeld.wait();
	body->AddToScene( loose.Get(), loose.Get(), map.Get() );
	holder.join();
	EXPECT_TRUE( sdkTaken ) << "the join held the SDK lock while it waited for the object's data";
	physx::PxRigidActor *actor = ActorOf( loose );
	ASSERT_NE( actor, nullptr );
	EXPECT_EQ( actor->getScene(), SceneOf( map ) );
	EXPECT_EQ( actor->getNbShapes(), 1u );
}

TEST_F( Body, SphereBoxAndCapsuleShapes ) {
	VPhysicsModel moved = Model( PHYM_SPHERE, VVector3nrf( 0.5f, 9, 9 ) );
	moved.localMatrix = At( 1, 2, 3 );
	const auto shapes = ShapesOf( { moved, Model( PHYM_BOX, VVector3nrf( 2, 4, 6 ) ), Model( PHYM_CAPSULE, VVector3nrf( 0.5f, 7, 2 ) ) } );
	ASSERT_EQ( shapes.size(), 3u );

	physx::PxSphereGeometry sphere;
	ASSERT_TRUE( shapes[0]->getSphereGeometry( sphere ) );
	EXPECT_EQ( sphere.radius, 0.5f );
	ExpectNear( shapes[0]->getLocalPose().p, PxVec3( 1, 2, 3 ) );

	physx::PxBoxGeometry box;
	ASSERT_TRUE( shapes[1]->getBoxGeometry( box ) );
	EXPECT_EQ( box.halfExtents, PxVec3( 1, 2, 3 ) );

	// the capsule's core runs from the model's origin 2 along its Z
	physx::PxCapsuleGeometry capsule;
	ASSERT_TRUE( shapes[2]->getCapsuleGeometry( capsule ) );
	EXPECT_EQ( capsule.radius, 0.5f );
	EXPECT_EQ( capsule.halfHeight, 1.0f );
	const physx::PxTransform pose = shapes[2]->getLocalPose();
	ExpectNear( pose.transform( PxVec3( -1, 0, 0 ) ), PxVec3( 0, 0, 0 ) );
	ExpectNear( pose.transform( PxVec3( 1, 0, 0 ) ), PxVec3( 0, 0, 2 ) );
	EXPECT_EQ( LayerComplaints(), 0u );
}

TEST_F( Body, UnsupportedModelsWarnOnceEachAndUnknownOnesAreSilent ) {
	const auto shapes = ShapesOf( { Model( PHYM_CUSTOM ), Model( PHYM_CONCAVE ), Model( 99 ), Model( PHYM_SPHERE ) } );
	EXPECT_EQ( shapes.size(), 1u );
	for ( const char *kind : { "PHYM_CUSTOM", "PHYM_CONCAVE" } ) {
		const auto warned = lines.With( std::string( kind ) + " not supported!" );
		ASSERT_EQ( warned.size(), 1u ) << kind;
		EXPECT_EQ( warned[0].first, 2 );
		EXPECT_EQ( warned[0].second.rfind( "physics_obj:", 0 ), 0u ) << warned[0].second;
		EXPECT_NE( warned[0].second.find( " VPhysX::VPhysXObj::CreateShape " ), std::string::npos ) << warned[0].second;
	}
	EXPECT_EQ( lines.Take().size(), 2u );
}

// Mass: the data's mass when built, then density (the volume) x the shapes' volume once the
// first scene adds it; static actors have none; a body without a density (volume 0) keeps its
// mass and asks the SDK for nothing.
TEST_F( Body, MassComesFromTheShapesOnceInAScene ) {
	const VStrongRef<VBasicObj> mapRoot( map );
	const auto box = Model( PHYM_BOX );
	const VStrongRef<VTransformObj> added = WorldFixture::Body( mapRoot, "Added", PhysicsType_Dynamic, { box }, At( 0, 0, 0 ), 2.0f );
	added->SetPhysicsMass( 5.0f );
	added->OnPhysicsChanged( true );
	ASSERT_NE( ActorOf( added ), nullptr );
	EXPECT_EQ( ActorOf( added )->isRigidBody()->getMass(), 5.0f );

	const VStrongRef<VTransformObj> loose( VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) ) );
	loose->SetPhysicsType( PhysicsType_Dynamic );
	loose->SetPhysicsMass( 5.0f );
	loose->SetPhysicsVolume( 2.0f );
	loose->AddPhysicsModel( box );
	loose->OnPhysicsChanged( true );
	const VStrongRef<VTransformObj> ground = WorldFixture::Body( mapRoot, "Ground", PhysicsType_Static, { box }, At( 0, 0, -5 ), 2.0f );
	const VStrongRef<VTransformObj> empty = WorldFixture::Body( mapRoot, "Empty", PhysicsType_Dynamic, { box }, At( 5, 0, 0 ), 0.0f );
	empty->SetPhysicsMass( 3.0f );
	empty->OnPhysicsChanged( true );
	const VStrongRef<VTransformObj> none = WorldFixture::Body( mapRoot, "None", PhysicsType_None, { box }, At( 9, 0, 0 ) );
	Deliver();

	EXPECT_FLOAT_EQ( ActorOf( added )->isRigidBody()->getMass(), 2.0f );
	EXPECT_EQ( ActorOf( loose )->isRigidBody()->getMass(), 5.0f ) << "never added to a scene";
	ASSERT_NE( ActorOf( ground ), nullptr );
	EXPECT_EQ( ActorOf( ground )->isRigidBody(), nullptr );
	EXPECT_EQ( ActorOf( ground )->getScene(), SceneOf( map ) );
	EXPECT_EQ( ActorOf( empty )->isRigidBody()->getMass(), 3.0f );
	EXPECT_EQ( lines.Complaints(), 0u ) << "no mass is asked for from the density 0";
	EXPECT_FALSE( none->GetBody().IsValid() );

	// a type set to None keeps the body without an actor
	added->SetPhysicsType( PhysicsType_None );
	EXPECT_TRUE( added->GetBody().IsValid() );
	EXPECT_EQ( ActorOf( added ), nullptr );
	added->AddBodyToScene( VStrongRef<VPhysicsScene>( map ) );
	added->SyncBody();
	EXPECT_EQ( SceneOf( map )->getNbActors( physx::PxActorTypeSelectionFlags( physx::PxU16( 3 ) ) ), 2u ) << "the ground and the empty one";
}

// A second AddToScene builds nothing and adds nothing; a new map's scene takes the actor over.
TEST_F( Body, AddingTwiceBuildsOnceAndAnotherMapTakesTheActorOver ) {
	const VStrongRef<VTransformObj> ball =
		WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Ball", PhysicsType_Dynamic, { Model( PHYM_SPHERE ) }, At( 0, 0, 0 ) );
	Deliver();
	physx::PxRigidActor *actor = ActorOf( ball );
	ASSERT_NE( actor, nullptr );
	ball->AddBodyToScene( VStrongRef<VPhysicsScene>( map ) );
	EXPECT_EQ( actor->getNbShapes(), 1u );
	EXPECT_EQ( SceneOf( map )->getNbActors( physx::PxActorTypeSelectionFlags( physx::PxU16( 3 ) ) ), 1u );

	const VStrongRef<VWorldMap> other = NewMap( "/data/Maps/Other.vmap" );
	ball->RemoveFromParent();
	ASSERT_TRUE( VStrongRef<VBasicObj>( other )->AddChildObj( VStrongRef<VBasicObj>( ball ) ) );
	Deliver();
	EXPECT_EQ( actor->getScene(), SceneOf( other ) );
	EXPECT_EQ( actor->getNbShapes(), 1u );
	EXPECT_EQ( LayerComplaints(), 0u );
}

// A delete undone before the next update: the restored object goes on simulating.
TEST_F( Body, AnUndoneDeleteKeepsSimulating ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	const VStrongRef<VTransformObj> ball =
		WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Ball", PhysicsType_Dynamic, { Model( PHYM_SPHERE ) }, At( 0, 0, 10 ) );
	Deliver();
	map->RemoveChildObj( VStrongRef<VBasicObj>( ball ) );
	ASSERT_TRUE( VStrongRef<VBasicObj>( map )->AddChildObj( VStrongRef<VBasicObj>( ball ) ) );
	for ( int i = 0; i < 30; ++i ) {
		Frame();
	}
	EXPECT_EQ( ActorOf( ball )->getScene(), SceneOf( map ) );
	EXPECT_LT( Position( ball ).z, 9.0f ) << "it fell";
	EXPECT_EQ( LayerComplaints(), 0u );

	// a delete that stays takes the body out at the next update
	map->RemoveChildObj( VStrongRef<VBasicObj>( ball ) );
	Frame();
	EXPECT_EQ( ActorOf( ball )->getScene(), nullptr );
}

// A body at rest, which a frame otherwise leaves alone, still answers what happens to its
// object: moved by its owner, it is placed where the object now stands; under a parent that
// moves or under a new parent, it stays where it is in the world and its object's transform is
// written relative to the new parent matrix.
// clang-format off
struct RestingCase {
	const char *name;
	int change;   // 0 the object moved, 1 its parent moved, 2 it moved to another parent
	PxVec3 bodyAfter;
	PxVec3 objectAfter;
};
// clang-format on

class RestingBody : public Body, public ::testing::WithParamInterface<RestingCase> {};

TEST_P( RestingBody, AnswersWhatHappensToItsObject ) {
	const RestingCase &c = GetParam();
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> first( mapRoot->CreateChildObj( VString( "First" ), VTransformObj::ClassId() ) );
	const VStrongRef<VTransformObj> second( mapRoot->CreateChildObj( VString( "Second" ), VTransformObj::ClassId() ) );
	first->SetTransformMatrix( At( 0, 2, 0 ) );
	second->SetTransformMatrix( At( 10, 0, 0 ) );
	const VStrongRef<VTransformObj> crate =
		WorldFixture::Body( VStrongRef<VBasicObj>( first ), "Crate", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 1, 0, 3 ) );
	Deliver();
	physx::PxRigidDynamic *actor = ActorOf( crate )->isRigidDynamic();
	ASSERT_NE( actor, nullptr );
	actor->putToSleep();
	for ( int i = 0; i < 3; ++i ) {
		Frame();
	}
	ExpectNear( actor->getGlobalPose().p, PxVec3( 1, 2, 3 ) );
	switch ( c.change ) {
	case 0:
		crate->SetTransformMatrix( At( 4, 0, 3 ) );
		break;
	case 1:
		first->SetTransformMatrix( At( 0, 7, 0 ) );
		break;
	default:
		ASSERT_TRUE( VStrongRef<VBasicObj>( second )->AddChildObj( VStrongRef<VBasicObj>( crate ) ) );
		break;
	}
	for ( int i = 0; i < 3; ++i ) {
		Frame();
	}
	ExpectNear( actor->getGlobalPose().p, c.bodyAfter );
	ExpectNear( PxVec3( Position( crate ).x, Position( crate ).y, Position( crate ).z ), c.objectAfter );
}

INSTANTIATE_TEST_SUITE_P( Changes, RestingBody,
	::testing::Values( RestingCase{ "ObjectMoved", 0, PxVec3( 4, 2, 3 ), PxVec3( 4, 2, 3 ) },
		RestingCase{ "ParentMoved", 1, PxVec3( 1, 2, 3 ), PxVec3( 1, 2, 3 ) },
		RestingCase{ "NewParent", 2, PxVec3( 1, 2, 3 ), PxVec3( 1, 2, 3 ) } ),
	[]( const ::testing::TestParamInfo<RestingCase> &info ) { return std::string( info.param.name ); } );

// A body rebuilt in a live map (a type change, an edit) goes back into its scene.
TEST_F( Body, ARebuiltBodyStaysInItsScene ) {
	const VStrongRef<VTransformObj> crate =
		WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Crate", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 3 ), 3.0f );
	Deliver();
	crate->SetPhysicsType( PhysicsType_Kinematic );
	physx::PxRigidActor *actor = ActorOf( crate );
	ASSERT_NE( actor, nullptr );
	EXPECT_EQ( actor->getScene(), SceneOf( map ) );
	EXPECT_EQ( actor->getNbShapes(), 1u );
	EXPECT_TRUE( actor->isRigidDynamic()->getRigidDynamicFlags().isSet( physx::PxRigidDynamicFlag::eKINEMATIC ) );
	EXPECT_FLOAT_EQ( actor->isRigidBody()->getMass(), 3.0f );
	ExpectNear( actor->getGlobalPose().p, PxVec3( 0, 0, 3 ) );
	crate->SetPhysicsType( PhysicsType_Static );
	EXPECT_EQ( ActorOf( crate )->getScene(), SceneOf( map ) );
	EXPECT_EQ( SceneOf( map )->getNbActors( physx::PxActorTypeSelectionFlags( physx::PxU16( 3 ) ) ), 1u );
	EXPECT_EQ( backEnd->GetPhysics()->getNbActors(), 1u );
	EXPECT_EQ( LayerComplaints(), 0u );
}

// A body rebuilt after a step moved it and before its pose was exchanged (an edit between the
// two) starts from its object, and the exchange leaves the object there: the step moved the
// actor that is gone.
TEST_F( Body, ABodyRebuiltBetweenAStepAndTheExchangeKeepsItsObjectsPlace ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	const VStrongRef<VTransformObj> crate =
		WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Crate", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 10 ) );
	Deliver();
	for ( int i = 0; i < 5; ++i ) {
		Frame();
	}
	const float before = Position( crate ).z;
	ASSERT_LT( before, 10.0f ) << "it fell";
	map->Simulate( 0.25f );
	crate->OnPhysicsChanged( true );
	crate->SyncBody();
	crate->UpdateWorldMatrices();
	EXPECT_FLOAT_EQ( Position( crate ).z, before );
	ExpectNear( ActorOf( crate )->getGlobalPose().p, PxVec3( 0, 0, before ) );
	EXPECT_EQ( LayerComplaints(), 0u );
}

// A body made before the tree's matrices are updated (a map loading, a parent just moved)
// starts where the next update will put its object.
TEST_F( Body, ABodyStartsAtItsObjectsPlaceInTheTree ) {
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> parent( mapRoot->CreateChildObj( VString( "Parent" ), VTransformObj::ClassId() ) );
	VQuaternionnrf quarter;
	quarter.FromAxisAngle( VVector4nrf( 0, 0, 1, 3.14159265f / 2 ) );
	const VMatrixT4nrf placed = MultiplyMatrices( quarter.ToMatrix(), At( 10, 0, 0 ) );
	parent->SetTransformMatrix( placed );
	VVector3nrf where;
	placed.TransformCoord( where, VVector3nrf( 1, 0, 5 ) );
	const VStrongRef<VTransformObj> child =
		WorldFixture::Body( VStrongRef<VBasicObj>( parent ), "Child", PhysicsType_Kinematic, { Model( PHYM_BOX ) }, At( 1, 0, 5 ) );
	ExpectNear( ActorOf( child )->getGlobalPose().p, PxVec3( where.x, where.y, where.z ), 1e-4f );
	EXPECT_NEAR( where.x, 10.0f, 1e-4f );
	EXPECT_NEAR( std::fabs( where.y ), 1.0f, 1e-4f ) << "turned a quarter";

	const VStrongRef<VTransformObj> free =
		WorldFixture::Body( VStrongRef<VBasicObj>( parent ), "Free", PhysicsType_Kinematic, { Model( PHYM_BOX ) }, At( 1, 0, 5 ) );
	free->SetFlags( VBasicObj::DiscardParentPosition );
	free->OnPhysicsChanged( true );
	ExpectNear( ActorOf( free )->getGlobalPose().p, PxVec3( 1, 0, 5 ), 1e-4f );

	Frame();
	ExpectNear( PxVec3( Position( child ).x, Position( child ).y, Position( child ).z ), PxVec3( where.x, where.y, where.z ), 1e-4f );
	ExpectNear( PxVec3( Position( free ).x, Position( free ).y, Position( free ).z ), PxVec3( 1, 0, 5 ), 1e-4f );
}

TEST_F( Body, AKinematicBodyFollowsItsObject ) {
	const VStrongRef<VTransformObj> mover =
		WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Mover", PhysicsType_Kinematic, { Model( PHYM_BOX ) }, At( 0, 0, 0 ) );
	Deliver();
	VMatrixT4nrf turned;
	turned.SetIdentity();
	VQuaternionnrf quarter;
	quarter.FromAxisAngle( VVector4nrf( 0, 0, 1, 3.14159265f / 2 ) );
	turned = MultiplyMatrices( quarter.ToMatrix(), At( 3, 4, 5 ) );
	mover->SetTransformMatrix( turned );
	Frame();
	Frame();
	const physx::PxTransform pose = ActorOf( mover )->getGlobalPose();
	ExpectNear( pose.p, PxVec3( 3, 4, 5 ), 1e-4f );
	// the body turns points as the object's matrix does
	VVector3nrf expected;
	turned.TransformCoord( expected, VVector3nrf( 1, 0, 0 ) );
	ExpectNear( pose.transform( PxVec3( 1, 0, 0 ) ), PxVec3( expected.x, expected.y, expected.z ), 1e-4f );
}

// The simulated pose is written as the object's transform relative to its parent; scale goes.
TEST_F( Body, ADynamicBodyWritesItsPoseRelativeToItsParent ) {
	const VStrongRef<VTransformObj> parent( VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Parent" ), VTransformObj::ClassId() ) );
	parent->SetTransformMatrix( At( 10, 0, 0 ) );
	VMatrixT4nrf scaled;
	scaled.Scale( VVector3nrf( 2, 2, 2 ) );
	const VStrongRef<VTransformObj> child = WorldFixture::Body( VStrongRef<VBasicObj>( parent ), "Child", PhysicsType_Dynamic,
		{ Model( PHYM_SPHERE ) }, MultiplyMatrices( scaled, At( 0, 0, 5 ) ) );
	Deliver();
	physx::PxRigidActor *actor = ActorOf( child );
	ASSERT_NE( actor, nullptr );
	actor->setGlobalPose( physx::PxTransform( PxVec3( 10, 0, 5 ) ) );
	Frame();
	const VMatrixT4nrf local = child->GetTransformMatrix();
	EXPECT_NEAR( local.m[12], 0.0f, 1e-4f );
	EXPECT_NEAR( local.m[13], 0.0f, 1e-4f );
	EXPECT_NEAR( local.m[14], 5.0f, 1e-4f );
	for ( int row = 0; row < 3; ++row ) {
		const float length = std::sqrt( local.m[4 * row] * local.m[4 * row] + local.m[4 * row + 1] * local.m[4 * row + 1] +
										local.m[4 * row + 2] * local.m[4 * row + 2] );
		EXPECT_NEAR( length, 1.0f, 1e-5f ) << "row " << row;
	}
	const VVector3nrf world = Position( child );
	EXPECT_NEAR( world.x, 10.0f, 1e-4f );
	EXPECT_NEAR( world.z, 5.0f, 1e-4f );
}

} // namespace
} // namespace VPhysX::Test
