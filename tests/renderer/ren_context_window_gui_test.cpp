// The render window: real input through the X server's test extension, toolkit events sent to
// the window, the focus and capture rules, the size handling, and a screenshot of a cleared and
// presented frame.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>

#include <wx/button.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "common/wxpump.h"
#include "ren_context_test_util.h"

// last: X11's headers define names (None, Bool) that the other headers use
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace VGE::RenderContextTest {
namespace {

class RenderWindow : public ContextFixture {
protected:
	void SetUp() override {
		ContextFixture::SetUp();
		ASSERT_NE( MakeContext(), nullptr );
		other = new wxButton( panel, wxID_ANY, "other", wxPoint( 300, 20 ), wxSize( 100, 30 ) );
		dx->SetScreenSize( 200, 150 );
		ASSERT_TRUE( PumpUntil( [this]() { return dx->GetScreenWidth() == 200.0f && dx->GetScreenHeight() == 150.0f; } ) );
		ASSERT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == dx; } ) );
	}
	void FocusOther() {
		other->SetFocus();
		ASSERT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == other; } ) );
	}
	void PointerTo( wxPoint client ) {
		const wxPoint screen = dx->ClientToScreen( client );
		wxUIActionSimulator().MouseMove( screen );
		ASSERT_TRUE( PumpUntil( [screen]() { return wxGetMousePosition() == screen; } ) );
		PumpFor( std::chrono::milliseconds( 30 ) );
	}
	void Send( wxEventType type, int x, int y ) {
		wxMouseEvent event( type );
		event.m_x = x;
		event.m_y = y;
		event.SetEventObject( dx );
		dx->GetEventHandler()->ProcessEvent( event );
	}
	void SendKey( wxEventType type, int code ) {
		wxKeyEvent event( type );
		event.m_keyCode = code;
		event.SetEventObject( dx );
		dx->GetEventHandler()->ProcessEvent( event );
	}
	wxButton *other = nullptr;
};

// A real click: down then up at the client position, with the window's screen origin and client
// size, and the keyboard focus after the button went up.
TEST_F( RenderWindow, LeftClickSendsDownAndUpThenTakesTheFocus ) {
	FocusOther();
	PointerTo( wxPoint( 50, 40 ) );
	recorder->lines.clear();
	wxUIActionSimulator().MouseClick( wxMOUSE_BTN_LEFT );
	ASSERT_TRUE( PumpUntil( [this]() { return recorder->Count( "up 0" ) == 1 && wxWindow::FindFocus() == dx; } ) );
	const std::vector<std::string> lines = recorder->Without( "move" );
	ASSERT_GE( lines.size(), 2u );
	EXPECT_EQ( lines[0], "down 0 50,40" );
	EXPECT_EQ( lines[1], "up 0 50,40" );
	EXPECT_EQ( recorder->lastSize.x, 200 );
	EXPECT_EQ( recorder->lastSize.y, 150 );
	const wxPoint origin = dx->ClientToScreen( wxPoint( 0, 0 ) );
	EXPECT_EQ( recorder->lastOrigin.x, origin.x );
	EXPECT_EQ( recorder->lastOrigin.y, origin.y );
}

// Double clicks: left and right take the keyboard focus, middle leaves it where it was.
TEST_F( RenderWindow, OnlyTheMiddleDoubleClickLeavesTheFocus ) {
	struct Case {
		wxEventType type;
		const char *line;
		bool takesFocus;
	};
	const Case cases[] = { { wxEVT_MIDDLE_DCLICK, "dclick 1 10,20", false }, { wxEVT_LEFT_DCLICK, "dclick 0 10,20", true },
		{ wxEVT_RIGHT_DCLICK, "dclick 2 10,20", true } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.line );
		FocusOther();
		recorder->lines.clear();
		Send( c.type, 10, 20 );
		ASSERT_FALSE( recorder->lines.empty() );
		EXPECT_EQ( recorder->lines[0], c.line );
		if ( c.takesFocus ) {
			EXPECT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == dx; } ) );
		} else {
			// everything the click set going has run, the X server's focus events included
			EXPECT_TRUE( VGE::Test::PumpToolkitUntilQuiet() );
			EXPECT_EQ( wxWindow::FindFocus(), other );
		}
	}
	// the other buttons' downs and ups
	recorder->lines.clear();
	Send( wxEVT_MIDDLE_DOWN, 1, 2 );
	Send( wxEVT_MIDDLE_UP, 1, 2 );
	Send( wxEVT_RIGHT_DOWN, 3, 4 );
	Send( wxEVT_RIGHT_UP, 3, 4 );
	Send( wxEVT_MOTION, 5, 6 );
	EXPECT_EQ( recorder->lines, ( std::vector<std::string>{ "down 1 1,2", "up 1 1,2", "down 2 3,4", "up 2 3,4", "move 5,6" } ) );
}

