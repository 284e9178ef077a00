#include "app/velmormain.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>

#include "app/vcloserequests.h"
#include "app/velmorcoreapp.h"
#include "compat/win32/win32_module.h"
#include "vcore/logs/vcore.h"

wxIMPLEMENT_APP_NO_MAIN( VGE::VelmorCoreApp );

namespace VGE {

BOOL VelmorConsoleCtrlHandler( uint32_t controlType ) {
	switch ( controlType ) {
	case CTRL_C_EVENT:
	case CTRL_BREAK_EVENT:
		return 1;
	case CTRL_CLOSE_EVENT:
	case CTRL_LOGOFF_EVENT:
	case CTRL_SHUTDOWN_EVENT:
		return VCloseRequests::Post() ? 1 : 0;
	default:
		return 0;
	}
}

} // namespace VGE

int32_t Vmain( void *, int32_t argc, char **argv ) {
	// The renderer presents through EGL on X11 windows; on a Wayland desktop XWayland serves.
	setenv( "GDK_BACKEND", "x11", 0 );
	VGE::StartCore();
	int argumentCount = argc;
	const int32_t result = wxEntry( argumentCount, argv );
	VGE::StopCore();
	return result;
}

namespace {

void IgnoreBrokenPipe( int ) {
}

} // namespace

int VelmorProcessEntry( int argc, char **argv ) {
	// A write past a file-size limit then fails with its error, as a full disk's does, and the
	// save that made it says so, instead of the program ending with everything unsaved.
	signal( SIGXFSZ, SIG_IGN );
	// A closed terminal or a reader that went away leaves the echo of every later log line
	// failing; that write must fail alone, not end the editor with its unsaved work. The GUI
	// toolkit's libraries may ignore the signal as well, which is not for this program to rely
	// on; a handler rather than an ignore, which programs started from here would inherit.
	signal( SIGPIPE, IgnoreBrokenPipe );
	SetConsoleCtrlHandler( VGE::VelmorConsoleCtrlHandler, 1 );
	Vmain( nullptr, argc, argv );
	SetConsoleCtrlHandler( VGE::VelmorConsoleCtrlHandler, 0 );
	return 0;
}

// The GL driver's exit handler joins its shader-cache thread, which runs at the lowest priority:
// on a machine whose every core is busy that thread gets no time, and the process stayed for
// minutes after its window had gone and its last log line was written. Nothing of the program's
// own is left to do at this point.
void VEndProcess( int code ) {
	std::fflush( nullptr );
#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
	std::exit( code );
#else
	_exit( code );
#endif
}
