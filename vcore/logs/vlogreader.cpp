/*
 * Walks a log file forward one record at a time: a level byte, a four-byte little-endian count,
 * then that many 16-bit units. Open measures the file and rewinds it, and each successful Next
 * moves past one record. Any other outcome stays in status and stops the reading until Open
 * succeeds again.
 */
#include "vcore/logs/vlogreader.h"

#include <bit>
#include <cerrno>
#include <new>

#include <sys/stat.h>

namespace VGE {

VLogReader::~VLogReader() {
	Close();
}

void VLogReader::Close() {
	if ( file != nullptr ) {
		fclose( file );
		file = nullptr;
	}
}

bool VLogReader::Open( const char *path ) {
	Close();
	offset = 0;
	size = 0;
	status = Status::OpenFailed;
	if ( path == nullptr ) {
		return false;
	}
	file = fopen( path, "rb" );
	if ( file == nullptr ) {
		return false;
	}
	// A directory opens as a stream on Linux, but holds no records to read.
	struct stat info;
	if ( fstat( fileno( file ), &info ) != 0 || S_ISDIR( info.st_mode ) ) {
		const int why = S_ISDIR( info.st_mode ) ? EISDIR : errno;
		Close();
		// The fclose in Close may change errno, so the reason is put back after it.
		errno = why;
		return false;
	}
	if ( fseeko( file, 0, SEEK_END ) != 0 ) {
		Close();
		return false;
	}
	const off_t end = ftello( file );
	if ( end < 0 || fseeko( file, 0, SEEK_SET ) != 0 ) {
		Close();
		return false;
	}
	size = static_cast<uint64_t>( end );
	status = Status::Ok;
	return true;
}

// The unit count is checked against what is left of the file before anything is allocated,
// so a corrupt count cannot ask for gigabytes.
bool VLogReader::Next( uint8_t &level, VString &text ) {
	if ( status != Status::Ok ) {
		return false;
	}
	// Only a file that stops exactly between two records gives End; one to four leftover bytes are
	// a truncated head.
	if ( offset == size ) {
		status = Status::End;
		return false;
	}
	unsigned char head[5];
	if ( size - offset < sizeof( head ) || fread( head, 1, sizeof( head ), file ) != sizeof( head ) ) {
		status = Status::Truncated;
		return false;
	}
	const uint32_t count = static_cast<uint32_t>( head[1] ) | ( static_cast<uint32_t>( head[2] ) << 8 ) |
						   ( static_cast<uint32_t>( head[3] ) << 16 ) | ( static_cast<uint32_t>( head[4] ) << 24 );
	const uint64_t left = size - offset - sizeof( head );
	// Widened before doubling: in 32 bits a count of 0x80000000 would wrap to 0 and pass.
	if ( static_cast<uint64_t>( count ) * 2u > left ) {
		status = Status::Truncated;
		return false;
	}
	char16_t *units = new ( std::nothrow ) char16_t[static_cast<size_t>( count ) + 1];
	if ( units == nullptr ) {
		status = Status::OutOfMemory;
		return false;
	}
	if ( count > 0 && fread( units, 2, count, file ) != count ) {
		delete[] units;
		status = Status::Truncated;
		return false;
	}
	if constexpr ( std::endian::native != std::endian::little ) {
		for ( uint32_t i = 0; i < count; ++i ) {
			units[i] = static_cast<char16_t>( ( units[i] >> 8 ) | ( units[i] << 8 ) );
		}
	}
	units[count] = 0;
	level = head[0];
	text.AssignRange( units, 0, count );
	delete[] units;
	// Moves only past a whole record (3 units: 5 + 6 = 11 bytes), so after a failure it still
	// marks where the bad record begins.
	offset += sizeof( head ) + static_cast<uint64_t>( count ) * 2u;
	return true;
}

} // namespace VGE
