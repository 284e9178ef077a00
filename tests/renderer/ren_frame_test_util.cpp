/*
 * Builds small scenes, renders them through a rendering context and reads the result back, so
 * tests can compare pixels and draw counts. SetUp leaves a map, a camera and a main target that
 * one frame has already made. Materials get their shader group from HLSL text, and the geometry
 * that carries them is either attached to the map or drawn directly by the test. A draw may not
 * succeed at once, so the two waiting loops alternate between drawing and draining the world's
 * queues, up to 200 rounds.
 */
#include "ren_frame_test_util.h"

#include <cmath>
#include <filesystem>
#include <ostream>

#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vshadernames.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderContextTest {

using GeometryTest::MakeArray;

// The casts make the channels print as numbers; a uint8_t goes to a stream as a character, so 65
// would show as "A".
std::ostream &operator<<( std::ostream &out, const Rgba &pixel ) {
	return out << "(" << int( pixel.r ) << ", " << int( pixel.g ) << ", " << int( pixel.b ) << ", " << int( pixel.a ) << ")";
}

// Field order matters, as HLSL packs into 16-byte registers. In b0 the four matrices take 256
// bytes, eye and eyeUnused fill the next 16, and pickColor starts at 272. A LightRecord is 80
// bytes without holes, since each float3 follows a single 4-byte value; the array starts at 32,
// after the four uints and ambient.
const char *const kTestShaderHeader = R"(
cbuffer Global : register( b0 ) {
	row_major float4x4 projection;
	row_major float4x4 view;
	row_major float4x4 world;
	row_major float4x4 worldInverse;
	float3 eye;
	float eyeUnused;
	float4 pickColor;
	float4 tessellation;
};
struct LightRecord {
	uint kind;
	float3 position;
	float range;
	float3 direction;
	float spotPower;
	float3 attenuation;
	float4 diffuse;
	float4 specular;
};
cbuffer Lights : register( b2 ) {
	uint lightCount;
	uint shadowIndex;
	uint2 lightsUnused;
	float4 ambient;
	LightRecord lights[50];
};
)";

// The position is a row vector on the left of each mul, so it passes through world, view and
// projection in that order.
const char *const kPositionVertexShader = R"(
float4 main( float3 position : VERTEX ) : SV_Position {
	return mul( mul( mul( float4( position, 1.0 ), world ), view ), projection );
}
)";

// The text is pasted in unchecked as an expression: "float4( 1, 0, 0, 1 )" becomes "return float4(
// 1, 0, 0, 1 );". A mistake in it shows only when the HLSL is compiled.
std::string ColourFragmentShader( const std::string &colour ) {
	return "float4 main( float4 position : SV_Position ) : SV_Target {\n\treturn " + colour + ";\n}\n";
}

void FrameFixture::SetUp() {
	ContextFixture::SetUp();
	ASSERT_NE( MakeContext(), nullptr );
	Drain();
	Lines( 3 ); // the helper models are not there
	// Set before the first frame, which makes the targets; ReadBackBuffer later takes its picture
	// size from the same values.
	dx->SetScreenSize( float( kWidth ), float( kHeight ) );
	map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/maps/frame.vmp" ) ) );
	camera.Reset( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh );
	// the first frame makes the targets
	dx->RenderFrame( map, camera );
	ASSERT_NE( dx->GetMainTarget()->GetColorTexture(), nullptr );
	// The frame above belongs to the fixture, so a test's own count starts at zero.
	recorder->renders = 0;
}

// Camera and map go in the reverse order of their creation, before the base fixture takes down
// what they were made with.
void FrameFixture::TearDown() {
	camera.Release();
	map.Release();
	ContextFixture::TearDown();
}

VStrongRef<VShaderObj> FrameFixture::Shader( int32_t type, const std::string &source ) {
	VStrongRef<VShaderObj> shader( new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	shader->SetShaderType( type );
	shader->SetSource( VString( ( std::string( kTestShaderHeader ) + source ).c_str() ) );
	return shader;
}

// Stays void because ASSERT_TRUE returns from it. On a missing group the caller carries on with a
// material that has no shaders, and the test is marked failed.
void FrameFixture::FillGroup(
	VMaterialObj &material, const std::string &fragment, const std::map<int32_t, std::string> &perPass, const std::string &vertex ) {
	const VStrongRef<VShaderGroupObj> group = material.GetShaderGroup();
	ASSERT_TRUE( group.IsValid() );
	const VStrongRef<VShaderObj> vs = Shader( 10, vertex );
	const VStrongRef<VShaderObj> fs = Shader( 14, fragment );
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		// These passes get no shaders, so a perPass entry for one of them, say 12, has no effect.
		if ( pass >= 10 && pass <= 15 ) {
			continue;
		}
		// The stage slot is the type code minus 10: type 10 goes to slot 0 and type 14 to slot 4.
		// One vertex shader object serves all the filled passes, and passes without an entry in
		// perPass share one fragment shader too.
		group->SetShader( pass, 0, vs );
		const auto own = perPass.find( pass );
		group->SetShader( pass, 4, own == perPass.end() ? fs : Shader( 14, own->second ) );
	}
}

