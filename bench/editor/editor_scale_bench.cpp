// The editor on maps of 1,000, 10,000 and 100,000 boxes, 1,000 a layer, made with the engine's
// own map code, against the client on the same maps; under an X server (xvfb-run), wall clock.
// Each run is this program started again as the program would be (the run root's bin64 as
// working folder, the program's frame hooks), which drives itself from its idle events and
// reports on a pipe:
// Run it with a screen large enough for the editor's frame, e.g.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/editor/editor_scale_bench
// - the editor: the start until the map is drawn in the view and the scene tree holds every
//   object with every event of the load delivered; the time between two frames of the idle map;
//   then, each until the outcome is there and the events it queued are delivered (RunDriver): a
//   layer selected in the tree, that
//   layer deleted with the pane's Delete (its question answered Yes), Undo, Save, a rectangle
//   dragged over the whole view (and how many objects it selected), and Close; the peak memory
//   (VmHWM) at the open and at the end; an action that has not ended after five minutes is
//   reported as -1;
// - the client: the start until the first frame that drew the map; the time between two frames
//   of the idle map; its peak memory.
// Printed: every figure, with each timed action's longest hold of the loop (no event handled but
// those a progress window lets through) and its longest time without any event handled (the
// hold with no progress window standing); each action's growth per tenfold map (goal: at most
// about 10), the editor's open against the client's first frame (goal at 100,000: at most 2.5)
// and the peak memory of the editor against the client's (goal: at most 1.5).
//
// The maps are written once into a run root made of hard links to the staged root (beside this
// program, or the one "--root <folder>" names), and kept there for later runs (written anew
// when this program has changed what it writes). "--sizes 1000,10000" measures fewer maps;
// "--open-only" times only the editor's open (and its peak memory) against the client's first
// frame.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/progdlg.h>

#include "app/vclientwnd.h"
#include "app/velmorcoreapp.h"
#include "app/velmormain.h"
#include "app/vmodalseam.h"
#include "common/quiet_child.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/veditorwnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/views/veditorviewcameramod.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "ren_renderingcontext.h"
#include "tools/common/vtoolmesh.h"
#include "vcore/logs/vcore.h"

