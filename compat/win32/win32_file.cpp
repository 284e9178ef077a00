#include "compat/win32/win32_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path converted for one call; long paths fall back to the heap.
class Utf8Path {
public:
	explicit Utf8Path( const char16_t *text ) {
		if ( text == nullptr ) {
			return;
		}
		if ( Win32Utf16ToUtf8( text, local, sizeof( local ) ) >= 0 ) {
			data = local;
			return;
		}
		size_t units = 0;
		while ( text[units] != 0 ) {
			++units;
		}
		const int size = static_cast<int>( units * 3 + 1 );
		heap.reset( new char[size] );
		if ( Win32Utf16ToUtf8( text, heap.get(), size ) >= 0 ) {
			data = heap.get();
		}
	}
	const char *Get() const { return data; }

private:
	char local[1024];
	std::unique_ptr<char[]> heap;
	const char *data = nullptr;
};

// The read-only attribute of Windows is the file's own: a file with no write bit for anyone is
// read-only, also for a process the kernel would let write it (root). Folders and links carry
// no such attribute.
bool IsReadOnlyFile( const struct stat &st ) {
	return S_ISREG( st.st_mode ) && ( st.st_mode & ( S_IWUSR | S_IWGRP | S_IWOTH ) ) == 0;
}

// What stands in a file's place and is none: a device, a pipe or a socket.
bool IsDevice( const struct stat &st ) {
	return !S_ISREG( st.st_mode ) && !S_ISDIR( st.st_mode ) && !S_ISLNK( st.st_mode );
}

std::atomic<int> folderSyncFailure{ 0 };

// A renamed entry is on the disk once the folder that holds it is synced.
bool SyncFolderOf( const char *path ) {
	if ( const int error = folderSyncFailure.load() ) {
		errno = error;
		return false;
	}
	const std::string name( path );
	const size_t slash = name.find_last_of( '/' );
	const std::string folder = slash == std::string::npos ? std::string( "." ) : slash == 0 ? std::string( "/" ) : name.substr( 0, slash );
	const int descriptor = open( folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	if ( descriptor < 0 ) {
		return false;
	}
	const bool synced = fsync( descriptor ) == 0;
	const int error = errno;
	close( descriptor );
	errno = error;
	return synced;
}

bool ModeWrites( const char *mode ) {
	for ( const char *m = mode; *m != 0; ++m ) {
		if ( *m == 'w' || *m == 'a' || *m == '+' ) {
			return true;
		}
	}
	return false;
}

// The open(2) flags of a C-runtime mode; -1 for a mode the C runtime refuses.
int OpenFlagsOf( const char *mode ) {
	const int access = std::strchr( mode, '+' ) != nullptr ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
	switch ( mode[0] ) {
	case 'r':
		return access;
	case 'w':
		return access | O_CREAT | O_TRUNC;
	case 'a':
		return access | O_CREAT | O_APPEND;
	default:
		return -1;
	}
}

// A stream on a descriptor opened without waiting: refused, and closed, unless it is a file's
// (errno EISDIR for a folder, ENXIO for anything else); the stream's own transfers wait again.
FILE *AdoptFile( int descriptor, const char *mode ) {
	struct stat st;
	int error = 0;
	if ( fstat( descriptor, &st ) != 0 ) {
		error = errno;
	} else if ( !S_ISREG( st.st_mode ) ) {
		error = S_ISDIR( st.st_mode ) ? EISDIR : ENXIO;
	} else if ( const int flags = fcntl( descriptor, F_GETFL ); flags < 0 || fcntl( descriptor, F_SETFL, flags & ~O_NONBLOCK ) != 0 ) {
		error = errno;
	}
	FILE *stream = error == 0 ? fdopen( descriptor, mode ) : nullptr;
	if ( stream == nullptr ) {
		error = error != 0 ? error : errno;
		close( descriptor );
		errno = error;
	}
	return stream;
}

} // namespace

