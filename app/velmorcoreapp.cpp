#include "app/velmorcoreapp.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>

#include <wx/confbase.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "app/vcloserequests.h"
#include "app/vconfiguration.h"
#include "app/vdisplaysettings.h"
#include "app/vimagehandlers.h"
#include "app/vmodalseam.h"
#include "app/vprogramnames.h"
#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "compat/win32/win32_module.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/world/vworld_objectkey.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vdirectoryscan.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {

namespace {

// clang-format off
VClientFrameHook			clientFrameHook = nullptr;
VEditorFrameHook			editorFrameHook = nullptr;

constexpr char				kNoRendererText[] = "No renderer could be started: drawing needs OpenGL 4.5 through EGL, which this "
												"machine does not provide. Install a graphics driver that supports OpenGL 4.5.";
// clang-format on

// Without a renderer the frame's views stay blank for good, and the renderer's own log line is
// not where a user looks: the user is told why, and the frame goes when the box is answered. The
// box comes from the event loop, after the frame's showing: raised within the start it would open
// before its frame is on screen, where the frame is not yet.
void EndForWantOfRenderer( wxFrame &frame ) {
	VLOG( 3, "%S", kNoRendererText );
	frame.CallAfter( [&frame] {
		VMessageBox( kNoRendererText, "Message", kFailureBoxStyle, &frame );
		frame.Destroy();
	} );
}

// An editor without its data folder has nothing to open, and each load it tries fails with a line
// of its own that names one file: one box names the folder on disk and why it cannot be read.
void TellOfAnUnreadableDataFolder( wxFrame &frame, const VString &root ) {
	const VString folder = NormalizePath(
		VString::FromBuffer( JoinPath( VStringBuffer().Append( root ), VStringBuffer().Append( VString( "/data" ) ) ) ), false );
	errno = 0;
	if ( VDirectoryScan *scan = OpenDirectoryScan( folder.GetData() ) ) {
		CloseDirectoryScan( scan );
		return;
	}
	const VString reason = errno != 0 ? DescribeFileError( errno ) : VString( "it cannot be read" );
	const wxString text = "Failed to open the data folder /data/" + ToWxString( FailurePlace( folder, reason ) ) + ".";
	VLOG( 3, "%s", FromWxString( text ) );
	frame.CallAfter( [&frame, text] { VMessageBox( text, "Message", kFailureBoxStyle, &frame ); } );
}

// The toolkit's errors and warnings go to the engine log, never to a box that would stall an
// unattended run. Informational messages go there too; debug and trace output is dropped.
class VToolkitLog : public wxLog {
protected:
	void DoLogTextAtLevel( wxLogLevel level, const wxString &message ) override {
		uint8_t engineLevel = 0;
		if ( level <= wxLOG_Error ) {
			engineLevel = 3;
		} else if ( level == wxLOG_Warning ) {
			engineLevel = 2;
		} else if ( level > wxLOG_Info ) {
			return;
		}
		VLOG( engineLevel, "%s", FromWxString( message ) );
	}
};

// What the command-line parser says of a command line it refuses.
class CollectedOutput : public wxMessageOutput {
public:
	void Output( const wxString &text ) override { said += text; }
	wxString said;
};

// The switches as -h lists them and as a refused command line shows them. The toolkit lists an
// option as "-map:<str>" where its usage line reads "-map <str>", the way the option is typed:
// the list is made to agree.
wxString UsageText( const wxCmdLineParser &parser ) {
	wxString usage = parser.GetUsageString();
	usage.Replace( ":<", " <" );
	return usage;
}

void LogToolkitAssert( const wxString &file, int line, const wxString &function, const wxString &condition, const wxString &message ) {
	VLOG( 3, "Toolkit assertion \"%s\" failed in %s (%s:%d): %s", FromWxString( condition ), FromWxString( function ), FromWxString( file ),
		line, FromWxString( message ) );
}

// A path with the trailing '/' that the path helpers leave taken off ("/" stays).
VString WithoutTrailingSlash( const VStringBuffer &path ) {
	uint32_t length = path.GetLength();
	if ( length > 1 && path.GetData()[length - 1] == u'/' ) {
		--length;
	}
	return VString::FromBuffer( path.Mid( 0, static_cast<int32_t>( length ) ) );
}

VStringBuffer ToBuffer( const VString &text ) {
	VStringBuffer buffer;
	buffer.Append( text );
	return buffer;
}

// The folder above the folder that holds the program; empty with fewer than two levels.
VString TwoLevelsUp( const VString &programPath ) {
	if ( programPath.IsEmpty() ) {
		return VString();
	}
	const VString normalized = NormalizePath( programPath, false );
	const VStringBuffer folder = GetParentPath( GetParentPath( ToBuffer( normalized ) ) );
	if ( folder.IsEmpty() ) {
		return VString();
	}
	return WithoutTrailingSlash( folder );
}

VString ProgramPath() {
	char16_t path[PATH_MAX + 1];
	if ( GetModuleFileNameW( nullptr, path, PATH_MAX + 1 ) == 0 ) {
		return VString();
	}
	return VString( path );
}

VString WorkingFolder() {
	char folder[PATH_MAX + 1];
	if ( _getcwd( folder, sizeof( folder ) ) == nullptr ) {
		return VString();
	}
	return VString::FromUtf8( folder );
}

} // namespace

