// vlfdump: prints engine log files (".vlf") as text, one record a line: the level and the
// message, the message as UTF-8.
//
//     vlfdump [--level N] FILE...
//
// --level N prints only records of level N and above. Exit status: 0 when every file was read
// whole; 1 for a usage error; 2 when a file could not be opened; 3 when a file ends inside a
// record (the records before it are still printed).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/vtoolswitches.h"
#include "tools/common/vtooltext.h"
#include "vcore/logs/vlogreader.h"
#include "vcore/strings/vstring.h"

using namespace VGE;

namespace {

const char *LevelName( uint8_t level ) {
	switch ( level ) {
	case 0:
		return "info";
	case 1:
		return "detail";
	case 2:
		return "warning";
	case 3:
		return "error";
	default:
		return "level?";
	}
}

const char *const kUsage = "usage: vlfdump [--level N] FILE...\n";

int Usage() {
	fputs( kUsage, stderr );
	return 1;
}

// Prints one file; returns the exit status it earns.
int Dump( const char *path, int minimumLevel, bool withName ) {
	VLogReader reader;
	if ( !reader.Open( path ) ) {
		fprintf( stderr, "vlfdump: cannot open %s: %s\n", path, strerror( errno ) );
		return 2;
	}
	uint8_t level = 0;
	VString text;
	uint64_t records = 0;
	while ( reader.Next( level, text ) ) {
		++records;
		if ( level < minimumLevel ) {
			continue;
		}
		const std::string shown = VGE::Tools::ShownText( text );
		if ( withName ) {
			printf( "%s: ", path );
		}
		printf( "%u %-7s %s\n", static_cast<unsigned>( level ), LevelName( level ), shown.c_str() );
	}
	switch ( reader.GetStatus() ) {
	case VLogReader::Status::End:
		if ( records == 0 ) {
			fprintf( stderr, "vlfdump: %s: the log holds no records\n", path );
		}
		return 0;
	case VLogReader::Status::OutOfMemory:
		fprintf( stderr, "vlfdump: %s: out of memory at byte %llu\n", path, static_cast<unsigned long long>( reader.GetOffset() ) );
		return 3;
	default:
		fprintf( stderr, "vlfdump: %s: record cut short at byte %llu\n", path, static_cast<unsigned long long>( reader.GetOffset() ) );
		return 3;
	}
}

} // namespace

int main( int argc, char **argv ) {
	if ( const int status = Tools::AnswerSwitches( argc, argv, kUsage, { { "--level", 1 } }, 1 ); status >= 0 )
		return status;
	int minimumLevel = 0;
	int first = 1;
	if ( argc > 1 && strcmp( argv[1], "--level" ) == 0 ) {
		if ( argc < 3 ) {
			return Usage();
		}
		char *end = nullptr;
		const long value = strtol( argv[2], &end, 10 );
		if ( end == argv[2] || *end != '\0' || value < 0 || value > 255 ) {
			return Usage();
		}
		minimumLevel = static_cast<int>( value );
		first = 3;
	}
	if ( first >= argc ) {
		return Usage();
	}
	int status = 0;
	const bool withName = argc - first > 1;
	for ( int i = first; i < argc; ++i ) {
		const int result = Dump( argv[i], minimumLevel, withName );
		if ( result > status ) {
			status = result;
		}
	}
	return status;
}
