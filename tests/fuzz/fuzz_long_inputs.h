#pragma once
// libFuzzer keeps its inputs to 4 KiB unless told otherwise, and a reader that nests reaches its
// depth limit only further on (an object tree level costs 2 bytes, a nested block 16, a pack
// directory level a record and a name), and runs out of stack only far beyond it. A target of
// such a reader names the input length it needs; an -max_len on the command line still wins.
//
//   VELMOR_FUZZ_MAX_LEN( 262144 )   // at file scope of the target's source
#include <cstring>
#include <string>
#include <vector>

namespace VGE::FuzzTest {

// Appends -max_len=maxLen to the fuzzer's arguments unless they set one.
inline void DefaultMaxLen( int *argc, char ***argv, size_t maxLen ) {
	for ( int i = 1; i < *argc; ++i ) {
		if ( std::strncmp( ( *argv )[i], "-max_len=", 9 ) == 0 ) {
			return;
		}
	}
	static std::string flag;
	static std::vector<char *> args;
	flag = "-max_len=" + std::to_string( maxLen );
	args.assign( *argv, *argv + *argc );
	args.push_back( flag.data() );
	args.push_back( nullptr );
	*argc += 1;
	*argv = args.data();
}

} // namespace VGE::FuzzTest

// The fuzz replay test renames this entry per target, as it does the input entry.
#define VELMOR_FUZZ_MAX_LEN( maxLen ) \
	extern "C" int LLVMFuzzerInitialize( int *argc, char ***argv ) { \
		VGE::FuzzTest::DefaultMaxLen( argc, argv, ( maxLen ) ); \
		return 0; \
	}
