#pragma once
// A console reporter that remembers each run's wall-clock time, so that a benchmark program can
// print the ratios of its runs against their baselines after the table of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VGE::Bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns( const std::vector<Run> &runs ) override {
		for ( const Run &run : runs ) {
			seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier( run.time_unit );
		}
		ConsoleReporter::ReportRuns( runs );
	}
	// One line: the label and the run's time in the given unit (1e9 for nanoseconds).
	void PrintTime( const char *label, const char *run, double unit ) const {
		if ( const auto found = seconds.find( run ); found != seconds.end() ) {
			printf( "%-72s %.1f\n", label, found->second * unit );
		}
	}
	// One line: the label and the ratio of the two runs' times.
	void PrintRatio( const char *label, const char *numerator, const char *denominator ) const {
		const auto a = seconds.find( numerator ), b = seconds.find( denominator );
		if ( a != seconds.end() && b != seconds.end() && b->second > 0 ) {
			printf( "%-72s %.2f\n", label, a->second / b->second );
		}
	}

private:
	std::map<std::string, double> seconds;
};

} // namespace VGE::Bench
