// The view camera and selection tool, driven message by message on a recording context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app_test_rig.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor_view_fixture.h"

namespace VGE {
namespace {

using namespace EditorViewTest;

// Each test starts with two boxes, a selector and a tool that is already started, attached to the
// recording context and active. The tests feed it mouse and key messages, then read the results
// back from the camera, the selector and the context's counters.
class ViewTool : public testing::Test {
protected:
	void SetUp() override {
		RemoveHelperModels();
		world = MakeWorld();
		WriteHelperModels( world );
		// The eye starts 200 units from the origin, where the first box is centred. The orbit test
		// relies on that as its radius.
		map = MakeMap( world, "/data/Maps/tool.vmap", VVector3nrf( 0, -200, 0 ) );
		camera = map->GetActiveCamera();
		// The last argument is the full size: 100, 40, 20 gives the half extents 50, 20, 10 on
		// which the zoom and framing numbers rest.
		first = AddBox( VStrongRef<VBasicObj>( map ), "First", VVector3nrf( 0, 0, 0 ), VVector3nrf( 100, 40, 20 ) );
		second = AddBox( VStrongRef<VBasicObj>( map ), "Second", VVector3nrf( 300, 0, 0 ), VVector3nrf( 10, 10, 10 ) );
		selector.reset( new VMapObjectSelector( world ) );
		context = VStrongRef<RecordingContext>( new RecordingContext( VWeakRef<VWorld>( world ) ) );
		source = VMsgHandler::Source( context );
		tool = VStrongRef<VEditorViewCameraMod>( new VEditorViewCameraMod( VWeakRef<VWorld>( world ), map, selector.get() ) );
		// The clock reads the fixture's counter at every call, so a test moves time by adding to
		// it and never has to sleep.
		tool->SetClock( VEditorViewCameraMod::Clock( [this] { return now; } ) );
		tool->Start();
		tool->AttachView( VStrongRef<VRenderingContext>( context ) );
		tool->SetActive( true );
		Drain( world ); // the rectangle model arrives
	}
	void TearDown() override {
		// The order matters: the tool was given a bare pointer to the selector, and stopping it
		// clears the selection, so the selector must outlive both the stop and the release.
		tool->Stop();
		tool.Release();
		selector.reset();
		RemoveHelperModels();
	}

