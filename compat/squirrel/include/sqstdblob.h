// Standard blob library: the `blob` class (a growable byte buffer with a stream position) and
// the byte-order helpers castf2i, casti2f, swap2, swap4 and swapfloat.
#ifndef VELMOR_SQSTDBLOB_H
#define VELMOR_SQSTDBLOB_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
SQRESULT      sqstd_register_bloblib(HSQUIRRELVM v);                        // into the table at -1
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);               // pushes a new blob
// clang-format on
SQRESULT sqstd_getblob( HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr ); // its bytes
// clang-format off
SQInteger     sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);              // -1 if not a blob
// clang-format on

#ifdef __cplusplus
}
#endif

#endif
