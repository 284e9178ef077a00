/*
 * Asks the kernel for the program's path, converted to UTF-16, and for the working directory,
 * passed on as the bytes getcwd gives.
 */
#include "compat/win32/win32_module.h"

#include <climits>
#include <unistd.h>

#include "compat/win32/win32_file.h"

uint32_t GetModuleFileNameW( void *, char16_t *out, uint32_t size ) {
	if ( out == nullptr || size == 0 ) {
		return 0;
	}
	char path[PATH_MAX + 1];
	const ssize_t n = readlink( "/proc/self/exe", path, PATH_MAX );
	if ( n <= 0 ) {
		out[0] = 0;
		return 0;
	}
	// readlink writes no terminator; the array's one extra byte keeps room for it.
	path[n] = 0;
	const int units = Win32Utf8ToUtf16( path, out, size );
	if ( units < 0 ) {
		out[0] = 0;
		return 0;
	}
	return static_cast<uint32_t>( units );
}

char *_getcwd( char *out, int size ) {
	if ( out == nullptr || size <= 0 ) {
		return nullptr;
	}
	return getcwd( out, static_cast<size_t>( size ) );
}
