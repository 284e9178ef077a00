// Arbitrary bytes through the BMP reader.
#include "engine/image/vibmp.h"
#include "fuzz_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return VGE::ImageFuzz::ReadOnce( VGE::VI_LoadBMP, data, size );
}