VString VelmorCoreApp::ComputeRootDirectory( const VString &workingFolder ) {
	if ( workingFolder.IsEmpty() ) {
		return VString();
	}
	return WithoutTrailingSlash( GetParentPath( ToBuffer( NormalizePath( workingFolder, true ) ) ) );
}

VString VelmorCoreApp::ComputeAppDirectory( const VString &programPath, const VString &argument0, const VString &root ) {
	VString folder = TwoLevelsUp( programPath );
	if ( folder.IsEmpty() && argument0.FindLast( u'/' ) >= 0 ) {
		folder = TwoLevelsUp( argument0 );
	}
	return folder.IsEmpty() ? root : folder;
}

void VelmorCoreApp::SetClientFrameHook( VClientFrameHook hook ) {
	clientFrameHook = hook;
}

void VelmorCoreApp::SetEditorFrameHook( VEditorFrameHook hook ) {
	editorFrameHook = hook;
}

VelmorCoreApp::VelmorCoreApp() : moduleName( VSettingKey::kDefaultModule ) {
	rootDirectory = ComputeRootDirectory( WorkingFolder() );
	appDirectory = ComputeAppDirectory( ProgramPath(), VString::FromUtf8( program_invocation_name ), rootDirectory );
}

VelmorCoreApp::~VelmorCoreApp() {
	physics.Release();
	renderer.Release();
}

// The command line is read before the toolkit starts, as its start-up will read it: a request
// for the switches and a command line that the parser refuses are answered without a display,
// with no toolkit error and no log folder left behind, and start-up ends through OnExit as it
// does for any refused command line.
bool VelmorCoreApp::Initialize( int &count, wxChar **arguments ) {
	if ( !AcceptsCommandLine( count, arguments ) ) {
		OnExit();
		return false;
	}
	return wxApp::Initialize( count, arguments );
}

bool VelmorCoreApp::OnInit() {
	exited = false;
	// GTK set the user's locale; numbers are read and written with '.' whatever the language.
	setlocale( LC_NUMERIC, "C" );
	delete wxLog::SetActiveTarget( new VToolkitLog() );
	wxSetAssertHandler( LogToolkitAssert );
	// Help and command-line errors go to the terminal, not to a message box.
	delete wxMessageOutput::Set( new wxMessageOutputStderr() );

	VLogManager *logs = GetLogManager();
	if ( logs != nullptr ) {
		logs->SetFolder( VString::FromBuffer( JoinPath( ToBuffer( rootDirectory ), ToBuffer( VString( kProgramLogFolder ) ) ) ) );
		logs->OpenThreadLog( "Main Thread" );
	}
	VLOG( 1, "App directory is %s.", appDirectory );
	VLOG( 1, "Root directory is %s.", rootDirectory );

	if ( !wxApp::OnInit() ) {
		OnExit();
		return false;
	}
	VLOG( 0, "Initializing VelmorCoreApp." );
	SetVendorName( kProgramVendor );
	SetAppName( kProgramAppName );
	AddEngineImageHandlers();
	wxInitAllImageHandlers();
	if ( wxConfigBase *config = VSettings::GetConfig() ) {
		config->SetRecordDefaults( true );
	}
	return RunMode();
}

