#pragma once
// The frame of the editor benchmarks that need the GUI toolkit: the engine core, the application
// object the editor expects, the toolkit started on the X server of DISPLAY with an active event
// loop, then the caller's run; the toolkit and the core are stopped afterwards. Header only, as
// the ratio reporter is.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "app/velmorcoreapp.h"
#include "vcore/vcore.h"
#include "vcore/vlogmanager.h"

namespace VGE::Bench {

// The run's result is the program's exit code; 1 when there is no X server or the toolkit fails.
inline int RunWithToolkit( const char *program, char *argv0, const std::function<int()> &run ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "%s opens windows: run it under xvfb-run\n", program );
		return 1;
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	wxApp::SetInstance( new VelmorCoreApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv0, nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	int result = 0;
	{
		wxGUIEventLoop loop;
		wxEventLoopActivator active( &loop );
		result = run();
	}
	wxEntryCleanup();
	StopCore();
	return result;
}

} // namespace VGE::Bench
