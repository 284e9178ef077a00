#pragma once
// Thread identity and names. Linux keeps at most 15 bytes of a thread's name, so longer
// names are shortened here, on a whole UTF-8 character, before they reach the kernel.
#include <cstddef>
#include <cstdint>

constexpr size_t kMaxThreadNameBytes = 15;

// clang-format off
uint32_t GetCurrentThreadId();                                   // the kernel's id of the calling thread
uint32_t GetCurrentProcessId();                                  // the id of this process
// clang-format on
size_t ShortenThreadName( const char *name, char out[kMaxThreadNameBytes + 1] ); // bytes kept
// clang-format off
bool     SetCurrentThreadName( const char *name );               // names the calling thread; false on failure
bool     GetCurrentThreadName( char *out, size_t outSize );      // the calling thread's name as the kernel keeps it
// clang-format on
