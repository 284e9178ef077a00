/*
 * Keeps a set of mesh simplification options in step with the dialog's check boxes and number
 * fields. WriteSettings pushes the members out to the controls, and ReadSettings pulls them back
 * and collects a refusal for each text that is not a number. Both also enable each number field
 * according to the option it belongs to, so ticking a box goes through ReadSettings as well.
 * Angles are radians in the members and degrees on screen. Ok closes the dialog only after the
 * texts have been read and the weld range accepted; a caller then takes the results straight from
 * the members.
 */
#include "editor/map/vmeshsimplificationdialog.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "app/vmodalseam.h"
#include "app/vscreenfit.h"
#include "app/vtypednumber.h"
#include "editor/shell/veditorids.h"

namespace VGE {

namespace {

constexpr double kPi = 3.14159265358979323846;

wxString FormatNumber( float value ) {
	return wxString::FromCDouble( static_cast<double>( value ), -1 );
}

// Worked in double and narrowed at the end: 0.7853982 radians shows as 45.
wxString FormatDegrees( float radians ) {
	return FormatNumber( static_cast<float>( radians * 180.0 / kPi ) );
}

// No validator filters the typing: the fields take every character and the grids' reader
// decides, so that a decimal comma or a stray letter is never dropped or read as 0 unseen.
wxTextCtrl *NumberField( wxWindow *parent, int x, int y ) {
	return new wxTextCtrl( parent, wxID_ANY, wxEmptyString, wxPoint( x, y ), wxSize( 70, 20 ) );
}

// A check box 200 pixels wide, or as wide as its label asks where that is more: cut short, the
// label lost its end and the toolkit complained of a negative size.
wxCheckBox *CheckBox( wxWindow *parent, const wxString &label, int x, int y ) {
	auto *box = new wxCheckBox( parent, wxID_ANY, label, wxPoint( x, y ), wxSize( 200, 20 ) );
	const int whole = box->GetBestSize().x;
	if ( whole > 200 ) {
		box->SetSize( wxSize( whole, 20 ) );
	}
	return box;
}

// The field's number into `value` (in radians for an angle field, typed in degrees); a text that
// is not a number leaves `value` as it was and is named in `refusals`.
void ReadField( const wxTextCtrl *field, const char *name, bool degrees, float &value, wxString &refusals ) {
	if ( field == nullptr ) {
		return;
	}
	double number = 0.0;
	if ( !VReadTypedFloat( field->GetValue(), VNumberPlace::Alone, number ) ) {
		// Each refusal ends its own line, so several can be joined; ReadSettings takes the last
		// line break off again.
		refusals += VTypedNumberRefusal( field->GetValue(), name, VFloatForm() ) + "\n";
		return;
	}
	// The reverse of FormatDegrees: a typed 45 is stored as about 0.7853982.
	value = degrees ? static_cast<float>( static_cast<float>( number ) * kPi / 180.0 ) : static_cast<float>( number );
}

} // namespace

// The single wxID_ANY check box entry serves all four boxes, since any of them can change which
// fields are enabled.
wxBEGIN_EVENT_TABLE( VMeshSimplificationDialog, wxDialog ) EVT_BUTTON( wxID_OK, VMeshSimplificationDialog::OnOk )
	EVT_BUTTON( wxID_CANCEL, VMeshSimplificationDialog::OnCancel )
		EVT_BUTTON( VEditorId::kMeshSimplificationReset, VMeshSimplificationDialog::OnReset )
			EVT_CHECKBOX( wxID_ANY, VMeshSimplificationDialog::OnCheckBox ) wxEND_EVENT_TABLE()

