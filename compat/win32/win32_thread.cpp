/*
 * Reports thread and process ids and sets or reads the calling thread's name. Names pass through
 * ShortenThreadName on the way in, since pthread_setname_np refuses longer ones; a null name
 * becomes an empty one.
 */
#include "compat/win32/win32_thread.h"

#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

uint32_t GetCurrentThreadId() {
	// cached: the id never changes for a thread and the system call is not free
	static thread_local uint32_t id = static_cast<uint32_t>( syscall( SYS_gettid ) );
	return id;
}

uint32_t GetCurrentProcessId() {
	return static_cast<uint32_t>( getpid() );
}

size_t ShortenThreadName( const char *name, char out[kMaxThreadNameBytes + 1] ) {
	if ( name == nullptr ) {
		out[0] = '\0';
		return 0;
	}
	// Looking one byte past the limit tells a name of exactly 15 bytes from a longer one.
	size_t length = strnlen( name, kMaxThreadNameBytes + 1 );
	if ( length > kMaxThreadNameBytes ) {
		length = kMaxThreadNameBytes;
		// step back over continuation bytes so that no character is cut in half
		size_t cut = length;
		// With 14 ASCII bytes and then a two-byte character, name[15] is its second byte, so cut
		// steps back to 14 and the whole character goes.
		while ( cut > 0 && ( static_cast<unsigned char>( name[cut] ) & 0xC0 ) == 0x80 ) {
			--cut;
		}
		// Without a lead byte at the cut the text is not well-formed UTF-8, and the plain 15-byte
		// cut stands.
		if ( cut < length && ( static_cast<unsigned char>( name[cut] ) & 0xC0 ) == 0xC0 ) {
			length = cut;
		}
	}
	memcpy( out, name, length );
	out[length] = '\0';
	return length;
}

bool SetCurrentThreadName( const char *name ) {
	char shortName[kMaxThreadNameBytes + 1];
	ShortenThreadName( name, shortName );
	return pthread_setname_np( pthread_self(), shortName ) == 0;
}

bool GetCurrentThreadName( char *out, size_t outSize ) {
	if ( out == nullptr || outSize == 0 ) {
		return false;
	}
	char name[kMaxThreadNameBytes + 1];
	if ( pthread_getname_np( pthread_self(), name, sizeof( name ) ) != 0 ) {
		out[0] = '\0';
		return false;
	}
	const size_t length = strnlen( name, sizeof( name ) - 1 );
	// Keeps one byte of out for the terminator; a longer name is cut without failing.
	const size_t kept = length < outSize - 1 ? length : outSize - 1;
	memcpy( out, name, kept );
	out[kept] = '\0';
	return true;
}
