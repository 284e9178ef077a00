#pragma once
// One libFuzzer entry per image reader: the bytes as an in-memory file, read at an offset so
// that position handling is exercised, and what a successful read stored checked for sense.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/vimage.h"
#include "vcore_files/files_test_util.h"

namespace VGE::ImageFuzz {

template <typename Reader>
int ReadOnce( Reader reader, const uint8_t *data, size_t size ) {
	std::vector<uint8_t> bytes( size + 3, 0x5A );
	if ( size > 0 )
		std::memcpy( bytes.data() + 3, data, size );
	FilesTest::MemFile *m;
	VStrongRef<VFile> f = FilesTest::Mem( m, std::move( bytes ) );
	m->pos = 3;
	VImage image;
	if ( reader( f, &image ) ) {
		// Every pixel byte the numbers promise must be there.
		const uint32_t levels = image.GetLevelCount() ? image.GetLevelCount() : 1;
		const uint64_t need = VImage::ComputeChainSize(
			image.GetWidth(), image.GetHeight(), image.GetChannels(), int32_t( image.GetComponentType() ), levels );
		if ( need > image.GetPixelBytes() )
			__builtin_trap();
		const uint8_t *p = image.GetPixels().Get();
		volatile uint8_t sink = 0;
		for ( uint64_t i = 0; i < image.GetPixelBytes(); i += 997 )
			sink = sink + p[i];
	} else if ( image.GetComponentType() != 0 || !image.GetPixels().IsEmpty() ) {
		__builtin_trap(); // a failed read leaves the image as it was
	}
	if ( m->pos < 3 )
		__builtin_trap();
	return 0;
}

} // namespace VGE::ImageFuzz
