#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../engine_world/world_test_util.h"
#include "engine/script/vscriptvm.h"
#include "squirrel.h"

using namespace VGE;
using namespace VGE::WorldTest;

namespace {

using Records = std::vector<std::pair<uint8_t, std::string>>;

class ScriptVM : public CoreLogFixture {
protected:
	bool Run( const char *path, const char *text ) { return vm.Run( VString( path ), VString::FromUtf8( text ) ); }
	SQInteger Top() { return sq_gettop( vm.GetHandle() ); }

	VScriptVM vm;
};

TEST_F( ScriptVM, OpensWithTheRootTableAloneOnTheStack ) {
	ASSERT_NE( vm.GetHandle(), nullptr );
	EXPECT_EQ( Top(), 1 );
	EXPECT_EQ( sq_gettype( vm.GetHandle(), 1 ), OT_TABLE );
	EXPECT_EQ( VScriptVM::FromHandle( vm.GetHandle() ), &vm );
	EXPECT_EQ( vm.GetTimeBudget(), VScriptVM::kDefaultTimeBudget );
}

TEST_F( ScriptVM, ScriptThatReturnsRunsAndLeavesTheStackAsItWas ) {
	EXPECT_TRUE( Run( "/data/five.scr", "return 5;" ) );
	EXPECT_EQ( Top(), 1 );
	EXPECT_TRUE( Run( "/data/empty.scr", "" ) );
	EXPECT_EQ( Top(), 1 );
	EXPECT_TRUE( log.Take().empty() );
}

TEST_F( ScriptVM, PrintWritesOneLevelOneRecordWithExactlyTheText ) {
	EXPECT_TRUE( Run( "/data/p.scr", "print(\"x\");" ) );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "x" } } ) );

	// each print is a record of its own; text beyond ASCII and newlines stay as they were
	EXPECT_TRUE( Run( "/data/p.scr", "print(\"a\\n\"); print(\"\xC3\xA9\xF0\x9F\x98\x80\"); print(12);" ) );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "a\n" }, { 1, "\xC3\xA9\xF0\x9F\x98\x80" }, { 1, "12" } } ) );

	// error() writes through the error function
	EXPECT_TRUE( Run( "/data/p.scr", "error(\"bad\"); print(\"ok\");" ) );
	EXPECT_EQ( log.Take(), ( Records{ { 3, "bad" }, { 1, "ok" } } ) );

	// a coroutine prints through its own handle
	EXPECT_TRUE( Run( "/data/co.scr", "local t = newthread(function() { print(\"co\"); }); t.call();" ) );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "co" } } ) );
}

// A native bound on the handle finds its machine from whatever handle calls it: the machine's
// own, a thread's, a generator resumed on either.
TEST_F( ScriptVM, ANativeFindsItsMachineFromEveryCoroutine ) {
	static std::vector<VScriptVM *> found;
	found.clear();
	SQVM *v = vm.GetHandle();
	sq_pushroottable( v );
	sq_pushstring( v, u"where", -1 );
	sq_newclosure(
		v,
		[]( SQVM *caller ) -> SQInteger {
			found.push_back( VScriptVM::FromHandle( caller ) );
			return 0;
		},
		0 );
	ASSERT_TRUE( SQ_SUCCEEDED( sq_newslot( v, -3, SQFalse ) ) );
	sq_pop( v, 1 );
	const char *sources[] = { "where();", "local t = newthread(function() { where(); suspend(0); where(); }); t.call(); t.wakeup();",
		"function g() { where(); yield 1; where(); } local it = g(); resume it; resume it;",
		"function g() { where(); yield 1; } local t = newthread(function() { local it = g(); resume it; }); t.call();",
		"local t = newthread(function() { local u = newthread(function() { where(); }); u.call(); }); t.call();" };
	for ( const char *source : sources ) {
		found.clear();
		EXPECT_TRUE( Run( "/data/where.scr", source ) ) << source;
		ASSERT_FALSE( found.empty() ) << source;
		for ( VScriptVM *machine : found ) {
			EXPECT_EQ( machine, &vm ) << source;
		}
	}
	EXPECT_EQ( VScriptVM::FromHandle( nullptr ), nullptr );

	// another machine's handles find that machine
	VScriptVM other;
	SQVM *thread = sq_newthread( other.GetHandle(), 64 );
	EXPECT_EQ( VScriptVM::FromHandle( thread ), &other );
	sq_pop( other.GetHandle(), 1 );
	EXPECT_TRUE( log.Take().empty() );
}

