// Picking by colour through a rendering context on a 96 x 64 screen: clicks on an opaque object,
// on a transparent one (decoded from the green channel), on nothing; the row a click reads;
// rectangles dragged either way, of width 0 and over a big object; the camera's view flags; a
// read-back that cannot be made; and the size change a pick must leave to the next frame.
#include <d3dgl.h>

#include <cstring>
#include <set>

#include "ren_frame_test_util.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderContextTest {
namespace {

using PickResult = VRenderingContext::PickResult;
using PickRect = VRenderingContext::PickRect;

class PickTest : public FrameFixture {
protected:
	void SetUp() override {
		FrameFixture::SetUp();
		// a unit direction: the camera's matrix scales its view axis by the direction's length
		camera->SetDirection( VVector3nrf( 0.0f, 1.0f, 0.0f ) );
		camera->SetFov( 0.6f );
		camera->UpdateWorldMatrices();
		// the pick pass writes the pick colour; the others a colour of their own
		const std::map<int32_t, std::string> pick = { { 18, ColourFragmentShader( "float4( pickColor.rgb, 1.0 )" ) } };
		opaque = OwnMaterial( ColourFragmentShader( "float4( 1.0, 0.5, 0.25, 1.0 )" ), 0, pick );
		transparent = OwnMaterial( ColourFragmentShader( "float4( 0.25, 1.0, 0.5, 0.5 )" ), VMaterialObj::Flag_Transparent, pick );
	}
	void TearDown() override {
		d3dgl::ClearCreateFailuresForTest();
		opaque.Release();
		transparent.Release();
		FrameFixture::TearDown();
	}
	// Frames until every object of the map draws, so the picks find them registered.
	void Ready( uint64_t objects ) {
		ASSERT_TRUE( FramesUntil( [&] { return dx->GetObjectsDrawn() == objects; } ) ) << objects;
	}
	// Where a world point shows in the window (pixels, origin top left).
	VMsgPoint ScreenOf( const VVector3nrf &point ) {
		camera->SetViewSize( dx->GetScreenWidth(), dx->GetScreenHeight(), dx->GetAspectRatio() );
		const VMatrixT4nrf view = camera->GetWorldMatrix(), projection = camera->GetProjectionMatrix();
		const float in[4] = { point.x, point.y, point.z, 1.0f };
		float eye[4] = {}, clip[4] = {};
		for ( int column = 0; column < 4; ++column ) {
			for ( int row = 0; row < 4; ++row ) {
				eye[column] += in[row] * view[row * 4 + column];
			}
		}
		for ( int column = 0; column < 4; ++column ) {
			for ( int row = 0; row < 4; ++row ) {
				clip[column] += eye[row] * projection[row * 4 + column];
			}
		}
		return VMsgPoint{ int32_t( ( clip[0] / clip[3] + 1.0f ) * 0.5f * dx->GetScreenWidth() ),
			int32_t( ( 1.0f - clip[1] / clip[3] ) * 0.5f * dx->GetScreenHeight() ) };
	}
	VWeakRef<VBasicObj> Click( VMsgPoint at ) { return Click( at.x, at.y ); }
	VWeakRef<VBasicObj> Click( int32_t x, int32_t y ) {
		return dx->PickObject( VStrongRef<VBasicObj>( map ), camera, VMsgPoint{ x, y }, VRenderingContext::SceneFilter() );
	}
	std::set<VBasicObj *> Drag( PickRect rect ) {
		PickResult result;
		result.PushBack( VWeakRef<VBasicObj>( map ) ); // cleared first
		dx->PickObjectsInRect( VStrongRef<VBasicObj>( map ), camera, result, rect, VRenderingContext::SceneFilter() );
		std::set<VBasicObj *> objects;
		for ( const auto *node = result.GetFirst(); node != nullptr; node = node->next ) {
			const VStrongRef<VBasicObj> object = node->value.Lock();
			EXPECT_TRUE( object.IsValid() );
			EXPECT_TRUE( objects.insert( object.Get() ).second ) << "an object listed twice";
		}
		return objects;
	}
	static bool Is( const VWeakRef<VBasicObj> &picked, const VStrongRef<VMGeometryObj> &object ) {
		return picked.Lock().Get() == static_cast<VBasicObj *>( object.Get() );
	}
	// The 1 x 1 pick target's texel after the last click.
	std::vector<float> SmallPickTexel() {
		const DX11_RenderingContext::ColorTargetRef target = dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPickSmall );
		std::vector<float> texel( 4, -1.0f );
		if ( target.IsValid() ) {
			const std::vector<uint8_t> bytes =
				RenderGpuTest::ReadTextureLevel( dx->GetDevice(), dx->GetDeviceContext(), target->GetColorTexture(), 0, 16, 1 );
			if ( bytes.size() == 16 ) {
				std::memcpy( texel.data(), bytes.data(), 16 );
			}
		}
		return texel;
	}

