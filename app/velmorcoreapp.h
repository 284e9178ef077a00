#pragma once
// The program's application object. The toolkit makes it inside wxEntry; it finds the
// application and root directories, reads the command line, opens the main thread's log,
// prepares the settings store and the image handlers, and then acts on the mode: the client or
// the editor frame (with the renderer and physics back end selected from the tables), the
// configuration dialog, or the server stub. OnExit runs exactly once on every path.
//
// Exceptions are caught only here, at the boundary: one escaping an event handler is logged
// and the loop goes on; the toolkit's fatal-exception handling stays off (no crash box).
#include <span>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/frame.h>

#include "app/vbackendtables.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VRenderer;
class VPhysicsInterface;

enum AppMode : int32_t {
	AppMode_Client = 0,
	AppMode_Editor = 1,
	AppMode_Server = 2,
	AppMode_Configure = 3
};

// The frames of the client and the editor are made by the issues that build them; until a
// hook is set, making the frame fails and the program ends with the failure's log line.
using VClientFrameHook = wxFrame *(*)( const wxString &title, const VString &module, bool fullScreen, const wxString &mapPath,
	VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics );
using VEditorFrameHook = wxFrame *(*)( const wxString &title, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics );

class VelmorCoreApp : public wxApp {
public:
	static constexpr uint64_t kUnloadBoundMs = 10000; // the longest an exit waits for a back end

	// clang-format off
	// Directories from the program's own path, the working folder and argument 0 (the program
	// path falls back to argument 0 when it holds a folder, then to the root).
	static VString			ComputeRootDirectory( const VString &workingFolder );
	static VString			ComputeAppDirectory( const VString &programPath, const VString &argument0, const VString &root );

	static void				SetClientFrameHook( VClientFrameHook hook );
	static void				SetEditorFrameHook( VEditorFrameHook hook );

							VelmorCoreApp();
							~VelmorCoreApp() override;

	bool					Initialize( int &count, wxChar **arguments ) override;  // the command line first: -h or a refusal ends here
	bool					OnInit() override;
	int						OnExit() override;
	void					OnInitCmdLine( wxCmdLineParser &parser ) override;
	bool					OnCmdLineParsed( wxCmdLineParser &parser ) override;
	void					OnUnhandledException() override;
	bool					OnExceptionInMainLoop() override;
	int						FilterEvent( wxEvent &event ) override;
	// clang-format on

	VString GetAppDirectory() const { return appDirectory; }
	VString GetRootDirectory() const { return rootDirectory; }
	int32_t GetMode() const { return mode; }
	bool IsFullScreen() const { return fullScreen; }
	const wxString &GetMapPath() const { return mapPath; }
	const VString &GetModuleName() const { return moduleName; }
	bool GetEatCpu() const { return eatCpu; }
	void SetEatCpu( bool eat ) { eatCpu = eat; }
	const VStrongRef<VRenderer> &GetRenderer() const { return renderer; }
	const VStrongRef<VPhysicsInterface> &GetPhysics() const { return physics; }

	// clang-format off
	// Selection from the store's names in the tables (the program's, unless others are set).
	void					SetBackEndTables( std::span<const VRendererEntry> renderers, std::span<const VPhysicsEntry> backEnds );
	void					SelectRenderer( bool createFlag );
	void					SelectPhysics();
	void					UnloadRenderer( uint64_t boundMs = kUnloadBoundMs );
	void					UnloadPhysics( uint64_t boundMs = kUnloadBoundMs );

private:
	bool					RunMode();                      // false: start-up ends here, OnExit has run
	bool					AcceptsCommandLine( int count, wxChar **arguments ); // false: -h or the refusal printed

	VString					appDirectory;
	VString					rootDirectory;
	bool					eatCpu = false;
	int32_t					mode = AppMode_Client;
	bool					fullScreen = false;
	wxString				mapPath;
	VString					moduleName;
	std::span<const VRendererEntry> rendererTable = GetRendererTable();
	std::span<const VPhysicsEntry> physicsTable = GetPhysicsTable();
	VRendererCreate			rendererCreate = nullptr;
	VStrongRef<VRenderer>	renderer;
	VPhysicsCreate			physicsCreate = nullptr;
	VStrongRef<VPhysicsInterface> physics;
	bool					exited = false;
};
// clang-format on

// A map path named on the command line that holds a backslash: the engine reads one as a folder
// separator and would load, and save, another file, so such a path is refused by name.
bool IsMapPathMisread( const VString &path );
// The words of the box and log line for a world map that did not load (from -map, the client's
// default or the editor's Open): the map's file on disk below root and why it did not load; a
// path the registries refuse says how a map is named instead.
wxString MapLoadFailureText( const VString &root, const VString &path );

} // namespace VGE

wxDECLARE_APP( VGE::VelmorCoreApp );
