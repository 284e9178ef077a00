#include "editor/shell/vprogressdialog.h"

#include <chrono>
#include <thread>

#include <wx/msgdlg.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"

namespace VGE {

VProgressDialog::VProgressDialog( const wxString &title, const wxString &message, wxWindow *parent )
	: wxProgressDialog( title, message, kMaximum, parent, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_SMOOTH ) {
}

VProgressDialog::~VProgressDialog() = default;

// The toolkit's dialog, given its maximum, waits in a modal loop for a "Close" click inside
// Update: the bar therefore never reaches it.
int VProgressDialog::ToBarValue( float fraction ) {
	if ( !( fraction > 0.0f ) ) {
		return 0;
	}
	const float scaled = fraction * static_cast<float>( kMaximum );
	if ( scaled >= static_cast<float>( kMaximum - 1 ) ) {
		return kMaximum - 1;
	}
	return static_cast<int>( scaled );
}

bool VProgressDialog::ShowState() {
	const wxString message = ToWxString( GetText() );
	if ( IsDeterminate() ) {
		return Update( ToBarValue( GetFraction() ), message );
	}
	return Pulse( message );
}

// Results the task posts back run here: the editor's idle step does not run meanwhile.
void VProgressDialog::ServiceWorld( const VStrongRef<VWorld> &world ) {
	if ( world.IsValid() ) {
		world->RunMainTasks();
		if ( !world->IsCreated() ) {
			world->RunWorkerTask();
		}
	}
	std::this_thread::sleep_for( std::chrono::milliseconds( kPollMs ) );
}

bool VProgressDialog::IsRunning( const RunningCheck &check ) {
	return check( static_cast<VProgressInterface *>( this ) );
}

void VProgressDialog::Run( RunningCheck check, VStrongRef<VWorld> world ) {
	for ( ;; ) {
		if ( !ShowState() ) {
			const int answer = VMessageBox( "Do you really want to cancel?", "Question", wxYES_NO | wxICON_QUESTION, nullptr );
			Raise();
			if ( answer == wxYES ) {
				RequestCancel( true );
				break;
			}
			Resume();
		}
		if ( check.IsSet() && !IsRunning( check ) ) {
			return;
		}
		ServiceWorld( world );
	}
	// Cancel confirmed: the task is waited for until it notices the request and finishes.
	while ( check.IsSet() && IsRunning( check ) ) {
		Pulse( ToWxString( GetText() ) );
		ServiceWorld( world );
	}
}

} // namespace VGE
