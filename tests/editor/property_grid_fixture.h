#pragma once
// A real property grid in a frame on the test's X server, with a recording parent property in
// place of an object group: it keeps every value a child hands to its ChildChanged. Edits are
// made as a user makes them (select the row, type, press Enter) or through the grid's
// ChangePropertyValue, the same validate-and-commit path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>

#include "editor/grids/vcustomproperties.h"

namespace VGE::EditorTest {

// clang-format off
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

class PropertyGridTest : public testing::Test {
protected:
	void					SetUp() override;
	void					TearDown() override;
	// clang-format on

	// Appends the property under the recording parent and shows its rows.
	template <class P>
	P *Add( P *property ) {
		grid->AppendIn( parent, property );
		grid->ExpandAll();
		return property;
	}
	// clang-format off
	// Selects the row, types the text with the input simulator and presses Enter; false when the
	// editor never showed the text or the grid never committed it.
	bool					TypeInto( wxPGProperty *property, const wxString &text );
	bool					Change( wxPGProperty *property, const wxVariant &value );
	wxString				ShownText( wxPGProperty *property ) const;

	wxFrame *				frame = nullptr;
	wxPropertyGrid *		grid = nullptr;
	RecordingParent *		parent = nullptr;
};
// clang-format on

// The rotation of those Euler angles in degrees.
VQuaternionnrf EulerDegrees( float x, float y, float z );

// The property's value of that math type (a failure when it holds another).
template <class T>
T ValueOf( const wxVariant &variant ) {
	T value;
	EXPECT_TRUE( VReadVariant( variant, value ) ) << variant.GetType().utf8_string();
	return value;
}

// clang-format off
double						FloatOf( const wxPGProperty *property );
// clang-format on

} // namespace VGE::EditorTest
