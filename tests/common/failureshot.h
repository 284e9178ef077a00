#pragma once
// A picture of the X server's screen at a GUI case's first failure, while its windows still
// show what went wrong. tests/with_display.sh names the folder in VELMOR_SCREENSHOTS; without
// it (a case run by hand) no picture is taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/runcommand.h"

namespace VGE::Test {

class FailureShot : public testing::EmptyTestEventListener {
public:
	explicit FailureShot( std::string program ) : program( std::move( program ) ) {}

	// The case's name is kept here: asking gtest for the current case while it reports a result
	// would wait on the lock gtest holds for that report.
	void OnTestStart( const testing::TestInfo &info ) override {
		taken = false;
		name = program + "." + info.test_suite_name() + "." + info.name();
	}
	void OnTestPartResult( const testing::TestPartResult &result ) override {
		const char *folder = std::getenv( "VELMOR_SCREENSHOTS" );
		if ( taken || !result.failed() || folder == nullptr ) {
			return;
		}
		taken = true;
		// the same name the launcher gives a hung case's picture
		std::string file = name;
		for ( char &c : file ) {
			const bool plain =
				( c >= 'A' && c <= 'Z' ) || ( c >= 'a' && c <= 'z' ) || ( c >= '0' && c <= '9' ) || c == '.' || c == '_' || c == '-';
			c = plain ? c : '_';
		}
		file = std::string( folder ) + "/" + file + ".png";
		std::string output;
		RunCommand( "mkdir -p '" + std::string( folder ) + "' && timeout 10 import -window root '" + file + "' 2>&1", output );
		std::fprintf( stderr, "the screen at the first failure: %s %s\n", file.c_str(), output.c_str() );
	}

	// clang-format off
private:
	std::string				program;
	std::string				name;
	bool					taken = false;
};
// clang-format on

// Called by a GUI test program's main after InitGoogleTest.
inline void TakeScreenshotsOnFailure( const char *argv0 ) {
	std::string program = argv0;
	program = program.substr( program.find_last_of( '/' ) + 1 );
	testing::UnitTest::GetInstance()->listeners().Append( new FailureShot( program ) );
}

} // namespace VGE::Test
