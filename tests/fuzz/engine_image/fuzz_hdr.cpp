// Arbitrary bytes through the HDR reader and its probe.
#include "engine/image/vihdr.h"
#include "fuzz_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	VGE::ImageFuzz::ReadOnce(
		[]( const VGE::VStrongRef<VGE::VFile> &f, VGE::VImage *image ) {
		VGE::VI_CanReadHDR( f );
		return VGE::VI_LoadHDR( f, image );
		},
		data, size );
	return 0;
}
