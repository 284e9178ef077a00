/*
 * Checks the path helpers first as text functions, through tables of inputs and expected results,
 * and then against the real file system and the log. The tables cover normalizing, joining, parent
 * and relative paths, with small converters between engine strings and plain text, so a mismatch
 * prints readably. The directory checks compare the reported folders with the working directory
 * and the running program's own path. The last tests join stored paths to a root and expect an
 * empty result plus a logged line for each refused path.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files_test_util.h"
#include "log_capture.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpath.h"

using namespace VGE;

namespace {

// An empty array is answered before Get() is used, because std::string must not be built from a
// null pointer. The copy ends at the first NUL.
std::string Utf8( const VString &s ) {
	VSharedArray<char> a = s.ToUtf8();
	return a.IsEmpty() ? std::string() : std::string( a.Get() );
}
std::string Utf8( const VStringBuffer &b ) {
	return Utf8( VString::FromBuffer( b ) );
}
VStringBuffer Buf( const char *text ) {
	VStringBuffer b;
	b.AssignAscii( text );
	return b;
}

} // namespace

TEST( Paths, NormalizeTable ) {
	struct Case {
		const char *in;
		bool trailing;
		const char *out;
	};
	// First row: '\' becomes '/', ".." takes b away and "." vanishes, which leaves C:/a/c/d. A
	// ".." with nothing before it is dropped, so "../x" gives "x".
	const Case cases[] = {
		{ "C:\\a\\b\\..\\c\\.\\d", false, "C:/a/c/d" }, { "a//b/", false, "a/b" }, { "a//b/", true, "a/b/" }, { "../x", false, "x" },
		{ "/data/x", false, "data/x" },															  // below the root
		{ "/data/Maps/", true, "data/Maps/" }, { "/home/u/x/../y", false, "/home/u/y" },		  // absolute POSIX paths keep their '/'
		{ "/..", false, "/" }, { "/", true, "/" }, { "", true, "" }, { " a / b ", false, "a/b" }, // parts are trimmed
		{ "a/   /b", false, "a/   /b" },														  // a part of blanks only stays
		{ "/database/x", false, "/database/x" },												  // only the folder "data" is the root's
	};
	for ( const Case &c : cases )
		EXPECT_EQ( Utf8( NormalizePath( VString( c.in ), c.trailing ) ), c.out ) << c.in << " trailing " << c.trailing;
}

TEST( Paths, JoinParentAndRelative ) {
	struct Join {
		const char *base, *rest, *out;
	};
	// The seam gets exactly one '/' whether both sides, one or neither bring it, and none when a
	// side is empty.
	const Join joins[] = { { "a/", "/b", "a/b" }, { "a", "b", "a/b" }, { "", "b", "b" }, { "a", "", "a" }, { "a/", "b", "a/b" },
		{ "a", "/b", "a/b" }, { "/r/", "/data/x", "/r/data/x" } };
	for ( const Join &j : joins )
		EXPECT_EQ( Utf8( JoinPath( Buf( j.base ), Buf( j.rest ) ) ), j.out ) << j.base << " + " << j.rest;

	struct Parent {
		const char *in, *out;
	};
	// A '/' at the end of the input does not count as a level: "x/bin64/" gives "x/", not
	// "x/bin64/".
	const Parent parents[] = { { "x/bin64/prog.exe", "x/bin64/" }, { "x/bin64/", "x/" }, { "abc", "" }, { "/abc", "/" }, { "", "" } };
	for ( const Parent &p : parents )
		EXPECT_EQ( Utf8( GetParentPath( Buf( p.in ) ) ), p.out ) << p.in;
	EXPECT_EQ( Utf8( GetNormalizedParentPath( Buf( "/r/bin64" ) ) ), "/r/" );
	EXPECT_EQ( Utf8( GetNormalizedParentPath( Buf( "r\\bin64\\" ) ) ), "r/" );

	struct Rel {
		const char *base, *path, *out;
	};
	// An empty result means the path is not below the base. The result starts with '/' only when
	// the base does not end with one.
	const Rel rels[] = {
		{ "C:/root", "C:/root/data/m.vmap", "/data/m.vmap" },
		{ "/root", "/root2/data/m.vmap", "" }, // no separator after the base
		{ "/root/", "/root/data/x", "data/x" },
		{ "/root", "/other/x", "" },
		{ "", "/root/x", "" },
		{ "/root/data/x", "/root", "" },
	};
	for ( const Rel &r : rels )
		EXPECT_EQ( Utf8( MakeRelativePath( VString( r.base ), VString( r.path ) ) ), r.out ) << r.base << " | " << r.path;
}

TEST( Paths, RootAndAppDirectories ) {
	FilesTest::TempDir dir;
	const std::string bin = dir.Path( "bin64" );
	ASSERT_EQ( mkdir( bin.c_str(), 0755 ), 0 );
	char old[PATH_MAX];
	ASSERT_NE( getcwd( old, sizeof( old ) ), nullptr );
	ASSERT_EQ( chdir( bin.c_str() ), 0 );
	const std::string root = Utf8( GetRootDirectoryPath() );
	// The working directory belongs to the whole process, so it is put back before the result is
	// compared.
	ASSERT_EQ( chdir( old ), 0 );
	EXPECT_EQ( root, std::filesystem::canonical( dir.Root() ).string() + "/" );

	// The test program lives in <build>/tests/vcore_files/: two levels up, ending with '/'.
	char exe[PATH_MAX + 1];
	// readlink writes no NUL; the array's one extra byte keeps exe[n] in range even when n is
	// PATH_MAX.
	ssize_t n = readlink( "/proc/self/exe", exe, PATH_MAX );
	ASSERT_GT( n, 0 );
	exe[n] = 0;
	std::filesystem::path expected = std::filesystem::path( exe ).parent_path().parent_path();
	EXPECT_EQ( Utf8( GetAppDirectoryPath() ), expected.string() + "/" );
}

TEST( Paths, ResolveLongPathNameIsIdentity ) {
	VString p( "/Some/Mixed/Case" );
	EXPECT_EQ( Utf8( ResolveLongPathName( p.GetArray() ) ), "/Some/Mixed/Case" );
	VString u = VString::FromUtf8( "/d\xC3\xA9j\xC3\xA0/x" );
	EXPECT_EQ( Utf8( NormalizePath( u, false ) ), "/d\xC3\xA9j\xC3\xA0/x" ); // UTF-8 kept, not sign-extended
}

class RootPaths : public FilesTest::CoreLogFixture {};

TEST_F( RootPaths, StoredPathsStayBelowTheRoot ) {
	struct Case {
		const char *path, *out;
	};
	// Unlike NormalizePath, a ".." that climbs above the start is refused: "a/b/../../../c" goes
	// 1, 2, 1, 0, -1 levels deep.
	const Case cases[] = {
		{ "/data/Maps/Default.vmap", "/r/data/Maps/Default.vmap" },
		{ "data\\Textures\\a.png", "/r/data/Textures/a.png" },
		{ "/data/a/../b.txt", "/r/data/b.txt" },
		{ "/etc/passwd", "/r/etc/passwd" },
		{ "/data/../../secret", "" },
		{ "..\\x", "" },
		{ "a/b/../../../c", "" },
	};
	for ( const Case &c : cases )
		EXPECT_EQ( Utf8( JoinRootPath( Buf( "/r/" ), VString( c.path ) ) ), c.out ) << c.path;
	auto lines = capture.Take();
	// One line for each of the three refused rows; the four accepted rows log nothing.
	ASSERT_EQ( lines.size(), 3u );
	EXPECT_EQ( lines[0].first, 3 );
	EXPECT_NE( lines[0].second.find( "Path /data/../../secret leaves the data root!" ), std::string::npos ) << lines[0].second;
}

// The system reads a path up to its first NUL: a path that holds one would name another file
// than it says. Joined to the root it is refused, named whole; opened, it opens nothing, even
// where the file before the NUL is there.
TEST_F( RootPaths, APathWithANulNamesNoFile ) {
	FilesTest::TempDir dir;
	FilesTest::WriteAll( dir.Path( "Checker.tga" ), { 1, 2, 3 } );
	const std::u16string units = u"/data/Checker.tga" + std::u16string( 1, u'\0' ) + u"x";
	// The length is passed explicitly so that the NUL and the x after it are kept.
	const VString stored = VString().AssignRange( units.data(), 0, uint32_t( units.size() ) );
	EXPECT_TRUE( JoinRootPath( Buf( "/r/" ), stored ).IsEmpty() );
	const auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 3 );
	EXPECT_NE( lines[0].second.find( "Path /data/Checker.tga\\u0000x holds a NUL character" ), std::string::npos ) << lines[0].second;

	const std::u16string onDisk = dir.VPath( "Checker.tga" ).GetData() + std::u16string( 1, u'\0' ) + u"x";
	VFFile file;
	EXPECT_FALSE( file.Open( VString().AssignRange( onDisk.data(), 0, uint32_t( onDisk.size() ) ), VFileFlag::Read ) );
	// Checked before the next Open, which could change errno.
	EXPECT_EQ( errno, EINVAL );
	// The same file opens without the tail, so the refusal above was due to the NUL.
	EXPECT_TRUE( file.Open( dir.VPath( "Checker.tga" ), VFileFlag::Read ) );
}
