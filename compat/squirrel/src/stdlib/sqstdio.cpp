/*
 * Gives scripts a file class over C stdio and the functions that load, run and save scripts. A
 * File wraps a FILE pointer behind the Stream interface and is attached to a script instance,
 * either by the constructor or, for the standard streams, at registration. Loading reads the whole
 * file into memory, picks bytecode or a text encoding from the first bytes, and leaves a closure
 * on the stack. Saving goes the other way, through memory and then to disk.
 */
#include "sqstdio.h"

#include "sqstdformat.h"
#include "sqstdinternal.h"
#include "sqstdstream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace sqstd {

namespace {

// A null f_ means closed, which IsValid reports. The other operations hand f_ straight to the C
// library, so they must not be called after Close.
class File final : public Stream {
public:
	File( FILE *f, bool owns ) : f_( f ), owns_( owns ) {}
	~File() override { Close(); }

	// Clearing f_ makes a second call, such as the destructor's after a script's close, do
	// nothing. A handle that is not owned is dropped but left open.
	void Close() {
		if ( f_ && owns_ )
			std::fclose( f_ );
		f_ = nullptr;
	}
	SQInteger Read( void *buffer, SQInteger n ) override { return n > 0 ? SQInteger( std::fread( buffer, 1, size_t( n ), f_ ) ) : 0; }
	SQInteger Write( const void *buffer, SQInteger n ) override {
		return n > 0 ? SQInteger( std::fwrite( buffer, 1, size_t( n ), f_ ) ) : 0;
	}
	bool Flush() override { return std::fflush( f_ ) == 0; }
	SQInteger Tell() override { return SQInteger( ftello( f_ ) ); }
	// Measures by seeking to the end and back to the saved position. Gives -1 when the stream
	// cannot seek, as with a pipe.
	SQInteger Len() override {
		off_t here = ftello( f_ );
		if ( here < 0 || fseeko( f_, 0, SEEK_END ) != 0 )
			return -1;
		off_t end = ftello( f_ );
		fseeko( f_, here, SEEK_SET );
		return SQInteger( end );
	}
	bool Seek( SQInteger offset, int whence ) override { return fseeko( f_, off_t( offset ), whence ) == 0; }
	bool IsValid() override { return f_ != nullptr; }
	// Becomes true only after a read has tried to go past the end; reading exactly the last byte
	// is not enough.
	bool EOS() override { return std::feof( f_ ) != 0; }

private:
	FILE *f_;
	bool owns_;
};

// fopen modes as C knows them; anything else is refused before it reaches the C library.
bool ValidMode( const std::string &mode ) {
	// One of r, w or a must come first, then at most two of b, + and t: "rb+" passes, "br" does
	// not.
	if ( mode.empty() || mode.size() > 3 || std::strchr( "rwa", mode[0] ) == nullptr )
		return false;
	for ( size_t i = 1; i < mode.size(); ++i )
		if ( mode[i] != 'b' && mode[i] != '+' && mode[i] != 't' )
			return false;
	return true;
}

SQInteger FileConstructor( HSQUIRRELVM v ) {
	std::string path = Utf8Arg( v, 2 );
	std::string mode = Utf8Arg( v, 3 );
	// c_str() would end at an embedded zero, and fopen would then open a different, shorter path
	// than the script named.
	if ( path.find( '\0' ) != std::string::npos || !ValidMode( mode ) )
		return sq_throwerror( v, u"cannot open file" );
	FILE *f = std::fopen( path.c_str(), mode.c_str() );
	if ( !f )
		return sq_throwerror( v, u"cannot open file" );
	return AttachStream( v, 1, Tag( kFileTag ), new File( f, true ) ) ? 0 : SQ_ERROR;
}

// Closing a file that is already closed does nothing.
SQInteger FileClose( HSQUIRRELVM v ) {
	SQUserPointer p = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, 1, &p, Tag( kFileTag ) ) ) )
		return sq_throwerror( v, u"invalid type tag" );
	// The user pointer holds a Stream pointer, so it is cast back to Stream before File. The File
	// object stays attached to the instance; only its handle goes.
	if ( p )
		static_cast<File *>( static_cast<Stream *>( p ) )->Close();
	return 0;
}

SQInteger FileTypeOf( HSQUIRRELVM v ) {
	return PushTypeName( v, u"file" );
}

// The argument counts include `this`, so 3 means a path and a mode.
const SQRegFunction kFileMethods[] = {
	{ u"constructor", Guarded<FileConstructor>, 3, u"xss" },
	{ u"close", Guarded<FileClose>, 1, u"x" },
	{ u"_typeof", Guarded<FileTypeOf>, 1, u"x" },
	{ nullptr, nullptr, 0, nullptr },
};

