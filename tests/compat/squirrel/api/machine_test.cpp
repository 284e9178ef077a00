// The C API the way the engine's script machine and the script editor use it: construction,
// Run (twice), Verify, print and error records, compile errors with line and column, and
// the safety guarantees (no script can crash or hang the host).
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sqtest_machine.h"

#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
// the sanitizers' allocator, which the C library's figures do not see
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using sqtest::Machine;
using sqtest::Record;
using sqtest::U;

namespace {

TEST( SquirrelMachine, ConstructionLeavesOnlyTheRootTable ) {
	Machine m;
	EXPECT_EQ( sq_gettop( m.v ), 1 );
	EXPECT_EQ( sq_gettype( m.v, 1 ), OT_TABLE );
	EXPECT_TRUE( m.records.empty() );
}

TEST( SquirrelMachine, RunTwiceFollowsTheStackContract ) {
	Machine m;
	// first run: this = root table, so top-level slots become globals
	ASSERT_TRUE( m.Run( "x <- 1; function f() { return 2; } print(\"first\"); return null;" ) );
	EXPECT_EQ( sq_gettop( m.v ), 2 ); // [root, result]
	EXPECT_EQ( sq_gettype( m.v, 2 ), OT_NULL );
	// second run: this = the previous result (null); reading globals still works
	ASSERT_TRUE( m.Run( "print(x + f())" ) );
	EXPECT_EQ( m.Printed(), "first3" );
	// but creating a slot on a null `this` fails and the stack is restored
	SQInteger top = sq_gettop( m.v );
	EXPECT_FALSE( m.Run( "y <- 1" ) );
	EXPECT_EQ( sq_gettop( m.v ), top );
	EXPECT_NE( m.Errors().find( "indexing null with string" ), std::string::npos );
	EXPECT_FALSE( m.Run( "x = 2" ) );
	EXPECT_NE( m.Errors().find( "trying to set 'null'" ), std::string::npos );
}

TEST( SquirrelMachine, PrintReachesThePrintFunctionAsOneCall ) {
	Machine m;
	ASSERT_TRUE( m.Run( "print(\"a\" + 1 + \"\\n\"); print(2.5); error(\"bad\")" ) );
	ASSERT_EQ( m.records.size(), 3u );
	EXPECT_EQ( m.records[0].level, 1 );
	EXPECT_EQ( m.records[0].text, "a1\n" );
	EXPECT_EQ( m.records[1].text, "2.5" );
	EXPECT_EQ( m.records[2].level, 3 );
	EXPECT_EQ( m.records[2].text, "bad" );
}

TEST( SquirrelMachine, VerifyCompilesWithoutRunningAndKeepsTheStack ) {
	Machine m;
	SQInteger top = sq_gettop( m.v );
	EXPECT_TRUE( m.Verify( "print(\"never\"); const VERIFIED = 7;" ) );
	EXPECT_EQ( sq_gettop( m.v ), top );
	EXPECT_TRUE( m.records.empty() );
	// constants land in the machine's constant table while compiling
	ASSERT_TRUE( m.Run( "print(VERIFIED)" ) );
	EXPECT_EQ( m.Printed(), "7" );
}

struct CompileCase {
	const char *src;
	const char *msg;
	SQInteger line;
	SQInteger column;
};

TEST( SquirrelMachine, CompileErrorsReportLineAndColumn ) {
	const CompileCase cases[] = {
		{ "local a = 1 local b = 2", "end of statement expected (; or lf)", 1, 17 },
		{ "local a = 1\nlocal b = (a + )", "expression expected", 2, 17 },
		{ "local base = 1", "expected 'IDENTIFIER'", 1, 10 },
		{ "local s = \"abc\n", "newline in a constant", 1, 14 },
		{ "if (1) {\n  print(1)\n", "expression expected", 3, 1 },
		{ "/* open", "missing \"*/\" in comment", 1, 7 },
		{ "local x = 0x", "hexadecimal number expected", 1, 12 },
		{ "local x = 08", "invalid octal number", 1, 11 },
		{ "local x = ''", "empty constant", 1, 12 },
		{ "break", "'break' has to be in a loop block", 1, 5 },
		{ "1 = 2", "can't assign expression", 1, 3 },
		{ "local a; a <- 1", "can't 'create' a local slot", 1, 13 },
		{ "function f(a = 1, ...) {}", "function with default parameters cannot have variable number of parameters", 1, 21 },
		{ "enum E { A } print(E.B)", "invalid constant [E.B]", 1, 22 },
		{ "local a = [1]\n[0]", "cannot brake deref/or comma needed after [exp]=exp slot declaration", 2, 2 },
	};
	for ( const auto &c : cases ) {
		Machine m( false );
		EXPECT_FALSE( m.Verify( c.src, "/data/a.scr" ) ) << c.src;
		ASSERT_EQ( m.compileErrors.size(), 1u ) << c.src;
		EXPECT_EQ( m.compileErrors[0].desc, c.msg ) << c.src;
		EXPECT_EQ( m.compileErrors[0].source, "/data/a.scr" );
		EXPECT_EQ( m.compileErrors[0].line, c.line ) << c.src;
		EXPECT_EQ( m.compileErrors[0].column, c.column ) << c.src;
		EXPECT_EQ( m.LastError(), c.msg );
		EXPECT_EQ( sq_gettop( m.v ), 1 );
	}
}

TEST( SquirrelMachine, CompileErrorThroughTheStandardHandlerIsOneRecord ) {
	Machine m;
	EXPECT_FALSE( m.Run( "local a = 1\nlocal b = (a + )", "/data/a.scr" ) );
	ASSERT_EQ( m.records.size(), 1u );
	EXPECT_EQ( m.records[0].level, 3 );
	EXPECT_EQ( m.records[0].text, "/data/a.scr line = (2) column = (17) : error expression expected\n" );
}

TEST( SquirrelMachine, QuietCompileLeavesTheMessageAsLastError ) {
	Machine m;
	std::u16string s = U( "local base" );
	EXPECT_TRUE( SQ_FAILED( sq_compilebuffer( m.v, s.data(), SQInteger( s.size() ), u"q", SQFalse ) ) );
	EXPECT_TRUE( m.records.empty() );
	EXPECT_EQ( m.LastError(), "expected 'IDENTIFIER'" );
}

TEST( SquirrelMachine, RuntimeErrorReportsCallStackAndLocals ) {
	Machine m;
	const char *src = "local a = 1;\n"
					  "local s = \"txt\";\n"
					  "function f(x) {\n"
					  "  local y = x * 2;\n"
					  "  return y + undefinedvar;\n"
					  "}\n"
					  "print(\"before\\n\");\n"
					  "f(21);\n"
					  "print(\"after\\n\");\n";
	EXPECT_FALSE( m.Run( src, "e1.nut" ) );
	std::vector<std::string> expected = {
		"\nAN ERROR HAS OCCURED [the index 'undefinedvar' does not exist]\n",
		"\nCALLSTACK\n",
		"*FUNCTION [f()] e1.nut line [5]\n",
		"*FUNCTION [main()] e1.nut line [8]\n",
		"\nLOCALS\n",
		"[y] 42\n",
		"[x] 21\n",
		"[this] TABLE\n",
		"[s] \"txt\"\n",
		"[a] 1\n",
		"[vargv] ARRAY\n",
		"[this] TABLE\n",
	};
	ASSERT_EQ( m.records.size(), expected.size() + 1 );
	EXPECT_EQ( m.records[0].level, 1 );
	EXPECT_EQ( m.records[0].text, "before\n" );
	for ( size_t i = 0; i < expected.size(); ++i ) {
		EXPECT_EQ( m.records[i + 1].level, 3 );
		EXPECT_EQ( m.records[i + 1].text, expected[i] ) << i;
	}
	EXPECT_EQ( sq_gettop( m.v ), 1 );
}

TEST( SquirrelMachine, ReportedLinesAreWhereEachErrorWasRaised ) {
	const char *cases[] = {
		"print(1)\nthrow \"x\"",
		"print(1)\nlocal a = 1 / 0",
		"print(1)\nlocal a = ~1.5",
		"print(1)\n1 instanceof 2",
		"print(1)\nnull.x",
		"print(1)\nlocal f; f()",
		"print(1)\nlocal a = [] < {}",
		// shortcuts of arithmetic keep the raising statement's line
		"local x = 5\nlocal y = x % 0",
		"local x = {}\nx = x * 2",
		"local s = null\ns = s - \"x\"",
		"local n = 1.5\nn = n % {}",
		// a counting loop's step and test run as one instruction but keep their own lines
		"for (local i = 0; i < 3;\n     i++) i = {};",
		"for (local i = 0;\n     i < 3;\n     i++) i = \"s\";",
	};
	for ( const char *src : cases ) {
		Machine m;
		EXPECT_FALSE( m.Run( src, "l.nut" ) );
		EXPECT_NE( m.Errors().find( "*FUNCTION [main()] l.nut line [2]" ), std::string::npos ) << src << m.Errors();
	}
}

// The instructions of the script's function `f`, one per entry: name and signed step (the c
// field), from the interpreter's code listing.
struct Instruction {
	std::string op;
	int step;
};
std::vector<Instruction> CodeOfF( const std::string &src ) {
	Machine m( false );
	std::u16string s = U( src );
	std::vector<Instruction> code;
	EXPECT_TRUE( SQ_SUCCEEDED( sq_compilebuffer( m.v, s.data(), SQInteger( s.size() ), u"c.nut", SQTrue ) ) ) << src;
	EXPECT_TRUE( SQ_SUCCEEDED( sq_getcodedump( m.v, -1 ) ) );
	const SQChar *text = nullptr;
	if ( SQ_FAILED( sq_getstring( m.v, -1, &text ) ) )
		return code;
	std::istringstream lines( sqtest::N( text ) );
	std::string line;
	bool inF = false;
	while ( std::getline( lines, line ) ) {
		if ( line.rfind( "function ", 0 ) == 0 ) {
			inF = line == "function f";
			continue;
		}
		std::istringstream fields( line );
		int pc = 0, a = 0, b = 0, c = 0;
		std::string op;
		fields >> pc >> op >> a >> b >> c;
		if ( inF && op != "jump" )
			code.push_back( { op, c } );
	}
	return code;
}

TEST( SquirrelMachine, CountingLoopsAndLiteralStepsCompileToTheStepInstructions ) {
	struct Case {
		const char *body; // of function f(n, k)
		const char *want; // instruction that must be there, with its step
		int step;
		const char *absent; // instruction that must not be there
	};
	const Case cases[] = {
		// counting loops close with one fused step-and-test instruction, never a separate jump
		{ "local s = 0; for (local i = 0; i < n; i++) s += i; return s;", "INCJCMP", 1, "JMP" },
		{ "local s = 0; for (local i = 0; i <= n; i += 3) s += i; return s;", "INCJCMP", 3, "JMP" },
		{ "local s = 0; for (local i = 10; i > 0; i -= 2) s += i; return s;", "INCJCMPK", -2, "JMP" },
		{ "local s = 0; for (local i = 0; i != 8; ++i) s += i; return s;", "INCJCMPK", 1, "JMP" },
		// += and -= by an integer literal on a local are the step instruction
		{ "local x = n; x += 7; return x;", "INCL", 7, "ADD" },
		{ "local x = n; x -= 3; return x;", "INCL", -3, "SUB" },
		{ "local x = n; x += 32767; return x;", "INCL", 32767, "ADD" },
		// what the step instruction cannot express keeps the general instructions
		{ "local s = 0; for (local i = 0; i < n; i += k) s += i; return s;", "JMP", 0, "INCJCMP" },
		{ "local x = n; x += 1.5; return x;", "ADD", 0, "INCL" },
		{ "local x = n; x += 40000; return x;", "ADD", 0, "INCL" },
	};
	for ( const Case &c : cases ) {
		std::vector<Instruction> code = CodeOfF( std::string( "function f(n, k) { " ) + c.body + " }" );
		bool found = false, absentSeen = false;
		for ( const Instruction &in : code ) {
			if ( in.op == c.want && ( c.step == 0 || in.step == c.step ) )
				found = true;
			if ( in.op == c.absent )
				absentSeen = true;
		}
		EXPECT_TRUE( found ) << c.body << ": no " << c.want << " " << c.step;
		EXPECT_FALSE( absentSeen ) << c.body << ": has " << c.absent;
		EXPECT_FALSE( code.empty() ) << c.body;
	}
}

TEST( SquirrelMachine, GrowingTheStackAfterACallShowsNulls ) {
	Machine m;
	ASSERT_TRUE( m.RunRoot( "function f() { local a = 1, b = 2.5, c = true, d = 4; return a + d; } f(); f();" ) );
	SQInteger top = sq_gettop( m.v );
	sq_settop( m.v, top + 12 );
	for ( SQInteger i = 1; i <= 12; ++i )
		EXPECT_EQ( sq_gettype( m.v, top + i ), OT_NULL ) << i;
	sq_settop( m.v, top );
}

TEST( SquirrelMachine, OnlyUncaughtErrorsOfAReportingActivationAreReported ) {
	Machine m;
	// caught in the same activation, or thrown through pcall: nothing reaches the error function
	ASSERT_TRUE( m.Run( "try { null.x } catch (e) { print(e) } try { (function() { throw 1 }).pcall(this) } catch (e) {}" ) );
	EXPECT_EQ( m.Errors(), "" );
	// call() starts a reporting activation of its own: reported there even though caught here
	ASSERT_TRUE( m.Run( "try { (function() { throw \"inner\" }).call(::getroottable()) } catch (e) { print(e) }" ) );
	EXPECT_NE( m.Errors().find( "AN ERROR HAS OCCURED [inner]" ), std::string::npos );
	EXPECT_EQ( m.Printed(), "the index 'x' does not existinner" );
}

TEST( SquirrelMachine, CallKeepsTheCalleeOnFailureAndSuccess ) {
	Machine m( false );
	std::u16string s = U( "return vargv.len() > 0 ? vargv[0] * 2 : (function() { throw \"no\" })()" );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_compilebuffer( m.v, s.data(), SQInteger( s.size() ), u"c", SQTrue ) ) );
	sq_pushroottable( m.v );
	sq_pushinteger( m.v, 21 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_call( m.v, 2, SQTrue, SQFalse ) ) );
	SQInteger r = 0;
	ASSERT_TRUE( SQ_SUCCEEDED( sq_getinteger( m.v, -1, &r ) ) );
	EXPECT_EQ( r, 42 );
	EXPECT_EQ( sq_gettop( m.v ), 3 ); // [root, closure, result]
	sq_pop( m.v, 1 );
	sq_pushroottable( m.v );
	EXPECT_TRUE( SQ_FAILED( sq_call( m.v, 1, SQTrue, SQFalse ) ) );
	EXPECT_EQ( sq_gettop( m.v ), 2 ); // [root, closure]
	EXPECT_EQ( sq_gettype( m.v, -1 ), OT_CLOSURE );
	EXPECT_EQ( m.LastError(), "no" );
}

