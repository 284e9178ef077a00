// Feeds arbitrary bytes to the data-pack reader as a pack file: header, directory, every
// entry's data, and a compaction of whatever opened (refused, leaving every byte, when the
// directory was damaged).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files_test_util.h"
#include "fuzz/fuzz_long_inputs.h"
#include "test_pack_classes.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

void LoadAll( const VStrongRef<VATDataPackFile> &parent, int &budget ) {
	for ( auto child = parent->GetChildren().begin(); child != parent->GetChildren().end() && budget > 0; ++child, --budget ) {
		( *child )->GetObject();
		LoadAll( *child, budget );
	}
}

} // namespace

// a directory level is a record and a name: a list at the depth limit needs long inputs
VELMOR_FUZZ_MAX_LEN( 262144 )

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, std::vector<uint8_t>( data, data + size ) );
	VStrongRef<TestPack> pack( new TestPack );
	if ( VATDataPackSeam::OpenOn( *pack, f, VString( "fuzz" ) ) ) {
		int budget = 2000;
		LoadAll( VStrongRef<VATDataPackFile>( pack ), budget );
		pack->Compact();
		// A damaged directory takes no write: what the pack could not read stays in the file.
		if ( pack->IsDamaged() && m->bytes != std::vector<uint8_t>( data, data + size ) )
			__builtin_trap();
		// What compaction wrote must open again.
		VStrongRef<TestPack> again( new TestPack );
		MemFile *copy;
		VStrongRef<VFile> cf = Mem( copy, m->bytes );
		if ( !VATDataPackSeam::OpenOn( *again, cf, VString( "again" ) ) )
			__builtin_trap();
		again->Close();
		pack->Close();
	}
	return 0;
}
