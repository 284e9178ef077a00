// The map editor page end to end with the real renderer and the generated assets: in process, a
// page opened on the default map as the "map" option opens it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <wx/aui/auibook.h>
#include <wx/cmdline.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "app/app_test_rig.h"
#include "app/vbackendtables.h"
#include "app/velmorcoreapp.h"
#include "app/view_pixels.h"
#include "common/strictskip.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor_view_fixture.h"
#include "ren_renderingcontext.h"

namespace VGE {
namespace {

namespace fs = std::filesystem;
using namespace VEditorId;

constexpr const char *kDefaultMap = "/data/Maps/Default.vmap";

// Channels are compared one by one, and the bytes widen to int before subtracting, so 10 against
// 250 differs by 240 instead of wrapping.
bool SameColour( const unsigned char *a, const unsigned char *b, int tolerance ) {
	return std::abs( a[0] - b[0] ) <= tolerance && std::abs( a[1] - b[1] ) <= tolerance && std::abs( a[2] - b[2] ) <= tolerance;
}

// Whether the bitmap is drawn somewhere inside the rectangle of the screenshot.
bool DrawnInside( const wxImage &screen, const wxRect &rect, const wxBitmap &bitmap ) {
	const wxImage icon = bitmap.ConvertToImage();
	// GetBottom and GetRight are inclusive, hence the + 1. With rect.y = 10 and height 20,
	// GetBottom is 29 and a 16-pixel icon is tried at y = 10 to 14. The rectangle must lie within
	// the screenshot, since nothing clips it here.
	for ( int y = rect.y; y + icon.GetHeight() <= rect.GetBottom() + 1; ++y ) {
		for ( int x = rect.x; x + icon.GetWidth() <= rect.GetRight() + 1; ++x ) {
			bool same = true;
			for ( int v = 0; v < icon.GetHeight() && same; ++v ) {
				for ( int u = 0; u < icon.GetWidth() && same; ++u ) {
					// Three RGB bytes per pixel, row after row: in an image 100 wide, pixel (5, 2)
					// starts at byte 615. Alpha is kept apart by wxImage and plays no part in the
					// match.
					same = SameColour( screen.GetData() + ( size_t( y + v ) * screen.GetWidth() + x + u ) * 3,
						icon.GetData() + ( size_t( v ) * icon.GetWidth() + u ) * 3, 8 );
				}
			}
			if ( same ) {
				return true;
			}
		}
	}
	return false;
}

// Colours of the pixels in a square around a point: a drawn scene has many, an empty window few.
size_t Colours( const wxImage &image, const wxPoint &centre, int half ) {
	std::set<uint32_t> seen;
	// The square is half-open and clipped to the image: half = 40 covers at most 80 by 80 pixels,
	// fewer near an edge, and none when the centre is far outside.
	for ( int y = std::max( 0, centre.y - half ); y < std::min( image.GetHeight(), centre.y + half ); ++y ) {
		for ( int x = std::max( 0, centre.x - half ); x < std::min( image.GetWidth(), centre.x + half ); ++x ) {
			const unsigned char *p = image.GetData() + ( size_t( y ) * image.GetWidth() + x ) * 3;
			// Packs the channels into one key, so 255, 128, 0 becomes 0xFF8000 and equal colours
			// collapse in the set.
			seen.insert( uint32_t( p[0] ) << 16 | uint32_t( p[1] ) << 8 | p[2] );
		}
	}
	return seen.size();
}

void CopyAssets( const fs::path &root ) {
	const fs::path staged( VELMOR_ROOT_DIR );
	// Clears the old data first, so the scene comes from the staged maps and not from what another
	// test saved.
	fs::remove_all( root / "data" );
	fs::create_directories( root / "data" );
	for ( const char *folder : { "Maps", "Helpers" } ) {
		fs::copy( staged / "data" / folder, root / "data" / folder, fs::copy_options::recursive );
	}
}

void ParseCommandLine( std::vector<const char *> arguments ) {
	// The parser takes the first entry as the program name and skips it, so even an empty argument
	// list needs one.
	arguments.insert( arguments.begin(), "Velmorx64m" );
	VelmorCoreApp *app = dynamic_cast<VelmorCoreApp *>( wxTheApp );
	wxCmdLineParser parser( static_cast<int>( arguments.size() ), const_cast<char **>( arguments.data() ) );
	app->OnInitCmdLine( parser );
	// Parse returns 0 on success, -1 when help was asked for and a positive value on a syntax
	// error; false keeps it from showing the usage text.
	ASSERT_EQ( parser.Parse( false ), 0 );
	ASSERT_TRUE( app->OnCmdLineParsed( parser ) );
}

TEST( MapEditorEndToEnd, TheMapOptionsMapIsDrawnListedAndTheToolsShowTheirIcons ) {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	const fs::path root = AppTest::TempRoot();
	CopyAssets( root );
	LoadEditorBitmaps( VString( ( std::string( VELMOR_ROOT_DIR ) + "/bin/UI/Editor/" ).c_str() ) );
	AppTest::FreshStore();
	VStrongRef<VRenderer> renderer( entry.create( false ) );
	ASSERT_TRUE( renderer.IsValid() );
	VStrongRef<VWorld> world = EditorViewTest::MakeWorld( renderer );
	// The pane below is given no map path and no command, so the option has to be in place before
	// it is constructed.
	ParseCommandLine( { "-editor", "-map", kDefaultMap } );

	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "Editor", wxPoint( 0, 0 ), wxSize( 1200, 900 ) );
	wxAuiNotebook *notebook = new wxAuiNotebook( frame, kPaneNotebook, wxPoint( 0, 0 ), frame->GetClientSize() );
	frame->Show();
	// The editor frame's idle step: the world's update and its main-thread work.
	frame->Bind( wxEVT_IDLE, [&]( wxIdleEvent &event ) {
		world->RunMainTasks();
		world->Update();
		// Without this request idle events stop once the event queue is empty, and the world would
		// no longer advance while the test waits.
		event.RequestMore();
		event.Skip();
	} );
	VMapEditorPane *pane = new VMapEditorPane( nullptr, world, notebook, notebook->GetClientSize() );
	// The map loads through the world's queues, so the view appears only after some draining; each
	// poll drains before it looks.
	ASSERT_TRUE( AppTest::PumpUntil( [&] {
		EditorViewTest::Drain( world );
		return pane->GetCurrentMapView() != nullptr;
	} ) );
	VMapViewWnd *view = pane->GetCurrentMapView();
	auto *context = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( view->GetRenderingContext().Get() );
	ASSERT_NE( context, nullptr );
	const float *clear = context->GetClearColor();
	// Scales 0..1 floats to bytes with rounding: 0.5 gives 127.5 + 0.5 = 128.
	const uint8_t clearRgb[3] = { uint8_t( clear[0] * 255 + 0.5f ), uint8_t( clear[1] * 255 + 0.5f ), uint8_t( clear[2] * 255 + 0.5f ) };
	AppTest::Picture picture;
	const bool drawn = AppTest::PumpUntil(
		[&] {
		EditorViewTest::Drain( world );
		picture = AppTest::ReadBack( context );
		// A picture this small, or empty, has no meaningful centre pixel yet; returning false
		// polls again.
		if ( picture.width < 16 || picture.height < 16 ) {
			return false;
		}
		const uint8_t *centre = picture.At( picture.width / 2, picture.height / 2 );
		// Any centre pixel more than 2 steps off the clear colour in some channel counts as drawn;
		// the slack absorbs rounding of the clear colour.
		return !SameColour( centre, clearRgb, 2 );
		},
		std::chrono::seconds( 30 ) );
	EXPECT_TRUE( drawn ) << "the view's centre shows the clear colour";

