// Every texture format the loader hands over, sampled back; mip generation on the GPU and
// through D3DX11FilterTexture.
#include <cstring>

#include "d3d_fixture.h"
#include "d3dgl.h"
#include "d3dx11.h"

namespace d3dtest {
namespace {

// Uploads or draws small textures, has the layer sample, filter or copy them, and compares what is
// read back with values worked out by hand. The fixture adds a rasterizer state without culling to
// ColorDrawTest, so the winding of the test triangles does not matter. Cases() supplies one texel
// or block per format with its expected colour, and the sampling test builds a 4x4 texture from
// each. The mip tests check averaging down to the 1x1 level, and that block-compressed levels keep
// their stored bytes.
class D3D11Textures : public ColorDrawTest {
protected:
	void SetUp() override {
		ColorDrawTest::SetUp();
		// A fatal failure in the base SetUp only returns from that function, so it has to be
		// tested here before the context is used.
		if ( HasFatalFailure() )
			return;
		noCull_ = Rasterizer( D3D11_CULL_NONE, FALSE, TRUE );
		context->RSSetState( noCull_ );
	}
	void TearDown() override {
		// Still null if SetUp stopped early.
		if ( noCull_ )
			noCull_->Release();
		ColorDrawTest::TearDown();
	}
	// One reference, held from SetUp to TearDown.
	ID3D11RasterizerState *noCull_ = nullptr;
};

// clang-format off
struct FormatCase {
  DXGI_FORMAT format;
  std::vector<uint8_t> texel;  // one texel, one pixel pair, or one 4x4 block
  // True when texel already holds the whole 4x4 texture as one compressed block.
  bool block;
  // The two differ only for the formats that store pixels in pairs.
  Rgba even, odd;  // expected at even and odd columns
};
// clang-format on

template <class T>
std::vector<uint8_t> Bytes( std::initializer_list<T> values ) {
	// Copies the values in the machine's byte order, so on a little-endian host 0x3800 becomes the
	// bytes 00 38.
	std::vector<uint8_t> out( values.size() * sizeof( T ) );
	std::memcpy( out.data(), values.begin(), out.size() );
	return out;
}

std::vector<FormatCase> Cases() {
	// The endpoints are 0xF800, pure red in 5:6:5, and 0x001F, pure blue. Index 0 selects the
	// first.
	const std::vector<uint8_t> redBlock = { 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0 }; // BC1: red, index 0 everywhere
	// The first argument is taken by value, so appending leaves the caller's block alone.
	auto concat = []( std::vector<uint8_t> a, const std::vector<uint8_t> &b ) {
		a.insert( a.end(), b.begin(), b.end() );
		return a;
	};
	const float b8 = 128 / 255.0f, u16half = 32768 / 65535.0f;
	// Half floats: 0x3800 is 0.5, 0xC000 is -2, 0x4200 is 3 and 0x3C00 is 1. Colour channels a
	// format lacks read as 0 and a missing alpha as 1. In the pair formats two pixels share red
	// and blue and have their own green: 255, 0, 128, 255 gives green 0, then 1. BC2 stores alpha
	// in 4 bits, so nibble 8 is 8/15. In BC3, BC4 and BC5 zero indices select the first endpoint,
	// and the signed byte 0xC0 is -64. 0xF810 in 5:6:5 is red 31, green 0, blue 16.
	return {
		{ DXGI_FORMAT_R32G32B32A32_FLOAT, Bytes<float>( { 0.5f, -2, 3, 1 } ), false, { 0.5f, -2, 3, 1 }, { 0.5f, -2, 3, 1 } },
		{ DXGI_FORMAT_R16G16B16A16_FLOAT, Bytes<uint16_t>( { 0x3800, 0xC000, 0x4200, 0x3C00 } ), false, { 0.5f, -2, 3, 1 },
			{ 0.5f, -2, 3, 1 } },
		{ DXGI_FORMAT_R16G16B16A16_UNORM, Bytes<uint16_t>( { 0xFFFF, 0, 0x8000, 0xFFFF } ), false, { 1, 0, u16half, 1 },
			{ 1, 0, u16half, 1 } },
		{ DXGI_FORMAT_R16G16B16A16_SNORM, Bytes<int16_t>( { 32767, -32767, 0, -16384 } ), false, { 1, -1, 0, -0.5f }, { 1, -1, 0, -0.5f } },
		{ DXGI_FORMAT_R32G32_FLOAT, Bytes<float>( { 0.25f, 8 } ), false, { 0.25f, 8, 0, 1 }, { 0.25f, 8, 0, 1 } },
		{ DXGI_FORMAT_R10G10B10A2_UNORM, Bytes<uint32_t>( { 1023u | ( 0u << 10 ) | ( 512u << 20 ) | ( 2u << 30 ) } ), false,
			{ 1, 0, 512 / 1023.0f, 2 / 3.0f }, { 1, 0, 512 / 1023.0f, 2 / 3.0f } },
		{ DXGI_FORMAT_R8G8B8A8_UNORM, { 255, 0, 128, 64 }, false, { 1, 0, b8, 64 / 255.0f }, { 1, 0, b8, 64 / 255.0f } },
		{ DXGI_FORMAT_R16G16_FLOAT, Bytes<uint16_t>( { 0x3C00, 0x3400 } ), false, { 1, 0.25f, 0, 1 }, { 1, 0.25f, 0, 1 } },
		{ DXGI_FORMAT_R16G16_UNORM, Bytes<uint16_t>( { 0xFFFF, 0x4000 } ), false, { 1, 0x4000 / 65535.0f, 0, 1 },
			{ 1, 0x4000 / 65535.0f, 0, 1 } },
		{ DXGI_FORMAT_R32_FLOAT, Bytes<float>( { 0.75f } ), false, { 0.75f, 0, 0, 1 }, { 0.75f, 0, 0, 1 } },
		{ DXGI_FORMAT_R8G8_UNORM, { 255, 51 }, false, { 1, 0.2f, 0, 1 }, { 1, 0.2f, 0, 1 } },
		{ DXGI_FORMAT_R16_FLOAT, Bytes<uint16_t>( { 0xBC00 } ), false, { -1, 0, 0, 1 }, { -1, 0, 0, 1 } },
		{ DXGI_FORMAT_R16_UNORM, Bytes<uint16_t>( { 0x8000 } ), false, { u16half, 0, 0, 1 }, { u16half, 0, 0, 1 } },
		{ DXGI_FORMAT_R8_UNORM, { 128 }, false, { b8, 0, 0, 1 }, { b8, 0, 0, 1 } },
		{ DXGI_FORMAT_A8_UNORM, { 128 }, false, { 0, 0, 0, b8 }, { 0, 0, 0, b8 } },
		{ DXGI_FORMAT_R8G8_B8G8_UNORM, { 255, 0, 128, 255 }, false, { 1, 0, b8, 1 }, { 1, 1, b8, 1 } },
		{ DXGI_FORMAT_G8R8_G8B8_UNORM, { 0, 255, 255, 128 }, false, { 1, 0, b8, 1 }, { 1, 1, b8, 1 } },
		{ DXGI_FORMAT_BC1_UNORM, redBlock, true, { 1, 0, 0, 1 }, { 1, 0, 0, 1 } },
		{ DXGI_FORMAT_BC2_UNORM, concat( std::vector<uint8_t>( 8, 0x88 ), redBlock ), true, { 1, 0, 0, 8 / 15.0f },
			{ 1, 0, 0, 8 / 15.0f } },
		{ DXGI_FORMAT_BC3_UNORM, concat( { 128, 0, 0, 0, 0, 0, 0, 0 }, redBlock ), true, { 1, 0, 0, b8 }, { 1, 0, 0, b8 } },
		{ DXGI_FORMAT_BC4_UNORM, { 128, 0, 0, 0, 0, 0, 0, 0 }, true, { b8, 0, 0, 1 }, { b8, 0, 0, 1 } },
		{ DXGI_FORMAT_BC4_SNORM, { 64, 0, 0, 0, 0, 0, 0, 0 }, true, { 64 / 127.0f, 0, 0, 1 }, { 64 / 127.0f, 0, 0, 1 } },
		{ DXGI_FORMAT_BC5_UNORM, { 255, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0 }, true, { 1, b8, 0, 1 }, { 1, b8, 0, 1 } },
		{ DXGI_FORMAT_BC5_SNORM, { 127, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0 }, true, { 1, -64 / 127.0f, 0, 1 },
			{ 1, -64 / 127.0f, 0, 1 } },
		{ DXGI_FORMAT_B5G6R5_UNORM, Bytes<uint16_t>( { 0xF810 } ), false, { 1, 0, 16 / 31.0f, 1 }, { 1, 0, 16 / 31.0f, 1 } },
		{ DXGI_FORMAT_B5G5R5A1_UNORM, Bytes<uint16_t>( { 0x801F } ), false, { 0, 0, 1, 1 }, { 0, 0, 1, 1 } },
	};
}

TEST_F( D3D11Textures, EveryLoaderFormatSamplesBack ) {
	// Load takes whole texel coordinates and does no filtering, so each target pixel shows exactly
	// one texel.
	Com<ID3D11PixelShader> load( PS( R"(
Texture2D tex : register(t0);
float4 main(float4 pos : SV_Position) : SV_Target { return tex.Load(int3(pos.xy, 0)); }
)" ) );
	context->PSSetShader( load, nullptr, 0 );
	Com<ID3D11RenderTargetView> rtv;
	// A float target keeps values outside 0 to 1, such as -2 and 3, from being clamped.
	Com<ID3D11Texture2D> out( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	for ( const FormatCase &c : Cases() ) {
		SCOPED_TRACE( testing::Message() << "format " << c.format );
		const bool pair = c.format == DXGI_FORMAT_R8G8_B8G8_UNORM || c.format == DXGI_FORMAT_G8R8_G8B8_UNORM;
		std::vector<uint8_t> data;
		UINT pitch;
		if ( c.block ) {
			data = c.texel;
			// A 4x4 texture has a single row of blocks, so the pitch is one block: 8 or 16 bytes.
			pitch = static_cast<UINT>( c.texel.size() );
		} else {
			// A row is four pixels: four single texels or two pairs. R8 gives a pitch of 4 bytes,
			// and a 4-byte pair gives 8.
			const int perRow = pair ? 2 : 4;
			for ( int i = 0; i < 4 * perRow; ++i )
				data.insert( data.end(), c.texel.begin(), c.texel.end() );
			pitch = static_cast<UINT>( c.texel.size() * perRow );
		}
		D3D11_TEXTURE2D_DESC d = { 4, 4, 1, 1, c.format, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0 };
		D3D11_SUBRESOURCE_DATA init = { data.data(), pitch, 0 };
		Com<ID3D11Texture2D> tex;
		ASSERT_EQ( device->CreateTexture2D( &d, &init, &tex ), S_OK ) << d3dgl::LastErrorMessage();
		Com<ID3D11ShaderResourceView> srv;
		ASSERT_EQ( device->CreateShaderResourceView( tex, nullptr, &srv ), S_OK ) << d3dgl::LastErrorMessage();
		context->PSSetShaderResources( 0, 1, srv.addr() );
		// One triangle reaching out to 3 covers the whole target, with no inner edge.
		DrawPositions( { -1, -1, 0, -1, 3, 0, 3, -1, 0 } );
		std::vector<Rgba> px = ReadFloat4( out );
		for ( int x = 0; x < 2; ++x ) {
			const Rgba &e = x ? c.odd : c.even;
			// Row 1, columns 0 and 1: one even and one odd column.
			const Rgba &p = px[4 + x];
			// The tolerance is a little over one 8-bit step (1/255 is about 0.0039).
			EXPECT_NEAR( p.r, e.r, 5e-3 ) << "x " << x;
			EXPECT_NEAR( p.g, e.g, 5e-3 ) << "x " << x;
			EXPECT_NEAR( p.b, e.b, 5e-3 ) << "x " << x;
			EXPECT_NEAR( p.a, e.a, 5e-3 ) << "x " << x;
		}
	}
	// A format the layer does not support is refused.
	D3D11_TEXTURE2D_DESC d = { 4, 4, 1, 1, DXGI_FORMAT_UNKNOWN, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0 };
	ID3D11Texture2D *none = nullptr;
	EXPECT_EQ( device->CreateTexture2D( &d, nullptr, &none ), E_INVALIDARG );
	d.Format = static_cast<DXGI_FORMAT>( 98 ); // a block format the loader never hands over
	EXPECT_EQ( device->CreateTexture2D( &d, nullptr, &none ), E_INVALIDARG );
}

TEST_F( D3D11Textures, GenerateMipsAveragesLevelZero ) {
	// D3D11 accepts GENERATE_MIPS only together with both bind flags.
	D3D11_TEXTURE2D_DESC d = { 4, 4, 3, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_GENERATE_MIPS };
	Com<ID3D11Texture2D> tex;
	ASSERT_EQ( device->CreateTexture2D( &d, nullptr, &tex ), S_OK );
	Com<ID3D11RenderTargetView> rtv;
	ASSERT_EQ( device->CreateRenderTargetView( tex, nullptr, &rtv ), S_OK );
	D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
	sd.Format = d.Format;
	sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
	// Most detailed level 0 and three levels; GenerateMips fills the levels the view covers.
	sd.Texture2D = { 0, 3 };
	Com<ID3D11ShaderResourceView> srv;
	ASSERT_EQ( device->CreateShaderResourceView( tex, &sd, &srv ), S_OK );
	Com<ID3D11PixelShader> ps( PS( kColorPS ) );
	const float red[4] = { 1, 0, 0, 1 }, blue[4] = { 0, 0, 1, 1 };
	Com<ID3D11Buffer> cb( Buffer( D3D11_BIND_CONSTANT_BUFFER, red, 16 ) );
	// The clear makes all of level 0 blue, and the draw then paints columns 0 and 1 red.
	context->ClearRenderTargetView( rtv, blue );
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	context->PSSetShader( ps, nullptr, 0 );
	context->PSSetConstantBuffers( 0, 1, cb.addr() );
	DrawPositions( { -1, -1, 0, -1, 1, 0, 0, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0 } ); // the left half red
	// Takes the texture off the output before GenerateMips reads level 0.
	context->OMSetRenderTargets( 0, nullptr, nullptr );
	context->GenerateMips( srv );
	// The last argument is the level; level 2 is a single texel.
	std::vector<uint8_t> top = ReadBytes( tex, nullptr, 2 );
	uint16_t half[4];
	std::memcpy( half, top.data(), 8 );
	// Eight red and eight blue texels average to 0.5 in both channels, while alpha stays 1, which
	// is 0x3C00.
	EXPECT_EQ( half[0], 0x3800 ); // 0.5
	EXPECT_EQ( half[1], 0x0000 );
	EXPECT_EQ( half[2], 0x3800 );
	EXPECT_EQ( half[3], 0x3C00 );
	// A staging copy of the description may keep GENERATE_MIPS.
	d.Usage = D3D11_USAGE_STAGING;
	// Staging textures may have no bind flags and need a CPU access flag.
	d.BindFlags = 0;
	d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	Com<ID3D11Texture2D> staging;
	EXPECT_EQ( device->CreateTexture2D( &d, nullptr, &staging ), S_OK ) << d3dgl::LastErrorMessage();
}

// Level 0 is half one value and half another; the other levels start as garbage.
TEST_F( D3D11Textures, FilterTextureRebuildsLevelsFromLevelZero ) {
	struct Case {
		DXGI_FORMAT format;
		// Counts bytes per texel, not bits.
		uint32_t bpp;
		std::vector<uint8_t> left, right;
	} cases[] = { { DXGI_FORMAT_R8G8B8A8_UNORM, 4, { 255, 0, 0, 255 }, { 0, 0, 255, 255 } }, // mips by GL
		{ DXGI_FORMAT_R16G16B16A16_SNORM, 8, Bytes<int16_t>( { 32767, 0, 0, 32767 } ),
			Bytes<int16_t>( { -32767, 0, 16384, 32767 } ) } }; // mips by the CPU box filter
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "format " << c.format );
		std::vector<uint8_t> levels[3];
		// Columns 0 and 1 get the left value, columns 2 and 3 the right one.
		for ( int y = 0; y < 4; ++y )
			for ( int x = 0; x < 4; ++x )
				levels[0].insert( levels[0].end(), ( x < 2 ? c.left : c.right ).begin(), ( x < 2 ? c.left : c.right ).end() );
		// The filler matches none of the expected texels, so a level that was not rebuilt fails
		// the checks.
		levels[1].assign( 4 * c.bpp, 0x77 );
		levels[2].assign( c.bpp, 0x77 );
		// The pitches are four, two and one texels, halving with the width of each level.
		D3D11_SUBRESOURCE_DATA init[3] = { { levels[0].data(), 4 * c.bpp, 0 }, { levels[1].data(), 2 * c.bpp, 0 },
			{ levels[2].data(), c.bpp, 0 } };
		D3D11_TEXTURE2D_DESC d = { 4, 4, 3, 1, c.format, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0 };
		Com<ID3D11Texture2D> tex;
		ASSERT_EQ( device->CreateTexture2D( &d, init, &tex ), S_OK );
		ASSERT_EQ( D3DX11FilterTexture( context, tex, 0, D3DX11_FILTER_LINEAR ), S_OK );
		std::vector<uint8_t> mid = ReadBytes( tex, nullptr, 1 );
		std::vector<uint8_t> top = ReadBytes( tex, nullptr, 2 );
		// Each 2x2 group of level 0 lies inside one half, so level 1 must hold the two values
		// exactly.
		EXPECT_TRUE( std::equal( c.left.begin(), c.left.end(), mid.begin() ) );			  // level 1, left texel
		EXPECT_TRUE( std::equal( c.right.begin(), c.right.end(), mid.begin() + c.bpp ) ); // level 1, right texel
		if ( c.format == DXGI_FORMAT_R8G8B8A8_UNORM ) {
			// 255 and 0 average to 127.5, so both 127 and 128 are accepted.
			EXPECT_NEAR( top[0], 128, 1 );
			EXPECT_NEAR( top[2], 128, 1 );
			EXPECT_EQ( top[3], 255 );
		} else {
			int16_t v[4];
			std::memcpy( v, top.data(), 8 );
			// 32767 and -32767 cancel to 0, and 0 and 16384 give 8192. Alpha is full on both sides
			// and stays so.
			EXPECT_NEAR( v[0], 0, 2 );
			EXPECT_NEAR( v[2], 8192, 2 );
			EXPECT_NEAR( v[3], 32767, 1 );
		}
	}
}

TEST_F( D3D11Textures, FilterTextureKeepsBlockCompressedLevels ) {
	// 8x8 texels are 2x2 blocks, here all red.
	const uint8_t level0[4][8] = { { 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0 }, { 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0 },
		{ 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0 }, { 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0 } };
	// Levels 1 and 2 differ from each other and from level 0, so a rebuilt or swapped level would
	// be noticed.
	const uint8_t level1[8] = { 0xE0, 0x07, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55 };
	const uint8_t level2[8] = { 0x1F, 0x00, 0xE0, 0x07, 0xAA, 0xAA, 0xAA, 0xAA };
	// Level 0 has two 8-byte blocks per row, hence 16. The 2x2 level still takes a full block.
	D3D11_SUBRESOURCE_DATA init[3] = { { level0, 16, 0 }, { level1, 8, 0 }, { level2, 8, 0 } };
	D3D11_TEXTURE2D_DESC d = { 8, 8, 3, 1, DXGI_FORMAT_BC1_UNORM, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0 };
	Com<ID3D11Texture2D> tex;
	ASSERT_EQ( device->CreateTexture2D( &d, init, &tex ), S_OK ) << d3dgl::LastErrorMessage();
	EXPECT_EQ( D3DX11FilterTexture( context, tex, 0, D3DX11_FILTER_LINEAR ), S_OK );
	// A default-usage texture cannot be mapped for reading, so the levels are copied to a staging
	// one of the same size, format and level count.
	d.Usage = D3D11_USAGE_STAGING;
	d.BindFlags = 0;
	d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	Com<ID3D11Texture2D> staging;
	ASSERT_EQ( device->CreateTexture2D( &d, nullptr, &staging ), S_OK );
	context->CopyResource( staging, tex );
	for ( UINT level = 1; level < 3; ++level ) {
		D3D11_MAPPED_SUBRESOURCE m;
		// With one array slice the subresource index is the level itself.
		ASSERT_EQ( context->Map( staging, level, D3D11_MAP_READ, 0, &m ), S_OK );
		EXPECT_EQ( std::memcmp( m.pData, level == 1 ? level1 : level2, 8 ), 0 ) << "level " << level;
		context->Unmap( staging, level );
	}
}

} // namespace
} // namespace d3dtest