	// Sets the selection straight on the selector, bypassing the tool, so a test can choose its
	// starting state without any clicks.
	void Select( std::initializer_list<VStrongRef<VBasicObj>> objects ) {
		VMapObjectSelector::ObjList list;
		for ( const auto &object : objects ) {
			list.PushBack( object );
		}
		selector->SetSelection( map, list, nullptr );
	}
	// Keeps the order of the selector's list, so comparing the result with a vector checks the
	// order as well as the content.
	std::vector<VBasicObj *> Selected() const {
		std::vector<VBasicObj *> out;
		for ( auto *node = selector->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
			out.push_back( node->value.Get() );
		}
		return out;
	}
	void Press( int32_t button, int32_t x, int32_t y ) { tool->OnMouseDown( source, button, { x, y }, {}, size ); }
	void Release( int32_t button, int32_t x, int32_t y ) { tool->OnMouseUp( source, button, { x, y }, {}, size ); }
	void Move( int32_t x, int32_t y ) { tool->OnMouseMove( source, { x, y }, {}, size ); }
	// The pick answers: the first box left of x = 400, the second right of it.
	void AnswerByHalves() {
		context->pointAnswer = [this]( VMsgPoint p ) { return p.x < 400 ? first : second; };
		// A rectangle that straddles x = 400 returns both boxes, the first one first. From 100 to
		// 600 it yields both; from 100 to 300 only the first.
		context->rectAnswer = [this]( VRenderingContext::PickRect r ) {
			std::vector<VStrongRef<VBasicObj>> out;
			if ( r.x < 400 ) {
				out.push_back( first );
			}
			if ( r.x + r.width > 400 ) {
				out.push_back( second );
			}
			return out;
		};
	}

	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	VStrongRef<VCameraObj> camera;
	VStrongRef<VBasicObj> first, second;
	std::unique_ptr<VMapObjectSelector> selector;
	VStrongRef<RecordingContext> context;
	// Identifies the attached view. Messages carrying another context's source must be ignored by
	// the tool.
	VMsgHandler::Source source;
	VStrongRef<VEditorViewCameraMod> tool;
	// Passed with every mouse message sent by the helpers. The pan and orbit results scale with
	// it, and its middle, x = 400, is where the pick answers change.
	VMsgPoint size{ 800, 600 };
	// Milliseconds. The throttle tests count from the last pick, so the exact steps added to it
	// matter.
	uint64_t now = 1000;
};

// The filter gives two answers: whether the object itself is taken, and whether the search goes on
// into its children. Bits 0x1, 0x2 and 0x100 reject the object but still let its children be
// picked, 0x200 shuts out the whole branch, and 0x4 and 0x8 reject nothing.
TEST_F( ViewTool, PickFilterTable ) {
	struct Case {
		uint32_t flags;
		bool taken;
		bool descend;
	};
	const Case cases[] = {
		{ 0x0, true, true },
		{ 0x4, true, true },
		{ 0x8, true, true },
		{ 0xC, true, true },
		{ 0x1, false, true },
		{ 0x2, false, true },
		{ 0x100, false, true },
		{ 0x200, false, false },
		{ 0x204, false, false },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.flags );
		const VStrongRef<VBasicObj> object = AddPoint( VStrongRef<VBasicObj>( map ), "F", VVector3nrf() );
		object->SetFlags( c.flags );
		// Preset to true, so the 0x200 rows pass only if the filter really writes false.
		bool descend = true;
		EXPECT_EQ( VEditorViewCameraMod::EditorPickFilter( &descend, object, nullptr ), c.taken );
		EXPECT_EQ( descend, c.descend );
		object->RemoveFromParent();
	}
	bool descend = true;
	EXPECT_FALSE( VEditorViewCameraMod::EditorPickFilter( &descend, VStrongRef<VBasicObj>(), nullptr ) );
}

// The wheel moves the eye by a tenth of the selection's largest half extent per notch.
TEST_F( ViewTool, WheelZoomsByTheSelectionsSize ) {
	Select( { first } ); // half extents 50, 20, 10
	struct Case {
		int32_t delta, rotation;
		float moved;
	};
	// One notch is 50 / 10 = 5 units. Rotation is divided by delta and cut to whole notches, so 60
	// / 120 and -119 / 120 both give 0. A delta of 0 counts as 120, which makes 240 two notches,
	// or 10 units.
	for ( const Case &c : { Case{ 120, 120, 5 }, Case{ 120, -240, -10 }, Case{ 120, 60, 0 }, Case{ 0, 240, 10 }, Case{ 120, -119, 0 } } ) {
		SCOPED_TRACE( c.rotation );
		const VVector3nrf before = camera->GetEyePosition();
		tool->OnMouseWheel( source, c.delta, c.rotation );
		EXPECT_NEAR( camera->GetEyePosition().y - before.y, c.moved, 1e-4f );
		EXPECT_FLOAT_EQ( camera->GetEyePosition().x, before.x );
	}
	// Nothing selected: the half extents are 1000, one notch is 100.
	selector->ClearSelection( nullptr );
	const float y = camera->GetEyePosition().y;
	tool->OnMouseWheel( source, 120, 120 );
	EXPECT_NEAR( camera->GetEyePosition().y - y, 100.0f, 1e-3f );
}

TEST_F( ViewTool, FramingDistanceFollowsFovAndAspect ) {
	Select( { first } );
	camera->SetFov( kRightAngle );
	// At a right angle the tangent of half the field of view is 1, so the largest half extent, 50,
	// is also the distance. An aspect below 1 narrows the view sideways and divides it, 50 / 0.5 =
	// 100; an aspect above 1 does not bring the eye closer.
	for ( const auto &[aspect, distance] : { std::pair( 16.0f / 9.0f, 50.0f ), std::pair( 0.5f, 100.0f ), std::pair( 1.0f, 50.0f ) } ) {
		SCOPED_TRACE( aspect );
		camera->SetViewSize( 100, 100, aspect );
		tool->FocusOnSelection();
		EXPECT_NEAR( camera->GetEyePosition().y, -distance, 1e-3f );
		EXPECT_NEAR( camera->GetEyePosition().x, 0.0f, 1e-3f );
	}
	// A very wide field of view never brings the eye inside the box's extent.
	camera->SetFov( 3.0f );
	// The formula alone would give 50 / tan( 1.5 ), about 3.5, which is inside the box, so the
	// distance is held at the half extent of 50.
	camera->SetViewSize( 100, 100, 1.0f );
	tool->FocusOnSelection();
	EXPECT_NEAR( camera->GetEyePosition().y, -50.0f, 1e-3f );
}

TEST_F( ViewTool, PanMovesTheEyeOnThePlaneOfTheSelection ) {
	Select( { first } );
	camera->SetFov( kRightAngle );
	camera->SetViewSize( 800, 600, 800.0f / 600.0f );
	camera->SetEyePosition( VVector3nrf( 0, -100, 0 ) ); // t = 100
	// At distance 100 with a right angle the view is 200 units high over 600 pixels, so one pixel
	// is a third of a unit on the selection's plane.
	Press( VMouseButton_Middle, 400, 300 );
	EXPECT_TRUE( tool->IsPanActive() );
	EXPECT_EQ( context->captures, 1 );
	Move( 480, 360 );
	// side = direction x up = (1, 0, 0); 80 px right is -26.67 along it, 60 px down is +20 up.
	EXPECT_NEAR( camera->GetEyePosition().x, -26.6667f, 1e-3f );
	EXPECT_NEAR( camera->GetEyePosition().z, 20.0f, 1e-3f );
	EXPECT_NEAR( camera->GetEyePosition().y, -100.0f, 1e-3f );
	// The release applies its own position as well: no move precedes it, yet ending at the press
	// point brings the eye back to where it started.
	Release( VMouseButton_Middle, 400, 300 );
	EXPECT_FALSE( tool->IsPanActive() );
	EXPECT_EQ( context->releases, 1 );
	EXPECT_NEAR( camera->GetEyePosition().x, 0.0f, 1e-4f );
}

TEST_F( ViewTool, OrbitAcrossTheWholeWidthComesBackToTheStart ) {
	Select( { first } );
	const VVector3nrf eye = camera->GetEyePosition();
	const VVector3nrf direction = camera->GetDirection().Normalized();
	Press( VMouseButton_Right, 0, 300 );
	EXPECT_TRUE( tool->IsOrbitActive() );
	// The full width of 800 pixels is one whole turn, so 200 pixels make 90 degrees. The radius
	// must stay 200 while nearly all of it shifts to x; the sign is left open.
	Move( 200, 300 ); // a quarter turn about the up axis, around the selection's centre
	EXPECT_NEAR( ( camera->GetEyePosition() - selector->GetBounds().centre ).Length(), 200.0f, 1e-2f );
	EXPECT_GT( std::fabs( camera->GetEyePosition().x ), 150.0f );
	// The jump from 200 to 800 is made by the release alone, which completes the turn.
	Release( VMouseButton_Right, 800, 300 );
	EXPECT_FALSE( tool->IsOrbitActive() );
	const VVector3nrf back = camera->GetEyePosition();
	// The tolerance is scaled by the radius of 200, which allows 0.02 units of rounding.
	EXPECT_NEAR( back.x, eye.x, 1e-4f * 200 );
	EXPECT_NEAR( back.y, eye.y, 1e-4f * 200 );
	EXPECT_NEAR( back.z, eye.z, 1e-4f * 200 );
	const VVector3nrf turned = camera->GetDirection().Normalized();
	EXPECT_NEAR( turned.x, direction.x, 1e-4f );
	EXPECT_NEAR( turned.y, direction.y, 1e-4f );
}

TEST_F( ViewTool, F12TogglesTheDebugScreenAndCtrlIsTracked ) {
	const uint32_t flags = camera->GetCameraFlags();
	// The switch happens when the key comes up. Comparing the whole flag word also shows that no
	// other bit changes.
	tool->OnKeyUp( source, VEditorViewCameraMod::KeyF12 );
	EXPECT_EQ( camera->GetCameraFlags(), flags ^ 0x20000000u );
	tool->OnKeyUp( source, VEditorViewCameraMod::KeyF12 );
	EXPECT_EQ( camera->GetCameraFlags(), flags );
	tool->OnKeyDown( source, VEditorViewCameraMod::KeyControl );
	EXPECT_TRUE( tool->IsCtrlHeld() );
	// Letting go of some other key must not end the held state; only Control's own release does.
	tool->OnKeyUp( source, 65 );
	EXPECT_TRUE( tool->IsCtrlHeld() );
	tool->OnKeyUp( source, VEditorViewCameraMod::KeyControl );
	EXPECT_FALSE( tool->IsCtrlHeld() );
}

// Another view's messages, or any while inactive, change nothing.
TEST_F( ViewTool, ForeignOrInactiveMessagesDoNothing ) {
	Select( { first } );
	// With answers in place, a click that slipped through at x = 500 could select the second box
	// and fail the selection check below.
	AnswerByHalves();
	const VStrongRef<RecordingContext> other( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	const uint32_t flags = camera->GetCameraFlags();
	const VVector3nrf eye = camera->GetEyePosition();
	const auto everything = [&]( const VMsgHandler::Source &from ) {
		tool->OnMouseDown( from, VMouseButton_Left, { 500, 10 }, {}, size );
		tool->OnMouseDown( from, VMouseButton_Middle, { 500, 10 }, {}, size );
		tool->OnMouseDown( from, VMouseButton_Right, { 500, 10 }, {}, size );
		tool->OnMouseMove( from, { 10, 10 }, {}, size );
		tool->OnMouseUp( from, VMouseButton_Left, { 10, 10 }, {}, size );
		tool->OnMouseWheel( from, 120, 480 );
		tool->OnKeyDown( from, VEditorViewCameraMod::KeyControl );
		tool->OnKeyUp( from, VEditorViewCameraMod::KeyF12 );
	};
	// The two conditions are tried apart: first an active tool with a foreign source, then the
	// tool's own source while it is inactive.
	everything( VMsgHandler::Source( other ) );
	tool->SetActive( false );
	everything( source );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get() } ) );
	EXPECT_EQ( camera->GetCameraFlags(), flags );
	EXPECT_EQ( camera->GetEyePosition(), eye );
	EXPECT_FALSE( tool->IsCtrlHeld() || tool->IsPanActive() || tool->IsOrbitActive() || tool->IsRectangleActive() );
	EXPECT_EQ( context->picks + other->picks, 0 );
	EXPECT_TRUE( context->rects.empty() );
	EXPECT_EQ( other->focusCalls, 0 );
}

