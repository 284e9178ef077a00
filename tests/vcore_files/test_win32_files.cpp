#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "compat/win32/win32_file.h"
#include "compat/win32/win32_findfile.h"
#include "compat/win32/win32_module.h"
#include "files_test_util.h"

using namespace VGE::FilesTest;

namespace {

std::u16string U16( const std::string &utf8 ) {
	std::u16string out( utf8.size() + 1, u'\0' );
	const int n = Win32Utf8ToUtf16( utf8.c_str(), out.data(), out.size() );
	out.resize( n < 0 ? 0 : size_t( n ) );
	return out;
}

} // namespace

TEST( Win32Files, Utf8ConversionsRoundTripAndReportCuts ) {
	const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
	char utf8[32];
	const int bytes = Win32Utf16ToUtf8( text.c_str(), utf8, sizeof( utf8 ) );
	EXPECT_EQ( std::string( utf8, bytes ), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z" );
	EXPECT_EQ( U16( utf8 ), text );
	char tiny[4];
	EXPECT_EQ( Win32Utf16ToUtf8( text.c_str(), tiny, sizeof( tiny ) ), -1 );
	EXPECT_EQ( tiny[0], 0 );
	char16_t small[3];
	EXPECT_EQ( Win32Utf8ToUtf16( "abc", small, 3 ), -1 ); // cut: two units and the terminator fit
	EXPECT_EQ( std::u16string( small ), u"ab" );
	EXPECT_EQ( Win32Utf8ToUtf16( "\xF0\x9F\x98\x80", small, 2 ), -1 ); // a pair does not fit in one unit
}

// A name the system holds need not be UTF-8: each byte that starts no well-formed sequence
// stands for itself, so the name converted back is the same bytes; well-formed text is as before.
TEST( Win32Files, ANameThatIsNotUtf8KeepsItsBytes ) {
	const std::string names[] = { "bad\xFF.scr", "\xC0\x80", "\xED\xA0\x80\xED\xB0\x80", "cut \xE2\x82", "\xF4\x90\x80\x80",
		"\xC3\xA9\xFF\xC3\xA9", "\x80\xBF\xFE" };
	for ( const std::string &name : names ) {
		SCOPED_TRACE( testing::PrintToString( name ) );
		const std::u16string wide = U16( name );
		char back[64];
		const int bytes = Win32Utf16ToUtf8( wide.c_str(), back, sizeof( back ) );
		EXPECT_EQ( std::string( back, size_t( std::max( bytes, 0 ) ) ), name );
		EXPECT_EQ( wide.find( u'\u00FF' ), std::u16string::npos ) << "a byte read as a character of its own";
	}
	EXPECT_EQ( U16( "bad\xFF.scr" ), u"bad\xDCFF.scr" );
	EXPECT_EQ( U16( "\xC3\xA9\xF0\x9F\x98\x80" ), u"\u00E9\U0001F600" );

	// The file a scan finds by such a name opens by that name, and no other is made.
	TempDir dir;
	WriteAll( dir.Path( "bad\xFF.scr" ), { 7 } );
	WIN32_FIND_DATAW found;
	const HANDLE_FIND scan = FindFirstFileW( ( U16( dir.Root() ) + u"/*" ).c_str(), &found );
	ASSERT_NE( scan, nullptr );
	std::u16string name;
	do {
		if ( std::u16string( found.cFileName ).starts_with( u"bad" ) )
			name = found.cFileName;
	} while ( FindNextFileW( scan, &found ) );
	FindClose( scan );
	FILE *f = _wfopen( ( U16( dir.Root() ) + u"/" + name ).c_str(), u"rb+" );
	ASSERT_NE( f, nullptr );
	EXPECT_EQ( fgetc( f ), 7 );
	fclose( f );
	EXPECT_EQ( std::distance( std::filesystem::directory_iterator( dir.Root() ), {} ), 1 );
}

// Only a file opens: a pipe, a socket or a device in a file's place is refused at once (a pipe
// with no program at its other end would hold the opener for ever), whatever the mode.
TEST( Win32Files, OnlyAFileOpens ) {
	TempDir dir;
	ASSERT_EQ( mkfifo( dir.Path( "pipe" ).c_str(), 0644 ), 0 );
	const int socketFd = socket( AF_UNIX, SOCK_STREAM, 0 );
	ASSERT_GE( socketFd, 0 );
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	std::snprintf( address.sun_path, sizeof( address.sun_path ), "%s", dir.Path( "socket" ).c_str() );
	ASSERT_EQ( bind( socketFd, reinterpret_cast<sockaddr *>( &address ), sizeof( address ) ), 0 );
	// a program holding the pipe's both ends: an open that waited for one would not wait here
	const int pipeEnds = open( dir.Path( "pipe" ).c_str(), O_RDWR | O_NONBLOCK );
	ASSERT_GE( pipeEnds, 0 );
	for ( const std::string &path : { dir.Path( "pipe" ), dir.Path( "socket" ), std::string( "/dev/null" ) } ) {
		for ( const char16_t *mode : { u"rb", u"rb+", u"wb+", u"ab" } ) {
			SCOPED_TRACE( path + " " + std::string( mode, mode + std::char_traits<char16_t>::length( mode ) ) );
			errno = 0;
			FILE *f = _wfopen( U16( path ).c_str(), mode );
			EXPECT_EQ( f, nullptr );
			EXPECT_EQ( errno, ENXIO );
			if ( f )
				fclose( f );
		}
	}
	close( pipeEnds );
	close( socketFd );
	VGE::VFFile file;
	EXPECT_FALSE( file.Open( dir.VPath( "pipe" ), VGE::VFileFlag::Read ) );
	EXPECT_FALSE( file.Open( dir.VPath( "pipe" ), VGE::VFileFlag::Read | VGE::VFileFlag::Write | VGE::VFileFlag::Create ) );
	EXPECT_TRUE( std::filesystem::is_fifo( dir.Path( "pipe" ) ) );
}

// A file made new is never anything that stood at its name: a file, a link, a link to no file.
TEST( Win32Files, ANewFileIsMadeOnlyWhereNothingIs ) {
	TempDir dir;
	WriteAll( dir.Path( "file" ), { 1, 2 } );
	ASSERT_EQ( symlink( dir.Path( "file" ).c_str(), dir.Path( "link" ).c_str() ), 0 );
	ASSERT_EQ( symlink( dir.Path( "made" ).c_str(), dir.Path( "dangling" ).c_str() ), 0 );
	for ( const char *name : { "file", "link", "dangling" } ) {
		SCOPED_TRACE( name );
		errno = 0;
		EXPECT_EQ( Win32CreateNewFile( U16( dir.Path( name ) ).c_str() ), nullptr );
		EXPECT_EQ( errno, EEXIST );
	}
	EXPECT_EQ( ReadAll( dir.Path( "file" ) ), ( std::vector<uint8_t>{ 1, 2 } ) );
	EXPECT_FALSE( Exists( dir.Path( "made" ) ) );
	FILE *made = Win32CreateNewFile( U16( dir.Path( "new" ) ).c_str() );
	ASSERT_NE( made, nullptr );
	EXPECT_EQ( fputs( "x", made ), 1 );
	fclose( made );
	EXPECT_EQ( ReadAll( dir.Path( "new" ) ), std::vector<uint8_t>{ 'x' } );
}

TEST( Win32Files, OpenAttributesRenameAndRemove ) {
	TempDir dir;
	const std::u16string file = U16( dir.Path( "f\xC3\xA9.bin" ) ), folder = U16( dir.Root() ), missing = U16( dir.Path( "none" ) );
	EXPECT_EQ( _wfopen( file.c_str(), u"rb" ), nullptr );
	EXPECT_EQ( _wfopen( file.c_str(), u"rx" ), nullptr );	// unknown mode letter
	EXPECT_EQ( _wfopen( folder.c_str(), u"rb" ), nullptr ); // a folder is no file
	FILE *f = _wfopen( file.c_str(), u"wb+D" );
	ASSERT_NE( f, nullptr );
	fputs( "data", f );
	EXPECT_EQ( _chsize_s( _fileno( f ), 10 ), 0 );
	EXPECT_EQ( Win32FileLength( f ), 10 );
	EXPECT_EQ( Win32WriteAt( f, "XY", 2, 20 ), 2u );
	char back[2];
	EXPECT_EQ( Win32ReadAt( f, back, 2, 20 ), 2u );
	EXPECT_EQ( Win32ReadAt( f, back, 2, 30 ), 0u );
	EXPECT_EQ( _fseeki64( f, 0, SEEK_END ), 0 );
	EXPECT_EQ( _ftelli64( f ), 22 );
	fclose( f );
	EXPECT_TRUE( Exists( dir.Path( "f\xC3\xA9.bin" ) ) ); // 'D' is left to the caller

	EXPECT_EQ( GetFileAttributesW( file.c_str() ), FILE_ATTRIBUTE_NORMAL );
	EXPECT_EQ( GetFileAttributesW( folder.c_str() ), FILE_ATTRIBUTE_DIRECTORY );
	EXPECT_EQ( GetFileAttributesW( missing.c_str() ), INVALID_FILE_ATTRIBUTES );
	ASSERT_EQ( symlink( dir.Root().c_str(), dir.Path( "link" ).c_str() ), 0 );
	EXPECT_EQ( GetFileAttributesW( U16( dir.Path( "link" ) ).c_str() ), FILE_ATTRIBUTE_REPARSE_POINT );

	WriteAll( dir.Path( "other" ), { 1 } );
	const std::u16string other = U16( dir.Path( "other" ) );
	EXPECT_FALSE( MoveFileExW( other.c_str(), file.c_str(), 0 ) ); // the target exists
	EXPECT_TRUE( MoveFileExW( other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING ) );
	EXPECT_EQ( ReadAll( dir.Path( "f\xC3\xA9.bin" ) ), std::vector<uint8_t>{ 1 } );
	EXPECT_EQ( _wremove( file.c_str() ), 0 );
	EXPECT_NE( _wremove( file.c_str() ), 0 );
}

// A read-only file is neither opened for writing nor replaced, as Windows refuses both, also for
// a process the kernel lets write anything (root): the file's own write bits decide.
TEST( Win32Files, AReadOnlyFileIsNeitherWrittenNorReplaced ) {
	TempDir dir;
	WriteAll( dir.Path( "ro" ), { 1, 2, 3 } );
	ASSERT_EQ( chmod( dir.Path( "ro" ).c_str(), 0444 ), 0 );
	const std::u16string ro = U16( dir.Path( "ro" ) );
	for ( const char16_t *mode : { u"rb+", u"wb", u"wb+", u"ab", u"ab+", u"r+", u"w" } ) {
		errno = 0;
		FILE *f = _wfopen( ro.c_str(), mode );
		EXPECT_EQ( f, nullptr ) << std::string( mode, mode + std::char_traits<char16_t>::length( mode ) );
		EXPECT_EQ( errno, EACCES );
		if ( f ) {
			fclose( f );
		}
	}
	FILE *reading = _wfopen( ro.c_str(), u"rb" );
	ASSERT_NE( reading, nullptr );
	fclose( reading );
	EXPECT_EQ( GetFileAttributesW( ro.c_str() ) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY );

	WriteAll( dir.Path( "new" ), { 9 } );
	const std::u16string fresh = U16( dir.Path( "new" ) );
	errno = 0;
	EXPECT_FALSE( MoveFileExW( fresh.c_str(), ro.c_str(), MOVEFILE_REPLACE_EXISTING ) );
	EXPECT_EQ( errno, EACCES );
	EXPECT_EQ( ReadAll( dir.Path( "ro" ) ), ( std::vector<uint8_t>{ 1, 2, 3 } ) );
	struct stat st;
	ASSERT_EQ( stat( dir.Path( "ro" ).c_str(), &st ), 0 );
	EXPECT_EQ( st.st_mode & 07777, 0444u );
	EXPECT_TRUE( Exists( dir.Path( "new" ) ) );

	// One write bit is enough, and a read-only file still moves away itself.
	ASSERT_EQ( chmod( dir.Path( "new" ).c_str(), 0200 ), 0 );
	FILE *writable = _wfopen( fresh.c_str(), u"rb+" );
	EXPECT_NE( writable, nullptr );
	if ( writable ) {
		fclose( writable );
	}
	EXPECT_TRUE( MoveFileExW( ro.c_str(), U16( dir.Path( "moved" ) ).c_str(), 0 ) );
	EXPECT_TRUE( MoveFileExW( U16( dir.Path( "moved" ) ).c_str(), fresh.c_str(), MOVEFILE_REPLACE_EXISTING ) );
	EXPECT_EQ( ReadAll( dir.Path( "new" ) ), ( std::vector<uint8_t>{ 1, 2, 3 } ) );
}

// A file's state tells a change made through another stream and a file renamed into its place.
TEST( Win32Files, FileStatesTellChangesAndReplacements ) {
	TempDir dir;
	WriteAll( dir.Path( "f" ), { 1, 2, 3 } );
	const std::u16string path = U16( dir.Path( "f" ) );
	FILE *f = _wfopen( path.c_str(), u"rb" );
	ASSERT_NE( f, nullptr );
	Win32FileState open, named;
	ASSERT_TRUE( Win32StreamState( f, open ) );
	ASSERT_TRUE( Win32PathState( path.c_str(), named ) );
	EXPECT_EQ( open, named );
	EXPECT_EQ( open.size, 3u );

	WriteAll( dir.Path( "f" ), { 4, 5, 6, 7 } ); // the same file, rewritten
	Win32FileState now;
	ASSERT_TRUE( Win32StreamState( f, now ) );
	EXPECT_NE( now, open );
	EXPECT_EQ( now.index, open.index );
	EXPECT_EQ( now.size, 4u );

	WriteAll( dir.Path( "g" ), { 8 } );
	ASSERT_EQ( rename( dir.Path( "g" ).c_str(), dir.Path( "f" ).c_str() ), 0 );
	ASSERT_TRUE( Win32PathState( path.c_str(), named ) );
	EXPECT_NE( named.index, open.index );
	EXPECT_FALSE( Win32PathState( U16( dir.Path( "none" ) ).c_str(), named ) );
	fclose( f );
}

// What a replacement needs from the system: the replaced file's permission bits given to the new
// one, its data synced to the disk, and a move that is synced too.
TEST( Win32Files, AReplacementTakesTheOldModeAndReachesTheDisk ) {
	TempDir dir;
	WriteAll( dir.Path( "old" ), { 1 } );
	WriteAll( dir.Path( "new" ), { 2 } );
	ASSERT_EQ( chmod( dir.Path( "old" ).c_str(), 0640 ), 0 );
	ASSERT_EQ( chmod( dir.Path( "new" ).c_str(), 0606 ), 0 );
	const std::u16string old = U16( dir.Path( "old" ) ), fresh = U16( dir.Path( "new" ) ), missing = U16( dir.Path( "none" ) );
	struct stat st;
	EXPECT_TRUE( Win32CopyFileMode( missing.c_str(), fresh.c_str() ) ); // nothing to keep
	ASSERT_EQ( stat( dir.Path( "new" ).c_str(), &st ), 0 );
	EXPECT_EQ( st.st_mode & 07777, 0606u );
	EXPECT_FALSE( Win32CopyFileMode( old.c_str(), missing.c_str() ) );
	EXPECT_TRUE( Win32CopyFileMode( old.c_str(), fresh.c_str() ) );
	ASSERT_EQ( stat( dir.Path( "new" ).c_str(), &st ), 0 );
	EXPECT_EQ( st.st_mode & 07777, 0640u );

	FILE *f = _wfopen( fresh.c_str(), u"rb+" );
	ASSERT_NE( f, nullptr );
	EXPECT_EQ( _commit( _fileno( f ) ), 0 );
	fclose( f );
	EXPECT_EQ( _commit( -1 ), EBADF );

	EXPECT_TRUE( MoveFileExW( fresh.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH ) );
	EXPECT_EQ( ReadAll( dir.Path( "old" ) ), std::vector<uint8_t>{ 2 } );
	EXPECT_FALSE( Exists( dir.Path( "new" ) ) );
	EXPECT_FALSE( MoveFileExW( missing.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH ) );
}

TEST( Win32Files, ProgramPathAndWorkingDirectory ) {
	char16_t path[4096];
	const uint32_t n = GetModuleFileNameW( nullptr, path, 4096 );
	ASSERT_GT( n, 0u );
	char exe[4096];
	ssize_t len = readlink( "/proc/self/exe", exe, sizeof( exe ) - 1 );
	ASSERT_GT( len, 0 );
	exe[len] = 0;
	EXPECT_EQ( std::u16string( path, n ), U16( exe ) );
	EXPECT_EQ( GetModuleFileNameW( nullptr, path, 3 ), 0u ); // does not fit
	char cwd[4096], expected[4096];
	ASSERT_NE( _getcwd( cwd, sizeof( cwd ) ), nullptr );
	ASSERT_NE( getcwd( expected, sizeof( expected ) ), nullptr );
	EXPECT_STREQ( cwd, expected );
	EXPECT_EQ( _getcwd( cwd, 1 ), nullptr );
}

TEST( Win32Files, FindFilesRefusesOtherPatterns ) {
	TempDir dir;
	WIN32_FIND_DATAW data;
	EXPECT_EQ( FindFirstFileW( U16( dir.Path( "*.txt" ) ).c_str(), &data ), nullptr );
	EXPECT_EQ( FindFirstFileW( U16( dir.Root() ).c_str(), &data ), nullptr ); // no '*'
	HANDLE_FIND h = FindFirstFileW( U16( dir.Root() + "\\*" ).c_str(), &data );
	ASSERT_NE( h, nullptr );
	int entries = 1;
	while ( FindNextFileW( h, &data ) )
		++entries;
	EXPECT_EQ( entries, 2 ); // "." and ".."
	EXPECT_TRUE( FindClose( h ) );
	EXPECT_FALSE( FindClose( nullptr ) );
}
