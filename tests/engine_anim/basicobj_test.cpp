/*
 * Tests how scene objects save, load, copy and play their controllers. The fixture supplies a
 * world, named objects and a linear position ramp; the tests attach ramps by link type, pass
 * records through memory, then look at the controllers, the links built from them and the
 * animations that bind those links. Playback follows one path throughout: set a controller, add an
 * animation by name, play it, advance it in seconds and read the object's matrix or the
 * animation's clock. The last two tests damage a saved record and expect the load to stop at the
 * damaged entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim_test_util.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/world/vworld.h"
#include "engine_world/world_test_util.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::AnimTest;
using namespace VGE::FilesTest;

namespace {

class AnimatedObjects : public WorldTest::CoreLogFixture {
protected:
	template <typename T = VTransformObj>
	VStrongRef<T> NewObj( const char *objName ) {
		const VStrongRef<T> obj( new T( VWeakRef<VWorld>( world ) ) );
		obj->SetName( VString( objName ) );
		return obj;
	}

	// Position-x keys (0: 0) and (48: 48) at 24 key units per second.
	VStrongRef<VController> Ramp( const char *className = "VControllernrfLinear_PosX", float scale = 24.0f ) {
		const VStrongRef<VController> made( world->CreateController( MakeClassId( className ) ) );
		// The class is chosen by name, so the cast decides whether keys can be set. A controller
		// of another kind, or none at all, is returned as it came, without keys.
		VControllernrfLinear *keys = dynamic_cast<VControllernrfLinear *>( made.Get() );
		if ( keys != nullptr ) {
			keys->Insert( 0, 0.0f );
			keys->Insert( 48, 48.0f );
			keys->SetTimes( 0, 48, 0 );
			// The scale turns seconds into key units: at 24 the last key, 48, is reached after 48
			// / 24 = 2 seconds, and at 48 after 1 second. The expected positions in the playback
			// tests come from this.
			keys->SetTimeScale( scale );
		}
		return made;
	}

	// Objects get only a weak reference to the world, so this member is what keeps it alive for
	// the length of a test.
	const VStrongRef<VWorld> world{ new VWorld( VString( "/tmp/velmor-anim-root" ), {}, {} ) };
};

// The 64-bit field as raw bytes, for building an expected record or for finding and overwriting a
// field inside a saved one.
std::vector<uint8_t> U64( uint64_t v ) {
	std::vector<uint8_t> out;
	PutU64( out, v );
	return out;
}

} // namespace

// Name, flags and an empty controller block: the basic object's whole record.
TEST_F( AnimatedObjects, AnObjectWithoutControllersWritesAnEmptyBlock3 ) {
	const VStrongRef<VBasicObj> obj = NewObj<VBasicObj>( "Ab" );
	obj->SetFlags( 0x21 );
	// The 8 bytes of payload are a 4-byte character count and two characters of two bytes each: 4
	// + 2 * 2.
	std::vector<uint8_t> nameChunk = Head( 1, 8 );
	PutU32( nameChunk, 2 );
	nameChunk.insert( nameChunk.end(), { 'A', 0, 'b', 0 } );
	std::vector<uint8_t> flagChunk = Head( 2, 4 );
	PutU32( flagChunk, 0x21 );
	// The record opens with the class id, then come the chunks 1, 2 and 3 and a closing head of
	// zeros. Chunk 3 carries only a 64-bit zero when the object has no controllers.
	const std::vector<uint8_t> golden =
		Cat( { U64( MakeClassId( "VBasicObj" ) ), nameChunk, flagChunk, Head( 3, 8 ), U64( 0 ), Head( 0, 0 ) } );
	EXPECT_EQ( Saved( *obj ), golden );

	const VStrongRef<VBasicObj> back = NewObj<VBasicObj>( "Other" );
	// The target starts with a controller and its link, so the checks below show that loading an
	// empty block removes what was there instead of leaving it.
	back->SetController( VControllerLink::TypePosX, Ramp() );
	ASSERT_TRUE( LoadInto( *back, golden ) );
	EXPECT_EQ( WorldTest::Utf8( back->GetName() ), "Ab" );
	EXPECT_EQ( back->GetFlags(), 0x21u );
	EXPECT_FALSE( back->GetController( VControllerLink::TypePosX ).IsValid() );
	EXPECT_FALSE( back->GetLink( VControllerLink::TypePosX ).IsValid() );
}

// Controllers for position x and y come back with their two links and an empty transform link
// that holds both; the local animation binds only that transform link.
TEST_F( AnimatedObjects, LoadedControllersBuildTheirLinkTree ) {
	const VStrongRef<VTransformObj> obj = NewObj( "Mover" );
	obj->SetController( VControllerLink::TypePosX, Ramp() );
	obj->SetController( VControllerLink::TypePosY, Ramp( "VControllernrfLinear_PosY" ) );
	const std::vector<uint8_t> bytes = Saved( *obj );

	const VStrongRef<VTransformObj> back = NewObj( "Back" );
	ASSERT_TRUE( LoadInto( *back, bytes ) );
	ASSERT_TRUE( back->GetController( VControllerLink::TypePosX ).IsValid() );
	EXPECT_EQ( back->GetController( VControllerLink::TypePosY )->GetClassId(), MakeClassId( "VControllernrfLinear_PosY" ) );
	const VStrongRef<VControllerLink> root = back->GetLink( VControllerLink::TypeTransform );
	ASSERT_TRUE( root.IsValid() );
	EXPECT_FALSE( root->GetController().IsValid() );
	EXPECT_EQ( root->GetCount(), 2u );
	EXPECT_TRUE( back->GetLink( VControllerLink::TypePosX ).IsValid() );
	EXPECT_TRUE( back->GetLink( VControllerLink::TypePosY ).IsValid() );
	EXPECT_FALSE( back->GetLink( VControllerLink::TypeEulerRotation ).IsValid() );

	ASSERT_TRUE( back->AddAnimation( VString( "/data/Helpers/LocalAnimation.m##" ) ) );
	const VStrongRef<VAnimation> local = back->GetAnimation( VString( "/data/Helpers/LocalAnimation.m##" ) );
	ASSERT_TRUE( local.IsValid() );
	ASSERT_EQ( local->GetEntries().GetCount(), 1u );
	EXPECT_TRUE( local->GetEntries().GetFirst()->value.link == root );
	// The end follows from the keys and their scale: 48 / 24 = 2 seconds.
	EXPECT_EQ( local->GetClock().end, 2.0f );

	// An Euler angle channel hangs under an Euler rotation link made for it, itself under the
	// transform link.
	back->SetController( VControllerLink::TypeEulerRotationZ, Ramp( "VControllernrfLinear_RotZ" ) );
	const VStrongRef<VControllerLink> euler = back->GetLink( VControllerLink::TypeEulerRotation );
	ASSERT_TRUE( euler.IsValid() );
	EXPECT_EQ( euler->GetCount(), 1u );
	// The three are position x, position y and the Euler link. The z angle is counted under the
	// Euler link, not here.
	EXPECT_EQ( back->GetLink( VControllerLink::TypeTransform )->GetCount(), 3u );
}

// Frames of playback move the object: the self animation drives the object and its children.
TEST_F( AnimatedObjects, PlayingObjectsMoveFrameByFrame ) {
	const VStrongRef<VTransformObj> parent = NewObj( "Parent" );
	const VStrongRef<VTransformObj> child = NewObj( "Child" );
	child->SetController( VControllerLink::TypePosX, Ramp() );
	const VStrongRef<VTransformObj> loaded = NewObj( "Loaded" );
	// The child that plays is a loaded copy, so its motion also proves that the keys, their times
	// and the links built on loading survive the round trip.
	ASSERT_TRUE( LoadInto( *loaded, Saved( *child ) ) );
	ASSERT_TRUE( parent->AddChildObj( VStrongRef<VBasicObj>( loaded ) ) );

	ASSERT_TRUE( parent->AddAnimation( Animation_Self ) );
	parent->PlayAnimation( Animation_Self, 1.0f );
	// Each advance of 0.5 seconds adds 12 units. The fourth reaches the end at 2 seconds, where
	// the clock wraps and x is 0 instead of 48, and the fifth starts the second round at 12.
	const float expected[] = { 12.0f, 24.0f, 36.0f, 0.0f, 12.0f };
	for ( float x : expected ) {
		parent->AdvanceAnimations( 0.5f );
		EXPECT_NEAR( loaded->GetTransformMatrix().m[12], x, 1e-4f );
	}
	EXPECT_EQ( parent->GetTransformMatrix(), VMatrixT4nrf() ) << "the parent has no links";

	// The children animation leaves the object itself out.
	const VStrongRef<VTransformObj> top = NewObj( "Top" );
	top->SetController( VControllerLink::TypePosX, Ramp() );
	ASSERT_TRUE( top->AddAnimation( Animation_Children ) );
	// The object has a controller of its own but no children, so the animation is added with
	// nothing to bind.
	EXPECT_EQ( top->GetAnimation( Animation_Children )->GetEntries().GetCount(), 0u );
	top->StopChildrenAnimation();
	// A failed add must leave no record behind under that name.
	EXPECT_FALSE( top->AddAnimation( VString( "/data/NoSuchModel.mdl" ) ) );
	EXPECT_FALSE( top->GetAnimation( VString( "/data/NoSuchModel.mdl" ) ).IsValid() );
}

// Each child plays the links of the first child of its name, in any order of the level: a
// second child of the same name follows the first one's keys, not its own.
TEST_F( AnimatedObjects, ChildrenBindToTheFirstChildOfTheirName ) {
	const VStrongRef<VTransformObj> parent = NewObj( "Parent" );
	const VStrongRef<VTransformObj> fast = NewObj( "Fast" );
	fast->SetController( VControllerLink::TypePosX, Ramp( "VControllernrfLinear_PosX", 48.0f ) );
	const VStrongRef<VTransformObj> twin = NewObj( "Twin" );
	twin->SetController( VControllerLink::TypePosX, Ramp() );
	const VStrongRef<VTransformObj> second = NewObj( "Twin" );
	second->SetController( VControllerLink::TypePosX, Ramp( "VControllernrfLinear_PosX", 48.0f ) );
	// The order matters: twin goes in before second, which makes it the first child of the shared
	// name.
	for ( const auto &child : { fast, twin, second } ) {
		ASSERT_TRUE( parent->AddChildObj( VStrongRef<VBasicObj>( child ) ) );
	}
	// the case is about two children of one name: adding must keep the repeated name
	ASSERT_EQ( second->GetName(), twin->GetName() );
	ASSERT_TRUE( parent->AddAnimation( Animation_Children ) );
	parent->PlayAnimation( Animation_Children, 1.0f );
	parent->AdvanceAnimations( 0.5f );
	// After 0.5 seconds a scale of 48 gives x = 24 and a scale of 24 gives 12. By its own keys the
	// second Twin would stand at 24, so 12 shows whose keys it follows.
	EXPECT_NEAR( fast->GetTransformMatrix().m[12], 24.0f, 1e-4f );
	EXPECT_NEAR( twin->GetTransformMatrix().m[12], 12.0f, 1e-4f );
	EXPECT_NEAR( second->GetTransformMatrix().m[12], 12.0f, 1e-4f ) << "driven by the first Twin's keys";
}

TEST_F( AnimatedObjects, PlayStopAndRemoveKeepTheirRecords ) {
	const VStrongRef<VTransformObj> obj = NewObj( "Obj" );
	obj->SetController( VControllerLink::TypePosX, Ramp() );
	const VString name = Animation_Self;
	ASSERT_TRUE( obj->AddAnimation( name ) );
	const VStrongRef<VAnimation> first = obj->GetAnimation( name );
	EXPECT_EQ( first->GetState(), VAnimation::Stopped );
	ASSERT_TRUE( obj->AddAnimation( name ) );
	EXPECT_TRUE( obj->GetAnimation( name ) == first ) << "adding again keeps the first record";

	obj->PlayAnimation( name, 1.0f );
	obj->AdvanceAnimations( 0.5f );
	// Playing a record that already plays changes its speed alone; the clock stays at the 0.5
	// seconds reached so far.
	obj->PlayAnimation( name, 3.0f );
	EXPECT_EQ( first->GetClock().time, 0.5f ) << "a playing record keeps its clock";
	EXPECT_EQ( first->GetSpeed(), 3.0f );
	obj->StopAnimation( name );
	// The record is stopped, so this advance must not move its clock.
	obj->AdvanceAnimations( 0.5f );
	EXPECT_EQ( first->GetClock().time, 0.5f );
	obj->PlayAnimation( name, 1.0f );
	EXPECT_EQ( first->GetClock().time, 0.0f ) << "a stopped record restarts at its start";
	EXPECT_EQ( first->GetClock().loops, -1 );

	obj->PlayAnimation( VString( "absent" ), 2.0f );
	// Removal returns false after the play call above, so playing an unknown name does not create
	// a record for it.
	EXPECT_FALSE( obj->RemoveAnimation( VString( "absent" ) ) );
	EXPECT_TRUE( obj->RemoveAnimation( name ) );
	EXPECT_FALSE( obj->GetAnimation( name ).IsValid() );
}

// A copy shares the source's controllers and links but takes none of its animations.
TEST_F( AnimatedObjects, CopiesShareControllersAndLinks ) {
	const VStrongRef<VTransformObj> source = NewObj( "Source" );
	source->SetController( VControllerLink::TypePosX, Ramp() );
	ASSERT_TRUE( source->AddAnimation( Animation_Self ) );
	const VStrongRef<VTransformObj> copy = NewObj( "Copy" );
	// The copy gets an animation of the same name first, so its absence after CopyData shows that
	// the copy's own animations are dropped too, not just that the source's are left out.
	ASSERT_TRUE( copy->AddAnimation( Animation_Self ) );
	ASSERT_TRUE( copy->CopyData( nullptr, VStrongRef<VBasicObj>( source ) ) );
	EXPECT_TRUE( copy->GetController( VControllerLink::TypePosX ) == source->GetController( VControllerLink::TypePosX ) );
	EXPECT_TRUE( copy->GetLink( VControllerLink::TypeTransform ) == source->GetLink( VControllerLink::TypeTransform ) );
	EXPECT_FALSE( copy->GetAnimation( Animation_Self ).IsValid() );
	EXPECT_TRUE( source->GetAnimation( Animation_Self ).IsValid() );

	// a source without controllers leaves the copy without any, whatever it held before
	ASSERT_TRUE( copy->AddAnimation( Animation_Local ) );
	const VStrongRef<VTransformObj> plain = NewObj( "Plain" );
	ASSERT_TRUE( copy->CopyData( nullptr, VStrongRef<VBasicObj>( plain ) ) );
	EXPECT_FALSE( copy->GetController( VControllerLink::TypePosX ).IsValid() );
	EXPECT_FALSE( copy->GetLink( VControllerLink::TypeTransform ).IsValid() );
	EXPECT_FALSE( copy->GetAnimation( Animation_Local ).IsValid() );
	EXPECT_TRUE( source->GetController( VControllerLink::TypePosX ).IsValid() ) << "the source keeps its own";
}

// The second entry names a class no factory makes: the load fails after the first entry.
TEST_F( AnimatedObjects, AnUnknownControllerClassFailsTheLoad ) {
	const VStrongRef<VTransformObj> obj = NewObj<VTransformObj>( "Obj" );
	obj->SetController( VControllerLink::TypePosX, Ramp() );
	obj->SetController( VControllerLink::TypePosY, Ramp( "VControllernrfLinear_PosY" ) );
	std::vector<uint8_t> bytes = Saved( *obj );
	const std::vector<uint8_t> wanted = U64( MakeClassId( "VControllernrfLinear_PosY" ) );
	const std::vector<uint8_t> unknown = U64( MakeClassId( "VNoSuchController" ) );
	// The search skips the first 8 bytes, which hold the object's own class id. Both controller
	// ids are 8 bytes long, so overwriting one with the other leaves the sizes in the record
	// valid.
	auto at = std::search( bytes.begin() + 8, bytes.end(), wanted.begin(), wanted.end() );
	ASSERT_NE( at, bytes.end() );
	std::copy( unknown.begin(), unknown.end(), at );

	const VStrongRef<VTransformObj> back = NewObj<VTransformObj>( "Back" );
	EXPECT_FALSE( LoadInto( *back, bytes ) );
	// Position x is saved before position y, so its entry has been read by the time the load
	// fails, and the object keeps it.
	EXPECT_TRUE( back->GetController( VControllerLink::TypePosX ).IsValid() ) << "the first entry was read";
	EXPECT_FALSE( back->GetController( VControllerLink::TypePosY ).IsValid() );
	EXPECT_EQ( log.Count( 3, "Unknown controller class" ), 1u );
}

// A link type outside 1-19 drives no channel: the entry is damage, and the load fails there, as
// for an unknown class, instead of keeping a controller no link would ever play.
TEST_F( AnimatedObjects, ALinkTypeOutOfRangeFailsTheLoad ) {
	const VStrongRef<VTransformObj> obj = NewObj<VTransformObj>( "Obj" );
	obj->SetController( VControllerLink::TypePosX, Ramp() );
	obj->SetController( VControllerLink::TypePosY, Ramp( "VControllernrfLinear_PosY" ) );
	const std::vector<uint8_t> saved = Saved( *obj );
	// An entry begins with its link type followed by the class id. Searching for the two together
	// makes the match start at the type, the field to be overwritten.
	std::vector<uint8_t> entry = U64( VControllerLink::TypePosY );
	const std::vector<uint8_t> classId = U64( MakeClassId( "VControllernrfLinear_PosY" ) );
	entry.insert( entry.end(), classId.begin(), classId.end() );
	const auto at = std::search( saved.begin() + 8, saved.end(), entry.begin(), entry.end() );
	ASSERT_NE( at, saved.end() );
	// The values are one below the range, one just above it, and one whose low 32 bits are all
	// zero. The last would be logged as 0 if the type were cut to 32 bits, and the message check
	// would then fail.
	for ( const uint64_t type : { uint64_t( 0 ), uint64_t( VControllerLink::TypeCount + 1 ), uint64_t( 1 ) << 40 } ) {
		std::vector<uint8_t> bytes = saved;
		const std::vector<uint8_t> wrong = U64( type );
		// The iterator belongs to the saved bytes, so its offset is carried over to this pass's
		// copy; each pass damages a fresh record.
		std::copy( wrong.begin(), wrong.end(), bytes.begin() + ( at - saved.begin() ) );
		log.Take();
		const VStrongRef<VTransformObj> back = NewObj<VTransformObj>( "Back" );
		EXPECT_FALSE( LoadInto( *back, bytes ) ) << type;
		EXPECT_TRUE( back->GetController( VControllerLink::TypePosX ).IsValid() ) << "the first entry was read";
		EXPECT_FALSE( back->GetController( type ).IsValid() ) << type;
		EXPECT_EQ( log.Count( 3, "Controller link type " + std::to_string( type ) + " in file" ), 1u ) << type;
	}
}
