#include <string>
#include <vector>

#include "scene_test_util.h"

using namespace VGE;
using namespace VGE::SceneTest;

namespace {

using ObjectEvents = SceneFixture;
using Records = std::vector<std::string>;

TEST_F( ObjectEvents, OperationsPostTheirEventsInOrderAndNothingArrivesBeforeTheUpdate ) {
	EventRecorder events;
	events.Listen( *root );

	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	arm->SetName( VString( "Arm" ) );                          // the current name: nothing
	arm->SetFlags( VBasicObj::EditorOnly );
	arm->ClearFlags( VBasicObj::EditorOnly );
	arm->NotifyChanged();
	const auto unnamed = root->CreateChildObjByClass( VBasicObj::ClassId() );
	EXPECT_TRUE( events.records.empty() ) << "events wait for the world's update";
	Deliver();
	EXPECT_EQ( events.records, ( Records{ "renamed:Arm", "added:Scene Root>Arm", "flags:Arm", "flags:Arm", "changed:Arm",
										  "added:Scene Root>" } ) );
}

TEST_F( ObjectEvents, EverySetterOfTheSceneClassesPostsAChange ) {
	const auto spot = VStrongRef<VSpotLightObj>( root->CreateChildObj( VString( "Spot" ), VSpotLightObj::ClassId() ) );
	ASSERT_TRUE( spot.IsValid() );
	Deliver();
	EventRecorder events;
	events.Listen( *root );
	VMatrixT4nrf moved;
	moved.Translate( VVector3nrf( 1, 2, 3 ) );
	spot->SetTransformMatrix( moved );
	spot->ResetTransformMatrix();
	spot->ResetTransformMatrixOnce();                         // posts nothing
	spot->SetLightFlags( VLightObj::CastsShadows );
	spot->ClearLightFlags( VLightObj::CastsShadows );
	spot->SetAmbientColor( VVector4nrf( 1, 0, 0, 1 ) );
	spot->SetDiffuseColor( VVector4nrf( 0, 1, 0, 1 ) );
	spot->SetSpecularColor( VVector4nrf( 0, 0, 1, 1 ) );
	spot->SetAttenuation( VVector3nrf( 1, 0, 0 ) );
	spot->SetRange( spot->GetRange() );                       // the same value still posts
	spot->SetSpotPower( 2.0f );
	Deliver();
	EXPECT_EQ( events.records, Records( 10, "changed:Spot" ) );
}

TEST_F( ObjectEvents, AnUnhandledEventClimbsToTheRootOneLevelPerStep ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VTransformObj::ClassId() );
	Deliver();
	EventRecorder atRoot, atArm;
	atRoot.Listen( *root );
	hand->NotifyChanged();
	world->Update();
	EXPECT_TRUE( atRoot.records.empty() ) << "the first step offers the event to the hand itself";
	Deliver();
	EXPECT_EQ( atRoot.records, Records{ "changed:Hand" } );

	atArm.Listen( *arm, true );
	hand->NotifyChanged();
	Deliver();
	EXPECT_EQ( atArm.records, Records{ "changed:Hand" } );
	EXPECT_EQ( atRoot.records, Records{ "changed:Hand" } ) << "a handled event goes no further";
}

TEST_F( ObjectEvents, RemovalPostsOnTheRealParentAndThePhysicsEventAfterTheRemovedEvent ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VBoneObj::ClassId() );
	const auto plain = arm->CreateChildObj( VString( "Plain" ), VBasicObj::ClassId() );
	const auto other = root->CreateChildObj( VString( "Other" ), VBasicObj::ClassId() );
	Deliver();
	EventRecorder atArm, atOther;
	atArm.Listen( *arm, true );
	atOther.Listen( *other, true );

	other->RemoveChildObj( hand );                             // not Other's child: Arm loses it
	EXPECT_FALSE( hand->GetParentObj().IsValid() );
	EXPECT_EQ( arm->GetChildCount(), 1u );
	plain->RemoveFromParent();
	other->RemoveChildObj( hand );                             // no parent any more: nothing
	Deliver();
	EXPECT_EQ( atArm.records, ( Records{ "removed:Hand", "physics:?", "removed:Plain" } ) );
	EXPECT_TRUE( atOther.records.empty() );
}

TEST_F( ObjectEvents, AListenerFindsTheRemovedChildGoneWhenNothingElseKeptIt ) {
	root->CreateChildObj( VString( "Temp" ), VBasicObj::ClassId() );
	Deliver();
	EventRecorder events;
	events.Listen( *root );
	root->RemoveAllChildren();
	EXPECT_EQ( root->GetChildCount(), 0u );
	Deliver();
	EXPECT_EQ( events.records, Records{ "removed:<gone>" } );
}

TEST_F( ObjectEvents, EventsOfAnObjectWithoutAWorldAreDropped ) {
	const auto orphan = Make( VBasicObj::ClassId(), "Orphan" );
	Deliver();
	world.Release();
	orphan->SetName( VString( "Still Named" ) );
	orphan->SetFlags( 0x100 );
	EXPECT_EQ( Utf8( orphan->GetName() ), "Still Named" );
	EXPECT_EQ( orphan->GetFlags(), 0x100u );
}

} // namespace