// A click takes what is under the pointer; a click on nothing clears the selection.
TEST_F( ViewTool, ClickSelectsOnlyTheObjectUnderThePointer ) {
	AnswerByHalves();
	Select( { first } );
	now += 200;
	Press( VMouseButton_Left, 600, 50 );
	EXPECT_TRUE( tool->IsRectangleActive() );
	const VStrongRef<VTransformObj> rectangle = tool->GetRectangleObject();
	ASSERT_TRUE( rectangle.IsValid() );
	EXPECT_EQ( rectangle->GetParentObj().Get(), static_cast<VBasicObj *>( map.Get() ) );
	EXPECT_EQ( rectangle->GetName(), VString( "##Selection Box##" ) );
	Release( VMouseButton_Left, 600, 50 );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ second.Get() } ) );
	EXPECT_FALSE( tool->IsRectangleActive() );
	// The local reference still keeps the object alive here, so these checks show that the tool
	// dropped its own reference and took the object out of the map, not that it was destroyed.
	EXPECT_FALSE( tool->GetRectangleObject().IsValid() );
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( map ), "##Selection Box##" ), 0 );
	EXPECT_EQ( context->captures, context->releases );
	// a 0 by 0 drag is a one-pixel rectangle
	ASSERT_FALSE( context->rects.empty() );
	EXPECT_EQ( context->rects.back().width, 1 );
	EXPECT_EQ( context->rects.back().height, 1 );

	// The half-and-half answers would return the first box at x = 10, so they are removed to make
	// this a click on nothing.
	context->rectAnswer = nullptr;
	context->pointAnswer = nullptr;
	Press( VMouseButton_Left, 10, 10 );
	Release( VMouseButton_Left, 10, 10 );
	EXPECT_TRUE( Selected().empty() );
}

