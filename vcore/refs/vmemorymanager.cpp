#include "vcore/refs/vmemorymanager.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "compat/win32/win32_file.h"

namespace VGE {

VLeakRecord::VLeakRecord( void *address, const char *file, int32_t line ) : address( address ), file( file ), line( line ) {
}

VMemoryManager::VMemoryManager( const char *reportFileName, FILE *console, FILE *input )
	: reportFileName( reportFileName ), console( console ), input( input ) {
}

void VMemoryManager::RecordLeak( void *address, const char *file, int32_t line ) {
	VLeakRecord *record = new ( std::nothrow ) VLeakRecord( address, file, line );
	if ( record == nullptr ) {
		return;
	}
	VLeakRecord **tail = &firstRecord;
	while ( *tail != nullptr ) {
		tail = &( *tail )->next;
	}
	*tail = record;
}

namespace {

// The report of an earlier run, or a link someone put at its name, is removed (a link, not what
// it leads to), and the report is made new: nothing is written through a link or into another
// file that shares the old report's bytes. What cannot be replaced so is said on stderr.
FILE *OpenReport( const char *name ) {
	struct stat st;
	if ( lstat( name, &st ) == 0 && ( S_ISREG( st.st_mode ) || S_ISLNK( st.st_mode ) ) ) {
		unlink( name );
	}
	FILE *report = Win32CreateNewFileA( name );
	if ( report == nullptr ) {
		fprintf( stderr, "The leak report %s could not be written: %s.\n", name, strerror( errno ) );
	}
	return report;
}

} // namespace

// Records are deleted whether or not the report file opened; the prompt and the wait for a key
// follow whenever there were records, so the reader sees the lines before the console closes.
VMemoryManager::~VMemoryManager() {
	if ( firstRecord == nullptr ) {
		return;
	}
	FILE *out = console != nullptr ? console : stdout;
	FILE *in = input != nullptr ? input : stdin;
	FILE *report = OpenReport( reportFileName );
	while ( firstRecord != nullptr ) {
		currentRecord = firstRecord;
		firstRecord = currentRecord->next;
		if ( report != nullptr ) {
			fprintf( report, "Memory leak 0x%p in file %s at line %d\n", currentRecord->address,
				currentRecord->file != nullptr ? currentRecord->file : "", currentRecord->line );
			fprintf( out, "Memory leak 0x%p in file %s at line %d\n", currentRecord->address,
				currentRecord->file != nullptr ? currentRecord->file : "", currentRecord->line );
		}
		delete currentRecord;
		currentRecord = nullptr;
	}
	fprintf( out, "Press any key to continue\n" );
	fflush( out );
	fgetc( in );
	if ( report != nullptr ) {
		fflush( report );
		fclose( report );
	}
}

} // namespace VGE
