#include "vcore/refs/vmemorymanager.h"

#include <new>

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

// Records are deleted whether or not the report file opened; the prompt and the wait for a key
// follow whenever there were records, so the reader sees the lines before the console closes.
VMemoryManager::~VMemoryManager() {
	if ( firstRecord == nullptr ) {
		return;
	}
	FILE *out = console != nullptr ? console : stdout;
	FILE *in = input != nullptr ? input : stdin;
	FILE *report = fopen( reportFileName, "w+" );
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