// One notch each way through the X server: delta 120 and the signed rotation.
TEST_F( RenderWindow, WheelNotchesCarryDeltaAndRotation ) {
	PointerTo( wxPoint( 60, 60 ) );
	Display *display = gdk_x11_display_get_xdisplay( gdk_display_get_default() );
	for ( const auto &[button, line] : { std::pair<unsigned, const char *>{ 4, "wheel 120 120" }, { 5, "wheel 120 -120" } } ) {
		recorder->lines.clear();
		XTestFakeButtonEvent( display, button, True, CurrentTime );
		XTestFakeButtonEvent( display, button, False, CurrentTime );
		XFlush( display );
		ASSERT_TRUE( PumpUntil( [this]() { return recorder->Count( "wheel" ) != 0; } ) ) << line;
		EXPECT_EQ( recorder->Without( "move" )[0], line );
	}
}

// Keys are forwarded with their toolkit codes, the toolkit's own (300 and up) too; a focus gain
// sends again the keys from 8 to 254 that are down, and the pointer in client coordinates.
TEST_F( RenderWindow, KeysAndTheFocusResend ) {
	recorder->lines.clear();
	SendKey( wxEVT_KEY_DOWN, WXK_F1 );
	SendKey( wxEVT_KEY_UP, WXK_F1 );
	SendKey( wxEVT_KEY_DOWN, 'A' );
	std::vector<std::string> keyLines;
	std::copy_if( recorder->lines.begin(), recorder->lines.end(), std::back_inserter( keyLines ),
		[]( const std::string &line ) { return line.rfind( "key", 0 ) == 0; } );
	EXPECT_EQ( keyLines, ( std::vector<std::string>{ "keydown 340", "keyup 340", "keydown 65" } ) );

	PointerTo( wxPoint( 30, 25 ) );
	FocusOther();
	wxUIActionSimulator keys;
	keys.KeyDown( 'A' );
	keys.KeyDown( WXK_F1 );
	ASSERT_TRUE( PumpUntil( []() { return wxGetKeyState( wxKeyCode( 'A' ) ); } ) );
	recorder->lines.clear();
	dx->SetFocus();
	ASSERT_TRUE( PumpUntil( [this]() { return recorder->Count( "focus" ) == 1; } ) );
	keys.KeyUp( WXK_F1 );
	keys.KeyUp( 'A' );
	PumpUntil( []() { return !wxGetKeyState( wxKeyCode( 'A' ) ); } );
	const std::vector<std::string> &lines = recorder->lines;
	ASSERT_GE( lines.size(), 3u );
	EXPECT_EQ( lines[0], "focus" );
	EXPECT_EQ( lines[1], "move 30,25" ) << "client coordinates, as the other mouse messages";
	EXPECT_NE( std::find( lines.begin(), lines.end(), "keydown 65" ), lines.end() );
	EXPECT_EQ( std::find( lines.begin(), lines.end(), "keydown 340" ), lines.end() ) << "codes from 300 up are not polled";
	EXPECT_EQ( recorder->Count( "down" ), 0u ) << "no button is down";

	recorder->lines.clear();
	FocusOther();
	EXPECT_TRUE( PumpUntil( [this]() { return recorder->Count( "killfocus" ) == 1; } ) );
}