// Dragged either way, the rectangle is the same; the helper quad covers it, in window pixels.
TEST_F( ViewTool, RectangleIsNormalisedAndItsQuadCoversIt ) {
	AnswerByHalves();
	std::vector<VRenderingContext::PickRect> finals;
	for ( const auto &[from, to] :
		{ std::pair( VMsgPoint{ 100, 50 }, VMsgPoint{ 700, 450 } ), std::pair( VMsgPoint{ 700, 450 }, VMsgPoint{ 100, 50 } ) } ) {
		// Puts each drag beyond the 100 ms throttle window of the one before.
		now += 200;
		Press( VMouseButton_Left, from.x, from.y );
		Move( to.x, to.y );
		// Entries 0 and 5 are the size, 700 - 100 = 600 and 450 - 50 = 400. Entries 12 and 13 are
		// the centre, ( 400, 250 ). They must be the same for both directions of the drag.
		const VMatrixT4nrf quad = tool->GetRectangleObject()->GetTransformMatrix();
		EXPECT_FLOAT_EQ( quad[0], 600 );
		EXPECT_FLOAT_EQ( quad[5], 400 );
		EXPECT_FLOAT_EQ( quad[10], 1 );
		EXPECT_FLOAT_EQ( quad[12], 400 );
		EXPECT_FLOAT_EQ( quad[13], 250 );
		EXPECT_FLOAT_EQ( quad[14], -1 );
		Release( VMouseButton_Left, to.x, to.y );
		finals.push_back( context->rects.back() );
		std::vector<VBasicObj *> both = Selected();
		// Only membership matters here, so both lists are sorted by pointer before they are
		// compared.
		std::sort( both.begin(), both.end() );
		std::vector<VBasicObj *> expected{ first.Get(), second.Get() };
		std::sort( expected.begin(), expected.end() );
		EXPECT_EQ( both, expected );
	}
	EXPECT_EQ( finals[0].x, finals[1].x );
	EXPECT_EQ( finals[0].y, finals[1].y );
	EXPECT_EQ( finals[0].width, 600 );
	EXPECT_EQ( finals[1].height, 400 );
}

