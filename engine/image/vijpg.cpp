#include "engine/image/vijpg.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "engine/image/vimagefile.h"
#include "vcore/logs/vlog.h"
#include "vcore/maths/vcheckedmath.h"

namespace VGE {

namespace {

constexpr uint32_t kSourceBufferSize = 2048;

// Even a picture of one flat colour takes a few bits of scan data for every 8x8 block, so a
// file holds at least one byte for every 4096 of its pixels (with a wide margin). A header that
// asks for more is refused: a file that ends early is completed with an end-of-image marker,
// and libjpeg would otherwise decode a huge picture out of nothing.
constexpr uint64_t kMaxPixelsPerByte = 4096;

// clang-format off
struct JpegErrorManager {
	jpeg_error_mgr		standard;
	jmp_buf				jump;
};

struct JpegSource {
	jpeg_source_mgr		standard;
	JOCTET *			buffer;           // from the decompressor's permanent pool: freed with it on every path
	VFile *				file;
	bool				bufferFromFile;   // false while the buffer holds the end-of-image marker made up at the end
};

// Everything a call needs across the error exit's long jump lives here, made before the jump
// buffer is armed, so the jump never skips a constructor or a destructor.
struct JpegState {
	jpeg_decompress_struct	decompressor;
	JpegErrorManager		errors;
	VSharedArray<uint8_t>	pixels;
	uint64_t				size = 0;
	uint64_t				fileBytes = 0;   // from the entry position to the end
	bool					created = false;
};
// clang-format on

void ErrorExit( j_common_ptr info ) {
	std::longjmp( reinterpret_cast<JpegErrorManager *>( info->err )->jump, 1 );
}

void OutputMessage( j_common_ptr ) {
}

void InitSource( j_decompress_ptr ) {
}

boolean FillInputBuffer( j_decompress_ptr info ) {
	JpegSource *source = reinterpret_cast<JpegSource *>( info->src );
	uint64_t got = source->file->Read( source->buffer, kSourceBufferSize );
	source->bufferFromFile = got > 0;
	if ( got == 0 ) {
		// A file that ends early ends as if its end-of-image marker followed.
		source->buffer[0] = 0xFF;
		source->buffer[1] = JPEG_EOI;
		got = 2;
	}
	source->standard.next_input_byte = source->buffer;
	source->standard.bytes_in_buffer = size_t( got );
	return TRUE;
}

void SkipInputData( j_decompress_ptr info, long count ) {
	if ( count <= 0 ) {
		return;
	}
	jpeg_source_mgr *source = info->src;
	while ( size_t( count ) > source->bytes_in_buffer ) {
		count -= long( source->bytes_in_buffer );
		FillInputBuffer( info );
	}
	source->next_input_byte += count;
	source->bytes_in_buffer -= size_t( count );
}

void TermSource( j_decompress_ptr info ) {
	// Leave the file right after the bytes the decoder used.
	JpegSource *source = reinterpret_cast<JpegSource *>( info->src );
	if ( source->bufferFromFile && source->standard.bytes_in_buffer > 0 ) {
		source->file->Seek( -int64_t( source->standard.bytes_in_buffer ), VFile::SeekCurrent );
	}
	source->standard.bytes_in_buffer = 0;
}

void InstallSource( j_decompress_ptr info, VFile &file ) {
	if ( info->src == nullptr ) {
		info->src = static_cast<jpeg_source_mgr *>(
			( *info->mem->alloc_small )( reinterpret_cast<j_common_ptr>( info ), JPOOL_PERMANENT, sizeof( JpegSource ) ) );
	}
	JpegSource *source = reinterpret_cast<JpegSource *>( info->src );
	source->buffer =
		static_cast<JOCTET *>( ( *info->mem->alloc_small )( reinterpret_cast<j_common_ptr>( info ), JPOOL_PERMANENT, kSourceBufferSize ) );
	source->file = &file;
	source->bufferFromFile = false;
	source->standard.init_source = InitSource;
	source->standard.fill_input_buffer = FillInputBuffer;
	source->standard.skip_input_data = SkipInputData;
	source->standard.resync_to_restart = jpeg_resync_to_restart;
	source->standard.term_source = TermSource;
	source->standard.next_input_byte = nullptr;
	source->standard.bytes_in_buffer = 0;
}

// CMYK as Adobe applications write it (inverted): each colour is K less K's share of its ink.
void CmykRowToRgb( const uint8_t *cmyk, uint8_t *rgb, uint32_t width ) {
	for ( uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3 ) {
		const uint32_t k = cmyk[3];
		rgb[0] = uint8_t( k - k * ( 255 - cmyk[0] ) / 255 );
		rgb[1] = uint8_t( k - k * ( 255 - cmyk[1] ) / 255 );
		rgb[2] = uint8_t( k - k * ( 255 - cmyk[2] ) / 255 );
	}
}

// The decode itself; false after any libjpeg error. Only trivially destructible locals live
// between the jump buffer and the jumps.
bool Decode( JpegState &state, VFile &file, bool &headerValid ) {
	jpeg_decompress_struct &info = state.decompressor;
	if ( setjmp( state.errors.jump ) != 0 ) {
		return false;
	}
	state.created = true; // destroying a decompressor whose creation failed is safe on a zeroed record
	jpeg_create_decompress( &info );
	// libjpeg's own work arrays (a progressive file keeps every coefficient) stay within the
	// limit the image buffer has.
	info.mem->max_memory_to_use = long( VImage::kMaxBytes );
	// No marker is kept in memory: comments and application markers, whatever their length
	// field says, are skipped through the source (libjpeg still reads what it needs of the
	// JFIF and Adobe markers into buffers of its own fixed size).
	jpeg_save_markers( &info, JPEG_COM, 0 );
	for ( int marker = JPEG_APP0; marker < JPEG_APP0 + 16; ++marker ) {
		jpeg_save_markers( &info, marker, 0 );
	}
	InstallSource( &info, file );
	if ( jpeg_read_header( &info, TRUE ) != JPEG_HEADER_OK ) {
		headerValid = false;
		return false;
	}
	const bool cmyk = info.out_color_space == JCS_CMYK;
	if ( !cmyk ) {
		info.out_color_space = JCS_RGB;
	}
	jpeg_calc_output_dimensions( &info );
	if ( VSaturatedMul( info.output_width, info.output_height ) > VSaturatedMul( state.fileBytes, kMaxPixelsPerByte ) ) {
		return false;
	}
	if ( !VI_CheckPictureSize( file, "JPEG", info.output_width, info.output_height, VImageType::UByte, 0 ) ) {
		return false;
	}
	state.size = VImage::ComputeLevelSize( info.output_width, info.output_height, 3, VImageType::UByte );
	state.pixels = AllocateImageBytes( state.size );
	if ( state.pixels.IsEmpty() ) {
		return false;
	}
	jpeg_start_decompress( &info );
	const uint32_t width = info.output_width;
	JSAMPROW cmykRow = cmyk ? static_cast<JSAMPROW>(
								  ( *info.mem->alloc_large )( reinterpret_cast<j_common_ptr>( &info ), JPOOL_IMAGE, size_t( width ) * 4 ) )
							: nullptr;
	uint8_t *out = state.pixels.Get();
	const size_t rowBytes = size_t( width ) * 3;
	while ( info.output_scanline < info.output_height ) {
		JSAMPROW row = cmyk ? cmykRow : out;
		if ( jpeg_read_scanlines( &info, &row, 1 ) != 1 ) {
			continue; // a suspending source only; ours never suspends
		}
		if ( cmyk ) {
			CmykRowToRgb( cmykRow, out, width );
		}
		out += rowBytes;
	}
	jpeg_finish_decompress( &info );
	return true;
}

} // namespace

bool VI_LoadJPG( const VStrongRef<VFile> &file, VImage *image ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	std::unique_ptr<JpegState> state( new ( std::nothrow ) JpegState() ); // zeroed
	if ( !state ) {
		VLOG( 3, "JPEG: Couldn't load - file is probably corrupted." );
		return false;
	}
	state->decompressor.err = jpeg_std_error( &state->errors.standard );
	state->errors.standard.error_exit = ErrorExit;
	state->errors.standard.output_message = OutputMessage;
	state->fileBytes = VI_BytesLeft( f );
	bool headerValid = true;
	const bool ok = Decode( *state, f, headerValid );
	if ( !ok && headerValid ) {
		VLOG( 3, "JPEG: Couldn't load - file is probably corrupted." );
	}
	uint32_t width = 0, height = 0;
	if ( state->created ) {
		width = state->decompressor.output_width;
		height = state->decompressor.output_height;
		jpeg_destroy_decompress( &state->decompressor );
	}
	VI_SeekTo( f, entry );
	if ( !ok ) {
		return false;
	}
	image->Assign( width, height, 3, 0, VImageType::UByte, state->pixels, state->size );
	return true;
}

} // namespace VGE
