// The map view with the real Direct3D 11 renderer (create flag false, as the editor makes it)
// on a map built in code: input given as a user gives it, through the toolkit's simulator on
// the render window, and the frames read back from the context's main target.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <wx/frame.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"
#include "app/vbackendtables.h"
#include "common/strictskip.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/views/vcameramod.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor/views/vmapobjectselector.h"
#include "editor/views/vmapviewwnd.h"
#include "editor/views/vpathfindingtestmod.h"
#include "editor/views/vplaceobjectsmod.h"
#include "editor_view_fixture.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vrefobj.h"
#include "ren_renderingcontext.h"

namespace VGE {
namespace {

using namespace EditorViewTest;
using Ren_Dx11_FS11::DX11_RenderingContext;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Rgba {
	uint8_t r, g, b, a;
	bool operator==( const Rgba &o ) const { return r == o.r && g == o.g && b == o.b; }
};

struct Rect {
	int x0, y0, x1, y1; // inclusive
	bool Contains( int x, int y ) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
	Rect Grown( int by ) const { return { x0 - by, y0 - by, x1 + by, y1 + by }; }
};

class ViewEndToEnd : public testing::Test {
protected:
	void SetUp() override {
		const VRendererEntry &entry = GetRendererTable()[0];
		if ( !entry.test() ) {
			VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
		}
		// the build's helper data: shaders, materials, the box, quad, gizmo and rectangle models
		const std::filesystem::path helpers = AppTest::TempRoot() / "data" / "Helpers";
		std::filesystem::remove_all( helpers );
		std::filesystem::create_directories( helpers.parent_path() );
		std::filesystem::copy(
			std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", helpers, std::filesystem::copy_options::recursive );
		renderer = VStrongRef<VRenderer>( entry.create( false ) );
		ASSERT_TRUE( renderer.IsValid() );
		world = MakeWorld( renderer );
		map = MakeMap( world, "/data/Maps/e2e.vmap", VVector3nrf( 0, -50, 0 ) );
		camera = map->GetActiveCamera();
		camera->SetCameraFlags( VCameraObj::ViewMesh );
		camera->SetFarDistance( 500.0f );
		left = Box( "Left", VVector3nrf( -10, 0, 0 ) );
		right = Box( "Right", VVector3nrf( 10, 0, 0 ) );
		selector.reset( new VMapObjectSelector( world ) );
		ASSERT_TRUE( selector->HasBoxModel() );
		frame = new wxFrame( nullptr, wxID_ANY, "view", wxPoint( 0, 0 ), wxDefaultSize );
		frame->SetClientSize( kWidth, kHeight );
		frame->Show();
		view = new VMapViewWnd( frame, world, map );
		view->SetSize( 0, 0, kWidth, kHeight );
		VMapObjectSelector *selection = selector.get();
		tool = VStrongRef<VEditorViewCameraMod>( view->SetActiveMod(
			true, VMapViewWnd::DefaultToolId, VMapViewWnd::ToolFactory( [selection]( uint64_t, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) {
				return VStrongRef<VEditorMod>( new VEditorViewCameraMod( std::move( w ), m.Lock(), selection ) );
			} ) ) );
		ASSERT_TRUE( tool.IsValid() );
		// the editor frame's world update, which brings the matrices up to date, before the view draws
		view->Bind( wxEVT_IDLE, [this]( wxIdleEvent &event ) {
			map->UpdateWorldMatrices();
			event.Skip();
		} );
		dx = dynamic_cast<DX11_RenderingContext *>( view->GetRenderingContext().Get() );
		ASSERT_NE( dx, nullptr );
		surface = dx;
		surface->Bind( wxEVT_MOTION, [this]( wxMouseEvent &event ) {
			pointer = event.GetPosition();
			event.Skip();
		} );
		for ( const auto &type :
			{ wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP } ) {
			surface->Bind( type, [this]( wxMouseEvent &event ) {
				++buttonEvents;
				event.Skip();
			} );
		}
		ASSERT_TRUE( AppTest::PumpUntil( [&] {
			Drain( world );
			return surface->GetSize() == wxSize( kWidth, kHeight ) && tool->HasRectangleModel();
		} ) );
		// Picking needs no drawing; what the frames show can be checked only when the renderer
		// draws the map here.
		drawing = AppTest::PumpUntil(
			[&] {
			Drain( world );
			NextFrame();
			return dx->GetObjectsDrawn() >= 2;
			},
			std::chrono::seconds( 30 ) );
		// A pick draws the scene's ids with the pick shader, which a worker compiles: until then a
		// click selects nothing (on a loaded machine that outlasts the wait for the first frames).
		ASSERT_TRUE( AppTest::PumpUntil(
			[&] {
			Drain( world );
			const wxPoint at = Project( VVector3nrf( -10, 0, 0 ) );
			return dx->PickObject( VStrongRef<VBasicObj>( map ), camera, VMsgPoint{ at.x, at.y },
						 VRenderingContext::SceneFilter::FromFunction( &VEditorViewCameraMod::EditorPickFilter ) )
					   .Lock() == left;
			},
			std::chrono::seconds( 40 ) ) )
			<< "the boxes never became pickable";
		AppTest::TakeLog();
		frame->Raise();
		surface->SetFocus();
	}
	void TearDown() override {
		if ( frame == nullptr ) {
			return;
		}
		tool.Release();
		material.Release();
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } );
		selector.reset();
		world.Release();
		renderer.Release();
	}

