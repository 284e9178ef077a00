/*
 * Gives the library modules shared helpers for registering natives and converting text, and
 * installs handlers that report script errors. Once sqstd_seterrorhandlers has run, a runtime
 * error reaches PrintErrorHandler, which prints the message and then has sqstd_printcallstack list
 * the calls and their locals. Compile errors take a separate, one-line route. All reports go
 * through the machine's error function, and nothing is printed if none is set. The exported
 * formatting and UTF-8 functions build the full text first and share CopyOut to fill the caller's
 * buffer.
 */
#include "sqstdaux.h"

#include "sqstdformat.h"
#include "sqstdinternal.h"

#include <cstring>
#include <string>

namespace sqstd {

const int kStreamTag = 1;
const int kBlobTag = 2;
const int kFileTag = 3;
const int kRegexpTag = 4;

// The target table or class must be on top of the stack. Name and closure are pushed above it,
// which puts it at -3, and sq_newslot pops both again. The list ends at an entry with a null name.
void RegisterFunctions( HSQUIRRELVM v, const SQRegFunction *functions, SQBool isStatic ) {
	for ( const SQRegFunction *f = functions; f->name; ++f ) {
		sq_pushstring( v, f->name, -1 );
		sq_newclosure( v, f->f, 0 );
		sq_setparamscheck( v, f->nparamscheck, f->typemask );
		sq_setnativeclosurename( v, -1, f->name );
		sq_newslot( v, -3, isStatic );
	}
}

std::string Utf8Arg( HSQUIRRELVM v, SQInteger idx ) {
	// If the argument is not a string these defaults remain, and the result is empty.
	const SQChar *s = u"";
	SQInteger n = 0;
	sq_getstringandsize( v, idx, &s, &n );
	return ToUtf8( s, size_t( n ) );
}

SQInteger PushTypeName( HSQUIRRELVM v, const SQChar *name ) {
	sq_pushstring( v, name, -1 );
	return 1;
}

} // namespace sqstd

namespace {

const SQChar *TypeWord( SQObjectType t ) {
	switch ( t ) {
	case OT_TABLE:
		return u"TABLE";
	case OT_ARRAY:
		return u"ARRAY";
	case OT_CLOSURE:
		return u"CLOSURE";
	case OT_NATIVECLOSURE:
		return u"NATIVECLOSURE";
	case OT_GENERATOR:
		return u"GENERATOR";
	case OT_USERDATA:
		return u"USERDATA";
	case OT_USERPOINTER:
		return u"USERPOINTER";
	case OT_THREAD:
		return u"THREAD";
	case OT_CLASS:
		return u"CLASS";
	case OT_INSTANCE:
		return u"INSTANCE";
	case OT_WEAKREF:
		return u"WEAKREF";
	default:
		return u"NULL";
	}
}

// A report shows this much of a string; the rest is only counted, so that one error with a
// huge string in reach does not turn into a huge log.
constexpr SQInteger kReportedChars = 200;
// Call levels a report lists; beyond them it counts the rest (a stack overflow has 250,000).
constexpr SQInteger kReportedLevels = 40;

// The string at the top of the stack, cut to what a report shows.
std::u16string ReportedString( HSQUIRRELVM v, SQInteger idx, bool *cut ) {
	const SQChar *s = u"";
	SQInteger n = 0;
	sq_getstringandsize( v, idx, &s, &n );
	*cut = n > kReportedChars;
	// The copy stays valid after the value is popped and is terminated even when cut: 250
	// characters give the first 200 with *cut set.
	return std::u16string( s, size_t( *cut ? kReportedChars : n ) );
}

// The locals of one call level, most recently declared first, one error-function call each.
void PrintLocals( HSQUIRRELVM v, SQPRINTFUNCTION pf, SQUnsignedInteger level ) {
	for ( SQUnsignedInteger seq = 0;; ++seq ) {
		// A found local is also pushed, which is why each round ends with a pop. A null name means
		// there are no more, with nothing pushed.
		const SQChar *name = sq_getlocal( v, level, seq );
		if ( !name )
			return;
		switch ( sq_gettype( v, -1 ) ) {
		case OT_NULL:
			pf( v, u"[%s] NULL\n", name );
			break;
		case OT_INTEGER: {
			SQInteger i = 0;
			sq_getinteger( v, -1, &i );
			pf( v, u"[%s] %lld\n", name, static_cast<long long>( i ) );
			break;
		}
		case OT_FLOAT: {
			SQFloat f = 0;
			sq_getfloat( v, -1, &f );
			pf( v, u"[%s] %.14g\n", name, double( f ) );
			break;
		}
		case OT_STRING: {
			bool cut = false;
			const std::u16string shown = ReportedString( v, -1, &cut );
			if ( cut )
				pf( v, u"[%s] \"%s\"... (%lld characters)\n", name, shown.c_str(), static_cast<long long>( sq_getsize( v, -1 ) ) );
			else
				pf( v, u"[%s] \"%s\"\n", name, shown.c_str() );
			break;
		}
		case OT_BOOL: {
			SQBool b = SQFalse;
			sq_getbool( v, -1, &b );
			pf( v, u"[%s] %s\n", name, b ? u"true" : u"false" );
			break;
		}
		default:
			pf( v, u"[%s] %s\n", name, TypeWord( sq_gettype( v, -1 ) ) );
			break;
		}
		sq_pop( v, 1 );
	}
}

SQInteger PrintErrorHandler( HSQUIRRELVM v ) {
	SQPRINTFUNCTION pf = sq_geterrorfunc( v );
	if ( !pf )
		return 0;
	// Slot 1 is the environment object and slot 2 the thrown value. Errors that are not strings
	// are reported as unknown.
	if ( sq_gettop( v ) >= 2 && sq_gettype( v, 2 ) == OT_STRING ) {
		bool cut = false;
		const std::u16string err = ReportedString( v, 2, &cut );
		pf( v, cut ? u"\nAN ERROR HAS OCCURED [%s...]\n" : u"\nAN ERROR HAS OCCURED [%s]\n", err.c_str() );
	} else
		pf( v, u"\nAN ERROR HAS OCCURED [unknown]\n" );
	sqstd_printcallstack( v );
	return 0;
}

void CompileErrorHandler( HSQUIRRELVM v, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column ) {
	SQPRINTFUNCTION pf = sq_geterrorfunc( v );
	if ( pf )
		pf( v, u"%s line = (%d) column = (%d) : error %s\n", source ? source : u"unknown", int( line ), int( column ), desc ? desc : u"" );
}

template <class Out>
SQInteger CopyOut( Out *out, SQInteger outsize, const std::basic_string<Out> &text ) {
	if ( out && outsize > 0 ) {
		// Room is kept for the terminator: 5 characters into a buffer of 4 store 3 and a zero. The
		// return is still 5, so a result not below outsize means the text was cut, and a null
		// buffer just measures.
		size_t n = text.size() < size_t( outsize ) ? text.size() : size_t( outsize - 1 );
		std::memcpy( out, text.data(), n * sizeof( Out ) );
		out[n] = 0;
	}
	return SQInteger( text.size() );
}

} // namespace