	VStrongRef<VMaterialObj> opaque;
	VStrongRef<VMaterialObj> transparent;
};

TEST_F( PickTest, ClicksFindTheOpaqueObjectTheSecondTransparentOneOrNothing ) {
	// left an opaque box; right two transparent boxes on one ray from the eye, the farther one
	// larger (it shows around the near one) and sorted first
	const VStrongRef<VMGeometryObj> left = Box( VVector3nrf( -1.5f, 0.0f, 0.0f ), VVector3nrf( 0.5f, 0.5f, 0.5f ), opaque );
	const VStrongRef<VMGeometryObj> far = Box( VVector3nrf( 2.0f, 2.0f, -0.8f ), VVector3nrf( 0.9f, 0.4f, 0.9f ), transparent );
	const VStrongRef<VMGeometryObj> near = Box( VVector3nrf( 1.5f, 0.0f, -0.6f ), VVector3nrf( 0.3f, 0.3f, 0.3f ), transparent );
	Ready( 3 );
	EXPECT_TRUE( Is( Click( ScreenOf( VVector3nrf( -1.5f, 0.0f, 0.0f ) ) ), left ) );
	EXPECT_FALSE( Click( ScreenOf( VVector3nrf( 0.0f, 0.0f, 0.0f ) ) ).Lock().IsValid() ) << "between the boxes: nothing";
	EXPECT_FALSE( Click( 2, 2 ).Lock().IsValid() );
	// the near transparent box is second in its list, where both are in the pick's view: its
	// pick texel is (0, 2) exactly (the alpha blend of transparent objects leaves alpha 0)
	EXPECT_TRUE( Is( Click( ScreenOf( VVector3nrf( 1.5f, 0.0f, -0.6f ) ) ), near ) );
	const std::vector<float> texel = SmallPickTexel();
	EXPECT_EQ( texel[0], 0.0f );
	EXPECT_EQ( texel[1], 2.0f );
	// the far box where it shows beside the near one; alone in that pick's list, it is first
	EXPECT_TRUE( Is( Click( ScreenOf( VVector3nrf( 2.7f, 2.0f, -0.8f ) ) ), far ) );
	EXPECT_EQ( SmallPickTexel()[1], 1.0f );
}

TEST_F( PickTest, AClickReadsTheRowOneAboveTheWindowRow ) {
	const VStrongRef<VMGeometryObj> box = Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 1.0f, 0.5f, 1.0f ), opaque );
	Ready( 1 );
	dx->RenderFrame( map, camera );
	// the box's first row from the top in the middle column, as the frame drew it
	const std::vector<Rgba> frame = ReadBackBuffer();
	const Rgba background = At( frame, 0, 0 );
	int32_t top = -1;
	for ( uint32_t y = 0; y < kHeight && top < 0; ++y ) {
		top = At( frame, 48, y ) != background ? int32_t( y ) : -1;
	}
	ASSERT_GT( top, 2 );
	// a click at window row y reads row H - y - 2 from the bottom: the row below y
	EXPECT_TRUE( Is( Click( 48, top - 1 ), box ) );
	EXPECT_FALSE( Click( 48, top - 2 ).Lock().IsValid() );
}

TEST_F( PickTest, RectanglesPickTheSameSetEitherWayEachObjectOnce ) {
	const VStrongRef<VMGeometryObj> left = Box( VVector3nrf( -1.5f, 0.0f, 0.0f ), VVector3nrf( 0.5f, 0.5f, 0.5f ), opaque );
	const VStrongRef<VMGeometryObj> middle = Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 0.5f, 0.5f, 0.5f ), transparent );
	const VStrongRef<VMGeometryObj> right = Box( VVector3nrf( 1.5f, 0.0f, 0.0f ), VVector3nrf( 0.5f, 0.5f, 0.5f ), opaque );
	Ready( 3 );
	const std::set<VBasicObj *> leftTwo = { left.Get(), middle.Get() };
	const VMsgPoint l = ScreenOf( VVector3nrf( -1.5f, 0.0f, 0.0f ) ), m = ScreenOf( VVector3nrf( 0.0f, 0.0f, 0.0f ) );
	const VMsgPoint gap = ScreenOf( VVector3nrf( -0.75f, 0.0f, 0.0f ) );
	const int32_t width = m.x - l.x + 4, height = 6;
	struct Case {
		const char *what;
		PickRect rect;
		std::set<VBasicObj *> expected;
	};
	const Case cases[] = {
		{ "down and right", { l.x - 2, l.y - 3, width, height }, leftTwo },
		{ "up and left", { l.x - 2 + width, l.y - 3 + height, -width, -height }, leftTwo },
		{ "up and right", { l.x - 2, l.y - 3 + height, width, -height }, leftTwo },
		{ "the whole view", { 0, 0, 96, 64 }, { left.Get(), middle.Get(), right.Get() } },
		{ "width and height 0 on the middle", { m.x, m.y, 0, 0 }, { middle.Get() } },
		{ "width 0 between the boxes", { gap.x, gap.y - 5, 0, 10 }, {} },
		{ "above everything", { 0, 0, 96, 8 }, {} },
	};
	for ( const Case &c : cases ) {
		EXPECT_EQ( Drag( c.rect ), c.expected ) << c.what;
	}
}