	VStrongRef<VBasicObj> Box( const char *name, VVector3nrf at ) {
		const VStrongRef<VMGeometryObj> box( AddBox( VStrongRef<VBasicObj>( map ), name, at, VVector3nrf( 4, 4, 4 ) ) );
		if ( !material.IsValid() ) {
			material.Reset( new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
			material->SetFlags( VMaterialObj::Flag_GeneratedShader );
			material->SetDiffuseColor( 0.8f, 0.5f, 0.3f, 1.0f );
		}
		box->SetMaterial( material );
		return VStrongRef<VBasicObj>( box );
	}

	// A world point in window pixels through the active camera.
	wxPoint Project( VVector3nrf point ) {
		map->UpdateWorldMatrices();
		VMatrixT4nrf viewProjection;
		camera->GetProjectionMatrix().Multiply( viewProjection, camera->GetWorldMatrix() );
		VVector3nrf ndc;
		viewProjection.TransformCoord( ndc, point );
		return wxPoint( int( ( ndc.x + 1.0f ) * 0.5f * kWidth ), int( ( 1.0f - ndc.y ) * 0.5f * kHeight ) );
	}
	Rect ScreenRect( VVector3nrf centre, float half ) {
		Rect r{ kWidth, kHeight, -1, -1 };
		for ( int c = 0; c < 8; ++c ) {
			const wxPoint p = Project( VVector3nrf(
				centre.x + ( c & 1 ? half : -half ), centre.y + ( c & 2 ? half : -half ), centre.z + ( c & 4 ? half : -half ) ) );
			r = { std::min( r.x0, p.x ), std::min( r.y0, p.y ), std::max( r.x1, p.x ), std::max( r.y1, p.y ) };
		}
		return r;
	}

	// Frames (the helpers' materials and shaders load on the way) until the condition holds on
	// one; that frame, or the last one.
	std::vector<Rgba> FrameUntil( const std::function<bool( const std::vector<Rgba> & )> &done ) {
		std::vector<Rgba> pixels;
		AppTest::PumpUntil(
			[&] {
			Drain( world );
			pixels = NextFrame();
			return done( pixels );
			},
			std::chrono::seconds( 20 ) );
		return pixels;
	}
	// The frame the next idle draws, read back from the main target.
	std::vector<Rgba> NextFrame() {
		wxIdleEvent idle;
		view->ProcessWindowEvent( idle );
		return ReadBack();
	}
	std::vector<Rgba> ReadBack() {
		std::vector<Rgba> pixels;
		const auto target = dx->GetMainTarget();
		if ( !target.IsValid() ) {
			ADD_FAILURE() << "no main target";
			return pixels;
		}
		ID3D11Texture2D *texture = target->GetColorTexture();
		D3D11_TEXTURE2D_DESC desc;
		texture->GetDesc( &desc );
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		desc.MiscFlags = 0;
		ID3D11Texture2D *staging = nullptr;
		if ( FAILED( dx->GetDevice()->CreateTexture2D( &desc, nullptr, &staging ) ) ) {
			ADD_FAILURE() << "no staging copy";
			return pixels;
		}
		dx->GetDeviceContext()->CopyResource( staging, texture );
		D3D11_MAPPED_SUBRESOURCE mapped;
		if ( SUCCEEDED( dx->GetDeviceContext()->Map( staging, 0, D3D11_MAP_READ, 0, &mapped ) ) ) {
			for ( uint32_t y = 0; y < desc.Height; ++y ) {
				const uint8_t *row = static_cast<const uint8_t *>( mapped.pData ) + size_t( y ) * mapped.RowPitch;
				for ( uint32_t x = 0; x < desc.Width; ++x ) {
					pixels.push_back( { row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3] } );
				}
			}
			dx->GetDeviceContext()->Unmap( staging, 0 );
		}
		staging->Release();
		EXPECT_EQ( pixels.size(), size_t( kWidth ) * kHeight );
		return pixels;
	}
	// Pixels that differ between two frames, inside and outside a rectangle.
	struct Changes {
		int inside = 0, insideTotal = 0, outside = 0;
	};
	static Changes Compare( const std::vector<Rgba> &a, const std::vector<Rgba> &b, Rect inside, Rect ignore ) {
		Changes out;
		for ( int y = 0; y < kHeight; ++y ) {
			for ( int x = 0; x < kWidth; ++x ) {
				const bool changed = !( a[size_t( y ) * kWidth + x] == b[size_t( y ) * kWidth + x] );
				if ( inside.Contains( x, y ) ) {
					++out.insideTotal;
					out.inside += changed ? 1 : 0;
				} else if ( !ignore.Contains( x, y ) ) {
					out.outside += changed ? 1 : 0;
				}
			}
		}
		return out;
	}

