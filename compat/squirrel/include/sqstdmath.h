// Standard math library: the C math functions, abs, rand / srand, RAND_MAX and PI.
#ifndef VELMOR_SQSTDMATH_H
#define VELMOR_SQSTDMATH_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);      // into the table at -1
// clang-format on

#ifdef __cplusplus
}
#endif

#endif
