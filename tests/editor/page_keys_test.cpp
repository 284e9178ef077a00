// The editor frame's pages as a keyboard alone reaches them: Tab, Shift+Tab, F6 and Shift+F6
// from the notebook's tabs through the page's panes, an object selected and a script opened
// without a pointer, and the keys each place keeps: a choice its arrows, a tree label the keys
// that edit text; the grid's Tab past its rows goes on to the next pane. Keys come through the
// X server's test extension, each once the toolkit has handled the one before.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// the dock art's header uses the frame manager's declarations without including them
#include <wx/aui/framemanager.h>

#include <wx/aui/dockart.h>
#include <wx/image.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stc/stc.h>
#include <wx/treectrl.h>

#include "app/app_test_rig.h"
#include "app/vwxstring.h"
#include "editor/grids/vobjectproperties.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorwnd.h"
#include "editor/shell/vlogwindow.h"
#include "editor/text/vscripteditor.h"
#include "editor/text/vscripteditorpane.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor_frame_fixture.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "grid_user.h"

namespace VGE {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr char kMapPath[] = "/data/Maps/Keys.vmap";

// The first item below start (start included) with the label, in the tree's order.
wxTreeItemId ItemLabelled( const wxTreeCtrl &tree, const wxTreeItemId &start, const wxString &label ) {
	if ( !start.IsOk() || tree.GetItemText( start ) == label ) {
		return start;
	}
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = tree.GetFirstChild( start, cookie ); child.IsOk(); child = tree.GetNextChild( start, cookie ) ) {
		if ( const wxTreeItemId found = ItemLabelled( tree, child, label ); found.IsOk() ) {
			return found;
		}
	}
	return wxTreeItemId();
}