namespace VGE {
namespace {

namespace fs = std::filesystem;

// clang-format off
constexpr int				kPerLayer = 1000;
constexpr float				kSpacing = 300.0f;                  // between box centres; a box is 100 across
constexpr double			kActionLimit = 300.0;               // seconds an action may take before it counts as failed (-1)
constexpr double			kSteadyFor = 3.0;                   // seconds the world's queue holds still once an action's events are in
constexpr int				kMapLayout = 2;                     // raised whenever the maps change, so the kept ones are written anew
// clang-format on

double Now() {
	timespec now;
	clock_gettime( CLOCK_MONOTONIC, &now );
	return double( now.tv_sec ) + now.tv_nsec * 1e-9;
}

long PeakKb() {
	std::ifstream status( "/proc/self/status" );
	for ( std::string line; std::getline( status, line ); ) {
		if ( line.rfind( "VmHWM:", 0 ) == 0 ) {
			return atol( line.c_str() + 6 );
		}
	}
	return 0;
}

std::string MapPath( int count ) {
	return "/data/Maps/Bench/Boxes" + std::to_string( count ) + ".vmap";
}

// ---------------------------------------------------------------------------------------------
// The maps

bool WriteMap( const fs::path &root, int count );

// count boxes on a square grid at z = 0, 1,000 a layer, one material of the default map's pack;
// an ambient light and a camera above the grid's middle that looks straight down and sees all of
// it. Such a camera keeps its up vector only with the free-up flag: without it every frame puts
// up back to +Z, along the view, and the view collapses (the boxes are drawn onto no pixel).
int MakeMap( const fs::path &root, int count ) {
	StartCore();
	const bool saved = WriteMap( root, count );
	StopCore();
	return saved ? 0 : 1;
}

bool WriteMap( const fs::path &root, int count ) {
	const VStrongRef<VWorld> world( new VWorld( VString( root.string().c_str() ), {}, {} ) );
	const std::string path = MapPath( count );
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( path.c_str() ) ) );
	const VStrongRef<VBasicObj> mapObj( map );
	const Tools::Mesh box = Tools::Box( 100.0f, 100.0f, 100.0f, 1.0f );
	const int side = int( std::ceil( std::sqrt( double( count ) ) ) );
	VStrongRef<VBasicObj> layer;
	for ( int i = 0; i < count; ++i ) {
		if ( i % kPerLayer == 0 ) {
			layer = mapObj->CreateChildObj( VString( ( "Layer" + std::to_string( i / kPerLayer ) ).c_str() ), VLayerObj::ClassId() );
		}
		const float x = float( i % side ) * kSpacing, y = float( i / side ) * kSpacing;
		if ( !layer.IsValid() || !Tools::AddMeshObject( layer, ( "Box" + std::to_string( i ) ).c_str(), box, "/data/Maps/Default.mtp",
									 "Red", Tools::At( x, y, 0.0f ) )
									  .IsValid() ) {
			fprintf( stderr, "box %d could not be made\n", i );
			return false;
		}
	}
	const VStrongRef<VAmbientLightObj> ambient( mapObj->CreateChildObj( VString( "Ambient" ), VAmbientLightObj::ClassId() ) );
	ambient->SetAmbientColor( VVector4nrf( 0.8f, 0.8f, 0.8f, 1.0f ) );
	const VStrongRef<VCameraObj> camera( mapObj->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
	const float middle = float( side - 1 ) * kSpacing * 0.5f, height = ( middle + kSpacing ) / std::tan( 0.4f );
	camera->SetEyePosition( VVector3nrf( middle, middle, height ) );
	camera->SetDirection( VVector3nrf( 0.0f, 0.0f, -1.0f ) );
	camera->SetUpDirection( VVector3nrf( 0.0f, 1.0f, 0.0f ) );
	camera->SetCameraFlags( VCameraObj::FreeUp );
	camera->SetFov( 0.9f );
	camera->SetNearDistance( 10.0f );
	camera->SetFarDistance( height * 1.5f );
	map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
	fs::create_directories( root / "data" / "Maps" / "Bench" );
	const bool saved = map->SaveAs( VString( path.c_str() ) );
	world->ClearQueues();
	world->StopTaskProcessors();
	return saved;
}

// ---------------------------------------------------------------------------------------------
// The runs

VRenderingContext *DrawnContext( VRenderingContext *context ) {
	auto *dx = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( context );
	return dx != nullptr && dx->GetObjectsDrawn() > 0 ? dx : nullptr;
}

VMapEditorPane *MapPane() {
	auto *editor = dynamic_cast<VEditorWnd *>( wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr );
	return editor != nullptr ? dynamic_cast<VMapEditorPane *>( editor->GetPane( EditorPane_Map ) ) : nullptr;
}

// One action of the editor's run: what starts it, and whether its outcome is there.
// clang-format off
struct Action {
	const char *			name;
	std::function<void()>	start;
	std::function<bool()>	done;
	std::function<double()>	figure = {};                        // reported instead of the time, when set
	std::function<uint64_t()> queued = {};                      // the world's queued events, for an action that leaves some
};
// clang-format on

// Drives a run from the idle events: each action's time runs from its start to the first idle
// event at which the outcome is there. An action that queues world events lasts until its last
// one is delivered: the world always has a few in flight (its cameras and helpers post some each
// frame, and an update delivers a limited number of steps), so its time ends where the number of
// queued events last changed before it held for kSteadyFor seconds, at least two frames of the
// largest map. So no action's events are left to be delivered in the next action's time.
class RunDriver : public wxEventFilter {
public:
	RunDriver( int pipe, double started ) : pipe( pipe ), started( started ) {}
	void Add( Action action ) { actions.push_back( std::move( action ) ); }

