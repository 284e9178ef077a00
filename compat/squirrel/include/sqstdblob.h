// Standard blob library: the `blob` class (a growable byte buffer with a stream position) and
// the byte-order helpers castf2i, casti2f, swap2, swap4 and swapfloat.
#ifndef VELMOR_SQSTDBLOB_H
#define VELMOR_SQSTDBLOB_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

SQRESULT      sqstd_register_bloblib(HSQUIRRELVM v);                        // into the table at -1
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);               // pushes a new blob
SQRESULT      sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr); // its bytes
SQInteger     sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);              // -1 if not a blob

#ifdef __cplusplus
}
#endif

#endif
