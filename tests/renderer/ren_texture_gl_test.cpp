// GPU textures: what preparation makes of each kind of image, the DDS format table, creation
// on the device through the registration steps, and the texture-slot cache.
#include <future>
#include <thread>

#include <filesystem>
#include <fstream>

#include "engine/resource/vtextureobj.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {

std::vector<uint8_t> WriteRgbPng( uint32_t width, uint32_t height, const std::vector<uint8_t> &samples ); // rows top first

namespace {

// Packs the first four characters with the first in the lowest byte, so "DXT1" becomes 0x31545844.
// The cast to uint8_t comes before the widening so that a negative char can't sign-extend into the
// higher bytes. The text must have at least four characters.
constexpr uint32_t FourCC( const char *text ) {
	return uint32_t( uint8_t( text[0] ) ) | uint32_t( uint8_t( text[1] ) ) << 8 | uint32_t( uint8_t( text[2] ) ) << 16 |
		   uint32_t( uint8_t( text[3] ) ) << 24;
}

class TextureTest : public GpuFixture {
protected:
	// A texture resource holding an image: pixel i of level 0 has byte values i * 7 + component;
	// block-compressed images get a DDS header with the FourCC.
	VStrongRef<VTextureObj> MakeTexture( const char *name, uint32_t width, uint32_t height, uint32_t channels, uint32_t type,
		uint32_t levels, const char *fourCC = nullptr ) {
		VStrongRef<VTextureObj> texture( new VTextureObj( VWeakRef<VWorld>( world ), VString( name ) ) );
		// A level count of 0 still needs the bytes of level 0, so the size is computed for at
		// least one level. Assign below gets the unchanged count, since 0 and 1 mean different
		// things to preparation: an uncompressed image with 0 gets a generated chain.
		const uint64_t bytes = VImage::ComputeChainSize( width, height, channels, int32_t( type ), levels > 0 ? levels : 1 );
		VSharedArray<uint8_t> pixels = AllocateImageBytes( bytes );
		for ( uint64_t i = 0; i < bytes; ++i ) {
			// 256 * 7 is a multiple of 256, so i * 7 alone would repeat every 256 bytes. The i /
			// 251 term breaks that up: byte 0 is 0 and byte 256 is 1793, stored as 1, so a copy
			// shifted by a row is noticed.
			pixels.Get()[i] = uint8_t( i * 7 + i / 251 );
		}
		VSharedArray<uint8_t> header;
		// Without a FourCC the header stays an empty array, which is how the refusal test makes a
		// block-compressed image that has no DDS info.
		if ( fourCC != nullptr ) {
			header = VSharedArray<uint8_t>::Allocate( kDDSHeaderBytes );
			std::memset( header.Get(), 0, kDDSHeaderBytes );
			// Size 32, flag 0x4 and the code, in the order of the leading DX11_DDSPixelFormat
			// fields used in the format table below. They fill bytes 72 to 83 and the rest of the
			// header stays zero.
			const uint32_t values[3] = { 32, 0x4, FourCC( fourCC ) };
			std::memcpy( header.Get() + 72, values, sizeof( values ) );
		}
		texture->Assign( width, height, channels, levels, type, pixels, bytes, header );
		return texture;
	}
	// Preparation alone, as a worker runs it.
	int Prepare( DX11_Texture &gpu, const VStrongRef<VTextureObj> &texture ) {
		// The tests tell three results apart: 2 when the copy is ready for creation, 1 when the
		// resource was locked and the call should be repeated, 0 when the image is refused.
		return gpu.OnPreRegister( VRenderingObj::ContextRef( context ), texture.Get() );
	}
	// The cast is unchecked, so the object must come from registering a texture resource. A null
	// reference gives a null pointer, which callers test before use.
	static DX11_Texture *AsTexture( const VStrongRef<VRenderingObj> &object ) { return static_cast<DX11_Texture *>( object.Get() ); }

