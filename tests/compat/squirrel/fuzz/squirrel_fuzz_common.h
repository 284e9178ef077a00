// Shared by the fuzz targets: turns the fuzzer's bytes into UTF-16 source (each byte one
// unit, so every input is a valid buffer) and opens a machine with silent callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "squirrel.h"

inline std::u16string FuzzSource( const uint8_t *data, size_t size ) {
	std::u16string s;
	s.reserve( size );
	for ( size_t i = 0; i < size; ++i )
		s.push_back( char16_t( data[i] ) );
	return s;
}

inline void FuzzSilent( HSQUIRRELVM, const SQChar *, ... ) {
}
inline void FuzzSilentCompile( HSQUIRRELVM, const SQChar *, const SQChar *, SQInteger, SQInteger ) {
}

inline HSQUIRRELVM FuzzOpen() {
	HSQUIRRELVM v = sq_open( 1024 );
	sq_setprintfunc( v, FuzzSilent, FuzzSilent );
	sq_setcompilererrorhandler( v, FuzzSilentCompile );
	sq_pushroottable( v );
	return v;
}
