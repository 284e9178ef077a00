// The complex-object editor page: its preview view, the animation panel and the pane that
// ties the tree, the view's selection and the grids together, on the real renderer.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <wx/aui/auibar.h>
#include <wx/dcmemory.h>

#include "app/vsettings.h"
#include "complex_editor_fixture.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vrefobj.h"
#include "vcore/maths/vmathquaternion.h"

namespace VGE {
namespace {

using namespace ComplexEditorTest;

// Counts direct children only, under the object's lock.
int CountChildren( const VStrongRef<VBasicObj> &object ) {
	VMutexLock hold( object->GetLock() );
	return static_cast<int>( object->GetChildren().size() );
}

// ---------------------------------------------------------------------------------------------
// The preview view

class ComplexView : public ComplexEditorFixture {
protected:
	// The view is a child of the frame, so it is destroyed with the frame in TearDown and no test
	// deletes it.
	VComplexObjEditorViewWnd *MakeView( const char *mapPath ) {
		VComplexObjEditorViewWnd *view = new VComplexObjEditorViewWnd( frame, world, VString( mapPath ) );
		view->SetSize( 0, 0, 320, 240 );
		return view;
	}
	// Loads on the calling thread, so a test can use the result at once without draining the
	// world's tasks first.
	VStrongRef<VComplexObj> Load( const char *path ) {
		return world->LoadComplexObj( VString( path ), LoadFlag_KeepPresent | LoadFlag_CallingThread, VWorld::ComplexCompletion() );
	}
};

TEST_F( ComplexView, PreviewMapHoldsTheLightAndTheDefaultCamera ) {
	VComplexObjEditorViewWnd *view = MakeView( VComplexObjEditorViewWnd::kPreviewMapPath );
	const VStrongRef<VWorldMap> map = view->GetWorldMap();
	ASSERT_TRUE( map.IsValid() );
	EXPECT_EQ( map->GetMapPath(), VString( VComplexObjEditorViewWnd::kPreviewMapPath ) );
	EXPECT_TRUE( VStrongRef<VCameraObj>( map->FindChildByPath( VString( "Camera Default" ) ) ).IsValid() );
	VStrongRef<VDirectionalLightObj> light;
	VStrongRef<VBasicObj>( map )->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) {
		if ( VStrongRef<VDirectionalLightObj> found( child ); found.IsValid() ) {
			light = found;
		}
	} );
	ASSERT_TRUE( light.IsValid() );
	// Exactly two children, the camera and the light found above, so nothing else was put into the
	// map. Later tests compare against the same count.
	EXPECT_EQ( CountChildren( VStrongRef<VBasicObj>( map ) ), 2 );
	EXPECT_EQ( light->GetAmbientColor(), VVector4nrf( 0.3f, 0.3f, 0.3f, 1.0f ) );
	EXPECT_EQ( light->GetDiffuseColor(), VVector4nrf( 0.7f, 0.7f, 0.7f, 1.0f ) );
	EXPECT_EQ( light->GetSpecularColor(), VVector4nrf( 0.4f, 0.4f, 0.4f, 1.0f ) );
	VQuaternionnrf rotation;
	// 0.5235988 radians is 30 degrees about x. The sine of that, 0.5, is the size of matrix
	// element 6, which passes the 0.4 check below, where an identity matrix would have 0.
	rotation.FromEuler( VVector3nrf( 0.5235988f, 0, 0 ) );
	const VMatrixT4nrf expected = rotation.ToMatrix();
	const VMatrixT4nrf matrix = light->GetTransformMatrix();
	for ( int index = 0; index < 16; ++index ) {
		EXPECT_NEAR( matrix[index], expected[index], 1e-6f ) << index;
	}
	// a light that points down at 30 degrees, not the identity
	EXPECT_GT( std::fabs( matrix[6] ), 0.4f );
}

// Walks one view through its changes: model itself, same again, instance, model itself, another
// model, nothing. With false the model becomes a child of the map; with true a reference object
// takes its place and the model has no parent. Each step also checks that what was shown before
// has left the map.
TEST_F( ComplexView, ShowsTheModelOrAnInstanceOfIt ) {
	VComplexObjEditorViewWnd *view = MakeView( VComplexObjEditorViewWnd::kPreviewMapPath );
	const VStrongRef<VBasicObj> map( view->GetWorldMap() );
	const VStrongRef<VComplexObj> first = Load( kFirstPath );
	const VStrongRef<VComplexObj> second = Load( kSecondPath );
	ASSERT_TRUE( first.IsValid() && second.IsValid() );
	Deliver();

	view->SetComplexObj( first, false );
	EXPECT_EQ( first->GetParentObj().GetCounts(), map.GetCounts() );
	EXPECT_EQ( view->GetInstance().GetCounts(), first.GetCounts() );
	// Empties the queue of the events from the first call, so that the count taken next changes
	// only if the repeated call queues something.
	Deliver();
	const uint64_t before = world->GetQueuedEventCount();
	view->SetComplexObj( first, false ); // the same model in the same mode touches nothing
	EXPECT_EQ( world->GetQueuedEventCount(), before );

	view->SetComplexObj( first, true );
	EXPECT_FALSE( first->GetParentObj().IsValid() );
	// The conversion gives an invalid reference when the instance is not a VRefObj, so this also
	// checks the class. Holding it keeps the object alive after the view drops it, which lets its
	// missing parent be checked below.
	const VStrongRef<VRefObj> reference( view->GetInstance() );
	ASSERT_TRUE( reference.IsValid() );
	EXPECT_EQ( reference->GetParentObj().GetCounts(), map.GetCounts() );
	EXPECT_EQ( reference->GetName(), first->GetName() );
	// Accepts the box either with or without the model's root name in the path; the test only
	// needs the model's content to be reachable through the instance.
	EXPECT_TRUE( reference->FindChildByPath( VString( "First/Layer/B" ) ).IsValid() ||
				 reference->FindChildByPath( VString( "Layer/B" ) ).IsValid() );
	EXPECT_TRUE( view->IsProcedural() );

	view->SetComplexObj( first, false );
	EXPECT_EQ( first->GetParentObj().GetCounts(), map.GetCounts() );
	EXPECT_FALSE( reference->GetParentObj().IsValid() );

	view->SetComplexObj( second, false ); // the model left the map
	EXPECT_FALSE( first->GetParentObj().IsValid() );
	EXPECT_EQ( second->GetParentObj().GetCounts(), map.GetCounts() );

	// An empty model clears the view: the last model loses its parent and no instance is left.
	view->SetComplexObj( VStrongRef<VComplexObj>(), false );
	EXPECT_FALSE( second->GetParentObj().IsValid() );
	EXPECT_EQ( CountChildren( map ), 2 ); // the light and the camera stay
	EXPECT_FALSE( view->GetInstance().IsValid() );
}

