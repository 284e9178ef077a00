#pragma once
// File steps shared by the image readers and the TGA writer: every size a reader takes from a
// file is checked against the bytes the file still holds before anything is allocated.
#include <cstdint>

#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"

namespace VGE {

// clang-format off
uint64_t					VI_BytesLeft( VFile &file );                                  // bytes from the position to the end
bool						VI_ReadExact( VFile &file, void *buffer, uint64_t count );    // false on a short read
bool						VI_WriteExact( VFile &file, const void *data, uint64_t count ); // false on a short write
bool						VI_SeekTo( VFile &file, uint64_t position );                  // true when the seek landed there

// Whether a picture of width x height of components of type, whose pixels take at least
// fileBytes of the file, can be read: the picture as the program holds it within
// VImage::kMaxPictureBytes (so every buffer of it stays below VImage::kMaxBytes) and the bytes in
// the file. Otherwise one level-3 record names the format, the file and the sizes.
bool						VI_CheckPictureSize( VFile &file, const char *format, uint32_t width, uint32_t height,
												 uint32_t type, uint64_t fileBytes );

// The 8-bit B, G, R[, A] rows of a TGA or BMP file from the file's position, each stride bytes
// after the one before, into a new image level in RGB order; the file goes back to entry.
// The file's rows are bottom row first, or top row first when topRowFirst; the image's row 0 is
// the bottom one either way. False (image untouched) when the rows do not fit in the file or
// the image limit.
bool						VI_ReadBGRRows( VFile &file, const char *format, uint64_t entry, uint32_t width, uint32_t height,
											uint32_t channels, uint64_t stride, VImage &image, bool topRowFirst = false );

// Reads a file front to back through a buffer of its own, for readers that take a few bytes
// at a time. The file's position runs ahead of what was taken; the reader seeks back anyway.
class VImageByteSource {
public:
	explicit				VImageByteSource( VFile &file ) : file( file ) {}
	// clang-format on

	bool Next( uint8_t &byte ) { // false at the end of the file
		if ( position >= length && !Refill() ) {
			return false;
		}
		byte = buffer[position++];
		return true;
	}
	bool Take( uint8_t *out, uint32_t count ) { // false on a short read
		if ( length - position >= count ) {
			for ( uint32_t i = 0; i < count; ++i ) {
				out[i] = buffer[position + i];
			}
			position += count;
			return true;
		}
		return TakeSlow( out, count );
	}
	void StepBack() { --position; } // only right after a successful Next

	// clang-format off
private:
	bool					Refill();
	bool					TakeSlow( uint8_t *out, uint32_t count );

	static constexpr uint32_t kBufferSize = 16384;

	VFile &					file;
	uint8_t					buffer[kBufferSize];
	uint32_t				position = 0;
	uint32_t				length = 0;
};
// clang-format on

} // namespace VGE
