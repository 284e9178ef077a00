// Arbitrary bytes through the TGA reader and writer.
#include "engine/image/vitga.h"
#include "fuzz_image_reader.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	VGE::ImageFuzz::ReadOnce(
		[]( const VGE::VStrongRef<VGE::VFile> &f, VGE::VImage *image ) {
		if ( !VGE::VI_CanReadTGA( f ) || !VGE::VI_LoadTGA( f, image ) )
			return false;
		// Whatever was read can be written back.
		VGE::FilesTest::MemFile *out;
		VGE::VStrongRef<VGE::VFile> target = VGE::FilesTest::Mem( out );
		if ( image->GetWidth() <= 512 && image->GetHeight() <= 512 && !VGE::VI_SaveTGA( target, image ) )
			__builtin_trap();
		return true;
		},
		data, size );
	return 0;
}