// Ctrl toggles the picked objects against the selection at the press.
TEST_F( ViewTool, CtrlDragTogglesAgainstTheSelectionAtThePress ) {
	const VStrongRef<VBasicObj> third = AddBox( VStrongRef<VBasicObj>( map ), "Third", VVector3nrf( -300, 0, 0 ), VVector3nrf( 5, 5, 5 ) );
	Select( { first, third } );
	// The first box is both selected and picked, so it drops out; the second is picked only, so it
	// is appended; the third is untouched. Both the press and the release pick, so toggling
	// against the current selection instead of the one at the press would bring the first box
	// back.
	context->rectAnswer = [this]( VRenderingContext::PickRect ) { return std::vector<VStrongRef<VBasicObj>>{ first, second }; };
	tool->OnKeyDown( source, VEditorViewCameraMod::KeyControl );
	Press( VMouseButton_Left, 10, 10 );
	Release( VMouseButton_Left, 500, 500 );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ third.Get(), second.Get() } ) );
}

// The throttle: picks while dragging at most every 100 ms; the release always picks.
TEST_F( ViewTool, RectanglePicksWhileDraggingAreThrottled ) {
	AnswerByHalves();
	now += 1;
	// The press picks at once with a one-pixel rectangle. That pick, at 1001, starts the throttle
	// window.
	Press( VMouseButton_Left, 100, 100 );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get() } ) );
	const size_t picks = context->rects.size();
	now += 50;
	Move( 600, 200 );
	EXPECT_EQ( context->rects.size(), picks );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get() } ) );
	// Now 1102, which is 101 ms after the press, so this move may pick. The one before it, at
	// 1051, could not.
	now += 51;
	Move( 600, 200 );
	EXPECT_EQ( context->rects.size(), picks + 1 );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get(), second.Get() } ) );
	// Back left within the window: only the release picks.
	now += 1;
	Move( 300, 200 );
	EXPECT_EQ( Selected().size(), 2u );
	// Only 1 ms after the last pick, yet the release still picks. The selection is rebuilt from
	// the final rectangle, so the second box drops out again.
	Release( VMouseButton_Left, 300, 200 );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get() } ) );
}