// A path outside "/data/" makes the registry deliver no map.
TEST_F( ComplexView, WithoutAPreviewMapTheViewSaysSoOnceAndStillStoresTheModel ) {
	AppTest::ClearLog();
	// Discards messages left from before, so that the count below covers only this view. The
	// answer has to be queued ahead of MakeView, because the message box comes up while the view
	// is being built.
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxOK );
	VComplexObjEditorViewWnd *view = MakeView( "/outside/complexObjEditorMapWnd.xmap" );
	EXPECT_FALSE( view->GetWorldMap().IsValid() );
	const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	// Counts only the lines with this text, so unrelated log output cannot fail the test, while a
	// repeated report would.
	size_t failures = 0;
	for ( const AppTest::LogLine &line : log ) {
		if ( line.text.find( "Failed to create complexObjEditorMapWnd world map." ) != std::string::npos ) {
			++failures;
			EXPECT_EQ( line.level, 3 );
			EXPECT_NE( line.text.find( "VComplexObjEditorViewWnd::VComplexObjEditorViewWnd" ), std::string::npos ) << line.text;
		}
	}
	EXPECT_EQ( failures, 1u );
	const std::vector<wxString> shown = AppTest::TakeMessagesShown();
	ASSERT_EQ( shown.size(), 1u );
	EXPECT_EQ( shown[0], "Failed to create complexObjEditorMapWnd world map." );

	const VStrongRef<VComplexObj> first = Load( kFirstPath );
	view->SetComplexObj( first, true );
	EXPECT_EQ( view->GetComplexObj().GetCounts(), first.GetCounts() );
	EXPECT_TRUE( view->IsProcedural() );
	EXPECT_TRUE( VStrongRef<VRefObj>( view->GetInstance() ).IsValid() );
	// The instance is still made without a map; it just has no parent to hang from.
	EXPECT_FALSE( view->GetInstance()->GetParentObj().IsValid() );
}

// ---------------------------------------------------------------------------------------------
// The animation panel

class AnimationPanel : public ComplexEditorFixture {
protected:
	void SetUp() override {
		ComplexEditorFixture::SetUp();
		// A skip in the base SetUp returns only from that function, so it is checked here before
		// the world and frame are used.
		if ( IsSkipped() ) {
			return;
		}
		panel = new VComplexObjAnimationPanel( nullptr, world, frame );
		// The notebook fills the frame from the same corner, so it is hidden to keep it from lying
		// over the panel.
		notebook->Hide();
		panel->SetSize( 0, 0, 330, 300 );
		Pump();
	}
	bool ControlsEnabled( bool enabled ) {
		// Enabled states are set by update handlers, which otherwise run at idle time; this runs
		// them now. The result is true only when the slider and each button match, so passing
		// false asks whether all are disabled, not whether some are.
		panel->UpdateWindowUI( wxUPDATE_UI_RECURSE );
		bool all = panel->GetSlider()->IsEnabled() == enabled;
		for ( int index = 0; index < VComplexObjAnimationPanel::kButtonCount; ++index ) {
			all = all && panel->GetButton( index )->IsEnabled() == enabled;
		}
		return all;
	}
	// The bar drawn by its own paint routine into a white image of its size.
	wxImage Paint( VAnimTimeline &timeline, int width ) {
		wxBitmap bitmap( width, VAnimTimeline::kHeight, 24 );
		wxMemoryDC dc( bitmap );
		dc.SetBackground( *wxWHITE_BRUSH );
		dc.Clear();
		// Without a pen, filled rectangles get no outline, so sampled pixels show only the fill
		// colours.
		dc.SetPen( *wxTRANSPARENT_PEN );
		timeline.Draw( dc, wxPoint( 0, 0 ), wxSize( width, VAnimTimeline::kHeight ) );
		// The bitmap must be released from the drawing context before it is read, or the
		// conversion may miss what was drawn.
		dc.SelectObject( wxNullBitmap );
		return bitmap.ConvertToImage();
	}
	// Reads row 10, halfway down a bar of the expected height of 20, so only the x position
	// matters.
	static wxColour At( const wxImage &image, int x ) {
		return wxColour( image.GetRed( x, 10 ), image.GetGreen( x, 10 ), image.GetBlue( x, 10 ) );
	}

