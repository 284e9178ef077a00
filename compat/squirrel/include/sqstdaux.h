// Standard error handlers: compile errors and runtime errors (with the call stack and the
// locals) reported through the machine's error function.
#ifndef VELMOR_SQSTDAUX_H
#define VELMOR_SQSTDAUX_H

#include <stdarg.h>

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
void sqstd_seterrorhandlers(HSQUIRRELVM v);          // compile and runtime handlers
void sqstd_printcallstack(HSQUIRRELVM v);            // CALLSTACK and LOCALS blocks
// clang-format on

// Formats what a print or error callback receives, with the wide-printf rules the callbacks
// follow (%s an SQChar string, %S / %hs an 8-bit one, %lld a 64-bit integer). Writes at most
// bufsize units including the NUL; returns the full length like vsnprintf.
SQInteger sqstd_vformatwide( SQChar *buf, SQInteger bufsize, const SQChar *format, va_list args );

// UTF-16 <-> UTF-8 for hosts that write script text to byte streams or pass file names and
// arguments in. Invalid sequences become U+FFFD. Each writes at most outsize units including
// the NUL and returns the full length in units of the output.
SQInteger sqstd_toutf8( char *out, SQInteger outsize, const SQChar *s, SQInteger len );
SQInteger sqstd_fromutf8( SQChar *out, SQInteger outsize, const char *s, SQInteger len );

#ifdef __cplusplus
}
#endif

#endif
