// Standard io library: the `file` class, stdin / stdout / stderr, loadfile, dofile and
// writeclosuretofile. Register the blob library first (readblob returns blobs).
#ifndef VELMOR_SQSTDIO_H
#define VELMOR_SQSTDIO_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
SQRESULT sqstd_register_iolib(HSQUIRRELVM v);                               // into the table at -1
// clang-format on
// Compiles a script file (UTF-8, UTF-16 with a byte-order mark) and pushes the function.
SQRESULT sqstd_loadfile( HSQUIRRELVM v, const SQChar *filename, SQBool printerror );
// loadfile, then calls it with the value at -1 as `this`; pushes the result if retval.
SQRESULT sqstd_dofile( HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror );
// clang-format off
SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename);   // closure at -1
// clang-format on

#ifdef __cplusplus
}
#endif

#endif