extern "C" {

void sqstd_printcallstack( HSQUIRRELVM v ) {
	SQPRINTFUNCTION pf = sq_geterrorfunc( v );
	if ( !pf )
		return;
	pf( v, u"\nCALLSTACK\n" );
	// Level 0 is the native that reports (the error handler itself): not part of the story.
	SQStackInfos si;
	SQInteger level = 1;
	for ( ; level <= kReportedLevels && SQ_SUCCEEDED( sq_stackinfos( v, level, &si ) ); ++level ) {
		pf( v, u"*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : u"unknown", si.source ? si.source : u"unknown",
			int( si.line ) );
	}
	// Reached only when the limit ended the loop and a further level exists. Counting starts at
	// level 41, so a deepest level of 45 reports 5 more.
	if ( level > kReportedLevels && SQ_SUCCEEDED( sq_stackinfos( v, level, &si ) ) ) {
		SQInteger more = 0;
		while ( SQ_SUCCEEDED( sq_stackinfos( v, level + more, &si ) ) )
			++more;
		pf( v, u"*... %lld more levels\n", static_cast<long long>( more ) );
	}
	pf( v, u"\nLOCALS\n" );
	// Locals are limited to ten levels, separately from the call list. A level that has none, or
	// does not exist, prints nothing.
	for ( SQUnsignedInteger level = 0; level < 10; ++level )
		PrintLocals( v, pf, level );
}

void sqstd_seterrorhandlers( HSQUIRRELVM v ) {
	sq_setcompilererrorhandler( v, CompileErrorHandler );
	// sq_seterrorhandler takes the closure from the top of the stack, so the stack ends as it
	// began.
	sq_newclosure( v, PrintErrorHandler, 0 );
	sq_setnativeclosurename( v, -1, u"printerror" );
	sq_seterrorhandler( v );
}

SQInteger sqstd_vformatwide( SQChar *buf, SQInteger bufsize, const SQChar *format, va_list args ) {
	std::u16string out;
	sqstd::FormatWideV( out, format ? format : u"", args );
	return CopyOut( buf, bufsize, out );
}

SQInteger sqstd_toutf8( char *out, SQInteger outsize, const SQChar *s, SQInteger len ) {
	// A negative length counts as zero; it does not mean that the text is terminated.
	return CopyOut( out, outsize, sqstd::ToUtf8( s, len > 0 ? size_t( len ) : 0 ) );
}

SQInteger sqstd_fromutf8( SQChar *out, SQInteger outsize, const char *s, SQInteger len ) {
	return CopyOut( out, outsize, sqstd::FromUtf8( s, len > 0 ? size_t( len ) : 0 ) );
}

} // extern "C"
