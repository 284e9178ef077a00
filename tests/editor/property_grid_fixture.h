#pragma once
// A real property grid in a frame on the test's X server, with a recording parent property in
// place of an object group: it keeps every value a child hands to its ChildChanged. Edits are
// made as a user makes them (select the row, type, press Enter) or through the grid's
// ChangePropertyValue, the same validate-and-commit path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "editor/vcustomproperties.h"

namespace VGE::EditorTest {

class RecordingParent : public wxPGProperty {
public:
	struct Call {
		int					index;
		wxVariant			value;
	};

	explicit				RecordingParent( const wxString &label = "Group" );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	wxString				ValueToString( wxVariant &value, int argFlags = 0 ) const override;

	mutable std::vector<Call> calls;
	mutable std::vector<std::string> *trace = nullptr;     // "parent.ChildChanged" lines when set
};

// Counts the toolkit's assertions instead of failing the test, while it lives.
class AssertCounter {
public:
							AssertCounter();
							~AssertCounter();
	std::vector<std::string> messages;
};

// Input to any property grid as a user gives it.
namespace GridInput {

// Selects the row and waits until the editor control that control() returns shows on screen;
// null, with a failure naming what was awaited, when the row is not selected or it never shows.
wxWindow *					SelectAndWait( wxPropertyGrid &grid, wxPGProperty *property, const std::function<wxWindow *()> &control, const char *what );
// Types the text into the row's text editor with the input simulator; false when the editor
// never showed the text. No Enter: the editor stays open.
bool						TypeText( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text );
// The same, then Enter; false also when the grid never committed the text.
bool						TypeInto( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text );

} // namespace GridInput

class PropertyGridTest : public testing::Test {
protected:
	void					SetUp() override;
	void					TearDown() override;

	// Appends the property under the recording parent and shows its rows.
	template <class P>
	P *						Add( P *property ) {
		grid->AppendIn( parent, property );
		grid->ExpandAll();
		return property;
	}
	// Selects the row, types the text with the input simulator and presses Enter; false when the
	// editor never showed the text or the grid never committed it.
	bool					TypeInto( wxPGProperty *property, const wxString &text );
	bool					Change( wxPGProperty *property, const wxVariant &value );
	wxString				ShownText( wxPGProperty *property ) const;

	wxFrame *				frame = nullptr;
	wxPropertyGrid *		grid = nullptr;
	RecordingParent *		parent = nullptr;
};

// The property's value of that math type (a failure when it holds another).
template <class T>
T ValueOf( const wxVariant &variant ) {
	T value;
	EXPECT_TRUE( VReadVariant( variant, value ) ) << variant.GetType().utf8_string();
	return value;
}

double						FloatOf( const wxPGProperty *property );

} // namespace VGE::EditorTest
