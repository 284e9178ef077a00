// Feeds arbitrary bytes to vblockdump's listing: as a whole file (a scene file when its signature
// says so) and as a pack entry after the first 8 bytes (a material's when the file opens with a
// material pack's signature). Nothing may crash, hang, leak or allocate beyond what the input
// can justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_long_inputs.h"
#include "tools/vblockdump/vblockdumper.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;

// nested sequences and object trees within records: deep ones need long inputs
VELMOR_FUZZ_MAX_LEN( 262144 )

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static FILE *const nowhere = std::fopen( "/dev/null", "w" );
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, std::vector<uint8_t>( data, data + size ) );
	Tools::DumpBlocks( file, "fuzz", -1, -1, nowhere );
	if ( size >= 8 ) {
		Tools::DumpBlocks( file, "fuzz", 8, int64_t( size - 8 ), nowhere );
	}
	return 0;
}