bool VelmorCoreApp::RunMode() {
	switch ( mode ) {
	case AppMode_Client: {
		SelectRenderer( true );
		SelectPhysics();
		wxFrame *frame = nullptr;
		if ( clientFrameHook != nullptr ) {
			frame = clientFrameHook( "Client", moduleName, fullScreen, mapPath, renderer, physics );
		}
		if ( frame == nullptr ) {
			VLOG( 3, "Failed to create client window." );
			break;
		}
		SetTopWindow( frame );
		VLOG( 0, "Client window created and set as top window." );
		if ( !renderer.IsValid() && !IsScheduledForDestruction( frame ) ) {
			EndForWantOfRenderer( *frame );
		}
		return true;
	}
	case AppMode_Editor: {
		SelectRenderer( false );
		SelectPhysics();
		wxFrame *frame = nullptr;
		if ( editorFrameHook != nullptr ) {
			frame = editorFrameHook( "Editor", renderer, physics );
		}
		if ( frame == nullptr ) {
			VLOG( 3, "Failed to create editor window." );
			break;
		}
		SetTopWindow( frame );
		VLOG( 0, "Editor window created and set as top window." );
		TellOfAnUnreadableDataFolder( *frame, rootDirectory );
		// The terminal closing must not drop unsaved work: it asks as the close box does.
		if ( const char *why = nullptr; !VCloseRequests::Open( &why ) ) {
			VLOG( 3, "Closing the terminal will end the editor at once: %S.", why );
		}
		if ( !renderer.IsValid() && !IsScheduledForDestruction( frame ) ) {
			EndForWantOfRenderer( *frame );
		}
		return true;
	}
	case AppMode_Server:
		// There is no server yet: the mode proves the program starts and ends cleanly.
		VLOG( 0, "Server created successfully." );
		break;
	case AppMode_Configure: {
		VLOG( 0, "Starting configuration dialog." );
		{
			VConfiguration dialog( GetToolkitDisplays(), rendererTable, physicsTable );
			VShowModal( dialog );
			// Deleting the configuration object writes the store before the next line.
			VSettings::DeleteConfig();
			VLOG( 0, "Finishing configuration dialog." );
		}
		break;
	}
	default:
		VLOG( 3, "Unknown velmor mode %d selected.", mode );
		break;
	}
	OnExit();
	return false;
}

int VelmorCoreApp::OnExit() {
	if ( exited ) {
		return 0;
	}
	exited = true;
	VCloseRequests::Close();
	VLOG( 0, "Exiting VelmorCoreApp." );
	UnloadRenderer();
	UnloadPhysics();
	VSettings::DeleteConfig();
	VLOG( 0, "Finished main unloading procedures." );
	if ( VLogManager *logs = GetLogManager() ) {
		logs->CloseThreadLog();
	}
	return wxApp::OnExit();
}

void VelmorCoreApp::OnInitCmdLine( wxCmdLineParser &parser ) {
	wxApp::OnInitCmdLine( parser );
	parser.AddSwitch( "client", wxEmptyString, "play a map with a game module (the default mode)" );
	parser.AddSwitch( "editor", wxEmptyString, "edit world maps, models, materials, textures and scripts" );
	parser.AddSwitch( "server", wxEmptyString, "start the server, which does nothing yet and ends" );
	parser.AddSwitch( "configure", wxEmptyString, "choose the screen, renderer and physics in the settings dialog" );
	parser.AddSwitch( "fullscreen", wxEmptyString, "play the client in full screen" );
	parser.AddOption(
		"map", wxEmptyString, "the map to play or open, named below /data/ (the client plays /data/Maps/Default.vmap without it)" );
	parser.AddOption( "mod", wxEmptyString, "the game module the client runs: Demo (the default) or Boids" );
}

// The switches asked for go to standard output; a refusal names its reason and then the same
// switches on the error stream.
bool VelmorCoreApp::AcceptsCommandLine( int count, wxChar **arguments ) {
	wxCmdLineParser parser( count, arguments );
	OnInitCmdLine( parser );
	CollectedOutput reason;
	wxMessageOutput *previous = wxMessageOutput::Set( &reason );
	const int result = parser.Parse( false );
	wxMessageOutput::Set( previous );
	if ( result == 0 ) {
		return true;
	}
	if ( result == -1 ) {
		fputs( UsageText( parser ).utf8_str(), stdout );
		fflush( stdout );
	} else {
		fputs( ( reason.said + UsageText( parser ) ).utf8_str(), stderr );
	}
	return false;
}

