// Runs each benchmark program under our interpreter (tools/sq) and under Lua 5.4, one after
// the other in every iteration so that both see the same machine load. Every program times
// its own workload with the interpreter's processor clock and prints its result on the first
// line and the seconds on the second, so process start-up and compilation stay out of the
// figures; the two results must be the same. After the runs, the best time of each side,
// their ratio (ours / Lua's) and the geometric mean of the ratios are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// clang-format off
struct Program {
    const char *name;
    bool inMean;   // the everyday kinds; the others only show what appending and plain adds cost
};
// clang-format on

const Program kPrograms[] = {
	{ "fib", true },	  // recursive calls with a conditional
	{ "arith", true },	  // a counting loop with multiply, add and modulo on locals
	{ "shortstr", true }, // short strings built from integers, concatenated
	{ "tables", true },	  // a table keyed by such strings
	{ "sort", true },	  // the array's own sort
	{ "methods", true },  // method calls on an instance
	{ "loop", false },	  // a counting loop adding one integer
	{ "string", false },  // one long string grown by appending
};

// Runs `program script`; its first line goes to *result and the seconds of its second line
// to *seconds. False with a reason on failure.
bool RunTimed( const std::string &program, const std::string &script, std::string *result, double *seconds, std::string *error ) {
	int fds[2];
	if ( pipe( fds ) != 0 ) {
		*error = "pipe failed";
		return false;
	}
	pid_t pid = fork();
	if ( pid < 0 ) {
		*error = "fork failed";
		return false;
	}
	if ( pid == 0 ) {
		dup2( fds[1], STDOUT_FILENO );
		close( fds[0] );
		close( fds[1] );
		execl( program.c_str(), program.c_str(), script.c_str(), static_cast<char *>( nullptr ) );
		_exit( 127 );
	}
	close( fds[1] );
	std::string out;
	char buf[256];
	ssize_t n;
	while ( ( n = read( fds[0], buf, sizeof buf ) ) > 0 )
		out.append( buf, size_t( n ) );
	close( fds[0] );
	int status = 0;
	waitpid( pid, &status, 0 );
	if ( !WIFEXITED( status ) || WEXITSTATUS( status ) != 0 ) {
		*error = program + " " + script + " failed";
		return false;
	}
	size_t eol = out.find( '\n' );
	if ( eol == std::string::npos ) {
		*error = "no result printed by " + script;
		return false;
	}
	*result = out.substr( 0, eol );
	const char *timing = out.c_str() + eol + 1;
	char *end = nullptr;
	*seconds = std::strtod( timing, &end );
	if ( end == timing || *seconds <= 0 ) {
		*error = "no timing printed by " + script;
		return false;
	}
	return true;
}

// Best seconds of each side per program.
struct Best {
	double ours = 0;
	double lua = 0;
};
std::map<std::string, Best> g_best;

void RunPair( benchmark::State &state, const std::string &name ) {
	const std::string dir = VELMOR_BENCH_PROGRAMS;
	Best &best = g_best[name];
	for ( auto _ : state ) {
		std::string ourResult, luaResult, error;
		double ours = 0, lua = 0;
		if ( !RunTimed( VELMOR_SQ_RUNNER, dir + "/" + name + ".nut", &ourResult, &ours, &error ) ||
			 !RunTimed( VELMOR_LUA_RUNNER, dir + "/" + name + ".lua", &luaResult, &lua, &error ) ) {
			state.SkipWithError( error.c_str() );
			break;
		}
		if ( ourResult != luaResult ) {
			error = name + ": squirrel printed '" + ourResult + "', lua '" + luaResult + "'";
			state.SkipWithError( error.c_str() );
			break;
		}
		best.ours = best.ours > 0 ? std::min( best.ours, ours ) : ours;
		best.lua = best.lua > 0 ? std::min( best.lua, lua ) : lua;
		state.SetIterationTime( ours );
	}
	if ( best.lua > 0 )
		state.counters["lua_ms"] = best.lua * 1e3;
}

} // namespace

int main( int argc, char **argv ) {
	for ( const Program &p : kPrograms )
		benchmark::RegisterBenchmark( p.name, RunPair, std::string( p.name ) )
			->UseManualTime()
			->Iterations( 3 )
			->Unit( benchmark::kMillisecond );
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();

	std::printf( "\nbest of three, alternating runs\n%-10s %12s %12s %8s\n", "program", "squirrel ms", "lua ms", "ratio" );
	double logSum = 0;
	int count = 0;
	for ( const Program &p : kPrograms ) {
		auto it = g_best.find( p.name );
		if ( it == g_best.end() || it->second.ours <= 0 || it->second.lua <= 0 )
			continue;
		double ratio = it->second.ours / it->second.lua;
		std::printf( "%-10s %12.2f %12.2f %8.2f%s\n", p.name, it->second.ours * 1e3, it->second.lua * 1e3, ratio,
			p.inMean ? "" : "  (not in the mean)" );
		if ( p.inMean ) {
			logSum += std::log( ratio );
			++count;
		}
	}
	if ( count > 0 )
		std::printf( "%-10s %12s %12s %8.2f\n", "geomean", "", "", std::exp( logSum / count ) );
	benchmark::Shutdown();
	return 0;
}