// A window not shown (its notebook page turned away) takes no keyboard when a tool asks for it: a
// notebook would turn back to its page. Shown again, it takes the keyboard as before.
TEST_F( RenderWindow, OnlyAShownWindowTakesTheKeyboard ) {
	FocusOther();
	recorder->lines.clear();
	dx->Hide();
	ASSERT_TRUE( VGE::Test::PumpToolkitUntilQuiet() );
	static_cast<VRenderingContext *>( dx )->SetFocus();
	ASSERT_TRUE( VGE::Test::PumpToolkitUntilQuiet() );
	EXPECT_EQ( wxWindow::FindFocus(), other );
	EXPECT_EQ( recorder->Count( "focus" ), 0u );

	dx->Show();
	static_cast<VRenderingContext *>( dx )->SetFocus();
	EXPECT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == dx && recorder->Count( "focus" ) == 1; } ) );
}

// A button held while the window gains the focus is sent again only when the pointer is over the
// window: held over another window, it was pressed there.
TEST_F( RenderWindow, AButtonHeldOverTheWindowIsResentOnTheFocusAndOneHeldElsewhereIsNot ) {
	struct Case {
		const char *where;
		bool overWindow;
	};
	for ( const Case &c : { Case{ "over the window", true }, Case{ "over the other window", false } } ) {
		SCOPED_TRACE( c.where );
		const wxPoint screen = c.overWindow ? dx->ClientToScreen( wxPoint( 30, 25 ) ) : other->ClientToScreen( wxPoint( 50, 15 ) );
		wxUIActionSimulator pointer;
		pointer.MouseMove( screen );
		ASSERT_TRUE( PumpUntil( [screen]() { return wxGetMousePosition() == screen; } ) );
		pointer.MouseDown( wxMOUSE_BTN_LEFT );
		ASSERT_TRUE( PumpUntil( []() { return wxGetMouseState().LeftIsDown(); } ) );
		FocusOther();
		recorder->lines.clear();
		dx->SetFocus();
		ASSERT_TRUE( PumpUntil( [this]() { return recorder->Count( "focus" ) == 1; } ) );
		const size_t downs = recorder->Count( "down 0" );
		pointer.MouseUp( wxMOUSE_BTN_LEFT );
		PumpUntil( []() { return !wxGetMouseState().LeftIsDown(); } );
		if ( c.overWindow ) {
			EXPECT_EQ( downs, 1u );
			EXPECT_EQ( recorder->Count( "down 0 30,25" ), 1u );
		} else {
			EXPECT_EQ( downs, 0u ) << "a press on another window began a gesture in this one";
		}
	}
}

// Pixels of the screen as the X server holds them, at client positions of a window whose client
// origin is at origin.
std::vector<wxColour> ScreenPixels( wxPoint origin, const std::vector<wxPoint> &at ) {
	Display *display = gdk_x11_display_get_xdisplay( gdk_display_get_default() );
	XSync( display, False );
	std::vector<wxColour> out;
	for ( const wxPoint &point : at ) {
		XImage *image =
			XGetImage( display, DefaultRootWindow( display ), origin.x + point.x, origin.y + point.y, 1, 1, AllPlanes, ZPixmap );
		if ( image == nullptr ) {
			out.push_back( wxColour() );
			continue;
		}
		const unsigned long pixel = XGetPixel( image, 0, 0 );
		const auto channel = [pixel]( unsigned long mask ) { return uint8_t( ( pixel & mask ) >> std::countr_zero( mask ) ); };
		out.push_back( wxColour( channel( image->red_mask ), channel( image->green_mask ), channel( image->blue_mask ) ) );
		XDestroyImage( image );
	}
	return out;
}

GdkCursorType CursorType( wxWindow *window ) {
	GdkCursor *cursor = window->GetCursor().GetCursor();
	return cursor != nullptr ? gdk_cursor_get_cursor_type( cursor ) : GDK_CURSOR_IS_PIXMAP;
}

