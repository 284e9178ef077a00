// A "Generated Shader" material on a cube, end to end below the frame: the variant task fills
// the group from the helper pack the build writes, every stage registers in a context, and the
// pass-0 stages, drawn by hand with the contract's constant buffers, light the cube's face with
// a directional light and leave it at the ambient level without one; the pick pass writes the
// pick colour exactly.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/resource/vmaterialobj.h"
#include "ren_gpu_test_util.h"
#include "ren_renderer.h"

namespace VGE::RenderGpuTest {
namespace {

using GeometryTest::MakeArray;
using WorldTest::Utf8;

// Side of the square target in pixels, also given to the shaders as the screen size.
constexpr uint32_t kSize = 32;

// b0-b5 as the contract lays them out; every byte written.
struct Global {
	// Matrices are written for row vectors, with the translation in elements 12 to 14.
	float projection[16], view[16], world[16], inverseWorld[16];
	float eye[4];
	float pickColor[4];
	float tessellation[4];
};
// Four matrices of 64 bytes and three 4-float vectors: 256 + 48 = 304.
static_assert( sizeof( Global ) == 304 );
struct MaterialValues {
	float ambient[4], diffuse[4], specular[4];
	float parallax, displace, unused[2];
	float transforms[13][16];
};
// 48 bytes of colours, 16 of scalars and 13 * 64 = 832 of matrices.
static_assert( sizeof( MaterialValues ) == 896 );
// A scalar sits next to each 3-float vector, so position, direction and attenuation each stay
// inside one 16-byte register, as constant buffer packing requires. Moving a field would break
// that.
struct LightRecord {
	uint32_t kind;
	float position[3];
	float range;
	float direction[3];
	float spotPower;
	float attenuation[3];
	float diffuse[4], specular[4];
};
static_assert( sizeof( LightRecord ) == 80 );
struct Lights {
	uint32_t count, shadowIndex, unused[2];
	float ambient[4];
	LightRecord records[50];
};
// A 16-byte head, the 16-byte ambient colour and 50 records of 80 bytes.
static_assert( sizeof( Lights ) == 4032 );
struct Shadows {
	float bias, width, height, unused;
	float matrix[16];
};
static_assert( sizeof( Shadows ) == 80 );
struct Bones {
	float matrices[64][16];
};
struct ScreenInfo {
	float seconds, localTime, width, height, hdr[5], dofDistance, dofFalloff, three;
	float inverseProjection[16];
};
// The thirteen floats before the last three pad out to 48 bytes, so the matrix starts on a 16-byte
// boundary and ends at 112.
static_assert( sizeof( ScreenInfo ) == 112 );

// Taking the array by reference fixes its length at 16, so a shorter array doesn't compile.
void Identity( float ( &m )[16] ) {
	std::fill( std::begin( m ), std::end( m ), 0.0f );
	m[0] = m[5] = m[10] = m[15] = 1.0f;
}

class VariantDraw : public GpuFixture {
protected:
	void SetUp() override {
		GpuFixture::SetUp();
		std::filesystem::create_directories( root.Path() / "data/Helpers" );
		// The pack goes under the test's own root, where "/data" paths are looked up. copy_file
		// throws if the source doesn't exist, so the pack must have been built before this runs.
		std::filesystem::copy_file(
			std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root.Path() / "data/Helpers/Helpers.shp" );
	}
	// The buffers belong to the device, so they are released before the base fixture takes its
	// things down.
	void TearDown() override {
		for ( ID3D11Buffer *&buffer : buffers ) {
			if ( buffer != nullptr ) {
				buffer->Release();
				buffer = nullptr;
			}
		}
		GpuFixture::TearDown();
	}

