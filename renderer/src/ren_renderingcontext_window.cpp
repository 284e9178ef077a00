// The window side of the Direct3D 11 rendering context: its mouse, keyboard, focus and size
// events become messages to the world, and the operations that resize, focus, grab, release
// and move the pointer act on the render window.
#include "ren_renderingcontext.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/utils.h>

#include "engine/world/vworld.h"

// last: X11's headers define names (None, Bool, Status) that the engine's headers use
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

VMsgPoint PointOf( const wxPoint &point ) {
	return { point.x, point.y };
}

VMsgPoint PointOf( const wxSize &size ) {
	return { size.x, size.y };
}

// The lowest and highest key codes a focus gain polls; the toolkit's own codes (300 and up)
// are not polled.
constexpr int kFirstPolledKey = 8;
constexpr int kLastPolledKey = 254;

// How often a refused pointer grab is asked for again while the capture is wanted.
constexpr int kGrabRetryMs = 50;

} // namespace

void DX11_RenderingContext::BindWindowEvents() {
	Bind( wxEVT_SIZE, &DX11_RenderingContext::OnSize, this );
	Bind( wxEVT_SET_FOCUS, &DX11_RenderingContext::OnSetFocus, this );
	Bind( wxEVT_KILL_FOCUS, &DX11_RenderingContext::OnKillFocus, this );
	Bind( wxEVT_MOUSE_CAPTURE_LOST, &DX11_RenderingContext::OnMouseCaptureLost, this );
	Bind( wxEVT_LEFT_DOWN, &DX11_RenderingContext::OnLeftDown, this );
	Bind( wxEVT_LEFT_UP, &DX11_RenderingContext::OnLeftUp, this );
	Bind( wxEVT_LEFT_DCLICK, &DX11_RenderingContext::OnLeftDClick, this );
	Bind( wxEVT_MIDDLE_DOWN, &DX11_RenderingContext::OnMiddleDown, this );
	Bind( wxEVT_MIDDLE_UP, &DX11_RenderingContext::OnMiddleUp, this );
	Bind( wxEVT_MIDDLE_DCLICK, &DX11_RenderingContext::OnMiddleDClick, this );
	Bind( wxEVT_RIGHT_DOWN, &DX11_RenderingContext::OnRightDown, this );
	Bind( wxEVT_RIGHT_UP, &DX11_RenderingContext::OnRightUp, this );
	Bind( wxEVT_RIGHT_DCLICK, &DX11_RenderingContext::OnRightDClick, this );
	Bind( wxEVT_MOUSEWHEEL, &DX11_RenderingContext::OnMouseWheel, this );
	Bind( wxEVT_MOTION, &DX11_RenderingContext::OnMotion, this );
	Bind( wxEVT_KEY_DOWN, &DX11_RenderingContext::OnKeyDown, this );
	Bind( wxEVT_KEY_UP, &DX11_RenderingContext::OnKeyUp, this );
	grabRetry.SetOwner( this );
	Bind( wxEVT_TIMER, &DX11_RenderingContext::OnGrabRetry, this, grabRetry.GetId() );
}

VWeakRef<VGeneralObj> DX11_RenderingContext::Source() const {
	return VWeakRef<VGeneralObj>( SelfContext() );
}

// The X11 window the swap chain presents to; null (a headless swap chain) when the window has
// none, as on a display that is not X11.
HWND DX11_RenderingContext::OutputWindow() {
	GtkWidget *widget = GetHandle();
	if ( widget == nullptr ) {
		return nullptr;
	}
	gtk_widget_realize( widget );
	// GTK must not paint over what the device presents
	G_GNUC_BEGIN_IGNORE_DEPRECATIONS
	gtk_widget_set_double_buffered( widget, FALSE );
	G_GNUC_END_IGNORE_DEPRECATIONS
	GdkWindow *drawing = GTKGetDrawingWindow();
	if ( drawing == nullptr || !GDK_IS_X11_WINDOW( drawing ) ) {
		return nullptr;
	}
	gdk_window_ensure_native( drawing );
	// the layer talks to the X server on a connection of its own: the window must exist there
	gdk_display_sync( gdk_window_get_display( drawing ) );
	return reinterpret_cast<HWND>( uintptr_t( gdk_x11_window_get_xid( drawing ) ) );
}

// ---------------------------------------------------------------------------------------------
// rendering-context operations

// The base's size follows from the size event this causes.
void DX11_RenderingContext::SetScreenSize( float width, float height ) {
	wxWindow::SetSize( 0, 0, int( width ), int( height ), wxSIZE_AUTO );
}

// A context on a page not shown takes no keyboard: a notebook shows the page of the window that
// gets it, so a tool's late message from a view left a moment ago would bring its page back over
// the one the user has just chosen.
void DX11_RenderingContext::SetFocus() {
	if ( IsShownOnScreen() ) {
		wxWindow::SetFocus();
	}
}