// Line and column as the compiler reports them, one error record per failed compile.
TEST_F( ScriptVM, CompileErrorIsOneLevelThreeRecordWithLineAndColumn ) {
	struct Case {
		const char *source;
		const char *message;
		int line;
		int column;
	};
	const Case cases[] = {
		{ "local a = 1 local b = 2", "end of statement expected (; or lf)", 1, 17 },
		{ "local a = 1\nlocal b = (a + )", "expression expected", 2, 17 },
		{ "local base = 1", "expected 'IDENTIFIER'", 1, 10 },
		{ "local s = \"abc\nprint(s);", "newline in a constant", 1, 14 },
		{ "if (1) {\n  print(1)\n", "expression expected", 3, 1 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.source );
		EXPECT_FALSE( Run( "/data/bad.scr", c.source ) );
		EXPECT_EQ( Top(), 1 );
		const std::string expected = "/data/bad.scr line = (" + std::to_string( c.line ) + ") column = (" + std::to_string( c.column ) +
									 ") : error " + c.message + "\n";
		EXPECT_EQ( log.Take(), ( Records{ { 3, expected } } ) );
	}
}

TEST_F( ScriptVM, RuntimeErrorLogsTheErrorCallStackAndLocals ) {
	const char *source = "local a = 1;\n"
						 "local s = \"txt\";\n"
						 "function f(x) {\n"
						 "  local y = x * 2;\n"
						 "  return y + undefinedvar;\n"
						 "}\n"
						 "print(\"before\\n\");\n"
						 "f(21);\n"
						 "print(\"after\\n\");\n";
	EXPECT_FALSE( Run( "e1.nut", source ) );
	EXPECT_EQ( Top(), 1 );
	const Records expected = {
		{ 1, "before\n" },
		{ 3, "\nAN ERROR HAS OCCURED [the index 'undefinedvar' does not exist]\n" },
		{ 3, "\nCALLSTACK\n" },
		{ 3, "*FUNCTION [f()] e1.nut line [5]\n" },
		{ 3, "*FUNCTION [main()] e1.nut line [8]\n" },
		{ 3, "\nLOCALS\n" },
		{ 3, "[y] 42\n" },
		{ 3, "[x] 21\n" },
		{ 3, "[this] TABLE\n" },
		{ 3, "[s] \"txt\"\n" },
		{ 3, "[a] 1\n" },
		{ 3, "[vargv] ARRAY\n" },
		{ 3, "[this] TABLE\n" },
	};
	EXPECT_EQ( log.Take(), expected );
}

// Every run gets the root table as `this`: what one run defines, the next one sees and may
// define again.
TEST_F( ScriptVM, GlobalsOfOneRunStayForTheNext ) {
	const char *define = "counter <- 1; function bump() { counter += 1; return counter; } return 7;";
	EXPECT_TRUE( Run( "/data/g.scr", define ) );
	EXPECT_EQ( Top(), 1 );
	EXPECT_TRUE( Run( "/data/g.scr", define ) );
	EXPECT_EQ( Top(), 1 );
	EXPECT_TRUE( Run( "/data/h.scr", "bump(); print(counter); x <- this == getroottable(); print(x);" ) );
	EXPECT_EQ( Top(), 1 );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "2" }, { 1, "true" } } ) );

	// a failed run leaves the machine usable
	EXPECT_FALSE( Run( "/data/t.scr", "throw \"boom\";" ) );
	EXPECT_EQ( Top(), 1 );
	log.Take();
	EXPECT_TRUE( Run( "/data/h.scr", "print(bump());" ) );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "3" } } ) );
}

TEST_F( ScriptVM, EndlessScriptIsStoppedByTheTimeBudget ) {
	vm.SetTimeBudget( 50 );
	const char *sources[] = {
		"while (true) {}",
		"function f() { return f(); } f();",
		// a script that catches the interruption is stopped again
		"while (true) { try { while (true) {} } catch (e) {} }",
	};
	for ( const char *source : sources ) {
		SCOPED_TRACE( source );
		EXPECT_FALSE( Run( "/data/loop.scr", source ) );
		EXPECT_EQ( Top(), 1 );
		EXPECT_EQ( log.Count( 3, "AN ERROR HAS OCCURED [script interrupted]" ), 1u );
		log.Take();
		// the next run gets a budget of its own: a few clock readings, well inside the budget even
		// in a sanitizer build on a loaded machine
		EXPECT_TRUE( Run( "/data/quick.scr", "local n = 0; for (local i = 0; i < 5000; i++) n += i; return n;" ) );
		const Records quick = log.Take();
		EXPECT_TRUE( quick.empty() ) << quick.front().second;
	}
}

