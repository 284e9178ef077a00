#pragma once
// How every tool answers its switches before it reads or writes anything: "-h" or "--help" prints
// its usage on standard output and ends with 0; a switch it does not know prints the usage on the
// error stream and ends with the tool's usage status. Header only: each tool is one program.
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace VGE::Tools {

struct ToolSwitch {
	const char *name; // as typed: "--decode"
	int values;		  // arguments that follow it and belong to it
};

// Returns -1 when the tool goes on, else the status to end with. An argument after "--", a lone
// "-" and a switch's values are not switches; with `switchesFirst` neither is anything after the
// first other argument (a script's own arguments). A value may start with '-' ("--at -1").
inline int AnswerSwitches( int argc, char **argv, const char *usage, std::initializer_list<ToolSwitch> known = {}, int usageStatus = 2,
	bool switchesFirst = false ) {
	for ( int i = 1; i < argc; ++i ) {
		const char *a = argv[i];
		if ( std::strcmp( a, "--" ) == 0 )
			break;
		if ( std::strcmp( a, "-h" ) == 0 || std::strcmp( a, "--help" ) == 0 ) {
			std::fputs( usage, stdout );
			return 0;
		}
		if ( a[0] != '-' || a[1] == '\0' ) {
			if ( switchesFirst )
				break;
			continue;
		}
		const ToolSwitch *match = nullptr;
		for ( const ToolSwitch &s : known )
			if ( std::strcmp( a, s.name ) == 0 )
				match = &s;
		if ( match == nullptr ) {
			std::fprintf( stderr, "unknown switch '%s'\n", a );
			std::fputs( usage, stderr );
			return usageStatus;
		}
		i += match->values;
	}
	return -1;
}

} // namespace VGE::Tools
