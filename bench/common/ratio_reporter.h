#pragma once
// The console reporter of the benchmark programs that compare a run against a baseline of the
// same run: it remembers the wall-clock time of every benchmark and, after the table, prints
// each named ratio (numerator time / denominator time) whose two runs took place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VGE::Bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
	// Names as the table shows them, e.g. "BM_Walk/real_time".
	void AddRatio( std::string label, std::string numerator, std::string denominator ) {
		ratios.push_back( { std::move( label ), std::move( numerator ), std::move( denominator ) } );
	}
	void ReportRuns( const std::vector<Run> &runs ) override {
		for ( const Run &run : runs ) {
			seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier( run.time_unit );
		}
		ConsoleReporter::ReportRuns( runs );
	}
	void PrintSummary() const {
		for ( const Ratio &ratio : ratios ) {
			const auto a = seconds.find( ratio.numerator ), b = seconds.find( ratio.denominator );
			if ( a != seconds.end() && b != seconds.end() && b->second > 0 ) {
				printf( "%-84s %.2f\n", ratio.label.c_str(), a->second / b->second );
			}
		}
	}

private:
	struct Ratio {
		std::string			label, numerator, denominator;
	};
	std::vector<Ratio>		ratios;
	std::map<std::string, double> seconds;
};

} // namespace VGE::Bench
