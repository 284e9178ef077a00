#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "world_test_util.h"

using namespace VGE;
using namespace VGE::WorldTest;

namespace {

// A small family of classes for a factory of their own.
class Shape : public VGeneralObj {
public:
	VGE_CLASS_ID( Shape )
	explicit Shape( VWeakRef<VWorld> world ) : world( std::move( world ) ) {}
	VWeakRef<VWorld> world;
};

class Circle : public Shape {
public:
	VGE_CLASS_ID( Circle )
	using Shape::Shape;
};

class Square : public Shape {
public:
	VGE_CLASS_ID( Square )
	using Shape::Shape;
};

// A world with a factory of shapes; a square's constructor makes a circle through the same
// factory, as a scene object may while it is being created.
class ShapeWorld : public VWorld, public VWorld_Factory<Shape> {
public:
	ShapeWorld() : VWorld( VString( "/tmp/velmor-world-root" ), {}, {} ) {}
	VWorld_Factory<Shape> &Shapes() { return *this; }
};

class Composite : public Shape {
public:
	VGE_CLASS_ID( Composite )
	explicit Composite( VWeakRef<VWorld> world ) : Shape( world ) {
		const VStrongRef<ShapeWorld> owner( world.Lock() );
		if ( owner.IsValid() ) {
			inner.Reset( owner->Shapes().Create( Circle::ClassId() ) );
		}
	}
	VStrongRef<Shape> inner;
};

TEST( WorldFactory, CreatesRegisteredClassesByKeyWithTheWorld ) {
	const VStrongRef<ShapeWorld> world( new ShapeWorld() );
	VWorld_Factory<Shape> &factory = world->Shapes();
	EXPECT_TRUE( factory.Register( Circle::ClassId(), &VWorld_Factory<Shape>::Make<Circle> ) );
	EXPECT_TRUE( factory.Register( Composite::ClassId(), &VWorld_Factory<Shape>::Make<Composite> ) );

	Shape *made = factory.Create( Circle::ClassId() );
	ASSERT_NE( made, nullptr );
	EXPECT_FALSE( made->LockSelf().IsValid() ) << "nobody owns the object before the caller's first reference";
	const VStrongRef<Shape> owned( made );
	EXPECT_TRUE( owned->LockSelf().IsValid() );
	EXPECT_EQ( owned->GetClassId(), Circle::ClassId() );
	EXPECT_TRUE( owned->world == world );

	EXPECT_EQ( factory.Create( Square::ClassId() ), nullptr );
	EXPECT_EQ( factory.Create( 0 ), nullptr );

	// a constructor may create through the same factory on the same thread
	const VStrongRef<Shape> composite( factory.Create( Composite::ClassId() ) );
	ASSERT_TRUE( composite.IsValid() );
	const VStrongRef<Composite> asComposite( composite );
	ASSERT_TRUE( asComposite.IsValid() );
	ASSERT_TRUE( asComposite->inner.IsValid() );
	EXPECT_EQ( asComposite->inner->GetClassId(), Circle::ClassId() );

	// registering a key again keeps one entry, with the second function
	EXPECT_TRUE( factory.Register( Circle::ClassId(), &VWorld_Factory<Shape>::Make<Square> ) );
	const VStrongRef<Shape> replaced( factory.Create( Circle::ClassId() ) );
	EXPECT_EQ( replaced->GetClassId(), Square::ClassId() );
	std::vector<uint64_t> keys;
	factory.ForEachKey( [&]( uint64_t key ) { keys.push_back( key ); } );
	EXPECT_EQ( keys.size(), 2u );
}

TEST( WorldFactory, AFactoryOutsideAWorldHandsAnEmptyWorld ) {
	const VStrongRef<VWorld_Factory<Shape>> factory( new VWorld_Factory<Shape>() );
	factory->Register( Circle::ClassId(), &VWorld_Factory<Shape>::Make<Circle> );
	const VStrongRef<Shape> made( factory->Create( Circle::ClassId() ) );
	ASSERT_TRUE( made.IsValid() );
	EXPECT_TRUE( made->world.IsExpired() );
}

// Keys that name no class make nothing in the world's own tables, whatever classes the
// families have registered so far (each class is checked where it is written).
TEST( WorldFactory, TheWorldsTablesMakeNothingForKeysWithoutAClass ) {
	const VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-world-root" ), {}, {} ) );
	std::vector<uint64_t> sceneKeys;
	world->GetFactory<VBasicObj>().ForEachKey( [&]( uint64_t key ) { sceneKeys.push_back( key ); } );
	EXPECT_EQ( std::count( sceneKeys.begin(), sceneKeys.end(), MakeClassId( "VWorldMap" ) ), 0 ) << "world maps come from their registry";
	EXPECT_EQ( world->GetFactory<VBasicObj>().Create( MakeClassId( "VWorldMap" ) ), nullptr );
	EXPECT_EQ( world->GetFactory<VBasicObj>().Create( MakeClassId( "VNoSuchObj" ) ), nullptr );
	EXPECT_EQ( world->CreateController( MakeClassId( "VNoSuchController" ) ), nullptr );
}

} // namespace
