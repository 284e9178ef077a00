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
#include <type_traits>

#include <wx/progdlg.h>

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
// clang-format on

} // namespace VGE