	// Input as a user gives it; every step waits until the view has received it (a loaded
	// machine delivers it late) and lets the toolkit deliver what it caused.
	void MoveTo( wxPoint client ) {
		const bool there = pointer == client; // no motion comes for a move onto the same pixel
		sim.MouseMove( surface->ClientToScreen( client ) );
		EXPECT_TRUE( there || AppTest::PumpUntil( [&] { return pointer == client; }, std::chrono::seconds( 20 ) ) ) << "no motion";
		Settle();
	}
	void Button( int button, bool down ) {
		const int before = buttonEvents;
		down ? sim.MouseDown( button ) : sim.MouseUp( button );
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return buttonEvents > before; }, std::chrono::seconds( 20 ) ) ) << "no button event";
		Settle();
	}
	void Drag( wxPoint from, wxPoint to, int button = wxMOUSE_BTN_LEFT ) {
		MoveTo( from );
		Button( button, true );
		for ( int step = 1; step <= 4; ++step ) {
			MoveTo( from + ( to - from ) * step / 4 );
		}
		Button( button, false );
	}
	void Click( wxPoint at ) { Drag( at, at ); }
	// A short pump, not "until quiet": the camera tool puts the pointer back after each motion,
	// so with it active the toolkit is never quiet, and the waits above hold the real conditions.
	void Settle() {
		wxYield();
		AppTest::PumpUntil( [] { return false; }, std::chrono::milliseconds( 30 ) );
	}
	std::vector<VBasicObj *> Selected() const {
		std::vector<VBasicObj *> out;
		for ( auto *node = selector->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
			out.push_back( node->value.Get() );
		}
		std::sort( out.begin(), out.end() );
		return out;
	}
	std::string Names() const {
		std::string out;
		for ( auto *node = selector->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
			out += std::string( VString::FromBuffer( node->value->GetPath() ).ToUtf8().Get() ) + " ";
		}
		return out;
	}
	std::vector<VBasicObj *> Set( std::initializer_list<VBasicObj *> objects ) const {
		std::vector<VBasicObj *> out( objects );
		std::sort( out.begin(), out.end() );
		return out;
	}

	wxUIActionSimulator sim;
	wxPoint pointer{ -1, -1 }; // where the view last saw the pointer
	int buttonEvents = 0;	   // presses and releases the view received
	VStrongRef<VRenderer> renderer;
	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	VStrongRef<VCameraObj> camera;
	VStrongRef<VBasicObj> left, right;
	VStrongRef<VMaterialObj> material;
	std::unique_ptr<VMapObjectSelector> selector;
	wxFrame *frame = nullptr;
	VMapViewWnd *view = nullptr;
	VStrongRef<VEditorViewCameraMod> tool;
	DX11_RenderingContext *dx = nullptr;
	wxWindow *surface = nullptr;
	bool drawing = false;
};

