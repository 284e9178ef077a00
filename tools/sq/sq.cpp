// sq [--memory-limit MiB] script.nut [args...]: runs a script with the standard libraries
// registered. The script gets the arguments as strings in `vargv`. Output of print goes to
// stdout and of error (and the error handlers) to stderr, both as UTF-8. The interpreter's
// objects may hold 1024 MiB unless --memory-limit says otherwise (0: no limit); past it the
// script gets the error "out of memory". Exit code 0 on success, 1 on any error.
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"
#include "tools/common/vtoolswitches.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Arguments and paths arrive as UTF-8.
std::u16string Widen( const char *s ) {
	SQInteger len = SQInteger( std::strlen( s ) );
	std::u16string out( size_t( sqstd_fromutf8( nullptr, 0, s, len ) ) + 1, u'\0' );
	sqstd_fromutf8( out.data(), SQInteger( out.size() ), s, len );
	out.pop_back();
	return out;
}

void WriteUtf8( FILE *f, const SQChar *s, SQInteger len ) {
	std::string out( size_t( sqstd_toutf8( nullptr, 0, s, len ) ) + 1, '\0' );
	sqstd_toutf8( out.data(), SQInteger( out.size() ), s, len );
	std::fwrite( out.data(), 1, out.size() - 1, f );
}

void Emit( FILE *f, const SQChar *format, va_list args ) {
	SQChar small[512];
	va_list again;
	va_copy( again, args );
	SQInteger n = sqstd_vformatwide( small, SQInteger( sizeof small / sizeof small[0] ), format, args );
	if ( n < SQInteger( sizeof small / sizeof small[0] ) ) {
		WriteUtf8( f, small, n );
	} else {
		std::vector<SQChar> big( size_t( n ) + 1 );
		sqstd_vformatwide( big.data(), n + 1, format, again );
		WriteUtf8( f, big.data(), n );
	}
	va_end( again );
}

void PrintOut( HSQUIRRELVM, const SQChar *format, ... ) {
	va_list args;
	va_start( args, format );
	Emit( stdout, format, args );
	va_end( args );
}

// clang-format off
bool gErrorPrinted = false;   // something went to stderr through the interpreter
// clang-format on

void PrintErr( HSQUIRRELVM, const SQChar *format, ... ) {
	gErrorPrinted = true;
	std::fflush( stdout );
	va_list args;
	va_start( args, format );
	Emit( stderr, format, args );
	va_end( args );
	std::fflush( stderr );
}

// Scripts larger than this are refused rather than read into memory without end.
constexpr long long kMaxScriptBytes = 64ll << 20;

// clang-format off
struct ScriptFile {
    int memory = -1;   // a memory file with the bytes of a stream, or -1
};
// clang-format on

enum class Opened {
	Yes,
	No,
	TooLarge
};

// Checks the script before the loader reads it: a directory cannot be opened, a regular file
// must not pass the size limit, and a stream (a pipe, a device) is read here, at most up to
// the limit, into a memory file that the loader then reads.
Opened OpenScript( const char *path, ScriptFile &script ) {
	const int fd = open( path, O_RDONLY | O_CLOEXEC );
	if ( fd < 0 )
		return Opened::No;
	struct stat info;
	if ( fstat( fd, &info ) != 0 || S_ISDIR( info.st_mode ) ) {
		errno = S_ISDIR( info.st_mode ) ? EISDIR : errno;
		close( fd );
		return Opened::No;
	}
	if ( S_ISREG( info.st_mode ) ) {
		close( fd );
		return info.st_size > kMaxScriptBytes ? Opened::TooLarge : Opened::Yes;
	}
	script.memory = memfd_create( "script", MFD_CLOEXEC );
	if ( script.memory < 0 ) {
		close( fd );
		return Opened::No;
	}
	std::vector<char> chunk( 65536 );
	long long total = 0;
	for ( ssize_t n; ( n = read( fd, chunk.data(), chunk.size() ) ) != 0; ) {
		if ( n < 0 ) {
			if ( errno == EINTR )
				continue;
			close( fd );
			return Opened::No;
		}
		total += n;
		if ( total > kMaxScriptBytes || write( script.memory, chunk.data(), size_t( n ) ) != n ) {
			close( fd );
			return total > kMaxScriptBytes ? Opened::TooLarge : Opened::No;
		}
	}
	close( fd );
	return Opened::Yes;
}