	int FilterEvent( wxEvent &event ) override {
		NoteEvent();
		if ( event.GetEventType() != wxEVT_IDLE || busy ) {
			return Event_Skip;
		}
		busy = true;
		Step();
		busy = false;
		return Event_Skip;
	}

private:
	// The loop's holds: while an action runs the driver keeps the loop turning, so a long time
	// between two events it handles is the loop held. Events handled while an editor's progress
	// window stands (it lets only paint and size events through) do not end a hold; they end a
	// stretch without a sign.
	static bool ProgressWindowShown() {
		for ( wxWindow *window : wxTopLevelWindows ) {
			if ( dynamic_cast<wxGenericProgressDialog *>( window ) != nullptr && window->IsShown() ) {
				return true;
			}
		}
		return false;
	}
	void NoteEvent() {
		if ( !running ) {
			return;
		}
		const double now = Now();
		if ( lastAny == 0.0 ) {
			lastAny = lastFree = now;
		}
		bare = std::max( bare, now - lastAny );
		lastAny = now;
		if ( !ProgressWindowShown() ) {
			hold = std::max( hold, now - lastFree );
			lastFree = now;
		}
	}
	void Step() {
		if ( next >= actions.size() ) {
			return;
		}
		Action &action = actions[next];
		if ( !running ) {
			since = next == 0 ? started : Now();
			running = true;
			lastAny = lastFree = next == 0 ? 0.0 : since;
			hold = bare = 0.0;
			if ( action.start ) {
				action.start();
			}
			return;
		}
		const double now = Now();
		const bool failed = now - since > kActionLimit;
		if ( !failed && !outcome ) {
			outcome = action.done();
			if ( !outcome ) {
				wxWakeUpIdle();
				return;
			}
			lastChange = now;
			lastQueued = action.queued ? action.queued() : 0;
		}
		if ( !failed && action.queued ) {
			const uint64_t queued = action.queued();
			if ( queued != lastQueued ) {
				lastQueued = queued;
				lastChange = now;
			}
			if ( now - lastChange < kSteadyFor ) {
				wxWakeUpIdle();
				return;
			}
		}
		Report( action.name, failed ? -1.0 : action.figure ? action.figure() : lastChange - since );
		if ( !action.figure ) {
			Report( ( std::string( action.name ) + "_hold" ).c_str(), hold );
			Report( ( std::string( action.name ) + "_bare" ).c_str(), bare );
		}
		running = false;
		outcome = false;
		++next;
		if ( next == actions.size() ) {
			Report( "hwm", double( PeakKb() ) );
			_exit( 0 );
		}
		wxWakeUpIdle();
	}
	void Report( const char *name, double value ) {
		char line[128];
		const int length = snprintf( line, sizeof( line ), "%s %.6f\n", name, value );
		if ( write( pipe, line, size_t( length ) ) != length ) {
			_exit( 2 );
		}
	}

