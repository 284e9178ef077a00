/*
 * Gives scripts their mathematics functions and the constants RAND_MAX and PI. The floating-point
 * natives read arguments from the VM stack, compute in double precision and push the result
 * narrowed to SQFloat. Two templates turn plain C++ functions into natives, so the table needs
 * only one row for each script name, and the register call adds the constants after the table.
 */
#include "sqstdmath.h"

#include "sqstdinternal.h"

#include <cmath>
#include <cstdlib>

namespace sqstd {

namespace {

// Slot 1 holds the call's `this`, so script arguments start at 2. The table's masks ask for
// numbers, and an integer arrives converted to SQFloat.
double Arg( HSQUIRRELVM v, SQInteger idx ) {
	SQFloat f = 0;
	sq_getfloat( v, idx, &f );
	return double( f );
}

template <double ( *F )( double )>
SQInteger Unary( HSQUIRRELVM v ) {
	sq_pushfloat( v, SQFloat( F( Arg( v, 2 ) ) ) );
	return 1;
}

template <double ( *F )( double, double )>
SQInteger Binary( HSQUIRRELVM v ) {
	sq_pushfloat( v, SQFloat( F( Arg( v, 2 ), Arg( v, 3 ) ) ) );
	return 1;
}

double Sqrt( double x ) {
	return std::sqrt( x );
}
double Sin( double x ) {
	return std::sin( x );
}
double Cos( double x ) {
	return std::cos( x );
}
double Tan( double x ) {
	return std::tan( x );
}
double Asin( double x ) {
	return std::asin( x );
}
double Acos( double x ) {
	return std::acos( x );
}
double Atan( double x ) {
	return std::atan( x );
}
double Exp( double x ) {
	return std::exp( x );
}
double Log( double x ) {
	return std::log( x );
}
double Log10( double x ) {
	return std::log10( x );
}
double Floor( double x ) {
	return std::floor( x );
}
double Ceil( double x ) {
	return std::ceil( x );
}
double Fabs( double x ) {
	return std::fabs( x );
}
double Atan2( double y, double x ) {
	return std::atan2( y, x );
}
double Pow( double x, double y ) {
	return std::pow( x, y );
}

SQInteger Srand( HSQUIRRELVM v ) {
	SQInteger seed = 0;
	sq_getinteger( v, 2, &seed );
	// The cast keeps the low bits: with a 32-bit unsigned, 4294967297 seeds like 1.
	std::srand( unsigned( seed ) );
	return 0;
}

SQInteger Rand( HSQUIRRELVM v ) {
	sq_pushinteger( v, std::rand() );
	return 1;
}

// 64-bit magnitude (a 32-bit cut would corrupt large integers); the most negative
// integer has none and stays as it is, as two's complement wraps.
SQInteger Abs( HSQUIRRELVM v ) {
	SQInteger n = 0;
	sq_getinteger( v, 2, &n );
	// Subtracting as unsigned avoids signed overflow, which is undefined: -5 becomes 2^64 - 5, and
	// 0 minus that wraps to 5.
	sq_pushinteger( v, n < 0 ? SQInteger( 0 - SQUnsignedInteger( n ) ) : n );
	return 1;
}

// The count includes `this`; in the masks a dot accepts any type and n a number. The null row ends
// the list.
const SQRegFunction kMathGlobals[] = {
	{ u"sqrt", Unary<Sqrt>, 2, u".n" },
	{ u"sin", Unary<Sin>, 2, u".n" },
	{ u"cos", Unary<Cos>, 2, u".n" },
	{ u"asin", Unary<Asin>, 2, u".n" },
	{ u"acos", Unary<Acos>, 2, u".n" },
	{ u"log", Unary<Log>, 2, u".n" },
	{ u"log10", Unary<Log10>, 2, u".n" },
	{ u"tan", Unary<Tan>, 2, u".n" },
	{ u"atan", Unary<Atan>, 2, u".n" },
	{ u"atan2", Binary<Atan2>, 3, u".nn" },
	{ u"pow", Binary<Pow>, 3, u".nn" },
	{ u"floor", Unary<Floor>, 2, u".n" },
	{ u"ceil", Unary<Ceil>, 2, u".n" },
	{ u"exp", Unary<Exp>, 2, u".n" },
	{ u"fabs", Unary<Fabs>, 2, u".n" },
	{ u"srand", Srand, 2, u".n" },
	{ u"rand", Rand, 1, nullptr },
	{ u"abs", Abs, 2, u".n" },
	{ nullptr, nullptr, 0, nullptr },
};

} // namespace

} // namespace sqstd

extern "C" SQRESULT sqstd_register_mathlib( HSQUIRRELVM v ) {
	sqstd::RegisterFunctions( v, sqstd::kMathGlobals );
	sq_pushstring( v, u"RAND_MAX", -1 );
	sq_pushinteger( v, RAND_MAX );
	// Key and value lie above the target table, which is therefore at -3; sq_newslot pops both and
	// leaves the table on top again.
	sq_newslot( v, -3, SQFalse );
	sq_pushstring( v, u"PI", -1 );
	sq_pushfloat( v, SQFloat( 3.14159265358979323846 ) );
	sq_newslot( v, -3, SQFalse );
	return SQ_OK;
}
