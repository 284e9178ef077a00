// Standard string library: format, strip / lstrip / rstrip, split, escape, startswith,
// endswith and the `regexp` class.
#ifndef VELMOR_SQSTDSTRING_H
#define VELMOR_SQSTDSTRING_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);    // into the table at -1
// clang-format on
// Formats the arguments from `nformatstringidx` on (the format string first) as format()
// does. On success *output points at a buffer that stays valid until the next call.
SQRESULT sqstd_format( HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output );

#ifdef __cplusplus
}
#endif

#endif
