#include "editor/shell/vprogressdialog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <wx/msgdlg.h>

#include "app/vmodalseam.h"
#include "app/vscreenfit.h"
#include "app/vwxstring.h"

namespace VGE {

namespace {
std::atomic<int> windowDelayMs{ VProgressDialog::kPollMs };
std::atomic<int> holdWindowDelayMs{ VHoldProgress::kWindowDelayMs };
std::atomic<int> holdUpdateMs{ VHoldProgress::kUpdateMs };
} // namespace

// The record starts cleared; the toolkit's window waits for Run.
VProgressDialog::VProgressDialog( const wxString &title, const wxString &message, wxWindow *parent )
	: title( title ), message( message ), parent( parent ) {
}

void VProgressDialog::RunTask( const wxString &title, wxWindow *parent, const VStrongRef<VWorld> &world, const TaskMaker &make ) {
	int32_t done = 0;
	int32_t *counter = &done;
	VProgressDialog dialog( title, title, parent );
	world->AddWorkerTask( make( &dialog, counter ) );
	dialog.Run( RunningCheck( [counter]( void *owner ) { return IsCounterBelow( owner, counter, 1 ); } ), world );
}

VProgressDialog::~VProgressDialog() = default;

int VProgressDialog::SetWindowDelayMs( int milliseconds ) {
	return windowDelayMs.exchange( milliseconds );
}

void VProgressDialog::MakeWindow() {
	if ( !HasWindow() ) {
		Create( title, message, kMaximum, parent, kStyle );
		VCentreOnFrame( *this, parent );
	}
}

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

// Results the task posts back run here: the editor's idle step does not run meanwhile. The
// pass then waits out the poll period, but each worker task that ends wakes the wait to ask the
// check again, so the dialog leaves as soon as its task has finished rather than a poll later.
bool VProgressDialog::ServiceWorld( const RunningCheck &check, const VStrongRef<VWorld> &world, int waitMs ) {
	if ( world.IsValid() ) {
		world->RunMainTasks();
		if ( !world->IsCreated() ) {
			world->RunWorkerTask();
		}
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds( waitMs );
	if ( !world.IsValid() || !check.IsSet() ) {
		std::this_thread::sleep_until( deadline );
		return true;
	}
	for ( ;; ) {
		const uint64_t seen = world->GetEndedWorkerTaskCount();
		if ( !IsRunning( check ) ) {
			return false;
		}
		const auto left = std::chrono::ceil<std::chrono::milliseconds>( deadline - std::chrono::steady_clock::now() );
		if ( left.count() <= 0 ) {
			return true;
		}
		world->WaitForWorkerTaskEnd( seen, static_cast<uint32_t>( left.count() ) );
	}
}

bool VProgressDialog::IsRunning( const RunningCheck &check ) {
	return check( static_cast<VProgressInterface *>( this ) );
}

// A task that ends within the first service pass needs no window. Without a check only a
// confirmed cancel ends the wait, so the window comes at once; so it does with no delay, however
// soon the task ends.
void VProgressDialog::Run( RunningCheck check, VStrongRef<VWorld> world ) {
	const int delay = windowDelayMs.load();
	if ( check.IsSet() && delay > 0 ) {
		if ( !IsRunning( check ) || !ServiceWorld( check, world, delay ) ) {
			return;
		}
	}
	MakeWindow();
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
		if ( !ServiceWorld( check, world ) ) {
			return;
		}
	}
	// Cancel confirmed: the task is waited for until it notices the request and finishes.
	while ( check.IsSet() && IsRunning( check ) ) {
		Pulse( ToWxString( GetText() ) );
		if ( !ServiceWorld( check, world ) ) {
			return;
		}
	}
}

VHoldProgress::VHoldProgress( const wxString &title, wxWindow *parent ) : title( title ), parent( parent ), started( Clock::now() ) {
}

// The toolkit's dialog gives the other windows their input back as it goes, but not the
// keyboard: disabling the frame took it from the window that held it, and nothing in the frame
// would have it until a click.
VHoldProgress::~VHoldProgress() {
	if ( window == nullptr ) {
		return;
	}
	delete window;
	if ( wxWindow *focus = keyboard.get(); focus != nullptr && focus->IsEnabled() ) {
		focus->SetFocus();
	}
}

void VHoldProgress::EndPart() {
	earlier += partDone;
	partDone = 0;
}

int VHoldProgress::SetWindowDelayMs( int milliseconds ) {
	return holdWindowDelayMs.exchange( milliseconds );
}

int VHoldProgress::SetUpdateMs( int milliseconds ) {
	return holdUpdateMs.exchange( milliseconds );
}

// The dialog's Update lets the toolkit handle only paint and size events (its own and the
// disabled frame's): the frame's idle step, timers and input wait for the hold's end.
void VHoldProgress::Step( uint64_t partDoneNow, uint64_t partTotal ) {
	partDone = partDoneNow;
	const uint64_t done = earlier + partDoneNow;
	const uint64_t total = earlier + partTotal;
	const Clock::time_point now = Clock::now();
	if ( window == nullptr ) {
		if ( now - started < std::chrono::milliseconds( holdWindowDelayMs.load() ) ) {
			return;
		}
	} else if ( now - shown < std::chrono::milliseconds( holdUpdateMs.load() ) ) {
		return;
	}
	const wxString message = wxString::Format(
		"%llu of %llu done", static_cast<unsigned long long>( done ), static_cast<unsigned long long>( total > done ? total : done ) );
	const float fraction = total > 0 ? static_cast<float>( done ) / static_cast<float>( total ) : 0.0f;
	if ( window == nullptr ) {
		keyboard = wxWindow::FindFocus();
		window = new wxGenericProgressDialog( title, message, VProgressDialog::kMaximum, parent, kStyle );
		VCentreOnFrame( *window, parent );
	}
	shownValue = std::max( shownValue, VProgressDialog::ToBarValue( fraction ) );
	window->Update( shownValue, message );
	shown = Clock::now();
}

} // namespace VGE