TEST_F( PickTest, TheCameraViewFlagsDecideWhatCanBePicked ) {
	const VStrongRef<VMGeometryObj> box = Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 1.0f, 1.0f, 1.0f ), opaque );
	Ready( 1 );
	const PickRect all = { 0, 0, 96, 64 };
	for ( const uint32_t flags : { uint32_t( VCameraObj::ViewMesh ), uint32_t( VCameraObj::ViewMeshWireframe ) } ) {
		camera->ClearCameraFlags( 0xFFFFFFFFu );
		camera->SetCameraFlags( flags );
		EXPECT_TRUE( Is( Click( 48, 32 ), box ) ) << flags;
		EXPECT_EQ( Drag( all ).size(), 1u ) << flags;
	}
	// the normals view answers a click only; no view flag, nothing
	camera->ClearCameraFlags( 0xFFFFFFFFu );
	camera->SetCameraFlags( VCameraObj::ViewNormal );
	EXPECT_TRUE( Is( Click( 48, 32 ), box ) );
	EXPECT_TRUE( Drag( all ).empty() );
	camera->ClearCameraFlags( 0xFFFFFFFFu );
	camera->SetCameraFlags( VCameraObj::ViewPathfinding | VCameraObj::ViewShadow );
	EXPECT_FALSE( Click( 48, 32 ).Lock().IsValid() );
	EXPECT_TRUE( Drag( all ).empty() );
	// a filter that takes nothing, or no map
	EXPECT_FALSE(
		dx->PickObject( VStrongRef<VBasicObj>(), camera, VMsgPoint{ 48, 32 }, VRenderingContext::SceneFilter() ).Lock().IsValid() );
}

TEST_F( PickTest, AReadBackThatCannotBeMadeOrMappedPicksNothing ) {
	const VStrongRef<VMGeometryObj> box = Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 1.0f, 1.0f, 1.0f ), opaque );
	Ready( 1 );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::StagingTexture2D );
	EXPECT_FALSE( Click( 48, 32 ).Lock().IsValid() );
	d3dgl::FailNextMapForTest( D3D11_MAP_READ );
	EXPECT_TRUE( Drag( { 0, 0, 96, 64 } ).empty() );
	// the failures were used up: the next picks find the box
	EXPECT_TRUE( Is( Click( 48, 32 ), box ) );
	EXPECT_EQ( Drag( { 0, 0, 96, 64 } ).size(), 1u );
}

TEST_F( PickTest, APickBetweenASizeChangeAndTheNextFrameLeavesTheResizeToTheFrame ) {
	const VStrongRef<VMGeometryObj> box = Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 1.0f, 1.0f, 1.0f ), opaque );
	Ready( 1 );
	dx->SetScreenSize( 80.0f, 48.0f );
	ASSERT_TRUE( dx->HasSizeChanged() );
	EXPECT_TRUE( Is( Click( 40, 24 ), box ) );
	PickResult result;
	dx->PickObjectsInRect( VStrongRef<VBasicObj>( map ), camera, result, { 0, 0, 80, 48 }, VRenderingContext::SceneFilter() );
	EXPECT_TRUE( dx->HasSizeChanged() ) << "only the frame's resize clears the flag";
	map->UpdateWorldMatrices();
	dx->RenderFrame( map, camera );
	EXPECT_FALSE( dx->HasSizeChanged() );
	D3D11_TEXTURE2D_DESC desc = {};
	ASSERT_NE( dx->GetMainTarget()->GetColorTexture(), nullptr );
	dx->GetMainTarget()->GetColorTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Width, 80u );
	EXPECT_EQ( desc.Height, 48u );
	ID3D11Texture2D *back = nullptr;
	ASSERT_EQ( dx->GetSwapChain()->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ), S_OK );
	back->GetDesc( &desc );
	back->Release();
	EXPECT_EQ( desc.Width, 80u );
	EXPECT_EQ( desc.Height, 48u );
}

} // namespace
} // namespace VGE::RenderContextTest
