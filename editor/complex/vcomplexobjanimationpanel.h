#pragma once
// The "Animations" pane of the complex-object editor: two time-line bars, a slider, seven
// play buttons and an empty grid. It knows which model the pane shows (and the instance the
// view shows of it) and enables the slider and buttons exactly while there is one; the buttons
// drive nothing yet and the bars show the fixed ranges the panel gives them. The world plays
// every model's animations in its own update, independent of this panel.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/brush.h>
#include <wx/button.h>
#include <wx/control.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/weakref.h>

#include "editor/shell/veditorsubwnd.h"
#include "engine/scene/vcomplexobj.h"

namespace VGE {

// A bar 20 pixels high: the range in the range colour between the parts before and after it
// in the outside colour, each part as wide as its share of the total (truncated).
// clang-format off
class VAnimTimeline : public wxControl {
public:
	static constexpr int	kHeight = 20;

							VAnimTimeline( wxWindow *parent, const wxColour &outside, const wxColour &range );
							~VAnimTimeline() override;

	void					OnPaint( wxPaintEvent &event );
	void					Draw( wxDC &dc, const wxPoint &origin, const wxSize &size ); // the three parts

	wxBrush					outsideBrush;
	wxBrush					rangeBrush;
	int						total = 0;
	int						rangeStart = 0;
	int						rangeEnd = 0;
};

class VComplexObjAnimationPanel : public wxPanel, public VEditorSubWnd {
public:
	static constexpr int	kButtonCount = 7;
	static constexpr int	kTimelineBorder = 15;

							VComplexObjAnimationPanel( VEditorWnd *frame, VStrongRef<VWorld> world, wxWindow *parent );
							~VComplexObjAnimationPanel() override;

	void					SetObject( VStrongRef<VComplexObj> complexObj, VStrongRef<VBasicObj> instance ); // resets, then stores
	void					ResetControls();                     // bars repainted, slider 0 of 0..1, grid cleared
	void					OnControlUI( wxUpdateUIEvent &event ); // enabled exactly while a model is held

	// clang-format on
	VStrongRef<VComplexObj> GetComplexObj() const { return complexObj; }
	VStrongRef<VBasicObj> GetInstance() const { return instance; }
	VAnimTimeline *GetTimeline( int index ) const { return timelines[index].get(); }
	wxSlider *GetSlider() const { return slider.get(); }
	wxButton *GetButton( int index ) const { return buttons[index].get(); }
	wxGrid *GetGrid() const { return grid.get(); }

	// clang-format off
private:
	VAnimTimeline *			AddTimeline( wxSizer &sizer, const wxColour &range, int start, int end );

	VStrongRef<VComplexObj>	complexObj;
	VStrongRef<VBasicObj>	instance;
	wxWeakRef<VAnimTimeline> timelines[2];
	wxWeakRef<wxSlider>		slider;
	wxWeakRef<wxButton>		buttons[kButtonCount];
	wxWeakRef<wxGrid>		grid;
};
// clang-format on

} // namespace VGE
