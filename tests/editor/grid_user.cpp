#include "grid_user.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <wx/eventfilter.h>
#include <wx/textctrl.h>

#include "app/app_test_rig.h"

// Last: Xlib's macros (None, True, Status...) would clash with the names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace VGE::EditorTest {

namespace {

// The user's keyboard and pointer: events through the X server's test extension, as the
// toolkit's input simulator sends them, but without its fixed pause after every key: each key
// waits instead until the toolkit has handled its release (and so its press before it). A
// connection of its own, kept for the whole run.
Display *InputDisplay() {
	static Display *const display = XOpenDisplay( nullptr );
	return display;
}

void PointerTo( const wxPoint &screen ) {
	Display *display = InputDisplay();
	XTestFakeMotionEvent( display, -1, screen.x, screen.y, CurrentTime );
	XSync( display, False );
}

// Counts the releases of one X key code that reach the toolkit's windows.
class KeyReleases : public wxEventFilter {
public:
	explicit KeyReleases( KeyCode code ) : code( code ) { wxEvtHandler::AddFilter( this ); }
	~KeyReleases() override { wxEvtHandler::RemoveFilter( this ); }

	int FilterEvent( wxEvent &event ) override {
		if ( event.GetEventType() == wxEVT_KEY_UP && static_cast<wxKeyEvent &>( event ).GetRawKeyFlags() == code ) {
			++count;
		}
		return Event_Skip;
	}

	// clang-format off
	const KeyCode			code;
	int						count = 0;
};
// clang-format on

// One press and release per key symbol, with Shift held around a symbol the key's first level
// does not give ('#', capitals). Latin-1 characters are their own key symbols. False, with a
// failure, when a key's release never reached a window of the toolkit.
bool PressKeys( const std::vector<KeySym> &keys ) {
	Display *display = InputDisplay();
	if ( display == nullptr ) {
		ADD_FAILURE() << "no connection to the X server";
		return false;
	}
	const KeyCode shift = XKeysymToKeycode( display, XK_Shift_L );
	for ( const KeySym key : keys ) {
		const KeyCode code = XKeysymToKeycode( display, key );
		if ( code == 0 ) {
			ADD_FAILURE() << "no key gives the symbol " << key;
			return false;
		}
		const bool shifted = XkbKeycodeToKeysym( display, code, 0, 0 ) != key;
		KeyReleases released( code );
		if ( shifted ) {
			XTestFakeKeyEvent( display, shift, True, CurrentTime );
		}
		XTestFakeKeyEvent( display, code, True, CurrentTime );
		XTestFakeKeyEvent( display, code, False, CurrentTime );
		if ( shifted ) {
			XTestFakeKeyEvent( display, shift, False, CurrentTime );
		}
		XSync( display, False );
		if ( !AppTest::PumpUntil( [&released] { return released.count != 0; }, std::chrono::seconds( 5 ) ) ) {
			ADD_FAILURE() << "the key " << XKeysymToString( key ) << " reached no window";
			return false;
		}
	}
	return true;
}

// The key symbols of the text's characters; false, with a failure, for one no key types.
bool KeysOf( const wxString &text, std::vector<KeySym> &keys ) {
	for ( const wxUniChar c : text ) {
		if ( !c.IsAscii() || c < 0x20 ) {
			ADD_FAILURE() << "cannot type the character " << int( c.GetValue() );
			return false;
		}
		keys.push_back( KeySym( c.GetValue() ) );
	}
	return true;
}

bool TypeCharacters( const wxString &text ) {
	std::vector<KeySym> keys;
	return KeysOf( text, keys ) && PressKeys( keys );
}

// Counts the releases that reach the toolkit's windows.
class AllKeyReleases : public wxEventFilter {
public:
	AllKeyReleases() { wxEvtHandler::AddFilter( this ); }
	~AllKeyReleases() override { wxEvtHandler::RemoveFilter( this ); }

