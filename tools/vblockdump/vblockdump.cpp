// vblockdump: prints the chunk tree of a data-block file (scene files, meshes, pack entries).
// A payload that is itself a complete chunk sequence (heads that fit exactly, ending with the
// id-0 chunk at the payload's end) is shown as a nested tree; other payloads as their size and
// first bytes. A payload that opens with a chunk head (an id below 65536, a size that fits) and
// closes with an end chunk but does not read as a whole sequence is a damaged nested one: it is
// read as far as it goes and named.
//
//   vblockdump [--skip N] [--at OFFSET [--size N]] file
//
// Scene files ("VL.MAP", "VL.OBJ") are recognised and their class id and signature skipped. The
// sequence ends where the file ends, or with --size where the N bytes from OFFSET end (a pack
// entry, as vpackls lists it); a sequence broken off, or one whose end chunk stands anywhere
// else, is named with the offset of the fault and ends the tool with 1.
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

// Whether [start, end) opens with a plausible chunk head and closes with 16 zero bytes.
bool LooksLikeSequence( VFile &file, uint64_t start, uint64_t end ) {
	if ( end - start < 32 )
		return false;
	uint64_t head[2], last[2];
	if ( file.Seek( static_cast<int64_t>( start ), VFile::SeekStart ) != start || file.Read( head, 16 ) != 16 ||
		 file.Seek( static_cast<int64_t>( end - 16 ), VFile::SeekStart ) != end - 16 || file.Read( last, 16 ) != 16 )
		return false;
	return head[0] != 0 && head[0] < 0x10000 && head[1] <= end - start - 16 && last[0] == 0 && last[1] == 0;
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
		if ( size > 0 && ( IsSequence( *file, start, start + size ) || LooksLikeSequence( *file, start, start + size ) ) ) {
			printf( "\n" );
			file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
			if ( !Dump( file, depth + 1 ) )
				b.Fail();
		} else {
			PrintBytes( *file, start, size );
			printf( "\n" );
		}
		return false; // the loop moves to the chunk's end
	} ) || ( printf( "%*s(sequence broken off at offset %" PRIu64 ": %s)\n", depth * 2, "", block.GetFaultOffset(),
				 DescribeFault( block.GetFault() ) ),
			   false );
}

} // namespace

int main( int argc, char **argv ) {
	const char *path = nullptr;
	int64_t skip = -1;
	int64_t size = -1;
	for ( int i = 1; i < argc; ++i ) {
		if ( ( std::strcmp( argv[i], "--skip" ) == 0 || std::strcmp( argv[i], "--at" ) == 0 ) && i + 1 < argc )
			skip = std::strtoll( argv[++i], nullptr, 0 );
		else if ( std::strcmp( argv[i], "--size" ) == 0 && i + 1 < argc )
			size = std::strtoll( argv[++i], nullptr, 0 );
		else if ( argv[i][0] == '-' ) {
			fprintf( stderr, "usage: vblockdump [--skip N] [--at OFFSET [--size N]] file\n" );
			return 2;
		} else
			path = argv[i];
	}
	if ( !path || ( size >= 0 && skip < 0 ) ) {
		fprintf( stderr, "usage: vblockdump [--skip N] [--at OFFSET [--size N]] file\n" );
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
	if ( size < 0 )
		return Dump( file, 0 ) ? 0 : 1;
	VDataBlock region( file );
	if ( !region.OpenRegion( static_cast<uint64_t>( skip ), static_cast<uint64_t>( size ) ) ) {
		printf( "(no %" PRId64 " bytes at offset %" PRId64 ")\n", size, skip );
		return 1;
	}
	return Dump( file, 0 ) ? 0 : 1;
}
