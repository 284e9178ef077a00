#pragma once
// Requests from outside the program to end it: the terminal it was started from closed
// (SIGHUP) or the system asks it to end (SIGTERM). While a receiver is open (the editor) such a
// request goes the way of the top window's close box, so unsaved work is asked about first;
// with none open (the client, the configuration dialog) the request is refused and the signal
// ends the program at once, as it always did.
//
// The signal handler only writes a byte into a pipe. The main loop watches the pipe and, at
// its next idle time, closes the top window once no modal dialog is open: meanwhile the close
// box does nothing, and the request waits until the dialog is answered. Requests that come
// while a close this started is running (its question shown) join that close.

namespace VGE {

// clang-format off
class VCloseRequests {
public:
	static bool				Post();         // from a signal handler; false when no receiver is open
	// main thread: receive from now on; false, with why it could not (when why is given), when the
	// pipe cannot be made or the main loop cannot watch it
	static bool				Open( const char **why = nullptr );
	static void				Close();        // main thread: refuse from now on
	static bool				IsOpen();
};
// clang-format on

} // namespace VGE