	VComplexObjAnimationPanel *panel = nullptr;
};

TEST_F( AnimationPanel, ControlsAreEnabledExactlyWhileAModelIsHeld ) {
	EXPECT_TRUE( ControlsEnabled( false ) );
	const VStrongRef<VComplexObj> model =
		world->LoadComplexObj( VString( kFirstPath ), LoadFlag_CallingThread, VWorld::ComplexCompletion() );
	// Gives the slider a range and a value unlike the expected ones, so that 0 to 1 and value 0
	// afterwards prove that SetObject resets it.
	panel->GetSlider()->SetRange( 0, 10 );
	panel->GetSlider()->SetValue( 7 );
	panel->SetObject( model, VStrongRef<VBasicObj>( model ) );
	EXPECT_EQ( panel->GetComplexObj().GetCounts(), model.GetCounts() );
	EXPECT_TRUE( ControlsEnabled( true ) );
	EXPECT_EQ( panel->GetSlider()->GetMin(), 0 );
	EXPECT_EQ( panel->GetSlider()->GetMax(), 1 );
	EXPECT_EQ( panel->GetSlider()->GetValue(), 0 );
	// Empty references let go of the model: the controls must be disabled again and the grid must
	// have no rows.
	panel->SetObject( VStrongRef<VComplexObj>(), VStrongRef<VBasicObj>() );
	EXPECT_TRUE( ControlsEnabled( false ) );
	EXPECT_EQ( panel->GetGrid()->GetNumberRows(), 0 );
}

TEST_F( AnimationPanel, BarsShowTheirRangesAndFollowThePanelsWidth ) {
	VAnimTimeline *first = panel->GetTimeline( 0 );
	VAnimTimeline *second = panel->GetTimeline( 1 );
	for ( VAnimTimeline *bar : { first, second } ) {
		EXPECT_EQ( bar->GetSize().GetHeight(), 20 );
		// The bars leave 30 pixels of the panel's width free, so the panel's 330 pixels from SetUp
		// give bars of 300, and the 530 set below gives 500.
		EXPECT_EQ( bar->GetSize().GetWidth(), panel->GetClientSize().GetWidth() - 30 );
	}
	const wxColour grey( 170, 170, 170 ), green( 0, 255, 0 ), red( 255, 0, 0 );
	const wxImage one = Paint( *first, 300 );
	const wxImage two = Paint( *second, 300 );
	// At 300 pixels the bars split in the middle: the first is green up to 149, the second red
	// from 150. Sampling both 149 and 150 catches a boundary that is off by one pixel.
	for ( int x : { 0, 75, 149 } ) {
		EXPECT_EQ( At( one, x ), green ) << x;
		EXPECT_EQ( At( two, x ), grey ) << x;
	}
	for ( int x : { 150, 225, 299 } ) {
		EXPECT_EQ( At( one, x ), grey ) << x;
		EXPECT_EQ( At( two, x ), red ) << x;
	}
	panel->SetSize( 0, 0, 530, 300 );
	// The bars are resized by the panel's layout, so pending events are handled before they are
	// measured.
	Pump();
	for ( VAnimTimeline *bar : { first, second } ) {
		EXPECT_EQ( bar->GetSize().GetHeight(), 20 );
		EXPECT_EQ( bar->GetSize().GetWidth(), 500 );
	}
}

TEST_F( AnimationPanel, EmptyPartsArePaintedNowhere ) {
	VAnimTimeline *bar = panel->GetTimeline( 0 );
	const wxColour white( 255, 255, 255 ), green( 0, 255, 0 ), grey( 170, 170, 170 );
	// A total of 1000 on 100 pixels makes 10 units per pixel. The range first covers everything,
	// so both end pixels must be green with no grey left over at either side.
	bar->total = 1000;
	bar->rangeStart = 0;
	bar->rangeEnd = 1000;
	wxImage image = Paint( *bar, 100 );
	EXPECT_EQ( At( image, 0 ), green );
	EXPECT_EQ( At( image, 99 ), green );
	// Starting at 250 puts the edge at 250 * 100 / 1000 = pixel 25: pixel 24 is the last grey one
	// and 25 the first green one.
	bar->rangeStart = 250;
	image = Paint( *bar, 100 );
	EXPECT_EQ( At( image, 24 ), grey );
	EXPECT_EQ( At( image, 25 ), green );
	EXPECT_EQ( At( image, 99 ), green );
	// With a total of 0 there is no scale to place a range on, so nothing may be painted and the
	// white background from Paint stays, although the range is still set.
	bar->total = 0;
	image = Paint( *bar, 100 );
	for ( int x : { 0, 50, 99 } ) {
		EXPECT_EQ( At( image, x ), white ) << x;
	}
}

// ---------------------------------------------------------------------------------------------
// The pane

