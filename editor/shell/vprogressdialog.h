#pragma once
// The modal progress window of a long editor command. The command posts one task to the
// world's worker queue with the dialog's progress record and a done counter (from the start
// step, so that the task already runs while the toolkit builds and shows the window), then calls Run,
// which keeps the editor alive while it waits (the idle step does not run under a modal
// dialog): it shows the task's progress, drains the world's main-thread queue, runs worker
// tasks itself when the world has no worker threads, and asks before it tells the task to
// cancel. Run returns only when the task has finished; the dialog never abandons a task.
#include <wx/progdlg.h>

#include "engine/world/vworld.h"
#include "vcore/vdelegate.h"
#include "vcore/vprogressinterface.h"

namespace VGE {

class VProgressDialog : public VProgressInterface, public wxProgressDialog {
public:
	static constexpr int	kMaximum = 1024;
	static constexpr int	kPollMs = 200;          // one pass: show, service the world, wait (ended early by the task's end)

	// Still running: called with the progress record (as the cancel request's owner); true
	// while the task runs.
	using RunningCheck = VDelegate<bool( void * )>;
	// Called with the cleared progress record before the toolkit's window is made.
	using StartStep = VDelegate<void( VProgressInterface & )>;

							VProgressDialog( const wxString &title, const wxString &message, wxWindow *parent,
											 const StartStep &start = StartStep() );
							~VProgressDialog() override;

	void					Run( RunningCheck check, VStrongRef<VWorld> world );

	static int				ToBarValue( float fraction ); // fraction x 1024, kept below the maximum; NaN gives 0

private:
	static const wxString &	Start( VProgressInterface &record, const StartStep &start, const wxString &title ); // the title, after the step
	bool					ShowState();            // false when the user pressed Cancel
	bool					ServiceWorld( const RunningCheck &check, const VStrongRef<VWorld> &world ); // false once the task has finished
	bool					IsRunning( const RunningCheck &check );
};

} // namespace VGE
