// vblockdump: prints the chunk tree of a data-block file (scene files, meshes, pack entries).
// A payload that is itself a complete chunk sequence (heads that fit exactly, ending with the
// id-0 chunk at the payload's end) is shown as a nested tree; other payloads as their size and
// first bytes.
//
//   vblockdump [--skip N] [--at OFFSET] file
//
// Scene files ("VL.MAP", "VL.OBJ") are recognised and their class id and signature skipped.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vcore/files/vdatablock.h"
#include "vcore/files/vffile.h"

using namespace VGE;

namespace {

// Whether [start, end) holds exactly one chunk sequence.
bool IsSequence( VFile &file, uint64_t start, uint64_t end ) {
	uint64_t pos = start;
	for ( int guard = 0; guard < 1000000; ++guard ) {
		if ( end - pos < 16 )
			return false;
		uint64_t head[2];
		if ( file.Seek( static_cast<int64_t>( pos ), VFile::SeekStart ) != pos || file.Read( head, 16 ) != 16 )
			return false;
		pos += 16;
		if ( head[1] > end - pos )
			return false;
		pos += head[1];
		if ( head[0] == 0 )
			return head[1] == 0 && pos == end;
	}
	return false;
}

void PrintBytes( VFile &file, uint64_t start, uint64_t size ) {
	uint8_t buf[16];
	const uint64_t n = size < sizeof( buf ) ? size : sizeof( buf );
	if ( file.Seek( static_cast<int64_t>( start ), VFile::SeekStart ) != start || file.Read( buf, n ) != n )
		return;
	printf( " :" );
	for ( uint64_t i = 0; i < n; ++i )
		printf( " %02x", buf[i] );
	if ( n < size )
		printf( " ..." );
}

bool Dump( const VStrongRef<VFile> &file, int depth ) {
	VDataBlock block( file );
	return block.ReadChunks( [&]( uint64_t id, VDataBlock &b ) {
		const uint64_t start = b.GetPayloadStart(), size = b.GetChunkSize();
		printf( "%*schunk %" PRIu64 " at %" PRIu64 ", %" PRIu64 " bytes", depth * 2, "", id, start - 16, size );
		if ( size > 0 && IsSequence( *file, start, start + size ) ) {
			printf( "\n" );
			file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
			if ( !Dump( file, depth + 1 ) )
				b.Fail();
		} else {
			PrintBytes( *file, start, size );
			printf( "\n" );
		}
		return false; // the loop moves to the chunk's end
	} ) || ( printf( "%*s(sequence broken off: %s)\n", depth * 2, "", DescribeFault( block.GetFault() ) ), false );
}

} // namespace

int main( int argc, char **argv ) {
	const char *path = nullptr;
	int64_t skip = -1;
	for ( int i = 1; i < argc; ++i ) {
		if ( ( std::strcmp( argv[i], "--skip" ) == 0 || std::strcmp( argv[i], "--at" ) == 0 ) && i + 1 < argc )
			skip = std::strtoll( argv[++i], nullptr, 0 );
		else if ( argv[i][0] == '-' ) {
			fprintf( stderr, "usage: vblockdump [--skip N] file\n" );
			return 2;
		} else
			path = argv[i];
	}
	if ( !path ) {
		fprintf( stderr, "usage: vblockdump [--skip N] file\n" );
		return 2;
	}
	VFFile *f = new VFFile;
	VStrongRef<VFile> file( f );
	if ( !f->Open( VString::FromUtf8( path ), VFileFlag::Read ) ) {
		fprintf( stderr, "vblockdump: %s: cannot open\n", path );
		return 1;
	}
	if ( skip < 0 ) {
		char head[14] = {};
		skip = 0;
		if ( f->Read( head, 14 ) == 14 && ( std::memcmp( head + 8, "VL.MAP", 6 ) == 0 || std::memcmp( head + 8, "VL.OBJ", 6 ) == 0 ) ) {
			uint64_t classId;
			std::memcpy( &classId, head, 8 );
			printf( "class id 0x%016" PRIx64 ", signature %.6s\n", classId, head + 8 );
			skip = 14;
		}
	}
	f->Seek( skip, VFile::SeekStart );
	printf( "%s: %" PRIu64 " bytes, sequence at %" PRId64 "\n", path, f->GetSize(), skip );
	return Dump( file, 0 ) ? 0 : 1;
}
