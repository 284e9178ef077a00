// The debug view with the helper data the build writes: the screen in three by three labelled
// tiles parted by grey lines, each showing one image the frame is built from (the scene, its
// depth, normals from that depth, the G-buffer's albedo and normals, the SSAO occlusion, the
// light accumulation and the shadow map), and empty tiles for the stages a frame did not draw,
// also right after a frame that did draw them.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/scene/vdirectionallightobj.h"
#include "ren_scene_test_util.h"

namespace VGE::RenderContextTest {
namespace {

constexpr uint32_t kDebugView = DX11_EffectChain::kDebugFlag;
constexpr uint8_t kSeparator = 51; // the lines' grey, 0.2

// clang-format off
enum Tile {
	SceneTile, DepthTile, NormalsTile, AlbedoTile, GBufferNormalsTile, SsaoTile, LightDiffuseTile, LightSpecularTile, ShadowMapTile,
	TileCount
};
// clang-format on
const char *const kTileNames[TileCount] = { "scene", "depth", "normals from depth", "G-buffer albedo", "G-buffer normals", "SSAO",
	"light diffuse", "light specular", "shadow map" };

// Where a tile lies on the 96 x 64 screen: columns of 32 pixels, rows of 22, 21 and 21 (a tile
// starts at a third of the screen rounded up).
struct TileArea {
	uint32_t x0, y0, x1, y1; // x1, y1 exclusive
};
TileArea TileBox( int tile, uint32_t width, uint32_t height ) {
	const uint32_t column = uint32_t( tile % 3 ), row = uint32_t( tile / 3 );
	const auto start = []( uint32_t index, uint32_t size ) { return ( index * size + 2 ) / 3; };
	return { start( column, width ), start( row, height ), start( column + 1, width ), start( row + 1, height ) };
}

class DebugView : public SceneFixture {
protected:
	// The plane under a cube, lit by a slanted sun that casts shadows onto the plane.
	void SetUp() override {
		SceneFixture::SetUp();
		ASSERT_TRUE( hasHelperData ) << "the build writes the helper data";
		Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
		Cube( { 0.0f, 0.0f, 0.75f }, 1.5f, Generated( 0.3f, 0.5f, 0.9f, true ) );
		sun = Light<VDirectionalLightObj>( { -4.0f, -3.5f, 5.75f }, { 4.0f, 3.5f, -5.0f }, true );
	}
	void TearDown() override {
		sun.Release();
		SceneFixture::TearDown();
	}

	// Frames with the flags until two in a row show the same picture (every helper's stages
	// built), then that picture.
	std::vector<Rgba> Steady( uint32_t flags ) {
		AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, flags );
		std::vector<Rgba> last;
		std::vector<Rgba> now;
		int same = 0;
		EXPECT_TRUE( FramesUntil( [&]() {
			last = std::move( now );
			now = ReadBackBuffer();
			same = now == last ? same + 1 : 0;
			return dx->GetObjectsDrawn() >= 2 && same >= 3;
		} ) )
			<< "the picture did not settle";
		return now;
	}

	// The tile's pixels below its label (the label's box ends 12 pixels down at this size),
	// inside its lines.
	std::vector<Rgba> Content( const std::vector<Rgba> &pixels, int tile ) {
		const TileArea box = TileBox( tile, kWidth, kHeight );
		std::vector<Rgba> content;
		for ( uint32_t y = box.y0 + 12; y + 1 < box.y1; ++y ) {
			for ( uint32_t x = box.x0 + 1; x + 1 < box.x1; ++x ) {
				content.push_back( At( pixels, x, y ) );
			}
		}
		return content;
	}
	static size_t Count( const std::vector<Rgba> &pixels, bool ( *test )( const Rgba & ) ) {
		return size_t( std::count_if( pixels.begin(), pixels.end(), test ) );
	}
	static bool IsBlack( const Rgba &p ) { return p.r <= 2 && p.g <= 2 && p.b <= 2; }

