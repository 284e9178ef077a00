#include "app/boids/vboidsframe.h"

#include <cmath>
#include <cstdint>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/vmodalseam.h"
#include "app/vtypednumber.h"
#include "app/vwxstring.h"
#include "vcore/logs/vlog.h"
#include "vcore/strings/vstring.h"

namespace VModBoids {

using namespace VGE;

namespace {

// clang-format off
struct FieldRow {
	const char *			label;
	float VBoidFlock::*		value;                 // null for "Num Boids"
};
// clang-format on

const FieldRow kFieldRows[VBoidsFrame::Field_Count] = {
	{ "Num Boids", nullptr },
	{ "Max Force", &VBoidFlock::maxForce },
	{ "Max Speed", &VBoidFlock::maxSpeed },
	{ "Avoid Strength", &VBoidFlock::avoidScale },
	{ "Seek Strength", &VBoidFlock::seekWeight },
	{ "Separation Strength", &VBoidFlock::separationWeight },
	{ "Cohesion Strength", &VBoidFlock::cohesionWeight },
	{ "Alignment Strength", &VBoidFlock::alignmentWeight },
	{ "Flee Strength", &VBoidFlock::fleeWeight },
};

// The numbers are written with the engine's formatter: the same text in every locale.
wxString Formatted( const char16_t *format, ... ) {
	VString text;
	va_list args;
	va_start( args, format );
	text.FormatWideV( format, args );
	va_end( args );
	return ToWxString( text );
}

} // namespace

// ---------------------------------------------------------------------------------------------

VBoidsFrame::VBoidsFrame( VBoidFlock *flock )
	: wxFrame( nullptr, wxID_ANY, "Boids Config", wxDefaultPosition, wxSize( 300, 500 ), kStyle, "frame" ), flock( flock ) {
	timer = new wxTimer( this, wxID_ANY );

	// Text fields are taller than labels here: each label sits level with its field.
	wxGridSizer *grid = new wxGridSizer( kRows, 2, 0, 0 );
	activeBox = new wxCheckBox( this, wxID_ANY, "Active", wxDefaultPosition, wxSize( 150, 20 ), 0, wxDefaultValidator, "check" );
	grid->Add( 5, 5 );
	grid->Add( activeBox, 0, wxALIGN_CENTER_VERTICAL );
	multiThreadedBox =
		new wxCheckBox( this, wxID_ANY, "Multi Threaded", wxDefaultPosition, wxSize( 150, 20 ), 0, wxDefaultValidator, "check" );
	grid->Add( 5, 5 );
	grid->Add( multiThreadedBox, 0, wxALIGN_CENTER_VERTICAL );
	grid->Add(
		new wxStaticText( this, wxID_ANY, "Update Time:", wxDefaultPosition, wxDefaultSize, 0, "staticText" ), 0, wxALIGN_CENTER_VERTICAL );
	updateTimeField =
		new wxTextCtrl( this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY, wxDefaultValidator, "text" );
	grid->Add( updateTimeField, 0, wxALIGN_CENTER_VERTICAL );

	// No validator filters the typing: one would drop a decimal comma as it is typed and turn
	// "12,75" into 1275. What was typed is read as the grids read it, or refused.
	for ( int field = 0; field < Field_Count; ++field ) {
		grid->Add( new wxStaticText( this, wxID_ANY, kFieldRows[field].label, wxDefaultPosition, wxDefaultSize, 0, "staticText" ), 0,
			wxALIGN_CENTER_VERTICAL );
		fields[field] = new wxTextCtrl(
			this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator, "text" );
		grid->Add( fields[field], 0, wxALIGN_CENTER_VERTICAL );
	}
	SetSizer( grid );

	TransferToControls();
	Bind( wxEVT_TIMER, &VBoidsFrame::OnTimer, this, timer->GetId() );
	timer->Start( kTimerMs, wxTIMER_CONTINUOUS );
	activeBox->Bind( wxEVT_CHECKBOX, &VBoidsFrame::OnApply, this );
	multiThreadedBox->Bind( wxEVT_CHECKBOX, &VBoidsFrame::OnApply, this );
	// Enter in a field, or leaving it, applies what was typed.
	for ( wxTextCtrl *field : fields ) {
		Bind( wxEVT_TEXT_ENTER, &VBoidsFrame::OnApply, this, field->GetId() );
		field->Bind( wxEVT_KILL_FOCUS, &VBoidsFrame::OnFieldLeft, this );
	}
	Bind( wxEVT_CLOSE_WINDOW, &VBoidsFrame::OnClose, this );
}

// The fields outlive this part of the frame: destroyed with the window, the focused one still
// reports losing the focus, which must not reach a frame that is no longer whole.
VBoidsFrame::~VBoidsFrame() {
	timer->Stop();
	delete timer;
	timer = nullptr;
	for ( wxTextCtrl *field : fields ) {
		field->Unbind( wxEVT_KILL_FOCUS, &VBoidsFrame::OnFieldLeft, this );
	}
}

void VBoidsFrame::TransferToControls() {
	if ( flock == nullptr ) {
		return;
	}
	activeBox->SetValue( flock->active );
	multiThreadedBox->SetValue( flock->multiThreaded );
	fields[Field_NumBoids]->ChangeValue( Formatted( u"%i", flock->GetNumBoids() ) );
	for ( int field = Field_NumBoids + 1; field < Field_Count; ++field ) {
		fields[field]->ChangeValue( Formatted( u"%0.3f", double( flock->*kFieldRows[field].value ) ) );
	}
}

void VBoidsFrame::OnTimer( wxTimerEvent & ) {
	if ( flock != nullptr && updateTimeField != nullptr ) {
		updateTimeField->ChangeValue( Formatted( u"%0.3f ms", flock->lastUpdateMs ) );
	}
}

// A field whose text is not a number of its kind keeps the flock's value and its own text for
// mending; one box names every such field. A value that changes the flock is logged as taken, so
// that the run's log tells what a typed text became.
void VBoidsFrame::OnApply( wxCommandEvent & ) {
	if ( flock == nullptr ) {
		return;
	}
	flock->active = activeBox->GetValue();
	flock->multiThreaded = multiThreadedBox->GetValue();
	wxString refusals;
	const wxString countText = fields[Field_NumBoids]->GetValue();
	uint64_t count = 0;
	if ( VReadTypedCount( countText, count ) && count <= uint64_t( VBoidFlock::kMaxBoids ) ) {
		const int32_t before = flock->GetNumBoids();
		flock->SetBoidCount( int32_t( count ) );
		if ( flock->GetNumBoids() != before ) {
			VLOG( 1, "Boids Config: %hs is now %i.", kFieldRows[Field_NumBoids].label, flock->GetNumBoids() );
		}
	} else {
		refusals += VTypedNumberRefusal( countText, kFieldRows[Field_NumBoids].label, VCountRange( 0, VBoidFlock::kMaxBoids ) ) + "\n";
	}
	for ( int field = Field_NumBoids + 1; field < Field_Count; ++field ) {
		const wxString text = fields[field]->GetValue();
		double value = 0.0;
		// as the count's, a value past the range is refused: one the steering cannot keep finite
		if ( VReadTypedFloat( text, VNumberPlace::Alone, value ) && std::fabs( value ) <= VBoidFlock::kLargestParameter ) {
			float &setting = flock->*kFieldRows[field].value;
			if ( setting != float( value ) ) {
				setting = float( value );
				VLOG( 1, "Boids Config: %hs is now %0.3f.", kFieldRows[field].label, double( setting ) );
			}
		} else {
			refusals += VTypedNumberRefusal( text, kFieldRows[field].label,
							VFloatRange( -double( VBoidFlock::kLargestParameter ), double( VBoidFlock::kLargestParameter ) ) ) +
						"\n";
		}
	}
	if ( !refusals.empty() ) {
		refusals.RemoveLast();
		TellRefusals( refusals );
	}
}

// The box comes from the event loop, not from inside the focus change that applied the fields,
// and one at a time: a field left while the box is up adds no second box.
void VBoidsFrame::TellRefusals( const wxString &text ) {
	if ( refusalsAwaited ) {
		return;
	}
	refusalsAwaited = true;
	CallAfter( [this, text] {
		VMessageBox( text, GetTitle(), wxOK | wxICON_ERROR, this );
		refusalsAwaited = false;
	} );
}

// The toolkit still needs the focus event to finish moving the focus.
void VBoidsFrame::OnFieldLeft( wxFocusEvent &event ) {
	wxCommandEvent apply;
	OnApply( apply );
	event.Skip();
}

void VBoidsFrame::OnClose( wxCloseEvent &event ) {
	if ( event.CanVeto() ) {
		Hide();
		event.Veto();
		return;
	}
	event.Skip();
}

} // namespace VModBoids