bool VelmorCoreApp::OnCmdLineParsed( wxCmdLineParser &parser ) {
	if ( !wxApp::OnCmdLineParsed( parser ) ) {
		return false;
	}
	mode = AppMode_Client;
	fullScreen = false;
	mapPath.clear();
	moduleName = VString( VSettingKey::kDefaultModule );
	const char *const modes[] = { "client", "editor", "server", "configure" };
	for ( int32_t i = 0; i < 4; ++i ) {
		if ( parser.Found( modes[i] ) ) {
			mode = i;
			break;
		}
	}
	if ( parser.Found( "fullscreen" ) ) {
		fullScreen = true;
	}
	wxString value;
	if ( parser.Found( "map", &value ) ) {
		mapPath = value;
	}
	if ( parser.Found( "mod", &value ) ) {
		moduleName = FromWxString( value );
	}
	return true;
}

bool IsMapPathMisread( const VString &path ) {
	return path.FindLast( u'\\' ) >= 0;
}

wxString MapLoadFailureText( const VString &root, const VString &path ) {
	if ( IsMapPathMisread( path ) ) {
		return wxString::Format( "Failed to load world map %s.\nThe engine reads a \\ in a path as a folder separator and would use "
								 "another file: name the map with '/' between its parts, for example /data/Maps/Default.vmap.",
			ToWxString( path ) );
	}
	if ( !VWorld_ObjectKey::Accepts( path ) ) {
		return wxString::Format( "Failed to load world map %s.\nA map is named by its path below /data/, without \"..\": for example "
								 "/data/Maps/Default.vmap.",
			ToWxString( path ) );
	}
	return wxString::Format( "Failed to load world map %s%s.", ToWxString( path ), ToWxString( LoadFailurePlace( root, path ) ) );
}

void VelmorCoreApp::OnUnhandledException() {
	VLOG( 3, "Unhandled exception!" );
}

bool VelmorCoreApp::OnExceptionInMainLoop() {
	VLOG( 3, "Exception in main loop!" );
	return true;
}

// A wheel turned over a window without the focus reaches the window under the pointer.
int VelmorCoreApp::FilterEvent( wxEvent &event ) {
	if ( event.GetEventType() != wxEVT_MOUSEWHEEL ) {
		return Event_Skip;
	}
	wxWindow *under = wxFindWindowAtPoint( wxGetMousePosition() );
	if ( under == nullptr || under == event.GetEventObject() ) {
		return Event_Skip;
	}
	if ( wxEvtHandler *handler = under->GetEventHandler() ) {
		event.SetEventObject( under );
		event.SetId( under->GetId() );
		handler->ProcessEvent( event );
	}
	return Event_Processed;
}

void VelmorCoreApp::SetBackEndTables( std::span<const VRendererEntry> renderers, std::span<const VPhysicsEntry> backEnds ) {
	rendererTable = renderers;
	physicsTable = backEnds;
}

void VelmorCoreApp::SelectRenderer( bool createFlag ) {
	SetDisplaySettingsSource( &ReadStoredDisplaySettings );
	const VString name = FromWxString( VSettings().ReadString( VSettingKey::kRenderer, VSettingKey::kDefaultRenderer ) );
	rendererCreate = SelectRendererEntry( rendererTable, name );
	if ( rendererCreate != nullptr ) {
		renderer.Reset( rendererCreate( createFlag ) );
	}
}

void VelmorCoreApp::SelectPhysics() {
	const VString name = FromWxString( VSettings().ReadString( VSettingKey::kPhysics, VSettingKey::kDefaultPhysics ) );
	physicsCreate = SelectPhysicsEntry( physicsTable, name );
	if ( physicsCreate != nullptr ) {
		physics.Reset( physicsCreate() );
	}
}

void VelmorCoreApp::UnloadRenderer( uint64_t boundMs ) {
	UnloadBackEnd( renderer, boundMs, "renderer" );
	rendererCreate = nullptr;
}

void VelmorCoreApp::UnloadPhysics( uint64_t boundMs ) {
	UnloadBackEnd( physics, boundMs, "physics" );
	physicsCreate = nullptr;
}

} // namespace VGE