int Win32Utf16ToUtf8( const char16_t *text, char *out, int outSize ) {
	if ( out == nullptr || outSize <= 0 ) {
		return -1;
	}
	int n = 0;
	auto put = [&]( unsigned char byte ) {
		if ( n + 1 >= outSize ) {
			return false;
		}
		out[n++] = static_cast<char>( byte );
		return true;
	};
	for ( size_t i = 0; text != nullptr && text[i] != 0; ++i ) {
		uint32_t c = text[i];
		if ( c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000 ) {
			c = 0x10000 + ( ( c - 0xD800 ) << 10 ) + ( text[i + 1] - 0xDC00 );
			++i;
		}
		bool ok;
		if ( c >= 0xDC80 && c <= 0xDCFF ) {
			ok = put( c - 0xDC00 ); // a byte of a name that is not UTF-8, as Win32Utf8ToUtf16 gave it
		} else if ( c < 0x80 ) {
			ok = put( c );
		} else if ( c < 0x800 ) {
			ok = put( 0xC0 | ( c >> 6 ) ) && put( 0x80 | ( c & 0x3F ) );
		} else if ( c < 0x10000 ) {
			ok = put( 0xE0 | ( c >> 12 ) ) && put( 0x80 | ( ( c >> 6 ) & 0x3F ) ) && put( 0x80 | ( c & 0x3F ) );
		} else {
			ok = put( 0xF0 | ( c >> 18 ) ) && put( 0x80 | ( ( c >> 12 ) & 0x3F ) ) && put( 0x80 | ( ( c >> 6 ) & 0x3F ) ) &&
				 put( 0x80 | ( c & 0x3F ) );
		}
		if ( !ok ) {
			out[0] = 0;
			return -1;
		}
	}
	out[n] = 0;
	return n;
}

namespace {

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the byte there starts
// none: a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF or a
// sequence cut short.
int SequenceLength( const unsigned char *p ) {
	const unsigned char lead = p[0];
	if ( lead < 0x80 ) {
		return 1;
	}
	int length = 0;
	unsigned char low = 0x80, high = 0xBF; // the second byte's range
	if ( lead >= 0xC2 && lead <= 0xDF ) {
		length = 2;
	} else if ( lead >= 0xE0 && lead <= 0xEF ) {
		length = 3;
		low = lead == 0xE0 ? 0xA0 : 0x80;
		high = lead == 0xED ? 0x9F : 0xBF;
	} else if ( lead >= 0xF0 && lead <= 0xF4 ) {
		length = 4;
		low = lead == 0xF0 ? 0x90 : 0x80;
		high = lead == 0xF4 ? 0x8F : 0xBF;
	} else {
		return 0;
	}
	if ( p[1] < low || p[1] > high ) {
		return 0;
	}
	for ( int i = 2; i < length; ++i ) {
		if ( ( p[i] & 0xC0 ) != 0x80 ) {
			return 0;
		}
	}
	return length;
}

} // namespace

// A byte that starts no well-formed sequence stands for itself as an unpaired low surrogate
// (U+DC80 to U+DCFF), which Win32Utf16ToUtf8 turns back into that byte: a name the system
// gives that is not UTF-8 names the same file when it goes back. A name that does not fit is
// cut on a whole character.
int Win32Utf8ToUtf16( const char *name, char16_t *out, size_t outUnits ) {
	if ( out == nullptr || outUnits == 0 ) {
		return -1;
	}
	size_t n = 0;
	bool cut = false;
	const unsigned char *p = reinterpret_cast<const unsigned char *>( name != nullptr ? name : "" );
	while ( *p != 0 ) {
		if ( n + 1 >= outUnits ) {
			cut = true;
			break;
		}
		const int length = SequenceLength( p );
		if ( length == 0 ) {
			out[n++] = static_cast<char16_t>( 0xDC00 + *p++ );
			continue;
		}
		uint32_t c = length == 1 ? *p : *p & ( 0x7F >> length );
		for ( int i = 1; i < length; ++i ) {
			c = ( c << 6 ) | ( p[i] & 0x3F );
		}
		if ( c >= 0x10000 ) {
			if ( n + 2 >= outUnits ) {
				cut = true;
				break;
			}
			c -= 0x10000;
			out[n++] = static_cast<char16_t>( 0xD800 + ( c >> 10 ) );
			out[n++] = static_cast<char16_t>( 0xDC00 + ( c & 0x3FF ) );
		} else {
			out[n++] = static_cast<char16_t>( c );
		}
		p += length;
	}
	out[n] = 0;
	return cut ? -1 : static_cast<int>( n );
}