#define SKIP_PIXELS_UNLESS_DRAWING() \
	if ( !drawing ) { \
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer drew none of the map's objects: the frames were not checked"; \
	}

TEST_F( ViewEndToEnd, ClickSelectsTheBoxAndTheNextFrameShowsItsBox ) {
	const Rect leftRect = ScreenRect( VVector3nrf( -10, 0, 0 ), 2 );
	const Rect rightRect = ScreenRect( VVector3nrf( 10, 0, 0 ), 2 );
	ASSERT_LT( leftRect.x1, kWidth / 2 );
	const std::vector<Rgba> before = NextFrame();
	Click( Project( VVector3nrf( -10, 0, 0 ) ) );
	EXPECT_EQ( Selected(), Set( { left.Get() } ) ) << Names();
	const std::vector<Rgba> after = FrameUntil( [&]( const std::vector<Rgba> &pixels ) {
		return Compare( before, pixels, leftRect.Grown( -1 ), Rect{ 0, 0, -1, -1 } ).inside > 0;
	} );

	// a click on nothing clears the selection
	Click( wxPoint( 20, 20 ) );
	EXPECT_TRUE( Selected().empty() );

	// the selection's helpers show over the object; the other box and the far side stay as they
	// were (the box model draws its far faces, so the object's own front hides most of its box)
	SKIP_PIXELS_UNLESS_DRAWING();
	const Changes changes = Compare( before, after, leftRect.Grown( -1 ), Rect{ 0, 0, kWidth / 2 + 40, kHeight - 1 } );
	EXPECT_GT( changes.inside, 0 ) << changes.inside << " of " << changes.insideTotal;
	EXPECT_EQ( changes.outside, 0 );
	EXPECT_EQ( Compare( before, after, rightRect, Rect{ 0, 0, -1, -1 } ).inside, 0 );
}

TEST_F( ViewEndToEnd, RectanglesEitherWaySelectTheSameAndTheQuadCoversTheDrag ) {
	const wxPoint a( 40, 60 ), b( kWidth - 40, kHeight - 60 );
	Drag( a, b );
	const std::vector<VBasicObj *> forward = Selected();
	EXPECT_EQ( forward, Set( { left.Get(), right.Get() } ) );
	Click( wxPoint( 20, 20 ) );
	Drag( b, a );
	EXPECT_EQ( Selected(), forward );

	// while dragging over empty space the overlay quad covers the dragged rectangle
	SKIP_PIXELS_UNLESS_DRAWING();
	Click( wxPoint( 20, 20 ) );
	const std::vector<Rgba> before = NextFrame();
	const wxPoint from( 30, 30 ), to( 200, 120 );
	MoveTo( from );
	sim.MouseDown();
	Settle();
	MoveTo( to );
	ASSERT_TRUE( tool->IsRectangleActive() );
	const Rect dragged{ from.x, from.y, to.x, to.y };
	const std::vector<Rgba> during = FrameUntil( [&]( const std::vector<Rgba> &pixels ) {
		const Changes c = Compare( before, pixels, dragged.Grown( -1 ), dragged.Grown( 2 ) );
		return c.inside == c.insideTotal;
	} );
	const Changes changes = Compare( before, during, dragged.Grown( -1 ), dragged.Grown( 2 ) );
	EXPECT_EQ( changes.inside, changes.insideTotal );
	EXPECT_EQ( changes.outside, 0 );
	sim.MouseUp();
	Settle();
	EXPECT_TRUE( Selected().empty() );
	EXPECT_EQ( NextFrame(), before );
}

TEST_F( ViewEndToEnd, CtrlDragDeselectsAndKeepsTheRest ) {
	Drag( wxPoint( 40, 60 ), wxPoint( kWidth - 40, kHeight - 60 ) );
	ASSERT_EQ( Selected(), Set( { left.Get(), right.Get() } ) );
	const Rect rightRect = ScreenRect( VVector3nrf( 10, 0, 0 ), 2 );
	sim.KeyDown( WXK_CONTROL );
	Settle();
	Drag( wxPoint( rightRect.x0 - 10, rightRect.y0 - 10 ), wxPoint( rightRect.x1 + 10, rightRect.y1 + 10 ) );
	sim.KeyUp( WXK_CONTROL );
	Settle();
	EXPECT_EQ( Selected(), Set( { left.Get() } ) );
	EXPECT_FALSE( tool->IsCtrlHeld() );
}

TEST_F( ViewEndToEnd, HoveringTheGizmoArrowWidensItAndAPressStartsADrag ) {
	Click( Project( VVector3nrf( -10, 0, 0 ) ) );
	ASSERT_EQ( Selected(), Set( { left.Get() } ) );
	const auto redPixels = [&]( const std::vector<Rgba> &pixels ) {
		int count = 0;
		for ( const Rgba &p : pixels ) {
			count += p.r > 150 && p.g < 90 && p.b < 90 ? 1 : 0;
		}
		return count;
	};
	MoveTo( wxPoint( 20, 20 ) );
	const int plain = redPixels( FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return redPixels( pixels ) > 0; } ) );
	if ( drawing ) {
		EXPECT_GT( plain, 0 ) << "the X arrow is drawn";
	}
	// the arrow runs 6 units along +X from the box's centre (the eye is 50 away: scale 1)
	// The context's point pick reads the row one below the pointer's, and the shaft is about two
	// rows thick: point one row above its centre line so the row read is the centre line.
	const wxPoint arrow = Project( VVector3nrf( -6.5f, 0, 0 ) ) + wxPoint( 0, -1 );
	MoveTo( arrow );
	ASSERT_TRUE( AppTest::PumpUntil(
		[&] {
		MoveTo( arrow );
		return selector->GetHighlightedAxis() == 1;
		},
		std::chrono::seconds( 5 ) ) );
	if ( drawing ) {
		EXPECT_GT( redPixels( FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return redPixels( pixels ) > plain; } ) ), plain );
	}

	sim.MouseDown();
	Settle();
	EXPECT_TRUE( tool->IsGizmoDragActive() );
	EXPECT_FALSE( tool->IsRectangleActive() );
	MoveTo( arrow + wxPoint( 30, 0 ) );
	sim.MouseUp();
	Settle();
	EXPECT_FALSE( tool->IsGizmoDragActive() );
	EXPECT_EQ( Selected(), Set( { left.Get() } ) );
	SKIP_PIXELS_UNLESS_DRAWING();
}