TEST( SquirrelMachine, NativeFunctionsThroughTheApi ) {
	Machine m( false );
	sq_pushroottable( m.v );
	sq_pushstring( m.v, u"twice", -1 );
	sq_newclosure(
		m.v,
		[]( HSQUIRRELVM v ) -> SQInteger {
			SQInteger n;
			sq_getinteger( v, 2, &n );
			if ( n < 0 )
				return sq_throwerror( v, u"negative" );
			sq_pushinteger( v, n * 2 );
			return 1;
		},
		0 );
	sq_setparamscheck( m.v, 2, u".n" );
	sq_setnativeclosurename( m.v, -1, u"twice" );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	sq_pop( m.v, 1 );
	EXPECT_TRUE(
		m.RunRoot( "print(twice(4)); try { twice(-1) } catch (e) { print(e) } try { twice(\"x\") } catch (e) { print(\" \" + e) }" ) );
	EXPECT_EQ( m.Printed(), "8negative parameter 1 has an invalid type 'string' ; expected: 'integer|float'" );
}

// A thread has a handle of its own: the per-handle pointer starts empty there, the shared one
// is the machine's, whichever thread set it.
TEST( SquirrelMachine, SharedForeignPointerReachesEveryThread ) {
	Machine m( false );
	int shared = 0, own = 0;
	sq_setsharedforeignptr( m.v, &shared );
	HSQUIRRELVM t = sq_newthread( m.v, 64 );
	EXPECT_EQ( sq_getforeignptr( t ), nullptr );
	EXPECT_EQ( sq_getforeignptr( m.v ), &m );
	EXPECT_EQ( sq_getsharedforeignptr( t ), &shared );
	sq_setsharedforeignptr( t, &own );
	sq_setforeignptr( t, &own );
	EXPECT_EQ( sq_getsharedforeignptr( m.v ), &own );
	EXPECT_EQ( sq_getforeignptr( m.v ), &m );
	sq_pop( m.v, 1 );
}

