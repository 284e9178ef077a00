// The map editor page's construction: docking layout, tool bars, the timer, what the settings
// store keeps of them, the menus of the menu tool bar and the keyboard accelerators.
#include <wx/uiaction.h>

#include "app/vmodalseam.h"
#include "app/vsettings.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vpanelayout.h"
#include "map_editor_fixture.h"

namespace VGE::MapEditorTest {
namespace {

using namespace VEditorId;

// Makes the page with MakePane and compares its panes, tool bars and menus with tables of expected
// values. Where storage matters, a test destroys the page, reads or changes the settings store,
// and makes the page again, so the order of those steps is part of what is tested. Menus are
// copied into plain Item records, which outlive the wxMenu they came from. The last two tests send
// events and simulated key presses, and record what arrives through lambdas that fill local
// vectors.
class MapEditorLayout : public MapEditorFixture {
protected:
	// The items of a menu built for the tool, after the toolkit's update-UI pass: label, enabled, checked.
	struct Item {
		int id;
		std::string label;
		bool enabled;
		bool checked;
	};
	// The built menu belongs to the unique_ptr and is gone on return, so the items are copied out.
	// The states are those at the time of the call: after a change of the page, build the menu
	// again.
	std::vector<Item> Menu( int toolId ) {
		std::unique_ptr<wxMenu> menu( pane->BuildMenu( toolId ) );
		menu->UpdateUI( pane );
		std::vector<Item> items;
		for ( wxMenuItem *item : menu->GetMenuItems() ) {
			// The toolkit allows IsChecked on checkable items alone, so the kind is asked first
			// and a plain item counts as unchecked.
			items.push_back( { item->GetId(), Utf8( item->GetItemLabel() ), item->IsEnabled(), item->IsCheckable() && item->IsChecked() } );
		}
		return items;
	}
	// The result points into the given vector, or is null when the id is absent. With a temporary,
	// as in Find( Menu( kViewMenu ), id )->checked, it is valid until the end of that full
	// expression.
	static const Item *Find( const std::vector<Item> &items, int id ) {
		for ( const Item &item : items ) {
			if ( item.id == id ) {
				return &item;
			}
		}
		return nullptr;
	}
	static bool SamePixels( const wxBitmap &a, const wxBitmap &b ) {
		// Equal sizes are a precondition of the memcmp below, which takes its byte count from the
		// first image alone. Two invalid bitmaps count as different, so a missing image cannot
		// pass as a match.
		if ( !a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize() ) {
			return false;
		}
		const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
		// The image data holds three bytes of colour per pixel, 24 * 24 * 3 = 1728 for a tool's
		// bitmap. wxImage keeps alpha in a separate array, so a difference in alpha alone goes
		// unnoticed here.
		return memcmp( x.GetData(), y.GetData(), size_t( x.GetWidth() ) * x.GetHeight() * 3 ) == 0;
	}
};

TEST_F( MapEditorLayout, FreshStoreGivesTheTableLayoutToolBarsAndTimerAndDestructionWritesBothKeys ) {
	MakePane();
	EXPECT_EQ( Utf8( notebook->GetPageText( static_cast<size_t>( notebook->GetPageIndex( pane ) ) ) ), "Editor" );
	wxAuiManager &manager = pane->GetDockingManager();
	struct Expected {
		const char *name;
		const char *caption;
		int direction;
		int layer;
		bool toolbar;
		wxSize minimum;
		bool close;
	};
	const Expected table[] = {
		{ "menuToolBar", "Menu", wxAUI_DOCK_TOP, 10, true, wxDefaultSize, true },
		{ "controlToolBar", "Camera Control", wxAUI_DOCK_TOP, 9, true, wxDefaultSize, true },
		{ "viewModeToolBar", "Camera View Mode", wxAUI_DOCK_TOP, 9, true, wxDefaultSize, true },
		{ "mapObjectsTree", "Map objects", wxAUI_DOCK_LEFT, 1, false, wxSize( 250, 300 ), true },
		{ "mapObjectsProperties", "Map objects properties", wxAUI_DOCK_LEFT, 1, false, wxSize( 250, 300 ), true },
		{ "complexObjectsTree", "Complex objects", wxAUI_DOCK_RIGHT, 1, false, wxSize( 250, 300 ), true },
		{ "mapExplorer", "", wxAUI_DOCK_CENTER, 0, false, wxDefaultSize, false },
		{ "logWindow", "", wxAUI_DOCK_BOTTOM, 0, false, wxSize( 150, 150 ), true },
	};
	for ( const Expected &row : table ) {
		SCOPED_TRACE( row.name );
		// For an unknown name the manager returns its shared invalid info, not an error, so IsOk
		// has to be asserted before the window is used.
		const wxAuiPaneInfo &info = manager.GetPane( row.name );
		ASSERT_TRUE( info.IsOk() );
		EXPECT_TRUE( info.IsShown() );
		EXPECT_EQ( Utf8( info.caption ), row.caption );
		EXPECT_EQ( info.dock_direction, row.direction );
		EXPECT_EQ( info.dock_layer, row.layer );
		EXPECT_EQ( info.IsToolbar(), row.toolbar );
		if ( row.toolbar ) {
			// The manager hands a tool bar's gripper to the bar, which draws it itself.
			EXPECT_TRUE( info.HasGripper() || static_cast<wxAuiToolBar *>( info.window )->GetGripperVisible() );
		}
		EXPECT_EQ( info.HasCloseButton(), row.close );
		EXPECT_FALSE( info.IsDestroyOnClose() );
		// Three kinds of pane: tool bars, docked windows and the centre. The minimum is compared
		// for docked windows alone, so the wxDefaultSize in the other rows is not checked.
		if ( row.toolbar ) {
			EXPECT_FALSE( info.HasCaption() );
			EXPECT_FALSE( info.IsResizable() );
		} else if ( row.direction != wxAUI_DOCK_CENTER ) {
			EXPECT_TRUE( info.HasCaption() );
			EXPECT_TRUE( info.IsResizable() && info.IsFloatable() && info.IsMovable() );
			EXPECT_EQ( info.min_size, row.minimum );
		} else {
			EXPECT_FALSE( info.HasCaption() );
		}
	}
	// The two camera tool bars share a row, the control bar first.
	EXPECT_EQ( manager.GetPane( "controlToolBar" ).dock_row, manager.GetPane( "viewModeToolBar" ).dock_row );
	// dock_pos orders the panes within one row, so it says which bar comes first only because the
	// rows were found equal above.
	EXPECT_LT( manager.GetPane( "controlToolBar" ).dock_pos, manager.GetPane( "viewModeToolBar" ).dock_pos );
	EXPECT_EQ( manager.GetPane( "mapExplorer" ).window, pane->GetMapExplorer() );
	EXPECT_EQ( pane->GetMapExplorer()->GetId(), kMapExplorer );
	EXPECT_EQ( pane->GetMapObjectsTree()->GetId(), kMapObjectsTree );
	EXPECT_EQ( pane->GetMapObjectsProperties()->GetId(), kMapObjectsProperties );
	EXPECT_EQ( pane->GetComplexObjectsTree()->GetId(), kMapComplexObjectsTree );

	// Tool bars: the menu tools are labelled drop-downs; the check tools carry their bitmaps.
	wxAuiToolBar *menus = pane->GetMenuToolBar();
	ASSERT_EQ( menus->GetToolCount(), 5 );
	const std::pair<int, const char *> menuTools[] = { { kFileMenu, "File" }, { kEditMenu, "Edit" }, { kViewMenu, "View" },
		{ kOptionsMenu, "Options" }, { kHelpMenu, "Help" } };
	for ( const auto &[id, label] : menuTools ) {
		const wxAuiToolBarItem *tool = menus->FindTool( id );
		ASSERT_NE( tool, nullptr );
		EXPECT_EQ( Utf8( tool->GetLabel() ), label );
		EXPECT_EQ( Utf8( tool->GetShortHelp() ), std::string( label ) + " Menu" );
		EXPECT_TRUE( tool->HasDropDown() );
	}
	struct Bitmaps {
		wxAuiToolBar *bar;
		int id;
		int bitmap;
		int disabled;
	};
	// The last two columns are the indexes of the normal and the disabled image. The two mesh
	// modes name one image for both states, 35 and 37.
	const Bitmaps bitmaps[] = {
		{ pane->GetControlToolBar(), kCameraTool, 29, 30 },
		{ pane->GetControlToolBar(), kPlaceObjectsTool, 31, 32 },
		{ pane->GetControlToolBar(), kPathfindingTestTool, 33, 34 },
		{ pane->GetViewModeToolBar(), kViewMesh, 35, 35 },
		{ pane->GetViewModeToolBar(), kViewMeshWireframe, 37, 37 },
		{ pane->GetViewModeToolBar(), kViewPathfinding, 39, 40 },
		{ pane->GetViewModeToolBar(), kViewPathfindingWireframe, 41, 42 },
		{ pane->GetViewModeToolBar(), kViewNormal, 43, 44 },
		{ pane->GetViewModeToolBar(), kViewShadow, 45, 46 },
	};
	EXPECT_EQ( pane->GetControlToolBar()->GetId(), kControlToolBar );
	EXPECT_EQ( pane->GetControlToolBar()->GetToolCount(), 3 );
	EXPECT_EQ( pane->GetViewModeToolBar()->GetId(), kViewModeToolBar );
	EXPECT_EQ( pane->GetViewModeToolBar()->GetToolCount(), 6 );
	for ( const Bitmaps &row : bitmaps ) {
		SCOPED_TRACE( row.id );
		const wxAuiToolBarItem *tool = row.bar->FindTool( row.id );
		ASSERT_NE( tool, nullptr );
		EXPECT_EQ( tool->GetKind(), wxITEM_CHECK );
		EXPECT_TRUE( tool->GetLabel().empty() && tool->GetShortHelp().empty() && tool->GetLongHelp().empty() );
		const wxBitmap &bitmap = GetEditorBitmap( row.bitmap ), &disabled = GetEditorBitmap( row.disabled );
		EXPECT_EQ( bitmap.GetSize(), wxSize( 24, 24 ) );
		// The bundle is asked for the reference bitmap's own size, so that no scaled copy is
		// compared.
		EXPECT_TRUE( SamePixels( tool->GetBitmapBundle().GetBitmap( bitmap.GetSize() ), bitmap ) );
		EXPECT_TRUE( SamePixels( tool->GetDisabledBitmapBundle().GetBitmap( disabled.GetSize() ), disabled ) );
	}

	EXPECT_TRUE( pane->GetTimer().IsRunning() );
	EXPECT_EQ( pane->GetTimer().GetInterval(), 500 );
	EXPECT_FALSE( pane->GetTimer().IsOneShot() );
	EXPECT_EQ( pane->GetEditorModId(), -1 );
	EXPECT_EQ( PageCount(), 0u );

	// The keys are written by the destruction, so the store is read after it. The fallbacks, -1
	// and an empty string, differ from what is expected: a key that was not written fails the
	// checks.
	DestroyPane();
	VSettings settings;
	EXPECT_EQ( settings.ReadLong( VMapEditorPane::kTimerKey, -1 ), 500 );
	EXPECT_FALSE( settings.ReadString( VMapEditorPane::kLayoutKey, wxString() ).empty() );
}

TEST_F( MapEditorLayout, StoredLayoutAndPeriodComeBackAndGarbageLeavesTheDefault ) {
	MakePane();
	// The command toggles: the tree is shown in the default layout, so one call hides it.
	Command( kViewMapObjectsTree );
	EXPECT_FALSE( pane->GetDockingManager().GetPane( "mapObjectsTree" ).IsShown() );
	DestroyPane();
	// The period must be written after the page is gone, because its destruction stores its own
	// 500 under the same key and would overwrite the 100.
	VSettings().Write( VMapEditorPane::kTimerKey, 100 );

	MakePane();
	EXPECT_FALSE( pane->GetDockingManager().GetPane( "mapObjectsTree" ).IsShown() );
	EXPECT_TRUE( pane->GetDockingManager().GetPane( "mapObjectsProperties" ).IsShown() );
	EXPECT_FALSE( Find( Menu( kViewMenu ), kViewMapObjectsTree )->checked );
	EXPECT_TRUE( Find( Menu( kViewMenu ), kViewMapObjectsProperties )->checked );
	EXPECT_EQ( pane->GetTimer().GetInterval(), 100 );
	DestroyPane();
	EXPECT_EQ( VSettings().ReadLong( VMapEditorPane::kTimerKey, -1 ), 100 );

	// This replaces the layout stored by the last destruction, in which the objects tree was
	// hidden. The tree being shown below therefore proves that the default layout is in use and
	// not the earlier one.
	VSettings().Write( VMapEditorPane::kLayoutKey, "this is no layout|at all;" );
	MakePane();
	const wxAuiPaneInfo &tree = pane->GetDockingManager().GetPane( "mapObjectsTree" );
	EXPECT_TRUE( tree.IsShown() );
	EXPECT_EQ( tree.dock_direction, wxAUI_DOCK_LEFT );
	EXPECT_TRUE( pane->GetDockingManager().GetPane( "mapExplorer" ).IsShown() );
}

TEST_F( MapEditorLayout, MenusAreBuiltPerToolAndTheFileMenuFollowsTheCurrentMap ) {
	MakePane();
	const std::vector<Item> file = Menu( kFileMenu );
	const std::vector<std::pair<int, std::string>> fileItems = {
		{ kFileNew, "&New\tCtrl+N" },
		{ kFileOpen, "&Open\tCtrl+O" },
		{ wxID_SEPARATOR, "" },
		{ kFileSave, "&Save\tCtrl+S" },
		{ kFileSaveAs, "Save &As\tCtrl+A" },
		{ wxID_SEPARATOR, "" },
		{ kFileReset, "&Reset\tCtrl+R" },
		{ kFileClose, "&Close\tCtrl+F4" },
		{ wxID_SEPARATOR, "" },
		{ kFileExit, "E&xit\tAlt+F4" },
	};
	// A differing count has to stop the test here, since the loop indexes both lists with one
	// counter.
	ASSERT_EQ( file.size(), fileItems.size() );
	for ( size_t i = 0; i < file.size(); ++i ) {
		EXPECT_EQ( file[i].id, fileItems[i].first );
		EXPECT_EQ( file[i].label, fileItems[i].second );
	}
	for ( const int id : { kFileNew, kFileOpen, kFileExit } ) {
		EXPECT_TRUE( Find( file, id )->enabled );
	}
	for ( const int id : { kFileSave, kFileSaveAs, kFileReset, kFileClose } ) {
		EXPECT_FALSE( Find( file, id )->enabled );
	}
	ASSERT_EQ( NewMap( "/data/Maps/Default.vmap" ), 1u );
	// The menu is built anew, as the records in file date from before the map existed. Separators
	// are let through whatever their state.
	for ( const Item &item : Menu( kFileMenu ) ) {
		EXPECT_TRUE( item.id == wxID_SEPARATOR || item.enabled ) << item.label;
	}

	const std::vector<Item> view = Menu( kViewMenu );
	ASSERT_EQ( view.size(), 5u );
	EXPECT_EQ( view[0].label, "&View Control Toolbar" );
	EXPECT_EQ( view[1].label, "View View &Mode Toolbar" );
	EXPECT_EQ( view[4].label, "&View Complex Objects Tree Window" );
	for ( const Item &item : view ) {
		EXPECT_TRUE( item.checked ) << item.label;
	}
	const std::vector<Item> options = Menu( kOptionsMenu );
	ASSERT_EQ( options.size(), 2u );
	EXPECT_EQ( options[0].label, "&Eat CPU" );
	EXPECT_EQ( options[1].label, "Set Editor &Update Timer" );
	EXPECT_EQ( Menu( kHelpMenu )[0].label, "&About\tF1" );
	EXPECT_EQ( Menu( kEditMenu ).size(), 2u );
	// A tool id without a menu still gives a menu object, an empty one: Menu dereferences the
	// result without asking.
	EXPECT_TRUE( Menu( 1234 ).empty() );
}

TEST_F( MapEditorLayout, DropDownArrowPopsTheMenuBelowTheStickyToolAndAClickAtThePointer ) {
	MakePane();
	wxAuiToolBar *bar = pane->GetMenuToolBar();
	struct Shown {
		wxPoint at;
		size_t items;
		bool sticky;
	};
	std::vector<Shown> shown;
	// The sticky state has to be sampled while the menu is up, because the tool is released again
	// when the popup returns. The item count is taken here as well, while the menu exists.
	SetPopupAnswerer( [&]( wxWindow &window, wxMenu &menu, const wxPoint &position ) {
		EXPECT_EQ( &window, pane );
		shown.push_back( { position, menu.GetMenuItemCount(), bar->FindTool( kFileMenu )->IsSticky() } );
		return false;
	} );
	const wxRect rect = bar->GetToolRect( kFileMenu );
	wxAuiToolBarEvent arrow( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, kFileMenu );
	arrow.SetEventObject( bar );
	arrow.SetDropDownClicked( true );
	arrow.SetItemRect( rect );
	// ProcessEvent runs the handlers before it returns, so the popup has already been recorded on
	// the next line.
	bar->GetEventHandler()->ProcessEvent( arrow );
	ASSERT_EQ( shown.size(), 1u );
	// The menu opens at the tool's left edge on its last pixel row: a tool at y 2 with height 24
	// gives 25. The rectangle is in the bar's coordinates and the popup in the pane's, hence the
	// way through the screen.
	EXPECT_EQ( shown[0].at, pane->ScreenToClient( bar->ClientToScreen( wxPoint( rect.x, rect.y + rect.height - 1 ) ) ) );
	EXPECT_EQ( shown[0].items, 10u );
	EXPECT_TRUE( shown[0].sticky );
	EXPECT_FALSE( bar->FindTool( kFileMenu )->IsSticky() );

	// A click on the tool's body arrives as an ordinary menu event, without a rectangle, so the
	// menu opens at the pointer.
	wxCommandEvent click( wxEVT_MENU, kHelpMenu );
	click.SetEventObject( bar );
	bar->GetEventHandler()->ProcessEvent( click );
	ASSERT_EQ( shown.size(), 2u );
	EXPECT_EQ( shown[1].at, pane->ScreenToClient( wxGetMousePosition() ) );
	EXPECT_EQ( shown[1].items, 1u );
	EXPECT_FALSE( shown[1].sticky );
}

TEST_F( MapEditorLayout, EveryAcceleratorPressedThroughXTestReachesItsCommand ) {
	MakePane();
	std::vector<int> reached;
	const int ids[] = { kFileNew, kFileOpen, kFileSave, kFileSaveAs, kFileReset, kFileClose, kFileExit, kEditUndo, kEditRedo, kCameraTool,
		kHelpAbout };
	// Handlers bound later run first: the probe takes the command before the pane's own handler.
	for ( const int id : ids ) {
		// The probe does not call Skip, so the event ends here: no file dialog opens and the exit
		// command leaves the page alone while the keys are tried.
		pane->Bind(
			wxEVT_MENU, [&reached]( wxCommandEvent &event ) { reached.push_back( event.GetId() ); }, id );
	}
	frame->Raise();
	wxWindow *target = pane->GetMapObjectsTree();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return target->IsShownOnScreen(); }, std::chrono::seconds( 5 ) ) );
	target->SetFocus();
	// Simulated keys go to whichever window has the keyboard focus. Without this wait the first
	// presses could be lost or land elsewhere.
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == target; }, std::chrono::seconds( 5 ) ) );
	const struct {
		int key;
		int modifiers;
		int id;
	} presses[] = {
		{ 'n', wxMOD_CONTROL, kFileNew },
		{ 'o', wxMOD_CONTROL, kFileOpen },
		{ 's', wxMOD_CONTROL, kFileSave },
		{ 'a', wxMOD_CONTROL, kFileSaveAs },
		{ 'r', wxMOD_CONTROL, kFileReset },
		{ WXK_F4, wxMOD_CONTROL, kFileClose },
		{ WXK_F4, wxMOD_ALT, kFileExit },
		{ 'z', wxMOD_CONTROL, kEditUndo },
		{ 'y', wxMOD_CONTROL, kEditRedo },
		{ WXK_SPACE, wxMOD_CONTROL, kCameraTool },
		{ WXK_F1, wxMOD_NONE, kHelpAbout },
	};
	wxUIActionSimulator user;
	for ( const auto &press : presses ) {
		SCOPED_TRACE( press.id );
		// Emptied before the press, so that the comparison sees this key alone. It fails for a
		// wrong command and also when one press has reached two.
		reached.clear();
		user.Char( press.key, press.modifiers );
		// The simulator sends its input through the window system, so the command arrives only
		// while events are being pumped.
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return !reached.empty(); }, std::chrono::seconds( 5 ) ) );
		EXPECT_EQ( reached, std::vector<int>{ press.id } );
	}
}

} // namespace
} // namespace VGE::MapEditorTest