// A middle press in a rectangle drag, then both releases: the capture is taken and given back
// without a toolkit complaint (the rig fails the case on any).
TEST_F( ViewEndToEnd, MiddlePressDuringARectangleRaisesNoAssert ) {
	MoveTo( wxPoint( 30, 30 ) );
	sim.MouseDown( wxMOUSE_BTN_LEFT );
	Settle();
	MoveTo( wxPoint( 120, 90 ) );
	sim.MouseDown( wxMOUSE_BTN_MIDDLE );
	Settle();
	EXPECT_TRUE( tool->IsRectangleActive() );
	EXPECT_TRUE( tool->IsPanActive() );
	sim.MouseUp( wxMOUSE_BTN_MIDDLE );
	Settle();
	sim.MouseUp( wxMOUSE_BTN_LEFT );
	Settle();
	EXPECT_FALSE( tool->IsRectangleActive() );
	EXPECT_FALSE( tool->IsPanActive() );
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
}

// The free-look camera tool and the place tool made by a factory as the map pane's, in the same
// view: the real pointer, keys through XTest, and the preview as the frames show it.
class ToolsEndToEnd : public ViewEndToEnd {
protected:
	static constexpr uint64_t kCameraTool = 6024;
	static constexpr uint64_t kPlaceTool = 6025;

	void SetUp() override {
		ViewEndToEnd::SetUp();
		if ( IsSkipped() || HasFatalFailure() ) {
			return;
		}
		LoadEditorBitmaps( VString( VELMOR_ROOT_DIR "/bin/UI/Editor/" ) );
		complexTree = new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kMapComplexObjectsTree, false );
		sceneTree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
		complexTree->Hide();
		sceneTree->Hide();
		sceneTree->SetWorldMap( map );
		VComplexObjectsTreeWnd *complex = complexTree;
		VRefObjectsTreeWnd *scene = sceneTree;
		factory = VMapViewWnd::ToolFactory( [complex, scene]( uint64_t id, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) {
			if ( id == kCameraTool ) {
				return VStrongRef<VEditorMod>( new VCameraMod( std::move( w ), m.Lock() ) );
			}
			if ( id == kPlaceTool ) {
				return VStrongRef<VEditorMod>( new VPlaceObjectsMod( std::move( w ), m.Lock(), complex, scene ) );
			}
			return VStrongRef<VEditorMod>();
		} );
		source = VMsgHandler::Source( view->GetRenderingContext() );
	}
	void TearDown() override {
		ViewEndToEnd::TearDown();
		ClearEditorBitmaps();
	}
	wxPoint Pointer() const { return surface->ScreenToClient( wxGetMousePosition() ); }
	// Pixels that differ from the frame before, inside a square around a point.
	static int ChangedAround( const std::vector<Rgba> &before, const std::vector<Rgba> &after, wxPoint at, int half = 12 ) {
		return Compare( before, after, Rect{ at.x - half, at.y - half, at.x + half, at.y + half }, Rect{ 0, 0, kWidth, kHeight } ).inside;
	}

	VComplexObjectsTreeWnd *complexTree = nullptr;
	VRefObjectsTreeWnd *sceneTree = nullptr;
	VMapViewWnd::ToolFactory factory;
	VMsgHandler::Source source;
};

