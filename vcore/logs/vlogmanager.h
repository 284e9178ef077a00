#pragma once
// The process's one log manager (built and torn down by the core reference, vcore.h). Every
// thread that wants its records kept opens a log file of its own in a folder that is new for
// each run; a thread without one drops its records entirely (no file, no listener, no console).
// A thread whose file cannot be opened still shows its records (listeners and console); the
// first such failure of the run is a level-3 record that listeners registered later get too.
//
// Levels: 0 information and trace, 1 detail, 2 warning, 3 error (flushed at once).
#include <cstdint>

#include "vcore/containers/vlist.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/locks/vmutex.h"
#include "vcore/logs/vlogfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VLogRedirect;

class VLogManager {
public:
	static constexpr uint32_t kRunNameSize = 100;
	static constexpr uint32_t kPathSize = 520; // log paths longer than 519 bytes are cut

	// clang-format off
							VLogManager();          // folder "./Logs/", run name of this run
							~VLogManager();         // closes every thread log still open
							VLogManager( const VLogManager & ) = delete;
	VLogManager &			operator=( const VLogManager & ) = delete;

	void					SetFolder( const VString &folder ); // before any thread log is opened
	VString					GetFolder();
	// clang-format on
	const char *GetRunName() const { return runName; }

	// clang-format off
	void					OpenThreadLog( const char *label ); // label or null; keeps a log already open
	// The calling thread's records reach the listeners and the console but no file: a tool's,
	// which shows what the engine says and leaves no log folder behind. Keeps a log already open.
	void					OpenThreadLogWithoutFile();
	void					CloseThreadLog();                   // the calling thread's log
	bool					HasThreadLog();                     // the calling thread has an open log

	void					Write( uint8_t level, const VString &text ); // one record of the calling thread

	// Listeners run on the writing thread under the lock; a record a listener writes itself
	// goes to the file but not to the listeners again. A new listener gets the record that said
	// a log file could not be written, when one did.
	void					AddRedirect( VLogRedirect *listener );
	void					RemoveRedirect( VLogRedirect *listener ); // no call reaches it once this returns

	void					SetConsoleEcho( bool echo );        // records echo to stdout (on by default)

private:
	VStrongRef<VLogFile>	FindThreadLog( uint64_t threadId );

	VString					folder;
	char					runName[kRunNameSize];
	VMutex					lock;
	VList<VLogRedirect *>	listeners;
	VObjBTree<uint64_t, VStrongRef<VLogFile>, 10> threadLogs;
	bool					consoleEcho = true;
	VString					fileFailure;      // the record that said a log file could not be written
};
// clang-format on

} // namespace VGE
