// Arbitrary bytes through the PNG reader.
#include "engine/image/vipng.h"
#include "fuzz_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return VGE::ImageFuzz::ReadOnce( VGE::VI_LoadPNG, data, size );
}