class ComplexPane : public ComplexEditorFixture {
protected:
	void SetUp() override {
		ComplexEditorFixture::SetUp();
		// Without this check a skipped test would go on to build a pane with no world or notebook.
		if ( !IsSkipped() ) {
			MakePane();
		}
	}
	// Paths start below the model's root, as in "Layer/B". A model has to be shown, since the
	// lookup goes through it.
	VStrongRef<VBasicObj> FirstChild( const char *path ) { return Child( VStrongRef<VBasicObj>( Shown() ), path ); }
	// Looks up the command bound to a key in the given window without running it; -1 means that no
	// command matched.
	int KeyCommand( wxWindow *window, int key, bool control ) {
		wxKeyEvent event( wxEVT_KEY_DOWN );
		event.m_keyCode = key;
		event.m_controlDown = control;
		return VFindMenuKey( *window, event );
	}
	bool ToolChecked( int id ) {
		// The toggle state is brought up to date by update handlers, so they run before it is
		// read.
		pane->UpdateWindowUI( wxUPDATE_UI_RECURSE );
		return pane->GetViewModeToolBar()->GetToolToggled( id );
	}
};

TEST_F( ComplexPane, ConstructionDocksSevenPanesAndActivatesTheViewTool ) {
	wxAuiManager &manager = pane->GetDockingManager();
	// One row per docked pane. The count check after the table makes an extra pane fail, and the
	// named lookups make a missing one fail.
	const struct {
		const char *name;
		const char *caption;
		int side;
		int layer;
		bool toolbar;
	} expected[] = {
		{ "menuToolBar", "Menu", wxAUI_DOCK_TOP, 10, true },
		{ "controlToolBar", "View Mode", wxAUI_DOCK_TOP, 10, true },
		{ "complexObjEditorMapWnd", "", wxAUI_DOCK_CENTER, 0, false },
		{ "complexObjectsTree", "Complex objects", wxAUI_DOCK_RIGHT, 1, false },
		{ "complexObjectsProperties", "Complex objects properties", wxAUI_DOCK_RIGHT, 1, false },
		{ "basicObjectsProperties", "Basic objects properties", wxAUI_DOCK_LEFT, 1, false },
		{ "complexObjectsAnimations", "Animations", wxAUI_DOCK_BOTTOM, 0, false },
	};
	EXPECT_EQ( manager.GetAllPanes().GetCount(), std::size( expected ) );
	for ( const auto &row : expected ) {
		const wxAuiPaneInfo &info = manager.GetPane( row.name );
		ASSERT_TRUE( info.IsOk() ) << row.name;
		EXPECT_EQ( info.caption, row.caption ) << row.name;
		EXPECT_EQ( info.dock_direction, row.side ) << row.name;
		EXPECT_EQ( info.dock_layer, row.layer ) << row.name;
		EXPECT_EQ( info.IsToolbar(), row.toolbar ) << row.name;
		EXPECT_TRUE( info.IsShown() ) << row.name;
		// Tool bars and the centre view are left out here, as the caption, close button and
		// minimum width are expected only of the side and bottom panes.
		if ( !row.toolbar && row.side != wxAUI_DOCK_CENTER ) {
			EXPECT_TRUE( info.HasCaption() && info.HasCloseButton() && info.IsResizable() && !info.IsDestroyOnClose() ) << row.name;
			EXPECT_EQ( info.min_size.GetWidth(), 250 ) << row.name;
		}
	}
	EXPECT_FALSE( manager.GetPane( "complexObjEditorMapWnd" ).HasCloseButton() );
	EXPECT_EQ( manager.GetPane( "complexObjectsAnimations" ).min_size, wxSize( 250, 200 ) );
	// both tool bars share the top row, the menu first
	EXPECT_EQ( manager.GetPane( "menuToolBar" ).dock_row, manager.GetPane( "controlToolBar" ).dock_row );
	EXPECT_LT( manager.GetPane( "menuToolBar" ).dock_pos, manager.GetPane( "controlToolBar" ).dock_pos );

	const int page = notebook->GetPageIndex( pane );
	ASSERT_NE( page, wxNOT_FOUND );
	EXPECT_EQ( notebook->GetPageText( page ), "ComplexObj Editor" );
	EXPECT_EQ( notebook->GetSelection(), page );

	EXPECT_TRUE( ToolChecked( VEditorId::kComplexModeNormal ) );
	EXPECT_FALSE( ToolChecked( VEditorId::kComplexModeProcedural ) );
	EXPECT_EQ( pane->GetMenuToolBar()->GetToolCount(), 3u );
	for ( int id : { VEditorId::kComplexEditMenu, VEditorId::kComplexObjectsMenu, VEditorId::kComplexViewMenu } ) {
		EXPECT_TRUE( pane->GetMenuToolBar()->GetToolDropDown( id ) ) << id;
	}
	EXPECT_EQ( pane->GetMenuToolBar()->FindTool( VEditorId::kComplexObjectsMenu )->GetLabel(), "Complex Objects" );

	// The keys are looked up on the window that would have the focus: the pane for undo, redo and
	// save, the tree for Delete. S without Control must find nothing, so that the plain letter
	// does not save.
	EXPECT_EQ( KeyCommand( pane, 'Z', true ), VEditorId::kComplexEditUndo );
	EXPECT_EQ( KeyCommand( pane, 'Y', true ), VEditorId::kComplexEditRedo );
	EXPECT_EQ( KeyCommand( pane, 'S', true ), VEditorId::kSaveComplexObject );
	EXPECT_EQ( KeyCommand( pane, 'S', false ), -1 );
	EXPECT_EQ( KeyCommand( pane->GetTree(), WXK_DELETE, false ), VEditorId::kDeleteComplexObject );

	// The tool registered under the default id must be a camera tool and also the active one,
	// compared by identity.
	const VStrongRef<VEditorMod> tool = pane->GetView()->FindMod( VMapViewWnd::DefaultToolId );
	ASSERT_TRUE( VStrongRef<VEditorViewCameraMod>( tool ).IsValid() );
	EXPECT_EQ( pane->GetActiveTool().GetCounts(), tool.GetCounts() );
	EXPECT_TRUE( pane->GetTree()->IsShowingObjects() );
	EXPECT_TRUE( pane->IsSaved() );
}