// A capture held by another window is left alone; the next focus gain captures once it is free.
TEST_F( RenderWindow, CaptureWaitsForTheOtherWindow ) {
	other->CaptureMouse();
	dx->CaptureMouse( true );
	EXPECT_TRUE( dx->IsMouseCaptured() );
	EXPECT_EQ( wxWindow::GetCapture(), other );
	EXPECT_EQ( CursorType( dx ), GDK_BLANK_CURSOR );
	other->ReleaseMouse();
	FocusOther();
	dx->SetFocus();
	ASSERT_TRUE( PumpUntil( [this]() { return wxWindow::GetCapture() == dx; } ) );
	dx->ReleaseMouse();
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
	EXPECT_FALSE( dx->IsMouseCaptured() );
	EXPECT_EQ( CursorType( dx ), GDK_LEFT_PTR );

	// a capture that shows the cursor is a drag's: the press that began it holds the pointer
	dx->CaptureMouse( false );
	EXPECT_TRUE( dx->IsMouseCaptured() );
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
	EXPECT_EQ( CursorType( dx ), GDK_LEFT_PTR );
	FocusOther();
	dx->SetFocus();
	ASSERT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == dx; } ) );
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
	dx->ReleaseMouse();
	dx->ReleaseMouse();
	EXPECT_FALSE( dx->IsMouseCaptured() );
}

// A drag in the view begins with a press, and until its button goes up the X server sends every
// pointer event to the view wherever the pointer goes. A busy program handles the release late:
// a click the user makes meanwhile on another window (the grid beside the view) belongs to that
// window, and reaches it, not the view.
TEST_F( RenderWindow, AClickElsewhereDuringADragsCaptureReachesThatWindow ) {
	int clicked = 0;
	other->Bind( wxEVT_BUTTON, [&clicked]( wxCommandEvent & ) { ++clicked; } );
	const wxPoint screen = other->ClientToScreen( wxPoint( 50, 15 ) );
	wxUIActionSimulator().MouseMove( screen );
	ASSERT_TRUE( PumpUntil( [screen]() { return wxGetMousePosition() == screen; } ) );
	dx->CaptureMouse( false ); // as the view's tool does on a press, its release not handled yet
	recorder->lines.clear();
	wxUIActionSimulator().MouseClick( wxMOUSE_BTN_LEFT );
	EXPECT_TRUE( PumpUntil( [&clicked]() { return clicked == 1; } ) ) << "the click did not reach the other window";
	EXPECT_EQ( recorder->Count( "down 0" ) + recorder->Count( "up 0" ), 0u ) << "the view took the click";
	EXPECT_TRUE( dx->IsMouseCaptured() );
	dx->ReleaseMouse();
}

// Another program that holds the pointer makes the X server refuse the window's grab: the
// capture is not the window's then, and it becomes the window's, with the grab, as soon as the
// other program lets go. The other program is a connection of its own to the same server.
TEST_F( RenderWindow, AGrabRefusedWhileAnotherProgramHoldsThePointerFollowsOnceItLetsGo ) {
	Display *other = XOpenDisplay( gdk_display_get_name( gdk_display_get_default() ) );
	ASSERT_NE( other, nullptr );
	const auto grab = [other]( Time time ) {
		const int result = XGrabPointer( other, DefaultRootWindow( other ), False, 0, GrabModeAsync, GrabModeAsync, None, None, time );
		XSync( other, False );
		return result;
	};
	ASSERT_EQ( grab( CurrentTime ), GrabSuccess );
	dx->CaptureMouse( true );
	EXPECT_TRUE( dx->IsMouseCaptured() );
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
	XUngrabPointer( other, CurrentTime );
	XSync( other, False );
	// a grab asked for with a time long past takes nothing: the server answers AlreadyGrabbed
	// while the window holds the pointer, and refuses the time otherwise
	EXPECT_TRUE( PumpUntil( [&]() { return grab( 1 ) == AlreadyGrabbed; } ) ) << "the window never grabbed the pointer";
	EXPECT_EQ( wxWindow::GetCapture(), dx );
	dx->ReleaseMouse();
	// the window's ungrab goes out on the toolkit's own connection, which a busy machine may not
	// have flushed yet when the other program asks
	EXPECT_TRUE( PumpUntil( [&]() { return grab( 1 ) == GrabInvalidTime; } ) ) << "the release left the pointer grabbed";

	// released before the other program let go: nothing is grabbed afterwards
	ASSERT_EQ( grab( CurrentTime ), GrabSuccess );
	dx->CaptureMouse( true );
	dx->ReleaseMouse();
	XUngrabPointer( other, CurrentTime );
	XSync( other, False );
	PumpFor( std::chrono::milliseconds( 200 ) );
	EXPECT_EQ( grab( 1 ), GrabInvalidTime );
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
	XCloseDisplay( other );
}