SQInteger LoadFile( HSQUIRRELVM v ) {
	const SQChar *path = u"";
	sq_getstring( v, 2, &path );
	SQBool raise = SQFalse;
	if ( sq_gettop( v ) > 2 )
		sq_getbool( v, 3, &raise );
	return SQ_SUCCEEDED( sqstd_loadfile( v, path, raise ) ) ? 1 : SQ_ERROR;
}

SQInteger DoFile( HSQUIRRELVM v ) {
	const SQChar *path = u"";
	sq_getstring( v, 2, &path );
	SQBool raise = SQFalse;
	if ( sq_gettop( v ) > 2 )
		sq_getbool( v, 3, &raise );
	// sqstd_dofile takes the value on top of the stack as the script's `this`.
	sq_push( v, 1 ); // the caller's `this`
	return SQ_SUCCEEDED( sqstd_dofile( v, path, SQTrue, raise ) ) ? 1 : SQ_ERROR;
}

SQInteger WriteClosureToFile( HSQUIRRELVM v ) {
	const SQChar *path = u"";
	sq_getstring( v, 2, &path );
	// sqstd_writeclosuretofile serialises the value on top of the stack, so the closure is copied
	// there and popped again whether or not the write worked.
	sq_push( v, 3 );
	SQRESULT r = sqstd_writeclosuretofile( v, path );
	sq_pop( v, 1 );
	return SQ_SUCCEEDED( r ) ? 0 : SQ_ERROR;
}

const SQRegFunction kIoGlobals[] = {
	{ u"loadfile", Guarded<LoadFile>, -2, u".sb" },
	{ u"dofile", Guarded<DoFile>, -2, u".sb" },
	{ u"writeclosuretofile", Guarded<WriteClosureToFile>, 3, u".sc" },
	{ nullptr, nullptr, 0, nullptr },
};

// Expects the target table on top and the file class already in the registry. The instance is
// created without running the constructor, which would try to open a path.
void PushStdFile( HSQUIRRELVM v, const SQChar *name, FILE *f ) {
	// [table]
	sq_pushstring( v, name, -1 );
	sq_pushregistrytable( v );
	sq_pushstring( v, kFileClassKey, -1 );
	sq_rawget( v, -2 );
	sq_remove( v, -2 );
	sq_createinstance( v, -1 );
	sq_remove( v, -2 ); // [table, name, instance]
	// Not owned: a script that closes or drops this object must not close the process's own
	// stream.
	AttachStream( v, -1, Tag( kFileTag ), new File( f, false ) );
	sq_newslot( v, -3, SQFalse );
}

bool ReadWholeFile( FILE *f, std::vector<unsigned char> &out ) {
	unsigned char chunk[65536];
	// The exception is caught here so that sqstd_loadfile still reaches its fclose.
	try {
		for ( ;; ) {
			size_t n = std::fread( chunk, 1, sizeof chunk, f );
			out.insert( out.end(), chunk, chunk + n );
			// A short read means end or error, and ferror tells which. A file of exactly 65536
			// bytes takes a second read that returns 0.
			if ( n < sizeof chunk )
				return !std::ferror( f );
		}
	} catch ( const std::bad_alloc & ) {
		return false;
	}
}

// Target of WriteToMemory, the callback through which sq_writeclosure delivers its bytes.
struct MemoryWriter {
	std::vector<unsigned char> bytes;
};

SQInteger WriteToMemory( SQUserPointer p, SQUserPointer data, SQInteger size ) {
	auto *w = static_cast<MemoryWriter *>( p );
	const unsigned char *b = static_cast<const unsigned char *>( data );
	w->bytes.insert( w->bytes.end(), b, b + size );
	return size;
}

// Source for ReadFromMemory. It borrows the vector, which must outlive it, and pos never exceeds
// the vector's size.
struct MemoryReader {
	const std::vector<unsigned char> *bytes;
	size_t pos;
};

// Hands out at most what is left, so a truncated file shows up as a short count and not as a read
// past the buffer.
SQInteger ReadFromMemory( SQUserPointer p, SQUserPointer data, SQInteger size ) {
	auto *r = static_cast<MemoryReader *>( p );
	size_t left = r->bytes->size() - r->pos;
	size_t n = size_t( size ) < left ? size_t( size ) : left;
	std::memcpy( data, r->bytes->data() + r->pos, n );
	r->pos += n;
	return SQInteger( n );
}

} // namespace

} // namespace sqstd

using namespace sqstd;

