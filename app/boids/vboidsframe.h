#pragma once
// "Boids Config": the small top-level window of the "Boids" module. It shows the flock's two
// switches and nine parameters, applies every field to the running flock when a check box is
// clicked, Enter is pressed in a field or a field loses the focus (a field whose text is not a
// number is named in a box and changes nothing), and shows how long the last
// flock update took, refreshed every 500 ms. Typing alone changes nothing.
//
// It has no close box. Closed by other means (the window manager, the system menu) it hides
// instead, the close vetoed; only a close that cannot be vetoed destroys it. The module holds
// it weakly and deletes it when the module stops.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/boids/vboidflock.h"

namespace VModBoids {

// clang-format off
class VBoidsFrame : public wxFrame {
public:
	// the edit fields, in the order of their rows
	enum Field {
		Field_NumBoids, Field_MaxForce, Field_MaxSpeed, Field_AvoidStrength, Field_SeekStrength, Field_SeparationStrength,
		Field_CohesionStrength, Field_AlignmentStrength, Field_FleeStrength, Field_Count
	};
	static constexpr long	kStyle = wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER;   // no minimise, maximise or close box
	static constexpr int	kRows = 12;
	static constexpr int	kTimerMs = 500;

	explicit				VBoidsFrame( VBoidFlock *flock );
							~VBoidsFrame() override;                 // the timer stops first

	void					TransferToControls();                    // switches and parameters into the controls
	void					OnTimer( wxTimerEvent &event );          // the last update's duration
	void					OnApply( wxCommandEvent &event );        // every control into the flock
	void					OnFieldLeft( wxFocusEvent &event );      // as OnApply
	void					OnClose( wxCloseEvent &event );          // hides when the close can be vetoed

	// clang-format on
	wxCheckBox *GetActiveBox() const { return activeBox; }
	wxCheckBox *GetMultiThreadedBox() const { return multiThreadedBox; }
	wxTextCtrl *GetUpdateTimeField() const { return updateTimeField; }
	wxTextCtrl *GetField( Field field ) const { return fields[field]; }
	wxTimer *GetTimer() const { return timer; }

	// clang-format off
private:
	VBoidFlock *			flock = nullptr;
	wxCheckBox *			activeBox = nullptr;
	wxCheckBox *			multiThreadedBox = nullptr;
	wxTimer *				timer = nullptr;
	wxTextCtrl *			updateTimeField = nullptr;
	wxTextCtrl *			fields[Field_Count] = {};
	bool					refusalsAwaited = false;          // a box naming refused fields is on its way or up

	void					TellRefusals( const wxString &text );
};

// clang-format on

} // namespace VModBoids