	// A unit cube around the origin: 24 vertices with face normals and texture coordinates.
	VStrongRef<VMGeometryObj> Cube() {
		std::vector<float> positions, normals, uvs;
		std::vector<uint32_t> triangles;
		for ( int axis = 0; axis < 3; ++axis ) {
			for ( float side : { -1.0f, 1.0f } ) {
				// The face's two in-plane axes follow its normal axis cyclically: for axis 2 (z)
				// they are 0 (x) and 1 (y). Bit 0 of the corner number picks the side along u, bit
				// 1 the side along v.
				const int u = ( axis + 1 ) % 3;
				const int v = ( axis + 2 ) % 3;
				// The index of the face's first vertex, taken before its four vertices are added;
				// the third face starts at 8.
				const uint32_t first = static_cast<uint32_t>( positions.size() / 3 );
				for ( int corner = 0; corner < 4; ++corner ) {
					float p[3] = {};
					p[axis] = 0.5f * side;
					p[u] = ( corner & 1 ) ? 0.5f : -0.5f;
					p[v] = ( corner & 2 ) ? 0.5f : -0.5f;
					float n[3] = {};
					n[axis] = side;
					positions.insert( positions.end(), p, p + 3 );
					normals.insert( normals.end(), n, n + 3 );
					uvs.insert( uvs.end(), { float( corner & 1 ), float( ( corner & 2 ) >> 1 ) } );
				}
				// Two triangles sharing the edge between corners 1 and 2. The order is the same
				// for both sides of an axis, so opposite faces wind in opposite senses seen from
				// outside; drawing therefore has to leave culling off.
				triangles.insert( triangles.end(), { first, first + 1, first + 2, first + 2, first + 1, first + 3 } );
			}
		}
		VStrongRef<VMGeometryObj> cube( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		cube->SetVertices( 24, MakeArray( positions ) );
		cube->SetStream( VMeshObj::Stream_Normals, MakeArray( normals ) );
		cube->SetStream( VMeshObj::Stream_TexCoords, MakeArray( uvs ) );
		EXPECT_TRUE( cube->SetTriangles( 12, MakeArray( triangles ) ) );
		return cube;
	}

	// The caller owns the result and must release it. A failed creation is reported as a test
	// failure and the function still returns.
	ID3D11Buffer *ConstantBuffer( const void *bytes, UINT size ) {
		D3D11_BUFFER_DESC desc = { size, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0 };
		D3D11_SUBRESOURCE_DATA data = { bytes, 0, 0 };
		ID3D11Buffer *buffer = nullptr;
		EXPECT_EQ( device->CreateBuffer( &desc, &data, &buffer ), S_OK ) << d3dgl::LastErrorMessage();
		return buffer;
	}

	// The constants of one draw of the cube seen from (0, 0, 3) along -z; with a directional
	// light shining along (0, 0, lightZ) unless lightZ is 0.
	void BindConstants( const VMaterialObj &material, float lightZ ) {
		Global global = {};
		// A 1 radian field of view, focal about 1.83. View z of -1 maps to depth 0 and -10 to
		// depth 1. The front face is 2.5 from the eye, so its edge lands at 0.5 * 1.83 / 2.5 =
		// 0.366, about 6 pixels from the centre of the 32-pixel target; the corners stay
		// uncovered.
		const float n = 1.0f, f = 10.0f, focal = 1.0f / std::tan( 0.5f );
		const float projection[16] = { focal, 0, 0, 0, 0, focal, 0, 0, 0, 0, f / ( n - f ), -1, 0, 0, n * f / ( n - f ), 0 };
		std::copy( std::begin( projection ), std::end( projection ), global.projection );
		Identity( global.view );
		// Moves the world 3 units away from the viewer, which has to agree with the eye position
		// set below.
		global.view[14] = -3.0f;
		Identity( global.world );
		Identity( global.inverseWorld );
		global.eye[2] = 3.0f;
		// A red of 7 is beyond what a UNORM target can hold, so the pick pass is checked on a
		// float target.
		const float pick[4] = { 7, 0, 0, 1 };
		std::copy( std::begin( pick ), std::end( pick ), global.pickColor );
		global.tessellation[0] = 1.0f;

		MaterialValues values = {};
		std::copy( material.GetAmbientColor(), material.GetAmbientColor() + 4, values.ambient );
		std::copy( material.GetDiffuseColor(), material.GetDiffuseColor() + 4, values.diffuse );
		std::copy( material.GetSpecularColor(), material.GetSpecularColor() + 4, values.specular );
		values.parallax = material.GetParallaxAmount();
		values.displace = material.GetDisplaceAmount();
		for ( auto &transform : values.transforms ) {
			Identity( transform );
		}

		Lights lights = {};
		// Lies outside the record range 0 to 49, so no light is named as the shadow's.
		lights.shadowIndex = 0xFFFFFFFFu;
		if ( lightZ != 0.0f ) {
			lights.count = 1;
			LightRecord &sun = lights.records[0];
			sun.kind = 0;
			// With -1 the light travels away from the eye and strikes the face whose normal is +z;
			// with +1 it strikes the far side and that face gets none of it.
			sun.direction[2] = lightZ;
			std::fill( std::begin( sun.diffuse ), std::end( sun.diffuse ), 1.0f );
		}
		Shadows shadows = { 2.1e-7f, 4048.0f, 4048.0f, 0.0f, {} };
		Identity( shadows.matrix );
		Bones bones = {};
		Identity( bones.matrices[0] );
		ScreenInfo screen = {};
		screen.width = screen.height = float( kSize );
		screen.three = 3.0f;
		Identity( screen.inverseProjection );

		// This function runs several times in a test, so the previous buffers are released before
		// their pointers are overwritten.
		TearDownBuffers();
		buffers[0] = ConstantBuffer( &global, sizeof( global ) );
		buffers[1] = ConstantBuffer( &values, sizeof( values ) );
		buffers[2] = ConstantBuffer( &lights, sizeof( lights ) );
		buffers[3] = ConstantBuffer( &shadows, sizeof( shadows ) );
		buffers[4] = ConstantBuffer( &bones, sizeof( bones ) );
		buffers[5] = ConstantBuffer( &screen, sizeof( screen ) );
		// The array index is the register number, b0 to b5, and both stages get the same six.
		immediate->VSSetConstantBuffers( 0, 6, buffers );
		immediate->PSSetConstantBuffers( 0, 6, buffers );
	}
	void TearDownBuffers() {
		for ( ID3D11Buffer *&buffer : buffers ) {
			if ( buffer != nullptr ) {
				buffer->Release();
				buffer = nullptr;
			}
		}
	}

	// Draws the cube with the pass's stages of the group into a new target of `format`; the
	// target's pixels, 4 components each.
	std::vector<float> DrawPass( int32_t pass, DXGI_FORMAT format, const VStrongRef<VShaderGroupObj> &group,
		const VStrongRef<DX11_Mesh> &mesh, const VStrongRef<DX11_Layout> &layout ) {
		// Slot 0 of a pass holds the vertex shader and slot 4 the fragment shader. Both must
		// already be registered in the context, since they are only looked up here.
		const VStrongRef<DX11_VertexShader> vs( context->GetRenderingObjFor( group->GetShader( pass, 0 ) ) );
		const VStrongRef<DX11_FragmentShader> fs( context->GetRenderingObjFor( group->GetShader( pass, 4 ) ) );
		EXPECT_TRUE( vs.IsValid() && fs.IsValid() );
		// A function that returns a value can't use ASSERT, so the failure goes back as an empty
		// vector for the caller to assert on.
		if ( !vs.IsValid() || !fs.IsValid() ) {
			return {};
		}
		// The input layout is made for this pass against its vertex shader, so it must come before
		// GetVertexLayout is read.
		layout->PrepareVertexLayout( VRenderingObj::ContextRef( context ), pass, mesh, {}, {}, vs );
		EXPECT_NE( layout->GetVertexLayout( pass ), nullptr );

		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = desc.Height = kSize;
		desc.MipLevels = desc.ArraySize = 1;
		desc.Format = format;
		desc.SampleDesc.Count = 1;
		desc.BindFlags = D3D11_BIND_RENDER_TARGET;
		ID3D11Texture2D *target = nullptr;
		ID3D11RenderTargetView *view = nullptr;
		EXPECT_EQ( device->CreateTexture2D( &desc, nullptr, &target ), S_OK );
		EXPECT_EQ( device->CreateRenderTargetView( target, nullptr, &view ), S_OK );
		// Alpha 0 marks pixels nothing was drawn to; the cube writes alpha 1.
		const float clear[4] = { 0, 0, 0, 0 };
		immediate->ClearRenderTargetView( view, clear );
		// There is no depth buffer, so later triangles cover earlier ones. Cube adds the +z face
		// last, which is the one nearest the eye, so that is what the centre pixel shows.
		// Reordering the faces would change the result.
		immediate->OMSetRenderTargets( 1, &view, nullptr );
		const D3D11_VIEWPORT viewport = { 0, 0, float( kSize ), float( kSize ), 0, 1 };
		immediate->RSSetViewports( 1, &viewport );
		D3D11_RASTERIZER_DESC raster = {};
		raster.FillMode = D3D11_FILL_SOLID;
		raster.CullMode = D3D11_CULL_NONE;
		raster.DepthClipEnable = TRUE;
		ID3D11RasterizerState *state = nullptr;
		EXPECT_EQ( device->CreateRasterizerState( &raster, &state ), S_OK );
		immediate->RSSetState( state );
		immediate->IASetInputLayout( layout->GetVertexLayout( pass ) );
		immediate->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY( layout->GetInputTopology( pass ) ) );
		immediate->VSSetShader( vs->GetShader(), nullptr, 0 );
		immediate->PSSetShader( fs->GetShader(), nullptr, 0 );
		mesh->Draw( VRenderingObj::ContextRef( context ) );

		// Only the two formats the test uses are handled: one byte a component for the UNORM
		// target, a 4-byte float for the other.
		const uint32_t texel = format == DXGI_FORMAT_R8G8B8A8_UNORM ? 4 : 16;
		const std::vector<uint8_t> bytes = ReadLevel( target, 0, kSize * texel, kSize );
		std::vector<float> pixels( size_t( kSize ) * kSize * 4 );
		// If the level can't be read the loop is skipped and the pixels stay zero.
		for ( size_t i = 0; i < pixels.size() && !bytes.empty(); ++i ) {
			if ( texel == 4 ) {
				pixels[i] = bytes[i] / 255.0f;
			} else {
				std::memcpy( &pixels[i], &bytes[i * 4], 4 );
			}
		}
		state->Release();
		view->Release();
		target->Release();
		// Drops every binding, the constant buffers included, so BindConstants has to be called
		// again before the next DrawPass.
		immediate->ClearState();
		return pixels;
	}

