// Editor tree benchmarks: filling the scene-object tree from a map and the texture tree from a
// data folder, each against a bare tree control filled with the same labels in the same shape
// in the same run; for the textures the bare side scans with the engine's own folder scan (and,
// as a second figure, with a plain POSIX walk).
#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/treectrl.h>

#include "app/velmorcoreapp.h"
#include "app/vwxstring.h"
#include "common/ratio_reporter.h"
#include "common/tempfolder.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vworldmap.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {
namespace {

// clang-format off
constexpr int				kLayers = 100;
constexpr int				kPerLayer = 100;
constexpr int				kFolders = 100;
constexpr int				kPerFolder = 100;
// clang-format on

Test::TempFolder &Root() {
	static Test::TempFolder root( "velmor-trees-bench" );
	return root;
}

VStrongRef<VWorld> &World() {
	static VStrongRef<VWorld> world( new VWorld( VString( Root().Path().string().c_str() ), {}, {} ) );
	return world;
}

void Pump() {
	wxEventLoopBase::GetActive()->YieldFor( wxEVT_CATEGORY_ALL );
}

// 100 layers of 100 geometry objects.
VStrongRef<VWorldMap> MakeMap() {
	VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( World() ), VString( "/data/Maps/Bench.vmap" ) ) );
	for ( int l = 0; l < kLayers; ++l ) {
		const VStrongRef<VBasicObj> layer =
			VStrongRef<VBasicObj>( map )->CreateChildObj( VString( ( "Layer" + std::to_string( l ) ).c_str() ), VLayerObj::ClassId() );
		for ( int i = 0; i < kPerLayer; ++i ) {
			layer->CreateChildObj( VString( ( "Geometry" + std::to_string( i ) ).c_str() ), VGeometryObj::ClassId() );
		}
	}
	return map;
}

void BM_SceneTreeSetWorldMap( benchmark::State &state ) {
	const VStrongRef<VWorldMap> map = MakeMap();
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "scene", wxDefaultPosition, wxSize( 400, 600 ) );
	VRefObjectsTreeWnd *tree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), World(), frame );
	frame->Show();
	for ( auto _ : state ) {
		tree->SetWorldMap( map );
	}
	state.SetItemsProcessed( state.iterations() * kLayers * ( kPerLayer + 1 ) );
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_SceneTreeSetWorldMap )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

// The same labels in the same shape, appended to a plain tree control.
void BM_BareTreeSameShape( benchmark::State &state ) {
	std::vector<wxString> layers, objects;
	for ( int l = 0; l < kLayers; ++l ) {
		layers.push_back( "Layer" + std::to_string( l ) );
	}
	for ( int i = 0; i < kPerLayer; ++i ) {
		objects.push_back( "Geometry" + std::to_string( i ) );
	}
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize( 400, 600 ) );
	wxTreeCtrl *tree = new wxTreeCtrl( frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, kTreeStyleEditable );
	frame->Show();
	for ( auto _ : state ) {
		tree->DeleteAllItems();
		const wxTreeItemId root = tree->AddRoot( "Base Layer" );
		tree->Freeze();
		const wxTreeItemId mapItem = tree->AppendItem( root, "Bench" );
		for ( const wxString &layer : layers ) {
			const wxTreeItemId layerItem = tree->AppendItem( mapItem, layer );
			for ( const wxString &object : objects ) {
				tree->AppendItem( layerItem, object );
			}
		}
		tree->Thaw();
	}
	state.SetItemsProcessed( state.iterations() * kLayers * ( kPerLayer + 1 ) );
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_BareTreeSameShape )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

// 10,000 image files in 100 folders below "/data/".
void WriteTextures() {
	for ( int f = 0; f < kFolders; ++f ) {
		const std::filesystem::path folder = Root().Path() / "data" / "Textures" / ( "Set" + std::to_string( f ) );
		std::filesystem::create_directories( folder );
		for ( int i = 0; i < kPerFolder; ++i ) {
			std::ofstream( folder / ( "texture" + std::to_string( i ) + ".dds" ) ) << "x";
		}
	}
}

// Each round builds a tree in a shown frame; its deletion is not timed.
template <typename Build>
void TimeTreeBuilds( benchmark::State &state, Build build ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "trees", wxDefaultPosition, wxSize( 400, 600 ) );
	frame->Show();
	for ( auto _ : state ) {
		wxWindow *tree = build( frame );
		state.PauseTiming();
		delete tree;
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * kFolders * kPerFolder );
	frame->Destroy();
	Pump();
}

