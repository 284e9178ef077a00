#pragma once
// Steps of the progress dialog's tests.
//
// The titles of the progress dialogs that handled any event while the filter was installed, in
// order, each once for a run of events: which long commands showed their dialog, and which not.
// Meanwhile every dialog makes its window at once, however soon its task ends.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/eventfilter.h>
#include <wx/progdlg.h>

#include "editor/shell/vprogressdialog.h"

namespace VGE::EditorTest {

// While it lives, a waiting progress dialog makes its window after the given time.
class WindowDelay {
public:
	explicit WindowDelay( int milliseconds ) : previous( VProgressDialog::SetWindowDelayMs( milliseconds ) ) {}
	~WindowDelay() { VProgressDialog::SetWindowDelayMs( previous ); }
	WindowDelay( const WindowDelay & ) = delete;
	WindowDelay &operator=( const WindowDelay & ) = delete;

private:
	const int previous;
};

class ProgressTitles : public wxEventFilter {
public:
	ProgressTitles() { wxEvtHandler::AddFilter( this ); }
	~ProgressTitles() override { wxEvtHandler::RemoveFilter( this ); }
	int FilterEvent( wxEvent &event ) override {
		if ( wxGenericProgressDialog *dialog = dynamic_cast<wxGenericProgressDialog *>( event.GetEventObject() ) ) {
			const std::string title = dialog->GetTitle().utf8_string();
			if ( titles.empty() || titles.back() != title ) {
				titles.push_back( title );
			}
		}
		return Event_Skip;
	}
	std::vector<std::string> titles;

private:
	WindowDelay atOnce{ 0 };
};

// Runs the step on the main thread at the first service pass of a waiting progress dialog that
// finds the dialog's window standing; until then it asks again at each pass.
inline void AtProgressWindow( const VStrongRef<VWorld> &world, std::function<void( wxGenericProgressDialog & )> step ) {
	world->QueueMainTask( VTask( [world, step] {
		for ( wxWindow *window : wxTopLevelWindows ) {
			wxGenericProgressDialog *dialog = dynamic_cast<wxGenericProgressDialog *>( window );
			if ( dialog != nullptr && dialog->IsShown() ) {
				step( *dialog );
				return;
			}
		}
		AtProgressWindow( world, step );
	} ) );
}

// Presses the dialog's Cancel button as a user would.
inline void ClickCancel( wxWindow &dialog ) {
	wxWindow *button = dialog.FindWindow( wxID_CANCEL );
	ASSERT_NE( button, nullptr );
	wxCommandEvent click( wxEVT_BUTTON, wxID_CANCEL );
	click.SetEventObject( button );
	button->GetEventHandler()->ProcessEvent( click );
}

} // namespace VGE::EditorTest