				VMeshSimplificationDialog::VMeshSimplificationDialog( wxWindow *parent )
	: wxDialog( parent, wxID_ANY, "Mesh Simplification", wxDefaultPosition, wxSize( 640, 240 ), wxDEFAULT_DIALOG_STYLE ) {
	removeCheck = CheckBox( this, "Remove non-walkable Vertices", 10, 10 );
	new wxStaticText( this, wxID_ANY, "Max Angle:", wxPoint( 40, 35 ), wxSize( 100, 20 ) );
	maxAngleField = NumberField( this, 190, 35 );
	collapseCheck = CheckBox( this, "Edge Collapse", 10, 60 );
	new wxStaticText( this, wxID_ANY, "Vertex Weld Distance:", wxPoint( 40, 85 ), wxSize( 150, 20 ) );
	weldFromField = NumberField( this, 190, 85 );
	weldStepField = NumberField( this, 270, 85 );
	weldToField = NumberField( this, 350, 85 );
	marginsCheck = CheckBox( this, "Weld Preserve margins", 40, 110 );
	topologyCheck = CheckBox( this, "Weld Preserve topology", 40, 135 );
	new wxStaticText( this, wxID_ANY, "Error Angle:", wxPoint( 40, 160 ), wxSize( 150, 20 ) );
	errorAngleField = NumberField( this, 190, 160 );
	wxButton *ok = new wxButton( this, wxID_OK, "Ok", wxPoint( 520, 5 ), wxSize( 100, 20 ) );
	new wxButton( this, wxID_CANCEL, "Cancel", wxPoint( 520, 35 ), wxSize( 100, 20 ) );
	new wxButton( this, VEditorId::kMeshSimplificationReset, "Reset", wxPoint( 520, 65 ), wxSize( 100, 20 ) );
	ok->SetDefault(); // Return in a field takes Ok, as in any dialog
	ok->SetFocus();
	// Fills the controls from the members' starting values, so it must follow their creation: a
	// control whose pointer is still null is passed over and would stay blank.
	WriteSettings();
	VCentreOnFrame( *this, parent );
}

// Only the pointers are cleared; the controls are child windows, which wxWidgets destroys together
// with the dialog.
VMeshSimplificationDialog::~VMeshSimplificationDialog() {
	removeCheck = nullptr;
	maxAngleField = nullptr;
	collapseCheck = nullptr;
	weldFromField = nullptr;
	weldStepField = nullptr;
	weldToField = nullptr;
	marginsCheck = nullptr;
	topologyCheck = nullptr;
	errorAngleField = nullptr;
}

// Setting values from code raises no check box event, and ChangeValue, unlike SetValue, sends no
// text event, so this never runs back into OnCheckBox.
void VMeshSimplificationDialog::WriteSettings() {
	const bool remove = ( flags & RemoveNonWalkable ) != 0;
	if ( removeCheck ) {
		removeCheck->SetValue( remove );
	}
	if ( maxAngleField ) {
		maxAngleField->Enable( remove );
		maxAngleField->ChangeValue( FormatDegrees( maxAngle ) );
	}
	const bool collapse = ( flags & EdgeCollapse ) != 0;
	if ( collapseCheck ) {
		collapseCheck->SetValue( collapse );
	}
	const std::pair<wxTextCtrl *, float> weld[] = { { weldFromField, weldFrom }, { weldStepField, weldStep }, { weldToField, weldTo } };
	for ( const auto &[field, value] : weld ) {
		if ( field != nullptr ) {
			field->Enable( collapse );
			field->ChangeValue( FormatNumber( value ) );
		}
	}
	// Preserving topology implies preserving margins. The flag is completed before the margins box
	// is written, or the box would show unticked while topology is ticked.
	if ( ( flags & PreserveTopology ) != 0 ) {
		flags |= PreserveMargins;
	}
	if ( marginsCheck ) {
		marginsCheck->SetValue( ( flags & PreserveMargins ) != 0 );
	}
	const bool topology = ( flags & PreserveTopology ) != 0;
	if ( topologyCheck ) {
		topologyCheck->SetValue( topology );
	}
	if ( errorAngleField ) {
		errorAngleField->Enable( topology );
		errorAngleField->ChangeValue( FormatDegrees( errorAngle ) );
	}
}

// Rebuilds flags from the boxes and reads every number field, enabled or not. Numbers that can be
// read are stored even when another field is refused. The result is empty when all were accepted,
// else one line for each refused field.
wxString VMeshSimplificationDialog::ReadSettings() {
	wxString refusals;
	flags = 0;
	if ( removeCheck && removeCheck->GetValue() ) {
		flags |= RemoveNonWalkable;
	}
	if ( maxAngleField ) {
		maxAngleField->Enable( ( flags & RemoveNonWalkable ) != 0 );
		ReadField( maxAngleField, "Max Angle", true, maxAngle, refusals );
	}
	if ( collapseCheck && collapseCheck->GetValue() ) {
		flags |= EdgeCollapse;
	}
	struct Weld {
		wxTextCtrl *field;
		const char *name;
		float *value;
	};
	// The three fields share one label on screen, so each gets a name of its own for the refusal
	// to point at.
	const Weld weld[] = { { weldFromField, "Vertex Weld Distance (from)", &weldFrom },
		{ weldStepField, "Vertex Weld Distance (step)", &weldStep }, { weldToField, "Vertex Weld Distance (to)", &weldTo } };
	for ( const Weld &part : weld ) {
		if ( part.field != nullptr ) {
			part.field->Enable( ( flags & EdgeCollapse ) != 0 );
			ReadField( part.field, part.name, false, *part.value, refusals );
		}
	}
	if ( marginsCheck && marginsCheck->GetValue() ) {
		flags |= PreserveMargins;
	}
	if ( topologyCheck && topologyCheck->GetValue() ) {
		flags |= PreserveTopology;
	}
	// The same rule as in WriteSettings, applied to the user's ticks: unticking margins while
	// topology is ticked puts the margins tick straight back.
	if ( ( flags & PreserveTopology ) != 0 && ( flags & PreserveMargins ) == 0 ) {
		flags |= PreserveMargins;
		if ( marginsCheck ) {
			marginsCheck->SetValue( true );
		}
	}
	if ( errorAngleField ) {
		errorAngleField->Enable( ( flags & PreserveTopology ) != 0 );
		ReadField( errorAngleField, "Error Angle", true, errorAngle, refusals );
	}
	if ( !refusals.empty() ) {
		refusals.RemoveLast();
	}
	return refusals;
}

// The members go first because WriteSettings shows what they hold; any text typed so far is
// overwritten.
void VMeshSimplificationDialog::ResetSettings() {
	flags = kDefaultFlags;
	maxAngle = kDefaultMaxAngle;
	weldFrom = kDefaultWeldFrom;
	weldStep = kDefaultWeldStep;
	weldTo = kDefaultWeldTo;
	errorAngle = kDefaultErrorAngle;
	WriteSettings();
}

// True when stepping from weldFrom to weldTo comes to an end: either the step is positive or there
// is no distance to cover. From 0.1 to 0.5 with step 0 fails, while 0.1 to 0.1 with step 0 passes.
bool VMeshSimplificationDialog::WeldRangeEnds() const {
	return weldStep > 0.0f || !( weldTo > weldFrom );
}

void VMeshSimplificationDialog::OnOk( wxCommandEvent &event ) {
	if ( const wxString refusals = ReadSettings(); !refusals.empty() ) {
		VMessageBox( refusals, "Message", kFailureBoxStyle, this );
		return; // the dialog stays open with the texts to mend
	}
	// Tests the members, so it has to come after ReadSettings has stored the typed numbers.
	if ( !WeldRangeEnds() ) {
		VMessageBox( "The weld step must be greater than 0.", "Message", kFailureBoxStyle, this );
		return; // the dialog stays open
	}
	// Passes the click on to wxDialog's own handler, which ends the dialog with wxID_OK; without
	// it the dialog would stay open.
	event.Skip();
}

// The members are not rolled back, as ticking a box may already have changed them; they count only
// after wxID_OK.
void VMeshSimplificationDialog::OnCancel( wxCommandEvent &event ) {
	event.Skip();
}

void VMeshSimplificationDialog::OnReset( wxCommandEvent &event ) {
	ResetSettings();
	event.Skip();
}

void VMeshSimplificationDialog::OnCheckBox( wxCommandEvent &event ) {
	// The refusals are dropped on purpose here: a half-typed number brings up no message until Ok
	// is pressed.
	ReadSettings();
	event.Skip();
}

} // namespace VGE