// Natives called from a script loop: free variables follow the arguments, a bound
// environment replaces `this`, a declared count is still enforced; plain ones return values.
TEST( SquirrelMachine, NativeFreeVariablesEnvironmentAndCountsFromALoop ) {
	Machine m( false );
	sq_pushroottable( m.v );
	sq_pushstring( m.v, u"withfree", -1 );
	sq_pushinteger( m.v, 10 );
	sq_pushinteger( m.v, 100 );
	sq_newclosure(
		m.v,
		[]( HSQUIRRELVM v ) -> SQInteger {
			if ( sq_gettop( v ) != 4 )
				return sq_throwerror( v, u"free variables missing" );
			SQInteger a = 0, f1 = 0, f2 = 0;
			sq_getinteger( v, 2, &a );
			sq_getinteger( v, 3, &f1 );
			sq_getinteger( v, 4, &f2 );
			sq_pushinteger( v, a + f1 + f2 );
			return 1;
		},
		2 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	// the environment is held weakly: the root table keeps it alive
	sq_pushstring( m.v, u"envt", -1 );
	sq_newtable( m.v );
	sq_pushstring( m.v, u"tag", -1 );
	sq_pushinteger( m.v, 7 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	sq_pushstring( m.v, u"bound", -1 );
	sq_newclosure(
		m.v,
		[]( HSQUIRRELVM v ) -> SQInteger {
			sq_pushstring( v, u"tag", -1 );
			if ( SQ_FAILED( sq_get( v, 1 ) ) )
				return SQ_ERROR;
			return 1;
		},
		0 );
	sq_pushstring( m.v, u"envt", -1 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_get( m.v, -4 ) ) );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_bindenv( m.v, -2 ) ) );
	sq_remove( m.v, -2 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	sq_pushstring( m.v, u"pair", -1 );
	sq_newclosure(
		m.v,
		[]( HSQUIRRELVM v ) -> SQInteger {
			sq_pushinteger( v, sq_gettop( v ) );
			return 1;
		},
		0 );
	sq_setparamscheck( m.v, 3, nullptr );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	sq_pushstring( m.v, u"none", -1 );
	sq_newclosure(
		m.v,
		[]( HSQUIRRELVM v ) -> SQInteger {
			sq_pushinteger( v, 1 ); // pushed but not returned
			return 0;
		},
		0 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	sq_pop( m.v, 1 );
	EXPECT_TRUE( m.RunRoot( "local s = 0, t = 0, p = 0, n = 0;"
							"for (local i = 0; i < 3; i++) { s += withfree(i); t += bound(); p += pair(i, i); n = none(i); }"
							"print(s + \" \" + t + \" \" + p + \" \" + (n == null));"
							"try { pair(1) } catch (e) { print(\" \" + e) }" ) );
	EXPECT_EQ( m.Printed(), "333 21 9 true wrong number of parameters" );
}

TEST( SquirrelMachine, TablesArraysAndIterationThroughTheApi ) {
	Machine m( false );
	sq_newtable( m.v );
	sq_pushstring( m.v, u"k", -1 );
	sq_pushinteger( m.v, 5 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( m.v, -3, SQFalse ) ) );
	sq_pushstring( m.v, u"k", -1 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_get( m.v, -2 ) ) );
	SQInteger n = 0;
	sq_getinteger( m.v, -1, &n );
	EXPECT_EQ( n, 5 );
	sq_pop( m.v, 1 );
	sq_pushstring( m.v, u"missing", -1 );
	EXPECT_TRUE( SQ_FAILED( sq_get( m.v, -2 ) ) );
	EXPECT_EQ( sq_getsize( m.v, -1 ), 1 );
	sq_pushnull( m.v );
	int count = 0;
	while ( SQ_SUCCEEDED( sq_next( m.v, -2 ) ) ) {
		++count;
		sq_pop( m.v, 2 );
	}
	sq_pop( m.v, 1 );
	EXPECT_EQ( count, 1 );
	sq_newarray( m.v, 0 );
	sq_pushinteger( m.v, 1 );
	sq_arrayappend( m.v, -2 );
	sq_pushstring( m.v, u"two", 3 );
	sq_arrayappend( m.v, -2 );
	EXPECT_EQ( sq_getsize( m.v, -1 ), 2 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_tostring( m.v, -1 ) ) );
	const SQChar *s;
	sq_getstring( m.v, -1, &s );
	EXPECT_EQ( std::u16string( s ).substr( 0, 9 ), u"(array : " );
	sq_settop( m.v, 1 );
}