	int pipe;
	double started;
	std::vector<Action> actions;
	size_t next = 0;
	bool running = false, busy = false, outcome = false;
	double since = 0.0, lastChange = 0.0;
	double lastAny = 0.0, lastFree = 0.0; // the last event handled; the last not under a progress window
	double hold = 0.0, bare = 0.0;		  // the action's longest hold, and its longest time without any event handled
	uint64_t lastQueued = 0;
};

// The editor's world keeps a few events queued for later frames at all times; a load, a delete
// or its undo queues one or more per object.
bool WorldQuiet( VMapEditorPane *pane ) {
	const VStrongRef<VWorld> world = pane->GetWorld();
	return world.IsValid() && world->GetQueuedEventCount() <= 64;
}

// Untimed: the median time between two frames of a context over four seconds of an idle map.
Action FrameTime( std::function<VRenderingContext *()> context ) {
	struct Samples {
		double since = 0.0;
		std::vector<double> deltas;
	};
	auto samples = std::make_shared<Samples>();
	auto start = [samples] { *samples = Samples{ Now(), {} }; };
	auto sample = [samples, context] {
		if ( const auto *dx = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( context() ) ) {
			samples->deltas.push_back( double( dx->GetFrameDelta() ) / 1000.0 );
		}
		return Now() - samples->since >= 4.0;
	};
	auto median = [samples] {
		std::vector<double> &deltas = samples->deltas;
		if ( deltas.empty() ) {
			return -1.0;
		}
		std::nth_element( deltas.begin(), deltas.begin() + deltas.size() / 2, deltas.end() );
		return deltas[deltas.size() / 2];
	};
	return { "frame", start, sample, median };
}

// A timed action of the editor: it lasts until the events it queued are delivered.
Action Timed( Action action ) {
	action.queued = [] {
		const VStrongRef<VWorld> world = MapPane()->GetWorld();
		return world.IsValid() ? world->GetQueuedEventCount() : uint64_t( 0 );
	};
	return action;
}

void Command( VMapEditorPane *pane, int id ) {
	wxCommandEvent command( wxEVT_MENU, id );
	command.SetEventObject( pane );
	pane->GetEventHandler()->ProcessEvent( command );
}

void SendMouse( wxWindow *window, wxEventType type, wxPoint at, bool leftDown ) {
	wxMouseEvent event( type );
	event.SetPosition( at );
	event.SetEventObject( window );
	event.SetId( window->GetId() );
	event.m_leftDown = leftDown;
	window->GetEventHandler()->ProcessEvent( event );
}

// A drag from one point of the view to another, each a fraction of the view's size.
void DragInView( VMapViewWnd *view, double fromX, double fromY, double toX, double toY ) {
	auto *window = dynamic_cast<wxWindow *>( view->GetRenderingContext().Get() );
	if ( window == nullptr ) {
		return;
	}
	const wxSize size = window->GetClientSize();
	const wxPoint from( int( fromX * size.x ), int( fromY * size.y ) ), to( int( toX * size.x ), int( toY * size.y ) );
	SendMouse( window, wxEVT_LEFT_DOWN, from, true );
	SendMouse( window, wxEVT_MOTION, ( from + to ) / 2, true );
	SendMouse( window, wxEVT_MOTION, to, true );
	SendMouse( window, wxEVT_LEFT_UP, to, false );
}

void AddEditorActions( RunDriver &driver, int count, bool openOnly ) {
	struct State {
		VWeakRef<VBasicObj> layer;
		wxTreeItemId item;
	};
	auto state = std::make_shared<State>();
	driver.Add( Timed( { "open", nullptr, [count] {
							VMapEditorPane *pane = MapPane();
							VMapViewWnd *view = pane != nullptr ? pane->GetCurrentMapView() : nullptr;
							VRefObjectsTreeWnd *tree = pane != nullptr ? pane->GetMapObjectsTree() : nullptr;
							return view != nullptr && DrawnContext( view->GetRenderingContext().Get() ) != nullptr && tree != nullptr &&
								   tree->IsShownOnScreen() && tree->GetCount() > unsigned( count ) && WorldQuiet( pane );
						} } ) );
	// untimed: the peak so far, and the tree's item of the layer the next actions work on
	driver.Add( { "open_hwm",
		[state] {
		VRefObjectsTreeWnd *tree = MapPane()->GetMapObjectsTree();
		state->layer = VWeakRef<VBasicObj>( VStrongRef<VBasicObj>( tree->GetWorldMap() )->FindChildByPath( VString( "Layer0/" ) ) );
		state->item = tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId at ) {
			const VObjItemData *data = dynamic_cast<VObjItemData *>( tree->GetItemData( at ) );
			return data != nullptr && data->object.GetCounts() == state->layer.GetCounts();
		} ) );
				 },
		[] { return true; }, [] { return double( PeakKb() ); } } );
	if ( openOnly ) {
		return;
	}
	driver.Add( FrameTime( [] { return MapPane()->GetCurrentMapView()->GetRenderingContext().Get(); } ) );
	driver.Add( Timed( { "select_layer",
		[state] {
		VRefObjectsTreeWnd *tree = MapPane()->GetMapObjectsTree();
		tree->UnselectAll();
		tree->SelectItem( state->item );
						},
		[state] {
		VMapEditorPane *pane = MapPane();
		return WorldQuiet( pane ) && pane->GetSelectedObjects().GetCount() == 1 &&
			   pane->GetSelectedObjects().GetFirst()->value.GetCounts() == state->layer.GetCounts();
	} } ) );
	driver.Add( Timed( { "delete", [] { Command( MapPane(), VEditorId::kDeleteObject ); },
		[state] {
		const VStrongRef<VBasicObj> layer = state->layer.Lock();
		return WorldQuiet( MapPane() ) && layer.IsValid() && !layer->GetParentObj().IsValid();
						} } ) );
	driver.Add( Timed( { "undo", [] { Command( MapPane(), VEditorId::kEditUndo ); },
		[state] {
		const VStrongRef<VBasicObj> layer = state->layer.Lock();
		return WorldQuiet( MapPane() ) && layer.IsValid() && layer->GetParentObj().IsValid();
						} } ) );
	driver.Add( Timed( { "save", [] { Command( MapPane(), VEditorId::kFileSave ); },
		[] {
		const VStrongRef<VWorldMap> map = MapPane()->GetCurrentWorldMap();
		return WorldQuiet( MapPane() ) && map.IsValid() && !map->IsModified();
						} } ) );
	// Pressed in the view's top-left corner, moved to its bottom-right one and released there, as
	// the toolkit hands a drag to the view (the view's own mouse events, not XTest's: a drag by
	// XTest does not end where the program is busy); done once the tool ended the rectangle and
	// the world has delivered what the selection changed.
	driver.Add( Timed( { "rect_select", [] { DragInView( MapPane()->GetCurrentMapView(), 0.0, 0.0, 0.998, 0.998 ); },
		[] {
		VMapEditorPane *pane = MapPane();
		const VStrongRef<VEditorMod> tool = pane->GetCurrentMapView()->GetActiveMod();
		const auto *select = dynamic_cast<const VEditorViewCameraMod *>( tool.Get() );
		return WorldQuiet( pane ) && select != nullptr && !select->IsRectangleActive();
						} } ) );
	// untimed: how many objects the rectangle selected
	driver.Add( { "rect_count", nullptr, [] { return true; }, [] { return double( MapPane()->GetSelectedObjects().GetCount() ); } } );
	driver.Add( Timed( { "close", [] { Command( MapPane(), VEditorId::kFileClose ); },
		[] { return WorldQuiet( MapPane() ) && MapPane()->GetCurrentMapView() == nullptr; } } ) );
}