TEST_F( ComplexPane, TheLayoutIsStoredAndComesBack ) {
	// The key must be absent although a pane already exists: building one with no stored layout
	// does not write one.
	EXPECT_FALSE( VSettings().Has( VComplexObjEditorPane::kLayoutKey ) );
	pane->GetDockingManager().GetPane( "complexObjectsTree" ).Hide();
	pane->GetDockingManager().Update();
	// The layout is read from the settings only after the pane is destroyed. A hidden pane still
	// has its name in the stored text, so the next pane can restore it as hidden.
	DestroyPane();
	const wxString stored = VSettings().ReadString( VComplexObjEditorPane::kLayoutKey, wxString() );
	EXPECT_NE( stored.Find( "name=complexObjectsTree" ), wxNOT_FOUND ) << stored;
	MakePane();
	EXPECT_FALSE( pane->GetDockingManager().GetPane( "complexObjectsTree" ).IsShown() );
	// A pane that was left visible is checked too, so hiding everything on restore would not pass.
	EXPECT_TRUE( pane->GetDockingManager().GetPane( "basicObjectsProperties" ).IsShown() );
}

TEST_F( ComplexPane, ChoosingAModelShowsSelectsAndFramesIt ) {
	// The eye position is copied before choosing; a different position afterwards shows that the
	// camera was moved to frame the model.
	const VStrongRef<VCameraObj> camera = pane->GetView()->GetWorldMap()->GetActiveCamera();
	const VVector3nrf eyeBefore = camera->GetEyePosition();
	ChooseModel( kFirstPath );
	const VStrongRef<VComplexObj> first = Shown();
	EXPECT_EQ( first->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( pane->GetView()->GetWorldMap() ).GetCounts() );
	// below the root, each subtree before its object
	EXPECT_EQ( SelectionNames(), "A B C Layer" );
	EXPECT_FALSE( camera->GetEyePosition() == eyeBefore );
	EXPECT_NE( pane->GetBasicGrid()->GetGroup(), nullptr );
	EXPECT_GT( pane->GetComplexGrid()->GetRoot()->GetChildCount(), 0u );
	EXPECT_EQ( pane->GetAnimationPanel()->GetComplexObj().GetCounts(), first.GetCounts() );
	EXPECT_EQ( pane->GetAnimationPanel()->GetInstance().GetCounts(), first.GetCounts() );
	// the tree lists the model's objects and follows the view's selection
	EXPECT_TRUE( ObjItem( FirstChild( "Layer/B" ) ).IsOk() );
	// Only the file's item was clicked, yet the tree ends with four selected objects, the three
	// boxes and the layer, taken from the view's selection.
	EXPECT_EQ( pane->GetTree()->GetSelectedObjs().GetCount(), 4u );

	// choosing it again changes nothing
	const VStrongRef<VBasicObj> instance = pane->GetView()->GetInstance();
	// Sends the tree's selection event by hand, since nothing in the selection has changed. The
	// instance is compared by identity, so a model that was reloaded or shown anew would fail.
	wxCommandEvent again( wxEVT_COMPLEXOBJECTS_SEL_CHANGED, VEditorId::kComplexObjectsTree );
	pane->GetTree()->GetEventHandler()->ProcessEvent( again );
	Settle();
	EXPECT_EQ( pane->GetView()->GetInstance().GetCounts(), instance.GetCounts() );
	EXPECT_EQ( SelectionNames(), "A B C Layer" );

	// an object of the shown model is selected in the view at once
	const VStrongRef<VBasicObj> b = FirstChild( "Layer/B" );
	// Waits for the view's selection to become B, then settles and checks again, in case a late
	// event brings the former selection back.
	Choose( ObjItem( b ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return SelectionNames() == "B"; }, std::chrono::seconds( 5 ) ) );
	Settle();
	EXPECT_EQ( SelectionNames(), "B" );

	// a selection made in the view selects the tree's item, and the tree does not send it back
	const VStrongRef<VBasicObj> c = FirstChild( "Layer/C" );
	// Plays a pick in the view: the active tool is passed as the sender, so the pane has to carry
	// the change over to the tree.
	VMapObjectSelector::ObjList viewPick;
	viewPick.PushBack( c );
	pane->SetSelection( pane->GetView()->GetWorldMap(), viewPick, pane->GetActiveTool().Get() );
	Settle();
	const VObjList treeSelection = pane->GetTree()->GetSelectedObjs();
	ASSERT_EQ( treeSelection.GetCount(), 1u );
	EXPECT_EQ( treeSelection.GetFirst()->value.GetCounts(), c.GetCounts() );
	EXPECT_EQ( SelectionNames(), "C" );
}

