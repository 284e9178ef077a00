#pragma once
// A user's hands on a real property grid: select a row, type into its editor with the input
// simulator (and press Enter), tick its check box with the space key, press its "..." button.
// Each returns false (after a test failure) when the grid did not react as it would for a user.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/propgrid/propgrid.h>

namespace VGE::EditorTest {

// Selects the row and waits until the editor control that control() returns shows on screen;
// null, with a failure naming what was awaited, when the row is not selected or it never shows.
// clang-format off
wxWindow *					SelectAndWait( wxPropertyGrid &grid, wxPGProperty *property, const std::function<wxWindow *()> &control, const char *what );
bool						GridTypeText( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ); // the editor stays open
bool						GridTypeInto( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ); // then Enter
// Types the text and presses Enter wherever the keyboard is, no row chosen first: a user who
// goes straight on typing in the cell that Return has left open. False when a key reached no
// window.
bool						KeepTyping( const wxString &text );
// Return, then the text and Return again, every key sent before the toolkit has handled the
// first: a user who types the next value while the program is still busy with the Return before
// it (a busy program handles a typist's keys in bursts). False when a key reached no window.
bool						TypeAhead( const wxString &text );
// Key chords ("Return", "ctrl+s", "alt+Down", "shift+F6", "ctrl+shift+x", "x"), every one sent before the
// toolkit has handled the first. False when a key reached no window.
bool						TypeChordsAhead( const std::vector<std::string> &chords );
// The same for keys to an open drop-down list, whose window may hand the toolkit no release: the
// chords are sent and nothing is awaited; the caller waits for what they do. False for a chord
// that names no key.
bool						TypeChordsToPopup( const std::vector<std::string> &chords );
// The characters, each key once the toolkit has handled the one before, wherever the keyboard is.
bool						TypeKeys( const wxString &text );
// The pointer over the window's left edge: with no window manager, keys go to the window under it.
void						PointInto( const wxWindow &window );
// The pointer rests on the row's label, near the label column's right end: true once the grid's
// tip shows the whole label, which the column cuts (a failure when it never does).
bool						LabelShowsWholeOnHover( wxPropertyGrid &grid, wxPGProperty *row );
// The grid's frame as short as a pane the user made small: the rows scroll.
void						ShortenGrid( wxWindow &frame, wxPropertyGrid &grid );
// Every shown row whose label the label column cuts (at least `least` of them), the grid
// scrolled to each in turn, shows its whole label on hover; the grid scrolled on the way.
void						ExpectEveryCutLabelWholeOnHover( wxPropertyGrid &grid, size_t least );
// How soon after a value's Return the user types the next one: once the program has handled the
// Return (the cell shows its text selected again), or ahead of that.
enum class NextValue { AfterReturnIsHandled, TypedAhead };
std::string					NextValueName( const testing::TestParamInfo<NextValue> &pace ); // a case's name
// The first value typed into the row and Return, then the second and Return at that pace.
bool						GridTypeTwoValues( wxPropertyGrid &grid, wxPGProperty *property, const wxString &first,
											   const wxString &second, NextValue pace );
// The keys that step from a row's cell to another's: Tab and Shift+Tab to the rows that take
// text, Down and Up through every row.
enum class RowKey { Tab, Down, ShiftTab, Up };
bool						IsForward( RowKey key );
// Every key at both paces, as the cases that step across rows take them, and their names.
using RowKeyPace = std::tuple<RowKey, NextValue>;
// clang-format on
inline auto EveryRowKeyAtBothPaces() {
	return testing::Combine( testing::Values( RowKey::Tab, RowKey::Down, RowKey::ShiftTab, RowKey::Up ),
		testing::Values( NextValue::AfterReturnIsHandled, NextValue::TypedAhead ) );
}
// clang-format off
std::string					RowKeyPaceName( const testing::TestParamInfo<RowKeyPace> &info );
// The first value typed into the row, then for each further value Return, the key and the value,
// and Return after the last, at the pace given (typed ahead: every key sent before the toolkit
// has handled the first).
bool						GridTypeAcrossRows( wxPropertyGrid &grid, wxPGProperty *first, const std::vector<wxString> &values,
												RowKey key, NextValue pace );
// Presses one key where the keyboard is (Shift held for a symbol that needs it, as Shift+Tab's
// ISO_Left_Tab); false when it reached no window.
bool						PressKey( unsigned long keySym );
// The open row's text editor has the keyboard focus and its whole text selected, as Return leaves it.
bool						CellTextSelected( const wxPropertyGrid &grid );
bool						GridToggle( wxPropertyGrid &grid, wxPGProperty *property );
bool						GridBrowse( wxPropertyGrid &grid, wxPGProperty *property );
// Pixels of exactly that colour in a screen capture, in the first 60 pixels of the row's value
// cell: where a colour row's swatch shows.
int							SwatchPixels( wxPropertyGrid &grid, wxPGProperty *property, const wxImage &screen, unsigned char r,
										  unsigned char g, unsigned char b );
// "Child.Part" below the group; labels may hold dots themselves ("Nr. Particles").
wxPGProperty *				GridRow( wxPGProperty *group, const wxString &path );
// clang-format on

} // namespace VGE::EditorTest