class PageKeys : public EditorFrameFixture {
public:
	// A map of a camera and the transform object "Crate", and the script "Keys.scr", written by
	// the engine's own code; then the editor frame with the map and script pages, the map open.
	void SetUp() override {
		EditorFrameFixture::SetUp();
		root = AppTest::TempRoot();
		fs::remove_all( root / "data" );
		fs::create_directories( root / "data" / "Maps" );
		fs::copy( fs::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers", fs::copy_options::recursive );
		std::ofstream( root / "data" / "Keys.scr", std::ios::binary ) << "a";
		{
			const VStrongRef<VWorld> world( new VWorld( VString( root.string().c_str() ), {}, {} ) );
			const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( kMapPath ) ) );
			const VStrongRef<VCameraObj> camera( map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
			map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
			ASSERT_TRUE( VStrongRef<VBasicObj>( map->CreateChildObj( VString( "Crate" ), VTransformObj::ClassId() ) ).IsValid() );
			ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
			world->ClearQueues();
		}
		GetEditorPaneMakers() = VEditorPaneMakers();
		for ( const VEditorPaneSlot slot : { EditorPane_Map, EditorPane_Script } ) {
			GetEditorPaneMakers()[slot] = GetDefaultEditorPaneMakers()[slot];
		}
		frame = new VEditorWnd( "Editor", {}, {} );
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, seconds( 5 ) ) );
		map = dynamic_cast<VMapEditorPane *>( frame->GetPane( EditorPane_Map ) );
		script = dynamic_cast<VScriptEditorPane *>( frame->GetPane( EditorPane_Script ) );
		ASSERT_NE( map, nullptr );
		ASSERT_NE( script, nullptr );
		map->DOFileOpen( VString( kMapPath ) );
		ASSERT_TRUE( Settle( [this] { return map->GetCurrentWorldMap().IsValid(); } ) ) << "the map did not open";
		ShowPage( map );
	}

	// The frame's idle step (the world's loads and events) has run until the test holds.
	bool Settle( const std::function<bool()> &holds = [] { return true; } ) {
		const bool held = AppTest::PumpUntil( holds, seconds( 10 ) );
		AppTest::PumpUntilQuiet();
		return held;
	}
	void ShowPage( wxWindow *page ) {
		wxAuiNotebook *pages = frame->GetNotebook();
		pages->SetSelection( size_t( pages->GetPageIndex( page ) ) );
		AppTest::PumpUntilQuiet();
	}
	// The keyboard on the shown page's tab, as a click on it leaves it, the pointer over the frame.
	bool KeyboardOnTheTabs() {
		wxAuiTabCtrl *tabs = nullptr;
		int index = 0;
		if ( !frame->GetNotebook()->FindTab( frame->GetNotebook()->GetCurrentPage(), &tabs, &index ) ) {
			return false;
		}
		return Keyboard( *tabs );
	}
	bool Keyboard( wxWindow &window ) {
		window.SetFocus();
		EditorTest::PointInto( *frame );
		return AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == &window; }, seconds( 5 ) );
	}
	// Where the keyboard is, by the name a user gives the place.
	std::string Holder() const {
		wxWindow *focus = wxWindow::FindFocus();
		if ( focus == nullptr ) {
			return "nowhere";
		}
		const std::pair<const char *, wxWindow *> places[] = { { "scene tree", map->GetMapObjectsTree() },
			{ "grid", map->GetMapObjectsProperties() }, { "complex tree", map->GetComplexObjectsTree() }, { "view", map->GetMapExplorer() },
			{ "log", map->GetLogWindow() }, { "script tab", script->GetNotebook() }, { "script tree", script->GetTree() } };
		for ( const auto &[name, window] : places ) {
			if ( window != nullptr && ( focus == window || window->IsDescendant( focus ) ) ) {
				return name;
			}
		}
		if ( focus->GetParent() == frame->GetNotebook() && frame->GetNotebook()->GetPageIndex( focus ) == wxNOT_FOUND ) {
			return "page tabs";
		}
		return "elsewhere";
	}
	// The chord pressed once the toolkit has handled the one before; where the keyboard went.
	std::string Press( const std::string &chord ) {
		if ( !EditorTest::TypeChordsAhead( { chord } ) ) {
			return "a key reached no window";
		}
		AppTest::PumpUntilQuiet();
		return Holder();
	}
	std::string TreeDump() {
		std::string out;
		VRefObjectsTreeWnd *tree = map->GetMapObjectsTree();
		std::function<void( wxTreeItemId, int )> walk = [&]( wxTreeItemId item, int depth ) {
			if ( !item.IsOk() ) {
				return;
			}
			out += "\n" + std::string( size_t( depth * 2 ), ' ' ) + tree->GetItemText( item ).utf8_string() +
				   ( tree->IsSelected( item ) ? " [sel]" : "" ) + ( tree->GetFocusedItem() == item ? " [focus]" : "" );
			wxTreeItemIdValue cookie;
			for ( wxTreeItemId child = tree->GetFirstChild( item, cookie ); child.IsOk(); child = tree->GetNextChild( item, cookie ) ) {
				walk( child, depth + 1 );
			}
		};
		walk( tree->GetRootItem(), 0 );
		return out + "\ncrate valid: " + ( Crate().IsValid() ? "yes" : "no" );
	}
	VStrongRef<VTransformObj> Crate() {
		return VStrongRef<VTransformObj>( map->GetCurrentWorldMap()->FindChildByPath( VString( "Crate" ) ) );
	}
	// The crate selected as the scene tree's click selects it; the grid shows it.
	void SelectCrate() {
		VRefObjectsTreeWnd *tree = map->GetMapObjectsTree();
		const wxTreeItemId item = ItemLabelled( *tree, tree->GetRootItem(), "Crate" );
		ASSERT_TRUE( item.IsOk() );
		tree->UnselectAll();
		tree->SelectItem( item );
		ASSERT_TRUE( Settle( [this] { return Grid().GetGroup() != nullptr && Row( "Physics Type" ) != nullptr; } ) )
			<< "the grid does not show the crate: "
			<< ( Grid().GetGroup() != nullptr ? Grid().GetGroup()->GetLabel().utf8_string() : std::string( "no group" ) ) << TreeDump();
	}
	VBasicObjectsProperties &Grid() { return *map->GetMapObjectsProperties(); }
	wxPGProperty *Row( const char *path ) {
		wxPGProperty *group = Grid().GetGroup();
		return group != nullptr ? EditorTest::GridRow( group, path ) : nullptr;
	}
	// The row's editor opened as a click on its value opens it, with the keyboard.
	void OpenRow( const char *path, bool text ) {
		SelectCrate();
		wxPGProperty *row = Row( path );
		ASSERT_NE( row, nullptr ) << path;
		VBasicObjectsProperties &grid = Grid();
		wxWindow *editor = EditorTest::SelectAndWait(
			grid, row, [&grid, text]() -> wxWindow * { return text ? grid.GetEditorTextCtrl() : grid.GetEditorControl(); }, path );
		ASSERT_NE( editor, nullptr );
		ASSERT_TRUE( Keyboard( *editor ) );
	}
	void EditCrateLabel() {
		SelectCrate();
		VRefObjectsTreeWnd *tree = map->GetMapObjectsTree();
		tree->EditLabel( ItemLabelled( *tree, tree->GetRootItem(), "Crate" ) );
		wxTextCtrl *label = nullptr;
		ASSERT_TRUE( AppTest::PumpUntil( [&] { return ( label = tree->GetEditControl() ) != nullptr && label->IsShownOnScreen(); } ) )
			<< "the label edit did not start";
		ASSERT_TRUE( Keyboard( *label ) );
	}
	std::string TreeState() {
		VRefObjectsTreeWnd *tree = map->GetMapObjectsTree();
		// A new object reaches the tree with the world's events, at a later idle step, and an event
		// that climbs to the world is queued again behind what is queued then: the tree is judged
		// once a marker queued now has gone through the queue three times.
		const VStrongRef<VWorld> world = map->GetWorld();
		int rounds = 0;
		std::function<void()> queueMarker = [&] {
			world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [&]( VWeakRef<VEventHandler> & ) {
				if ( ++rounds < 3 ) {
					queueMarker();
				}
				return true;
			} ) );
		};
		queueMarker();
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return rounds == 3; } ) ) << "the world's queue did not move";
		const bool added = tree->GetCount() != treeItems;
		return std::string( Crate().IsValid() ? "the crate" : "no crate" ) + ( added ? ", a new item" : ", no new item" ) +
			   ( tree->GetEditControl() != nullptr ? ", the label open" : ", the label closed" );
	}

	fs::path root;
	unsigned treeItems = 0;
	VMapEditorPane *map = nullptr;
	VScriptEditorPane *script = nullptr;
};

