#pragma once
// The modal progress window of a long editor command (RunTask does all of this): the command
// builds the dialog, posts one task to the world's worker queue with the dialog's progress record
// and a done counter, then calls Run, which keeps the editor alive while it waits (the idle step
// does not run under a modal dialog): it shows the task's progress, drains the world's
// main-thread queue, runs worker tasks itself when the world has no worker threads, and asks
// before it tells the task to cancel. Run returns only when the task has finished; the dialog
// never abandons a task.
//
// The toolkit's window is made only when the task outlasts the first service pass: a command
// whose work ends within a poll period returns without a window flashing up and going again.
#include <chrono>
#include <cstdint>
#include <type_traits>

#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "engine/world/vworld.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/tasks/vprogressinterface.h"

namespace VGE {

// The toolkit's progress dialog on this platform is its generic one; it is based directly, as
// only that form can make its window after construction.
static_assert( std::is_base_of_v<wxGenericProgressDialog, wxProgressDialog> );

// clang-format off
class VProgressDialog : public VProgressInterface, public wxGenericProgressDialog {
public:
	static constexpr int	kMaximum = 1024;
	static constexpr int	kPollMs = 200;          // one pass: show, service the world, wait (ended early by the task's end)
	static constexpr int	kStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_SMOOTH;

	// Still running: called with the progress record (as the cancel request's owner); true
	// while the task runs.
	using RunningCheck = VDelegate<bool( void * )>;
	// Makes a long command's task, given the dialog's progress record and the done counter, to
	// which the task adds one (atomically) as its last step.
	using TaskMaker = VDelegate<VTask( VProgressInterface *record, int32_t *done )>;

							VProgressDialog( const wxString &title, const wxString &message, wxWindow *parent );
							~VProgressDialog() override;

	void					Run( RunningCheck check, VStrongRef<VWorld> world );

	// One long command: a dialog with the title (also its message) on the parent, the task
	// posted to the world's worker queue, and the wait until the task has ended.
	static void				RunTask( const wxString &title, wxWindow *parent, const VStrongRef<VWorld> &world, const TaskMaker &make );

	static int				ToBarValue( float fraction ); // fraction x 1024, kept below the maximum; NaN gives 0

	// clang-format on
	bool HasWindow() const { return GetHandle() != nullptr; }

	// clang-format off
	// How long Run waits for the task before it makes the window (one poll period unless a test
	// asks for the window at once); returns the previous value.
	static int				SetWindowDelayMs( int milliseconds );

private:
	void					MakeWindow();
	bool					ShowState();            // false when the user pressed Cancel
	// Runs the world's posted steps, then waits up to the given time; false once the task has finished.
	bool					ServiceWorld( const RunningCheck &check, const VStrongRef<VWorld> &world, int waitMs = kPollMs );
	bool					IsRunning( const RunningCheck &check );

	wxString				title;
	wxString				message;
	wxWindow *				parent;
};

// The progress window of work that holds the main loop itself: the editor's idle steps running
// a big map's thousands of main tasks (its objects registering with the view) and delivering
// the world's backlog of events (the objects announcing themselves, a layer's removal). It lives
// for the hold, which may take several parts over several steps (the world delivers what was
// queued when an update began, and a map being read queues more meanwhile); each part tells it
// how far it has come. It makes its window only once the hold has lasted the window delay, so a
// short one flashes nothing up. The window is application-modal: while it stands no other
// window takes input and only paint and size events are handled, so nothing re-enters the held
// work. It has no Cancel: work half done on the main thread cannot be stopped safely. Its gauge
// and text change at most once an update interval: each change lets the toolkit repaint, which
// costs the work time. The gauge never moves back, though the total may grow while a map is
// still read. The disabled frame forgets which of its windows had the keyboard, so the hold
// gives it back to the window that had it when the progress window came.
class VHoldProgress {
public:
	static constexpr int	kWindowDelayMs = 1000;
	static constexpr int	kUpdateMs = 100;
	static constexpr int	kStyle = wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_SMOOTH;

							VHoldProgress( const wxString &title, wxWindow *parent ); // the hold starts
							~VHoldProgress();                                         // the window goes

	void					Step( uint64_t done, uint64_t total );              // of this part of the work
	void					EndPart();                                          // the next part's count adds to this one's

	// Tests: the hold's length before the window comes and the least time between two updates of
	// it; each returns the previous value.
	static int				SetWindowDelayMs( int milliseconds );
	static int				SetUpdateMs( int milliseconds );

private:
	using Clock = std::chrono::steady_clock;

	wxString				title;
	wxWindow *				parent;
	Clock::time_point		started;
	Clock::time_point		shown;                  // the last update of the window
	uint64_t				earlier = 0;            // done in the parts before this one
	uint64_t				partDone = 0;
	int						shownValue = 0;         // the gauge's highest value yet
	wxWeakRef<wxWindow>		keyboard;               // where the keys went before the window came
	wxGenericProgressDialog *window = nullptr;
};
// clang-format on

} // namespace VGE
