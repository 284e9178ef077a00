// Standard error handlers: compile errors and runtime errors (with the call stack and the
// locals) reported through the machine's error function.
#ifndef VELMOR_SQSTDAUX_H
#define VELMOR_SQSTDAUX_H

#include <stdarg.h>

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

void sqstd_seterrorhandlers(HSQUIRRELVM v);          // compile and runtime handlers
void sqstd_printcallstack(HSQUIRRELVM v);            // CALLSTACK and LOCALS blocks

// Formats what a print or error callback receives, with the wide-printf rules the callbacks
// follow (%s an SQChar string, %S / %hs an 8-bit one, %lld a 64-bit integer). Writes at most
// bufsize units including the NUL; returns the full length like vsnprintf.
SQInteger sqstd_vformatwide(SQChar* buf, SQInteger bufsize, const SQChar* format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