TEST( SquirrelMachine, HostReferencesKeepObjectsAlive ) {
	Machine m( false );
	HSQOBJECT o;
	sq_newtable( m.v );
	sq_getstackobj( m.v, -1, &o );
	sq_addref( m.v, &o );
	sq_pop( m.v, 1 );
	sq_collectgarbage( m.v );
	sq_pushobject( m.v, o );
	EXPECT_EQ( sq_gettype( m.v, -1 ), OT_TABLE );
	sq_pop( m.v, 1 );
	EXPECT_TRUE( sq_release( m.v, &o ) );
}

// ---- safety ----
TEST( SquirrelSafety, ArithmeticEdgesRaiseOrWrap ) {
	Machine m( false );
	// INT64_MIN / -1 has no result: an error, as for a zero divisor; the remainder is 0
	EXPECT_FALSE( m.RunRoot( "local m = -9223372036854775807 - 1; local r = m / -1" ) );
	EXPECT_EQ( m.LastError(), "integer overflow" );
	EXPECT_TRUE( m.RunRoot( "local m = -9223372036854775807 - 1; print((m % -1) + \" \" + (1 << 64) + \" \" + (1.0 / 0 > 1e30))" ) );
	EXPECT_EQ( m.Printed(), "0 1 true" );
}

// A string or an array that doubles in a loop stops at the layer's limit with a script error
// (the process would otherwise run out of memory within a few dozen steps); the machine runs
// the next script as before.
TEST( SquirrelSafety, GrowthPastTheSizeLimitsIsAScriptError ) {
	struct Case {
		const char *source;
		const char *error;
	};
	const Case cases[] = {
		{ "local s = \"x\"; while (true) s += s;", "string too long" },
		{ "local s = \"ab\"; while (true) s = s + s + 1;", "string too long" },
		// a string only this local holds grows in place
		{ "local t = \"x\"; for (local i = 0; i < 20; i++) t += t; local s = \"y\"; while (true) s += t;", "string too long" },
		{ "local s = \"x\"; for (local i = 0; i < 23; i++) s += s; s = format(\"%s%s%s\", s, s, s);", "string too long" },
		{ "local a = [1]; while (true) a.extend(a);", "array too large" },
		{ "local a = array(16777217);", "array too large" },
		{ "local a = []; a.resize(16777217);", "array too large" },
	};
	Machine m;
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.source );
		EXPECT_FALSE( m.RunRoot( c.source ) );
		EXPECT_EQ( m.LastError(), c.error );
		EXPECT_NE( m.Errors().find( std::string( "AN ERROR HAS OCCURED [" ) + c.error + "]" ), std::string::npos ) << m.Errors();
		m.records.clear();
		EXPECT_TRUE( m.RunRoot( "local s = \"o\"; s += \"k\"; local a = [1]; a.extend(a); print(s + a.len());" ) );
		EXPECT_EQ( m.Printed(), "ok2" );
		m.records.clear();
	}
	// a script may catch it, and keeps what it had; an array at the limit takes no value more
	EXPECT_TRUE( m.RunRoot( "local s = \"x\"; try { while (true) s += s; } catch (e) { print(e + \" \" + s.len()); }" ) );
	EXPECT_EQ( m.Printed(), "string too long 16777216" );
	m.records.clear();
	EXPECT_TRUE( m.RunRoot( "local a = array(16777216); foreach (f in [@() a.append(1), @() a.push(1), @() a.insert(0, 1)]) "
							"try { f(); } catch (e) { print(e + \" \" + a.len() + \";\"); }" ) );
	EXPECT_EQ( m.Printed(), "array too large 16777216;array too large 16777216;array too large 16777216;" );
	EXPECT_EQ( sq_gettop( m.v ), 1 );

	// the host pushing a text past the limit outside any call gets null: there is no script to
	// raise the error in
	const std::u16string huge( ( size_t( 1 ) << 24 ) + 1, u'z' );
	sq_pushstring( m.v, huge.data(), SQInteger( huge.size() ) );
	EXPECT_EQ( sq_gettype( m.v, -1 ), OT_NULL );
	sq_pushstring( m.v, huge.data(), SQInteger( huge.size() ) - 1 );
	EXPECT_EQ( sq_getsize( m.v, -1 ), SQInteger( 1 ) << 24 );
	sq_settop( m.v, 1 );
}