	// The map's objects are in the scene tree.
	VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
	// A set, because only the presence of the names matters, not their order or repeats.
	std::set<std::string> labels;
	tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) {
		labels.insert( tree->GetItemText( item ).utf8_string() );
		return false;
	} ) );
	for ( const char *name : { "Ground", "Crate", "Block", "Ball", "Pillar", "Sun", "Camera" } ) {
		EXPECT_TRUE( labels.count( name ) ) << name;
	}

	// On screen: the view shows a scene, the tools their generated icons.
	const wxRect viewRect = view->GetScreenRect();
	const wxPoint viewCentre = viewRect.GetPosition() + wxPoint( viewRect.width / 2, viewRect.height / 2 );
	const wxImage screen = AppTest::ScreenUntil(
		root / "screen.png",
		[&]( const wxImage &shown ) {
		EditorViewTest::Drain( world );
		// More than 20 distinct colours separates a shaded scene from a flat fill. The readback
		// above looked at the renderer's own picture; this looks at what reached the screen.
		return Colours( shown, viewCentre, 40 ) > 20;
		},
		std::chrono::seconds( 60 ) );
	ASSERT_TRUE( screen.IsOk() );
	// Checked again because the wait can also end by running out of time.
	EXPECT_GT( Colours( screen, viewCentre, 40 ), 20u ) << "the view's centre on screen is not a drawn scene";
	// Each entry pairs a toolbar with a tool id, used to find the button, and the index of the
	// bitmap expected on it.
	const std::pair<wxAuiToolBar *, std::pair<int, int>> tools[] = {
		{ pane->GetControlToolBar(), { kCameraTool, 29 } },
		{ pane->GetControlToolBar(), { kPlaceObjectsTool, 31 } },
		{ pane->GetControlToolBar(), { kPathfindingTestTool, 33 } },
		{ pane->GetViewModeToolBar(), { kViewMesh, 35 } },
		{ pane->GetViewModeToolBar(), { kViewShadow, 45 } },
	};
	for ( const auto &[bar, tool] : tools ) {
		const wxRect local = bar->GetToolRect( tool.first );
		// GetToolRect is relative to the toolbar, while the screenshot is indexed in screen
		// coordinates.
		const wxRect onScreen( bar->ClientToScreen( local.GetPosition() ), local.GetSize() );
		EXPECT_TRUE( DrawnInside( screen, onScreen, GetEditorBitmap( tool.second ) ) ) << "tool " << tool.first;
	}

	// The windows go first: the idle handler refers to the local world, and destruction is
	// deferred until the pump runs.
	frame->Destroy();
	AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } );
	// The application object outlives this test, so its options are parsed once more without
	// arguments.
	ParseCommandLine( {} );
	world->ClearQueues();
	world->Update();
	// The world was made with the renderer, so it is released before it.
	world.Release();
	renderer.Release();
	ClearEditorBitmaps();
}

} // namespace
} // namespace VGE
