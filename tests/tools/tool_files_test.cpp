// What the tools say of and do to files as a user meets them: vpackls on a pack whose directory
// is damaged (a list cut short by its end marker or by a name grown over later records, among
// others) names the damage and fails, and lists what could be read; the readers refuse a pipe
// or a device at once; vimage keeps an output file that is already there when the new picture
// cannot be written whole; veditorassets writes its pictures past whatever stands at
// "<file>.tmp".
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/filesizelimit.h"
#include "common/runcommand.h"
#include "common/tempfolder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile( const fs::path &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), {} );
}

void WriteFile( const fs::path &path, const std::string &bytes ) {
	std::ofstream( path, std::ios::binary | std::ios::trunc ).write( bytes.data(), std::streamsize( bytes.size() ) );
}

std::string U64( uint64_t v ) {
	std::string out;
	for ( int i = 0; i < 8; ++i )
		out.push_back( char( v >> ( 8 * i ) ) );
	return out;
}

std::string U32( uint32_t v ) {
	return U64( v ).substr( 0, 4 );
}

// A tool's exit code (-1 when it did not exit), its standard output and its error output.
struct ToolRun {
	int code = -1;
	std::string out, err;
};

// The error output comes through a pipe, which no file-size limit cuts short.
ToolRun RunTool( const std::string &tool, const std::string &arguments, const fs::path &folder ) {
	ToolRun run;
	const fs::path output = folder / "stdout.txt";
	const int status = VGE::Test::RunCommand( tool + " " + arguments + " 2>&1 >'" + output.string() + "'", run.err );
	run.code = status != -1 && WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
	run.out = ReadFile( output );
	return run;
}

class ToolFiles : public ::testing::Test {
protected:
	VGE::Test::TempFolder folder{ "velmor-tool-files" };
};

