/*
 * Gives scripts the C library's environment, process, clock and file calls. Text arguments are
 * converted to UTF-8 for the call, and returned text is converted back. Failed removes, renames
 * and date conversions raise script errors, while getenv and system report through their return
 * value.
 */
#include "sqstdsystem.h"

#include "sqstdformat.h"
#include "sqstdinternal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>

namespace sqstd {

namespace {

// An unset variable gives null, which a script can tell from one set to an empty string.
SQInteger GetEnv( HSQUIRRELVM v ) {
	const char *value = std::getenv( Utf8Arg( v, 2 ).c_str() );
	if ( !value ) {
		sq_pushnull( v );
		return 1;
	}
	PushString( v, FromUtf8( value, std::char_traits<char>::length( value ) ) );
	return 1;
}

SQInteger System( HSQUIRRELVM v ) {
	// On Linux a command that exits with 3 yields the raw status 768, pushed as 3. A failed start
	// stays -1, and a command ended by a signal keeps its raw status.
	int status = std::system( Utf8Arg( v, 2 ).c_str() );
	// The script wants the command's exit code, as the Windows C library reports it.
	if ( status != -1 && WIFEXITED( status ) )
		status = WEXITSTATUS( status );
	sq_pushinteger( v, status );
	return 1;
}

// Processor time used by this process, in seconds, so it hardly moves while the process sleeps.
SQInteger Clock( HSQUIRRELVM v ) {
	sq_pushfloat( v, SQFloat( double( std::clock() ) / CLOCKS_PER_SEC ) );
	return 1;
}

SQInteger Time( HSQUIRRELVM v ) {
	sq_pushinteger( v, SQInteger( std::time( nullptr ) ) );
	return 1;
}

SQInteger Remove( HSQUIRRELVM v ) {
	if ( std::remove( Utf8Arg( v, 2 ).c_str() ) != 0 )
		return sq_throwerror( v, u"remove() failed" );
	return 0;
}

SQInteger Rename( HSQUIRRELVM v ) {
	if ( std::rename( Utf8Arg( v, 2 ).c_str(), Utf8Arg( v, 3 ).c_str() ) != 0 )
		return sq_throwerror( v, u"rename() failed" );
	return 0;
}

// Needs the table on top of the stack and leaves it there, so calls can follow one another.
void SetIntegerSlot( HSQUIRRELVM v, const SQChar *name, SQInteger value ) {
	sq_pushstring( v, name, -1 );
	sq_pushinteger( v, value );
	sq_newslot( v, -3, SQFalse );
}

// Without arguments it describes the current moment in local time. Only the format 'u' selects
// UTC; other values mean local time.
SQInteger Date( HSQUIRRELVM v ) {
	std::time_t t = std::time( nullptr );
	SQInteger format = 'l';
	if ( sq_gettop( v ) > 1 ) {
		SQInteger given = 0;
		sq_getinteger( v, 2, &given );
		t = std::time_t( given );
		if ( sq_gettop( v ) > 2 )
			sq_getinteger( v, 3, &format );
	}
	std::tm tm{};
	bool ok = format == 'u' ? gmtime_r( &t, &tm ) != nullptr : localtime_r( &t, &tm ) != nullptr;
	if ( !ok )
		return sq_throwerror( v, u"crt api failure" );
	sq_newtable( v );
	SetIntegerSlot( v, u"sec", tm.tm_sec );
	SetIntegerSlot( v, u"min", tm.tm_min );
	SetIntegerSlot( v, u"hour", tm.tm_hour );
	SetIntegerSlot( v, u"day", tm.tm_mday );
	// Months stay zero-based, so January is 0, while the year is made whole: 124 becomes 2024.
	SetIntegerSlot( v, u"month", tm.tm_mon );
	SetIntegerSlot( v, u"year", SQInteger( tm.tm_year ) + 1900 );
	SetIntegerSlot( v, u"wday", tm.tm_wday );
	SetIntegerSlot( v, u"yday", tm.tm_yday );
	return 1;
}

const SQRegFunction kSystemGlobals[] = {
	{ u"getenv", Guarded<GetEnv>, 2, u".s" },
	{ u"system", Guarded<System>, 2, u".s" },
	{ u"clock", Guarded<Clock>, 1, nullptr },
	{ u"time", Guarded<Time>, 1, nullptr },
	{ u"date", Guarded<Date>, -1, u".nn" },
	{ u"remove", Guarded<Remove>, 2, u".s" },
	{ u"rename", Guarded<Rename>, 3, u".ss" },
	{ nullptr, nullptr, 0, nullptr },
};

} // namespace

} // namespace sqstd

extern "C" SQInteger sqstd_register_systemlib( HSQUIRRELVM v ) {
	sqstd::RegisterFunctions( v, sqstd::kSystemGlobals );
	return 1;
}
