/*
 * Serves a byte vector as a file through one position, at, which Write, Read and Seek keep at or
 * below the vector's size, so that size minus at does not wrap.
 */
#include "vcore/files/vmemoryfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace VGE {

VMemoryFile::VMemoryFile() {
	flags = VFileFlag::Opened | VFileFlag::Read | VFileFlag::Write;
}

VMemoryFile::VMemoryFile( std::vector<uint8_t> &&initial ) : VMemoryFile() {
	bytes = std::move( initial );
}

uint64_t VMemoryFile::Write( const void *data, uint64_t count ) {
	if ( !data )
		return 0;
	const uint8_t *p = static_cast<const uint8_t *>( data );
	// With 10 bytes held and at 8, a write of 5 overwrites 2, appends 3 and leaves at 13.
	const uint64_t over = std::min<uint64_t>( count, bytes.size() - at );
	std::memcpy( bytes.data() + at, p, over );
	bytes.insert( bytes.end(), p + over, p + count );
	at += count;
	return count;
}

uint64_t VMemoryFile::Read( void *data, uint64_t count ) {
	count = std::min<uint64_t>( count, bytes.size() - at );
	std::memcpy( data, bytes.data() + at, count );
	at += count;
	return count;
}

uint64_t VMemoryFile::Seek( int64_t offset, int32_t ) {
	// A negative offset becomes a huge unsigned value, so it lands at the end.
	return at = std::min<uint64_t>( uint64_t( offset ), bytes.size() );
}

void VMemoryFile::Close() {
}

uint64_t VMemoryFile::Resize( uint64_t ) {
	return 0;
}

uint64_t VMemoryFile::Tell() {
	return at;
}

uint64_t VMemoryFile::GetSize() {
	return bytes.size();
}

void VMemoryFile::Flush() {
}

bool VMemoryFile::IsEof() {
	return at == bytes.size();
}

} // namespace VGE
