// Pieces the standard libraries share: registration of native functions and the class tags.
#pragma once

#include "squirrel.h"

#include <exception>
#include <new>
#include <string>

namespace sqstd {

// Adds each function (name, native, argument check) as a slot of the table or class at -1.
void RegisterFunctions( HSQUIRRELVM v, const SQRegFunction *functions, SQBool isStatic = SQFalse );

// Natives that allocate run through this: a C++ exception becomes a script error instead of
// unwinding through the interpreter. A failed allocation goes on to the native call's boundary,
// which raises it with its own text: "out of memory", or a size limit's message such as
// "string too long".
template <SQFUNCTION F>
SQInteger Guarded( HSQUIRRELVM v ) {
	try {
		return F( v );
	} catch ( const std::bad_alloc & ) {
		throw;
	} catch ( const std::exception & ) {
		return sq_throwerror( v, u"out of memory" );
	}
}

// Pushes a string held in a std::u16string.
inline void PushString( HSQUIRRELVM v, const std::u16string &s ) {
	sq_pushstring( v, s.data(), SQInteger( s.size() ) );
}

// The string argument at `idx` as UTF-8, for the C library's file and process calls.
std::string Utf8Arg( HSQUIRRELVM v, SQInteger idx );

// Pushes `name` and returns 1: the `_typeof` of the library classes.
SQInteger PushTypeName( HSQUIRRELVM v, const SQChar *name );

// Class tags: the address of each is unique to its class. Stream methods accept every class
// derived from the stream class.
extern const int kStreamTag;
extern const int kBlobTag;
extern const int kFileTag;
extern const int kRegexpTag;

inline SQUserPointer Tag( const int &t ) {
	return const_cast<int *>( &t );
}

// Registry keys under which the stream and blob classes are kept for the other libraries.
inline constexpr const SQChar *kStreamClassKey = u"std_stream";
inline constexpr const SQChar *kBlobClassKey = u"std_blob";
inline constexpr const SQChar *kFileClassKey = u"std_file";

// Sets the length of the blob at `idx` (its bytes are kept up to the new length).
bool ResizeBlob( HSQUIRRELVM v, SQInteger idx, SQInteger size );

// Pushes the shared stream base class, creating it the first time.
void PushStreamClass( HSQUIRRELVM v );

} // namespace sqstd
