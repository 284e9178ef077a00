/*
 * Gives the image readers exact reads, size checks and a buffered byte source. VI_ReadBGRRows
 * works in a fixed order: it checks the sizes, allocates, reads, returns the file to entry, and
 * only then touches the image. VImageByteSource serves small reads from its buffer and comes here
 * when that runs short.
 */
#include "engine/image/vimagefile.h"

#include <cstring>

#include "vcore/logs/vlog.h"
#include "vcore/maths/vcheckedmath.h"

namespace VGE {

uint64_t VI_BytesLeft( VFile &file ) {
	const uint64_t position = file.Tell();
	const uint64_t size = file.GetSize();
	// A position past the end gives 0 instead of wrapping to a huge count.
	return size > position ? size - position : 0;
}

bool VI_ReadExact( VFile &file, void *buffer, uint64_t count ) {
	return count == 0 || file.Read( buffer, count ) == count;
}

bool VI_WriteExact( VFile &file, const void *data, uint64_t count ) {
	return count == 0 || file.Write( data, count ) == count;
}

bool VI_SeekTo( VFile &file, uint64_t position ) {
	return file.Seek( int64_t( position ), VFile::SeekStart ) == position;
}

// A buffer within the picture's limit is within the image's: the picture counts at least the
// bytes of every component and a third more for a chain.
bool VI_CheckPictureSize( VFile &file, const char *format, uint32_t width, uint32_t height, uint32_t type, uint64_t fileBytes ) {
	const uint64_t held = VImage::ComputePictureSize( width, height, type );
	// A UByte picture of 4096 x 4096 comes to 67108864 bytes, exactly the limit, and passes.
	if ( held > VImage::kMaxPictureBytes ) {
		VLOG( 3, "%S file %s: a picture of %u x %u comes to %llu bytes once decoded, more than a picture may take", format, file.GetPath(),
			width, height, (unsigned long long)held );
		return false;
	}
	// Counted from the current position, so the file must already stand at the pixel data.
	const uint64_t left = VI_BytesLeft( file );
	if ( fileBytes > left ) {
		VLOG( 3, "%S file %s: a picture of %u x %u needs %llu bytes of the file, which holds %llu more", format, file.GetPath(), width,
			height, (unsigned long long)fileBytes, (unsigned long long)left );
		return false;
	}
	return true;
}

bool VI_ReadBGRRows( VFile &file, const char *format, uint64_t entry, uint32_t width, uint32_t height, uint32_t channels, uint64_t stride,
	VImage &image, bool topRowFirst ) {
	const uint64_t rowSize = uint64_t( width ) * channels;
	const uint64_t size = VSaturatedMul( rowSize, height );
	const uint64_t start = file.Tell();
	// The last row needs no padding after it.
	const uint64_t fileBytes = height == 0 ? 0 : VSaturatedAdd( VSaturatedMul( stride, height - 1 ), rowSize );
	// With width 3, 3 channels, height 2 and stride 12, fileBytes is 12 + 9 = 21.
	bool ok = VI_CheckPictureSize( file, format, width, height, VImageType::UByte, fileBytes );
	VSharedArray<uint8_t> pixels = ok ? AllocateImageBytes( size ) : VSharedArray<uint8_t>();
	ok = ok && !pixels.IsEmpty();
	// Unpadded rows already in the image's order need just one read.
	if ( ok && stride == rowSize && !topRowFirst ) {
		ok = VI_ReadExact( file, pixels.Get(), size );
	} else {
		for ( uint32_t j = 0; ok && j < height; ++j ) {
			const uint32_t row = topRowFirst ? height - 1 - j : j;
			// The seek skips the row's padding; after the last row there is none, as the file may
			// end there.
			ok = VI_ReadExact( file, pixels.Get() + rowSize * row, rowSize ) &&
				 ( j + 1 == height || VI_SeekTo( file, start + stride * ( j + 1 ) ) );
		}
	}
	VI_SeekTo( file, entry );
	if ( !ok ) {
		return false;
	}
	image.Assign( width, height, channels, 0, VImageType::UByte, pixels, size );
	// Must follow Assign, since the swap works from the image's own description and pixels.
	image.SwapRedBlue();
	return true;
}

// Runs only once position has reached length, which makes buffer[length - 1] the last byte taken.
// At the end of the file length and position stay equal, so a later call tries again and fails the
// same way.
bool VImageByteSource::Refill() {
	// Keep the last byte taken, so that StepBack works across a refill.
	const uint32_t keep = length > 0 ? 1 : 0;
	if ( keep ) {
		buffer[0] = buffer[length - 1];
	}
	const uint64_t got = file.Read( buffer + keep, kBufferSize - keep );
	length = keep + uint32_t( got );
	position = keep;
	return got > 0;
}

// Drains what is buffered, then refills: 10 bytes with 4 left are copied as 4 and 6. On failure
// the bytes already copied stay in out and count as taken.
bool VImageByteSource::TakeSlow( uint8_t *out, uint32_t count ) {
	while ( count > 0 ) {
		if ( position >= length && !Refill() ) {
			return false;
		}
		const uint32_t n = length - position < count ? length - position : count;
		std::memcpy( out, buffer + position, n );
		position += n;
		out += n;
		count -= n;
	}
	return true;
}

} // namespace VGE