// Every way a script can take memory meets the machine's limit as a script error: the report
// names it once, what the script held is given back, and the machine runs the next script.
TEST( SquirrelSafety, MemoryLimitIsAScriptError ) {
	struct Case {
		const char *what;
		const char *source;
	};
	const Case cases[] = {
		{ "strings kept in an array",
			"local a = []; local s = \"x\"; for (local i = 0; i < 16; i++) s += s; while (true) a.append(s + a.len());" },
		{ "a string grown in place", "local s = \"x\"; local t = \"y\"; for (local i = 0; i < 10; i++) t += t; while (true) s += t;" },
		{ "an array appended forever", "local a = []; while (true) a.append(a.len());" },
		{ "one large array", "local a = array(1 << 20);" },
		{ "tables in an array", "local a = []; while (true) a.append({ n = a.len() });" },
		{ "a table's slots", "local t = {}; local i = 0; while (true) { t[i] <- i; i++; }" },
		{ "closures", "local a = []; while (true) a.append(function() { return 1; });" },
		{ "instances", "class C { x = 1; y = 2; } local a = []; while (true) a.append(C());" },
		{ "blobs", "local a = []; while (true) a.append(blob(1 << 16));" },
		{ "a blob resized", "local b = blob(0); local n = 1; while (true) { n *= 2; b.resize(n); }" },
		{ "one large blob", "local b = blob(64 << 20);" },
		{ "a cloned blob", "local b = blob(5 << 20); local c = clone b;" },
	};
	Machine m;
	sq_setmemorylimit( m.v, 8 << 20 );
	EXPECT_EQ( sq_getmemorylimit( m.v ), SQUnsignedInteger( 8 ) << 20 );
	const SQUnsignedInteger idle = sq_getmemoryused( m.v );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		EXPECT_FALSE( m.RunRoot( c.source ) );
		EXPECT_EQ( m.LastError(), "out of memory" );
		size_t reports = 0;
		for ( const Record &r : m.records )
			reports += r.text == "\nAN ERROR HAS OCCURED [out of memory]\n";
		EXPECT_EQ( reports, 1u ) << m.Errors();
		EXPECT_LT( sq_getmemoryused( m.v ), idle + ( 256 << 10 ) );
		m.records.clear();
		EXPECT_TRUE( m.RunRoot( "local a = [1, 2]; print(\"ok\" + a.len());" ) );
		EXPECT_EQ( m.Printed(), "ok2" );
		m.records.clear();
	}
	// a script may catch it and go on with what it kept
	EXPECT_TRUE( m.RunRoot( "local a = []; try { while (true) a.append(a.len()); } catch (e) { print(e + \" \" + (a.len() > 1000)); }" ) );
	EXPECT_EQ( m.Printed(), "out of memory true" );
	m.records.clear();
	// the stack of a deep recursion counts too (it stays grown, so it comes last)
	EXPECT_FALSE( m.RunRoot( "function f(n) { local a = n, b = n, c = n, d = n; return 1 + f(n + 1); } f(0);" ) );
	EXPECT_EQ( m.LastError(), "out of memory" );
	m.records.clear();
	// without a limit the same array grows on
	sq_setmemorylimit( m.v, 0 );
	EXPECT_TRUE( m.RunRoot( "local a = array(1 << 20); print(a.len());" ) );
	EXPECT_EQ( m.Printed(), "1048576" );
	EXPECT_EQ( sq_gettop( m.v ), 1 );
}