TEST_F( ToolsEndToEnd, TheCameraToolPinsTheRealPointerAndTurnsByItsMoves ) {
	MoveTo( wxPoint( 300, 200 ) );
	const VStrongRef<VEditorMod> look = view->SetActiveMod( true, kCameraTool, factory );
	ASSERT_TRUE( look.IsValid() );
	Settle();
	// under load the toolkit may deliver late: wait for what is awaited as well
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return Pointer() == wxPoint( 10, 10 ); }, std::chrono::seconds( 20 ) ) )
		<< Pointer().x << "," << Pointer().y;
	EXPECT_EQ( wxWindow::GetCapture(), surface );

	const VStrongRef<VCameraObj> twin( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	twin->SetEyePosition( camera->GetEyePosition() );
	twin->SetDirection( camera->GetDirection() );
	twin->SetUpDirection( camera->GetUpDirection() );
	twin->RotateYaw( 0.01f );
	twin->RotatePitch( -0.006f );
	const VVector3nrf before = camera->GetDirection();
	// the tool takes this motion and puts the pointer back, so the view's own handler may never
	// see it: what is awaited is the turn and the pointer home
	sim.MouseMove( surface->ClientToScreen( wxPoint( 15, 7 ) ) );
	AppTest::PumpUntil(
		[&] { return !( camera->GetDirection() == before ) && Pointer() == wxPoint( 10, 10 ); }, std::chrono::seconds( 20 ) );
	const VVector3nrf turned = camera->GetDirection().Normalized(), expected = twin->GetDirection().Normalized();
	EXPECT_NEAR( turned.x, expected.x, 1e-5f );
	EXPECT_NEAR( turned.y, expected.y, 1e-5f );
	EXPECT_NEAR( turned.z, expected.z, 1e-5f );
	EXPECT_EQ( Pointer(), wxPoint( 10, 10 ) ) << "the pointer is back home";

	// Print Screen released in this view asks for a screenshot through the camera; the view's next
	// frame takes the request and writes the file, so either may be what the pump finds.
	const auto screenshots = [] {
		size_t count = 0;
		std::error_code error;
		for ( const auto &entry : std::filesystem::directory_iterator( AppTest::TempRoot() / "data", error ) ) {
			count += entry.path().filename().string().rfind( "scrrenshot_", 0 ) == 0 ? 1 : 0;
		}
		return count;
	};
	const size_t shots = screenshots();
	EXPECT_EQ( camera->GetCameraFlags() & VCameraMod::kScreenshotFlag, 0u );
	sim.KeyDown( WXK_PRINT );
	sim.KeyUp( WXK_PRINT );
	EXPECT_TRUE(
		AppTest::PumpUntil( [&] { return ( camera->GetCameraFlags() & VCameraMod::kScreenshotFlag ) != 0 || screenshots() > shots; },
			std::chrono::seconds( 20 ) ) );
	camera->ClearCameraFlags( VCameraMod::kScreenshotFlag );
	const size_t afterShot = screenshots();

	// another tool: the capture goes
	view->SetActiveMod( true, VMapViewWnd::DefaultToolId, factory );
	Settle();
	EXPECT_EQ( wxWindow::GetCapture(), nullptr );
	EXPECT_FALSE( look->IsActive() );
	sim.KeyDown( WXK_PRINT );
	sim.KeyUp( WXK_PRINT );
	Settle();
	EXPECT_EQ( camera->GetCameraFlags() & VCameraMod::kScreenshotFlag, 0u );
	EXPECT_EQ( screenshots(), afterShot );
}

