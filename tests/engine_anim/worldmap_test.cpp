#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A map whose one object binds no controller link.
// clang-format off
class StillMap : public MapsTest::MapFixture {
protected:
	// The saved map "Still" loaded again, and beside it an object made in a map of its own that
	// plays a self animation given as a record: the two should read alike after the same frames.
	struct Twins {
		VStrongRef<VWorldMap>	loaded;
		VStrongRef<VBasicObj>	still;
		VStrongRef<VWorldMap>	other;
		VStrongRef<VBasicObj>	made;
	};
	// clang-format on
	void SaveStill() {
		const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Still.vmap" );
		ASSERT_TRUE( Add( VStrongRef<VBasicObj>( map ), "Still", VTransformObj::ClassId() ).IsValid() );
		ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	void MakeTwins( Twins &twins ) {
		twins.loaded = NewMap( "/data/Maps/Still.vmap" );
		ASSERT_TRUE( twins.loaded->LoadFromFile() );
		twins.still = twins.loaded->FindChildByPath( VString( "Still" ) );
		ASSERT_TRUE( twins.still.IsValid() );
		twins.other = NewMap( "/data/Maps/Made.vmap" );
		twins.made = Add( VStrongRef<VBasicObj>( twins.other ), "Made", VTransformObj::ClassId() );
		ASSERT_TRUE( twins.made.IsValid() );
		ASSERT_TRUE( twins.made->AddAnimation( Animation_Self ) );
		twins.made->PlayAnimation( Animation_Self, 1.0f );
	}
};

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
	const VStrongRef<VControllernrfLinear> ramp(
		dynamic_cast<VControllernrfLinear *>( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) ) );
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

