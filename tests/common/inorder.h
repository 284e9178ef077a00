#pragma once
// Whether a run's log lines tell its steps in order, whatever else they hold between them.
#include <string>
#include <vector>

namespace VGE::Test {

// Each fragment appears in a later line than the one before it.
inline bool InOrder( const std::vector<std::string> &lines, const std::vector<std::string> &fragments ) {
	size_t next = 0;
	for ( const std::string &fragment : fragments ) {
		while ( next < lines.size() && lines[next].find( fragment ) == std::string::npos ) {
			++next;
		}
		if ( next == lines.size() ) {
			return false;
		}
		++next;
	}
	return true;
}

} // namespace VGE::Test
