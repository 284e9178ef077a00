#pragma once
// The program's own path and the working directory, as UTF-8 or UTF-16 text.
#include <cstdint>

// The running program's path (from /proc/self/exe), UTF-16 and terminated; returns the units
// written, or 0 when it cannot be read or does not fit (size counts the terminator).
uint32_t GetModuleFileNameW( void *module, char16_t *out, uint32_t size );
// The working directory as UTF-8 bytes, or null when it does not fit or cannot be read.
char *_getcwd( char *out, int size );
