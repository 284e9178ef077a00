#pragma once
// The frame of the benchmarks that need the GUI toolkit: the engine core, an application object,
// the toolkit started on the X server of DISPLAY with an active event loop, then the caller's
// run; the toolkit and the core are stopped afterwards, whatever the run returned. Header only,
// as the ratio reporter is.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE::Bench {

// Where the programs differ; by default the toolkit chooses its back end, numbers follow the
// user's locale and the application object is a plain wxApp.
// clang-format off
struct ToolkitOptions {
	// GDK_BACKEND=x11: the renderer presents through EGL on X11 windows only.
	bool					x11Backend = false;
	// Numbers read and written with '.' whatever the language (GTK sets the user's locale).
	bool					numbersInC = false;
	// The program's own application object (the editor's, say) instead of a plain wxApp.
	std::function<wxAppConsole *()> makeApp;
	// clang-format on

	// The renderer's programs: their window on X11, numbers in "C", a plain application object.
	static ToolkitOptions Renderer() {
		ToolkitOptions options;
		options.x11Backend = true;
		options.numbersInC = true;
		return options;
	}
};

// The run's result is the program's exit code; 1 when there is no X server or the toolkit fails.
inline int RunWithToolkit(
	const char *program, char *argv0, const std::function<int()> &run, const ToolkitOptions &options = ToolkitOptions() ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "%s opens windows: run it under xvfb-run\n", program );
		return 1;
	}
	if ( options.x11Backend ) {
		setenv( "GDK_BACKEND", "x11", 1 );
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	wxApp::SetInstance( options.makeApp ? options.makeApp() : new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv0, nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "%s: the GUI toolkit did not start\n", program );
		StopCore();
		return 1;
	}
	if ( options.numbersInC ) {
		setlocale( LC_NUMERIC, "C" );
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

// The run of a program measured on one fixture: made (or the run fails, naming what did not come
// up), measured, then released. The fixture's pointer is the program's global one, which its
// benchmarks read.
template <class Fixture>
int MeasureOn( Fixture *&fixture, const char *notMade, const std::function<void()> &measure ) {
	fixture = new Fixture();
	if ( !fixture->Make() ) {
		fprintf( stderr, "%s\n", notMade );
		return 1;
	}
	measure();
	fixture->Release();
	delete fixture;
	fixture = nullptr;
	return 0;
}

} // namespace VGE::Bench