	ID3D11Buffer *buffers[6] = {};
};

TEST_F( VariantDraw, AGeneratedShaderLightsTheCube ) {
	const VStrongRef<VMGeometryObj> cube = Cube();
	const uint32_t drawFlags = cube->GetStreamFlags();
	ASSERT_EQ( drawFlags, uint32_t( VMeshObj::Stream_Positions | VMeshObj::Stream_Normals | VMeshObj::Stream_TexCoords ) );
	const VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	material->SetFlags( VMaterialObj::Flag_GeneratedShader );
	// Black specular leaves only the ambient and diffuse terms, which keeps the expected colours
	// simple.
	material->SetSpecularColor( 0, 0, 0, 1 );

	// the variant task fills every pass's vertex and fragment slots
	const VStrongRef<VLayoutObj> variant( new VLayoutObj( VWeakRef<VWorld>( world ), 1 ) );
	const VStrongRef<VShaderGroupObj> group = variant->GetShaderGroup();
	DX11_Renderer::CompileShaderVariants( VWeakRef<VMaterialObj>( material ), drawFlags, VWeakRef<VShaderGroupObj>( group ) );
	std::vector<VStrongRef<VShaderObj>> shaders;
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		for ( int32_t stage = 0; stage < kShaderKindCount; ++stage ) {
			const VStrongRef<VShaderObj> shader = group->GetShader( pass, stage );
			EXPECT_EQ( shader.IsValid(), stage == 0 || stage == 4 ) << pass << " " << stage;
			// Several passes share one shader object, so the list is kept distinct by comparing
			// pointers, and each shader is registered once.
			if ( shader.IsValid() &&
				 std::none_of( shaders.begin(), shaders.end(), [&]( const auto &s ) { return s.Get() == shader.Get(); } ) ) {
				shaders.push_back( shader );
			}
		}
	}
	EXPECT_EQ( shaders.size(), 14u ) << "7 pass names, 2 stages";
	EXPECT_EQ( Utf8( group->GetShader( 0, 0 )->GetEntry()->GetName() ), RenderBuildTest::EntryName( "859621078619720714", "mesh", "vs" ) );