// A capture held by another window of the application is left alone; the next focus gain
// takes the capture once it is free.
//
// Only a capture that hides the cursor (a free look, a game's mouse look) grabs the pointer. One
// that shows it follows a button press (a drag in the view), and until that button goes up the X
// server sends every pointer event to the window that got the press, wherever the pointer goes.
// A grab of the window's own would outlast the release until the program has handled it, and a
// click made meanwhile on another window (the grid, the tree) would come here instead: the view
// would take it for a selection at a point outside itself.
void DX11_RenderingContext::CaptureMouse( bool hideCursor ) {
	SetCursor( wxCursor( hideCursor ? wxCURSOR_BLANK : wxCURSOR_ARROW ) );
	mouseCaptured = true;
	holdsPointer = hideCursor;
	if ( holdsPointer && wxWindow::GetCapture() == nullptr ) {
		TakeCapture();
	}
}

void DX11_RenderingContext::ReleaseMouse() {
	SetCursor( wxCursor( wxCURSOR_ARROW ) );
	mouseCaptured = false;
	holdsPointer = false;
	grabRetry.Stop();
	if ( wxWindow::GetCapture() == this ) {
		wxWindow::ReleaseMouse();
	}
}

// The X server refuses a pointer grab while another program holds the pointer or before the
// window is viewable, and the toolkit's capture does not say so: it would stand for a grab that
// no one holds, with the pointer free to leave the view. So the grab is asked for first, and the
// toolkit's capture (which grabs again, over this application's own grab) follows only once it
// holds; a refused grab is asked for again while the capture is wanted.
void DX11_RenderingContext::TakeCapture() {
	if ( GrabPointer() ) {
		grabRetry.Stop();
		wxWindow::CaptureMouse();
	} else if ( !grabRetry.IsRunning() ) {
		grabRetry.Start( kGrabRetryMs );
	}
}

bool DX11_RenderingContext::GrabPointer() {
	GdkWindow *drawing = GTKGetDrawingWindow();
	if ( drawing == nullptr ) {
		return false;
	}
	GdkDisplay *display = gdk_window_get_display( drawing );
	GdkSeat *seat = gdk_display_get_default_seat( display );
	GdkDevice *pointer = seat != nullptr ? gdk_seat_get_pointer( seat ) : nullptr;
	if ( pointer == nullptr ) {
		return false;
	}
	const GdkEventMask events = GdkEventMask( GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK );
	G_GNUC_BEGIN_IGNORE_DEPRECATIONS
	const GdkGrabStatus status = gdk_device_grab( pointer, drawing, GDK_OWNERSHIP_NONE, FALSE, events, nullptr, GDK_CURRENT_TIME );
	G_GNUC_END_IGNORE_DEPRECATIONS
	return status == GDK_GRAB_SUCCESS;
}

// Another window of the application that holds the capture keeps it: the grab waits for it.
void DX11_RenderingContext::OnGrabRetry( wxTimerEvent & ) {
	if ( !holdsPointer ) {
		grabRetry.Stop();
	} else if ( wxWindow::GetCapture() == nullptr ) {
		TakeCapture();
	}
}

void DX11_RenderingContext::WarpPointer( VMsgPoint point ) {
	wxWindow::WarpPointer( point.x, point.y );
}

// ---------------------------------------------------------------------------------------------
// events

void DX11_RenderingContext::OnSize( wxSizeEvent &event ) {
	const wxSize size = GetClientSize();
	if ( float( size.x ) != GetScreenWidth() || float( size.y ) != GetScreenHeight() ) {
		VRenderingContext::SetScreenSize( float( size.x ), float( size.y ) );
	}
	event.Skip();
}

// A world that cleared its input state when the focus left gets the pointer, the pressed
// buttons and the pressed keys again; a grab wanted before the loss is restored. A button is
// the window's only while the pointer is over it: one held down elsewhere was pressed on another
// window (the view takes the focus as its own click ends, when the user may already be clicking
// the grid beside it), and would start a gesture here at a point outside the view.
void DX11_RenderingContext::OnSetFocus( wxFocusEvent &event ) {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		world->OnFocus( Source() );
		const VMsgPoint size = PointOf( GetClientSize() );
		const wxMouseState mouse = wxGetMouseState();
		const VMsgPoint origin = PointOf( ClientToScreen( wxPoint( 0, 0 ) ) );
		// client coordinates, as every other mouse message carries them
		const VMsgPoint pointer = PointOf( ScreenToClient( mouse.GetPosition() ) );
		world->OnMouseMove( Source(), pointer, origin, size );
		const bool over = pointer.x >= 0 && pointer.y >= 0 && pointer.x < size.x && pointer.y < size.y;
		const bool down[3] = { mouse.LeftIsDown(), mouse.MiddleIsDown(), mouse.RightIsDown() };
		for ( int32_t button = VMouseButton_Left; button <= VMouseButton_Right; ++button ) {
			if ( over && down[button] ) {
				world->OnMouseDown( Source(), button, pointer, origin, size );
			}
		}
		for ( int key = kFirstPolledKey; key <= kLastPolledKey; ++key ) {
			if ( wxGetKeyState( wxKeyCode( key ) ) ) {
				world->OnKeyDown( Source(), uint16_t( key ) );
			}
		}
	}
	if ( holdsPointer && wxWindow::GetCapture() == nullptr ) {
		TakeCapture();
	}
	event.Skip();
}

