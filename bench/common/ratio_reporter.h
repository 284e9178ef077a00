#pragma once
// The console reporter of every benchmark program: the usual table, and one figure of each
// run kept by name, so that the program prints ratios of figures measured in the same run.
// Which figure is kept (real time, CPU time or items a second) is the program's choice, and
// with repetitions either the last one or the best one (the machine's other load only ever
// slows a run down).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VGE::Bench {

enum class RunFigure {
	RealTime,
	CpuTime,
	ItemsPerSecond
};

// clang-format off
class RatioReporter : public benchmark::ConsoleReporter {
public:
	explicit				RatioReporter( RunFigure figure, bool bestRepetition = false ) : figure( figure ), bestRepetition( bestRepetition ) {}

	void					ReportRuns( const std::vector<Run> &runs ) override;
	double					Get( const std::string &name ) const;     // seconds or items/s; 0 when it did not run
	void					PrintRatio( int width, const char *label, const std::string &numerator, const std::string &denominator,
										int decimals = 2 ) const;    // "label ratio" when both ran
	void					PrintFigure( int width, const char *label, const std::string &name, double scale,
										 int decimals = 1 ) const;   // "label figure*scale" when it ran

private:
	double					FigureOf( const Run &run ) const;

	RunFigure				figure;
	bool					bestRepetition;
	std::map<std::string, double> figures;                          // by benchmark name
};
// clang-format on

// Runs that failed and the aggregates of repetitions are not kept.
inline void RatioReporter::ReportRuns( const std::vector<Run> &runs ) {
	ConsoleReporter::ReportRuns( runs );
	for ( const Run &run : runs ) {
		if ( run.run_type != Run::RT_Iteration || run.error_occurred ) {
			continue;
		}
		const double value = FigureOf( run );
		const auto known = figures.find( run.benchmark_name() );
		if ( !bestRepetition || known == figures.end() ) {
			figures[run.benchmark_name()] = value;
		} else if ( figure == RunFigure::ItemsPerSecond ? value > known->second : value < known->second ) {
			known->second = value;
		}
	}
}

// The benchmark of exactly that name, or else the first whose name goes on with '/' after it
// (its arguments, "real_time", "iterations:N"), so that "BM_X" never finds "BM_XY".
inline double RatioReporter::Get( const std::string &name ) const {
	const auto exact = figures.find( name );
	if ( exact != figures.end() ) {
		return exact->second;
	}
	const auto next = figures.lower_bound( name + "/" );
	return next != figures.end() && next->first.rfind( name + "/", 0 ) == 0 ? next->second : 0.0;
}

inline void RatioReporter::PrintRatio(
	int width, const char *label, const std::string &numerator, const std::string &denominator, int decimals ) const {
	const double a = Get( numerator ), b = Get( denominator );
	if ( a > 0 && b > 0 ) {
		printf( "%-*s %.*f\n", width, label, decimals, a / b );
	}
}

inline void RatioReporter::PrintFigure( int width, const char *label, const std::string &name, double scale, int decimals ) const {
	const double value = Get( name );
	if ( value > 0 ) {
		printf( "%-*s %.*f\n", width, label, decimals, value * scale );
	}
}

inline double RatioReporter::FigureOf( const Run &run ) const {
	switch ( figure ) {
	case RunFigure::RealTime:
		return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier( run.time_unit );
	case RunFigure::CpuTime:
		return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier( run.time_unit );
	case RunFigure::ItemsPerSecond: {
		const auto items = run.counters.find( "items_per_second" );
		return items != run.counters.end() ? static_cast<double>( items->second.value ) : 0.0;
	}
	}
	return 0.0;
}

} // namespace VGE::Bench
