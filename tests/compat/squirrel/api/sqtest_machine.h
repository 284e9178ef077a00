// A Squirrel machine driven the way the engine's script machine drives it: an initial stack
// of 1024, print and error functions that turn every call into one record, the root table
// at the bottom of the stack, compile a buffer, push `this`, call.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"

namespace sqtest {

inline std::u16string U( const std::string &s ) {
	return std::u16string( s.begin(), s.end() );
}
inline std::string N( const std::u16string &s ) {
	std::string r;
	for ( char16_t c : s )
		r.push_back( c < 128 ? char( c ) : '?' );
	return r;
}

// clang-format off
struct Record {
  int level;   // 1 print, 3 error
  std::string text;
};
// clang-format on

class Machine {
public:
	// libs: register the standard libraries and error handlers as the engine does.
	explicit Machine( bool libs = true ) {
		v = sq_open( 1024 );
		sq_setforeignptr( v, this );
		sq_setprintfunc( v, &Machine::PrintFn, &Machine::ErrorFn );
		sq_pushroottable( v );
		if ( libs ) {
			sqstd_register_bloblib( v );
			sqstd_register_iolib( v );
			sqstd_register_systemlib( v );
			sqstd_register_mathlib( v );
			sqstd_register_stringlib( v );
			sqstd_seterrorhandlers( v );
		} else {
			sq_setcompilererrorhandler( v, &Machine::CompileErr );
		}
	}
	~Machine() { sq_close( v ); }
	Machine( const Machine & ) = delete;
	Machine &operator=( const Machine & ) = delete;

	// The script machine's Run: compile, push the value below the closure as `this`, call.
	bool Run( const std::string &src, const std::string &name = "test.nut" ) {
		std::u16string s = U( src ), n = U( name );
		if ( SQ_FAILED( sq_compilebuffer( v, s.data(), SQInteger( s.size() ), n.c_str(), SQTrue ) ) )
			return false;
		sq_push( v, -2 );
		if ( SQ_FAILED( sq_call( v, 1, SQTrue, SQTrue ) ) ) {
			sq_pop( v, 1 );
			return false;
		}
		sq_remove( v, -2 );
		return true;
	}

	// Runs with the root table as `this` and pops the result; used by the language tests.
	bool RunRoot( const std::string &src ) {
		std::u16string s = U( src );
		SQInteger top = sq_gettop( v );
		bool ok = SQ_SUCCEEDED( sq_compilebuffer( v, s.data(), SQInteger( s.size() ), u"case.nut", SQTrue ) );
		if ( ok ) {
			sq_pushroottable( v );
			ok = SQ_SUCCEEDED( sq_call( v, 1, SQFalse, SQTrue ) );
		}
		sq_settop( v, top );
		return ok;
	}

	bool Verify( const std::string &src, const std::string &name = "test.nut" ) {
		std::u16string s = U( src ), n = U( name );
		if ( SQ_FAILED( sq_compilebuffer( v, s.data(), SQInteger( s.size() ), n.c_str(), SQTrue ) ) )
			return false;
		sq_pop( v, 1 );
		return true;
	}

	std::string LastError() {
		sq_getlasterror( v );
		const SQChar *s = nullptr;
		std::string r = SQ_SUCCEEDED( sq_getstring( v, -1, &s ) ) ? N( s ) : "<non-string>";
		sq_pop( v, 1 );
		return r;
	}

	std::string Printed() const {
		std::string r;
		for ( auto &rec : records )
			if ( rec.level == 1 )
				r += rec.text;
		return r;
	}
	std::string Errors() const {
		std::string r;
		for ( auto &rec : records )
			if ( rec.level == 3 )
				r += rec.text;
		return r;
	}

	HSQUIRRELVM v;
	std::vector<Record> records;
	struct CompileError {
		std::string desc, source;
		SQInteger line, column;
	};
	std::vector<CompileError> compileErrors;

private:
	static void Add( HSQUIRRELVM v, int level, const SQChar *fmt, va_list ap ) {
		SQChar buf[8192];
		sqstd_vformatwide( buf, 8192, fmt, ap );
		static_cast<Machine *>( sq_getforeignptr( v ) )->records.push_back( { level, N( buf ) } );
	}
	static void PrintFn( HSQUIRRELVM v, const SQChar *fmt, ... ) {
		va_list ap;
		va_start( ap, fmt );
		Add( v, 1, fmt, ap );
		va_end( ap );
	}
	static void ErrorFn( HSQUIRRELVM v, const SQChar *fmt, ... ) {
		va_list ap;
		va_start( ap, fmt );
		Add( v, 3, fmt, ap );
		va_end( ap );
	}
	static void CompileErr( HSQUIRRELVM v, const SQChar *desc, const SQChar *src, SQInteger line, SQInteger col ) {
		static_cast<Machine *>( sq_getforeignptr( v ) )->compileErrors.push_back( { N( desc ), N( src ), line, col } );
	}
};

} // namespace sqtest
