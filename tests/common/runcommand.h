#pragma once
// Runs a shell command for a test: its exit status (as pclose gives it) and what it wrote to its
// standard output.
#include <cstdio>
#include <string>

namespace VGE::Test {

inline int RunCommand( const std::string &command, std::string &output ) {
	output.clear();
	FILE *pipe = popen( command.c_str(), "r" );
	if ( pipe == nullptr ) {
		return -1;
	}
	char buffer[4096];
	size_t count;
	while ( ( count = fread( buffer, 1, sizeof( buffer ), pipe ) ) > 0 ) {
		output.append( buffer, count );
	}
	return pclose( pipe );
}

} // namespace VGE::Test
