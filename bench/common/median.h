#pragma once
// The median of a benchmark's samples: the middle one, the upper of the two middle ones for an
// even count; 0 without samples.
#include <algorithm>
#include <vector>

namespace VGE::Bench {

inline double Median( std::vector<double> values ) {
	if ( values.empty() ) {
		return 0.0;
	}
	std::sort( values.begin(), values.end() );
	return values[values.size() / 2];
}

} // namespace VGE::Bench
