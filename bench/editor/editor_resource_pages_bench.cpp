// The material tree and the texture page: the material tree's AddPackItem of one pack of
// 10,000 materials against a bare tree control given the same labels under one item, and the
// thumbnail page of a folder of 200 PNG images of 256 x 256 laid out against decoding the same
// files with the toolkit's image loader, all in the same run.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/treectrl.h>

#include "app/velmorcoreapp.h"
#include "common/ratio_reporter.h"
#include "common/tempfolder.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "editor/views/vtexturebrowserwnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {
namespace {

// clang-format off
constexpr int				kMaterials = 10000;
constexpr int				kImages = 200;
// clang-format on

Test::TempFolder &Root() {
	// Made on first use and kept until the program exits, so it outlasts the world whose root it
	// is.
	static Test::TempFolder root( "velmor-pages-bench" );
	return root;
}

// Hands out the static reference itself so that main can release the world. After that release a
// further call returns the empty reference and makes no new world.
VStrongRef<VWorld> &World() {
	static VStrongRef<VWorld> world = [] {
		VStrongRef<VWorld> made( new VWorld( VString( Root().Path().string().c_str() ), {}, {} ) );
		made->CreateTaskProcessors();
		return made;
	}();
	return world;
}

// Needs an active event loop, which main provides with its activator; without one GetActive
// returns null. Called after Destroy, it lets the toolkit carry out the scheduled deletion of the
// frame.
void Pump() {
	wxEventLoopBase::GetActive()->YieldFor( wxEVT_CATEGORY_ALL );
}

// Shared by the pack and the bare tree, so both sides show the same text.
std::string MaterialName( int i ) {
	return "Material" + std::to_string( i );
}

// A pack the registry holds in memory only, so that a new tree starts without it.
VStrongRef<VMaterialObjPack> &MadePack() {
	// Kept apart from Pack so that main can release the pack without building it: a run filtered
	// to the image benchmarks never creates the 10,000 materials.
	static VStrongRef<VMaterialObjPack> pack;
	return pack;
}

VStrongRef<VMaterialObjPack> &Pack() {
	// The assignment stores the new pack in MadePack's static and yields a reference to it, so
	// both functions name the same object. The static here makes that happen once.
	static VStrongRef<VMaterialObjPack> &pack = MadePack() = [] {
		std::filesystem::create_directories( Root().Path() / "data" / "Bench" );
		VStrongRef<VMaterialObjPack> made =
			World()->CreateMaterialObjPack( VString( "/data/Bench/Big.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		for ( int i = 0; i < kMaterials; ++i ) {
			made->CreateEntryObject( VString( MaterialName( i ).c_str() ), VStrongRef<VATDataPackVFile>() );
		}
		return made;
	}();
	return pack;
}

void BM_MaterialTreeAddPackItem( benchmark::State &state ) {
	// Fetched before the loop, so that filling the pack on first use is not timed.
	const VStrongRef<VMaterialObjPack> pack = Pack();
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "materials", wxDefaultPosition, wxSize( 400, 600 ) );
	frame->Show();
	for ( auto _ : state ) {
		state.PauseTiming();
		// Each pass needs a new tree, as the last one already holds the pack. Making it and
		// deleting its 10,000 items both happen with the timer paused.
		VMaterialObjectsTreeWnd *tree = new VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd>(), World(), frame, wxID_ANY );
		state.ResumeTiming();
		tree->AddPackItem( VString( "/data/Bench/Big.mtp" ), pack );
		state.PauseTiming();
		delete tree;
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * kMaterials );
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_MaterialTreeAddPackItem )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

void BM_BareTreeSameLabels( benchmark::State &state ) {
	std::vector<wxString> labels;
	for ( int i = 0; i < kMaterials; ++i ) {
		// Converted ahead of the loop, which leaves only the tree control's own work in the
		// baseline.
		labels.push_back( MaterialName( i ) );
	}
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize( 400, 600 ) );
	frame->Show();
	for ( auto _ : state ) {
		state.PauseTiming();
		wxTreeCtrl *tree =
			new wxTreeCtrl( frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_HIDE_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS );
		const wxTreeItemId root = tree->AddRoot( "Materials" );
		state.ResumeTiming();
		// Two levels, folder and pack, as in the pack's path "/data/Bench/Big.mtp". These two
		// items are timed along with the labels.
		const wxTreeItemId packItem = tree->AppendItem( tree->AppendItem( root, "Bench" ), "Big.mtp" );
		for ( const wxString &label : labels ) {
			tree->AppendItem( packItem, label );
		}
		state.PauseTiming();
		delete tree;
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * kMaterials );
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_BareTreeSameLabels )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