FILE *_wfopen( const char16_t *path, const char16_t *mode ) {
	if ( path == nullptr || mode == nullptr ) {
		errno = EINVAL;
		return nullptr;
	}
	char narrowMode[8];
	int n = 0;
	for ( const char16_t *m = mode; *m != 0; ++m ) {
		const char16_t c = *m;
		if ( c == u'D' ) {
			continue;
		}
		if ( ( c != u'r' && c != u'w' && c != u'a' && c != u'b' && c != u'+' ) || n >= 7 ) {
			errno = EINVAL;
			return nullptr;
		}
		narrowMode[n++] = static_cast<char>( c );
	}
	narrowMode[n] = 0;
	const int access = OpenFlagsOf( narrowMode );
	if ( access < 0 ) {
		errno = EINVAL;
		return nullptr;
	}
	Utf8Path p( path );
	if ( p.Get() == nullptr || p.Get()[0] == 0 ) {
		errno = ENOENT;
		return nullptr;
	}
	// A folder opens for reading on Linux; Windows refuses it, and refuses to write a read-only
	// file.
	struct stat st;
	if ( stat( p.Get(), &st ) == 0 ) {
		if ( S_ISDIR( st.st_mode ) ) {
			errno = EISDIR;
			return nullptr;
		}
		if ( IsReadOnlyFile( st ) && ModeWrites( narrowMode ) ) {
			errno = EACCES;
			return nullptr;
		}
	}
	// Only a file opens: a pipe, a device or a socket in a file's place would hold the opener
	// until another program wrote to it, or hand it bytes no file holds. The open itself does
	// not wait for one (a pipe with no writer), and what it opened is asked before it is used.
	const int descriptor = open( p.Get(), access | O_NONBLOCK | O_CLOEXEC, 0666 );
	if ( descriptor < 0 ) {
		return nullptr;
	}
	return AdoptFile( descriptor, narrowMode );
}