// clang-format off
struct PaneWalk {
	const char *			chord;
	bool					scriptPage;         // else the map page
	std::vector<std::string> reached;           // after each press, from the page's tabs
};
// clang-format on

// Each pane key steps through the shown page's panes in the order the page docked them, and from
// the last back to the tabs; the script page's text tabs have no tab open and are passed. A pane
// passed through keeps its selection.
TEST_F( PageKeys, PaneKeysStepFromTheTabsThroughThePanesAndBack ) {
	const std::vector<std::string> mapForward = { "scene tree", "grid", "complex tree", "view", "log", "page tabs" };
	const std::vector<std::string> mapBackward = { "log", "view", "complex tree", "grid", "scene tree", "page tabs" };
	const PaneWalk walks[] = {
		{ "Tab", false, mapForward },
		{ "ISO_Left_Tab", false, mapBackward },
		{ "F6", false, mapForward },
		{ "shift+F6", false, mapBackward },
		{ "Tab", true, { "script tree", "page tabs" } },
		{ "F6", true, { "script tree", "page tabs" } },
		{ "shift+F6", true, { "script tree", "page tabs" } },
	};
	const int32_t tool = map->GetEditorModId();
	for ( const PaneWalk &walk : walks ) {
		SCOPED_TRACE( std::string( walk.chord ) + ( walk.scriptPage ? " on the script page" : " on the map page" ) );
		ShowPage( walk.scriptPage ? static_cast<wxWindow *>( script ) : static_cast<wxWindow *>( map ) );
		ASSERT_TRUE( KeyboardOnTheTabs() );
		std::vector<std::string> reached;
		for ( size_t i = 0; i < walk.reached.size(); ++i ) {
			reached.push_back( Press( walk.chord ) );
		}
		EXPECT_EQ( reached, walk.reached );
	}
	// passing through a pane chooses nothing in it
	EXPECT_EQ( map->GetMapObjectsTree()->GetSelectedObjs().GetCount(), 0u );
	EXPECT_EQ( map->GetEditorModId(), tool ) << "the complex tree chose the place tool";
}

