#pragma once
// What a developer's machine may lack (a GL driver the renderer starts on, a 24-bit screen)
// skips a case there; CI (CI=true) and a developer who sets VELMOR_STRICT=1 must have it, so
// there the same case fails instead of passing unread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace VGE::Test {

inline bool StrictSkips() {
	const char *ci = std::getenv( "CI" );
	const char *strict = std::getenv( "VELMOR_STRICT" );
	return ( ci != nullptr && std::strcmp( ci, "true" ) == 0 ) || ( strict != nullptr && std::strcmp( strict, "1" ) == 0 );
}

} // namespace VGE::Test

// Used as GTEST_SKIP() is, message and all: a skip, or a fatal failure under strict skips; it
// returns from the function either way.
#define VELMOR_SKIP_UNLESS_STRICT() \
	return ::testing::internal::AssertHelper( \
			   ::VGE::Test::StrictSkips() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip, __FILE__, \
			   __LINE__, ::VGE::Test::StrictSkips() ? "skipping is failing under CI=true or VELMOR_STRICT=1" : "" ) = ::testing::Message()