TEST_F( ComplexPane, PlayButtonsChangeNothing ) {
	ChooseModel( kFirstPath );
	const std::string selection = SelectionNames();
	// The counts are taken after ChooseModel has settled, so an event or task found after the
	// clicks must come from the buttons.
	const uint64_t events = world->GetQueuedEventCount();
	for ( int index = 0; index < VComplexObjAnimationPanel::kButtonCount; ++index ) {
		wxButton *button = pane->GetAnimationPanel()->GetButton( index );
		wxCommandEvent click( wxEVT_BUTTON, button->GetId() );
		click.SetEventObject( button );
		button->GetEventHandler()->ProcessEvent( click );
	}
	EXPECT_EQ( world->GetQueuedEventCount(), events );
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	EXPECT_EQ( SelectionNames(), selection );
	// Refreshes the enabled states after the clicks, so the check sees current values: the button
	// must still be usable.
	pane->GetAnimationPanel()->UpdateWindowUI( wxUPDATE_UI_RECURSE );
	EXPECT_TRUE( pane->GetAnimationPanel()->GetButton( 3 )->IsEnabled() );
}

TEST_F( ComplexPane, ViewModesShowAnInstanceWithItsOwnTool ) {
	ChooseModel( kFirstPath );
	const VStrongRef<VComplexObj> first = Shown();
	// Keeps the normal mode's tool to compare with, since each mode is expected to have a tool of
	// its own.
	const VStrongRef<VEditorViewCameraMod> normalTool = pane->GetActiveTool();
	Command( VEditorId::kComplexModeProcedural );
	Settle();
	EXPECT_EQ( pane->GetViewMode(), VEditorId::kComplexModeProcedural );
	EXPECT_TRUE( ToolChecked( VEditorId::kComplexModeProcedural ) );
	EXPECT_TRUE( pane->GetView()->IsProcedural() );
	const VStrongRef<VRefObj> reference( pane->GetView()->GetInstance() );
	ASSERT_TRUE( reference.IsValid() );
	EXPECT_EQ( reference->GetName(), first->GetName() );
	// The model itself leaves the map while its instance is shown, so the two are never both in
	// it.
	EXPECT_FALSE( first->GetParentObj().IsValid() );
	const VStrongRef<VEditorViewCameraMod> proceduralTool = pane->GetActiveTool();
	ASSERT_TRUE( proceduralTool.IsValid() );
	EXPECT_NE( proceduralTool.GetCounts(), normalTool.GetCounts() );
	// The tool is registered in the view under the id of its mode's command, the same id that
	// GetViewMode returns.
	EXPECT_EQ( pane->GetView()->FindMod( VEditorId::kComplexModeProcedural ).GetCounts(), proceduralTool.GetCounts() );
	EXPECT_FALSE( proceduralTool->GetLeftButtonSelection() );
	EXPECT_TRUE( pane->GetAnimationPanel()->GetInstance().GetCounts() == reference.GetCounts() );

	// a left click selects nothing in this mode
	const std::string selection = SelectionNames();
	const VStrongRef<VRenderingContext> context = pane->GetView()->GetRenderingContext();
	const VMsgPoint size{ 200, 200 };
	// Press and release at the same point make a click without a drag. The selection must stay as
	// it was, and no selection rectangle may be left open.
	proceduralTool->OnMouseDown( VEditorMod::Source( context ), 0, VMsgPoint{ 10, 10 }, VMsgPoint{ 10, 10 }, size );
	proceduralTool->OnMouseUp( VEditorMod::Source( context ), 0, VMsgPoint{ 10, 10 }, VMsgPoint{ 10, 10 }, size );
	Settle();
	EXPECT_EQ( SelectionNames(), selection );
	EXPECT_FALSE( proceduralTool->IsRectangleActive() );

	// the checked mode again does nothing
	Command( VEditorId::kComplexModeProcedural );
	// Checked straight after the command, without settling, so that work queued by choosing the
	// same mode again would still be there to see.
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	EXPECT_EQ( pane->GetActiveTool().GetCounts(), proceduralTool.GetCounts() );

	Command( VEditorId::kComplexModeNormal );
	Settle();
	EXPECT_FALSE( pane->GetView()->IsProcedural() );
	EXPECT_EQ( pane->GetView()->GetInstance().GetCounts(), first.GetCounts() );
	EXPECT_EQ( first->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( pane->GetView()->GetWorldMap() ).GetCounts() );
	// The reference held by the test keeps the former instance alive, so its removal from the map
	// can be checked.
	EXPECT_FALSE( reference->GetParentObj().IsValid() );
	EXPECT_EQ( pane->GetActiveTool().GetCounts(), pane->GetView()->FindMod( VEditorId::kComplexModeNormal ).GetCounts() );
	EXPECT_TRUE( pane->GetActiveTool()->GetLeftButtonSelection() );
	EXPECT_TRUE( ToolChecked( VEditorId::kComplexModeNormal ) );
}