// The frame the page draws around a docked pane (its caption and border, not the pane's own
// pixels) as the screen shows it.
wxImage PaneFrame( const wxImage &screen, wxAuiManager &manager, wxWindow &pane ) {
	wxAuiDockArt *art = manager.GetArtProvider();
	const int border = art->GetMetric( wxAUI_DOCKART_PANE_BORDER_SIZE );
	const int caption = manager.GetPane( &pane ).HasCaption() ? art->GetMetric( wxAUI_DOCKART_CAPTION_SIZE ) : 0;
	const wxRect inner = pane.GetScreenRect();
	// the strip above the pane (caption and border) and the one below it
	const wxRect above( inner.x - border, inner.y - border - caption, inner.width + 2 * border, border + caption );
	const wxRect below( inner.x - border, inner.GetBottom() + 1, inner.width + 2 * border, border );
	const wxRect shown( wxPoint( 0, 0 ), screen.GetSize() );
	if ( !shown.Contains( above ) || !shown.Contains( below ) ) {
		return wxImage();
	}
	wxImage frame( above.width, above.height + below.height );
	frame.Paste( screen.GetSubImage( above ), 0, 0 );
	frame.Paste( screen.GetSubImage( below ), 0, above.height );
	return frame;
}

bool SamePixels( const wxImage &one, const wxImage &other ) {
	return one.IsOk() && other.IsOk() && one.GetSize() == other.GetSize() &&
		   std::memcmp( one.GetData(), other.GetData(), size_t( one.GetWidth() ) * size_t( one.GetHeight() ) * 3 ) == 0;
}

// F6 from the tabs through the map page's panes: at each press the frame of the pane the
// keyboard comes to changes (it is marked), and so does the frame of the pane it left.
TEST_F( PageKeys, ThePaneWithTheKeyboardIsMarked ) {
	const std::pair<std::string, wxWindow *> panes[] = { { "scene tree", map->GetMapObjectsTree() },
		{ "grid", map->GetMapObjectsProperties() }, { "complex tree", map->GetComplexObjectsTree() }, { "view", map->GetMapExplorer() },
		{ "log", map->GetLogWindow() } };
	wxAuiManager &manager = map->GetDockingManager();
	const fs::path shot = root / "panes.png";
	ASSERT_TRUE( KeyboardOnTheTabs() );
	Settle();
	wxImage previous = AppTest::Screen( shot );
	ASSERT_TRUE( previous.IsOk() );
	for ( size_t i = 0; i < std::size( panes ); ++i ) {
		const auto &[at, pane] = panes[i];
		ASSERT_EQ( Press( "F6" ), at );
		const auto changed = [&]( const wxImage &screen, wxWindow &window ) {
			const wxImage now = PaneFrame( screen, manager, window );
			return now.IsOk() && !SamePixels( now, PaneFrame( previous, manager, window ) );
		};
		bool marked = false;
		bool left = i == 0;
		const wxImage screen = AppTest::ScreenUntil( shot, [&]( const wxImage &now ) {
			marked = changed( now, *pane );
			left = i == 0 || changed( now, *panes[i - 1].second );
			return marked && left;
		} );
		EXPECT_TRUE( marked ) << "the " << at << " took the keyboard and looks as before";
		EXPECT_TRUE( left ) << "the " << ( i > 0 ? panes[i - 1].first : "" ) << " lost the keyboard and looks as before";
		previous = screen;
	}
}