// Hovering the gizmo lights its axis, at most ten times a second; a press on it starts a drag
// that keeps the selection and its centre.
TEST_F( ViewTool, GizmoHoverAndDrag ) {
	Select( { first } );
	const VStrongRef<VTransformObj> gizmo = selector->GetGizmo();
	ASSERT_TRUE( gizmo.IsValid() );
	VStrongRef<VBasicObj> xAxis;
	gizmo->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
		if ( object->GetName() == VString( "Ghizmo_MXAxis" ) ) {
			xAxis = object;
		}
	} );
	ASSERT_TRUE( xAxis.IsValid() );
	// Only x = 42 hits the arrow; anywhere else the pointer is over nothing.
	context->pointAnswer = [&]( VMsgPoint p ) { return p.x == 42 ? xAxis : VStrongRef<VBasicObj>(); };
	now += 1;
	Move( 42, 10 );
	EXPECT_EQ( selector->GetHighlightedAxis(), 1 );
	// The highlight shows in the arrow's own matrix: its y scale, entry 5, is 4 while lit.
	const VMatrixT4nrf lit = VStrongRef<VTransformObj>( xAxis )->GetTransformMatrix();
	EXPECT_FLOAT_EQ( lit[5], 4 );
	now += 50;
	Move( 10, 10 );
	EXPECT_EQ( selector->GetHighlightedAxis(), 1 ); // throttled
	now += 51;
	Move( 10, 10 );
	EXPECT_EQ( selector->GetHighlightedAxis(), 0 );

	const VVector3nrf centre = selector->GetBounds().centre;
	// No time has passed since the last hover pick, so the highlight checked below shows that a
	// press is not held back by the hover throttle.
	Press( VMouseButton_Left, 42, 10 );
	EXPECT_TRUE( tool->IsGizmoDragActive() );
	EXPECT_FALSE( tool->IsRectangleActive() );
	EXPECT_EQ( selector->GetHighlightedAxis(), 1 );
	Move( 300, 300 );
	Release( VMouseButton_Left, 300, 300 );
	EXPECT_FALSE( tool->IsGizmoDragActive() );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get() } ) );
	EXPECT_EQ( selector->GetBounds().centre, centre );
	// A drag on the gizmo must never fall through to a rectangle pick, which would replace the
	// selection.
	EXPECT_TRUE( context->rects.empty() );
	EXPECT_EQ( context->captures, context->releases );
}

// Deactivation ends every gesture and frees the mouse; the left button can be switched off.
TEST_F( ViewTool, DeactivationEndsGesturesAndLeftSelectionCanBeOff ) {
	AnswerByHalves();
	Press( VMouseButton_Left, 10, 10 );
	Press( VMouseButton_Middle, 10, 10 );
	Press( VMouseButton_Right, 10, 10 );
	tool->OnKeyDown( source, VEditorViewCameraMod::KeyControl );
	EXPECT_TRUE( tool->IsRectangleActive() && tool->IsPanActive() && tool->IsOrbitActive() && tool->IsCtrlHeld() );
	// All three gestures are open, yet deactivation adds just one release: they share a single
	// mouse capture, which is freed once.
	const int releases = context->releases;
	tool->SetActive( false );
	EXPECT_EQ( context->releases, releases + 1 );
	EXPECT_FALSE( tool->IsRectangleActive() || tool->IsPanActive() || tool->IsOrbitActive() || tool->IsCtrlHeld() );
	tool->SetActive( true );

	// Starts from an empty selection, so a left press that still selected the first box at x = 10
	// would show.
	selector->ClearSelection( nullptr );
	tool->SetLeftButtonSelection( false );
	Press( VMouseButton_Left, 10, 10 );
	Release( VMouseButton_Left, 10, 10 );
	EXPECT_FALSE( tool->IsRectangleActive() );
	EXPECT_TRUE( Selected().empty() );
}