// 200 PNG images of 256 x 256 with a pattern that does not compress away.
std::vector<std::string> WriteImages() {
	const std::filesystem::path folder = Root().Path() / "data" / "Thumbs";
	std::filesystem::create_directories( folder );
	// The page shown between rounds, so that each timed ShowFolder is a change of folder.
	std::filesystem::create_directories( Root().Path() / "data" / "Empty" );
	std::vector<std::string> files;
	wxImage image( 256, 256 );
	for ( int i = 0; i < kImages; ++i ) {
		unsigned char *rgb = image.GetData();
		for ( int p = 0; p < 256 * 256; ++p ) {
			// Unsigned arithmetic wraps, which scatters the top byte used for green: in image 0,
			// pixel 0 gives 0 and pixel 1 gives 158. Red and blue are plain ramps cut to a byte,
			// so row 100 has blue 300 - 256 = 44. The image index shifts red and green, which
			// makes the files differ.
			const unsigned seed = static_cast<unsigned>( p * 2654435761u + i * 40503u );
			rgb[3 * p] = static_cast<unsigned char>( ( p & 255 ) + i );
			rgb[3 * p + 1] = static_cast<unsigned char>( seed >> 24 );
			rgb[3 * p + 2] = static_cast<unsigned char>( ( p >> 8 ) * 3 );
		}
		files.push_back( ( folder / ( "image" + std::to_string( i ) + ".png" ) ).string() );
		// Works only once the PNG handler is registered, so main calls wxInitAllImageHandlers
		// before Images.
		image.SaveFile( files.back(), wxBITMAP_TYPE_PNG );
	}
	return files;
}

std::vector<std::string> &Images() {
	static std::vector<std::string> files = WriteImages();
	return files;
}

// Each round shows an empty folder (not timed), then the image folder until it is laid out.
void BM_TextureBrowserShowFolder( benchmark::State &state ) {
	Images();
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "textures", wxDefaultPosition, wxSize( 1100, 800 ) );
	// A child of the frame, deleted with it; the loop reuses one browser for all rounds.
	VTextureBrowserWnd *browser = new VTextureBrowserWnd( wxWeakRef<VEditorWnd>(), World(), frame );
	frame->Show();
	Pump();
	for ( auto _ : state ) {
		state.PauseTiming();
		browser->ShowFolder( "/data/Empty/" );
		state.ResumeTiming();
		browser->ShowFolder( "/data/Thumbs/" );
	}
	// Guards against timing a page without pictures: the text must hold at least two tags per
	// image, 2 * 200 = 400 opening brackets. It is read after the last round, when the image
	// folder is the one shown.
	if ( browser->GetPageText().Freq( '<' ) < 2 * kImages ) {
		state.SkipWithError( "the folder page does not list the images" );
	}
	state.SetItemsProcessed( state.iterations() * kImages );
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_TextureBrowserShowFolder )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

void BM_DecodeImages( benchmark::State &state ) {
	const std::vector<std::string> &files = Images();
	for ( auto _ : state ) {
		for ( const std::string &file : files ) {
			// A new image for each file, so each load allocates and decodes from the start.
			wxImage image;
			benchmark::DoNotOptimize( image.LoadFile( file, wxBITMAP_TYPE_PNG ) );
		}
	}
	state.SetItemsProcessed( state.iterations() * kImages );
}
BENCHMARK( BM_DecodeImages )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

} // namespace
} // namespace VGE

int main( int argc, char **argv ) {
	// Checked first, so that a run without a display ends with a clear message before the core or
	// the toolkit starts.
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "editor_resource_pages_bench opens windows: run it under xvfb-run\n" );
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
	wxInitAllImageHandlers(); // as the program's start-up does
	{
		// This loop is never run; it is only made active so that Pump has a loop to yield to. The
		// block ends it before wxEntryCleanup.
		wxGUIEventLoop loop;
		wxEventLoopActivator active( &loop );
		VGE::Images(); // before the world first scans the data folder
		benchmark::Initialize( &argc, argv );
		VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		benchmark::Shutdown();
		reporter.PrintRatio( 48, "material tree AddPackItem / bare tree (time)", "BM_MaterialTreeAddPackItem", "BM_BareTreeSameLabels" );
		reporter.PrintRatio( 48, "texture page ShowFolder / wxImage decode (time)", "BM_TextureBrowserShowFolder", "BM_DecodeImages" );
		// The pack goes before the world that created it, and the world's task processors stop
		// before its last reference here is dropped. Both are statics, so without these calls they
		// would live on past StopCore.
		VGE::MadePack().Release();
		VGE::World()->StopTaskProcessors();
		VGE::World().Release();
	}
	wxEntryCleanup();
	VGE::StopCore();
	return 0;
}
