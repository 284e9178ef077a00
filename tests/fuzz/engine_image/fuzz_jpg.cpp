// Arbitrary bytes through the JPG reader.
#include "engine/image/vijpg.h"
#include "fuzz_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return VGE::ImageFuzz::ReadOnce( VGE::VI_LoadJPG, data, size );
}
