#pragma once
// Shared helpers of the core-runtime tests: a scratch folder and a running core around a test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/tempfolder.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogreader.h"
#include "vcore/strings/vstring.h"

namespace VGE::Test {

// The files of one folder, sorted by name.
inline std::vector<std::filesystem::path> FilesIn( const std::filesystem::path &folder ) {
	std::vector<std::filesystem::path> files;
	std::error_code error;
	for ( const auto &entry : std::filesystem::directory_iterator( folder, error ) ) {
		if ( entry.is_regular_file() ) {
			files.push_back( entry.path() );
		}
	}
	std::sort( files.begin(), files.end() );
	return files;
}

inline std::string ToUtf8( const VString &text ) {
	const VSharedArray<char> bytes = text.ToUtf8();
	return bytes.Get() != nullptr ? std::string( bytes.Get() ) : std::string();
}

// clang-format off
struct LogRecord {
	uint8_t		level;
	std::string text;
};
// clang-format on

// Every record of a log file; parsed is false when a record is cut or damaged.
inline std::vector<LogRecord> ReadLog( const std::filesystem::path &file, bool *parsed = nullptr ) {
	std::vector<LogRecord> records;
	VLogReader reader;
	bool ok = reader.Open( file.c_str() );
	uint8_t level = 0;
	VString text;
	while ( ok && reader.Next( level, text ) ) {
		records.push_back( { level, ToUtf8( text ) } );
	}
	if ( parsed != nullptr ) {
		*parsed = ok && reader.GetStatus() == VLogReader::Status::End;
	}
	return records;
}

// A running core whose logs go to a scratch folder and do not echo to the console.
class CoreFixture : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_FALSE( folder.Path().empty() );
		StartCore();
		ASSERT_NE( GetLogManager(), nullptr );
		GetLogManager()->SetFolder( VString( ( folder.Path().string() + "/" ).c_str() ) );
		GetLogManager()->SetConsoleEcho( false );
	}
	void TearDown() override {
		if ( GetLogManager() != nullptr ) {
			GetLogManager()->CloseThreadLog();
		}
		StopCore();
	}
	// the folder of this run's log files
	std::filesystem::path RunFolder() const { return folder.Path() / GetLogManager()->GetRunName(); }

	TempFolder folder;
};

} // namespace VGE::Test
