// Every input kept for the fuzz targets, seeds and reproducers of past crashes alike, run
// through its target's entry point in the ordinary build, so that a fault once found stays
// found. tests/fuzz/corpus/<target>/ holds the seeds, tests/fuzz/regressions/<target>/ the
// reproducers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_replay_targets.h"

namespace fs = std::filesystem;
using VGE::FuzzReplay::kTargetCount;
using VGE::FuzzReplay::kTargets;
using VGE::FuzzReplay::Target;

namespace {

const fs::path kFiles = VELMOR_FUZZ_FILES;
const char *const kKinds[] = { "corpus", "regressions" };

std::vector<fs::path> FilesOf( const fs::path &folder ) {
	std::vector<fs::path> out;
	std::error_code error;
	if ( !fs::is_directory( folder, error ) )
		return out;
	for ( const fs::directory_entry &e : fs::recursive_directory_iterator( folder ) ) {
		if ( e.is_regular_file() )
			out.push_back( e.path() );
	}
	std::sort( out.begin(), out.end() );
	return out;
}

std::vector<uint8_t> ReadAll( const fs::path &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

class FuzzReplay : public ::testing::TestWithParam<size_t> {};

} // namespace

// A folder whose name is no target would never be replayed; every target has seeds to start from.
TEST( FuzzReplayFolders, EveryFolderNamesATargetAndEveryTargetHasSeeds ) {
	std::set<std::string> names;
	for ( size_t i = 0; i < kTargetCount; ++i )
		names.insert( kTargets[i].name );
	for ( const char *kind : kKinds ) {
		std::error_code error;
		if ( !fs::is_directory( kFiles / kind, error ) )
			continue;
		for ( const fs::directory_entry &e : fs::directory_iterator( kFiles / kind ) ) {
			if ( !e.is_directory() ) {
				ADD_FAILURE() << e.path() << " lies outside a target's folder";
				continue;
			}
#ifndef VELMOR_FUZZ_SOME_AREAS
			EXPECT_TRUE( names.count( e.path().filename().string() ) ) << e.path() << " names no fuzz target";
#endif
		}
	}
	for ( const std::string &name : names )
		EXPECT_FALSE( FilesOf( kFiles / "corpus" / name ).empty() ) << name << " has no seeds";
}

TEST_P( FuzzReplay, EveryKeptInputRunsThroughTheTarget ) {
	const Target &target = kTargets[GetParam()];
	for ( const char *kind : kKinds ) {
		for ( const fs::path &path : FilesOf( kFiles / kind / target.name ) ) {
			SCOPED_TRACE( path.string() );
			const std::vector<uint8_t> bytes = ReadAll( path );
			// A fault shows as a crash or a trap of the harness's own checks, which fails the test.
			EXPECT_EQ( target.entry( bytes.data(), bytes.size() ), 0 );
		}
	}
}

INSTANTIATE_TEST_SUITE_P( Targets, FuzzReplay, ::testing::Range( size_t( 0 ), kTargetCount ),
	[]( const ::testing::TestParamInfo<size_t> &info ) { return std::string( kTargets[info.param].name ); } );