	int FilterEvent( wxEvent &event ) override {
		count += event.GetEventType() == wxEVT_KEY_UP ? 1 : 0;
		return Event_Skip;
	}

	// clang-format off
	int						count = 0;
};
// clang-format on

} // namespace

// Labels may hold dots themselves ("Nr. Particles"): a child named by the whole rest of the path
// goes first.
wxPGProperty *GridRow( wxPGProperty *group, const wxString &path ) {
	wxPGProperty *at = group;
	wxString rest = path;
	while ( at != nullptr && !rest.empty() ) {
		const auto childNamed = [at]( const wxString &name ) -> wxPGProperty * {
			for ( unsigned i = 0; i < at->GetChildCount(); ++i ) {
				if ( at->Item( i )->GetBaseName() == name ) {
					return at->Item( i );
				}
			}
			return nullptr;
		};
		if ( wxPGProperty *whole = childNamed( rest ) ) {
			at = whole;
			break;
		}
		at = childNamed( rest.BeforeFirst( '.' ) );
		rest = rest.AfterFirst( '.' );
	}
	EXPECT_NE( at, nullptr ) << "no row " << path.utf8_string();
	return at;
}

wxWindow *SelectAndWait( wxPropertyGrid &grid, wxPGProperty *property, const std::function<wxWindow *()> &control, const char *what ) {
	if ( property == nullptr ) {
		return nullptr;
	}
	grid.EnsureVisible( property );
	if ( !grid.SelectProperty( property, true ) ) {
		ADD_FAILURE() << "row not selected: " << property->GetName().utf8_string();
		return nullptr;
	}
	wxWindow *shown = nullptr;
	if ( !AppTest::PumpUntil( [&] {
			 shown = control();
			 return shown != nullptr && shown->IsShownOnScreen();
		 } ) ) {
		ADD_FAILURE() << "no " << what << " on " << property->GetName().utf8_string();
		return nullptr;
	}
	return shown;
}

