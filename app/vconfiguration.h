#pragma once
// The "configure" mode's dialog: physics back end and renderer among the entries whose test
// passes, display adapter and full-screen mode among the modes it reports, full screen and
// vertical sync; "Save & Close" stores the settings the user changed, "Reset" erases every
// setting of the program and shows the defaults again.
#include <span>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include "app/vbackendtables.h"
#include "app/vdisplays.h"

namespace VGE {

class VConfiguration : public wxDialog {
public:
	enum : int {
		kAdapterId = 6002,
		kResetId = 6003,
		kNoRendererId = 6004 // the reason in place of an empty renderer box
	};
	static constexpr const char *kNoRendererReason = "No renderer can start on this machine";

	VConfiguration( VDisplays &displays = GetToolkitDisplays(), std::span<const VRendererEntry> renderers = GetRendererTable(),
		std::span<const VPhysicsEntry> physics = GetPhysicsTable() );
	~VConfiguration() override;

	// clang-format off
	void					LoadSettings();
	bool					SaveSettings();                          // false (and a box saying why) when the store could not be written
	void					FillAdapters( const wxString &adapterName, const wxString &wantedMode );
	void					FillResolutions( unsigned display, const wxString &wantedMode, bool keepWanted ); // keepWanted: also unlisted

	// clang-format on
	wxComboBox *GetPhysicsBox() const { return physicsBox.get(); }
	wxComboBox *GetRendererBox() const { return rendererBox.get(); }
	wxComboBox *GetAdapterBox() const { return adapterBox.get(); }
	wxComboBox *GetResolutionBox() const { return resolutionBox.get(); }
	wxCheckBox *GetFullScreenBox() const { return fullScreenBox.get(); }
	wxCheckBox *GetVerticalSyncBox() const { return verticalSyncBox.get(); }

	// clang-format off
	void					OnSaveAndClose( wxCommandEvent &event );
	void					OnCancel( wxCommandEvent &event );
	void					OnReset( wxCommandEvent &event );
	void					OnAdapterChanged( wxCommandEvent &event );

private:
	// what the controls show, to tell the user's changes from what loading put there
	struct Choices {
		wxString			physics, renderer, adapter, mode;
		bool				fullScreen = false, verticalSync = false;
	};
	Choices					Shown() const;
	void					FitControls();                           // whole labels with this platform's fonts

	VDisplays &				displays;
	Choices					shown;
	bool					filling = false;
	wxWeakRef<wxComboBox>	physicsBox;
	wxWeakRef<wxComboBox>	rendererBox;
	wxWeakRef<wxComboBox>	adapterBox;
	wxWeakRef<wxComboBox>	resolutionBox;
	wxWeakRef<wxCheckBox>	fullScreenBox;
	wxWeakRef<wxCheckBox>	verticalSyncBox;
};

wxString					FormatVideoMode( int width, int height, int depth, int refresh ); // "%dx%dx%d:%d"
// "WxHxD:R" into the four numbers; a number that does not convert keeps its value, a text
// without that shape keeps all four.
void						ParseVideoMode( const wxString &text, int &width, int &height, int &depth, int &refresh );
// clang-format on

} // namespace VGE