TEST_F( ComplexPane, AnEditedModelStaysUntilSavedAndALookedAtOneIsForgotten ) {
	ChooseModel( kFirstPath );
	const VStrongRef<VComplexObj> first = Shown();
	// one edit, recorded as an undo step
	const VStrongRef<VBasicObj> a = FirstChild( "Layer/A" );
	a->SetName( VString( "Renamed" ) );
	// The rename alone is not an undo step, so it is added here: the first delegate puts the name
	// back to "A", the second sets "Renamed" again. Both hold the box by a strong reference.
	first->AddTask( VDelegate<>( [a] { a->SetName( VString( "A" ) ); } ), VDelegate<>( [a] { a->SetName( VString( "Renamed" ) ); } ) );
	Settle();
	EXPECT_FALSE( pane->IsSaved() );

	ChooseModel( kSecondPath );
	// Exactly the first model is listed as edited, by identity, and the world can still find it
	// although another one is shown.
	ASSERT_EQ( pane->GetEditedObjects().GetCount(), 1u );
	EXPECT_EQ( pane->GetEditedObjects().GetFirst()->value.GetCounts(), first.GetCounts() );
	EXPECT_FALSE( pane->IsSaved() );
	EXPECT_TRUE( world->FindComplexObj( VString( kFirstPath ) ).IsValid() );
	pane->SaveAll();
	EXPECT_TRUE( pane->IsSaved() );
	{
		const VStrongRef<VComplexObj> reread( new VComplexObj( VWeakRef<VWorld>() ) );
		// A separate object reads the file back, so the names checked are those on disk and not
		// those of the edited model in memory.
		const VStrongRef<VComplexObj> copy( new VComplexObj( VWeakRef<VWorld>( world ), VString( kFirstPath ) ) );
		ASSERT_TRUE( copy->LoadFromFile() );
		EXPECT_TRUE( copy->FindChildByPath( VString( "Layer/Renamed" ) ).IsValid() );
		EXPECT_FALSE( copy->FindChildByPath( VString( "Layer/A" ) ).IsValid() );
	}

	// the second model was only looked at: once the first is shown again it is forgotten, and a
	// change made to its file meanwhile shows when it is chosen again
	const VRefCountBlock *secondBefore = Shown().GetCounts();
	ChooseModel( kFirstPath );
	EXPECT_FALSE( world->FindComplexObj( VString( kSecondPath ) ).IsValid() );
	// Rewrites the file with an extra box E. Finding E after the next choice proves that the file
	// was read again.
	WriteModel( kSecondPath, "Second", { "D", "E" }, false );
	Settle();
	ChooseModel( kSecondPath );
	EXPECT_NE( Shown().GetCounts(), secondBefore );
	EXPECT_TRUE( Child( VStrongRef<VBasicObj>( Shown() ), "E" ).IsValid() );
}

TEST_F( ComplexPane, TreeFollowsFlagsRenamesAndRemovals ) {
	ChooseModel( kFirstPath );
	const VStrongRef<VBasicObj> a = FirstChild( "Layer/A" );
	const VStrongRef<VBasicObj> b = FirstChild( "Layer/B" );
	const VStrongRef<VBasicObj> layer = FirstChild( "Layer" );

	// An object flagged EditorOnly loses its tree item. Clearing the flag must bring the item back
	// in its old place below the layer.
	b->SetFlags( VBasicObj::EditorOnly );
	Settle();
	EXPECT_FALSE( ObjItem( b ).IsOk() );
	b->ClearFlags( VBasicObj::EditorOnly );
	Settle();
	ASSERT_TRUE( ObjItem( b ).IsOk() );
	EXPECT_EQ( pane->GetTree()->GetItemParent( ObjItem( b ) ), ObjItem( layer ) );

	// the tree selects A; the view holds A and B
	Choose( ObjItem( a ) );
	Settle();
	VMapObjectSelector::ObjList both;
	both.PushBack( a );
	both.PushBack( b );
	// Naming the tree as the sender keeps it from taking over the selection, so the tree stays on
	// A while the view holds both boxes.
	pane->SetSelection( pane->GetView()->GetWorldMap(), both, pane->GetTree() );
	ASSERT_EQ( SelectionNames(), "A B" );
	// The tree does not have B selected, so renaming it must leave the view's pair alone.
	b->SetName( VString( "Bee" ) );
	Settle();
	EXPECT_EQ( pane->GetTree()->GetItemText( ObjItem( b ) ), "Bee" );
	EXPECT_EQ( SelectionNames(), "A Bee" );
	// A is the tree's selected item, and renaming it makes the view follow the tree again: the
	// pair "A Bee" shrinks to "Ay".
	a->SetName( VString( "Ay" ) );
	Settle();
	EXPECT_EQ( pane->GetTree()->GetItemText( ObjItem( a ) ), "Ay" );
	EXPECT_EQ( SelectionNames(), "Ay" );

	// The test still holds the removed box, so the tree can be searched for it and must have no
	// item left.
	layer->RemoveChildObj( b );
	Settle();
	EXPECT_FALSE( ObjItem( b ).IsOk() );
}

// Destroys the pane while its load is still queued. PumpUntil stops as soon as a task exists, and
// the tasks run only in the later Drain, when the completion has no pane to report to.
TEST_F( ComplexPane, LateCompletionsAndEventsFindThePaneGone ) {
	Choose( FileItem( kFirstPath ) );
	ASSERT_TRUE(
		AppTest::PumpUntil( [&] { return world->GetWorkerTaskCount() + world->GetMainTaskCount() != 0; }, std::chrono::seconds( 5 ) ) );
	const VStrongRef<VComplexObj> first = world->FindComplexObj( VString( kFirstPath ) );
	DestroyPane();
	Drain();
	Deliver();
	const VStrongRef<VComplexObj> loaded = world->FindComplexObj( VString( kFirstPath ) );
	ASSERT_TRUE( loaded.IsValid() );
	// Renaming a box queues an event of the kind the tree reacts to; it is delivered with the pane
	// gone.
	loaded->FindChildByPath( VString( "Layer/A" ) )->SetName( VString( "Later" ) );
	Deliver();
	// The load still finishes and the world has the model, but nobody put it into a preview map.
	EXPECT_FALSE( loaded->GetParentObj().IsValid() );
}