// An object a map loads without any link plays its self animation from the first frame on, as
// one given the record by AddAnimation and PlayAnimation does: whatever is asked of the loaded
// object's animations after a series of frames, the answer matches the made one's.
TEST_F( StillMap, ALoadedObjectWithoutLinksPlaysItsSelfAnimationAsAMadeRecordDoes ) {
	ASSERT_NO_FATAL_FAILURE( SaveStill() );

	struct Case {
		const char *name;
		std::vector<float> frames;
		const char *ask; // what is done with the animations after the frames
	};
	const Case cases[] = {
		{ "no frame", {}, "get" },
		{ "frames forward", { 0.25f, 0.5f }, "get" },
		{ "a frame backward", { -0.5f }, "get" },
		{ "backward, then forward short of the start", { -0.5f, 0.25f }, "get" },
		{ "backward, then past the start", { -0.5f, 0.75f }, "get" },
		{ "stopped, then advanced", { -0.5f }, "stop" },
		{ "played again at another speed", { -0.5f }, "play" },
		{ "removed", { -0.25f }, "remove" },
		{ "added again", { -0.25f }, "add" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		Twins twins;
		ASSERT_NO_FATAL_FAILURE( MakeTwins( twins ) );
		const VStrongRef<VBasicObj> &still = twins.still;
		const VStrongRef<VBasicObj> &made = twins.made;

		for ( const VStrongRef<VBasicObj> &object : { still, made } ) {
			for ( float seconds : c.frames ) {
				object->AdvanceAnimations( seconds );
			}
			const std::string ask = c.ask;
			if ( ask == "stop" ) {
				object->StopAnimation( Animation_Self );
				object->AdvanceAnimations( 1.0f );
			} else if ( ask == "play" ) {
				object->PlayAnimation( Animation_Self, 2.0f );
				object->AdvanceAnimations( -0.25f );
			} else if ( ask == "remove" ) {
				EXPECT_TRUE( object->RemoveAnimation( Animation_Self ) );
				EXPECT_FALSE( object->RemoveAnimation( Animation_Self ) );
			} else if ( ask == "add" ) {
				EXPECT_TRUE( object->AddAnimation( Animation_Self ) );
				object->AdvanceAnimations( -0.25f );
			}
		}
		const VStrongRef<VAnimation> got = still->GetAnimation( Animation_Self );
		const VStrongRef<VAnimation> want = made->GetAnimation( Animation_Self );
		ASSERT_EQ( got.IsValid(), want.IsValid() );
		if ( !want.IsValid() ) {
			continue;
		}
		EXPECT_EQ( got->GetState(), want->GetState() );
		EXPECT_EQ( got->GetSpeed(), want->GetSpeed() );
		EXPECT_EQ( got->GetClock().loops, want->GetClock().loops );
		EXPECT_EQ( got->GetClock().start, want->GetClock().start );
		EXPECT_EQ( got->GetClock().end, want->GetClock().end );
		EXPECT_EQ( got->GetClock().time, want->GetClock().time );
		EXPECT_EQ( got->GetEntries().GetCount(), 0u );
	}
}

// The map's frames move a loaded object's self animation whether it is kept as a record or as the
// object's own clock: after the same frames the clock reads as a made record's does. A clock
// without keys stays at its start going forward, so the frames here run backward.
TEST_F( StillMap, TheMapsFramesMoveTheSelfAnimationOfAnObjectWithoutLinks ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Still.vmap" );
	ASSERT_TRUE( Add( VStrongRef<VBasicObj>( map ), "Still", VTransformObj::ClassId() ).IsValid() );
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Still.vmap" );
	ASSERT_TRUE( loaded->LoadFromFile() );
	const VStrongRef<VWorldMap> other = NewMap( "/data/Maps/Made.vmap" );
	const VStrongRef<VBasicObj> made = Add( VStrongRef<VBasicObj>( other ), "Made", VTransformObj::ClassId() );
	ASSERT_TRUE( made.IsValid() );
	ASSERT_TRUE( made->AddAnimation( Animation_Self ) );
	made->PlayAnimation( Animation_Self, 1.0f );
	for ( float seconds : { -0.25f, -0.5f } ) {
		loaded->Update( seconds );
		other->Update( seconds );
	}
	const VStrongRef<VBasicObj> still = loaded->FindChildByPath( VString( "Still" ) );
	ASSERT_TRUE( still.IsValid() );
	const VStrongRef<VAnimation> got = still->GetAnimation( Animation_Self );
	const VStrongRef<VAnimation> want = made->GetAnimation( Animation_Self );
	ASSERT_TRUE( got.IsValid() && want.IsValid() );
	EXPECT_NE( want->GetClock().time, 0.0f );
	EXPECT_EQ( got->GetClock().time, want->GetClock().time );
}

// A frame lists an object whose self animation is kept as its own clock only when advancing that
// clock would move it: one standing at its start stays there going forward, and leaving it out
// changes nothing a later read shows, while one moved back by an earlier frame, or any backward
// frame, must still be listed.
TEST_F( StillMap, AFrameListsAnObjectsOwnClockOnlyWhenTheFrameMovesIt ) {
	struct Case {
		std::vector<float> frames; // before the frame that is looked at
		float next;
		bool listed;
	};
	const Case cases[] = {
		{ {}, 0.016f, false },
		{ {}, 0.0f, false },
		{ { 0.25f, 0.5f }, 0.016f, false },
		{ {}, -0.125f, true },
		{ { -0.5f }, 0.25f, true },
		{ { -0.5f, 0.25f }, 0.125f, true },
		{ { -0.5f, 0.75f }, 0.125f, false },
	};
	ASSERT_NO_FATAL_FAILURE( SaveStill() );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.frames.size() << " frames, then " << c.next );
		Twins twins;
		ASSERT_NO_FATAL_FAILURE( MakeTwins( twins ) );
		for ( float seconds : c.frames ) {
			twins.loaded->Update( seconds );
			twins.other->Update( seconds );
		}
		std::vector<VStrongRef<VBasicObj>> listed;
		twins.loaded->CollectAnimated( listed, c.next );
		ASSERT_EQ( listed.size(), c.listed ? 1u : 0u );
		if ( c.listed ) {
			EXPECT_EQ( listed[0].Get(), twins.still.Get() );
		}
		twins.loaded->Update( c.next );
		twins.other->Update( c.next );
		const VStrongRef<VAnimation> got = twins.still->GetAnimation( Animation_Self );
		const VStrongRef<VAnimation> want = twins.made->GetAnimation( Animation_Self );
		ASSERT_TRUE( got.IsValid() && want.IsValid() );
		EXPECT_EQ( got->GetClock().time, want->GetClock().time );
		EXPECT_EQ( got->GetClock().loops, want->GetClock().loops );
		EXPECT_EQ( got->GetState(), want->GetState() );
	}
}