extern "C" {

SQRESULT sqstd_register_iolib( HSQUIRRELVM v ) {
	// Must come first: PushStdFile fetches the class from the registry.
	DeclareStreamClass( v, u"file", Tag( kFileTag ), kFileClassKey, kFileMethods, kIoGlobals );
	PushStdFile( v, u"stdout", stdout );
	PushStdFile( v, u"stdin", stdin );
	PushStdFile( v, u"stderr", stderr );
	return SQ_OK;
}

SQRESULT sqstd_loadfile( HSQUIRRELVM v, const SQChar *filename, SQBool printerror ) {
	std::string path = ToUtf8( filename, Length( filename ) );
	FILE *f = std::fopen( path.c_str(), "rb" );
	if ( !f )
		return sq_throwerror( v, u"cannot open the file" );
	std::vector<unsigned char> bytes;
	bool ok = ReadWholeFile( f, bytes );
	std::fclose( f );
	if ( !ok )
		return sq_throwerror( v, u"io error" );

	std::u16string text;
	size_t n = bytes.size();
	const unsigned char *b = bytes.data();
	if ( n >= 2 && b[0] == 0xFA && b[1] == 0xFA ) {
		// Starts at 2 because the tag has been checked already and sq_readclosure expects the data
		// after it.
		MemoryReader r{ &bytes, 2 };
		if ( SQ_SUCCEEDED( sq_readclosure( v, ReadFromMemory, &r ) ) )
			return SQ_OK;
		return sq_throwerror( v, u"cannot load a precompiled script" );
	}
	// The byte order mark decides how units are put together: after FF FE, the bytes 41 00 give
	// 0x0041. An odd last byte is ignored.
	if ( n >= 2 && ( ( b[0] == 0xFF && b[1] == 0xFE ) || ( b[0] == 0xFE && b[1] == 0xFF ) ) ) {
		bool little = b[0] == 0xFF;
		text.reserve( ( n - 2 ) / 2 );
		for ( size_t i = 2; i + 1 < n; i += 2 )
			text.push_back( little ? char16_t( b[i] | ( b[i + 1] << 8 ) ) : char16_t( ( b[i] << 8 ) | b[i + 1] ) );
	} else if ( n >= 2 && b[0] == 0xEF && b[1] == 0xBB ) {
		if ( n < 3 || b[2] != 0xBF )
			return sq_throwerror( v, u"Unrecognozed ecoding" );
		text = FromUtf8( reinterpret_cast<const char *>( b ) + 3, n - 3 );
	} else {
		// With no mark the file is taken as UTF-8, and malformed bytes turn into U+FFFD instead of
		// failing the load.
		text = FromUtf8( reinterpret_cast<const char *>( b ), n );
	}
	return sq_compilebuffer( v, text.data(), SQInteger( text.size() ), filename, printerror );
}

SQRESULT sqstd_dofile( HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror ) {
	// [..., this]
	if ( SQ_FAILED( sqstd_loadfile( v, filename, printerror ) ) )
		return SQ_ERROR;
	// `this` is pushed again as the call's argument; sq_call pops that copy but leaves the
	// closure.
	sq_push( v, -2 ); // [..., this, closure, this]
	if ( SQ_FAILED( sq_call( v, 1, retval, SQTrue ) ) ) {
		sq_pop( v, 1 );
		return SQ_ERROR;
	}
	// Removes the closure, which lies under the result if one was asked for and on top otherwise.
	// The caller's `this` stays on the stack either way.
	sq_remove( v, retval ? -2 : -1 );
	return SQ_OK;
}

SQRESULT sqstd_writeclosuretofile( HSQUIRRELVM v, const SQChar *filename ) {
	// Serialise first, so that a closure that cannot be written leaves no file behind.
	MemoryWriter w;
	// The tag goes in front of the closure's bytes, where sqstd_loadfile looks to tell bytecode
	// from text.
	unsigned short tag = SQ_BYTECODE_STREAM_TAG;
	WriteToMemory( &w, &tag, sizeof tag );
	if ( SQ_FAILED( sq_writeclosure( v, WriteToMemory, &w ) ) )
		return sq_throwerror( v, u"cannot serialize" );
	std::string path = ToUtf8( filename, Length( filename ) );
	FILE *f = std::fopen( path.c_str(), "wb" );
	if ( !f )
		return sq_throwerror( v, u"cannot open the file" );
	bool ok = std::fwrite( w.bytes.data(), 1, w.bytes.size(), f ) == w.bytes.size();
	// Buffered bytes may fail to reach the disk until fclose, so its result counts too. It stands
	// first in the && so that the file is closed even after a failed write.
	ok = std::fclose( f ) == 0 && ok;
	if ( !ok ) {
		// A partly written file is removed so that it cannot be loaded later.
		std::remove( path.c_str() );
		return sq_throwerror( v, u"io error" );
	}
	return SQ_OK;
}

} // extern "C"