void AddClientActions( RunDriver &driver ) {
	driver.Add( { "open", nullptr, [] {
					 auto *client = dynamic_cast<VClientWnd *>( wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr );
					 return client != nullptr && client->GetView() != nullptr &&
							DrawnContext( client->GetView()->GetRenderingContext().Get() ) != nullptr;
				 } } );
	driver.Add( FrameTime( [] {
		auto *client = dynamic_cast<VClientWnd *>( wxTheApp->GetTopWindow() );
		return client != nullptr && client->GetView() != nullptr ? client->GetView()->GetRenderingContext().Get() : nullptr;
	} ) );
}

int RunChild( const fs::path &root, const char *mode, int count, int pipe, double started ) {
	if ( chdir( ( root / "bin64" ).c_str() ) != 0 ) {
		return 1;
	}
	VelmorCoreApp::SetEditorFrameHook( MakeEditorFrame );
	VelmorCoreApp::SetClientFrameHook( MakeClientFrame );
	static RunDriver driver( pipe, started );
	const bool editor = strncmp( mode, "editor", 6 ) == 0;
	if ( editor ) {
		SetMessageAnswerer( []( const wxString &, const wxString &, long ) { return wxYES; } ); // "Are you sure...?" of Delete
		AddEditorActions( driver, count, strcmp( mode, "editor-open" ) == 0 );
	} else {
		AddClientActions( driver );
	}
	wxEvtHandler::AddFilter( &driver );
	std::vector<std::string> words = { "Velmorx64m", "-map", MapPath( count ) };
	if ( editor ) {
		words.push_back( "-editor" );
	}
	std::vector<char *> argv = Bench::ArgumentVector( words );
	return VelmorProcessEntry( int( words.size() ), argv.data() );
}