	VStrongRef<VDirectionalLightObj> sun;
};

// Deferred with SSAO and a shadow-casting sun: every tile shows its image, the scene tile the
// frame without the view scaled down.
TEST_F( DebugView, EveryTileShowsItsImage ) {
	const uint32_t deferred = VCameraObj::ViewMesh | VCameraObj::Deferred | VCameraObj::SSAO;
	const std::vector<Rgba> plain = Steady( deferred );
	const std::vector<Rgba> tiles = Steady( deferred | kDebugView );

	// the lines: the last column and row of a tile and the first of the next, full length
	for ( const uint32_t x : { 31u, 32u, 63u, 64u } ) {
		for ( uint32_t y = 0; y < kHeight; ++y ) {
			ASSERT_EQ( At( tiles, x, y ), ( Rgba{ kSeparator, kSeparator, kSeparator, At( tiles, x, y ).a } ) ) << x << "," << y;
		}
	}
	for ( const uint32_t y : { 21u, 22u, 42u, 43u } ) {
		for ( uint32_t x = 0; x < kWidth; ++x ) {
			ASSERT_EQ( At( tiles, x, y ), ( Rgba{ kSeparator, kSeparator, kSeparator, At( tiles, x, y ).a } ) ) << x << "," << y;
		}
	}
	// a label of white glyph pixels in the top left corner of every tile
	for ( int tile = 0; tile < TileCount; ++tile ) {
		const TileArea box = TileBox( tile, kWidth, kHeight );
		size_t white = 0;
		for ( uint32_t y = box.y0 + 3; y < box.y0 + 10; ++y ) {
			for ( uint32_t x = box.x0 + 3; x + 1 < box.x1; ++x ) {
				white += At( tiles, x, y ) == Rgba{ 255, 255, 255, At( tiles, x, y ).a } ? 1 : 0;
			}
		}
		EXPECT_GE( white, 8u ) << kTileNames[tile];
	}

	// The scene tile: each pixel is one of the plain frame's pixels around the place it scales
	// down from.
	const TileArea scene = TileBox( SceneTile, kWidth, kHeight );
	size_t unlike = 0;
	for ( uint32_t y = 12; y + 1 < scene.y1; ++y ) {
		for ( uint32_t x = 1; x + 1 < scene.x1; ++x ) {
			const Rgba shown = At( tiles, x, y );
			bool found = false;
			const uint32_t sx = x * kWidth / scene.x1, sy = y * kHeight / scene.y1;
			for ( uint32_t v = sy; v < std::min( sy + 4, kHeight ) && !found; ++v ) {
				for ( uint32_t u = sx; u < std::min( sx + 4, kWidth ) && !found; ++u ) {
					const Rgba p = At( plain, u, v );
					found = std::abs( p.r - shown.r ) <= 1 && std::abs( p.g - shown.g ) <= 1 && std::abs( p.b - shown.b ) <= 1;
				}
			}
			unlike += found ? 0 : 1;
		}
	}
	EXPECT_EQ( unlike, 0u ) << "scene tile pixels found nowhere near their place in the frame";

	// The depth: the plane grows darker towards the top of the tile, away from the eye; the
	// cube, nearer than the plane behind it, is lighter.
	const TileArea depth = TileBox( DepthTile, kWidth, kHeight );
	const auto grey = [&]( uint32_t x, uint32_t y ) { return int( At( tiles, depth.x0 + x, depth.y0 + y ).r ); };
	EXPECT_GT( grey( 2, 20 ), grey( 2, 13 ) + 10 ) << "the plane's left edge, near and far";
	EXPECT_GT( grey( 29, 20 ), grey( 29, 13 ) + 10 ) << "the plane's right edge, near and far";
	for ( const Rgba &p : Content( tiles, DepthTile ) ) {
		EXPECT_TRUE( p.r == p.g && p.g == p.b ) << p;
	}

	// Normals: the plane faces up and towards the eye that looks down on it, so green and blue
	// are high and red is middling; the G-buffer's world normal of the plane is straight up, blue.
	const auto planeNormal = []( const Rgba &p ) { return p.r >= 108 && p.r <= 148 && p.g >= 180 && p.b >= 150; };
	const auto worldUp = []( const Rgba &p ) { return p.r >= 120 && p.r <= 136 && p.g >= 120 && p.g <= 136 && p.b >= 250; };
	EXPECT_GE( Count( Content( tiles, NormalsTile ), planeNormal ), 60u );
	EXPECT_GE( Count( Content( tiles, GBufferNormalsTile ), worldUp ), 60u );
	// The albedo: the plane's grey and the cube's blue, unlit.
	EXPECT_GE(
		Count( Content( tiles, AlbedoTile ), []( const Rgba &p ) { return p.r == p.g && p.g == p.b && p.r >= 200 && p.r <= 208; } ), 60u );
	EXPECT_GE( Count( Content( tiles, AlbedoTile ), []( const Rgba &p ) { return p.r <= 80 && p.b >= 225; } ), 4u );
	// SSAO's open surfaces are white; the sun's diffuse light lands on the plane; the shadow
	// map holds the cube nearer the sun than the plane around it, so it shows lighter.
	EXPECT_GE( Count( Content( tiles, SsaoTile ), []( const Rgba &p ) { return p.r >= 250; } ), 60u );
	EXPECT_GE( Count( Content( tiles, LightDiffuseTile ), []( const Rgba &p ) { return p.r >= 100; } ), 60u );
	const std::vector<Rgba> shadow = Content( tiles, ShadowMapTile );
	const auto [darkest, lightest] =
		std::minmax_element( shadow.begin(), shadow.end(), []( const Rgba &a, const Rgba &b ) { return a.r < b.r; } );
	EXPECT_GE( int( lightest->r ) - int( darkest->r ), 60 ) << "no depth range in the shadow map";
	EXPECT_GT( darkest->r, 2 ) << "the plane covers the shadow map's view";
	ExpectNoErrors();
}

// A forward frame without SSAO and with a sun that casts no shadow, right after a frame that
// drew all of them: the tiles of the stages it left out are empty, the others still shown; and
// the view goes again with its flag.
TEST_F( DebugView, StagesTheFrameLeftOutShowEmpty ) {
	Steady( VCameraObj::ViewMesh | VCameraObj::Deferred | VCameraObj::SSAO | kDebugView );
	sun->ClearLightFlags( VLightObj::CastsShadows );
	const std::vector<Rgba> tiles = Steady( VCameraObj::ViewMesh | kDebugView );
	for ( const Tile tile : { AlbedoTile, GBufferNormalsTile, SsaoTile, LightDiffuseTile, LightSpecularTile, ShadowMapTile } ) {
		const std::vector<Rgba> content = Content( tiles, tile );
		EXPECT_EQ( Count( content, IsBlack ), content.size() ) << kTileNames[tile];
	}
	for ( const Tile tile : { SceneTile, DepthTile, NormalsTile } ) {
		const std::vector<Rgba> content = Content( tiles, tile );
		EXPECT_LT( Count( content, IsBlack ), content.size() / 4 ) << kTileNames[tile];
	}
	// without the flag the picture is the scene again, no line across it
	const std::vector<Rgba> plain = Steady( VCameraObj::ViewMesh );
	size_t lines = 0;
	for ( uint32_t y = 0; y < kHeight; ++y ) {
		lines += At( plain, kWidth / 3, y ) == Rgba{ kSeparator, kSeparator, kSeparator, At( plain, kWidth / 3, y ).a } ? 1 : 0;
	}
	EXPECT_LT( lines, kHeight / 2 );
	ExpectNoErrors();
}

} // namespace
} // namespace VGE::RenderContextTest
