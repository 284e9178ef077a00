// Arbitrary bytes through the DDS reader and its probe.
#include "engine/image/vidds.h"
#include "fuzz_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	VGE::ImageFuzz::ReadOnce(
		[]( const VGE::VStrongRef<VGE::VFile> &f, VGE::VImage *image ) {
		VGE::VI_CanReadDDS( f );
		return VGE::VI_LoadDDS( f, image );
		},
		data, size );
	return 0;
}
