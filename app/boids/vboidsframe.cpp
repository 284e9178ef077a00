#include "app/boids/vboidsframe.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valnum.h>

#include "app/vwxstring.h"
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

// The text after leading blanks and a '+', as the conversion reads it.
std::string NumberText( const wxString &text ) {
	std::string bytes( text.utf8_str().data() );
	size_t start = bytes.find_first_not_of( " \t\r\n" );
	if ( start == std::string::npos ) {
		return std::string();
	}
	if ( bytes[start] == '+' && start + 1 < bytes.size() && bytes[start + 1] != '-' ) {
		++start;
	}
	return bytes.substr( start );
}

} // namespace

int32_t LeadingInteger( const wxString &text ) {
	const std::string number = NumberText( text );
	int64_t value = 0;
	const std::from_chars_result result = std::from_chars( number.data(), number.data() + number.size(), value, 10 );
	if ( result.ec == std::errc::result_out_of_range ) {
		return number[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
	}
	if ( result.ec != std::errc() ) {
		return 0;
	}
	if ( value > std::numeric_limits<int32_t>::max() ) {
		return std::numeric_limits<int32_t>::max();
	}
	if ( value < std::numeric_limits<int32_t>::min() ) {
		return std::numeric_limits<int32_t>::min();
	}
	return int32_t( value );
}

float LeadingFloat( const wxString &text ) {
	const std::string number = NumberText( text );
	double value = 0.0;
	const std::from_chars_result result =
		std::from_chars( number.data(), number.data() + number.size(), value, std::chars_format::general );
	if ( result.ec == std::errc::result_out_of_range ) {
		// too large or too small for a double: the exponent's sign tells which
		const std::string parsed( number.data(), result.ptr );
		const size_t exponent = parsed.find_first_of( "eE" );
		if ( exponent != std::string::npos && exponent + 1 < parsed.size() && parsed[exponent + 1] == '-' ) {
			return 0.0f;
		}
		return number[0] == '-' ? -FLT_MAX : FLT_MAX;
	}
	if ( result.ec != std::errc() || !std::isfinite( value ) ) {
		return 0.0f;
	}
	if ( value > double( FLT_MAX ) ) {
		return FLT_MAX;
	}
	if ( value < -double( FLT_MAX ) ) {
		return -FLT_MAX;
	}
	return float( value );
}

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

	// The validators filter typing only; the frame moves the values itself. A count above the
	// flock's limit cannot be typed.
	wxIntegerValidator<int> integer( nullptr, wxNUM_VAL_ZERO_AS_BLANK );
	integer.SetRange( 0, VBoidFlock::kMaxBoids );
	wxFloatingPointValidator<float> decimal( 4, nullptr, wxNUM_VAL_ZERO_AS_BLANK );
	decimal.SetRange( -FLT_MAX, FLT_MAX );
	for ( int field = 0; field < Field_Count; ++field ) {
		grid->Add( new wxStaticText( this, wxID_ANY, kFieldRows[field].label, wxDefaultPosition, wxDefaultSize, 0, "staticText" ), 0,
			wxALIGN_CENTER_VERTICAL );
		const wxValidator &validator = field == Field_NumBoids ? static_cast<const wxValidator &>( integer ) : decimal;
		fields[field] =
			new wxTextCtrl( this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, validator, "text" );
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

VBoidsFrame::~VBoidsFrame() {
	timer->Stop();
	delete timer;
	timer = nullptr;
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

void VBoidsFrame::OnApply( wxCommandEvent & ) {
	if ( flock == nullptr ) {
		return;
	}
	flock->active = activeBox->GetValue();
	flock->multiThreaded = multiThreadedBox->GetValue();
	flock->SetBoidCount( LeadingInteger( fields[Field_NumBoids]->GetValue() ) );
	for ( int field = Field_NumBoids + 1; field < Field_Count; ++field ) {
		flock->*kFieldRows[field].value = LeadingFloat( fields[field]->GetValue() );
	}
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