TEST_F( ToolsEndToEnd, ThePlacedPreviewFollowsThePointerAndAClickLeavesItDrawn ) {
	const wxTreeItemId item = complexTree->FindItemByPath( "Helpers/pathfinding_point.mdl", complexTree->GetRootItem() );
	ASSERT_TRUE( item.IsOk() );
	complexTree->SelectItem( item );
	const std::vector<Rgba> empty = NextFrame();
	const VStrongRef<VEditorMod> placing = view->SetActiveMod( true, kPlaceTool, factory );
	ASSERT_TRUE( placing.IsValid() );
	const VStrongRef<VPlaceObjectsMod> place( placing );
	ASSERT_TRUE( place->GetPreview().IsValid() );
	ASSERT_TRUE( place->GetComplexObj().IsValid() );
	world->OnMouseWheel( source, 120, 120 ); // a notch: about 26 units ahead, between the eye and the boxes
	EXPECT_GT( place->GetDistance(), 20.0f );

	const wxPoint a( 120, 110 ), b( 520, 370 );
	MoveTo( a );
	const std::vector<Rgba> atA = FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return ChangedAround( empty, pixels, a ) > 0; } );
	MoveTo( b );
	const std::vector<Rgba> atB = FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return ChangedAround( empty, pixels, b ) > 0; } );
	sim.MouseDown();
	sim.MouseUp();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return map->GetUndoCount() == 1u; }, std::chrono::seconds( 5 ) ) );
	Settle();
	EXPECT_EQ( map->GetUndoCount(), 1u );
	MoveTo( a );
	const std::vector<Rgba> placed = FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return ChangedAround( empty, pixels, a ) > 0; } );

	SKIP_PIXELS_UNLESS_DRAWING();
	EXPECT_GT( ChangedAround( empty, atA, a ), 0 );
	EXPECT_EQ( ChangedAround( empty, atA, b, 40 ), 0 );
	EXPECT_GT( ChangedAround( empty, atB, b ), 0 );
	EXPECT_EQ( ChangedAround( empty, atB, a, 40 ), 0 );
	// the instance left at b and the next preview at a
	EXPECT_GT( ChangedAround( empty, placed, a ), 0 );
	EXPECT_EQ( Compare( atB, placed, Rect{ b.x - 40, b.y - 40, b.x + 40, b.y + 40 }, Rect{ 0, 0, kWidth, kHeight } ).inside, 0 );

	// back to the default tool: the preview goes, the placed instance stays
	view->SetActiveMod( true, VMapViewWnd::DefaultToolId, factory );
	const std::vector<Rgba> after = FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return ChangedAround( empty, pixels, a ) == 0; } );
	EXPECT_EQ( ChangedAround( empty, after, a, 40 ), 0 );
	EXPECT_GT( ChangedAround( empty, after, b ), 0 );
}

// The pathfinding test tool in the same view: a navigation mesh shown in the pathfinding view,
// a start and an end clicked as a user clicks them, and the markers of the path in the frames
// that follow.
class PathfindingEndToEnd : public ViewEndToEnd {
protected:
	void SetUp() override {
		ViewEndToEnd::SetUp();
		if ( IsSkipped() || HasFatalFailure() ) {
			return;
		}
		// eight triangles in a row on z = 0, 8 long and 2 wide, each sharing an edge with the next
		const std::vector<float> corners = { 0, 0, 0, 2, 0, 0, 4, 0, 0, 6, 0, 0, 8, 0, 0, 0, 2, 0, 2, 2, 0, 4, 2, 0, 6, 2, 0, 8, 2, 0 };
		const std::vector<uint32_t> strip = { 0, 1, 5, 1, 6, 5, 1, 2, 6, 2, 7, 6, 2, 3, 7, 3, 8, 7, 3, 4, 8, 4, 9, 8 };
		std::vector<float> triangles;
		for ( const uint32_t i : strip ) {
			triangles.insert( triangles.end(), { corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2] } );
		}
		mesh = VStrongRef<VPathfindingGeometryObj>( map->CreateChildObj( VString( "Walkable" ), VPathfindingGeometryObj::ClassId() ) );
		ASSERT_TRUE( mesh.IsValid() );
		float *vertices = new float[corners.size()];
		std::copy( corners.begin(), corners.end(), vertices );
		mesh->SetVertices( uint32_t( corners.size() / 3 ), VStrongRef<float[]>( vertices ) );
		uint32_t *indices = new uint32_t[strip.size()];
		std::copy( strip.begin(), strip.end(), indices );
		ASSERT_TRUE( mesh->SetTriangles( uint32_t( strip.size() / 3 ), VStrongRef<uint32_t[]>( indices ) ) );
		mesh->UpdateBounds();
		mesh->ResetNodeMap()->Build( nullptr, 0, uint32_t( triangles.size() / 3 ), triangles.data(), 0.00001f, 0.7853982f );
		// the boxes go out of sight: the camera looks down on the strip from its near side
		for ( VStrongRef<VBasicObj> *box : { &left, &right } ) {
			VMatrixT4nrf away;
			away.Translate( VVector3nrf( 0, -100, 0 ) );
			VStrongRef<VTransformObj>( *box )->SetTransformMatrix( away );
		}
		camera->SetEyePosition( VVector3nrf( 4, -6, 9 ) );
		camera->SetDirection( VVector3nrf( 0, 7, -9 ) );
		camera->SetCameraFlags( VCameraObj::ViewMesh | VCameraObj::ViewPathfinding );
		tool.Release();
		pathTool = VStrongRef<VPathfindingTestMod>( view->SetActiveMod(
			true, VEditorId::kPathfindingTestTool, VMapViewWnd::ToolFactory( []( uint64_t, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) {
				return VStrongRef<VEditorMod>( new VPathfindingTestMod( std::move( w ), m.Lock() ) );
			} ) ) );
		ASSERT_TRUE( pathTool.IsValid() );
		map->UpdateWorldMatrices();
	}
	void TearDown() override {
		pathTool.Release();
		mesh.Release();
		ViewEndToEnd::TearDown();
	}

	// Marker-coloured pixels (the editor pack's orange) within a square around a point.
	static int OrangeAround( const std::vector<Rgba> &pixels, wxPoint at, int half ) {
		int count = 0;
		for ( int y = std::max( 0, at.y - half ); y <= std::min( kHeight - 1, at.y + half ); ++y ) {
			for ( int x = std::max( 0, at.x - half ); x <= std::min( kWidth - 1, at.x + half ); ++x ) {
				const Rgba &p = pixels[size_t( y ) * kWidth + x];
				count += p.r > 150 && p.g > 40 && p.g < p.r - 40 && p.b < p.g ? 1 : 0;
			}
		}
		return count;
	}

	VStrongRef<VPathfindingGeometryObj> mesh;
	VStrongRef<VPathfindingTestMod> pathTool;
};

