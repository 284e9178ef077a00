#include "property_grid_fixture.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"

namespace VGE::EditorTest {

namespace {

AssertCounter *			activeCounter = nullptr;

void CountAssert( const wxString &file, int line, const wxString &function, const wxString &condition, const wxString &message ) {
	activeCounter->messages.push_back( ( condition + " in " + function + ": " + message ).utf8_string() );
	(void)file;
	(void)line;
}

} // namespace

RecordingParent::RecordingParent( const wxString &label ) : wxPGProperty( label, wxPG_LABEL ) {
	SetValue( wxVariant( 0L ) );
}

wxVariant RecordingParent::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	calls.push_back( { childIndex, childValue } );
	if ( trace != nullptr ) {
		trace->push_back( "parent.ChildChanged" );
	}
	return thisValue;
}

wxString RecordingParent::ValueToString( wxVariant &, int ) const {
	return wxString();
}

AssertCounter::AssertCounter() {
	activeCounter = this;
	wxSetAssertHandler( CountAssert );
}

AssertCounter::~AssertCounter() {
	activeCounter = nullptr;
	AppTest::RestoreRig();
}

void PropertyGridTest::SetUp() {
	VRegisterCustomProperties();
	frame = new wxFrame( nullptr, wxID_ANY, "Property grid", wxPoint( 0, 0 ), wxSize( 640, 720 ) );
	grid = new wxPropertyGrid( frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxPG_DEFAULT_STYLE );
	frame->Show();
	frame->Raise();
	parent = new RecordingParent();
	grid->Append( parent );
	AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); } );
}

void PropertyGridTest::TearDown() {
	frame->Destroy();
	AppTest::PumpUntil( [] { return wxTopLevelWindows.empty(); }, std::chrono::seconds( 5 ) );
}

bool PropertyGridTest::TypeInto( wxPGProperty *property, const wxString &text ) {
	grid->ExpandAll();
	return GridInput::TypeInto( *grid, property, text );
}

namespace GridInput {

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

bool TypeText( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ) {
	wxTextCtrl *editor = dynamic_cast<wxTextCtrl *>( SelectAndWait( grid, property, [&grid] { return grid.GetEditorTextCtrl(); }, "text editor" ) );
	if ( editor == nullptr ) {
		return false;
	}
	editor->SetFocus();
	editor->SelectAll();
	wxUIActionSimulator user;
	// With no window manager, keys go to the window under the pointer.
	const wxRect area = editor->GetScreenRect();
	user.MouseMove( area.GetLeft() + 4, area.GetTop() + area.GetHeight() / 2 );
	AppTest::PumpUntil( [&] { return editor->HasFocus(); }, std::chrono::seconds( 2 ) );
	user.Text( text.utf8_str() );
	if ( !AppTest::PumpUntil( [&] { return editor->GetValue() == text; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "the editor shows \"" << editor->GetValue().utf8_string() << "\", not \"" << text.utf8_string() << "\"";
		return false;
	}
	return true;
}

bool TypeInto( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ) {
	if ( !TypeText( grid, property, text ) ) {
		return false;
	}
	wxUIActionSimulator user;
	user.Char( WXK_RETURN );
	if ( !AppTest::PumpUntil( [&] { return !grid.IsEditorsValueModified(); }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "Enter did not commit \"" << text.utf8_string() << "\"";
		return false;
	}
	return true;
}

} // namespace GridInput

bool PropertyGridTest::Change( wxPGProperty *property, const wxVariant &value ) {
	return grid->ChangePropertyValue( property, value );
}

wxString PropertyGridTest::ShownText( wxPGProperty *property ) const {
	return property->GetValueAsString();
}

double FloatOf( const wxPGProperty *property ) {
	return property->GetValue().GetDouble();
}

} // namespace VGE::EditorTest
