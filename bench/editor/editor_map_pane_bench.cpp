// The map editor page's costs, under an X server (xvfb-run), wall clock, medians of alternated
// runs so that the machine's other load falls on both sides alike:
// - start: the staged program's editor mode on the default map, from the process start to the
//   first frame drawn in the map view, against the client on the same map from its start to its
//   first drawn frame (goal: ratio at most 2). Each run is this program started again as the
//   program would be (the staged root's bin64 as working folder, the program's frame hooks),
//   which reports the moment its view has drawn the map and ends there;
// - tab switch: selecting the other page of two open 1,000-object maps (the tree refilled, the
//   selection rebuilt, the tool moved to the view), against VRefObjectsTreeWnd::SetWorldMap of
//   the same map on a bare scene tree, and against that plus a bare notebook's page change
//   (most of a switch is the toolkit showing and hiding the pages).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/frame.h>

#include "app/vclientwnd.h"
#include "app/velmorcoreapp.h"
#include "app/velmormain.h"
#include "common/median.h"
#include "common/quiet_child.h"
#include "common/tempfolder.h"
#include "common/toolkit_bench.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorwnd.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vtransformobj.h"
#include "ren_renderingcontext.h"

namespace VGE {
namespace {

// clang-format off
constexpr int				kStartPairs = 5;
constexpr int				kSwitchPairs = 40;
constexpr int				kObjects = 1000;
constexpr const char *		kDefaultMap = "/data/Maps/Default.vmap";
// clang-format on

double Now() {
	timespec now;
	clock_gettime( CLOCK_MONOTONIC, &now );
	return double( now.tv_sec ) + now.tv_nsec * 1e-9;
}

// ---------------------------------------------------------------------------------------------
// Start to the first frame

// The view of the program's top window, once it has drawn the map's objects.
VRenderingContext *DrawnView() {
	wxWindow *top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
	VRenderingContext *context = nullptr;
	if ( auto *editor = dynamic_cast<VEditorWnd *>( top ) ) {
		auto *pane = dynamic_cast<VMapEditorPane *>( editor->GetPane( EditorPane_Map ) );
		VMapViewWnd *view = pane != nullptr ? pane->GetCurrentMapView() : nullptr;
		context = view != nullptr ? view->GetRenderingContext().Get() : nullptr;
	} else if ( auto *client = dynamic_cast<VClientWnd *>( top ) ) {
		context = client->GetView() != nullptr ? client->GetView()->GetRenderingContext().Get() : nullptr;
	}
	auto *dx = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( context );
	return dx != nullptr && dx->GetObjectsDrawn() > 0 ? dx : nullptr;
}

// Reports the first drawn frame on the pipe and ends the process at once.
class FirstFrameFilter : public wxEventFilter {
public:
	explicit FirstFrameFilter( int pipe ) : pipe( pipe ) {}
	int FilterEvent( wxEvent &event ) override {
		if ( event.GetEventType() == wxEVT_IDLE && DrawnView() != nullptr ) {
			char line[64];
			const int length = snprintf( line, sizeof( line ), "%.9f\n", Now() );
			if ( write( pipe, line, size_t( length ) ) != length ) {
				_exit( 2 );
			}
			_exit( 0 );
		}
		return Event_Skip;
	}

private:
	int pipe;
};

int RunChild( int pipe, const char *mode ) {
	if ( chdir( VELMOR_BENCH_ROOT "/bin64" ) != 0 ) {
		return 1;
	}
	VelmorCoreApp::SetEditorFrameHook( MakeEditorFrame );
	VelmorCoreApp::SetClientFrameHook( MakeClientFrame );
	static FirstFrameFilter filter( pipe );
	wxEvtHandler::AddFilter( &filter );
	std::vector<std::string> words = { "Velmorx64m", "-map", kDefaultMap };
	if ( strcmp( mode, "editor" ) == 0 ) {
		words.push_back( "-editor" );
	}
	std::vector<char *> argv = Bench::ArgumentVector( words );
	return VelmorProcessEntry( int( words.size() ), argv.data() );
}

// Seconds from the start of a run of this program in the mode to its first drawn frame; a
// negative value when it ended without one.
double TimeStart( const char *self, const char *mode, const std::string &config ) {
	const double start = Now();
	const std::string line = Bench::RunQuietChild( self, config, [mode]( int pipe ) {
		return std::vector<std::string>{ "--child", mode, std::to_string( pipe ) };
	} );
	return line.empty() ? -1.0 : atof( line.c_str() ) - start;
}

// ---------------------------------------------------------------------------------------------
// Tab switching

VStrongRef<VWorldMap> BigMap( const VStrongRef<VWorld> &world, const char *path ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
	for ( int layer = 0; layer < 10; ++layer ) {
		const VStrongRef<VBasicObj> parent =
			map->CreateChildObj( VString( ( "Layer" + std::to_string( layer ) ).c_str() ), VTransformObj::ClassId() );
		for ( int i = 1; i < kObjects / 10; ++i ) {
			parent->CreateChildObj( VString( ( "Object" + std::to_string( i ) ).c_str() ), VTransformObj::ClassId() );
		}
	}
	return map;
}

void Pump() {
	while ( wxTheApp->Pending() ) {
		wxTheApp->Dispatch();
	}
	wxTheApp->ProcessIdle();
}

int RunSwitch() {
	Test::TempFolder root( "velmor-map-pane-bench" );
	std::filesystem::create_directories( root.Path() / "data" / "Maps" );
	VStrongRef<VWorld> world( new VWorld( VString( root.Path().string().c_str() ), {}, {} ) );
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "Editor", wxPoint( 0, 0 ), wxSize( 1200, 900 ) );
	wxAuiNotebook *notebook = new wxAuiNotebook( frame, wxID_ANY, wxPoint( 0, 0 ), frame->GetClientSize() );
	frame->Show();
	VMapEditorPane *pane = new VMapEditorPane( nullptr, world, notebook, notebook->GetClientSize() );
	const VStrongRef<VWorldMap> first = BigMap( world, "/data/Maps/first.vmap" );
	const VStrongRef<VWorldMap> second = BigMap( world, "/data/Maps/second.vmap" );
	pane->DOFileOpen_Complete( first );
	pane->DOFileOpen_Complete( second );
	Pump();
	wxAuiNotebook *explorer = pane->GetMapExplorer();
	if ( explorer->GetPageCount() != 2 ) {
		fprintf( stderr, "the two maps did not open\n" );
		return 1;
	}
	VRefObjectsTreeWnd *bare = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	bare->SetSize( 0, 0, 250, 600 );
	// The toolkit's own page change: a bare notebook of the same size with two plain pages.
	wxFrame *bareFrame = new wxFrame( nullptr, wxID_ANY, "Bare", wxPoint( 0, 0 ), wxSize( 1200, 900 ) );
	wxAuiNotebook *bareBook = new wxAuiNotebook( bareFrame, wxID_ANY, wxPoint( 0, 0 ), bareFrame->GetClientSize() );
	bareBook->AddPage( new wxWindow( bareBook, wxID_ANY ), "/data/Maps/first.vmap", true );
	bareBook->AddPage( new wxWindow( bareBook, wxID_ANY ), "/data/Maps/second.vmap", true );
	bareFrame->Show();
	Pump();
	std::vector<double> switches, fills, pages;
	for ( int pair = 0; pair < kSwitchPairs; ++pair ) {
		const size_t target = explorer->GetSelection() == 0 ? 1 : 0;
		double start = Now();
		explorer->SetSelection( target );
		Pump();
		switches.push_back( Now() - start );
		if ( pane->GetMapObjectsTree()->GetWorldMap().GetCounts() !=
			 dynamic_cast<VMapViewWnd *>( explorer->GetPage( target ) )->GetWorldMap().GetCounts() ) {
			fprintf( stderr, "the tree did not follow the page\n" );
			return 1;
		}
		start = Now();
		bare->SetWorldMap( target == 0 ? first : second );
		Pump();
		fills.push_back( Now() - start );
		start = Now();
		bareBook->SetSelection( target );
		Pump();
		pages.push_back( Now() - start );
	}
	const double switchMs = Bench::Median( switches ) * 1e3, fillMs = Bench::Median( fills ) * 1e3, pageMs = Bench::Median( pages ) * 1e3;
	printf( "%-44s %.2f\n", "tab switch, 1,000-object maps (ms)", switchMs );
	printf( "%-44s %.2f\n", "bare SetWorldMap of the same map (ms)", fillMs );
	printf( "%-44s %.2f\n", "tab switch / SetWorldMap", switchMs / fillMs );
	printf( "%-44s %.2f\n", "bare notebook page change (ms)", pageMs );
	printf( "%-44s %.2f\n", "tab switch / (SetWorldMap + page change)", switchMs / ( fillMs + pageMs ) );
	bareFrame->Destroy();
	frame->Destroy();
	Pump();
	world->ClearQueues();
	world.Release();
	return 0;
}

} // namespace
} // namespace VGE

