// The script machine's costs, each against a baseline measured in the same run:
// - a script loop of 1,000,000 calls to a native function bound on the machine's handle (it adds
//   two integers), against the same loop calling a script function that does the same, with a
//   direct C++ call of the adding function for scale;
// - VScriptVM::Run of a one-line script, against sq_compilebuffer and sq_call of the same text
//   on a bare machine;
// - 100,000 print calls from one script, against 100,000 VLOG level-1 records of the same text.
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/script/vscriptvm.h"
#include "squirrel.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;

namespace {

constexpr int kCalls = 1000000;
constexpr int kPrints = 100000;

__attribute__( ( noinline ) ) int64_t AddIntegers( int64_t a, int64_t b ) {
	return a + b;
}

SQInteger NativeAdd( HSQUIRRELVM v ) {
	SQInteger a = 0;
	SQInteger b = 0;
	sq_getinteger( v, 2, &a );
	sq_getinteger( v, 3, &b );
	sq_pushinteger( v, AddIntegers( a, b ) );
	return 1;
}

// Binds `add` into the root table of the machine.
void BindNativeAdd( HSQUIRRELVM v ) {
	sq_pushroottable( v );
	sq_pushstring( v, u"add", -1 );
	sq_newclosure( v, &NativeAdd, 0 );
	sq_newslot( v, -3, SQFalse );
	sq_pop( v, 1 );
}

VString Text( const char *utf8 ) {
	return VString::FromUtf8( utf8 );
}

const VString &ScriptName() {
	static const VString name( "/data/bench.scr" );
	return name;
}

void RunOrFail( benchmark::State &state, VScriptVM &vm, const VString &source ) {
	if ( !vm.Run( ScriptName(), source ) ) {
		state.SkipWithError( "the script failed" );
	}
}

void BM_NativeFunctionLoop_1M( benchmark::State &state ) {
	VScriptVM vm;
	BindNativeAdd( vm.GetHandle() );
	const VString source = Text( "local s = 0; for (local i = 0; i < 1000000; i++) s = add(s, i); return s;" );
	for ( auto _ : state ) {
		RunOrFail( state, vm, source );
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kCalls );
}
BENCHMARK( BM_NativeFunctionLoop_1M )->Unit( benchmark::kMillisecond );

void BM_ScriptFunctionLoop_1M( benchmark::State &state ) {
	VScriptVM vm;
	const VString source = Text( "function add2(a, b) { return a + b; }"
								 "local s = 0; for (local i = 0; i < 1000000; i++) s = add2(s, i); return s;" );
	for ( auto _ : state ) {
		RunOrFail( state, vm, source );
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kCalls );
}
BENCHMARK( BM_ScriptFunctionLoop_1M )->Unit( benchmark::kMillisecond );

void BM_DirectCall_1M( benchmark::State &state ) {
	for ( auto _ : state ) {
		int64_t s = 0;
		for ( int64_t i = 0; i < kCalls; ++i ) {
			s = AddIntegers( s, i );
		}
		benchmark::DoNotOptimize( s );
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kCalls );
}
BENCHMARK( BM_DirectCall_1M )->Unit( benchmark::kMillisecond );

const char kOneLine[] = "local x = 1 + 2;";

void BM_ScriptVMRun_OneLine( benchmark::State &state ) {
	VScriptVM vm;
	const VString source = Text( kOneLine );
	for ( auto _ : state ) {
		RunOrFail( state, vm, source );
	}
}
BENCHMARK( BM_ScriptVMRun_OneLine )->Unit( benchmark::kMicrosecond );

void BM_BareCompileAndCall_OneLine( benchmark::State &state ) {
	HSQUIRRELVM v = sq_open( 1024 );
	const VString source = Text( kOneLine );
	for ( auto _ : state ) {
		if ( SQ_FAILED( sq_compilebuffer( v, source.GetData(), source.GetLength(), ScriptName().GetData(), SQTrue ) ) ) {
			state.SkipWithError( "compile failed" );
			break;
		}
		sq_pushroottable( v );
		if ( SQ_FAILED( sq_call( v, 1, SQFalse, SQTrue ) ) ) {
			state.SkipWithError( "call failed" );
		}
		sq_pop( v, 1 );
	}
	sq_close( v );
}
BENCHMARK( BM_BareCompileAndCall_OneLine )->Unit( benchmark::kMicrosecond );

// The core runs with a log of this thread in a folder of its own, no console echo.
class LoggingCore {
public:
	LoggingCore() {
		char pattern[] = "/tmp/velmor-bench-script-XXXXXX";
		if ( mkdtemp( pattern ) != nullptr ) {
			folder = pattern;
		}
		StartCore();
		GetLogManager()->SetFolder( VString( ( folder + "/" ).c_str() ) );
		GetLogManager()->SetConsoleEcho( false );
		GetLogManager()->OpenThreadLog( "Bench" );
	}
	~LoggingCore() {
		GetLogManager()->CloseThreadLog();
		StopCore();
		std::error_code ignored;
		std::filesystem::remove_all( folder, ignored );
	}

private:
	std::string folder;
};

void BM_ScriptPrint_100000( benchmark::State &state ) {
	LoggingCore core;
	VScriptVM vm;
	const VString source = Text( "for (local i = 0; i < 100000; i++) print(\"a line of script output\");" );
	for ( auto _ : state ) {
		RunOrFail( state, vm, source );
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kPrints );
}
BENCHMARK( BM_ScriptPrint_100000 )->Unit( benchmark::kMillisecond )->Iterations( 10 );

void BM_VLog_100000( benchmark::State &state ) {
	LoggingCore core;
	for ( auto _ : state ) {
		for ( int i = 0; i < kPrints; ++i ) {
			VLOG( 1, "a line of script output" );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kPrints );
}
BENCHMARK( BM_VLog_100000 )->Unit( benchmark::kMillisecond )->Iterations( 10 );

// The ratios (of real times), printed from the same run's figures.
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::RealTime ) {}
	void PrintSummary() const {
		const double native = Get( "BM_NativeFunctionLoop_1M" );
		const double script = Get( "BM_ScriptFunctionLoop_1M" );
		const double direct = Get( "BM_DirectCall_1M" );
		if ( native > 0 && script > 0 ) {
			printf( "%-64s %.1f ns\n", "native function called from a script loop", native / kCalls * 1e9 );
			printf( "%-64s %.1f ns\n", "script function called from a script loop", script / kCalls * 1e9 );
			printf( "%-64s %.2f (goal <= 1)\n", "native call / script call", native / script );
		}
		if ( direct > 0 ) {
			printf( "%-64s %.2f ns\n", "direct C++ call (for scale)", direct / kCalls * 1e9 );
		}
		const double run = Get( "BM_ScriptVMRun_OneLine" );
		const double bare = Get( "BM_BareCompileAndCall_OneLine" );
		if ( run > 0 && bare > 0 ) {
			printf( "%-64s %.2f us\n", "VScriptVM::Run of one line", run * 1e6 );
			printf( "%-64s %.2f (goal <= 1.1)\n", "Run / bare compile and call", run / bare );
		}
		const double print = Get( "BM_ScriptPrint_100000" );
		const double vlog = Get( "BM_VLog_100000" );
		if ( print > 0 && vlog > 0 ) {
			printf( "%-64s %.0f records/s\n", "script print", kPrints / print );
			printf( "%-64s %.0f records/s\n", "VLOG level 1", kPrints / vlog );
			printf( "%-64s %.2f (goal >= 0.8)\n", "print records/s / VLOG records/s", vlog / print );
		}
	}
};

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintSummary();
	benchmark::Shutdown();
	return 0;
}