// A model whose file does not read whole opens nothing, as a damaged map opens no page: one box
// names the file, the view, the tree's selection and the grid hold nothing of it, and neither
// Ctrl+S nor the frame's save on Yes to its close question writes the file. Chosen again after
// another model, it is named again.
TEST_F( ComplexPane, ADamagedModelOpensNothingAndNoSaveWritesIt ) {
	const char *const damagedPath = "/data/Models/damaged.mdl";
	const std::filesystem::path damaged = AppTest::TempRoot() / "data" / "Models" / "damaged.mdl";
	// Reads the whole file as raw bytes, so the comparisons below are exact. A file that cannot be
	// opened gives an empty vector.
	const auto bytesOf = []( const std::filesystem::path &file ) {
		std::ifstream in( file, std::ios::binary );
		return std::vector<char>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	};
	// a copy of the first model whose second chunk head's size is 16 bytes larger
	std::vector<char> bytes = bytesOf( AppTest::TempRoot() / "data" / "Models" / "first.mdl" );
	ASSERT_GT( bytes.size(), 100u );
	uint64_t first = 0, second = 0;
	// The first chunk head starts at byte 14 and is 16 bytes long, with its size in the 8 bytes
	// from offset 8. The second head follows the first chunk's content: with a first size of 100,
	// its size field would be at 14 + 16 + 100 + 8 = 138. memcpy is used because these offsets
	// need not be aligned.
	std::memcpy( &first, &bytes[14 + 8], 8 );
	std::memcpy( &second, &bytes[14 + 16 + first + 8], 8 );
	second += 16;
	std::memcpy( &bytes[14 + 16 + first + 8], &second, 8 );
	// The stream is a temporary, so the file is flushed and closed at the end of this statement,
	// before the new pane looks for files.
	std::ofstream( damaged, std::ios::binary ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
	DestroyPane(); // the tree lists the files found when it is made
	MakePane();

	// an edit of the first model: the close question has something to save
	ChooseModel( kFirstPath );
	// Empty undo and redo steps mark the model as edited without changing its content.
	Shown()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	// Chooses the damaged model and checks the one message and the empty page. It is called twice,
	// so it clears the log and collects its boxes afresh each time. A failed ASSERT inside leaves
	// only this lambda, not the test.
	const auto chooseDamaged = [&] {
		std::vector<wxString> boxes;
		AppTest::ClearLog();
		AppTest::QueueMessageAnswer( wxOK );
		Choose( FileItem( damagedPath ) );
		// TakeMessagesShown empties its list, so the boxes are gathered here across calls. The
		// extra call after Settle picks up a late second box, which would then break the expected
		// count of 1.
		const auto take = [&boxes] {
			for ( wxString &box : AppTest::TakeMessagesShown() ) {
				boxes.push_back( std::move( box ) );
			}
			return !boxes.empty();
		};
		EXPECT_TRUE( AppTest::PumpUntil(
			[&] {
			Drain();
			Deliver();
			return take();
			},
			std::chrono::seconds( 10 ) ) );
		Settle();
		take();
		// named with its place on disk and what its reader found wrong there
		const std::string named = "Failed to load complex object /data/Models/damaged.mdl (" + damaged.string() + ": ";
		ASSERT_EQ( boxes.size(), 1u );
		EXPECT_TRUE( boxes[0].StartsWith( named ) && boxes[0].EndsWith( ")." ) ) << boxes[0];
		EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), named ), 1u );
		// Nothing of the model is open in the view, the tree or the grid, yet the tree still
		// reports the path, because the file's item stays selected.
		EXPECT_FALSE( Shown().IsValid() );
		EXPECT_FALSE( pane->GetTree()->GetSelectedComplexObj().IsValid() );
		EXPECT_EQ( Utf8( pane->GetTree()->GetSelectedPath() ), damagedPath );
		EXPECT_EQ( pane->GetComplexGrid()->GetRoot()->GetChildCount(), 0u );
	};
	chooseDamaged();

	wxCommandEvent save( wxEVT_MENU, VEditorId::kSaveComplexObject ); // Ctrl+S
	save.SetEventObject( pane );
	pane->GetEventHandler()->ProcessEvent( save );
	Settle();
	EXPECT_EQ( bytesOf( damaged ), bytes );
	// Saving the current choice has no model to write, so the first model's edit is still pending.
	// SaveAll then writes that one, and the damaged file must keep its bytes through both.
	EXPECT_FALSE( pane->IsSaved() );
	pane->SaveAll();
	EXPECT_TRUE( pane->IsSaved() );
	EXPECT_EQ( bytesOf( damaged ), bytes );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );

	// Showing a good model in between makes the next choice a new one: the file must be tried and
	// reported again, not passed over because it failed before.
	ChooseModel( kSecondPath );
	chooseDamaged();
	EXPECT_EQ( bytesOf( damaged ), bytes );
}

} // namespace
} // namespace VGE