// Start and Stop: the model's arrival clears the selection found at the start, once; one made
// while the model was on its way (the scene tree's, while a big map's events are delivered) stays.
// Stop clears the selection and unregisters.
TEST_F( ViewTool, ModelArrivalAndStopClearTheSelection ) {
	EXPECT_TRUE( tool->HasRectangleModel() );
	EXPECT_GE( world->GetHandlerCount(), 1u );
	Select( { first } );
	tool->Stop();
	EXPECT_TRUE( Selected().empty() );
	// Taken after the fixture's tool has stopped, so the later counts show that a start adds one
	// handler and a stop removes it.
	const uint64_t handlers = world->GetHandlerCount();

	const VStrongRef<VEditorViewCameraMod> late( new VEditorViewCameraMod( VWeakRef<VWorld>( world ), map, selector.get() ) );
	Select( { second } );
	late->Start();
	EXPECT_EQ( world->GetHandlerCount(), handlers + 1 );
	Drain( world );
	EXPECT_TRUE( Selected().empty() );
	// The model has already arrived, so this second drain must leave the new selection alone.
	Select( { second } );
	Drain( world );
	EXPECT_FALSE( Selected().empty() );
	late->Stop();
	EXPECT_EQ( world->GetHandlerCount(), handlers );

	const VStrongRef<VEditorViewCameraMod> slow( new VEditorViewCameraMod( VWeakRef<VWorld>( world ), map, selector.get() ) );
	Select( { first } );
	slow->Start();
	// Replaces the selection found at the start before the model is delivered, so the arrival must
	// not clear it.
	Select( { second } );
	Drain( world );
	EXPECT_TRUE( slow->HasRectangleModel() );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ second.Get() } ) );
	slow->Stop();

	// A tool gone before its model arrives is not called: the selection made meanwhile stays.
	{
		VStrongRef<VEditorViewCameraMod> brief( new VEditorViewCameraMod( VWeakRef<VWorld>( world ), map, selector.get() ) );
		brief->Start();
		// Stopped and released before the drain, so the pending delivery has no tool left to
		// reach.
		brief->Stop();
	}
	Select( { first } );
	Drain( world );
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ first.Get() } ) );
	// Restarts the fixture's tool, so TearDown stops a running one as it does after the other
	// tests.
	tool->Start();
	Drain( world );
}

} // namespace
} // namespace VGE

namespace VGE {
namespace {

// The gizmo can be picked to grab its arrows, but a rectangle over it selects none of its parts.
TEST_F( ViewTool, RectanglesNeverSelectTheGizmo ) {
	Select( { first } );
	const VStrongRef<VTransformObj> gizmo = selector->GetGizmo();
	ASSERT_TRUE( gizmo.IsValid() );
	std::vector<VStrongRef<VBasicObj>> parts;
	gizmo->ForEachInTree( [&]( const VStrongRef<VBasicObj> &object ) { parts.push_back( object ); } );
	// Answers every rectangle with all the collected gizmo parts plus one ordinary box, whatever
	// area was dragged.
	context->rectAnswer = [&]( VRenderingContext::PickRect ) {
		std::vector<VStrongRef<VBasicObj>> out = parts;
		out.push_back( second );
		return out;
	};
	Press( VMouseButton_Left, 500, 500 );
	Release( VMouseButton_Left, 600, 600 );
	// The parts are filtered out and the second box stays. The first box goes because a drag
	// without Control replaces the selection.
	EXPECT_EQ( Selected(), ( std::vector<VBasicObj *>{ second.Get() } ) );
	// The test for gizmo parts must not be too wide: an ordinary box that had the gizmo on it is
	// not one of them.
	EXPECT_FALSE( selector->IsGizmoPart( first ) );
}

} // namespace
} // namespace VGE
