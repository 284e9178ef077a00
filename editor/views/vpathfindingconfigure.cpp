#include "editor/views/vpathfindingconfigure.h"

#include <cmath>

#include <wx/button.h>
#include <wx/stattext.h>

#include "app/vmodalseam.h"
#include "app/vtypednumber.h"

namespace VGE {

wxBEGIN_EVENT_TABLE( VPathfindingConfigure, wxDialog ) EVT_BUTTON( wxID_OK, VPathfindingConfigure::OnOk )
	EVT_BUTTON( wxID_CANCEL, VPathfindingConfigure::OnCancel ) EVT_CHECKBOX( wxID_ANY, VPathfindingConfigure::OnCheckBox )
		EVT_INIT_DIALOG( VPathfindingConfigure::OnInitDialog ) wxEND_EVENT_TABLE()

			VPathfindingConfigure::VPathfindingConfigure()
	: wxDialog( nullptr, wxID_ANY, "Pathfinding Configuration", wxDefaultPosition, wxSize( 440, 140 ), wxDEFAULT_DIALOG_STYLE ) {
	limitedCheck = new wxCheckBox( this, wxID_ANY, "Limited Search", wxPoint( 10, 10 ), wxSize( 200, 20 ) );
	new wxStaticText( this, wxID_ANY, "Max Steps:", wxPoint( 40, 35 ), wxSize( 100, 20 ) );
	// No validator filters the typing: the grids' reader decides, so nothing typed is dropped.
	stepsField = new wxTextCtrl( this, wxID_ANY, wxEmptyString, wxPoint( 190, 35 ), wxSize( 70, 20 ) );
	wxButton *ok = new wxButton( this, wxID_OK, "Ok", wxPoint( 320, 5 ), wxSize( 100, 20 ) );
	new wxButton( this, wxID_CANCEL, "Cancel", wxPoint( 320, 35 ), wxSize( 100, 20 ) );
	ok->SetDefault(); // Return in the field takes Ok, as in any dialog
	WriteSettings();
}

VPathfindingConfigure::~VPathfindingConfigure() {
	limitedCheck = nullptr;
	stepsField = nullptr;
}

bool VPathfindingConfigure::ToStepCount( double value, uint64_t &steps ) {
	constexpr double kTwo64 = 18446744073709551616.0;
	if ( !( value >= 0.0 && value < kTwo64 ) ) {
		return false;
	}
	steps = static_cast<uint64_t>( value );
	return true;
}

void VPathfindingConfigure::WriteSettings() {
	const bool limited = ( flags & LimitedSearch ) != 0;
	if ( limitedCheck ) {
		limitedCheck->SetValue( limited );
	}
	if ( stepsField ) {
		stepsField->Enable( limited );
		stepsField->ChangeValue( wxString::FromCDouble( static_cast<double>( maxSteps ), -1 ) );
	}
}

// A text that is not a number, or a negative one, keeps the step count as it was.
wxString VPathfindingConfigure::ReadSettings() {
	flags = 0;
	if ( limitedCheck && limitedCheck->GetValue() ) {
		flags = LimitedSearch;
	}
	if ( stepsField ) {
		stepsField->Enable( ( flags & LimitedSearch ) != 0 );
		// Digits alone are read exactly: the largest counts lie beyond a double's precision.
		const wxString text = stepsField->GetValue();
		double value = 0.0;
		uint64_t steps = 0;
		if ( !VReadTypedCount( text, steps ) &&
			 ( !VReadTypedNumber( text, VNumberPlace::Alone, value ) || !ToStepCount( value, steps ) ) ) {
			return VTypedNumberRefusal( text, "Max Steps", VCountRange( 0, UINT64_MAX ) );
		}
		maxSteps = steps;
	}
	return wxString();
}

// The keyboard goes to the first control that takes what the user means to type: the step
// count, its text selected whole so that a count typed replaces it, or the check box while the
// count is off. The button the toolkit would give it takes no typing.
void VPathfindingConfigure::FocusFirstField() {
	if ( stepsField && stepsField->IsEnabled() ) {
		stepsField->SetFocus();
		stepsField->SelectAll();
	} else if ( limitedCheck ) {
		limitedCheck->SetFocus();
	}
}

// Sent at every showing: the dialog lives as long as its tool.
void VPathfindingConfigure::OnInitDialog( wxInitDialogEvent &event ) {
	event.Skip();
	FocusFirstField();
}

void VPathfindingConfigure::OnOk( wxCommandEvent &event ) {
	if ( const wxString refusal = ReadSettings(); !refusal.empty() ) {
		VMessageBox( refusal, "Message", wxOK | wxICON_ERROR, this );
		FocusFirstField(); // the dialog stays open with the text to mend
		return;
	}
	event.Skip();
}

void VPathfindingConfigure::OnCancel( wxCommandEvent &event ) {
	event.Skip();
}

void VPathfindingConfigure::OnCheckBox( wxCommandEvent &event ) {
	ReadSettings();
	event.Skip();
}

} // namespace VGE
