#pragma once
// Scratch folders and byte images for the file tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "../common/filesizelimit.h"
#include "../common/tempfolder.h"
#include "vcore/files/vdatablock.h"
#include "vcore/files/vffile.h"
#include "vcore/strings/vstring.h"

namespace VGE {
inline std::ostream &operator<<( std::ostream &out, const VUnreadChunk &c ) {
	static const char *const why[] = { "skipped", "replaced", "transient" };
	return out << "{chunk " << c.id << " at " << c.offset << ", " << c.size << " bytes, " << c.taken << " taken, "
			   << why[static_cast<int>( c.why )] << "}";
}
} // namespace VGE

namespace VGE::FilesTest {

// A scratch folder with the file tests' names for its paths.
class TempDir : public Test::TempFolder {
public:
	TempDir() : Test::TempFolder( "velmor-files" ), path_( Test::TempFolder::Path().string() ) {}
	std::string Path( const std::string &name ) const { return path_ + "/" + name; }
	VString VPath( const std::string &name ) const { return VString::FromUtf8( Path( name ).c_str() ); }
	const std::string &Root() const { return path_; }

private:
	std::string path_;
};

inline std::vector<uint8_t> ReadAll( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), {} );
}

inline void WriteAll( const std::string &path, const std::vector<uint8_t> &bytes ) {
	std::ofstream out( path, std::ios::binary | std::ios::trunc );
	out.write( reinterpret_cast<const char *>( bytes.data() ), std::streamsize( bytes.size() ) );
}

inline bool Exists( const std::string &path ) {
	return std::filesystem::exists( path );
}

inline void PutU64( std::vector<uint8_t> &out, uint64_t v ) {
	for ( int i = 0; i < 8; ++i )
		out.push_back( uint8_t( v >> ( 8 * i ) ) );
}
inline void PutU32( std::vector<uint8_t> &out, uint32_t v ) {
	for ( int i = 0; i < 4; ++i )
		out.push_back( uint8_t( v >> ( 8 * i ) ) );
}

// A chunk head: id and payload size.
inline std::vector<uint8_t> Head( uint64_t id, uint64_t size ) {
	std::vector<uint8_t> out;
	PutU64( out, id );
	PutU64( out, size );
	return out;
}

inline std::vector<uint8_t> Cat( std::initializer_list<std::vector<uint8_t>> parts ) {
	std::vector<uint8_t> out;
	for ( const auto &p : parts )
		out.insert( out.end(), p.begin(), p.end() );
	return out;
}

using Test::FileSizeLimit;

inline VStrongRef<VFile> OpenFile( const VString &path, uint32_t flags ) {
	VFFile *f = new VFFile;
	VStrongRef<VFile> ref( f );
	if ( !f->Open( path, flags ) )
		ref.Release();
	return ref;
}

// A file in memory that can be told to fail: writes stop after a byte budget (a process killed
// in the middle of a save), reads after another. Everything else behaves as a disk file.
// clang-format off
class MemFile : public VFile {
public:
	std::vector<uint8_t> bytes;
	uint64_t			 pos = 0;
	uint64_t			 writeBudget = UINT64_MAX; // bytes that may still be written
	uint64_t			 readBudget = UINT64_MAX;
	bool				 tearWrites = true; // false: a write that does not fit writes nothing (a process killed between calls)
	bool				 diesWithBudget = false; // true: once the budget is spent the file takes no more change, not even a cut (the process is gone)
	uint64_t			 readCalls = 0;
	// clang-format on

	explicit MemFile( std::vector<uint8_t> initial = {}, uint32_t openFlags = VFileFlag::Read | VFileFlag::Write )
		: bytes( std::move( initial ) ) {
		flags = openFlags | VFileFlag::Opened;
		path = VString( "mem" );
	}
	void Close() override { flags = 0; }
	uint64_t Resize( uint64_t size ) override {
		if ( !IsOpenFor( VFileFlag::Write ) )
			return 0;
		if ( diesWithBudget && writeBudget == 0 )
			return bytes.size();
		bytes.resize( size );
		if ( pos > size )
			pos = size;
		return size;
	}
	uint64_t Write( const void *data, uint64_t count ) override {
		if ( !data || !IsOpenFor( VFileFlag::Write ) )
			return 0;
		if ( !tearWrites && count > writeBudget )
			writeBudget = 0;
		uint64_t n = std::min( count, writeBudget );
		writeBudget -= n;
		if ( pos + n > bytes.size() )
			bytes.resize( pos + n );
		if ( n )
			std::memcpy( bytes.data() + pos, data, n );
		pos += n;
		return n;
	}
	uint64_t Read( void *buffer, uint64_t count ) override {
		if ( !IsOpenFor( VFileFlag::Read ) )
			return 0;
		++readCalls;
		uint64_t avail = pos < bytes.size() ? bytes.size() - pos : 0;
		uint64_t n = std::min( { count, avail, readBudget } );
		readBudget -= n;
		if ( n )
			std::memcpy( buffer, bytes.data() + pos, n );
		pos += n;
		return n;
	}
	uint64_t Seek( int64_t offset, int32_t origin ) override {
		int64_t base = origin == SeekCurrent ? int64_t( pos ) : origin == SeekEnd ? int64_t( bytes.size() ) : 0;
		if ( base + offset >= 0 )
			pos = uint64_t( base + offset );
		return pos;
	}
	uint64_t Tell() override { return pos; }
	uint64_t GetSize() override { return bytes.size(); }
	void Flush() override {}
	bool IsEof() override { return pos >= bytes.size(); }
};

inline VStrongRef<VFile> Mem( MemFile *&out, std::vector<uint8_t> initial = {} ) {
	out = new MemFile( std::move( initial ) );
	return VStrongRef<VFile>( out );
}

} // namespace VGE::FilesTest