void DX11_RenderingContext::OnKillFocus( wxFocusEvent &event ) {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		world->OnKillFocus( Source() );
	}
	event.Skip();
}

// The capture is the toolkit's; losing it changes nothing here.
void DX11_RenderingContext::OnMouseCaptureLost( wxMouseCaptureLostEvent & ) {
}

// The pending events run after every input message. GTK's yield takes the toolkit's idle source
// away (it would count as pending work), and nothing installs it again until the next input: a
// main loop that runs on idle events (the client's) would stop drawing after every key press or
// click. Asking for idle processing again keeps it going.
static void YieldToPendingEvents() {
	wxYieldIfNeeded();
	wxWakeUpIdle();
}

void DX11_RenderingContext::SendMouse( wxMouseEvent &event, MouseMsg msg, int32_t button, bool takeFocus ) {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		const VMsgPoint size = PointOf( GetClientSize() );
		const VMsgPoint pointer = { event.GetX(), event.GetY() };
		const VMsgPoint origin = PointOf( ClientToScreen( wxPoint( 0, 0 ) ) );
		switch ( msg ) {
		case MouseMsg::Down:
			world->OnMouseDown( Source(), button, pointer, origin, size );
			break;
		case MouseMsg::Up:
			world->OnMouseUp( Source(), button, pointer, origin, size );
			break;
		case MouseMsg::DoubleClick:
			world->OnMouseDoubleClick( Source(), button, pointer, origin, size );
			break;
		}
		YieldToPendingEvents();
	}
	if ( takeFocus ) {
		SetFocusFromKbd();
	}
}

void DX11_RenderingContext::OnLeftDown( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::Down, VMouseButton_Left, false );
}

void DX11_RenderingContext::OnLeftUp( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::Up, VMouseButton_Left, true );
}

void DX11_RenderingContext::OnLeftDClick( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::DoubleClick, VMouseButton_Left, true );
}

void DX11_RenderingContext::OnMiddleDown( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::Down, VMouseButton_Middle, false );
}

void DX11_RenderingContext::OnMiddleUp( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::Up, VMouseButton_Middle, true );
}

// The middle double click leaves the keyboard focus where it was.
void DX11_RenderingContext::OnMiddleDClick( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::DoubleClick, VMouseButton_Middle, false );
}

void DX11_RenderingContext::OnRightDown( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::Down, VMouseButton_Right, false );
}

void DX11_RenderingContext::OnRightUp( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::Up, VMouseButton_Right, true );
}

void DX11_RenderingContext::OnRightDClick( wxMouseEvent &event ) {
	SendMouse( event, MouseMsg::DoubleClick, VMouseButton_Right, true );
}

void DX11_RenderingContext::OnMouseWheel( wxMouseEvent &event ) {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		world->OnMouseWheel( Source(), event.GetWheelDelta(), event.GetWheelRotation() );
		YieldToPendingEvents();
	}
}

void DX11_RenderingContext::OnMotion( wxMouseEvent &event ) {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		const VMsgPoint size = PointOf( GetClientSize() );
		const VMsgPoint origin = PointOf( ClientToScreen( wxPoint( 0, 0 ) ) );
		world->OnMouseMove( Source(), { event.GetX(), event.GetY() }, origin, size );
		YieldToPendingEvents();
	}
}

// GTK reports Print Screen as WXK_PRINT (319); the engine's modules and key tables know it by the
// code 321 (WXK_SNAPSHOT) that other platforms report.
static uint16_t EngineKeyCode( const wxKeyEvent &event ) {
	const int code = event.GetKeyCode();
	return uint16_t( code == WXK_PRINT ? WXK_SNAPSHOT : code );
}

// The event's time goes with the message: a key handled after the frame that was being drawn
// when it went down or up still says when that was. The window system's time is 32 bits of
// milliseconds.
void DX11_RenderingContext::SendKey( wxKeyEvent &event, bool down ) {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		SetKeyEventTime( static_cast<uint32_t>( event.GetTimestamp() ) );
		if ( down ) {
			world->OnKeyDown( Source(), EngineKeyCode( event ) );
		} else {
			world->OnKeyUp( Source(), EngineKeyCode( event ) );
		}
		SetKeyEventTime( 0 );
		YieldToPendingEvents();
	}
}

void DX11_RenderingContext::OnKeyDown( wxKeyEvent &event ) {
	SendKey( event, true );
}

void DX11_RenderingContext::OnKeyUp( wxKeyEvent &event ) {
	SendKey( event, false );
}

IDXGISwapChain *SwapChainOf( VGE::VRenderingContext *context ) {
	DX11_RenderingContext *dx = dynamic_cast<DX11_RenderingContext *>( context );
	return dx != nullptr ? dx->GetSwapChain() : nullptr;
}

} // namespace REN_NAMESPACE