int main( int argc, char **argv ) {
	using namespace VGE;
	if ( argc == 4 && strcmp( argv[1], "--child" ) == 0 ) {
		return RunChild( atoi( argv[3] ), argv[2] );
	}
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "editor_map_pane_bench opens windows: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 0 );
	char self[4096] = {};
	if ( readlink( "/proc/self/exe", self, sizeof( self ) - 1 ) <= 0 ) {
		return 1;
	}
	// "--switch" runs the tab switch alone.
	const bool switchOnly = argc == 2 && strcmp( argv[1], "--switch" ) == 0;
	// One fresh settings store for every run: both start with the stored defaults.
	Test::TempFolder config( "velmor-map-pane-bench-config" );
	std::vector<double> editor, client;
	for ( int pair = 0; pair < kStartPairs && !switchOnly; ++pair ) {
		editor.push_back( TimeStart( self, "editor", config.Path().string() ) );
		client.push_back( TimeStart( self, "client", config.Path().string() ) );
		if ( editor.back() < 0 || client.back() < 0 ) {
			fprintf( stderr, "a run ended without drawing the map (is the root staged?)\n" );
			return 1;
		}
	}
	const double editorS = Bench::Median( editor ), clientS = Bench::Median( client );
	if ( !switchOnly ) {
		printf( "%-44s %.2f\n", "editor start to first map frame (s)", editorS );
		printf( "%-44s %.2f\n", "client start to first map frame (s)", clientS );
		printf( "%-44s %.2f (goal <= 2)\n", "editor / client", editorS / clientS );
	}
	fflush( stdout );
	return Bench::RunWithToolkit( "editor_map_pane_bench", argv[0], [] { return RunSwitch(); } );
}
