/*
 * Builds the controls of the animation pane and paints its time-line bars. The panel's constructor
 * creates the windows, stacks them in one vertical sizer and binds handlers over id ranges. The wx
 * parent owns the windows and the panel keeps weak references, so ResetControls tests each one
 * before use. SetObject resets the controls and then stores the model, and the update-UI handler
 * derives the enabled state from that stored model alone. A bar starts with a total of 0 and
 * paints nothing until AddTimeline gives it its numbers.
 */
#include "editor/complex/vcomplexobjanimationpanel.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "editor/shell/veditorids.h"

namespace VGE {

namespace {

const wxColour kOutsideColour( 170, 170, 170 );
// The unit of both bars: the first marks 0 to 500, the second 500 to 1000.
constexpr int kTimelineTotal = 1000;
constexpr long kSliderStyle = wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_BOTTOM | wxSL_VALUE_LABEL;

// clang-format off
struct ButtonRow {
	int						id;
	const char *			label;
};
// clang-format on

constexpr ButtonRow kButtons[VComplexObjAnimationPanel::kButtonCount] = {
	{ VEditorId::kAnimationFirstFrame, "First Frame" },
	{ VEditorId::kAnimationPreviousFrame, "Previous Frame" },
	{ VEditorId::kAnimationStop, "Stop" },
	{ VEditorId::kAnimationPlay, "Play" },
	{ VEditorId::kAnimationPause, "Pause" },
	{ VEditorId::kAnimationNextFrame, "Next Frame" },
	{ VEditorId::kAnimationLastFrame, "Last Frame" },
};

// A share of the width, truncated; nothing for an empty total.
int PartWidth( int part, int total, int width ) {
	// The cast forces a float division, since in integers 500 / 1000 would be 0. For part 500,
	// total 1000 and width 301 the product is 150.5, which truncates to 150.
	return total != 0 ? static_cast<int>( static_cast<float>( part ) / total * width ) : 0;
}

} // namespace

VAnimTimeline::VAnimTimeline( wxWindow *parent, const wxColour &outside, const wxColour &range )
	: wxControl( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "control" ),
	  outsideBrush( outside, wxBRUSHSTYLE_SOLID ), rangeBrush( range, wxBRUSHSTYLE_SOLID ) {
	// Equal minimum and maximum heights pin the bar at kHeight, while -1 leaves the width to the
	// sizer.
	SetMinSize( wxSize( -1, kHeight ) );
	SetMaxSize( wxSize( -1, kHeight ) );
	// Every part's width depends on the whole width, so a resize must invalidate the entire bar
	// and not just the newly exposed strip. Skip lets the default size handling run as well.
	Bind( wxEVT_SIZE, []( wxSizeEvent &event ) {
		if ( wxWindow *window = dynamic_cast<wxWindow *>( event.GetEventObject() ) ) {
			window->Refresh();
		}
		event.Skip();
	} );
	Bind( wxEVT_PAINT, &VAnimTimeline::OnPaint, this );
}

VAnimTimeline::~VAnimTimeline() = default;

void VAnimTimeline::OnPaint( wxPaintEvent & ) {
	// A paint handler must create a wxPaintDC even when nothing is drawn, because on Windows this
	// is what validates the region and ends the stream of paint messages.
	wxPaintDC dc( this );
	Draw( dc, GetClientAreaOrigin(), GetClientSize() );
}

// A total of 0 draws nothing; the outlines take the context's current pen.
void VAnimTimeline::Draw( wxDC &dc, const wxPoint &origin, const wxSize &size ) {
	// The caller's brush is put back at the end, so Draw can share a context with other drawing.
	const wxBrush previous = dc.GetBrush();
	const int width = size.GetWidth();
	const int height = size.GetHeight();
	// Each part is truncated on its own, so the sum can fall short of the width: 0..500 of 1000 at
	// width 301 gives 0, 150 and 150, which is 300 pixels.
	const int before = PartWidth( rangeStart, total, width );
	const int inside = PartWidth( rangeEnd - rangeStart, total, width );
	const int after = PartWidth( total - rangeEnd, total, width );
	if ( before > 0 ) {
		dc.SetBrush( outsideBrush );
		dc.DrawRectangle( origin.x, origin.y, before, height );
	}
	if ( inside > 0 ) {
		dc.SetBrush( rangeBrush );
		dc.DrawRectangle( origin.x + before, origin.y, inside, height );
	}
	if ( after > 0 ) {
		dc.SetBrush( outsideBrush );
		dc.DrawRectangle( origin.x + before + inside, origin.y, after, height );
	}
	dc.SetBrush( previous );
}

VComplexObjAnimationPanel::VComplexObjAnimationPanel( VEditorWnd *frame, VStrongRef<VWorld> world, wxWindow *parent )
	: wxPanel( parent, VEditorId::kAnimationPanel, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel" ),
	  VEditorSubWnd( wxWeakRef<VEditorWnd>( frame ), std::move( world ) ) {
	wxBoxSizer *column = new wxBoxSizer( wxVERTICAL );
	timelines[0] = AddTimeline( *column, wxColour( 0, 255, 0 ), 0, kTimelineTotal / 2 );
	timelines[1] = AddTimeline( *column, wxColour( 255, 0, 0 ), kTimelineTotal / 2, kTimelineTotal );
	slider = new wxSlider(
		this, VEditorId::kAnimationSlider, 0, 0, 1, wxDefaultPosition, wxDefaultSize, kSliderStyle, wxDefaultValidator, "slider" );
	column->Add( slider.get(), 0, wxEXPAND | wxLEFT | wxRIGHT, 5 );
	wxBoxSizer *row = new wxBoxSizer( wxHORIZONTAL );
	// The order of kButtons is the order on screen, and GetButton uses the same index.
	for ( int index = 0; index < kButtonCount; ++index ) {
		buttons[index] = new wxButton(
			this, kButtons[index].id, kButtons[index].label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button" );
		row->Add( buttons[index].get(), 0, wxALIGN_CENTER | wxTOP | wxBOTTOM, 5 );
	}
	column->Add( row, 0, wxFIXED_MINSIZE | wxALIGN_CENTER | wxALL, 5 );
	grid = new wxGrid( this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "grid" );
	// The grid is the one item with a non-zero proportion, so it takes all the height the other
	// rows leave.
	column->Add( grid.get(), 100, wxFIXED_MINSIZE | wxEXPAND | wxALL, 5 );
	SetSizer( column, true );
	// The handler covers each id between the two bounds, so the slider and button ids must lie
	// inside that range.
	Bind( wxEVT_UPDATE_UI, &VComplexObjAnimationPanel::OnControlUI, this, VEditorId::kAnimationSlider, VEditorId::kAnimationLastFrame );
	// The empty handler consumes the clicks: without a Skip, the command event does not travel on
	// to the parent windows.
	Bind(
		wxEVT_BUTTON, []( wxCommandEvent & ) {}, VEditorId::kAnimationFirstFrame, VEditorId::kAnimationLastFrame );
}

// The bar's values are set once, then it is repainted.
VAnimTimeline *VComplexObjAnimationPanel::AddTimeline( wxSizer &sizer, const wxColour &range, int start, int end ) {
	VAnimTimeline *timeline = new VAnimTimeline( this, kOutsideColour, range );
	timeline->total = kTimelineTotal;
	timeline->rangeStart = start;
	timeline->rangeEnd = end;
	timeline->Refresh( true );
	sizer.Add( timeline, 0, wxEXPAND | wxLEFT | wxRIGHT, kTimelineBorder );
	return timeline;
}

// Only references are dropped here; the child windows themselves are deleted by the wx base class.
VComplexObjAnimationPanel::~VComplexObjAnimationPanel() {
	for ( wxWeakRef<VAnimTimeline> &timeline : timelines ) {
		timeline = nullptr;
	}
	slider = nullptr;
	for ( wxWeakRef<wxButton> &button : buttons ) {
		button = nullptr;
	}
	grid = nullptr;
	instance.Release();
	complexObj.Release();
}

// A null object is valid and empties the panel, after which OnControlUI disables the controls.
void VComplexObjAnimationPanel::SetObject( VStrongRef<VComplexObj> object, VStrongRef<VBasicObj> shown ) {
	ResetControls();
	complexObj = std::move( object );
	instance = std::move( shown );
}

void VComplexObjAnimationPanel::ResetControls() {
	for ( const wxWeakRef<VAnimTimeline> &timeline : timelines ) {
		if ( timeline ) {
			timeline->Refresh( true );
		}
	}
	if ( slider ) {
		slider->SetRange( 0, 1 );
		slider->SetValue( 0 );
	}
	if ( grid ) {
		grid->ClearGrid();
	}
}

void VComplexObjAnimationPanel::OnControlUI( wxUpdateUIEvent &event ) {
	// wx asks for this state repeatedly, so SetObject needs no enabling calls of its own.
	event.Enable( complexObj.IsValid() );
}

} // namespace VGE
