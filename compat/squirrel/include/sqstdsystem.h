// Standard system library: getenv, system, clock, time, date, remove and rename.
#ifndef VELMOR_SQSTDSYSTEM_H
#define VELMOR_SQSTDSYSTEM_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
SQInteger sqstd_register_systemlib(HSQUIRRELVM v);   // into the table at -1; returns 1
// clang-format on

#ifdef __cplusplus
}
#endif

#endif