void BM_TextureTreeFill( benchmark::State &state ) {
	TimeTreeBuilds(
		state, []( wxWindow *parent ) { return new VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd>(), World(), parent, wxID_ANY ); } );
}
BENCHMARK( BM_TextureTreeFill )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

// The engine's folder scan, which the tree cannot do without, into a bare tree control: each
// folder's item made once (found again through a hash map) and every file appended below it.
void BM_BareScanAndTree( benchmark::State &state ) {
	TimeTreeBuilds( state, []( wxWindow *parent ) {
		wxTreeCtrl *tree = new wxTreeCtrl( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kTreeStyleEditable );
		const wxTreeItemId root = tree->AddRoot( "Textures" );
		std::unordered_map<std::wstring, wxTreeItemId> folders;
		tree->Freeze();
		World()->FindFilesIf( VString( "/data/" ), VWorld::NamePredicate( &VTextureBrowserTreeWnd::IsTextureFileName ),
			VWorld::FileReport( [&]( VString path ) {
				const std::wstring text = ToWxString( path ).ToStdWstring();
				wxTreeItemId folder = root;
				size_t start = 6; // after "/data/"
				for ( size_t slash = text.find( L'/', start ); slash != std::wstring::npos; slash = text.find( L'/', start ) ) {
					auto [found, made] = folders.try_emplace( text.substr( 0, slash ) );
					if ( made ) {
						found->second = tree->AppendItem( folder, text.substr( start, slash - start ) );
					}
					folder = found->second;
					start = slash + 1;
				}
				tree->AppendItem( folder, text.substr( start ) );
			} ),
			-1 );
		tree->Thaw();
		return tree;
	} );
}
BENCHMARK( BM_BareScanAndTree )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

// The same with a plain POSIX folder walk in place of the engine's scan: each folder's item
// appended when it is entered and its files below it.
void ScanInto( wxTreeCtrl &tree, const std::string &folder, const wxTreeItemId &parent ) {
	DIR *dir = opendir( folder.c_str() );
	if ( dir == nullptr ) {
		return;
	}
	while ( const dirent *entry = readdir( dir ) ) {
		const std::string name = entry->d_name;
		if ( name == "." || name == ".." ) {
			continue;
		}
		const std::string path = folder + "/" + name;
		if ( entry->d_type == DT_DIR ) {
			ScanInto( tree, path, tree.AppendItem( parent, wxString::FromUTF8( name ) ) );
		} else if ( VTextureBrowserTreeWnd::IsTextureFileName( VString::FromUtf8( name.c_str() ) ) ) {
			tree.AppendItem( parent, wxString::FromUTF8( name ) );
		}
	}
	closedir( dir );
}

void BM_PosixScanAndTree( benchmark::State &state ) {
	const std::string data = ( Root().Path() / "data" ).string();
	TimeTreeBuilds( state, [&data]( wxWindow *parent ) {
		wxTreeCtrl *tree = new wxTreeCtrl( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kTreeStyleEditable );
		const wxTreeItemId root = tree->AddRoot( "Textures" );
		tree->Freeze();
		ScanInto( *tree, data, root );
		tree->Thaw();
		return tree;
	} );
}
BENCHMARK( BM_PosixScanAndTree )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

} // namespace
} // namespace VGE

int main( int argc, char **argv ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "editor_trees_bench opens windows: run it under xvfb-run\n" );
		return 1;
	}
	VGE::StartCore();
	VGE::GetLogManager()->SetConsoleEcho( false );
	wxApp::SetInstance( new VGE::VelmorCoreApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	{
		wxGUIEventLoop loop;
		wxEventLoopActivator active( &loop );
		VGE::WriteTextures();
		benchmark::Initialize( &argc, argv );
		VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		benchmark::Shutdown();
		reporter.PrintRatio( 48, "scene tree SetWorldMap / bare tree (time)", "BM_SceneTreeSetWorldMap", "BM_BareTreeSameShape" );
		reporter.PrintRatio( 48, "texture tree fill / engine scan and bare tree (time)", "BM_TextureTreeFill", "BM_BareScanAndTree" );
		reporter.PrintRatio( 48, "texture tree fill / POSIX scan and bare tree (time)", "BM_TextureTreeFill", "BM_PosixScanAndTree" );
		VGE::World()->StopTaskProcessors();
		VGE::World().Release();
	}
	wxEntryCleanup();
	VGE::StopCore();
	return 0;
}
