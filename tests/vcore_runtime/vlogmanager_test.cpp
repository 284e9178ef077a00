/*
 * Runs the log manager against real files and checks what reaches the disk, the listeners, stdout
 * and stderr. A test opens a log for the calling thread, writes records, then lists the run folder
 * and compares raw bytes or decoded records. The manager is fetched through GetLogManager() and
 * listeners are handed to it by address, so a test removes its listeners before they go out of
 * scope. The tests outside the fixture feed the record reader, the line formatter and the function
 * name cutter directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <latch>
// std::regex trips a false maybe-uninitialized warning of g++ 12 in sanitizer builds
#if !defined( __clang__ )
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <thread>

#include "compat/win32/win32_thread.h"
#include "runtime_test_util.h"
#include "vcore/logs/vlog.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

using namespace VGE;
using namespace VGE::Test;

namespace {

// Reads in binary mode through stream buffer iterators, so no byte is skipped or translated. A
// file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> Bytes( const std::filesystem::path &file ) {
	std::ifstream in( file, std::ios::binary );
	return std::vector<unsigned char>( std::istreambuf_iterator<char>( in ), {} );
}

// Keeps level and text in two parallel vectors: index i in both is the same record. There is no
// lock; tests that log from a second thread join it before reading the vectors.
class CountingListener : public VLogRedirect {
public:
	void OnLog( uint8_t level, const VString &text ) override {
		levels.push_back( level );
		texts.push_back( ToUtf8( text ) );
	}
	std::vector<uint8_t> levels;
	std::vector<std::string> texts;
};

using LogManager = CoreFixture;

TEST_F( LogManager, ErrorRecordIsExactBytesAndFlushedAtOnce ) {
	VLogManager *log = GetLogManager();
	log->OpenThreadLog( "Main Thread" );
	log->Write( 3, VString( "abc" ) );
	// the file is still open: only the flush of the level-3 record put the bytes on disk
	const auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 1u );
	// One level byte, a four-byte count of text units with the low byte first, then two bytes per
	// unit. "abc" at level 3 gives 1 + 4 + 3 * 2 = 11 bytes.
	const std::vector<unsigned char> expected = { 0x03, 0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00 };
	EXPECT_EQ( Bytes( files[0] ), expected );
	const std::regex name( "Main Thread-" + std::to_string( GetCurrentThreadId() ) + "-[0-9]+\\.vlf" );
	EXPECT_TRUE( std::regex_match( files[0].filename().string(), name ) ) << files[0];
}

TEST_F( LogManager, UnlabelledFileNameAndRunNameShape ) {
	// The day may be padded with a space, the parts of the time are joined by hyphens, and a
	// number of one to three digits ends the name.
	const std::regex runName( "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{4} - [0-9]{1,3}" );
	EXPECT_TRUE( std::regex_match( GetLogManager()->GetRunName(), runName ) ) << GetLogManager()->GetRunName();
	GetLogManager()->OpenThreadLog( nullptr );
	const auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 1u );
	// Without a label the name starts at the thread id, with no hyphen before it. regex_match has
	// to cover the whole name, so a stray prefix would fail.
	const std::regex name( std::to_string( GetCurrentThreadId() ) + "-[0-9]+\\.vlf" );
	EXPECT_TRUE( std::regex_match( files[0].filename().string(), name ) ) << files[0];
}

TEST_F( LogManager, EmptyTextAndThreadsWithoutLogWriteNothing ) {
	VLogManager *log = GetLogManager();
	CountingListener listener;
	log->AddRedirect( &listener );
	// This thread has no log yet, so the record must not reach the listener either, although it is
	// already registered.
	log->Write( 1, VString( "before the log is open" ) );
	log->OpenThreadLog( "Main Thread" );
	// Level 3 is flushed at once, so an empty record, if one were written, would show in the bytes
	// read below while the file is still open.
	log->Write( 3, VString() );
	// A log belongs to the thread that opened it: the new thread does not inherit the one opened
	// above.
	std::thread( [log] { log->Write( 3, VString( "from a thread without a log" ) ); } ).join();
	log->RemoveRedirect( &listener );
	EXPECT_TRUE( listener.texts.empty() );
	const auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 1u ) << "the other thread made no file";
	EXPECT_TRUE( Bytes( files[0] ).empty() );
}

TEST_F( LogManager, ListenersSeeOnlyRecordsWhileRegistered ) {
	VLogManager *log = GetLogManager();
	log->OpenThreadLog( "Main Thread" );
	// The two registrations overlap only for "two", so each listener should miss exactly one of
	// the three records.
	CountingListener early, late;
	log->AddRedirect( &early );
	log->Write( 0, VString( "one" ) );
	log->AddRedirect( &late );
	log->Write( 2, VString( "two" ) );
	log->RemoveRedirect( &early );
	log->Write( 1, VString( "three" ) );
	log->RemoveRedirect( &late );
	EXPECT_EQ( early.texts, ( std::vector<std::string>{ "one", "two" } ) );
	EXPECT_EQ( late.texts, ( std::vector<std::string>{ "two", "three" } ) );
	EXPECT_EQ( late.levels, ( std::vector<uint8_t>{ 2, 1 } ) );
}

// A listener that logs from OnLog gets its own record into the file but is not called again.
class EchoingListener : public VLogRedirect {
public:
	void OnLog( uint8_t, const VString &text ) override {
		++calls;
		// Calls Write while the outer Write is still delivering. If the nested record were
		// delivered too, this would call itself without end.
		GetLogManager()->Write( 0, VString( ( "seen: " + ToUtf8( text ) ).c_str() ) );
	}
	int calls = 0;
};

TEST_F( LogManager, ListenerThatLogsDoesNotRecurse ) {
	VLogManager *log = GetLogManager();
	log->OpenThreadLog( "Main Thread" );
	EchoingListener listener;
	log->AddRedirect( &listener );
	log->Write( 1, VString( "one" ) );
	log->RemoveRedirect( &listener );
	// The records have levels 1 and 0, so the file is closed before it is read instead of counting
	// on the flush that level 3 gets.
	log->CloseThreadLog();
	EXPECT_EQ( listener.calls, 1 );
	const auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 1u );
	const auto records = ReadLog( files[0] );
	ASSERT_EQ( records.size(), 2u );
	// The outer record is stored before the listener is called, so the echo comes second in the
	// file.
	EXPECT_EQ( records[0].text, "one" );
	EXPECT_EQ( records[1].text, "seen: one" );
}

TEST_F( LogManager, SecondOpenKeepsFileAndCloseDropsLaterWrites ) {
	VLogManager *log = GetLogManager();
	log->OpenThreadLog( "Main Thread" );
	log->Write( 1, VString( "first" ) );
	// The thread already has a log, so this call changes neither the file nor its label, and
	// "second" lands behind "first".
	log->OpenThreadLog( "Other Label" );
	log->Write( 1, VString( "second" ) );
	EXPECT_TRUE( log->HasThreadLog() );
	log->CloseThreadLog();
	EXPECT_FALSE( log->HasThreadLog() );
	// Level 3 would have been flushed at once, so a missing third record means it was dropped, not
	// left in a buffer.
	log->Write( 3, VString( "dropped" ) );
	auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 1u );
	bool parsed = false;
	auto records = ReadLog( files[0], &parsed );
	EXPECT_TRUE( parsed );
	ASSERT_EQ( records.size(), 2u );
	EXPECT_EQ( records[1].text, "second" );
	// reopening starts a file of its own (or appends to the same name within the same second)
	log->OpenThreadLog( "Reopened" );
	log->Write( 3, VString( "again" ) );
	files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 2u );
	// The test counts on the new file being listed second; "Main Thread-" sorts before
	// "Reopened-". The level-3 record can be read although this log is still open.
	records = ReadLog( files[1], &parsed );
	EXPECT_TRUE( parsed );
	ASSERT_EQ( records.size(), 1u );
	EXPECT_EQ( records[0].text, "again" );
}

TEST_F( LogManager, TwoThreadsWritingAtOnceGiveTwoFilesOfWholeRecords ) {
	VLogManager *log = GetLogManager();
	constexpr int kRecords = 2000;
	// Neither thread writes before both have opened their logs, which makes the two loops overlap.
	std::latch opened( 2 );
	auto writer = [&]( const char *label ) {
		log->OpenThreadLog( label );
		opened.arrive_and_wait();
		for ( int i = 0; i < kRecords; ++i ) {
			VString text;
			// The precision i % 97 varies the number of dots, so record lengths differ: record 100
			// ends in 3 dots. If bytes of two records were mixed, the counts in the record heads
			// would no longer fit and parsing would fail.
			text.FormatAscii( "%s record %d %.*s", label, i, i % 97,
				"................................................................................................." );
			log->Write( static_cast<uint8_t>( i % 4 ), text );
		}
		log->CloseThreadLog();
	};
	std::thread a( writer, "Worker A" );
	std::thread b( writer, "Worker B" );
	a.join();
	b.join();
	const auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 2u );
	for ( const auto &file : files ) {
		bool parsed = false;
		const auto records = ReadLog( file, &parsed );
		EXPECT_TRUE( parsed ) << file;
		ASSERT_EQ( records.size(), static_cast<size_t>( kRecords ) ) << file;
		// Both labels are 8 characters long, so the file name itself tells whose records to
		// expect, whatever order the files are listed in.
		const std::string label = file.filename().string().substr( 0, 8 );
		for ( int i = 0; i < kRecords; ++i ) {
			ASSERT_EQ( records[i].level, i % 4 );
			// rfind from position 0 tests for a prefix only. The space after the number keeps
			// record 1 from matching record 10.
			ASSERT_EQ( records[i].text.rfind( label + " record " + std::to_string( i ) + " ", 0 ), 0u ) << records[i].text;
		}
	}
}

// A log folder no file can be made in (here a file stands where it should be: the tests may run
// as a user every folder is writable for): each thread's records still reach the listeners and
// the console, and one level-3 record says why the file could not be written; a listener that
// comes later gets that record too.
TEST_F( LogManager, AnUnwritableFolderStillShowsEveryRecordAndSaysWhyOnce ) {
	const std::filesystem::path blocked = folder.Path() / "Logs";
	// The temporary stream closes at the end of this statement, so the file is in place before the
	// manager is given its path.
	std::ofstream( blocked ) << "not a folder";
	VLogManager *log = GetLogManager();
	log->SetFolder( VString( blocked.string().c_str() ) );
	log->SetConsoleEcho( true );
	CountingListener early;
	// Registered before the log is opened, so that the record giving the reason is caught whenever
	// the manager makes it.
	log->AddRedirect( &early );
	testing::internal::CaptureStdout();
	log->OpenThreadLog( "Main Thread" );
	log->Write( 2, VString( "a warning" ) );
	std::thread( [log] {
		log->OpenThreadLog( "Worker Thread" );
		log->Write( 1, VString( "from a worker" ) );
		log->CloseThreadLog();
	} ).join();
	// Pushes out what stdio still buffers while stdout is being captured.
	fflush( stdout );
	const std::string echoed = testing::internal::GetCapturedStdout();
	log->SetConsoleEcho( false );
	log->RemoveRedirect( &early );
	CountingListener late;
	log->AddRedirect( &late );
	log->Write( 0, VString( "later" ) );
	log->RemoveRedirect( &late );

	// Three records, not four: the worker's open meets the same blocked folder but adds no second
	// reason.
	ASSERT_EQ( early.texts.size(), 3u ) << testing::PrintToString( early.texts );
	EXPECT_EQ( early.levels[0], 3 );
	EXPECT_NE( early.texts[0].find( "The log file " + blocked.string() + "/" ), std::string::npos ) << early.texts[0];
	EXPECT_NE( early.texts[0].find( "could not be written: Not a directory." ), std::string::npos ) << early.texts[0];
	EXPECT_EQ( early.texts[1], "a warning" );
	EXPECT_EQ( early.texts[2], "from a worker" );
	EXPECT_EQ( echoed, early.texts[0] + "\na warning\nfrom a worker\n" );
	// The reason comes first although it was logged before this listener was registered; the two
	// ordinary records in between are not replayed.
	EXPECT_EQ( late.texts, ( std::vector<std::string>{ early.texts[0], "later" } ) );
	EXPECT_EQ( late.levels, ( std::vector<uint8_t>{ 3, 0 } ) );
}

// A link at a log file's name (put there by anyone who may write the log folder) is not
// written through: the file it leads to keeps its bytes, and the refusal is said on stderr as
// well as in the level-3 record. The thread still logs to its listeners.
TEST_F( LogManager, ALinkAtALogFilesNameIsRefusedAndSaidOnStderr ) {
	const std::filesystem::path victim = folder.Path() / "victim.txt";
	std::ofstream( victim ) << "kept";
	std::filesystem::create_directories( RunFolder() );
	// every name the file may take in the next minute: its name holds the second it is opened
	const std::string stem = "Main Thread-" + std::to_string( GetCurrentThreadId() ) + "-";
	const long long now = static_cast<long long>( time( nullptr ) );
	// Makes 61 links, from one second before now to 59 seconds after, so the open meets one even
	// if the clock moves on meanwhile.
	for ( long long second = now - 1; second < now + 60; ++second ) {
		std::filesystem::create_symlink( victim, RunFolder() / ( stem + std::to_string( second ) + ".vlf" ) );
	}
	VLogManager *log = GetLogManager();
	CountingListener listener;
	log->AddRedirect( &listener );
	testing::internal::CaptureStderr();
	log->OpenThreadLog( "Main Thread" );
	log->Write( 3, VString( "a record" ) );
	const std::string said = testing::internal::GetCapturedStderr();
	log->RemoveRedirect( &listener );

	EXPECT_EQ( Bytes( victim ), ( std::vector<unsigned char>{ 'k', 'e', 'p', 't' } ) );
	// This is the system's text for ELOOP, which a POSIX open with O_NOFOLLOW gives when the last
	// part of the path is a link.
	EXPECT_NE( said.find( "could not be written: Too many levels of symbolic links." ), std::string::npos ) << said;
	EXPECT_NE( said.find( std::string( GetLogManager()->GetRunName() ) + "/" + stem ), std::string::npos ) << said;
	ASSERT_EQ( listener.texts.size(), 2u );
	// An exact match: stderr holds the reason and a newline, and the ordinary level-3 record is
	// not repeated there.
	EXPECT_EQ( listener.texts[0] + "\n", said );
	EXPECT_EQ( listener.texts[1], "a record" );
	for ( const auto &entry : std::filesystem::directory_iterator( RunFolder() ) ) {
		// is_symlink looks at the entry itself, not its target, so a regular file made under a new
		// name or in place of a link would fail here.
		EXPECT_TRUE( entry.is_symlink() ) << entry.path() << ": only the links are there";
	}
}

TEST_F( LogManager, ConsoleEchoIsUtf8 ) {
	VLogManager *log = GetLogManager();
	log->SetConsoleEcho( true );
	log->OpenThreadLog( "Main Thread" );
	testing::internal::CaptureStdout();
	VString text;
	// One character of two UTF-8 bytes and one of three, so an echo that cut units down to single
	// bytes would be caught.
	text.AssignUtf8( "caf\xC3\xA9 \xE2\x82\xAC" );
	log->Write( 1, text );
	fflush( stdout );
	EXPECT_EQ( testing::internal::GetCapturedStdout(), "caf\xC3\xA9 \xE2\x82\xAC\n" );
}

TEST( LogReader, CutAndAbsurdRecordsAreReportedNotRead ) {
	TempFolder scratch;
	const auto path = scratch.Path() / "bad.vlf";
	// whole is how many complete records Next gives before it returns false, and status is what
	// the reader reports afterwards. The second row has only 2 of the 5 head bytes of its next
	// record; the third promises 2 units but holds 1; the fourth claims 0xFFFFFFFF units with two
	// bytes left. An empty file is a normal end.
	struct Case {
		std::vector<unsigned char> bytes;
		size_t whole;
		VLogReader::Status status;
	} cases[] = {
		{ { 0x01, 0x01, 0x00, 0x00, 0x00, 0x41, 0x00 }, 1, VLogReader::Status::End },
		{ { 0x01, 0x01, 0x00, 0x00, 0x00, 0x41, 0x00, 0x02, 0x05 }, 1, VLogReader::Status::Truncated }, // head cut
		{ { 0x01, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00 }, 0, VLogReader::Status::Truncated },				// text cut
		{ { 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00 }, 0, VLogReader::Status::Truncated },				// absurd count
		{ {}, 0, VLogReader::Status::End },
	};
	for ( const Case &c : cases ) {
		{
			// The inner block closes the stream so the bytes are on disk before the reader opens
			// the file, and trunc removes those of the case before.
			std::ofstream out( path, std::ios::binary | std::ios::trunc );
			out.write( reinterpret_cast<const char *>( c.bytes.data() ), static_cast<std::streamsize>( c.bytes.size() ) );
		}
		VLogReader reader;
		ASSERT_TRUE( reader.Open( path.c_str() ) );
		uint8_t level;
		VString text;
		size_t whole = 0;
		// Next returns false for a normal end and for a cut record alike; only the status tells
		// them apart.
		while ( reader.Next( level, text ) ) {
			++whole;
		}
		EXPECT_EQ( whole, c.whole );
		EXPECT_EQ( reader.GetStatus(), c.status );
	}
	VLogReader missing;
	EXPECT_FALSE( missing.Open( ( scratch.Path() / "none.vlf" ).c_str() ) );
	EXPECT_EQ( missing.GetStatus(), VLogReader::Status::OpenFailed );
}

TEST( LogLine, FormatLogLineFillsSourceLineAndFunction ) {
	const VString path( "dir/file.cpp" );
	// The first three arguments fill the source, line and function; the rest belong to the
	// message. A VString can be passed for %s just like a plain string.
	const VString text = FormatLogLine( u"%s:%d %s Failed to load %s (%d).", "vcore/a.cpp", 42u, "VGE::VWorld::Load", path, 7 );
	EXPECT_EQ( ToUtf8( text ), "vcore/a.cpp:42 VGE::VWorld::Load Failed to load dir/file.cpp (7)." );
	const VString plain = FormatLogLine( u"%s:%d %s Server created successfully.", "a.cpp", 1u, "f" );
	EXPECT_EQ( ToUtf8( plain ), "a.cpp:1 f Server created successfully." );
}

TEST( LogLine, FunctionNamesComeFromTheFullSignature ) {
	// The return type, the parameter list and the "[with ...]" part are cut off, while template
	// arguments in the name stay. Constructors and main check names without a scope or return type
	// to cut, and operator() has parentheses of its own that must not be taken for the parameter
	// list.
	const struct {
		const char *signature;
		const char *name;
	} cases[] = {
		{ "void VGE::VWorld::Update(float)", "VGE::VWorld::Update" },
		{ "void VGE::VTaskProcessor<N>::CreateTaskProcessors() [with int N = 4]", "VGE::VTaskProcessor<N>::CreateTaskProcessors" },
		{ "VGE::VStrongRef<VGE::VBasicObj> VGE::VBasicObj::Find(const VGE::VString&)", "VGE::VBasicObj::Find" },
		{ "int main()", "main" },
		{ "VGE::VWorld::VWorld()", "VGE::VWorld::VWorld" },
		{ "void Functor::operator()(int)", "Functor::operator()" },
	};
	for ( const auto &c : cases ) {
		EXPECT_STREQ( LogFunctionName( c.signature ).text, c.name );
	}
}

TEST_F( LogManager, LogMacroNamesThisSourceAndFunction ) {
	GetLogManager()->OpenThreadLog( "Main Thread" );
	VLOG( 3, "Value %d.", 5 );
	const auto files = FilesIn( RunFolder() );
	ASSERT_EQ( files.size(), 1u );
	const auto records = ReadLog( files[0] );
	ASSERT_EQ( records.size(), 1u );
	// The path is relative to the source tree, not absolute. gtest puts the test body in a
	// generated class, so the function name holds the test's name and ends in ::TestBody.
	const std::regex shape(
		"tests/vcore_runtime/vlogmanager_test\\.cpp:[0-9]+ .*LogMacroNamesThisSourceAndFunction.*::TestBody Value 5\\." );
	EXPECT_TRUE( std::regex_match( records[0].text, shape ) ) << records[0].text;
}

} // namespace