int Run( HSQUIRRELVM v, int argc, char **argv ) {
	sq_pushroottable( v );
	sqstd_register_bloblib( v );
	sqstd_register_iolib( v );
	sqstd_register_systemlib( v );
	sqstd_register_mathlib( v );
	sqstd_register_stringlib( v );
	sqstd_seterrorhandlers( v );

	std::string source = argv[1];
	ScriptFile script;
	switch ( OpenScript( argv[1], script ) ) {
	case Opened::Yes:
		break;
	case Opened::No:
		std::fprintf( stderr, "sq: cannot open '%s': %s\n", argv[1], std::strerror( errno ) );
		return 1;
	case Opened::TooLarge:
		std::fprintf( stderr, "sq: '%s': script too large (more than %d MiB)\n", argv[1], int( kMaxScriptBytes >> 20 ) );
		return 1;
	}
	// A stream read here is handed to the loader as the memory file holding its bytes.
	if ( script.memory >= 0 )
		source = "/proc/self/fd/" + std::to_string( script.memory );
	std::u16string path = Widen( source.c_str() );
	gErrorPrinted = false;
	const bool loaded = SQ_SUCCEEDED( sqstd_loadfile( v, path.c_str(), SQTrue ) );
	if ( script.memory >= 0 )
		close( script.memory );
	if ( !loaded ) {
		// Compile errors have been reported by their handler; the loader's own errors have not.
		const SQChar *error = nullptr;
		sq_getlasterror( v );
		if ( !gErrorPrinted && SQ_SUCCEEDED( sq_getstring( v, -1, &error ) ) && error != nullptr ) {
			std::fprintf( stderr, "sq: '%s': ", argv[1] );
			WriteUtf8( stderr, error, SQInteger( std::char_traits<char16_t>::length( error ) ) );
			std::fprintf( stderr, "\n" );
		}
		return 1;
	}
	sq_pushroottable( v );
	for ( int i = 2; i < argc; ++i )
		sq_pushstring( v, Widen( argv[i] ).c_str(), -1 );
	if ( SQ_FAILED( sq_call( v, argc - 1, SQFalse, SQTrue ) ) )
		return 1; // the runtime error handler has reported it
	return 0;
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: sq [--memory-limit MiB] script.nut [args...]\n";
	// what follows the script's name is the script's own
	if ( const int status = VGE::Tools::AnswerSwitches( argc, argv, usage, { { "--memory-limit", 1 } }, 1, true ); status >= 0 )
		return status;
	unsigned long long limitMiB = 1024;
	if ( argc >= 3 && std::strcmp( argv[1], "--memory-limit" ) == 0 ) {
		char *end = nullptr;
		errno = 0;
		limitMiB = std::strtoull( argv[2], &end, 10 );
		if ( errno != 0 || end == argv[2] || *end != 0 || argv[2][0] == '-' || limitMiB > ( 1ull << 40 ) ) {
			std::fprintf( stderr, "sq: --memory-limit takes a number of MiB, not '%s'\n", argv[2] );
			return 1;
		}
		argv[2] = argv[0];
		argv += 2;
		argc -= 2;
	}
	if ( argc < 2 ) {
		std::fputs( usage, stderr );
		return 1;
	}
	HSQUIRRELVM v = sq_open( 1024 );
	if ( !v ) {
		std::fprintf( stderr, "sq: cannot create the interpreter\n" );
		return 1;
	}
	sq_setmemorylimit( v, SQUnsignedInteger( limitMiB ) << 20 );
	sq_setprintfunc( v, PrintOut, PrintErr );
	int rc = Run( v, argc, argv );
	sq_close( v );
	std::fflush( stdout );
	return rc;
}
