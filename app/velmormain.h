#pragma once
// The program's start: the console control handler that the process entry installs around
// Vmain, and Vmain itself, which brackets the GUI toolkit's entry between the start and the
// stop of the engine core.
#include <cstdint>

#include "compat/win32/win32_console.h"

namespace VGE {

// Reports Ctrl+C and Ctrl+Break as handled and does nothing else, so the program keeps running.
// Close, log-off and shut-down (the terminal closed, a request to end) go to the close requests'
// receiver and are handled when one is open (the editor asks about unsaved work first); with
// none they are left to the next routine, so they end the program as before. Any other control
// type is left to the next routine. It runs in a signal handler.
// clang-format off
BOOL						VelmorConsoleCtrlHandler( uint32_t controlType );
// clang-format on

} // namespace VGE

// The toolkit reads the command line from argc and argv; the result is wxEntry's.
extern "C" __attribute__( ( visibility( "default" ) ) ) int32_t Vmain( void *module, int32_t argc, char **argv );

// The process entry: handler in, Vmain, handler out; the exit code is always 0.
// clang-format off
int							VelmorProcessEntry( int argc, char **argv );

// Ends the process once the program's own shutdown is done (frames gone, workers joined, logs
// closed), with its output flushed and the exit code given, without the libraries' exit
// handlers. A sanitizer build ends as usual, since its reports are made there.
[[noreturn]] void			VEndProcess( int code );
// clang-format on
