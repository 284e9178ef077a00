#include <gtest/gtest.h>

#include <string>

#include "anim_test_util.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine_maps/maps_test_util.h"

using namespace VGE;

namespace {

// How many plain groups, which hold no animation of their own, stand between the map and the
// animated object.
class AnimatedMap : public MapsTest::MapFixture, public ::testing::WithParamInterface<int> {};

} // namespace

// An object whose file record carries a position-x controller moves with the scene's frames:
// loading the map starts each object's self animation, and every map update advances it, also
// deep below objects that hold no animation.
TEST_P( AnimatedMap, ALoadedObjectAnimatesOverTheMapsFrames ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Moving.vmap" );
	VStrongRef<VBasicObj> parent( map );
	std::string path;
	for ( int depth = 0; depth < GetParam(); ++depth ) {
		const std::string name = "Group" + std::to_string( depth );
		parent = Add( parent, name.c_str(), VTransformObj::ClassId() );
		ASSERT_TRUE( parent.IsValid() );
		path += name + "/";
	}
	path += "Mover";
	const VStrongRef<VTransformObj> mover( Add( parent, "Mover", VTransformObj::ClassId() ) );
	ASSERT_TRUE( mover.IsValid() );
	const VStrongRef<VControllernrfLinear> ramp( dynamic_cast<VControllernrfLinear *>( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) ) );
	ASSERT_TRUE( ramp.IsValid() );
	ramp->Insert( 0, 0.0f );
	ramp->Insert( 30, 3.0f );
	ramp->SetTimes( 0, 30, 0 );
	ramp->SetTimeScale( 30.0f );
	mover->SetController( VControllerLink::TypePosX, VStrongRef<VController>( ramp ) );
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );

	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Moving.vmap" );
	ASSERT_TRUE( loaded->LoadFromFile() );
	const VStrongRef<VTransformObj> copy( loaded->FindChildByPath( VString( path.c_str() ) ) );
	ASSERT_TRUE( copy.IsValid() );
	const VStrongRef<VAnimation> self = copy->GetAnimation( Animation_Self );
	ASSERT_TRUE( self.IsValid() );
	EXPECT_EQ( self->GetState(), VAnimation::Playing );
	EXPECT_EQ( self->GetClock().end, 1.0f );

	const float expected[] = { 0.75f, 1.5f, 2.25f, 0.0f, 0.75f };
	for ( float x : expected ) {
		loaded->Update( 0.25f );
		EXPECT_NEAR( copy->GetWorldMatrix().m[12], x, 1e-4f );
	}
}

INSTANTIATE_TEST_SUITE_P( Depths, AnimatedMap, ::testing::Values( 0, 1, 3 ) );
