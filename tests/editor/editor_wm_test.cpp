// The editor under a window manager (openbox on an X server of its own, see tests/with_display.sh --wm):
// a maximised frame's placement, and a floated pane over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_test_rig.h"
#include "app/vsettings.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorwnd.h"
#include "editor_frame_fixture.h"

// Last: Xlib's macros (None, True, Status...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace VGE {
namespace {

// The window manager may keep a mapped frame where it placed it rather than where the frame
// asked to go (50, 60), and the toolkit learns the final position only later: the stored
// position is the one asked for or the one the toolkit reported before the frame was maximised.
bool StoredAt( const VSettings &settings, const wxPoint &reported ) {
	const wxPoint stored( settings.ReadLong( "VEditorWnd/x", -1 ), settings.ReadLong( "VEditorWnd/y", -1 ) );
	if ( stored == reported || stored == wxPoint( 50, 60 ) ) {
		return true;
	}
	ADD_FAILURE() << "stored at " << stored.x << "," << stored.y << ", reported " << reported.x << "," << reported.y;
	return false;
}

// What the test does to a client window of the window manager's, as another program may.
enum class Ask {
	Nothing,
	Raise,
	ForgetItsOwner
};

// The window manager's client windows with their titles as it stacks them, the lowest first; the
// one titled `whom` is asked to go on top of the others, or loses its owner frame's hint.
std::vector<std::string> StackedTitles( const std::string &whom = std::string(), Ask ask = Ask::Nothing ) {
	std::vector<std::string> titles;
	Display *display = XOpenDisplay( nullptr );
	if ( display == nullptr ) {
		return titles;
	}
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char *data = nullptr;
	const Atom stacking = XInternAtom( display, "_NET_CLIENT_LIST_STACKING", False );
	if ( XGetWindowProperty( display, DefaultRootWindow( display ), stacking, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
			 &data ) == Success &&
		 data != nullptr ) {
		const Window *windows = reinterpret_cast<const Window *>( data );
		for ( unsigned long i = 0; i < count; ++i ) {
			char *name = nullptr;
			titles.emplace_back( XFetchName( display, windows[i], &name ) && name != nullptr ? name : "" );
			XFree( name );
			if ( ask == Ask::Raise && titles.back() == whom ) {
				XRaiseWindow( display, windows[i] );
			} else if ( ask == Ask::ForgetItsOwner && titles.back() == whom ) {
				XDeleteProperty( display, windows[i], XA_WM_TRANSIENT_FOR );
			}
		}
		XFree( data );
	}
	XCloseDisplay( display );
	return titles;
}

bool StackedAbove( const std::string &upper, const std::string &lower ) {
	const std::vector<std::string> titles = StackedTitles();
	const auto up = std::find( titles.begin(), titles.end(), upper );
	const auto low = std::find( titles.begin(), titles.end(), lower );
	return up != titles.end() && low != titles.end() && up > low;
}

class Managed : public EditorFrameFixture {
protected:
	void Close() {
		frame->Close();
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame.get() == nullptr; } ) );
	}
};

TEST_F( Managed, MaximisedFrameStoresMaximiseAndItsRestoredPlacement ) {
	{
		VSettings settings;
		settings.Write( "VEditorWnd/x", 50 );
		settings.Write( "VEditorWnd/y", 60 );
		settings.Write( "VEditorWnd/width", 800 );
		settings.Write( "VEditorWnd/height", 600 );
		settings.Write( "VEditorWnd/maximize", false );
	}
	frame = new VEditorWnd( "Editor", {}, {} );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->GetSize() == wxSize( 800, 600 ); }, std::chrono::seconds( 5 ) ) );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	// where the window manager put the frame (it may keep it clear of its own panels)
	const wxPoint placed = frame->GetPosition();
	frame->Maximize( true );
	ASSERT_TRUE(
		AppTest::PumpUntil( [this] { return frame->IsMaximized() && frame->GetSize().GetWidth() > 1000; }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	Close();
	{
		VSettings settings;
		EXPECT_TRUE( settings.ReadBool( "VEditorWnd/maximize", false ) );
		EXPECT_TRUE( StoredAt( settings, placed ) );
		EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 800 );
		EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 600 );
	}
	// The next frame opens maximised and keeps the restored placement for the run after it.
	frame = new VEditorWnd( "Editor", {}, {} );
	EXPECT_TRUE( AppTest::PumpUntil( [this] { return frame->IsMaximized(); }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	Close();
	VSettings settings;
	EXPECT_TRUE( settings.ReadBool( "VEditorWnd/maximize", false ) );
	EXPECT_TRUE( StoredAt( settings, placed ) );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 800 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 600 );
}

// The map page's grid floated out of its page, the frame maximised, then a restart: the window
// manager stacks the frame it activates over the pane the stored layout floated, and the grid
// seemed gone. It comes back in front of the frame.
TEST_F( Managed, AFloatedPaneComesBackInFrontOfTheMaximisedFrame ) {
	GetEditorPaneMakers() = VEditorPaneMakers();
	GetEditorPaneMakers()[EditorPane_Map] = GetDefaultEditorPaneMakers()[EditorPane_Map];
	frame = new VEditorWnd( "Editor", {}, {} );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); } ) );
	AppTest::PumpUntilQuiet();
	VMapEditorPane *pane = dynamic_cast<VMapEditorPane *>( frame->GetPane( EditorPane_Map ) );
	ASSERT_NE( pane, nullptr );
	wxAuiPaneInfo &grid = pane->GetDockingManager().GetPane( "mapObjectsProperties" );
	ASSERT_TRUE( grid.IsOk() );
	grid.Float().FloatingPosition( 500, 300 ).FloatingSize( 300, 300 );
	pane->GetDockingManager().Update();
	frame->Maximize( true );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsMaximized(); } ) );
	AppTest::PumpUntilQuiet();
	Close();

	frame = new VEditorWnd( "Editor", {}, {} );
	// The window manager maximises the new frame when it gets to it: slowly on a loaded machine.
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsMaximized(); }, std::chrono::seconds( 90 ) ) );
	AppTest::PumpUntilQuiet();
	// Another window active, the frame stacked over the pane (as the window manager stacked it
	// after the map's load in the program, whatever it makes of the pane's owner hint), then the
	// frame activated, as a click activates it.
	wxTopLevelWindow *floated = nullptr;
	for ( wxWindow *window : wxTopLevelWindows ) {
		if ( window->GetLabel() == "Map objects properties" ) {
			floated = dynamic_cast<wxTopLevelWindow *>( window );
		}
	}
	ASSERT_NE( floated, nullptr ) << "the grid was not floated again";
	StackedTitles( "Map objects properties", Ask::ForgetItsOwner );
	floated->Raise();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return floated->IsActive(); } ) );
	StackedTitles( "Editor", Ask::Raise );
	ASSERT_TRUE( AppTest::PumpUntil( [] { return StackedAbove( "Editor", "Map objects properties" ); } ) );
	frame->Raise();
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsActive(); } ) );
	EXPECT_TRUE( AppTest::PumpUntil( [] { return StackedAbove( "Map objects properties", "Editor" ); } ) )
		<< "stacked, the lowest first: " << testing::PrintToString( StackedTitles() );
}

} // namespace
} // namespace VGE
