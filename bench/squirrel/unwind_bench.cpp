// Unwinding a deep recursion whose every level catches and throws again, against the same
// recursion whose every level returns (a linear baseline), at four depths in one run. The
// ratio per depth stays flat when the unwinding is linear in the depth; it grew with the depth
// while each handler counted every trap of the thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/ratio_reporter.h"
#include "squirrel.h"

namespace {

constexpr int kDepths[] = { 10000, 20000, 40000, 160000 };

const char *const kReturning = "function f(n, d) { if (n >= d) return 0; return f(n + 1, d) + 1; }";
const char *const kRethrowing = "function f(n, d) { if (n >= d) throw \"deep\"; try { return f(n + 1, d); } catch (e) { throw e; } }";

// A machine with `f` defined, to be called as f(0, depth).
class Machine {
public:
	explicit Machine( const char *source ) {
		v = sq_open( 1024 );
		sq_pushroottable( v );
		const std::u16string text( source, source + std::char_traits<char>::length( source ) );
		if ( SQ_SUCCEEDED( sq_compilebuffer( v, text.data(), SQInteger( text.size() ), u"bench.nut", SQFalse ) ) ) {
			sq_pushroottable( v );
			sq_call( v, 1, SQFalse, SQFalse );
			sq_pop( v, 1 );
		}
	}
	~Machine() { sq_close( v ); }
	Machine( const Machine & ) = delete;
	Machine &operator=( const Machine & ) = delete;

	// Whether f(0, depth) threw (the rethrowing script) or returned.
	bool Call( int depth ) {
		const SQInteger top = sq_gettop( v );
		sq_pushroottable( v );
		sq_pushstring( v, u"f", -1 );
		sq_get( v, -2 );
		sq_pushroottable( v );
		sq_pushinteger( v, 0 );
		sq_pushinteger( v, depth );
		const bool ok = SQ_SUCCEEDED( sq_call( v, 3, SQFalse, SQFalse ) );
		sq_settop( v, top );
		return ok;
	}

	HSQUIRRELVM v;
};

void Run( benchmark::State &state, const char *source, bool shouldSucceed ) {
	Machine m( source );
	const int depth = int( state.range( 0 ) );
	for ( auto _ : state ) {
		if ( m.Call( depth ) != shouldSucceed ) {
			state.SkipWithError( "the script did not end as it should" );
			break;
		}
	}
}

void BM_ReturnFromDepth( benchmark::State &state ) {
	Run( state, kReturning, true );
}

void BM_RethrowFromDepth( benchmark::State &state ) {
	Run( state, kRethrowing, false );
}

void Depths( benchmark::internal::Benchmark *b ) {
	for ( int d : kDepths )
		b->Arg( d );
	b->Unit( benchmark::kMillisecond );
}

BENCHMARK( BM_ReturnFromDepth )->Apply( Depths );
BENCHMARK( BM_RethrowFromDepth )->Apply( Depths );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	std::printf( "\nrethrowing unwind / returning unwind (flat when linear in the depth):\n" );
	for ( int d : kDepths ) {
		const std::string arg = "/" + std::to_string( d );
		const std::string label = "depth " + std::to_string( d );
		reporter.PrintRatio( 16, label.c_str(), "BM_RethrowFromDepth" + arg, "BM_ReturnFromDepth" + arg );
	}
	benchmark::Shutdown();
	return 0;
}