// The figures one run reported by name; empty when it ended without them.
std::map<std::string, double> Run( const char *self, const fs::path &root, const char *mode, int count, const fs::path &config ) {
	const double start = Now();
	const std::string text = Bench::RunQuietChild( self, config.string(), [&]( int pipe ) {
		char started[64];
		snprintf( started, sizeof( started ), "%.9f", start );
		return std::vector<std::string>{ "--child", mode, std::to_string( count ), std::to_string( pipe ), started, root.string() };
	} );
	std::map<std::string, double> figures;
	size_t at = 0;
	for ( size_t end; ( end = text.find( '\n', at ) ) != std::string::npos; at = end + 1 ) {
		const std::string line = text.substr( at, end - at );
		const size_t space = line.find( ' ' );
		if ( space != std::string::npos ) {
			figures[line.substr( 0, space )] = atof( line.c_str() + space + 1 );
		}
	}
	return figures;
}

// The staged root as hard links (the editor's folder scans do not follow symbolic links), so the
// maps written into it leave the staged root as it is.
bool MakeRunRoot( const fs::path &staged, const fs::path &root ) {
	if ( fs::exists( root / "bin64" ) ) {
		return true;
	}
	std::error_code error;
	fs::copy( staged, root, fs::copy_options::recursive | fs::copy_options::create_hard_links | fs::copy_options::skip_existing, error );
	fs::remove_all( root / "bin64" / "Logs", error );
	return fs::exists( root / "bin64" );
}

// Beside each map, the layout it was written with.
fs::path LayoutStamp( const fs::path &root, int count ) {
	return root / ( MapPath( count ).substr( 1 ) + ".layout" );
}

int MakeMapIfStale( const char *self, const fs::path &root, int count ) {
	int layout = 0;
	if ( std::ifstream stamp( LayoutStamp( root, count ) );
		 stamp >> layout && layout == kMapLayout && fs::exists( root / MapPath( count ).substr( 1 ) ) ) {
		return 0;
	}
	fprintf( stderr, "writing the map of %d boxes\n", count );
	const pid_t pid = fork();
	if ( pid == 0 ) {
		execl( self, self, "--make", std::to_string( count ).c_str(), root.c_str(), static_cast<char *>( nullptr ) );
		_exit( 127 );
	}
	int status = 0;
	waitpid( pid, &status, 0 );
	if ( !WIFEXITED( status ) || WEXITSTATUS( status ) != 0 ) {
		return 1;
	}
	std::ofstream( LayoutStamp( root, count ) ) << kMapLayout << "\n";
	return 0;
}

} // namespace
} // namespace VGE

