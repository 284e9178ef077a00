#pragma once
// The options with which the map editor rebuilds and simplifies a pathfinding object's
// navigation mesh. The pane builds one for each use, shows it modally and, on "Ok", hands the
// flags, the three weld distances and the two angles on to the pathfinding object. Angles are
// kept in radians and shown in degrees. A field whose text is not a number keeps its value and
// "Ok" names it in a box, the dialog staying open. "Ok" is also refused while the weld step could never reach
// "weld to" (a step of 0 or less below it): the simplification would repeat its pass forever.
#include <cstdint>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace VGE {

// clang-format off
class VMeshSimplificationDialog : public wxDialog {
public:
	// The option bits, as the node map's simplification takes them.
	enum : uint32_t { EdgeCollapse = 0x1, PreserveMargins = 0x2, PreserveTopology = 0x4, RemoveNonWalkable = 0x8 };
	static constexpr uint32_t kDefaultFlags = 15;
	static constexpr float	kDefaultMaxAngle = 0.785398163397448309616f;    // pi / 4
	static constexpr float	kDefaultWeldFrom = 10.0f;
	static constexpr float	kDefaultWeldStep = 10.0f;
	static constexpr float	kDefaultWeldTo = 50.0f;
	static constexpr float	kDefaultErrorAngle = 0.17453292f;               // 10 degrees

	explicit				VMeshSimplificationDialog( wxWindow *parent );
							~VMeshSimplificationDialog() override;

	uint32_t				flags = kDefaultFlags;
	float					maxAngle = kDefaultMaxAngle;
	float					weldFrom = kDefaultWeldFrom;
	float					weldStep = kDefaultWeldStep;
	float					weldTo = kDefaultWeldTo;
	float					errorAngle = kDefaultErrorAngle;

private:
	void					WriteSettings();
	wxString				ReadSettings();                     // what was refused, one field a line; empty: all read
	void					ResetSettings();
	bool					WeldRangeEnds() const;              // the weld passes come to an end
	void					OnOk( wxCommandEvent &event );
	void					OnCancel( wxCommandEvent &event );
	void					OnReset( wxCommandEvent &event );
	void					OnCheckBox( wxCommandEvent &event );

	wxWeakRef<wxCheckBox>	removeCheck;
	wxWeakRef<wxTextCtrl>	maxAngleField;
	wxWeakRef<wxCheckBox>	collapseCheck;
	wxWeakRef<wxTextCtrl>	weldFromField;
	wxWeakRef<wxTextCtrl>	weldStepField;
	wxWeakRef<wxTextCtrl>	weldToField;
	wxWeakRef<wxCheckBox>	marginsCheck;
	wxWeakRef<wxCheckBox>	topologyCheck;
	wxWeakRef<wxTextCtrl>	errorAngleField;

	wxDECLARE_EVENT_TABLE();
};
// clang-format on

} // namespace VGE
