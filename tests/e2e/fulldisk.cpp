// A preload that gives a program a full disk below one folder, as a small file system filled up
// gives it, where no file system may be mounted (a container without that right, a user who is
// not root):
//
//   LD_PRELOAD=build/tests/e2e/libvelmor_full_disk.so VELMOR_FULL_DISK=<folder> program
//
// A full disk grants no block it does not have: every regular file below the folder keeps the
// blocks it holds (its size rounded up to 4096 bytes) and gets no more. A write that starts past
// them is refused with ENOSPC, one that starts inside them and goes on past them writes what
// fits (as a file system that runs out in the middle of a write does), and a truncate or an
// allocation that would grow the file past them is refused with ENOSPC. A new file holds no
// block, so its first byte is refused. Shrinking, overwriting, making, renaming and removing
// files are left alone, as are every file outside the folder, pipes and sockets. Only the calls
// a program makes itself are seen (the engine's file layer writes with pwrite and cuts with
// ftruncate): C stdio's buffered writes reach the system through the C library's own internal
// calls, which no preload replaces.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBlock = 4096;

// The folder as the system names it (the paths of open files come resolved); empty when unset.
const std::string &Folder() {
	static const std::string folder = [] {
		const char *named = getenv( "VELMOR_FULL_DISK" );
		if ( named == nullptr || *named == '\0' ) {
			return std::string();
		}
		char resolved[PATH_MAX];
		std::string path = realpath( named, resolved ) != nullptr ? resolved : named;
		while ( path.size() > 1 && path.back() == '/' ) {
			path.pop_back();
		}
		return path + "/";
	}();
	return folder;
}

// How many bytes from `offset` on the file behind the descriptor may take; UINT64_MAX when it
// is no regular file below the folder.
uint64_t Room( int descriptor, uint64_t offset ) {
	const std::string &folder = Folder();
	struct stat status;
	if ( folder.empty() || fstat( descriptor, &status ) != 0 || !S_ISREG( status.st_mode ) ) {
		return UINT64_MAX;
	}
	char link[64];
	snprintf( link, sizeof( link ), "/proc/self/fd/%d", descriptor );
	char path[PATH_MAX];
	const ssize_t length = readlink( link, path, sizeof( path ) );
	if ( length <= 0 || static_cast<size_t>( length ) < folder.size() || memcmp( path, folder.data(), folder.size() ) != 0 ) {
		return UINT64_MAX;
	}
	const uint64_t blocks = ( static_cast<uint64_t>( status.st_size ) + kBlock - 1 ) / kBlock * kBlock;
	return offset < blocks ? blocks - offset : 0;
}

// Where a write without an offset of its own goes.
uint64_t WriteOffset( int descriptor ) {
	if ( fcntl( descriptor, F_GETFL ) & O_APPEND ) {
		struct stat status;
		return fstat( descriptor, &status ) == 0 ? static_cast<uint64_t>( status.st_size ) : 0;
	}
	const off_t at = lseek( descriptor, 0, SEEK_CUR );
	return at < 0 ? 0 : static_cast<uint64_t>( at );
}

template <class Function>
Function Next( const char *name ) {
	return reinterpret_cast<Function>( dlsym( RTLD_NEXT, name ) );
}

// The part of `count` bytes that fits; -1 with ENOSPC set when not a byte does.
ssize_t Fitting( size_t count, uint64_t room ) {
	if ( count == 0 || room >= count ) {
		return static_cast<ssize_t>( count );
	}
	if ( room == 0 ) {
		errno = ENOSPC;
		return -1;
	}
	return static_cast<ssize_t>( room );
}

// The buffers cut down to `fitting` bytes.
std::vector<iovec> Cut( const iovec *buffers, int count, size_t fitting ) {
	std::vector<iovec> cut;
	for ( int i = 0; i < count && fitting > 0; ++i ) {
		cut.push_back( { buffers[i].iov_base, buffers[i].iov_len < fitting ? buffers[i].iov_len : fitting } );
		fitting -= cut.back().iov_len;
	}
	return cut;
}

size_t Total( const iovec *buffers, int count ) {
	size_t total = 0;
	for ( int i = 0; i < count; ++i ) {
		total += buffers[i].iov_len;
	}
	return total;
}

// 0 when the file may reach `end`, else ENOSPC.
int Grows( int descriptor, uint64_t end ) {
	return end > 0 && Room( descriptor, end - 1 ) == 0 ? ENOSPC : 0;
}

} // namespace

