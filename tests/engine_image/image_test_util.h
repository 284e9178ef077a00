#pragma once
// In-memory files and reader calls shared by the image tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/image/vimage.h"
#include "vcore_files/files_test_util.h"

namespace VGE::ImageTest {

using FilesTest::MemFile;

// The bytes behind a few bytes of other data, the file positioned at the image, as readers
// inside larger files see them.
inline VStrongRef<VFile> At( MemFile *&m, const std::vector<uint8_t> &bytes, uint64_t lead = 5 ) {
	std::vector<uint8_t> all( lead, 0xEE );
	all.insert( all.end(), bytes.begin(), bytes.end() );
	VStrongRef<VFile> f = FilesTest::Mem( m, all );
	m->pos = lead;
	return f;
}

// Runs a reader on bytes; checks that the file is put back (where the reader promises that)
// and that a failure leaves the image as it was.
template <typename Reader>
bool Load( Reader reader, const std::vector<uint8_t> &bytes, VImage &image, bool putsBack = true ) {
	MemFile *m;
	VStrongRef<VFile> f = At( m, bytes );
	VImage before;
	before.Assign( image.GetWidth(), image.GetHeight(), image.GetChannels(), image.GetLevelCount(), image.GetComponentType(),
		image.GetPixels(), image.GetPixelBytes(), image.GetFormatHeader() );
	const bool ok = reader( f, &image );
	if ( !ok || putsBack ) {
		EXPECT_EQ( m->pos, 5u ) << "the file is put back where the reader found it";
	}
	if ( !ok ) {
		EXPECT_EQ( image.GetWidth(), before.GetWidth() );
		EXPECT_EQ( image.GetHeight(), before.GetHeight() );
		EXPECT_EQ( image.GetComponentType(), before.GetComponentType() );
		EXPECT_EQ( image.GetPixels().Get(), before.GetPixels().Get() );
	}
	return ok;
}

inline std::vector<uint8_t> Bytes( const VImage &image ) {
	const uint8_t *p = image.GetPixels().Get();
	return p ? std::vector<uint8_t>( p, p + image.GetPixelBytes() ) : std::vector<uint8_t>();
}

inline std::vector<float> Floats( const VImage &image ) {
	std::vector<float> out( image.GetPixelBytes() / 4 );
	if ( !out.empty() )
		std::memcpy( out.data(), image.GetPixels().Get(), out.size() * 4 );
	return out;
}

} // namespace VGE::ImageTest