VStrongRef<VMaterialObj> FrameFixture::OwnMaterial(
	const std::string &fragment, uint32_t flags, const std::map<int32_t, std::string> &perPass, const std::string &vertex ) {
	VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	// Zero keeps the flags a new material starts with instead of overwriting them.
	if ( flags != 0 ) {
		material->SetFlags( flags );
	}
	FillGroup( *material, fragment, perPass, vertex );
	return material;
}

VStrongRef<VMGeometryObj> FrameFixture::Box(
	const VVector3nrf &centre, const VVector3nrf &half, VStrongRef<VMaterialObj> material, VStrongRef<VBasicObj> parent ) {
	const VStrongRef<VMGeometryObj> box( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
	std::vector<float> corners;
	for ( int c = 0; c < 8; ++c ) {
		// The low three bits of c pick the signs of x, y and z: corner 5 (binary 101) is +x, -y,
		// +z. The triangle indices rely on this numbering; 0, 2, 1 faces -z, for example.
		corners.insert( corners.end(), { ( c & 1 ) ? half.x : -half.x, ( c & 2 ) ? half.y : -half.y, ( c & 4 ) ? half.z : -half.z } );
	}
	// two triangles per face, counter-clockwise seen from outside
	const std::vector<uint32_t> triangles = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1,
		3, 5, 3, 7, 5 };
	box->SetVertices( 8, MakeArray( corners ) );
	EXPECT_TRUE( box->SetTriangles( 12, MakeArray( triangles ) ) );
	box->UpdateBounds();
	VMatrixT4nrf at;
	at.Translate( centre );
	box->SetTransformMatrix( at );
	box->SetMaterial( material );
	const VStrongRef<VBasicObj> owner = parent.IsValid() ? parent : VStrongRef<VBasicObj>( map );
	EXPECT_TRUE( owner->AddChildObj( VStrongRef<VBasicObj>( box ) ) );
	// Runs after the box is attached, so its world matrix takes in the parent's.
	owner->UpdateWorldMatrices();
	return box;
}

// Attached to nothing, so it updates its own world matrix; a test draws it directly or hands it to
// HelperModel. Both triangles run counter-clockwise seen from +z.
VStrongRef<VMGeometryObj> FrameFixture::Quad( VStrongRef<VMaterialObj> material ) {
	const VStrongRef<VMGeometryObj> quad( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
	quad->SetVertices( 4, MakeArray<float>( { -0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0 } ) );
	EXPECT_TRUE( quad->SetTriangles( 2, MakeArray<uint32_t>( { 0, 1, 2, 2, 1, 3 } ) ) );
	quad->UpdateBounds();
	quad->SetMaterial( material );
	quad->UpdateWorldMatrices();
	return quad;
}

// Renames the caller's geometry itself, not a copy.
VStrongRef<VComplexObj> FrameFixture::HelperModel( VStrongRef<VMGeometryObj> geometry ) {
	VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ) ) );
	geometry->SetName( VString( "Quad" ) );
	EXPECT_TRUE( model->AddChildObj( VStrongRef<VBasicObj>( geometry ) ) );
	return model;
}

bool FrameFixture::InstallBuildHelperData() {
	const std::filesystem::path helpers = std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers";
	std::filesystem::create_directories( root.Path() / "data/Helpers" );
	// Takes only the regular files directly in the folder; subfolders are not copied.
	for ( const auto &entry : std::filesystem::directory_iterator( helpers ) ) {
		if ( entry.is_regular_file() ) {
			std::filesystem::copy_file(
				entry.path(), root.Path() / "data/Helpers" / entry.path().filename(), std::filesystem::copy_options::overwrite_existing );
		}
	}
	if ( !std::filesystem::exists( root.Path() / "data/Helpers/Helpers.mtp" ) ||
		 !std::filesystem::exists( root.Path() / "data/Helpers/bounding_box.mdl" ) ) {
		return false;
	}
	// the context asked for its helper models before the files were there
	ReleaseContext();
	if ( MakeContext() == nullptr ) {
		return false;
	}
	// The new context has not been given the screen size that SetUp set on the old one. A main
	// target fetched before this call belongs to the old context and must be fetched again.
	dx->SetScreenSize( float( kWidth ), float( kHeight ) );
	Drain();
	return true;
}

