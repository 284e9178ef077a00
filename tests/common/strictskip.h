#pragma once
// What a developer's machine may lack (a GL driver the renderer starts on, a 24-bit screen)
// skips a case there; CI (CI=true) and a developer who sets VELMOR_STRICT=1 must have it, so
// there the same case fails instead of passing unread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace VGE::Test {

inline bool StrictSkips() {
	const char *ci = std::getenv( "CI" );
	const char *strict = std::getenv( "VELMOR_STRICT" );
	return ( ci != nullptr && std::strcmp( ci, "true" ) == 0 ) || ( strict != nullptr && std::strcmp( strict, "1" ) == 0 );
}

// The build folder's list of the cases that did not run for want of what no setting of the
// test command can give (root's rights): <build>/Testing/Temporary/NotRun.txt, one line per case,
// which the test command prints at its end. The build folder is found from the working folder
// CTest runs a case in, below it (the build folder holds CMakeCache.txt); empty outside one.
inline std::filesystem::path NotRunList() {
	std::error_code error;
	for ( std::filesystem::path folder = std::filesystem::current_path( error ); !error && !folder.empty();
		  folder = folder.parent_path() ) {
		if ( std::filesystem::exists( folder / "CMakeCache.txt", error ) )
			return folder / "Testing" / "Temporary" / "NotRun.txt";
		if ( folder == folder.root_path() )
			break;
	}
	return {};
}

// Names the running case and why it did not run in the list. A skip once it is named, or where
// strict skips are off; a fatal failure where strict skips are on and it could not be named.
inline ::testing::TestPartResult::Type NoteNotRun( const std::string &reason ) {
	const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
	const std::string line = std::string( test->test_suite_name() ) + "." + test->name() + ": " + reason + "\n";
	const std::filesystem::path list = NotRunList();
	bool named = false;
	if ( !list.empty() ) {
		std::error_code ignored;
		std::filesystem::create_directories( list.parent_path(), ignored );
		// one write of one line: cases that run side by side never mix their lines
		const int file = open( list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644 );
		named = file >= 0 && write( file, line.data(), line.size() ) == static_cast<ssize_t>( line.size() );
		if ( file >= 0 )
			close( file );
	}
	return named || !StrictSkips() ? ::testing::TestPartResult::kSkip : ::testing::TestPartResult::kFatalFailure;
}

} // namespace VGE::Test

// Used as GTEST_SKIP() is, message and all: a skip, or a fatal failure under strict skips; it
// returns from the function either way.
#define VELMOR_SKIP_UNLESS_STRICT() \
	return ::testing::internal::AssertHelper( \
			   ::VGE::Test::StrictSkips() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip, __FILE__, \
			   __LINE__, ::VGE::Test::StrictSkips() ? "skipping is failing under CI=true or VELMOR_STRICT=1" : "" ) = ::testing::Message()

// A case that needs what no setting of the test command can give (root's rights): it skips, and
// is named with its reason in the build's list of cases not run (NotRunList), so that a run
// never passes over it in silence; under strict skips, a case that could not be named there
// fails. Returns from the function either way; more may be streamed after it.
#define VELMOR_NOT_RUN( reason ) \
	return ::testing::internal::AssertHelper( ::VGE::Test::NoteNotRun( reason ), __FILE__, __LINE__, std::string( reason ).c_str() ) = \
			   ::testing::Message()