// A script that fills memory stops at the machine's limit with one reported error and leaves
// the machine as usable as any other failed run; the limit is the machine's own default.
TEST_F( ScriptVM, MemoryLimitStopsAScriptWithItsOwnError ) {
	EXPECT_EQ( vm.GetMemoryLimit(), VScriptVM::kDefaultMemoryLimit );
	vm.SetMemoryLimit( 4 << 20 );
	EXPECT_EQ( vm.GetMemoryLimit(), uint64_t( 4 ) << 20 );
	for ( const char *source :
		{ "local a = []; while (true) a.append(a.len());", "local a = []; while (true) a.append(blob(1 << 16));" } ) {
		SCOPED_TRACE( source );
		EXPECT_FALSE( Run( "/data/grow.scr", source ) );
		EXPECT_EQ( Top(), 1 );
		EXPECT_EQ( log.Count( 3, "AN ERROR HAS OCCURED [out of memory]" ), 1u );
		log.Take();
		EXPECT_TRUE( Run( "/data/quick.scr", "local a = [1, 2, 3]; print(a.len());" ) );
		EXPECT_EQ( log.Take(), ( Records{ { 1, "3" } } ) );
	}
}

// An uncaught "stack overflow" gets its report like any other error, and a report stays short
// whatever strings the error and the locals hold.
TEST_F( ScriptVM, EveryUncaughtErrorIsReportedInShortRecords ) {
	struct Case {
		const char *source;
		const char *error;
	};
	const Case cases[] = {
		{ "function f(n) { return 1 + f(n + 1); } f(0);", "AN ERROR HAS OCCURED [stack overflow]" },
		{ "local s = \"x\"; for (local i = 0; i < 24; i++) s += s; throw s;", "AN ERROR HAS OCCURED [xxxxxxxxxx" },
	};
	// the reports are the point, not the time a slow build takes to reach the error
	vm.SetTimeBudget( 0 );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.source );
		EXPECT_FALSE( Run( "/data/fail.scr", c.source ) );
		EXPECT_EQ( Top(), 1 );
		const size_t reports = log.Count( 3, c.error );
		const Records taken = log.Take();
		EXPECT_EQ( reports, 1u ) << ( taken.empty() ? std::string() : taken.front().second );
		size_t bytes = 0, records = 0;
		for ( const auto &record : taken ) {
			bytes += record.second.size();
			++records;
		}
		EXPECT_LT( records, 80u );
		EXPECT_LT( bytes, 4096u );
	}
}

TEST_F( ScriptVM, StandardLibrariesAreThere ) {
	const char *source = "print(format(\"%d-%s-%.1f\", 7, \"x\", 2.5));\n"
						 "print(regexp(\"[a-z]+\").match(\"abc\"));\n"
						 "local b = blob(4); b.writen(258, 'w'); print(b.len());\n"
						 "print(sqrt(16.0));\n"
						 "print(typeof file);\n"
						 "print(typeof system);\n"
						 "print(typeof remove);\n"
						 "print(split(\"a,b\", \",\").len());\n"
						 "print(abs(-3));\n";
	EXPECT_TRUE( Run( "/data/libs.scr", source ) );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "7-x-2.5" }, { 1, "true" }, { 1, "4" }, { 1, "4" }, { 1, "class" }, { 1, "function" },
							   { 1, "function" }, { 1, "2" }, { 1, "3" } } ) );
}

// The io library works on real files, as the user's own scripts may.
TEST_F( ScriptVM, ScriptsReadAndWriteFiles ) {
	ScratchFolder folder;
	const std::string path = ( folder.Path() / "out.txt" ).string();
	const std::string source = "local f = file(\"" + path +
							   "\", \"wb\"); f.writen(65, 'b'); f.close();\n"
							   "local g = file(\"" +
							   path +
							   "\", \"rb\"); print(g.readn('b')); g.close();\n"
							   "remove(\"" +
							   path + "\");";
	EXPECT_TRUE( Run( "/data/io.scr", source.c_str() ) );
	EXPECT_EQ( log.Take(), ( Records{ { 1, "65" } } ) );
	EXPECT_FALSE( std::filesystem::exists( path ) );
}

} // namespace