// Without a pointer: Tab into the scene tree, and Right and Down to the crate select it, and the
// grid shows it; Right on the tabs shows the script page, F6 reaches its tree, Down (and Right)
// and Return open the script, and F6 from the tabs then reaches the open text tab, which takes
// what is typed.
TEST_F( PageKeys, AnObjectIsSelectedAndAScriptOpenedByKeysAlone ) {
	ASSERT_TRUE( KeyboardOnTheTabs() );
	ASSERT_EQ( Press( "Tab" ), "scene tree" );
	VRefObjectsTreeWnd *tree = map->GetMapObjectsTree();
	const auto crateSelected = [&] {
		const VObjList selected = tree->GetSelectedObjs();
		return selected.GetCount() == 1 && selected.GetFirst()->value.Get() == VStrongRef<VBasicObj>( Crate() ).Get();
	};
	// Down to the next item; Right opens a folded one first, as a user unfolds the map.
	const auto nextKey = []( const wxTreeCtrl &items ) {
		const wxTreeItemId at = items.GetFocusedItem();
		return at.IsOk() && items.ItemHasChildren( at ) && !items.IsExpanded( at ) ? "Right" : "Down";
	};
	std::string went;
	for ( int press = 0; press < 8 && !crateSelected(); ++press ) {
		went += " " + Press( nextKey( *tree ) );
	}
	ASSERT_TRUE( crateSelected() ) << "Down did not reach the crate" << TreeDump() << "\nthe keyboard went:" << went;
	EXPECT_TRUE( Settle( [&] { return Row( "Name" ) != nullptr && Row( "Name" )->GetValueAsString() == "Crate"; } ) )
		<< "the grid does not show the crate";
	EXPECT_EQ( Press( "Tab" ), "grid" );

	ASSERT_EQ( Press( "shift+F6" ), "scene tree" );
	ASSERT_EQ( Press( "shift+F6" ), "page tabs" );
	Press( "Right" );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return frame->GetNotebook()->GetCurrentPage() == script; }, seconds( 5 ) ) )
		<< "Right on the tabs did not show the script page";
	ASSERT_EQ( Press( "F6" ), "script tree" );
	VScriptObjectsTreeWnd *scripts = script->GetTree();
	const auto onTheScript = [&] {
		const wxTreeItemId item = scripts->GetFocusedItem();
		return item.IsOk() && scripts->GetItemText( item ) == "Keys.scr";
	};
	for ( int press = 0; press < 8 && !onTheScript(); ++press ) {
		Press( nextKey( *scripts ) );
	}
	ASSERT_TRUE( onTheScript() ) << "Down did not reach the script";
	Press( "Return" );
	VScriptEditor *tab = nullptr;
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return ( tab = script->GetActiveTab() ) != nullptr; }, seconds( 10 ) ) )
		<< "Return did not open the script";
	AppTest::PumpUntilQuiet();
	std::string at = Holder();
	for ( int press = 0; press < 3 && at != "page tabs"; ++press ) {
		at = Press( "F6" );
	}
	ASSERT_EQ( at, "page tabs" );
	EXPECT_EQ( Press( "F6" ), "script tab" );
	EXPECT_EQ( wxWindow::FindFocus(), tab );
	ASSERT_TRUE( EditorTest::TypeKeys( "x" ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return tab->GetText().Contains( "x" ); }, seconds( 5 ) ) ) << "the tab did not take the key";
}

// clang-format off
struct KeyInPlace {
	const char *			name;
	std::function<void( PageKeys & )> place;    // puts the keyboard there
	std::vector<std::string> chords;             // each once the one before is handled
	std::function<std::string( PageKeys & )> outcome;
	const char *			expected;
};
// clang-format on

