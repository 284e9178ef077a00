/*
 * Starts the core for each test and registers a redirect with its log manager, so that a test can
 * check what was logged. Records arrive through OnLog as pairs of level and UTF-8 text, and one
 * mutex guards them against the readers.
 */
#pragma once
// A running core whose log records of the test thread are collected in memory.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "files_test_util.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

namespace VGE::FilesTest {

class LogCapture : public VLogRedirect {
public:
	void OnLog( uint8_t level, const VString &text ) override {
		std::lock_guard<std::mutex> g( mutex );
		VSharedArray<char> a = text.ToUtf8();
		lines.push_back( { level, a.IsEmpty() ? std::string() : std::string( a.Get() ) } );
	}
	// Drains the list: a second call returns just what was logged since the first.
	std::vector<std::pair<uint8_t, std::string>> Take() {
		std::lock_guard<std::mutex> g( mutex );
		auto out = std::move( lines );
		lines.clear();
		return out;
	}
	// Lines whose text contains the fragment.
	size_t Count( const std::string &fragment ) {
		std::lock_guard<std::mutex> g( mutex );
		// Counts lines, not occurrences: a line holding the fragment twice adds 1.
		size_t n = 0;
		for ( auto &l : lines )
			n += l.second.find( fragment ) != std::string::npos;
		return n;
	}

private:
	std::mutex mutex;
	std::vector<std::pair<uint8_t, std::string>> lines;
};

class CoreLogFixture : public ::testing::Test {
protected:
	void SetUp() override {
		StartCore();
		ASSERT_NE( GetLogManager(), nullptr );
		GetLogManager()->SetFolder( VString( ( logs.Root() + "/" ).c_str() ) );
		GetLogManager()->SetConsoleEcho( false );
		GetLogManager()->OpenThreadLog( nullptr );
		GetLogManager()->AddRedirect( &capture );
	}
	void TearDown() override {
		// Unhooked while the manager still exists, since StopCore comes last and capture outlives
		// this call.
		GetLogManager()->RemoveRedirect( &capture );
		GetLogManager()->CloseThreadLog();
		StopCore();
	}
	// clang-format off
	TempDir	   logs;
	TempDir	   dir;
	LogCapture capture;
};
// clang-format on

} // namespace VGE::FilesTest