// A material pack of two root entries, "a" and "b", each with a few bytes of data; the
// directory follows the data. Each case damages a copy as a user's disk or editor may, or
// moves its header, or writes records that do not account for the data.
TEST_F( ToolFiles, VpacklsNamesADamagedDirectoryListsWhatItReadAndFails ) {
	const std::string data( "abc\0efgh", 8 ); // b's data starts with a 0x00
	const uint64_t directory = 21 + data.size();
	const auto record = []( char name, uint64_t offset, uint64_t size ) {
		return std::string( 1, '\x01' ) + U64( offset ) + U64( size ) + U32( 1 ) + std::string( 1, name ) + std::string( 1, '\0' ) +
			   std::string( 1, '\0' );
	};
	const std::string list = record( 'a', 21, 3 ) + record( 'b', 24, 5 ) + std::string( 1, '\0' );
	const auto pack = [&]( uint64_t at, const std::string &records ) { return "VL.MP" + U64( at ) + U64( at ) + data + records; };
	std::string secondMarked = list, secondMarkedEnd = list, firstMarkedEnd = list, grownName = list;
	secondMarked[24] = '\x02'; // the second record's marker
	secondMarkedEnd[24] = '\0';
	firstMarkedEnd[0] = '\0';
	grownName[17] = 13; // a's name takes in its list's end and b's record up to b's list
	struct Case {
		const char *name;
		std::string bytes;
		int code;
		std::string summary; // the listing's last line
		std::string damage;	 // what stderr names
	};
	const Case cases[] = {
		{ "whole", pack( directory, list ), 0, "2 entries, 8 bytes of data, 0 bytes of gaps before the directory", "" },
		{ "the second record's marker 0x02", pack( directory, secondMarked ), 1,
			"1 entries, 3 bytes of data, 5 bytes of gaps before the directory",
			"the pack is damaged: a list of its directory ends with the byte 0x02 at offset 53" },
		{ "the second record's marker 0x00", pack( directory, secondMarkedEnd ), 1,
			"1 entries, 3 bytes of data, 5 bytes of gaps before the directory",
			"the pack is damaged: a list of its directory ends with the byte 0x00 at offset 53, where the bytes after it read as a "
			"record of that list" },
		{ "the first record's marker 0x00", pack( directory, firstMarkedEnd ), 1,
			"0 entries, 0 bytes of data, 8 bytes of gaps before the directory",
			"the pack is damaged: a list of its directory ends with the byte 0x00 at offset 29, where the bytes after it read as a "
			"record of that list" },
		{ "a name grown over the record after it", pack( directory, grownName ), 1,
			"1 entries, 3 bytes of data, 5 bytes of gaps before the directory",
			"the pack is damaged: the name of the record at offset 29 holds a NUL unit" },
		{ "directory offset 0", pack( 0, list ), 1, "0 entries, 0 bytes of data, 0 bytes of gaps before the directory",
			"the pack is damaged: the directory offset 0 lies before the data start 21" },
		{ "the header moved onto the 0x00 of b's data", pack( 24, list ), 1,
			"0 entries, 0 bytes of data, 3 bytes of gaps before the directory",
			"the pack is damaged: the directory its header points at, at offset 24, does not account for the list at offset 29 after it, "
			"which lists data no write from that directory lists" },
		{ "records sharing bytes", pack( directory, record( 'a', 21, 3 ) + record( 'b', 22, 5 ) + std::string( 1, '\0' ) ), 1,
			"2 entries, 8 bytes of data, 0 bytes of gaps before the directory",
			"the pack is damaged: the entries a and b share the bytes from offset 22 to 23" },
		{ "a record of size 0 over b's data", pack( directory, record( 'a', 21, 3 ) + record( 'b', 24, 0 ) + std::string( 1, '\0' ) ), 1,
			"2 entries, 3 bytes of data, 5 bytes of gaps before the directory",
			"the pack is damaged: the record of entry b has the size 0 at offset 24, where no entry without data is put" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const fs::path file = folder.Path() / "p.mtp";
		WriteFile( file, c.bytes );
		const ToolRun run = RunTool( VPACKLS, "'" + file.string() + "'", folder.Path() );
		EXPECT_EQ( run.code, c.code ) << run.err;
		EXPECT_NE( run.out.find( c.summary + "\n" ), std::string::npos ) << run.out;
		if ( c.damage.empty() )
			EXPECT_EQ( run.err, "" );
		else
			EXPECT_NE( run.err.find( "vpackls: " + file.string() + ": " + c.damage ), std::string::npos ) << run.err;
		EXPECT_EQ( ReadFile( file ), c.bytes );
	}
}

// A pipe, a socket or a device where a tool expects a file is refused at once, as a file it
// cannot open: no tool waits in the open for a program at the pipe's other end. A tool that
// waited would be ended by the time limit (exit 124).
TEST_F( ToolFiles, EveryReaderRefusesWhatIsNoFileAtOnce ) {
	const fs::path pipe = folder.Path() / "fifo.vmap";
	ASSERT_EQ( mkfifo( pipe.c_str(), 0644 ), 0 );
	struct Case {
		const char *tool;
		std::string arguments, said;
	};
	const std::string quoted = "'" + pipe.string() + "'";
	const Case cases[] = {
		{ VMAPDUMP, quoted, "vmapdump: cannot open " + pipe.string() },
		{ VBLOCKDUMP, quoted, "vblockdump: " + pipe.string() + ": cannot open" },
		{ VPACKLS, quoted, "vpackls: cannot open " + pipe.string() },
#ifdef VMAPSIM
		{ VMAPSIM, quoted + " 10", "vmapsim: cannot open " + pipe.string() },
#endif
		{ VPACKLS, "/dev/null", "vpackls: cannot open /dev/null" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( std::string( c.tool ) + " " + c.arguments );
		const ToolRun run = RunTool( "timeout 20 " + std::string( c.tool ), c.arguments, folder.Path() );
		EXPECT_EQ( run.code, 1 ) << run.err;
		EXPECT_NE( run.err.find( c.said ), std::string::npos ) << run.err;
	}
	EXPECT_TRUE( fs::is_fifo( pipe ) );
}

// A 2 x 2 picture read and written as an 8-bit TGA over an output that is there already: the
// system refusing the new file's bytes (a file-size limit, as a full disk) fails the tool and
// leaves the old output as it was, with no temporary file; unrefused, the picture replaces it
// and keeps its mode.
TEST_F( ToolFiles, VimageKeepsAnOutputItCannotReplaceWhole ) {
	const fs::path input = folder.Path() / "in.tga", output = folder.Path() / "out.tga";
	// uncompressed true-colour, 24 bits, bottom row first
	std::string tga = std::string( "\0\0\x02\0\0\0\0\0\0\0\0\0", 12 ) + U32( 0x00020002 ) + std::string( "\x18\0", 2 );
	tga += std::string( "\0\0\xff\0\xff\0\xff\0\0\xff\xff\xff", 12 );
	WriteFile( input, tga );
	const std::string old = "an older picture";
	WriteFile( output, old );
	fs::permissions( output, fs::perms( 0640 ) );
	const std::string arguments = "'" + input.string() + "' '" + output.string() + "'";
	{
		const VGE::Test::FileSizeLimit full( old.size() + 4 );
		ASSERT_TRUE( full.IsSet() );
		const ToolRun run = RunTool( VIMAGE, arguments, folder.Path() );
		EXPECT_EQ( run.code, 1 ) << run.out << run.err;
		EXPECT_NE( run.err.find( "vimage: writing " + output.string() + " failed" ), std::string::npos ) << run.err;
	}
	EXPECT_EQ( ReadFile( output ), old );
	EXPECT_FALSE( fs::exists( output.string() + ".tmp" ) );

	const ToolRun run = RunTool( VIMAGE, arguments, folder.Path() );
	EXPECT_EQ( run.code, 0 ) << run.err;
	const std::string written = ReadFile( output );
	ASSERT_GE( written.size(), 18u + 2 * 2 * 4 );
	EXPECT_EQ( written.substr( 12, 4 ), U32( 0x00020002 ) ) << "a 2 x 2 picture";
	EXPECT_EQ( fs::status( output ).permissions(), fs::perms( 0640 ) );
	EXPECT_FALSE( fs::exists( output.string() + ".tmp" ) );
}

// A pipe or a device at the output's path stays what it is: vimage says why it does not write
// it, and puts no file in its place (as root, a save once replaced the machine's null device
// this way; here a null device of the test's own folder stands in for it).
TEST_F( ToolFiles, VimageNeverReplacesAPipeOrADevice ) {
	const fs::path input = folder.Path() / "in.tga";
	std::string tga = std::string( "\0\0\x02\0\0\0\0\0\0\0\0\0", 12 ) + U32( 0x00010001 ) + std::string( "\x18\0", 2 );
	tga += std::string( "\0\0\xff", 3 );
	WriteFile( input, tga );
	const fs::path pipe = folder.Path() / "pipe.tga", device = folder.Path() / "null.tga";
	ASSERT_EQ( mkfifo( pipe.c_str(), 0666 ), 0 );
	std::vector<fs::path> nodes = { pipe };
	if ( geteuid() == 0 && mknod( device.c_str(), S_IFCHR | 0666, makedev( 1, 3 ) ) == 0 )
		nodes.push_back( device );
	for ( const fs::path &node : nodes ) {
		SCOPED_TRACE( node );
		const fs::file_type type = fs::symlink_status( node ).type();
		const ToolRun run =
			RunTool( "timeout 20 " + std::string( VIMAGE ), "'" + input.string() + "' '" + node.string() + "'", folder.Path() );
		EXPECT_EQ( run.code, 1 ) << run.out << run.err;
		EXPECT_NE( run.err.find( "vimage: cannot write " + node.string() + ": it is a device, a pipe or a socket, not a file" ),
			std::string::npos )
			<< run.err;
		EXPECT_EQ( fs::symlink_status( node ).type(), type );
	}
	size_t left = 0;
	for ( const auto &entry : fs::directory_iterator( folder.Path() ) )
		left += entry.path().filename().string().rfind( ".vsave-", 0 ) == 0;
	EXPECT_EQ( left, 0u ) << "no temporary file stays";
}

// A picture a reader refuses: vimage names the reader and says its reason, as the engine's log
// would, and writes nothing.
TEST_F( ToolFiles, VimageSaysWhyAReaderRefusedAPicture ) {
	const std::string header = std::string( "\0\0\x02\0\0\0\0\0\0\0\0\0", 12 );
	struct Case {
		const char *name;
		std::string bytes, said;
	};
	const Case cases[] = {
		{ "rle.tga", std::string( "\0\0\x0a\0\0\0\0\0\0\0\0\0", 12 ) + U32( 0x00020002 ) + std::string( "\x18\0", 2 ),
			"the TGA reader refused {}: TGA file {} isn't using TGA_RGB format!" },
		{ "huge.tga", header + U32( 0x4E204E20 ) + std::string( "\x18\0abc", 5 ),
			"the TGA reader refused {}: TGA file {}: a picture of 20000 x 20000 comes to 1600000000 bytes once decoded, more than a picture "
			"may take" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const fs::path input = folder.Path() / c.name, output = folder.Path() / "out.tga";
		WriteFile( input, c.bytes );
		const ToolRun run = RunTool( VIMAGE, "'" + input.string() + "' '" + output.string() + "'", folder.Path() );
		EXPECT_EQ( run.code, 1 );
		std::string said = "vimage: " + std::string( c.said ) + "\n";
		for ( size_t at = said.find( "{}" ); at != std::string::npos; at = said.find( "{}" ) )
			said.replace( at, 2, input.string() );
		EXPECT_EQ( run.err, said );
		EXPECT_FALSE( fs::exists( output ) );
		EXPECT_FALSE( fs::exists( folder.Path() / "Logs" ) ) << "the tool keeps no log of its own";
	}
}

// Object names read from a file are kept unit for unit: one with a NUL and one with a lone
// surrogate are printed whole, those units escaped, and the rest of the line stays UTF-8.
TEST_F( ToolFiles, VmapdumpPrintsNamesWithANulOrALoneSurrogateWhole ) {
	std::string map = ReadFile( fs::path( SCENE_SEEDS ) / "pathfinding-two-triangles.vmap" );
	const auto replaceUnit = [&map]( const std::string &name, size_t index, uint16_t unit ) {
		std::string units;
		for ( char c : name )
			units += std::string( 1, c ) + std::string( 1, '\0' );
		const size_t at = map.find( U32( uint32_t( name.size() ) ) + units );
		ASSERT_NE( at, std::string::npos ) << name;
		map[at + 4 + 2 * index] = char( unit & 0xFF );
		map[at + 5 + 2 * index] = char( unit >> 8 );
	};
	replaceUnit( "Floor", 2, 0x0000 );
	replaceUnit( "Nav", 1, 0xD800 );
	const fs::path file = folder.Path() / "names.vmap";
	WriteFile( file, map );
	const ToolRun run = RunTool( VMAPDUMP, "'" + file.string() + "'", folder.Path() );
	EXPECT_EQ( run.code, 0 ) << run.err;
	EXPECT_NE( run.out.find( "VGeometryObj \"Fl\\u0000or\" flags" ), std::string::npos ) << run.out;
	EXPECT_NE( run.out.find( "VPathfindingGeometryObj \"N\\uD800v\" flags" ), std::string::npos ) << run.out;
	for ( unsigned char c : run.out )
		EXPECT_LT( c, 0x80 ) << "nothing but ASCII is printed for these names";
}

// A link at "<file>.tmp" to a file outside the root, as anyone who may write the folder can
// make: the tool writes its icon and bitmaps into files of their own and leaves the link and
// the file it leads to as they were, and no temporary file behind.
TEST_F( ToolFiles, VeditorassetsWritesPastALinkAtTheTemporaryName ) {
	const fs::path root = folder.Path() / "root", victim = folder.Path() / "victim.txt";
	fs::create_directories( root / "bin" / "UI" / "Editor" );
	WriteFile( victim, "not a picture" );
	fs::create_symlink( "../../victim.txt", root / "bin" / "Velmor.ico.tmp" );
	fs::create_symlink( "../../../../victim.txt", root / "bin" / "UI" / "Editor" / "basic_obj.bmp.tmp" );
	const ToolRun run = RunTool( VEDITORASSETS, "'" + root.string() + "'", folder.Path() );
	ASSERT_EQ( run.code, 0 ) << run.out << run.err;
	EXPECT_TRUE( ReadFile( victim ) == "not a picture" ) << "written through the link";
	EXPECT_TRUE( fs::is_symlink( root / "bin" / "Velmor.ico.tmp" ) );
	for ( const fs::path &picture : { root / "bin" / "Velmor.ico", root / "bin" / "UI" / "Editor" / "basic_obj.bmp" } ) {
		EXPECT_TRUE( fs::is_regular_file( fs::symlink_status( picture ) ) ) << picture;
		EXPECT_EQ( ReadFile( picture ).substr( 0, 2 ), picture.extension() == ".ico" ? std::string( "\0\0", 2 ) : std::string( "BM" ) )
			<< picture;
	}
	// no temporary file of the tool's own left behind: the only names ending ".tmp" are the links
	for ( const fs::path &dir : { root / "bin", root / "bin" / "UI" / "Editor" } ) {
		for ( const fs::directory_entry &entry : fs::directory_iterator( dir ) ) {
			if ( entry.path().extension() == ".tmp" ) {
				EXPECT_TRUE( entry.is_symlink() ) << "left behind: " << entry.path();
			}
		}
	}
}

} // namespace