// A map skips its walk for animations while no object of the process has anything a frame
// would move. Each way an object comes to have something is still heard by the next frame, the
// object being the only one, and nothing is left counted once the objects are gone.
TEST_F( StillMap, AnObjectIsAdvancedHoweverItCameToHoldAnimations ) {
	ASSERT_NO_FATAL_FAILURE( SaveStill() );
	const auto withRamp = [this]( const VStrongRef<VWorldMap> &map ) {
		const VStrongRef<VTransformObj> mover( Add( VStrongRef<VBasicObj>( map ), "Mover", VTransformObj::ClassId() ) );
		const VStrongRef<VControllernrfLinear> ramp(
			dynamic_cast<VControllernrfLinear *>( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) ) );
		if ( !mover.IsValid() || !ramp.IsValid() ) {
			return VStrongRef<VTransformObj>();
		}
		ramp->Insert( 0, 0.0f );
		ramp->Insert( 30, 3.0f );
		ramp->SetTimes( 0, 30, 0 );
		ramp->SetTimeScale( 30.0f );
		mover->SetController( VControllerLink::TypePosX, VStrongRef<VController>( ramp ) );
		return mover;
	};
	struct Case {
		const char *name;
		std::vector<const char *> steps; // done to the object with the ramp before the frames
	};
	const Case cases[] = {
		{ "added and played", { "add", "play" } },
		{ "removed, then added again", { "add", "remove", "add", "play" } },
		{ "reset, then added", { "add", "reset", "ramp", "add", "play" } },
		{ "added after another object with animations went", { "other", "add", "play" } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		EXPECT_FALSE( VBasicObj::AnyAnimationMoves( 0.25f ) ) << "nothing of an earlier case is left counted";
		const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Moving.vmap" );
		VStrongRef<VTransformObj> mover = withRamp( map );
		ASSERT_TRUE( mover.IsValid() );
		for ( const std::string step : c.steps ) {
			if ( step == "add" ) {
				ASSERT_TRUE( mover->AddAnimation( Animation_Local ) );
			} else if ( step == "play" ) {
				mover->PlayAnimation( Animation_Local, 1.0f );
			} else if ( step == "remove" ) {
				ASSERT_TRUE( mover->RemoveAnimation( Animation_Local ) );
			} else if ( step == "reset" ) {
				ASSERT_TRUE( mover->ResetData() );
				VStrongRef<VBasicObj>( map )->RemoveChildObj( VStrongRef<VBasicObj>( mover ) );
			} else if ( step == "ramp" ) {
				mover = withRamp( map );
				ASSERT_TRUE( mover.IsValid() );
			} else if ( step == "other" ) {
				VStrongRef<VBasicObj> other = Add( VStrongRef<VBasicObj>( map ), "Other", VTransformObj::ClassId() );
				ASSERT_TRUE( other.IsValid() && other->AddAnimation( Animation_Local ) );
				VStrongRef<VBasicObj>( map )->RemoveChildObj( other );
				other.Release();
			}
		}
		for ( float x : { 0.75f, 1.5f } ) {
			map->Update( 0.25f );
			EXPECT_NEAR( mover->GetWorldMatrix().m[12], x, 1e-4f );
		}
	}
	EXPECT_FALSE( VBasicObj::AnyAnimationMoves( 0.25f ) );

	// a loaded object's own clock, moved back by a backward frame, moves on forward frames as a
	// made record moved by the same frames does
	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Still.vmap" );
	ASSERT_TRUE( loaded->LoadFromFile() );
	const VStrongRef<VBasicObj> still = loaded->FindChildByPath( VString( "Still" ) );
	ASSERT_TRUE( still.IsValid() );
	EXPECT_FALSE( VBasicObj::AnyAnimationMoves( 0.25f ) ) << "a clock at its start stays there going forward";
	EXPECT_TRUE( VBasicObj::AnyAnimationMoves( -0.25f ) );
	const float frames[] = { -0.5f, 0.25f, 0.125f };
	for ( float seconds : frames ) {
		loaded->Update( seconds );
	}
	const VStrongRef<VWorldMap> other = NewMap( "/data/Maps/Made.vmap" );
	const VStrongRef<VBasicObj> made = Add( VStrongRef<VBasicObj>( other ), "Made", VTransformObj::ClassId() );
	ASSERT_TRUE( made.IsValid() && made->AddAnimation( Animation_Self ) );
	made->PlayAnimation( Animation_Self, 1.0f );
	for ( float seconds : frames ) {
		made->AdvanceAnimations( seconds );
	}
	const VStrongRef<VAnimation> got = still->GetAnimation( Animation_Self );
	const VStrongRef<VAnimation> want = made->GetAnimation( Animation_Self );
	ASSERT_TRUE( got.IsValid() && want.IsValid() );
	EXPECT_NE( want->GetClock().time, 0.0f );
	EXPECT_EQ( got->GetClock().time, want->GetClock().time );
}