// Where a key goes depends on where the keyboard is (how Up and Down walk the grid's rows and step
// a choice only once it is opened is the grid's own case): Tab in the grid's last row that takes
// text, and Shift+Tab in its first, leave the grid for the next pane and the one before; a tree label being edited keeps
// the keys that edit text, so Ctrl+Insert copies instead of making a layer and Ctrl+Delete
// deletes a word instead of the object.
const KeyInPlace kKeysInPlaces[] = {
	{ "Tab in Procedural Script", []( PageKeys &t ) { t.OpenRow( "Procedural Script", true ); },
		{ "Tab" }, []( PageKeys &t ) { return t.Holder(); }, "complex tree" },
	{ "Shift+Tab in Transform.Position",
		[]( PageKeys &t ) { t.OpenRow( "Transform.Position", true ); }, { "ISO_Left_Tab" },
		[]( PageKeys &t ) { return t.Holder(); }, "scene tree" },
	{ "Ctrl+Insert in a tree label", []( PageKeys &t ) { t.EditCrateLabel(); }, { "ctrl+Insert" },
		[]( PageKeys &t ) { return t.TreeState(); }, "the crate, no new item, the label open" },
	{ "Ctrl+Insert in the scene tree",
		[]( PageKeys &t ) {
			t.SelectCrate();
			ASSERT_TRUE( t.Keyboard( *t.map->GetMapObjectsTree() ) );
		},
		{ "ctrl+Insert" }, []( PageKeys &t ) { return t.TreeState(); }, "the crate, a new item, the label closed" },
	{ "Ctrl+Delete in a tree label", []( PageKeys &t ) { t.EditCrateLabel(); }, { "ctrl+Delete" },
		[]( PageKeys &t ) { return t.TreeState(); }, "the crate, no new item, the label open" },
};

void PrintTo( const KeyInPlace &c, std::ostream *out ) {
	*out << c.name;
}

class KeysInPlaces : public PageKeys, public testing::WithParamInterface<KeyInPlace> {};

TEST_P( KeysInPlaces, GoWhereTheKeyboardIs ) {
	const KeyInPlace &c = GetParam();
	treeItems = map->GetMapObjectsTree()->GetCount();
	ASSERT_NO_FATAL_FAILURE( c.place( *this ) );
	for ( const std::string &chord : c.chords ) {
		Press( chord );
		Settle();
	}
	EXPECT_EQ( c.outcome( *this ), c.expected );
}

INSTANTIATE_TEST_SUITE_P( Places, KeysInPlaces, testing::ValuesIn( kKeysInPlaces ), []( const testing::TestParamInfo<KeyInPlace> &info ) {
	std::string name;
	for ( const char c : std::string( info.param.name ) ) {
		name += std::isalnum( static_cast<unsigned char>( c ) ) ? c : '_';
	}
	return name;
} );

// At 800 x 600 the grid shows a few rows of the crate's; Down from the first physics value opens
// each row below in turn, and each is scrolled into the part of the grid that shows on the screen.
TEST_F( PageKeys, DownScrollsTheRowItOpensIntoView ) {
	frame->SetSize( 800, 600 );
	AppTest::PumpUntilQuiet();
	Crate()->SetPhysicsType( PhysicsType_Dynamic );
	ASSERT_NO_FATAL_FAILURE( OpenRow( "Physics Volume", true ) );
	VBasicObjectsProperties &grid = Grid();
	const wxRect shown = grid.GetScreenRect().Intersect( frame->GetNotebook()->GetScreenRect() );
	int seen = 0;
	for ( int press = 0; press < 40; ++press ) {
		wxPGProperty *before = grid.GetSelection();
		Press( "Down" );
		wxPGProperty *row = grid.GetSelection();
		if ( row == before ) {
			break;
		}
		++seen;
		const wxRect rect = grid.GetPropertyRect( row, row );
		int top = 0;
		grid.CalcScrolledPosition( 0, rect.y, nullptr, &top );
		const wxPoint onScreen = grid.ClientToScreen( wxPoint( 0, top ) );
		EXPECT_TRUE(
			shown.Contains( wxPoint( shown.x + 1, onScreen.y ) ) && shown.Contains( wxPoint( shown.x + 1, onScreen.y + rect.height - 1 ) ) )
			<< row->GetLabel().utf8_string() << " at " << onScreen.y << ".." << onScreen.y + rect.height << ", the grid shows " << shown.y
			<< ".." << shown.GetBottom();
	}
	EXPECT_GE( seen, 6 ) << "Down stopped early";
}

} // namespace
} // namespace VGE