	// every stage registers in the context
	for ( const VStrongRef<VShaderObj> &shader : shaders ) {
		// The local reference ends with the iteration; DrawPass finds the stage again through the
		// context.
		const VStrongRef<VRenderingObj> stage = Register( shader );
		ASSERT_TRUE( stage.IsValid() );
		EXPECT_TRUE( VStrongRef<DX11_Shader>( stage )->HasStageObject() ) << Utf8( shader->GetEntry()->GetName() );
	}
	EXPECT_TRUE( Lines( 3 ).empty() );

	const VStrongRef<DX11_Mesh> mesh( Register( VStrongRef<VMeshObj>( cube ) ) );
	// Registers the same layout object whose group was filled above, so the layout and the shaders
	// belong together.
	const VStrongRef<DX11_Layout> layout( Register( variant ) );
	ASSERT_TRUE( mesh.IsValid() && layout.IsValid() );
	// First component of pixel (16, 16): (16 * 32 + 16) * 4 = 2112.
	const size_t centre = ( size_t( kSize / 2 ) * kSize + kSize / 2 ) * 4;

	// lit by the directional light: white albedo x (ambient 0.1 + 1), clamped
	BindConstants( *material, -1.0f );
	// 1.1 is stored as 1 in the UNORM target; the check allows a few steps below that.
	std::vector<float> pixels = DrawPass( 0, DXGI_FORMAT_R8G8B8A8_UNORM, group, mesh, layout );
	ASSERT_FALSE( pixels.empty() );
	for ( int c = 0; c < 3; ++c ) {
		EXPECT_GE( pixels[centre + c], 0.98f ) << c;
	}
	EXPECT_FLOAT_EQ( pixels[3], 0.0f ) << "the corner stays clear";

