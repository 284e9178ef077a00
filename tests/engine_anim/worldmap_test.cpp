#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine_maps/maps_test_util.h"

using namespace VGE;

namespace {

class AnimatedMap : public MapsTest::MapFixture {};

} // namespace

// An object whose file record carries a position-x controller moves with the scene's frames:
// loading the map starts each object's self animation, and every map update advances it.
TEST_F( AnimatedMap, ALoadedObjectAnimatesOverTheMapsFrames ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Moving.vmap" );
	const VStrongRef<VTransformObj> mover( Add( VStrongRef<VBasicObj>( map ), "Mover", VTransformObj::ClassId() ) );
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
	const VStrongRef<VTransformObj> copy( loaded->FindChildByPath( VString( "Mover" ) ) );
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