namespace {

// The open file is the one the path names: no other program removed or replaced it since.
bool NamesOpenFile( const char *path, int descriptor ) {
	struct stat named, open;
	return lstat( path, &named ) == 0 && fstat( descriptor, &open ) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The lock is taken before anything is written; a file that another caller of
// Win32RemoveUnheldFile locked or removed between the create and the lock is given up to it
// (EEXIST, so that the caller takes another name).
FILE *CreateNewFile( const char *path ) {
	if ( path == nullptr || path[0] == 0 ) {
		errno = path == nullptr ? ENAMETOOLONG : ENOENT;
		return nullptr;
	}
	const int descriptor = open( path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666 );
	if ( descriptor < 0 ) {
		return nullptr;
	}
	if ( flock( descriptor, LOCK_EX | LOCK_NB ) != 0 || !NamesOpenFile( path, descriptor ) ) {
		close( descriptor );
		errno = EEXIST;
		return nullptr;
	}
	FILE *stream = AdoptFile( descriptor, "wb+" );
	if ( stream == nullptr ) {
		const int error = errno;
		unlink( path );
		errno = error;
	}
	return stream;
}

} // namespace

FILE *Win32CreateNewFile( const char16_t *path ) {
	Utf8Path p( path );
	return CreateNewFile( p.Get() );
}

FILE *Win32CreateNewFileA( const char *path ) {
	return CreateNewFile( path );
}

FILE *Win32OpenForAppendA( const char *path ) {
	if ( path == nullptr || path[0] == 0 ) {
		errno = ENOENT;
		return nullptr;
	}
	const int descriptor = open( path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666 );
	return descriptor < 0 ? nullptr : AdoptFile( descriptor, "ab" );
}

// Opened without waiting and without following a link; the lock is only tried, so a file a
// running save holds is never waited for nor touched.
bool Win32RemoveUnheldFile( const char16_t *path, uint64_t &size ) {
	Utf8Path p( path );
	if ( p.Get() == nullptr || p.Get()[0] == 0 ) {
		errno = ENOENT;
		return false;
	}
	const int descriptor = open( p.Get(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC );
	if ( descriptor < 0 ) {
		return false;
	}
	struct stat st;
	bool removed = false;
	int error = 0;
	if ( fstat( descriptor, &st ) != 0 ) {
		error = errno;
	} else if ( !S_ISREG( st.st_mode ) ) {
		error = ENXIO;
	} else if ( flock( descriptor, LOCK_EX | LOCK_NB ) != 0 ) {
		error = errno;
	} else if ( !NamesOpenFile( p.Get(), descriptor ) ) {
		error = ENOENT;
	} else if ( unlink( p.Get() ) != 0 ) {
		error = errno;
	} else {
		size = static_cast<uint64_t>( st.st_size );
		removed = true;
	}
	close( descriptor );
	errno = error;
	return removed;
}

int _fseeki64( FILE *stream, int64_t offset, int origin ) {
	static_assert( sizeof( off_t ) == 8, "64-bit file offsets are required (_FILE_OFFSET_BITS=64)" );
	return fseeko( stream, static_cast<off_t>( offset ), origin );
}

int64_t _ftelli64( FILE *stream ) {
	return static_cast<int64_t>( ftello( stream ) );
}

int _fileno( FILE *stream ) {
	return fileno( stream );
}

int _chsize_s( int descriptor, int64_t size ) {
	if ( size < 0 ) {
		return EINVAL;
	}
	return ftruncate( descriptor, static_cast<off_t>( size ) ) == 0 ? 0 : errno;
}

int _commit( int descriptor ) {
	return fsync( descriptor ) == 0 ? 0 : errno;
}

int _wremove( const char16_t *path ) {
	Utf8Path p( path );
	if ( p.Get() == nullptr ) {
		return -1;
	}
	return unlink( p.Get() );
}

bool MoveFileExW( const char16_t *from, const char16_t *to, uint32_t flags ) {
	Utf8Path a( from ), b( to );
	if ( a.Get() == nullptr || b.Get() == nullptr ) {
		return false;
	}
	// A read-only file is not replaced, as Windows refuses it; a link in its place is (the link,
	// not what it leads to).
	struct stat st;
	if ( lstat( b.Get(), &st ) == 0 ) {
		if ( ( flags & MOVEFILE_REPLACE_EXISTING ) == 0 ) {
			errno = EEXIST;
			return false;
		}
		if ( IsReadOnlyFile( st ) ) {
			errno = EACCES;
			return false;
		}
		if ( IsDevice( st ) ) {
			errno = ENXIO;
			return false;
		}
	}
	if ( rename( a.Get(), b.Get() ) != 0 ) {
		return false;
	}
	return ( flags & MOVEFILE_WRITE_THROUGH ) == 0 || SyncFolderOf( b.Get() );
}

bool Win32SyncFolderOf( const char16_t *path ) {
	Utf8Path p( path );
	if ( p.Get() == nullptr ) {
		errno = ENAMETOOLONG;
		return false;
	}
	return SyncFolderOf( p.Get() );
}

void Win32SetFolderSyncFailureForTest( int error ) {
	folderSyncFailure.store( error );
}

bool Win32FollowLinks( const char16_t *path, std::u16string &target ) {
	Utf8Path p( path );
	if ( p.Get() == nullptr ) {
		errno = ENAMETOOLONG;
		return false;
	}
	std::string name = p.Get();
	for ( int links = 0;; ++links ) {
		struct stat st;
		if ( name.empty() || lstat( name.c_str(), &st ) != 0 || !S_ISLNK( st.st_mode ) ) {
			break;
		}
		if ( links == 40 ) {
			errno = ELOOP;
			return false;
		}
		std::string read( PATH_MAX, '\0' );
		const ssize_t length = readlink( name.c_str(), read.data(), read.size() );
		if ( length < 0 ) {
			return false;
		}
		if ( static_cast<size_t>( length ) >= read.size() ) {
			errno = ENAMETOOLONG;
			return false;
		}
		read.resize( static_cast<size_t>( length ) );
		// The folder as the path names it, not cleaned of "..": the system resolves a relative
		// target from the link's folder, whatever links that folder was reached through.
		const size_t slash = name.find_last_of( '/' );
		name = read[0] == '/' || slash == std::string::npos ? read : name.substr( 0, slash + 1 ) + read;
	}
	std::u16string wide( name.size() + 1, u'\0' );
	const int units = Win32Utf8ToUtf16( name.c_str(), wide.data(), wide.size() );
	if ( units < 0 ) {
		errno = ENAMETOOLONG;
		return false;
	}
	wide.resize( static_cast<size_t>( units ) );
	target = std::move( wide );
	return true;
}

bool Win32CopyFileMode( const char16_t *from, const char16_t *to ) {
	Utf8Path a( from ), b( to );
	if ( a.Get() == nullptr || b.Get() == nullptr ) {
		return false;
	}
	struct stat st;
	if ( stat( a.Get(), &st ) != 0 ) {
		return errno == ENOENT;
	}
	return chmod( b.Get(), st.st_mode & ( S_IRWXU | S_IRWXG | S_IRWXO ) ) == 0;
}

bool Win32CopyFileOwner( const char16_t *from, FILE *to, bool &ownerKept, bool &groupKept ) {
	ownerKept = groupKept = true;
	Utf8Path a( from );
	struct stat old, now;
	if ( a.Get() == nullptr || to == nullptr ) {
		errno = EINVAL;
		return ownerKept = groupKept = false;
	}
	if ( stat( a.Get(), &old ) != 0 ) {
		return errno == ENOENT;
	}
	const int descriptor = fileno( to );
	if ( fstat( descriptor, &now ) != 0 ) {
		return ownerKept = groupKept = false;
	}
	if ( now.st_uid == old.st_uid && now.st_gid == old.st_gid ) {
		return true;
	}
	if ( fchown( descriptor, old.st_uid, old.st_gid ) == 0 ) {
		return true;
	}
	const int refused = errno;
	ownerKept = now.st_uid == old.st_uid;
	groupKept = now.st_gid == old.st_gid || fchown( descriptor, static_cast<uid_t>( -1 ), old.st_gid ) == 0;
	errno = refused;
	return false;
}

uint32_t GetFileAttributesW( const char16_t *path ) {
	Utf8Path p( path );
	struct stat st;
	if ( p.Get() == nullptr || p.Get()[0] == 0 || lstat( p.Get(), &st ) != 0 ) {
		return INVALID_FILE_ATTRIBUTES;
	}
	uint32_t attributes = 0;
	if ( S_ISLNK( st.st_mode ) ) {
		attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
	} else if ( S_ISDIR( st.st_mode ) ) {
		attributes |= FILE_ATTRIBUTE_DIRECTORY;
	} else if ( IsDevice( st ) ) {
		attributes |= FILE_ATTRIBUTE_DEVICE;
	}
	if ( IsReadOnlyFile( st ) || ( access( p.Get(), W_OK ) != 0 && errno == EACCES ) ) {
		attributes |= FILE_ATTRIBUTE_READONLY;
	}
	return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

namespace {

// Repeats a positioned transfer until all bytes moved, the file ended or an error other than an
// interrupted call happened.
template <typename Transfer>
uint64_t TransferAll( uint64_t count, Transfer transfer ) {
	uint64_t done = 0;
	while ( done < count ) {
		const ssize_t n = transfer( done );
		if ( n < 0 && errno == EINTR ) {
			continue;
		}
		if ( n <= 0 ) {
			break;
		}
		done += static_cast<uint64_t>( n );
	}
	return done;
}

} // namespace

uint64_t Win32ReadAt( FILE *stream, void *buffer, uint64_t count, uint64_t offset ) {
	const int fd = fileno( stream );
	return TransferAll( count, [&]( uint64_t done ) {
		return pread( fd, static_cast<char *>( buffer ) + done, static_cast<size_t>( count - done ), static_cast<off_t>( offset + done ) );
	} );
}

uint64_t Win32WriteAt( FILE *stream, const void *data, uint64_t count, uint64_t offset ) {
	const int fd = fileno( stream );
	return TransferAll( count, [&]( uint64_t done ) {
		return pwrite(
			fd, static_cast<const char *>( data ) + done, static_cast<size_t>( count - done ), static_cast<off_t>( offset + done ) );
	} );
}

namespace {

Win32FileState StateOf( const struct stat &st ) {
	Win32FileState state;
	state.volume = static_cast<uint64_t>( st.st_dev );
	state.index = static_cast<uint64_t>( st.st_ino );
	state.size = static_cast<uint64_t>( st.st_size );
	state.lastWrite = int64_t( st.st_mtim.tv_sec ) * 1000000000 + st.st_mtim.tv_nsec;
	state.lastChange = int64_t( st.st_ctim.tv_sec ) * 1000000000 + st.st_ctim.tv_nsec;
	state.readOnly = IsReadOnlyFile( st );
	return state;
}

} // namespace

bool Win32StreamState( FILE *stream, Win32FileState &state ) {
	struct stat st;
	if ( stream == nullptr || fstat( fileno( stream ), &st ) != 0 ) {
		return false;
	}
	state = StateOf( st );
	return true;
}

bool Win32PathState( const char16_t *path, Win32FileState &state ) {
	Utf8Path p( path );
	struct stat st;
	if ( p.Get() == nullptr || p.Get()[0] == 0 || stat( p.Get(), &st ) != 0 ) {
		return false;
	}
	state = StateOf( st );
	return true;
}

int64_t Win32FileLength( FILE *stream ) {
	struct stat st;
	if ( fstat( fileno( stream ), &st ) != 0 ) {
		return -1;
	}
	return static_cast<int64_t>( st.st_size );
}
