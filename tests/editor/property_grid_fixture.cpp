#include "property_grid_fixture.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"
#include "grid_user.h"

namespace VGE::EditorTest {

VQuaternionnrf EulerDegrees( float x, float y, float z ) {
	VQuaternionnrf rotation;
	rotation.FromEuler( VVector3nrf( VRadians( x ), VRadians( y ), VRadians( z ) ) );
	return rotation;
}

namespace {

// clang-format off
AssertCounter *			activeCounter = nullptr;
// clang-format on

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
	return GridTypeInto( *grid, property, text );
}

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