	// no light, or one shining on the back: the ambient level alone
	for ( const float lightZ : { 0.0f, 1.0f } ) {
		BindConstants( *material, lightZ );
		pixels = DrawPass( 0, DXGI_FORMAT_R8G8B8A8_UNORM, group, mesh, layout );
		ASSERT_FALSE( pixels.empty() );
		for ( int c = 0; c < 3; ++c ) {
			// 0.1 * 255 is 25.5, so the stored byte may be 25 or 26; both are within one step of
			// 0.1.
			EXPECT_NEAR( pixels[centre + c], 0.1f, 1.0f / 255 ) << c << " light " << lightZ;
		}
		EXPECT_FLOAT_EQ( pixels[centre + 3], 1.0f );
	}

	// the pick pass: b0's pick colour exactly, alpha 1
	BindConstants( *material, -1.0f );
	// Exact comparison works here because the float target keeps the value 7 without clamping or
	// rounding.
	pixels = DrawPass( 18, DXGI_FORMAT_R32G32B32A32_FLOAT, group, mesh, layout );
	ASSERT_FALSE( pixels.empty() );
	EXPECT_EQ( pixels[centre], 7.0f );
	EXPECT_EQ( pixels[centre + 1], 0.0f );
	EXPECT_EQ( pixels[centre + 2], 0.0f );
	EXPECT_EQ( pixels[centre + 3], 1.0f );
	EXPECT_TRUE( Lines( 3 ).empty() );
}

} // namespace
} // namespace VGE::RenderGpuTest