TEST_F( PathfindingEndToEnd, TwoClicksMarkThePathInTheNextFrames ) {
	const VVector3nrf start( 0.7f, 1.0f, 0 ), end( 7.3f, 1.0f, 0 ), outside( 4.0f, 6.0f, 0 );
	const wxPoint startPixel = Project( start ), endPixel = Project( end ), middlePixel = Project( VVector3nrf( 4, 1, 0 ) );
	for ( const wxPoint p : { startPixel, endPixel, Project( outside ) } ) {
		ASSERT_TRUE( Rect( { 10, 10, kWidth - 11, kHeight - 11 } ).Contains( p.x, p.y ) ) << p.x << "," << p.y;
	}
	const std::vector<Rgba> before = FrameUntil( [&]( const std::vector<Rgba> & ) { return dx->GetObjectsDrawn() >= 1; } );
	EXPECT_EQ( OrangeAround( before, startPixel, 12 ) + OrangeAround( before, endPixel, 12 ), 0 );

	Click( startPixel );
	EXPECT_TRUE( pathTool->HasStart() );
	Click( endPixel );
	// the strip's path: the start, the seven edges it crosses and the end
	ASSERT_EQ( pathTool->GetMarkerCount(), 9u );

	SKIP_PIXELS_UNLESS_DRAWING();
	const std::vector<Rgba> after = FrameUntil( [&]( const std::vector<Rgba> &pixels ) {
		return OrangeAround( pixels, startPixel, 12 ) > 0 && OrangeAround( pixels, endPixel, 12 ) > 0;
	} );
	// markers at both ends and along the way; the end marker (scale 3) is the larger one
	const int atStart = OrangeAround( after, startPixel, 30 ), atEnd = OrangeAround( after, endPixel, 40 );
	EXPECT_GT( atStart, 0 );
	EXPECT_GT( atEnd, atStart );
	EXPECT_GT( OrangeAround( after, middlePixel, 30 ), 0 );
	// nothing changes away from the path
	const Rect path = Rect{ std::min( startPixel.x, endPixel.x ), std::min( startPixel.y, endPixel.y ) - 5,
		std::max( startPixel.x, endPixel.x ), std::max( startPixel.y, endPixel.y ) + 5 }
						  .Grown( 45 );
	EXPECT_EQ( Compare( before, after, Rect{ 0, 0, -1, -1 }, path ).outside, 0 );

	// the next start takes the markers away again
	Click( startPixel );
	EXPECT_EQ( pathTool->GetMarkerCount(), 0u );
	const std::vector<Rgba> cleared =
		FrameUntil( [&]( const std::vector<Rgba> &pixels ) { return OrangeAround( pixels, endPixel, 40 ) == 0; } );
	EXPECT_EQ( OrangeAround( cleared, endPixel, 40 ), 0 );
}

} // namespace
} // namespace VGE
