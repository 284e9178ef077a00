#pragma once
// Fixture of the drawing and frame tests: a rendering context on a small screen, a world map with
// a camera, materials whose shader groups hold HLSL written by the test (the same stages in every
// pass, or a fragment stage of its own per pass), boxes and quads of mesh geometry, helper models
// made in memory with the helper materials of a material pack the test fills, and the back
// buffer read through a staging copy.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "ren_context_test_util.h"

namespace VGE::RenderContextTest {

// The colour the frame tests clear the main target to.
inline constexpr float kClearBlack[4] = { 0.0f, 0.0f, 0.0f, 1.0f };

// 8-bit RGBA of one pixel.
struct Rgba {
	uint8_t r = 0, g = 0, b = 0, a = 0;
	bool operator==( const Rgba & ) const = default;
};
std::ostream &operator<<( std::ostream &out, const Rgba &pixel );

// The HLSL declarations of b0 and b2 as the shaders see them, for stages the tests write.
extern const char *const kTestShaderHeader;
// A vertex stage reading VERTEX only and placing it through b0.
extern const char *const kPositionVertexShader;
// A fragment stage writing one colour (four floats in HLSL syntax, may read b0/b2).
std::string ColourFragmentShader( const std::string &colour );

class FrameFixture : public ContextFixture {
protected:
	static constexpr uint32_t kWidth = 96;
	static constexpr uint32_t kHeight = 64;

	// clang-format off
	void					SetUp() override;
	void					TearDown() override;

	// A shader outside any pack of type code 10-14 with the text.
	VStrongRef<VShaderObj>	Shader( int32_t type, const std::string &source );
	// A material whose group holds the vertex stage and one fragment stage in every pass 0-9 and
	// 16-18; `perPass` replaces the fragment stage of the passes it names.
	VStrongRef<VMaterialObj> OwnMaterial( const std::string &fragment, uint32_t flags = 0,
										  const std::map<int32_t, std::string> &perPass = {},
										  const std::string &vertex = kPositionVertexShader );
	// The same group set on a material that exists (a pack entry).
	void					FillGroup( VMaterialObj &material, const std::string &fragment, const std::map<int32_t, std::string> &perPass,
									   const std::string &vertex );
	// An axis-aligned box of 8 corners and 12 triangles facing outward, with face-less normals
	// when asked for, at centre under parent (the map when empty).
	VStrongRef<VMGeometryObj> Box( const VVector3nrf &centre, const VVector3nrf &half, VStrongRef<VMaterialObj> material,
								   VStrongRef<VBasicObj> parent = VStrongRef<VBasicObj>() );
	// A unit quad -0.5..0.5 in x and y at z = 0 (two triangles), at the origin.
	VStrongRef<VMGeometryObj> Quad( VStrongRef<VMaterialObj> material );
	// A helper model in memory: a complex object holding one geometry child "Quad".
	VStrongRef<VComplexObj>	HelperModel( VStrongRef<VMGeometryObj> geometry );
	// The helper data the build writes (shaders, models, materials) copied into the root, and a
	// new context that loads its helper models from there; false when the build wrote none.
	bool					InstallBuildHelperData();
	// The helper material pack at "/data/Helpers/Helpers.mtp" with the six helper entries.
	VStrongRef<VMaterialObjPack> HelperPack();

	// No level-3 log line so far; the lines are printed when there are some.
	void					ExpectNoErrors();
	// The camera at eye looking at target (up z), with the flags, its world matrix updated.
	void					AimCamera( const VVector3nrf &eye, const VVector3nrf &target, uint32_t flags );
	// Frames until `done` holds after one (the world's queues run between frames); false after
	// 200 frames.
	bool					FramesUntil( const std::function<bool()> &done );
	// Binds the main target, clears it to black and runs `draw` until the objects it drew number
	// `objects` (queues run between rounds); false after 200 rounds.
	bool					DrawUntil( const std::function<void()> &draw, uint64_t objects );
	uint64_t				DrawCounted( const std::function<void()> &draw );   // objects drawn by one call
	void					BindAndClearMain( const float rgba[4] );

	// The back buffer (or any 8-bit RGBA texture) row by row.
	std::vector<Rgba>		ReadPixels( ID3D11Texture2D *texture, uint32_t width, uint32_t height );
	std::vector<Rgba>		ReadBackBuffer();
	// clang-format on
	Rgba At( const std::vector<Rgba> &pixels, uint32_t x, uint32_t y, uint32_t width = kWidth ) const {
		const size_t index = size_t( y ) * width + x;
		if ( index >= pixels.size() ) {
			ADD_FAILURE() << "pixel " << x << "," << y << " outside the picture";
			return Rgba{};
		}
		return pixels[index];
	}

	// clang-format off
	VStrongRef<VWorldMap>	map;
	VStrongRef<VCameraObj>	camera;
};
// clang-format on

} // namespace VGE::RenderContextTest
