#include "compat/win32/win32_console.h"

#include <cstdio>
#include <cstring>

// One locked stdio call per line, so lines of different threads never interleave inside a line.
void WriteConsoleLineUtf8( const char *text, size_t length ) {
	if ( text == nullptr ) {
		length = 0;
	}
	flockfile( stdout );
	if ( length > 0 ) {
		fwrite_unlocked( text, 1, length, stdout );
	}
	fputc_unlocked( '\n', stdout );
	funlockfile( stdout );
}