// An allocation of a megabyte or more asks the interrupt hook first: one that takes longer than
// the hook's interval of jumps and calls cannot keep a script past its time budget.
TEST( SquirrelSafety, LargeAllocationsAskTheInterruptHook ) {
	for ( const char *src :
		{ "::n <- 0; while (true) { local b = blob(2 << 20); ::n++; }", "::n <- 0; while (true) { local a = array(1 << 17); ::n++; }",
			"::n <- 0; local s = \"x\"; for (local i = 0; i < 18; i++) s += s; while (true) { local t = s + s + s; ::n++; }" } ) {
		SCOPED_TRACE( src );
		Machine m;
		int calls = 0;
		sq_setinterrupthook(
			m.v,
			[]( HSQUIRRELVM, SQUserPointer p ) -> SQBool {
				++*static_cast<int *>( p );
				return SQTrue;
			},
			&calls, 1000 );
		EXPECT_FALSE( m.RunRoot( src ) );
		EXPECT_EQ( m.LastError(), "script interrupted" );
		EXPECT_EQ( calls, 1 );
		sq_setinterrupthook( m.v, nullptr, nullptr, 0 );
		m.records.clear();
		EXPECT_TRUE( m.RunRoot( "print(::n);" ) );
		EXPECT_EQ( m.Printed(), "0" );
	}
}

// An uncaught stack overflow is reported like any other error, with the call stack's first
// levels listed and the rest counted.
TEST( SquirrelSafety, StackOverflowIsReported ) {
	Machine m;
	EXPECT_FALSE( m.RunRoot( "function f(n) { return 1 + f(n + 1); } f(0);" ) );
	EXPECT_EQ( m.LastError(), "stack overflow" );
	ASSERT_FALSE( m.records.empty() );
	EXPECT_EQ( m.records[0].text, "\nAN ERROR HAS OCCURED [stack overflow]\n" );
	size_t levels = 0, counted = 0;
	for ( const Record &r : m.records ) {
		levels += r.text.rfind( "*FUNCTION [f()] case.nut line [1]", 0 ) == 0;
		counted += r.text.rfind( "*... ", 0 ) == 0 && r.text.find( " more levels\n" ) != std::string::npos;
	}
	EXPECT_EQ( levels, 40u );
	EXPECT_EQ( counted, 1u );
	EXPECT_LT( m.records.size(), 80u );
	m.records.clear();
	EXPECT_TRUE( m.RunRoot( "print(\"alive\");" ) );
	EXPECT_EQ( m.Printed(), "alive" );
}

// What the report shows of a string is cut to 200 characters and the length: one error with a
// huge string in reach stays a few short records.
TEST( SquirrelSafety, ReportsCutLongStrings ) {
	Machine m;
	EXPECT_FALSE( m.RunRoot( "local s = \"x\"; for (local i = 0; i < 20; i++) s += s; local t = \"short\"; throw s + \"!\";" ) );
	const std::string x200( 200, 'x' );
	size_t bytes = 0;
	bool sawError = false, sawS = false, sawT = false;
	for ( const Record &r : m.records ) {
		bytes += r.text.size();
		sawError |= r.text == "\nAN ERROR HAS OCCURED [" + x200 + "...]\n";
		sawS |= r.text == "[s] \"" + x200 + "\"... (1048576 characters)\n";
		sawT |= r.text == "[t] \"short\"\n";
	}
	EXPECT_TRUE( sawError && sawS && sawT ) << m.Errors().substr( 0, 2000 );
	EXPECT_LT( bytes, 2000u );
}