VStrongRef<VMaterialObjPack> FrameFixture::HelperPack() {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	VStrongRef<VMaterialObjPack> pack =
		world->CreateMaterialObjPack( VString( "/data/Helpers/Helpers.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	EXPECT_TRUE( pack.IsValid() );
	if ( pack.IsValid() ) {
		for ( const char *name :
			{ "DefOmniLight", "DefSpotLight", "shadowHelper", "DefAmbientLight", "DefDirectionalLight", "DefLightProcess" } ) {
			// Each entry is made with an empty file reference, so no pack data has to be on disk;
			// a test gives it shaders through FillGroup.
			EXPECT_TRUE( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ).IsValid() ) << name;
		}
	}
	Drain();
	return pack;
}

void FrameFixture::ExpectNoErrors() {
	std::string text;
	for ( const std::string &line : Lines( 3 ) ) {
		text += line + "\n";
	}
	EXPECT_TRUE( text.empty() ) << text;
}

void FrameFixture::AimCamera( const VVector3nrf &eye, const VVector3nrf &target, uint32_t flags ) {
	// Clears every flag first, so the flags passed in replace the old ones instead of adding to
	// them.
	camera->ClearCameraFlags( 0xFFFFFFFFu );
	camera->SetCameraFlags( flags );
	camera->SetEyePosition( eye );
	const VVector3nrf direction( target.x - eye.x, target.y - eye.y, target.z - eye.z );
	// Eye and target must differ, or the length is zero and the division below breaks down. From
	// SetUp's eye (0, -6, 0) to the origin the length is 6 and the direction (0, 1, 0).
	const float length = std::sqrt( direction.x * direction.x + direction.y * direction.y + direction.z * direction.z );
	camera->SetDirection( VVector3nrf( direction.x / length, direction.y / length, direction.z / length ) );
	camera->SetUpDirection( VVector3nrf( 0.0f, 0.0f, 1.0f ) );
	camera->UpdateWorldMatrices();
}

bool FrameFixture::FramesUntil( const std::function<bool()> &done ) {
	for ( int round = 0; round < 200; ++round ) {
		map->UpdateWorldMatrices();
		dx->RenderFrame( map, camera );
		// Asked before the queues run, so on success the state is still the one the last frame
		// left.
		if ( done() ) {
			return true;
		}
		Drain();
	}
	return false;
}

void FrameFixture::BindAndClearMain( const float rgba[4] ) {
	const DX11_RenderingContext::FullTargetRef main = dx->GetMainTarget();
	dx->SetRenderTargets( DX11_RenderingContext::ColorTargetRef( main ), DX11_RenderingContext::DepthTargetRef( main ) );
	dx->ClearTarget( main, rgba );
}

uint64_t FrameFixture::DrawCounted( const std::function<void()> &draw ) {
	const uint64_t before = dx->GetObjectsDrawn();
	draw();
	// The context keeps a running total, so the difference is this call's share: 7 before and 10
	// after gives 3.
	return dx->GetObjectsDrawn() - before;
}

bool FrameFixture::DrawUntil( const std::function<void()> &draw, uint64_t objects ) {
	const float black[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
	for ( int round = 0; round < 200; ++round ) {
		// Cleared every round, so the picture left on success holds one round's drawing and
		// nothing from earlier tries.
		BindAndClearMain( black );
		// Needs the exact number: a round that draws too many objects is repeated just like one
		// that draws too few.
		if ( DrawCounted( draw ) == objects ) {
			return true;
		}
		Drain();
	}
	return false;
}

std::vector<Rgba> FrameFixture::ReadPixels( ID3D11Texture2D *texture, uint32_t width, uint32_t height ) {
	std::vector<Rgba> pixels;
	if ( texture == nullptr ) {
		ADD_FAILURE() << "no texture to read";
		return pixels;
	}
	const std::vector<uint8_t> bytes =
		RenderGpuTest::ReadTextureLevel( dx->GetDevice(), dx->GetDeviceContext(), texture, 0, width * 4, height );
	// Four bytes make a pixel, so a 96 by 64 picture of 24576 bytes gives 6144 pixels, and pixel 2
	// comes from bytes 8 to 11.
	pixels.resize( bytes.size() / 4 );
	for ( size_t index = 0; index < pixels.size(); ++index ) {
		pixels[index] = { bytes[index * 4], bytes[index * 4 + 1], bytes[index * 4 + 2], bytes[index * 4 + 3] };
	}
	return pixels;
}

std::vector<Rgba> FrameFixture::ReadBackBuffer() {
	const DX11_RenderingContext::FullTargetRef main = dx->GetMainTarget();
	if ( !main.IsValid() ) {
		ADD_FAILURE() << "no main target";
		return {};
	}
	// The row length is the context's screen width, while At assumes kWidth unless told otherwise;
	// a test that changes the screen size must pass the new width to At.
	return ReadPixels( main->GetColorTexture(), uint32_t( dx->GetScreenWidth() ), uint32_t( dx->GetScreenHeight() ) );
}

} // namespace VGE::RenderContextTest