TEST_F( RenderWindow, WarpMovesThePointerInClientCoordinates ) {
	dx->WarpPointer( { 20, 10 } );
	const wxPoint screen = dx->ClientToScreen( wxPoint( 20, 10 ) );
	EXPECT_TRUE( PumpUntil( [screen]() { return wxGetMousePosition() == screen; } ) );
}

// The size event sets the screen size; 0 x 0 becomes 1 x 1, and an unchanged size changes nothing.
TEST_F( RenderWindow, SizeEventsSetTheScreenSize ) {
	dx->SetScreenSize( 300, 150 );
	ASSERT_TRUE( PumpUntil( [this]() { return dx->GetScreenWidth() == 300.0f; } ) );
	EXPECT_EQ( dx->GetAspectRatio(), 2.0f );
	EXPECT_TRUE( dx->HasSizeChanged() );
	dx->ClearSizeChanged();
	wxSizeEvent same( dx->GetSize() );
	same.SetEventObject( dx );
	dx->GetEventHandler()->ProcessEvent( same );
	EXPECT_FALSE( dx->HasSizeChanged() );
	dx->SetScreenSize( 0, 0 );
	ASSERT_TRUE( PumpUntil( [this]() { return dx->GetScreenWidth() == 1.0f && dx->GetScreenHeight() == 1.0f; } ) );
	EXPECT_EQ( dx->GetAspectRatio(), 1.0f );
	EXPECT_TRUE( dx->HasSizeChanged() );
}

// Without a world the handlers send nothing; the focus is still taken.
TEST_F( ContextFixture, WithoutAWorldInputIsDropped ) {
	context = renderer->CreateRenderingContext( panel, VWeakRef<VWorld>() );
	dx = dynamic_cast<DX11_RenderingContext *>( context.Get() );
	ASSERT_NE( dx, nullptr );
	wxButton *other = new wxButton( panel, wxID_ANY, "other", wxPoint( 300, 20 ), wxSize( 100, 30 ) );
	dx->SetScreenSize( 200, 150 );
	other->SetFocus();
	ASSERT_TRUE( PumpUntil( [other]() { return wxWindow::FindFocus() == other; } ) );
	wxMouseEvent up( wxEVT_LEFT_UP );
	up.SetEventObject( dx );
	dx->GetEventHandler()->ProcessEvent( up );
	EXPECT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == dx; } ) );
	EXPECT_TRUE( recorder->lines.empty() );
}

// The main target cleared to the clear colour and presented is what the X window shows. Frames
// are drawn until the window shows one: an expose of the new window may clear it in between, as
// the next frame would repaint it.
TEST_F( RenderWindow, PresentedClearShowsOnTheScreen ) {
	dx->AllocateScreenTargets();
	dx->ResizeRenderTargets();
	const wxPoint origin = dx->ClientToScreen( wxPoint( 0, 0 ) );
	wxColour seen;
	const bool shown = PumpUntil(
		[&]() {
		dx->ClearTarget( dx->GetMainTarget(), dx->GetClearColor() );
		if ( !dx->Present() ) {
			return false;
		}
		const std::vector<wxColour> pixels = ScreenPixels( origin, { { 100, 75 }, { 1, 1 }, { 198, 148 } } );
		seen = pixels[0];
		return std::abs( seen.Red() - 102 ) <= 1 && std::abs( seen.Green() - 102 ) <= 1 && std::abs( seen.Blue() - 204 ) <= 1 &&
			   pixels[1] == seen && pixels[2] == seen;
		},
		std::chrono::seconds( 5 ) );
	EXPECT_TRUE( shown ) << "the window shows " << seen.GetAsString( wxC2S_CSS_SYNTAX ).utf8_string();
	EXPECT_FALSE( dx->IsLost() );
}

} // namespace
} // namespace VGE::RenderContextTest