bool GridTypeInto( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ) {
	if ( !GridTypeText( grid, property, text ) ) {
		return false;
	}
	PressKeys( { XK_Return } );
	if ( !AppTest::PumpUntil( [&] { return !grid.IsEditorsValueModified(); }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "Enter did not commit \"" << text.utf8_string() << "\"";
		return false;
	}
	return true;
}

bool GridTypeText( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ) {
	wxTextCtrl *editor = dynamic_cast<wxTextCtrl *>( SelectAndWait(
		grid, property, [&grid] { return grid.GetEditorTextCtrl(); }, "text editor" ) );
	if ( editor == nullptr ) {
		return false;
	}
	editor->SetFocus();
	editor->SelectAll();
	// With no window manager, keys go to the window under the pointer.
	const wxRect area = editor->GetScreenRect();
	PointerTo( wxPoint( area.GetLeft() + 4, area.GetTop() + area.GetHeight() / 2 ) );
	AppTest::PumpUntil( [&] { return editor->HasFocus(); }, std::chrono::seconds( 2 ) );
	if ( text.empty() ) {
		PressKeys( { XK_BackSpace } ); // the selected text goes
	} else {
		TypeCharacters( text );
	}
	if ( !AppTest::PumpUntil( [&] { return editor->GetValue() == text; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "the editor shows \"" << editor->GetValue().utf8_string() << "\", not \"" << text.utf8_string() << "\"";
		return false;
	}
	return true;
}

bool KeepTyping( const wxString &text ) {
	return TypeCharacters( text ) && PressKeys( { XK_Return } );
}

namespace {

// A key and the modifiers a chord holds around it.
// clang-format off
struct Chord {
	KeySym					key;
	bool					controlled = false;
	bool					shifted = false;      // besides a symbol that needs Shift
	bool					alted = false;
};
// clang-format on

// Every key reaches the X server before the toolkit handles the first; Control and Shift are held
// around the chords that ask for them and Shift around a symbol that needs it, and their
// releases are counted too.
bool SendAhead( const std::vector<Chord> &keys, bool awaitReleases = true ) {
	Display *display = InputDisplay();
	if ( display == nullptr ) {
		ADD_FAILURE() << "no connection to the X server";
		return false;
	}
	const KeyCode control = XKeysymToKeycode( display, XK_Control_L );
	const KeyCode shift = XKeysymToKeycode( display, XK_Shift_L );
	const KeyCode alt = XKeysymToKeycode( display, XK_Alt_L );
	AllKeyReleases released;
	int releases = 0;
	for ( const auto &[key, controlled, shiftHeld, alted] : keys ) {
		const KeyCode code = XKeysymToKeycode( display, key );
		if ( code == 0 ) {
			ADD_FAILURE() << "no key gives the symbol " << key;
			return false;
		}
		const bool shifted = shiftHeld || XkbKeycodeToKeysym( display, code, 0, 0 ) != key;
		for ( const auto &[modifier, held] : { std::pair{ control, controlled }, std::pair{ alt, alted }, std::pair{ shift, shifted } } ) {
			if ( held ) {
				XTestFakeKeyEvent( display, modifier, True, CurrentTime );
			}
		}
		XTestFakeKeyEvent( display, code, True, CurrentTime );
		XTestFakeKeyEvent( display, code, False, CurrentTime );
		for ( const auto &[modifier, held] : { std::pair{ shift, shifted }, std::pair{ alt, alted }, std::pair{ control, controlled } } ) {
			if ( held ) {
				XTestFakeKeyEvent( display, modifier, False, CurrentTime );
			}
		}
		releases += 1 + ( controlled ? 1 : 0 ) + ( alted ? 1 : 0 ) + ( shifted ? 1 : 0 );
	}
	XSync( display, False );
	if ( awaitReleases && !AppTest::PumpUntil( [&] { return released.count >= releases; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << released.count << " of " << releases << " key releases reached a window";
		return false;
	}
	return true;
}

bool SendAhead( const std::vector<KeySym> &keys ) {
	std::vector<Chord> plain;
	for ( const KeySym key : keys ) {
		plain.push_back( { key } );
	}
	return SendAhead( plain );
}

KeySym SymbolOf( RowKey key ) {
	switch ( key ) {
	case RowKey::Tab:
		return XK_Tab;
	case RowKey::Down:
		return XK_Down;
	case RowKey::ShiftTab:
		return XK_ISO_Left_Tab;
	default:
		return XK_Up;
	}
}

} // namespace

bool TypeAhead( const wxString &text ) {
	std::vector<KeySym> keys = { XK_Return };
	if ( !KeysOf( text, keys ) ) {
		return false;
	}
	keys.push_back( XK_Return );
	return SendAhead( keys );
}

std::string RowKeyPaceName( const testing::TestParamInfo<RowKeyPace> &info ) {
	static const char *const keys[] = { "Tab", "Down", "ShiftTab", "Up" };
	return std::string( keys[int( std::get<0>( info.param ) )] ) + "_" +
		   NextValueName( testing::TestParamInfo<NextValue>( std::get<1>( info.param ), info.index ) );
}

bool IsForward( RowKey key ) {
	return key == RowKey::Tab || key == RowKey::Down;
}

bool GridTypeAcrossRows( wxPropertyGrid &grid, wxPGProperty *first, const std::vector<wxString> &values, RowKey key, NextValue pace ) {
	if ( values.empty() || !GridTypeText( grid, first, values[0] ) ) {
		return false;
	}
	std::vector<KeySym> keys;
	for ( size_t i = 1; i < values.size(); ++i ) {
		keys.push_back( XK_Return );
		keys.push_back( SymbolOf( key ) );
		if ( !KeysOf( values[i], keys ) ) {
			return false;
		}
	}
	keys.push_back( XK_Return );
	return pace == NextValue::TypedAhead ? SendAhead( keys ) : PressKeys( keys );
}

bool PressKey( unsigned long keySym ) {
	return PressKeys( { KeySym( keySym ) } );
}

// A chord is a key symbol's name ("Return", "Delete") or a character, after "ctrl+", "alt+" or
// "shift+" (in that order) for the modifiers held.
namespace {

bool TypeChordsInto( const std::vector<std::string> &chords, bool awaitReleases ) {
	std::vector<Chord> keys;
	for ( const std::string &chord : chords ) {
		Chord held{ NoSymbol };
		std::string name = chord;
		for ( const auto &[prefix, flag] :
			{ std::pair{ "ctrl+", &held.controlled }, std::pair{ "alt+", &held.alted }, std::pair{ "shift+", &held.shifted } } ) {
			if ( name.rfind( prefix, 0 ) == 0 ) {
				name = name.substr( std::string( prefix ).size() );
				*flag = true;
			}
		}
		held.key = name.size() == 1 ? KeySym( static_cast<unsigned char>( name[0] ) ) : XStringToKeysym( name.c_str() );
		if ( held.key == NoSymbol || ( name.size() == 1 && !wxUniChar( name[0] ).IsAscii() ) ) {
			ADD_FAILURE() << "no key is named " << chord;
			return false;
		}
		keys.push_back( held );
	}
	return SendAhead( keys, awaitReleases );
}

} // namespace

bool TypeChordsAhead( const std::vector<std::string> &chords ) {
	return TypeChordsInto( chords, true );
}

bool TypeChordsToPopup( const std::vector<std::string> &chords ) {
	return TypeChordsInto( chords, false );
}

bool TypeKeys( const wxString &text ) {
	return TypeCharacters( text );
}

void PointInto( const wxWindow &window ) {
	const wxRect area = window.GetScreenRect();
	PointerTo( wxPoint( area.GetLeft() + std::min( 8, area.GetWidth() / 2 ), area.GetTop() + area.GetHeight() / 2 ) );
}

bool LabelShowsWholeOnHover( wxPropertyGrid &grid, wxPGProperty *row ) {
	grid.EnsureVisible( row );
	AppTest::PumpUntilQuiet();
	const wxRect rect = grid.GetPropertyRect( row, row );
	const wxPoint inLabel = grid.CalcScrolledPosition( wxPoint( grid.GetSplitterPosition() - 8, rect.GetTop() + rect.GetHeight() / 2 ) );
	// Two steps, as a hand moves: a pointer that jumps into a window may bring it no motion.
	PointerTo( grid.ClientToScreen( inLabel ) - wxPoint( 2, 0 ) );
	AppTest::PumpUntilQuiet();
	PointerTo( grid.ClientToScreen( inLabel ) );
	const wxString label = row->GetLabel();
	if ( AppTest::PumpUntil( [&] { return grid.GetToolTipText() == label; }, std::chrono::seconds( 5 ) ) ) {
		return true;
	}
	ADD_FAILURE() << "\"" << label.utf8_string() << "\" shows no tip of its whole text; the tip: \"" << grid.GetToolTipText().utf8_string()
				  << "\", the label column " << grid.GetSplitterPosition() << " pixels, the text " << grid.GetTextExtent( label ).x;
	return false;
}

void ShortenGrid( wxWindow &frame, wxPropertyGrid &grid ) {
	frame.SetClientSize( 240, 160 );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return grid.GetSize().GetHeight() == 160; } ) ) << "the grid did not shrink";
	AppTest::PumpUntilQuiet();
}

void ExpectEveryCutLabelWholeOnHover( wxPropertyGrid &grid, size_t least ) {
	// A label starts some 20 pixels further in at each level below the first, as the grid draws it.
	std::vector<wxPGProperty *> rows;
	for ( wxPropertyGridIterator it = grid.GetIterator( wxPG_ITERATE_VISIBLE ); !it.AtEnd(); ++it ) {
		wxPGProperty *row = *it;
		const int indent = 20 * ( int( row->GetDepth() ) - 1 );
		if ( !row->IsCategory() && grid.GetTextExtent( row->GetLabel() ).x + indent > grid.GetSplitterPosition() ) {
			rows.push_back( row );
		}
	}
	ASSERT_GE( rows.size(), least ) << "too few labels are cut";
	int mostScrolled = 0;
	for ( wxPGProperty *row : rows ) {
		EXPECT_TRUE( LabelShowsWholeOnHover( grid, row ) );
		mostScrolled = std::max( mostScrolled, grid.GetViewStart().y );
	}
	EXPECT_GT( mostScrolled, 0 ) << "the grid never scrolled";
}

std::string NextValueName( const testing::TestParamInfo<NextValue> &pace ) {
	return pace.param == NextValue::TypedAhead ? "TypedAhead" : "AfterReturnIsHandled";
}

bool GridTypeTwoValues( wxPropertyGrid &grid, wxPGProperty *property, const wxString &first, const wxString &second, NextValue pace ) {
	if ( pace == NextValue::TypedAhead ) {
		return GridTypeText( grid, property, first ) && TypeAhead( second );
	}
	if ( !GridTypeInto( grid, property, first ) ) {
		return false;
	}
	if ( !AppTest::PumpUntil( [&grid] { return CellTextSelected( grid ); } ) ) {
		ADD_FAILURE() << "Return left no cell with its text selected";
		return false;
	}
	return KeepTyping( second );
}

bool CellTextSelected( const wxPropertyGrid &grid ) {
	const wxTextCtrl *editor = grid.GetEditorTextCtrl();
	return editor != nullptr && wxWindow::FindFocus() == editor && !editor->IsEmpty() && editor->GetStringSelection() == editor->GetValue();
}

bool GridToggle( wxPropertyGrid &grid, wxPGProperty *property ) {
	if ( property == nullptr ) {
		return false;
	}
	const bool before = property->GetValue().GetBool();
	wxWindow *box = SelectAndWait(
		grid, property, [&grid] { return grid.GetEditorControl(); }, "check box" );
	if ( box == nullptr ) {
		return false;
	}
	box->SetFocus();
	const wxRect area = box->GetScreenRect();
	PointerTo( wxPoint( area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2 ) );
	AppTest::PumpUntil( [&] { return box->HasFocus(); }, std::chrono::seconds( 2 ) );
	PressKeys( { XK_space } );
	if ( !AppTest::PumpUntil( [&] { return property->GetValue().GetBool() != before; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "the space key did not toggle " << property->GetName().utf8_string();
		return false;
	}
	return true;
}

bool GridBrowse( wxPropertyGrid &grid, wxPGProperty *property ) {
	wxWindow *button = SelectAndWait(
		grid, property, [&grid] { return grid.GetEditorControlSecondary(); }, "browse button" );
	if ( button == nullptr ) {
		return false;
	}
	wxCommandEvent press( wxEVT_BUTTON, button->GetId() );
	press.SetEventObject( button );
	button->GetEventHandler()->ProcessEvent( press );
	return true;
}

int SwatchPixels( wxPropertyGrid &grid, wxPGProperty *property, const wxImage &screen, unsigned char r, unsigned char g, unsigned char b ) {
	const wxRect cell = grid.GetPropertyRect( property, property );
	const wxPoint topLeft = grid.GetPanel()->ClientToScreen( grid.CalcScrolledPosition( wxPoint( grid.GetSplitterPosition(), cell.y ) ) );
	int found = 0;
	for ( int y = std::max( topLeft.y, 0 ); y < topLeft.y + cell.height && y < screen.GetHeight(); ++y ) {
		for ( int x = std::max( topLeft.x, 0 ); x < topLeft.x + 60 && x < screen.GetWidth(); ++x ) {
			found += screen.GetRed( x, y ) == r && screen.GetGreen( x, y ) == g && screen.GetBlue( x, y ) == b;
		}
	}
	return found;
}

} // namespace VGE::EditorTest