#if defined( __x86_64__ ) && !defined( __SANITIZE_ADDRESS__ ) && !defined( __SANITIZE_THREAD__ )
// The host itself running out of memory (an address-space limit, no limit of the machine's own)
// fails the script with "out of memory" and leaves the machine usable; nothing escapes to end
// the process, not even while the unwinding frees half a million tables. Sanitizer builds
// reserve more address space than the limit leaves.
TEST( SquirrelSafetyDeathTest, RunningOutOfHostMemoryIsAScriptError ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	for ( const char *source :
		{ "local a = []; local s = \"x\"; for (local i = 0; i < 19; i++) s += s; while (true) a.append(s + a.len());",
			"local a = []; while (true) a.append({ n = a.len() });" } ) {
		SCOPED_TRACE( source );
		EXPECT_EXIT(
			{
				Machine m;
				long pages = 0;
				if ( FILE *f = std::fopen( "/proc/self/statm", "r" ) ) {
					if ( std::fscanf( f, "%ld", &pages ) != 1 )
						pages = 0;
					std::fclose( f );
				}
				struct rlimit r;
				getrlimit( RLIMIT_AS, &r );
				r.rlim_cur = rlim_t( pages ) * rlim_t( sysconf( _SC_PAGESIZE ) ) + ( rlim_t( 64 ) << 20 );
				setrlimit( RLIMIT_AS, &r );
				const bool failed = !m.RunRoot( source );
				const bool outOfMemory = m.LastError() == "out of memory";
				m.records.clear();
				const bool usable = m.RunRoot( "print(\"ok\");" ) && m.Printed() == "ok";
				std::_Exit( failed && outOfMemory && usable ? 0 : 1 );
			},
			::testing::ExitedWithCode( 0 ), "" );
	}
}
#endif

TEST( SquirrelSafety, InterruptHookStopsARunawayScript ) {
	Machine m;
	int calls = 0;
	sq_setinterrupthook(
		m.v, []( HSQUIRRELVM, SQUserPointer p ) -> SQBool { return ++*static_cast<int *>( p ) >= 3 ? SQTrue : SQFalse; }, &calls, 1000 );
	// plain jumps, the counting loop's fused test, and loops whose body calls natives
	for ( const char *src : { "while (true) {}", "for (local i = 0; i >= 0; i++) {}", "local n = -1; for (local i = 0; i != n; ++i) {}",
			  "while (true) getroottable();", "do { local t = clock(); } while (1);" } ) {
		calls = 0;
		EXPECT_FALSE( m.Run( src ) ) << src;
		EXPECT_EQ( calls, 3 ) << src;
		EXPECT_NE( m.Errors().find( "script interrupted" ), std::string::npos ) << src;
	}
	// a runaway recursion through calls only is interrupted too
	calls = 0;
	EXPECT_FALSE( m.Run( "function f() { f(); f(); } f()" ) );
	EXPECT_GE( calls, 3 );
	// the machine keeps working once the hook lets scripts run
	sq_setinterrupthook( m.v, nullptr, nullptr, 0 );
	EXPECT_TRUE( m.Run( "print(\"alive\")" ) );
	EXPECT_NE( m.Printed().find( "alive" ), std::string::npos );
}

TEST( SquirrelSafety, DeepStructuresAndNestingNeverCrash ) {
	Machine m( false );
	// a million-long chain is freed without recursion
	EXPECT_TRUE( m.RunRoot( "local head = null; for (local i = 0; i < 300000; i++) head = { next = head }; head = null; print(\"ok\")" ) );
	// deeply nested source is a compile error, not a native stack overflow
	std::string deep( 5000, '(' );
	deep += "1";
	deep += std::string( 5000, ')' );
	EXPECT_FALSE( m.Verify( deep ) );
	std::string blocks( 5000, '{' );
	blocks += std::string( 5000, '}' );
	EXPECT_FALSE( m.Verify( blocks ) );
	// recursion through metamethods and natives stops with a script error
	EXPECT_FALSE( m.RunRoot( "function f(x) { return [1].map(f); } f(0)" ) );
	EXPECT_EQ( m.LastError(), "Native stack overflow" );
	EXPECT_FALSE( m.RunRoot( "class C { function _tostring() { return \"\" + this; } } print(C())" ) );
	EXPECT_EQ( m.Printed(), "ok" );
}

// An operand holds 16 bits: a function with more literals than that is refused, never run
// with its later literals read as earlier ones.
TEST( SquirrelSafety, LiteralsPastAnOperandAreACompileError ) {
	struct Case {
		int literals;
		bool runs;
	};
	for ( const Case c : { Case{ 65000, true }, Case{ 70000, false } } ) {
		SCOPED_TRACE( c.literals );
		std::string src = "local x = null;\n";
		for ( int i = 0; i < c.literals; ++i )
			src += "x = \"c" + std::to_string( i ) + "\";\n";
		src += "local b = 5; print(\"b is \" + b + \" \" + x);";
		Machine m;
		EXPECT_EQ( m.Run( src ), c.runs ) << m.Errors().substr( 0, 500 );
		if ( c.runs ) {
			EXPECT_EQ( m.Printed(), "b is 5 c" + std::to_string( c.literals - 1 ) );
		} else {
			EXPECT_EQ( m.LastError(), "too many literals" );
			EXPECT_EQ( m.Printed(), "" );
		}
	}
}