	static constexpr uint32_t kDDSHeaderBytes = 144;
};

// Levels, format, pitches and copy size by image; the rows are the cases that differ in the
// level walk (generated chains, given chains over the limit, odd sides, blocks).
TEST_F( TextureTest, PreparationTakesTheLevelsAndPitchesOfEachImage ) {
	struct Case {
		const char *label;
		// "given" is the level count stored in the resource; "levels" further down is the count
		// expected in the device description.
		uint32_t width, height, channels, type, given;
		const char *fourCC;
		uint32_t levels;
		DXGI_FORMAT format;
		std::vector<uint32_t> pitches; // of the first levels
		uint64_t copyBytes;			   // 0: not checked
	};
	// The 256 x 256 RGB row is widened to 4 bytes a pixel, so its pitch is 1024, and 8 levels from
	// 256 down to 2 add up to 4 * 87380 = 349520 bytes. 640 x 480 stops at 40 x 30 because the
	// next level, 20 x 15, has an odd side. 1024 x 1024 stops at 8 levels although its sides are
	// still even. For blocks the pitch counts 4-pixel blocks: 64 pixels of DXT1 are 16 * 8 = 128
	// bytes, and a 2 x 2 level still takes one whole 8-byte block.
	const Case cases[] = {
		{ "RGB 256 generated", 256, 256, 3, VImageType::UByte, 0, nullptr, 8, DXGI_FORMAT_R8G8B8A8_UNORM, { 1024, 512, 256 }, 349520 },
		{ "640 x 480 generated", 640, 480, 4, VImageType::UByte, 0, nullptr, 5, DXGI_FORMAT_R8G8B8A8_UNORM, { 2560 }, 0 },
		{ "1024 generated", 1024, 1024, 4, VImageType::UByte, 0, nullptr, 8, DXGI_FORMAT_R8G8B8A8_UNORM, { 4096 }, 0 },
		{ "odd side", 63, 64, 4, VImageType::UByte, 0, nullptr, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { 252 }, 63 * 64 * 4 },
		{ "9 given", 512, 512, 4, VImageType::Half, 9, nullptr, 7, DXGI_FORMAT_R16G16B16A16_FLOAT, { 4096 }, 0 },
		{ "8 given, uncompressed", 256, 256, 1, VImageType::Float, 8, nullptr, 7, DXGI_FORMAT_R32_FLOAT, { 1024 }, 0 },
		{ "DDS without levels", 64, 64, 4, VImageType::UShort, 1, nullptr, 1, DXGI_FORMAT_R16G16B16A16_UNORM, { 512 }, 64 * 64 * 8 },
		{ "DXT1 7 given", 64, 64, 1, VImageType::BC1, 7, "DXT1", 6, DXGI_FORMAT_BC1_UNORM, { 128, 64, 32, 16, 8, 8 },
			2048 + 512 + 128 + 32 + 8 + 8 },
		{ "DXT5 8 given", 256, 256, 1, VImageType::BC3, 8, "DXT5", 8, DXGI_FORMAT_BC3_UNORM, { 1024 }, 0 },
		{ "DXT3 10 given", 256, 256, 1, VImageType::BC2, 10, "DXT3", 7, DXGI_FORMAT_BC2_UNORM, { 1024 }, 0 },
		{ "DXT1 0 levels", 16, 16, 1, VImageType::BC1, 0, "DXT1", 1, DXGI_FORMAT_BC1_UNORM, { 32 }, 128 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.label );
		DX11_Texture gpu;
		// The object is new for every row, so no levels or copy carry over from the previous
		// image. Nothing is created on the device here; the description and level table are read
		// straight after preparation.
		ASSERT_EQ( Prepare( gpu, MakeTexture( "/data/t.png", c.width, c.height, c.channels, c.type, c.given, c.fourCC ) ), 2 );
		const D3D11_TEXTURE2D_DESC &desc = gpu.GetDescription();
		EXPECT_EQ( desc.Width, c.width );
		EXPECT_EQ( desc.MipLevels, c.levels );
		EXPECT_EQ( desc.Format, c.format );
		EXPECT_EQ( desc.Usage, D3D11_USAGE_DEFAULT );
		EXPECT_EQ( desc.BindFlags, uint32_t( D3D11_BIND_SHADER_RESOURCE ) );
		for ( size_t i = 0; i < c.pitches.size(); ++i ) {
			EXPECT_EQ( gpu.GetLevelData( uint32_t( i ) ).SysMemPitch, c.pitches[i] ) << "level " << i;
		}
		if ( c.copyBytes != 0 ) {
			EXPECT_EQ( gpu.GetCopySize(), c.copyBytes );
		}
		// the table's entries follow one another in the copy
		for ( uint32_t i = 1; i < c.levels; ++i ) {
			// This runs over the full expected level count, including levels whose pitch isn't
			// listed in the row. A level pointing back at an earlier one would fail here.
			EXPECT_GT( gpu.GetLevelData( i ).pSysMem, gpu.GetLevelData( i - 1 ).pSysMem );
		}
		EXPECT_TRUE( Lines( 3 ).empty() );
	}
}

// Refusals: each with its line (ending with the image's name), a render target without one.
TEST_F( TextureTest, RefusesWhatCannotBeUploaded ) {
	struct Case {
		const char *name;
		uint32_t channels, type;
		const char *fourCC;
		// False leaves the resource as constructed, with no Assign call, so it has a name but no
		// size or pixels.
		bool pixels;
		const char *line; // null: silent
	};
	const Case cases[] = {
		{ "/data/two.png", 2, VImageType::UByte, nullptr, true, "Image /data/two.png has unsuported non-dxt format!" },
		{ "/data/rgbf.hdr", 3, VImageType::Float, nullptr, true, "Image /data/rgbf.hdr has unsuported non-dxt format!" },
		{ "/data/uint.dds", 4, VImageType::UInt, nullptr, true, "Image /data/uint.dds has unsuported format!" },
		{ "/data/wide.dds", 4, VImageType::Bit64, nullptr, true, "Image /data/wide.dds has unsuported format!" },
		{ "/data/noheader.dds", 1, VImageType::BC1, nullptr, true, "Image /data/noheader.dds has no dds info!" },
		{ "/data/empty.png", 4, VImageType::UByte, nullptr, false, "Invalid image /data/empty.png!" },
		{ "/data/Helpers/st/colorRenderTexture.t##", 4, VImageType::UByte, nullptr, false, nullptr },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		// The images given pixels are 16 x 16 with 0 levels, so size and level count are ordinary
		// and only channels, type or the absent header can cause the refusal.
		VStrongRef<VTextureObj> texture = c.pixels
											  ? MakeTexture( c.name, 16, 16, c.channels, c.type, 0, c.fourCC )
											  : VStrongRef<VTextureObj>( new VTextureObj( VWeakRef<VWorld>( world ), VString( c.name ) ) );
		DX11_Texture gpu;
		EXPECT_EQ( Prepare( gpu, texture ), 0 );
		// A refusal must not leave a partly made copy behind.
		EXPECT_EQ( gpu.GetCopySize(), 0u );
		const std::vector<std::string> lines = Lines( 3 );
		if ( c.line == nullptr ) {
			EXPECT_TRUE( lines.empty() );
		} else {
			// ASSERT rather than EXPECT, because lines[0] is read next and must exist.
			ASSERT_EQ( lines.size(), 1u );
			// Searching backwards from position 0 can match only at the start, so this checks that
			// the line begins with the source tag.
			EXPECT_EQ( lines[0].rfind( "src\\ren_texture:", 0 ), 0u ) << lines[0];
			EXPECT_NE( lines[0].find( c.line ), std::string::npos ) << lines[0];
		}
	}
}

// A texture whose lock another thread holds is tried again later.
TEST_F( TextureTest, BusyResourceAsksToTryAgain ) {
	VStrongRef<VTextureObj> texture = MakeTexture( "/data/busy.png", 4, 4, 4, VImageType::UByte, 0 );
	std::thread holder;
	// Two signals order the threads: "held" says the lock is taken, "done" lets the holder give it
	// back.
	std::promise<void> held, done;
	holder = std::thread( [&] {
		texture->GetLock().Lock();
		held.set_value();
		done.get_future().wait();
		texture->GetLock().Unlock();
	} );
	// Without this wait Prepare could run before the other thread has the lock and return 2.
	held.get_future().wait();
	DX11_Texture gpu;
	// EXPECT, not ASSERT: leaving the test here would destroy a thread that is still joinable,
	// which ends the program.
	EXPECT_EQ( Prepare( gpu, texture ), 1 );
	done.set_value();
	// Joining ensures the unlock has happened; set_value alone only allows it. The second call
	// uses the same gpu object, so a busy result must leave it fit for another try.
	holder.join();
	EXPECT_EQ( Prepare( gpu, texture ), 2 );
}

TEST( TextureFormats, DdsPixelFormatsMapAsTheTableSays ) {
	struct Case {
		// Initialised in the order size, flags, FourCC, bit count, then the red, green, blue and
		// alpha masks.
		DX11_DDSPixelFormat format;
		DXGI_FORMAT expected;
	};
	// A zero alpha mask doesn't change the result for the 32-bit 8-8-8 and the 16-bit 5-5-5 rows.
	// The FourCC field may also hold a plain number, as in the rows with 36 and 110 to 116. Once a
	// flag has decided the kind there is no falling through: flags 0x44 with "DXT1" and 16 bits
	// but no masks gives UNKNOWN, not BC1.
	const Case cases[] = {
		{ { 32, 0x40, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, DXGI_FORMAT_R8G8B8A8_UNORM },
		{ { 32, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0 }, DXGI_FORMAT_R8G8B8A8_UNORM },
		{ { 32, 0x40, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000 }, DXGI_FORMAT_R10G10B10A2_UNORM },
		{ { 32, 0x40, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0 }, DXGI_FORMAT_R16G16_UNORM },
		{ { 32, 0x40, 0, 32, 0xFFFFFFFF, 0, 0, 0 }, DXGI_FORMAT_R32_FLOAT },
		{ { 32, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0 }, DXGI_FORMAT_B5G6R5_UNORM },
		{ { 32, 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000 }, DXGI_FORMAT_B5G5R5A1_UNORM },
		{ { 32, 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0 }, DXGI_FORMAT_B5G5R5A1_UNORM },
		{ { 32, 0x20000, 0, 8, 0xFF, 0, 0, 0 }, DXGI_FORMAT_R8_UNORM },
		{ { 32, 0x20000, 0, 16, 0xFFFF, 0, 0, 0 }, DXGI_FORMAT_R16_UNORM },
		{ { 32, 0x20000, 0, 16, 0xFF, 0, 0, 0xFF00 }, DXGI_FORMAT_R8G8_UNORM },
		{ { 32, 0x2, 0, 8, 0, 0, 0, 0xFF }, DXGI_FORMAT_A8_UNORM },
		{ { 32, 0x4, FourCC( "DXT1" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC1_UNORM },
		{ { 32, 0x4, FourCC( "DXT3" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC2_UNORM },
		{ { 32, 0x4, FourCC( "DXT5" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC3_UNORM },
		{ { 32, 0x4, FourCC( "BC4U" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC4_UNORM },
		{ { 32, 0x4, FourCC( "BC4S" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC4_SNORM },
		{ { 32, 0x4, FourCC( "ATI2" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC5_UNORM },
		{ { 32, 0x4, FourCC( "BC5S" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_BC5_SNORM },
		{ { 32, 0x4, FourCC( "RGBG" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_R8G8_B8G8_UNORM },
		{ { 32, 0x4, FourCC( "GRGB" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_G8R8_G8B8_UNORM },
		{ { 32, 0x4, 36, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R16G16B16A16_UNORM },
		{ { 32, 0x4, 110, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R16G16B16A16_SNORM },
		{ { 32, 0x4, 111, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R16_FLOAT },
		{ { 32, 0x4, 112, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R16G16_FLOAT },
		{ { 32, 0x4, 113, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R16G16B16A16_FLOAT },
		{ { 32, 0x4, 114, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R32_FLOAT },
		{ { 32, 0x4, 115, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R32G32_FLOAT },
		{ { 32, 0x4, 116, 0, 0, 0, 0, 0 }, DXGI_FORMAT_R32G32B32A32_FLOAT },
		// no row matches
		{ { 32, 0x40, 0, 24, 0xFF, 0xFF00, 0xFF0000, 0 }, DXGI_FORMAT_UNKNOWN },
		{ { 32, 0x2, 0, 16, 0, 0, 0, 0xFFFF }, DXGI_FORMAT_UNKNOWN },
		{ { 32, 0x4, FourCC( "DXT2" ), 0, 0, 0, 0, 0 }, DXGI_FORMAT_UNKNOWN },
		{ { 32, 0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0 }, DXGI_FORMAT_UNKNOWN },
		// the first flag set decides: RGB before FourCC, luminance before alpha
		{ { 32, 0x44, FourCC( "DXT1" ), 32, 0xFF, 0xFF00, 0xFF0000, 0 }, DXGI_FORMAT_R8G8B8A8_UNORM },
		{ { 32, 0x44, FourCC( "DXT1" ), 16, 0, 0, 0, 0 }, DXGI_FORMAT_UNKNOWN },
		{ { 32, 0x20002, 0, 8, 0xFF, 0, 0, 0 }, DXGI_FORMAT_R8_UNORM },
	};
	for ( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); ++i ) {
		EXPECT_EQ( DX11_GetDXGIFormat( cases[i].format ), cases[i].expected ) << "row " << i;
	}
}

// Each format the image readers hand over reaches the device as its level 0; a 3-channel image
// is expanded with an opaque alpha.
TEST_F( TextureTest, EveryReaderFormatUploadsItsLevelZero ) {
	struct Case {
		uint32_t channels, type;
		const char *fourCC;
		// 0 asks for a generated chain and 1 for a single level; the block-compressed rows bring 3
		// levels of their own.
		uint32_t levels;
	};
	const Case cases[] = {
		{ 4, VImageType::Float, nullptr, 0 },
		{ 4, VImageType::Half, nullptr, 0 },
		{ 4, VImageType::UShort, nullptr, 1 },
		{ 4, VImageType::SShort, nullptr, 1 },
		{ 4, VImageType::UByte, nullptr, 0 },
		{ 3, VImageType::UByte, nullptr, 0 },
		{ 2, VImageType::Float, nullptr, 1 },
		{ 2, VImageType::Half, nullptr, 1 },
		{ 1, VImageType::Float, nullptr, 1 },
		{ 1, VImageType::Half, nullptr, 1 },
		{ 1, VImageType::UByte, nullptr, 0 },
		{ 1, VImageType::BC1, "DXT1", 3 },
		{ 1, VImageType::BC2, "DXT3", 3 },
		{ 1, VImageType::BC3, "DXT5", 3 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( std::to_string( c.channels ) + " channels, type " + std::to_string( c.type ) );
		VStrongRef<VTextureObj> texture = MakeTexture( "/data/level0.dds", 16, 8, c.channels, c.type, c.levels, c.fourCC );
		// This reference keeps the rendering object alive to the end of the pass through the loop,
		// so gpu can still be read after its release below.
		VStrongRef<VRenderingObj> held = Register( texture );
		DX11_Texture *gpu = AsTexture( held );
		ASSERT_TRUE( gpu != nullptr );
		ASSERT_NE( gpu->GetTexture(), nullptr ) << d3dgl::LastErrorMessage();
		ASSERT_NE( gpu->GetView(), nullptr );
		EXPECT_EQ( gpu->GetCopySize(), 0u ); // the copy is gone once created
		const bool blocks = VImage::IsBlockCompressed( c.type );
		const uint8_t *source = texture->GetPixels().Get();
		if ( blocks ) {
			// 16 pixels are 4 blocks across, giving rows of 32 bytes for BC1 and 64 for BC2 and
			// BC3. The 8 pixel rows make 2 block rows, which is the row count passed to ReadLevel.
			const uint32_t rowBytes = 4 * ( c.type == VImageType::BC1 ? 8 : 16 );
			const std::vector<uint8_t> bytes = ReadLevel( gpu->GetTexture(), 0, rowBytes, 2 );
			ASSERT_EQ( bytes.size(), size_t( rowBytes ) * 2 );
			EXPECT_EQ( std::memcmp( bytes.data(), source, bytes.size() ), 0 );
		} else if ( c.channels == 3 ) {
			// Four bytes a texel are read back while the source advances by three: texel 5 is at
			// byte 20 of the texture and byte 15 of the source.
			const std::vector<uint8_t> bytes = ReadLevel( gpu->GetTexture(), 0, 16 * 4, 8 );
			ASSERT_EQ( bytes.size(), 16u * 8 * 4 );
			for ( size_t p = 0; p < 16 * 8; ++p ) {
				ASSERT_EQ( bytes[p * 4 + 0], source[p * 3 + 0] ) << p;
				ASSERT_EQ( bytes[p * 4 + 1], source[p * 3 + 1] ) << p;
				ASSERT_EQ( bytes[p * 4 + 2], source[p * 3 + 2] ) << p;
				ASSERT_EQ( bytes[p * 4 + 3], 255 ) << p;
			}
		} else {
			// A height of 1 makes the level size equal to one tightly packed row, 256 bytes for 16
			// four-channel floats.
			const uint32_t rowBytes = uint32_t( VImage::ComputeLevelSize( 16, 1, c.channels, int32_t( c.type ) ) );
			const std::vector<uint8_t> bytes = ReadLevel( gpu->GetTexture(), 0, rowBytes, 8 );
			ASSERT_EQ( bytes.size(), size_t( rowBytes ) * 8 );
			EXPECT_EQ( std::memcmp( bytes.data(), source, bytes.size() ), 0 );
		}
		context->ReleaseRenderingObj( texture->GetLinkRecord() );
		// The texture is expected to be gone only once Drain has succeeded, so the null check has
		// to follow it.
		EXPECT_TRUE( Drain( gpu ) );
		EXPECT_EQ( gpu->GetTexture(), nullptr );
	}
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// A 256 x 256 RGB PNG read by the texture resource (its reader may hand over three channels or
// four): 8 levels of R8G8B8A8 with a 1,024-byte
// level-0 pitch and a 349,520-byte copy; a shader reading the view gets its texels, alpha 1.
TEST_F( TextureTest, PngPictureSamplesBackOpaque ) {
	std::vector<uint8_t> samples( 256 * 256 * 3 );
	for ( size_t i = 0; i < samples.size(); ++i ) {
		// A row is 768 bytes and 768 * 5 is a multiple of 256, so i * 5 alone would make all rows
		// equal. Adding i / 768 raises every row by one, which lets the sampling check tell rows
		// apart.
		samples[i] = uint8_t( i * 5 + i / 768 );
	}
	const std::vector<uint8_t> png = WriteRgbPng( 256, 256, samples );
	std::filesystem::create_directories( root.Path() / "data" );
	// The stream is a temporary, so the file is flushed and closed at the end of this statement,
	// before Load reads it.
	std::ofstream( root.Path() / "data" / "picture.png", std::ios::binary )
		.write( reinterpret_cast<const char *>( png.data() ), std::streamsize( png.size() ) );
	VStrongRef<VTextureObj> texture( new VTextureObj( VWeakRef<VWorld>( world ), VString( "/data/picture.png" ) ) );
	ASSERT_TRUE( texture->Load() );
	// A level count of 0 is what makes preparation generate the 8 levels checked below.
	ASSERT_EQ( texture->GetLevelCount(), 0u );
	{
		// A separate object is used for these checks because registration drops the copy, and its
		// size would then read 0.
		DX11_Texture gpu;
		ASSERT_EQ( Prepare( gpu, texture ), 2 );
		EXPECT_EQ( gpu.GetDescription().Format, DXGI_FORMAT_R8G8B8A8_UNORM );
		EXPECT_EQ( gpu.GetDescription().MipLevels, 8u );
		EXPECT_EQ( gpu.GetLevelData( 0 ).SysMemPitch, 1024u );
		EXPECT_EQ( gpu.GetCopySize(), 349520u );
	}
	VStrongRef<VRenderingObj> held = Register( texture );
	DX11_Texture *gpu = AsTexture( held );
	ASSERT_NE( gpu->GetView(), nullptr );

	// a 4 x 4 float target gets texels (0-3, 0-3) of level 0 through the view
	const std::vector<uint8_t> bytes =
		DrawFullTarget( "Texture2D tex : register(t3);\n"
						"float4 main(float4 pos : SV_Position) : SV_Target { return tex.Load(int3(pos.xy, 0)); }",
			4, 4, 0.0f, [&]() { context->SetShaderResource( 3, gpu->GetView() ); } );
	// The slot is emptied once the draw is done, so the view isn't left bound for later work.
	context->SetShaderResource( 3, nullptr );
	// 16 texels of four floats each.
	ASSERT_EQ( bytes.size(), 256u );
	const uint8_t *pixels = texture->GetPixels().Get();
	for ( int y = 0; y < 4; ++y ) {
		for ( int x = 0; x < 4; ++x ) {
			float texel[4];
			std::memcpy( texel, &bytes[size_t( y * 4 + x ) * 16], 16 );
			for ( int c = 0; c < 3; ++c ) {
				// Expected values come from the resource's own pixels and channel count, so either
				// reader layout works: with three channels, texel (1, 2) starts at byte (2 * 256 +
				// 1) * 3 = 1539. The tolerance is below 1/255, so a value one step off fails.
				EXPECT_NEAR( texel[c], pixels[( y * 256 + x ) * texture->GetChannels() + c] / 255.0f, 1e-3 )
					<< x << ", " << y << " component " << c;
			}
			EXPECT_EQ( texel[3], 1.0f ) << x << ", " << y;
		}
	}
}

// The generated levels are filtered from level 0: the first pixel of a 4 x 4 RGB picture's
// level 1 is the mean of its first 2 x 2 pixels, with alpha 1.
TEST_F( TextureTest, GeneratedLevelsComeFromLevelZero ) {
	VStrongRef<VTextureObj> texture( new VTextureObj( VWeakRef<VWorld>( world ), VString( "/data/mean.png" ) ) );
	VSharedArray<uint8_t> pixels = AllocateImageBytes( 48 );
	std::memset( pixels.Get(), 0, 48 );
	const uint8_t corner[4][3] = { { 0, 100, 200 }, { 100, 100, 200 }, { 0, 200, 0 }, { 100, 200, 0 } };
	// Pixel indices in a picture 4 wide: 0 and 1 start the first row, 4 and 5 the second.
	const int at[4] = { 0, 1, 4, 5 };
	for ( int i = 0; i < 4; ++i ) {
		std::memcpy( pixels.Get() + at[i] * 3, corner[i], 3 );
	}
	// Level count 0 requests the generated chain. With sides of 4 it has a 4 x 4 and a 2 x 2
	// level, hence the 2 expected below.
	texture->Assign( 4, 4, 3, 0, VImageType::UByte, pixels, 48 );
	VStrongRef<VRenderingObj> held = Register( texture );
	DX11_Texture *gpu = AsTexture( held );
	ASSERT_TRUE( gpu != nullptr && gpu->GetTexture() != nullptr );
	D3D11_TEXTURE2D_DESC desc;
	gpu->GetTexture()->GetDesc( &desc );
	ASSERT_EQ( desc.MipLevels, 2u );
	const std::vector<uint8_t> mean = ReadLevel( gpu->GetTexture(), 1, 8, 2 );
	ASSERT_EQ( mean.size(), 16u );
	// Red is (0 + 100 + 0 + 100) / 4 = 50, green (100 + 100 + 200 + 200) / 4 = 150 and blue (200 +
	// 200 + 0 + 0) / 4 = 100. One step of slack allows for rounding in the filter.
	EXPECT_NEAR( mean[0], 50, 1 );
	EXPECT_NEAR( mean[1], 150, 1 );
	EXPECT_NEAR( mean[2], 100, 1 );
	EXPECT_EQ( mean[3], 255 );
}

// An 8 x 2 DXT1 level is 16 bytes: a 64 x 16 chain is read and uploaded within its bytes.
TEST_F( TextureTest, SmallBlockLevelsStayInsideTheirBytes ) {
	VStrongRef<VTextureObj> texture = MakeTexture( "/data/strip.dds", 64, 16, 1, VImageType::BC1, 4, "DXT1" );
	// At 8 bytes a block the levels are 16 x 4, 8 x 2, 4 x 1 and 2 x 1 blocks. The last is 8 x 2
	// pixels, and its height is rounded up to one block row.
	ASSERT_EQ( texture->GetPixelBytes(), 512u + 128 + 32 + 16 );
	VStrongRef<VRenderingObj> held = Register( texture );
	DX11_Texture *gpu = AsTexture( held );
	ASSERT_TRUE( gpu != nullptr && gpu->GetTexture() != nullptr );
	D3D11_TEXTURE2D_DESC desc;
	gpu->GetTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.MipLevels, 4u );
	// The level starts at byte 672 and its 16 bytes end exactly at 688, the end of the chain, so
	// reading one more block row would leave the array.
	const std::vector<uint8_t> last = ReadLevel( gpu->GetTexture(), 3, 16, 1 );
	ASSERT_EQ( last.size(), 16u );
	EXPECT_EQ( std::memcmp( last.data(), texture->GetPixels().Get() + 512 + 128 + 32, 16 ), 0 );
}

// A failed creation leaves no texture or view and still ends registration; each step's line,
// and a line that names the texture not made.
TEST_F( TextureTest, CreationFailuresLeaveNothingBehind ) {
	const struct {
		d3dgl::CreateKind kind;
		// When the view fails the texture has already been made, so a second line reports that it
		// is given up.
		std::vector<std::string> lines;
	} cases[] = {
		{ d3dgl::CreateKind::Texture2D, { "Failed to create 2D texture /data/fail.png!" } },
		{ d3dgl::CreateKind::ShaderResourceView,
			{ "Failed to create shader resource view!", "Texture /data/fail.png is not made: it cannot be viewed!" } },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.lines.back() );
		VStrongRef<VTextureObj> texture = MakeTexture( "/data/fail.png", 8, 8, 4, VImageType::UByte, 0 );
		DX11_Texture gpu;
		ASSERT_EQ( Prepare( gpu, texture ), 2 );
		// Armed after preparation and directly before OnRegister, so the creation that fails is
		// the one under test.
		d3dgl::FailNextCreateForTest( c.kind );
		// The result is 3 although nothing was made, so callers must look at the texture or view,
		// not at this value, to know whether creation worked.
		EXPECT_EQ( gpu.OnRegister( VRenderingObj::ContextRef( context ), texture.Get() ), 3 );
		EXPECT_EQ( gpu.GetTexture(), nullptr );
		EXPECT_EQ( gpu.GetView(), nullptr );
		EXPECT_EQ( gpu.GetCopySize(), 0u );
		const std::vector<std::string> lines = Lines( 3 );
		ASSERT_EQ( lines.size(), c.lines.size() ) << testing::PrintToString( lines );
		for ( size_t i = 0; i < lines.size(); ++i )
			EXPECT_NE( lines[i].find( c.lines[i] ), std::string::npos ) << lines[i];
	}
}

// The slot cache: one view bound twice to slot 3 reaches the device once (hull, domain, pixel;
// the pixel stage alone without tessellation); registering the texture again or unregistering
// it takes its view out of every slot.
TEST_F( TextureTest, SlotCacheBindsChangesOnlyAndForgetsReleasedViews ) {
	VStrongRef<VTextureObj> texture = MakeTexture( "/data/slot.png", 8, 8, 4, VImageType::UByte, 0 );
	VStrongRef<VRenderingObj> held = Register( texture );
	DX11_Texture *gpu = AsTexture( held );
	ASSERT_TRUE( gpu != nullptr && gpu->GetView() != nullptr );
	// Turning the log on again starts it empty, which is why it is repeated before each group of
	// calls checked below.
	d3dgl::SetCallLogForTest( true );
	context->SetShaderResource( 3, gpu->GetView() );
	context->SetShaderResource( 3, gpu->GetView() );
	// The cache is kept by slot: the same view in slot 5 is a new binding there and must reach the
	// device.
	context->SetShaderResource( 5, gpu->GetView() );
	const std::vector<std::string> once = RenderBuildTest::ThisBuild().tessellates ? std::vector<std::string>{ "HSSetShaderResources",
		"DSSetShaderResources", "PSSetShaderResources" }
																				   : std::vector<std::string>{ "PSSetShaderResources" };
	// One group of stage calls for slot 3 and one for slot 5; the repeated binding of slot 3 adds
	// none.
	std::vector<std::string> twice = once;
	twice.insert( twice.end(), once.begin(), once.end() );
	EXPECT_EQ( d3dgl::CallLogForTest(), twice );
	d3dgl::SetCallLogForTest( true );
	// Called directly, with "held" still owning the object, so only the effect on the slots is
	// seen.
	gpu->OnUnregister( VRenderingObj::ContextRef( context ) );
	EXPECT_EQ( context->GetShaderResource( 3 ), nullptr );
	EXPECT_EQ( context->GetShaderResource( 5 ), nullptr );
	EXPECT_EQ( d3dgl::CallLogForTest(), twice ); // one null binding for each of the two slots
	// with nothing cached, clearing all slots still clears the device's
	d3dgl::SetCallLogForTest( true );
	context->UnbindShaderResources();
	EXPECT_EQ( d3dgl::CallLogForTest(), once );
}

} // namespace
} // namespace VGE::RenderGpuTest