int main( int argc, char **argv ) {
	using namespace VGE;
	if ( argc == 7 && strcmp( argv[1], "--child" ) == 0 ) {
		return RunChild( argv[6], argv[2], atoi( argv[3] ), atoi( argv[4] ), atof( argv[5] ) );
	}
	if ( argc == 4 && strcmp( argv[1], "--make" ) == 0 ) {
		return MakeMap( argv[3], atoi( argv[2] ) );
	}
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "editor_scale_bench opens windows: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 0 );
	char self[4096] = {};
	if ( readlink( "/proc/self/exe", self, sizeof( self ) - 1 ) <= 0 ) {
		return 1;
	}
	std::vector<int> sizes = { 1000, 10000, 100000 };
	fs::path root = fs::path( self ).parent_path() / "scale-root";
	const char *editorMode = "editor";
	for ( int i = 1; i < argc; i += 2 ) {
		if ( strcmp( argv[i], "--open-only" ) == 0 ) {
			editorMode = "editor-open";
			--i;
		} else if ( i + 1 >= argc ) {
			break;
		} else if ( strcmp( argv[i], "--sizes" ) == 0 ) {
			sizes.clear();
			for ( const char *at = argv[i + 1]; *at != '\0'; ) {
				sizes.push_back( atoi( at ) );
				at = strchr( at, ',' ) != nullptr ? strchr( at, ',' ) + 1 : at + strlen( at );
			}
		} else if ( strcmp( argv[i], "--root" ) == 0 ) {
			root = argv[i + 1];
		}
	}
	if ( !MakeRunRoot( VELMOR_BENCH_ROOT, root ) ) {
		fprintf( stderr, "no run root at %s (is the root staged?)\n", root.c_str() );
		return 1;
	}
	const fs::path config = root / "config";
	const char *const kActions[] = { "open", "select_layer", "delete", "undo", "save", "rect_select", "close" };
	std::map<int, std::map<std::string, double>> editor, client;
	for ( const int count : sizes ) {
		if ( MakeMapIfStale( self, root, count ) != 0 ) {
			fprintf( stderr, "the map of %d boxes could not be written\n", count );
			return 1;
		}
		fs::remove_all( config );
		fs::create_directories( config );
		editor[count] = Run( self, root, editorMode, count, config );
		client[count] = Run( self, root, "client", count, config );
		printf( "%d boxes:\n", count );
		for ( const char *action : kActions ) {
			const auto found = editor[count].find( action );
			const auto hold = editor[count].find( std::string( action ) + "_hold" );
			const auto bare = editor[count].find( std::string( action ) + "_bare" );
			printf( "  editor %-18s %10.3f s  longest hold %8.3f s, of it without a progress window %8.3f s\n", action,
				found != editor[count].end() ? found->second : -1.0, hold != editor[count].end() ? hold->second : -1.0,
				bare != editor[count].end() ? bare->second : -1.0 );
		}
		printf( "  editor rectangle selected %.0f objects\n", editor[count]["rect_count"] );
		printf( "  client %-18s %10.3f s\n", "first frame", client[count].count( "open" ) ? client[count]["open"] : -1.0 );
		if ( editor[count].count( "frame" ) && client[count].count( "frame" ) ) {
			printf( "  frame of the idle map: editor %.3f s, client %.3f s\n", editor[count]["frame"], client[count]["frame"] );
		}
		printf( "  editor peak at open %10.0f MB, at end %10.0f MB; client peak %10.0f MB\n", editor[count]["open_hwm"] / 1024.0,
			editor[count]["hwm"] / 1024.0, client[count]["hwm"] / 1024.0 );
		if ( client[count]["open"] > 0 && editor[count]["open"] > 0 ) {
			printf(
				"  editor open / client first frame %10.2f (goal at 100,000: <= 2.5)\n", editor[count]["open"] / client[count]["open"] );
		}
		if ( client[count]["hwm"] > 0 ) {
			printf( "  editor peak / client peak %10.2f (goal <= 1.5)\n", editor[count]["hwm"] / client[count]["hwm"] );
		}
		fflush( stdout );
	}
	printf( "growth per tenfold map (goal: about 10 at most):\n" );
	for ( size_t i = 1; i < sizes.size(); ++i ) {
		const int small = sizes[i - 1], large = sizes[i];
		printf( "  %d -> %d:\n", small, large );
		for ( const char *action : kActions ) {
			const double a = editor[small][action], b = editor[large][action];
			if ( a > 0 && b > 0 ) {
				printf( "    editor %-18s %8.2f\n", action, b / a );
			}
		}
		if ( client[small]["open"] > 0 && client[large]["open"] > 0 ) {
			printf( "    client %-18s %8.2f\n", "first frame", client[large]["open"] / client[small]["open"] );
		}
	}
	return 0;
}