extern "C" {

ssize_t write( int descriptor, const void *data, size_t count ) {
	static const auto next = Next<ssize_t ( * )( int, const void *, size_t )>( "write" );
	const ssize_t fitting = Fitting( count, Room( descriptor, WriteOffset( descriptor ) ) );
	return fitting < 0 ? -1 : next( descriptor, data, static_cast<size_t>( fitting ) );
}

ssize_t pwrite( int descriptor, const void *data, size_t count, off_t offset ) {
	static const auto next = Next<ssize_t ( * )( int, const void *, size_t, off_t )>( "pwrite" );
	const ssize_t fitting = Fitting( count, Room( descriptor, static_cast<uint64_t>( offset ) ) );
	return fitting < 0 ? -1 : next( descriptor, data, static_cast<size_t>( fitting ), offset );
}

ssize_t pwrite64( int descriptor, const void *data, size_t count, off64_t offset ) {
	static const auto next = Next<ssize_t ( * )( int, const void *, size_t, off64_t )>( "pwrite64" );
	const ssize_t fitting = Fitting( count, Room( descriptor, static_cast<uint64_t>( offset ) ) );
	return fitting < 0 ? -1 : next( descriptor, data, static_cast<size_t>( fitting ), offset );
}

ssize_t writev( int descriptor, const iovec *buffers, int count ) {
	static const auto next = Next<ssize_t ( * )( int, const iovec *, int )>( "writev" );
	const ssize_t fitting = Fitting( Total( buffers, count ), Room( descriptor, WriteOffset( descriptor ) ) );
	if ( fitting < 0 ) {
		return -1;
	}
	const std::vector<iovec> cut = Cut( buffers, count, static_cast<size_t>( fitting ) );
	return next( descriptor, cut.data(), static_cast<int>( cut.size() ) );
}

ssize_t pwritev( int descriptor, const iovec *buffers, int count, off_t offset ) {
	static const auto next = Next<ssize_t ( * )( int, const iovec *, int, off_t )>( "pwritev" );
	const ssize_t fitting = Fitting( Total( buffers, count ), Room( descriptor, static_cast<uint64_t>( offset ) ) );
	if ( fitting < 0 ) {
		return -1;
	}
	const std::vector<iovec> cut = Cut( buffers, count, static_cast<size_t>( fitting ) );
	return next( descriptor, cut.data(), static_cast<int>( cut.size() ), offset );
}

ssize_t pwritev64( int descriptor, const iovec *buffers, int count, off64_t offset ) {
	static const auto next = Next<ssize_t ( * )( int, const iovec *, int, off64_t )>( "pwritev64" );
	const ssize_t fitting = Fitting( Total( buffers, count ), Room( descriptor, static_cast<uint64_t>( offset ) ) );
	if ( fitting < 0 ) {
		return -1;
	}
	const std::vector<iovec> cut = Cut( buffers, count, static_cast<size_t>( fitting ) );
	return next( descriptor, cut.data(), static_cast<int>( cut.size() ), offset );
}

int ftruncate( int descriptor, off_t length ) {
	static const auto next = Next<int ( * )( int, off_t )>( "ftruncate" );
	if ( const int refused = length > 0 ? Grows( descriptor, static_cast<uint64_t>( length ) ) : 0; refused != 0 ) {
		errno = refused;
		return -1;
	}
	return next( descriptor, length );
}

int ftruncate64( int descriptor, off64_t length ) {
	static const auto next = Next<int ( * )( int, off64_t )>( "ftruncate64" );
	if ( const int refused = length > 0 ? Grows( descriptor, static_cast<uint64_t>( length ) ) : 0; refused != 0 ) {
		errno = refused;
		return -1;
	}
	return next( descriptor, length );
}

int fallocate( int descriptor, int mode, off_t offset, off_t length ) {
	static const auto next = Next<int ( * )( int, int, off_t, off_t )>( "fallocate" );
	if ( const int refused = Grows( descriptor, static_cast<uint64_t>( offset ) + static_cast<uint64_t>( length ) ); refused != 0 ) {
		errno = refused;
		return -1;
	}
	return next( descriptor, mode, offset, length );
}

int fallocate64( int descriptor, int mode, off64_t offset, off64_t length ) {
	static const auto next = Next<int ( * )( int, int, off64_t, off64_t )>( "fallocate64" );
	if ( const int refused = Grows( descriptor, static_cast<uint64_t>( offset ) + static_cast<uint64_t>( length ) ); refused != 0 ) {
		errno = refused;
		return -1;
	}
	return next( descriptor, mode, offset, length );
}

// These give the error as their result rather than in errno.
int posix_fallocate( int descriptor, off_t offset, off_t length ) {
	static const auto next = Next<int ( * )( int, off_t, off_t )>( "posix_fallocate" );
	const int refused = Grows( descriptor, static_cast<uint64_t>( offset ) + static_cast<uint64_t>( length ) );
	return refused != 0 ? refused : next( descriptor, offset, length );
}

int posix_fallocate64( int descriptor, off64_t offset, off64_t length ) {
	static const auto next = Next<int ( * )( int, off64_t, off64_t )>( "posix_fallocate64" );
	const int refused = Grows( descriptor, static_cast<uint64_t>( offset ) + static_cast<uint64_t>( length ) );
	return refused != 0 ? refused : next( descriptor, offset, length );
}

} // extern "C"
