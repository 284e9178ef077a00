#include "engine/image/vipng.h"

#include <csetjmp>
#include <memory>
#include <new>

#include <png.h>

#include "engine/image/vimagefile.h"
#include "vcore/logs/vlog.h"
#include "vcore/maths/vcheckedmath.h"

namespace {

// The record behind libpng's I/O and error pointers; made before the jump buffer is armed.
// clang-format off
struct PngInput {
	jmp_buf						jump;
	bool						logWarnings = true;
	VGE::VFile *				file = nullptr;
	png_structp					png = nullptr;
	png_infop					info = nullptr;
	VGE::VSharedArray<uint8_t>	pixels;
	uint64_t					size = 0;
	std::unique_ptr<png_bytep[]> rows;
};
// clang-format on

// Deflate never expands more than 1032 times (a 258-byte match in two bits), so a picture
// whose rows need more than that of the bytes the file holds cannot be in it.
constexpr uint64_t kMaxInflateRatio = 1032;

// What libpng may be asked for by a field of the file: picture sides (its own default), the
// bytes of one chunk, and the number of chunks it keeps.
constexpr png_uint_32 kMaxSide = 1000000;
constexpr png_alloc_size_t kMaxChunkBytes = 4 << 20;
constexpr png_uint_32 kMaxCachedChunks = 128;

} // namespace

// libpng's warnings, and its errors before the jump back, go to the log at level 2.
static void v_png_warning( png_structp png, png_const_charp message ) {
	const PngInput *input = static_cast<const PngInput *>( png_get_error_ptr( png ) );
	if ( input != nullptr && input->logWarnings ) {
		VLOG( 2, "%S", message );
	}
}

static void v_png_error( png_structp png, png_const_charp message ) {
	v_png_warning( png, message );
	PngInput *input = static_cast<PngInput *>( png_get_error_ptr( png ) );
	std::longjmp( input->jump, 1 );
}

static void v_png_read( png_structp png, png_bytep data, size_t length ) {
	PngInput *input = static_cast<PngInput *>( png_get_io_ptr( png ) );
	if ( input->file->Read( data, length ) != length ) {
		// Never let libpng decode bytes the file did not give.
		png_error( png, "Read Error" );
	}
}

namespace VGE {

namespace {

bool Decode( PngInput &input ) {
	if ( setjmp( input.jump ) != 0 ) {
		return false;
	}
	input.png = png_create_read_struct( PNG_LIBPNG_VER_STRING, &input, v_png_error, v_png_warning );
	if ( input.png == nullptr ) {
		return false;
	}
	png_set_read_fn( input.png, &input, v_png_read );
	png_set_user_limits( input.png, kMaxSide, kMaxSide );
	png_set_chunk_malloc_max( input.png, kMaxChunkBytes );
	png_set_chunk_cache_max( input.png, kMaxCachedChunks );
	// Only IHDR, PLTE, tRNS, IDAT and IEND make the picture; every other chunk is passed over
	// without being stored. libpng takes an oversized text or profile chunk for a warning and
	// would still allocate what its length field asks for.
	png_set_keep_unknown_chunks( input.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1 );
	input.info = png_create_info_struct( input.png );
	if ( input.info == nullptr ) {
		return false;
	}
	png_structp png = input.png;
	png_infop info = input.info;
	png_read_info( png, info );
	png_uint_32 width = 0, height = 0;
	int bitDepth = 0, colourType = 0, interlace = 0;
	png_get_IHDR( png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr );

	// The picture's samples at the file's depth must fit in what the file still holds once
	// inflated.
	const uint64_t sampleBits = VSaturatedMul( width, height, png_get_channels( png, info ), uint32_t( bitDepth ) );
	if ( sampleBits / 8 > VSaturatedAdd( VSaturatedMul( VI_BytesLeft( *input.file ), kMaxInflateRatio ), 1024 ) ) {
		png_error( png, "Image data larger than the file can hold" );
	}
	// What the decode holds is 8-bit samples whatever the file's depth: a picture of a few bits
	// a pixel is counted as it is held, before anything is decoded.
	if ( !VI_CheckPictureSize( *input.file, "PNG", width, height, VImageType::UByte, 0 ) ) {
		png_error( png, "Image too large" );
	}

	if ( colourType == PNG_COLOR_TYPE_PALETTE ) {
		png_set_palette_to_rgb( png );
	}
	if ( colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8 ) {
		png_set_expand_gray_1_2_4_to_8( png );
	}
	if ( bitDepth == 16 ) {
		png_set_strip_16( png );
	}
	if ( bitDepth < 8 ) {
		png_set_packing( png );
	}
	const bool transparency = png_get_valid( png, info, PNG_INFO_tRNS ) != 0;
	if ( transparency ) {
		png_set_tRNS_to_alpha( png );
	}
	if ( !transparency && ( colourType & PNG_COLOR_MASK_ALPHA ) == 0 ) {
		png_set_filler( png, 0xFF, PNG_FILLER_AFTER );
	}
	png_set_interlace_handling( png );
	png_read_update_info( png, info );
	const uint32_t channels = png_get_channels( png, info );
	const uint64_t rowBytes = uint64_t( width ) * channels;
	if ( ( channels != 2 && channels != 4 ) || png_get_rowbytes( png, info ) != rowBytes ) {
		png_error( png, "Unexpected row layout" );
	}

	input.size = VSaturatedMul( rowBytes, height );
	input.pixels = AllocateImageBytes( input.size );
	input.rows.reset( new ( std::nothrow ) png_bytep[height ? height : 1] );
	if ( input.pixels.IsEmpty() || !input.rows ) {
		png_error( png, "Not enough memory for the image" );
	}
	// libpng hands the top row first; the image keeps the bottom row first.
	for ( png_uint_32 i = 0; i < height; ++i ) {
		input.rows[i] = input.pixels.Get() + rowBytes * ( height - 1 - i );
	}
	png_read_image( png, input.rows.get() );
	png_read_end( png, nullptr );
	return true;
}

} // namespace

bool VI_LoadPNG( const VStrongRef<VFile> &file, VImage *image ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	std::unique_ptr<PngInput> input( new ( std::nothrow ) PngInput );
	bool ok = false;
	uint32_t width = 0, height = 0, channels = 0;
	if ( input ) {
		input->file = &f;
		ok = Decode( *input );
		if ( ok ) {
			width = png_get_image_width( input->png, input->info );
			height = png_get_image_height( input->png, input->info );
			channels = png_get_channels( input->png, input->info );
		}
		png_destroy_read_struct( input->png ? &input->png : nullptr, input->info ? &input->info : nullptr, nullptr );
	}
	if ( !ok ) {
		VLOG( 3, "Couldn't load a PNG image - file is corrupted or not enough memory." );
	}
	VI_SeekTo( f, entry );
	if ( !ok ) {
		return false;
	}
	image->Assign( width, height, channels, 0, VImageType::UByte, input->pixels, input->size );
	return true;
}

} // namespace VGE