// A recursion that catches and throws again at every level unwinds in time linear in its depth
// and asks the interrupt hook as it unwinds, as it does while descending.
TEST( SquirrelSafety, RethrowingThroughEveryLevelMeetsTheBudget ) {
	struct Budget {
		int calls = 0;
		int allowed = INT32_MAX;
	};
	auto hook = []( HSQUIRRELVM, SQUserPointer p ) -> SQBool {
		Budget *b = static_cast<Budget *>( p );
		return ++b->calls > b->allowed ? SQTrue : SQFalse;
	};
	// the descent alone, to the call limit
	Machine m( false );
	Budget descent;
	sq_setinterrupthook( m.v, hook, &descent, 1000 );
	EXPECT_FALSE( m.RunRoot( "function g(n) { return 1 + g(n + 1); } g(0);" ) );
	EXPECT_EQ( m.LastError(), "stack overflow" );
	ASSERT_GT( descent.calls, 100 );
	// the same descent, then the budget runs out while the handlers throw again
	Budget budget;
	budget.allowed = descent.calls + 1;
	sq_setinterrupthook( m.v, hook, &budget, 1000 );
	EXPECT_FALSE( m.RunRoot( "::handled <- 0; function f(n) { try { return f(n + 1); } catch (e) { ::handled++; throw e; } } f(0);" ) );
	EXPECT_EQ( m.LastError(), "script interrupted" );
	EXPECT_GT( budget.calls, budget.allowed );
	sq_setinterrupthook( m.v, nullptr, nullptr, 0 );
	EXPECT_TRUE( m.RunRoot( "if (::handled < 200000) throw \"few\";" ) ) << m.LastError();
}

// A closure is counted at its size: the cells of the locals it captures and its default values
// with it, so that a limit holds for a script that makes closures.
TEST( SquirrelSafety, ClosuresCountWhatTheyHold ) {
	const auto heapInUse = []() -> size_t {
#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
		return __sanitizer_get_current_allocated_bytes();
#else
		return mallinfo2().uordblks;
#endif
	};
	Machine m( false );
	ASSERT_TRUE( m.RunRoot( "::keep <- array(20000); ::make <- function(i, p = 1, q = 2) { local a = i, b = i, c = i, d = i, e = i, f = i;"
							"return function(x = 3, y = 4) { return a + b + c + d + e + f + p + q + x + y; }; }" ) );
	const size_t heap = heapInUse();
	const SQUnsignedInteger used = sq_getmemoryused( m.v );
	ASSERT_TRUE( m.RunRoot( "for (local i = 0; i < 20000; i++) ::keep[i] = ::make(i);" ) );
	const size_t grown = heapInUse() - heap;
	const SQUnsignedInteger counted = sq_getmemoryused( m.v ) - used;
	// what the allocator adds to each block is not the script's
	EXPECT_GT( double( counted ), 0.6 * double( grown ) ) << counted << " counted of " << grown;
	// the same closures meet a limit the old count let them pass by half again
	EXPECT_TRUE( m.RunRoot( "::keep = null;" ) );
	sq_setmemorylimit( m.v, sq_getmemoryused( m.v ) + SQUnsignedInteger( grown ) / 2 );
	EXPECT_FALSE( m.RunRoot( "::keep <- array(20000); for (local i = 0; i < 20000; i++) ::keep[i] = ::make(i);" ) );
	EXPECT_EQ( m.LastError(), "out of memory" );
}

TEST( SquirrelSafety, CyclesAreCollected ) {
	Machine m( false );
	EXPECT_TRUE( m.RunRoot( "local ws = []; function make(ws) { for (local i = 0; i < 100; i++) { local a = {}; local b = [a]; a.b <- b; "
							"local c = class { x = null }; local inst = c(); inst.x = inst; local f; f = function() { return f; }; "
							"ws.append(a.weakref()); ws.append(inst.weakref()); ws.append(f.weakref()); } } make(ws);"
							"local freed = collectgarbage(); local alive = 0; foreach (o in ws) if (o != null) alive++; "
							"print(alive + \" \" + (freed >= 300))" ) );
	EXPECT_EQ( m.Printed(), "0 true" );
}

TEST( SquirrelSafety, CloseFreesEverythingEvenWithLiveCyclesAndThreads ) {
	const SQInteger before = sq_getliveobjectcount();
	for ( int i = 0; i < 3; ++i ) {
		{
			Machine m;
			EXPECT_TRUE( m.RunRoot( "::cyc <- {}; cyc.self <- cyc; ::t <- newthread(function() { suspend(1); }); t.call(); "
									"function g() { yield 1; } ::gen <- g(); resume gen; "
									"class C { other = null; } ::a <- C(); a.other = C(); a.other.other = a; "
									"::arr <- [1]; arr.append(arr); local w = arr.weakref(); ::keep <- function() { return w; };" ) );
			EXPECT_GT( sq_getliveobjectcount(), before + 10 );
		}
		EXPECT_EQ( sq_getliveobjectcount(), before ) << "round " << i;
	}
}

} // namespace
