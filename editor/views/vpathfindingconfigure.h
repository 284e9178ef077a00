#pragma once
// The pathfinding test tool's settings: whether a search is limited to a number of steps, and
// how many. The tool owns one as a top-level dialog and reads the two settings at the start of
// every search. Ticking or clearing the check box applies the settings at once, so "Cancel"
// after such a click keeps them; "Ok" applies them too.
#include <cstdint>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace VGE {

// clang-format off
class VPathfindingConfigure : public wxDialog {
public:
	enum : uint32_t { LimitedSearch = 0x1 };

							VPathfindingConfigure();
							~VPathfindingConfigure() override;

	// What a "Max Steps" field holds as a step count: truncated toward zero; false for a negative
	// number, NaN or 2^64 and above, which are no count of steps (no wrap to a count that would
	// lift the limit unseen).
	static bool				ToStepCount( double value, uint64_t &steps );

	uint32_t				flags = 0;
	uint64_t				maxSteps = 10;

private:
	void					WriteSettings();                    // settings into the controls
	wxString				ReadSettings();                     // what was refused; empty: read
	void					FocusFirstField();
	void					OnInitDialog( wxInitDialogEvent &event );
	void					OnOk( wxCommandEvent &event );
	void					OnCancel( wxCommandEvent &event );
	void					OnCheckBox( wxCommandEvent &event );

	wxWeakRef<wxCheckBox>	limitedCheck;
	wxWeakRef<wxTextCtrl>	stepsField;

	wxDECLARE_EVENT_TABLE();
};
// clang-format on

} // namespace VGE
