#include "vcore/logs/vlogmanager.h"

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "compat/win32/win32_console.h"
#include "compat/win32/win32_file.h"
#include "compat/win32/win32_mkdir.h"
#include "compat/win32/win32_thread.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"
#include "vcore/logs/vlogredirect.h"

namespace VGE {

namespace {

uint64_t CallingThreadId() {
	return GetCurrentThreadId();
}

// Set while this thread's listeners run. A listener that logs would otherwise re-enter the
// recursive lock and call itself again without end; its records still reach the file.
thread_local bool inListeners = false;

// The run name reads like "Sat Dec 12 07-40-38 2026 - 417": the start time without the
// characters that folder names cannot hold, and a random number that tells apart two runs
// started within the same second.
void BuildRunName( char ( &name )[VLogManager::kRunNameSize] ) {
	memset( name, 0, sizeof( name ) );
	const time_t now = time( nullptr );
	char text[64] = {};
	if ( ctime_r( &now, text ) != nullptr ) {
		strncpy( name, text, sizeof( name ) - 1 );
	}
	for ( char &c : name ) {
		if ( c == '\n' || c == '\r' ) {
			c = '\0';
		} else if ( c == ':' ) {
			c = '-';
		}
	}
	srand( static_cast<unsigned>( now ) );
	const size_t used = strlen( name );
	snprintf( name + used, sizeof( name ) - used, " - %d", rand() % 1000 );
}

// Paths longer than the buffer are cut, as the log folder's fixed buffers always did.
void FormatPath( char ( &path )[VLogManager::kPathSize], const char *format, ... ) __attribute__( ( format( printf, 2, 3 ) ) );
void FormatPath( char ( &path )[VLogManager::kPathSize], const char *format, ... ) {
	va_list args;
	va_start( args, format );
	vsnprintf( path, sizeof( path ), format, args );
	va_end( args );
}

// One record: level, u32 unit count and the units, all little endian.
void WriteRecord( FILE *file, uint8_t level, const VString &text ) {
	const uint32_t count = text.GetLength();
	unsigned char head[5] = { level, static_cast<unsigned char>( count ), static_cast<unsigned char>( count >> 8 ),
		static_cast<unsigned char>( count >> 16 ), static_cast<unsigned char>( count >> 24 ) };
	fwrite( head, 1, sizeof( head ), file );
	if constexpr ( std::endian::native == std::endian::little ) {
		fwrite( text.GetData(), sizeof( char16_t ), count, file );
	} else {
		const char16_t *units = text.GetData();
		for ( uint32_t i = 0; i < count; ++i ) {
			const unsigned char pair[2] = { static_cast<unsigned char>( units[i] ), static_cast<unsigned char>( units[i] >> 8 ) };
			fwrite( pair, 1, 2, file );
		}
	}
}

} // namespace

VLogManager::VLogManager() : folder( "./Logs/" ) {
	BuildRunName( runName );
}

VLogManager::~VLogManager() {
	VMutexLock hold( lock );
	threadLogs.Clear();
	listeners.Clear();
}

void VLogManager::SetFolder( const VString &newFolder ) {
	VMutexLock hold( lock );
	folder = newFolder;
}

VString VLogManager::GetFolder() {
	VMutexLock hold( lock );
	return folder;
}

VStrongRef<VLogFile> VLogManager::FindThreadLog( uint64_t threadId ) {
	return threadLogs.Find( threadId );
}

// The file is appended to, never written through a link at its name (another file would take
// the records), nor anything but a file. A folder that exists already is the usual case, so
// folder errors count only when the file cannot be opened after them: the run folder's error
// is then the reason (a read-only log folder leaves no run folder to open the file in). A thread whose file cannot be opened still
// logs: its records reach the listeners and the console, and the first such thread of the run
// says so in a level-3 record, which listeners registered later receive too.
void VLogManager::OpenThreadLog( const char *label ) {
	VMutexLock hold( lock );
	const uint64_t threadId = CallingThreadId();
	if ( FindThreadLog( threadId ).IsValid() ) {
		return;
	}
	const VSharedArray<char> folderText = folder.ToUtf8();
	const char *folderUtf8 = folderText.Get() != nullptr ? folderText.Get() : "";
	CreateDirectoryA( folderUtf8, nullptr );
	char path[kPathSize];
	FormatPath( path, "%s/%s/", folderUtf8, runName );
	const bool runFolderMade = CreateDirectoryA( path, nullptr );
	const int runFolderError = runFolderMade || errno == EEXIST ? 0 : errno;
	const unsigned long long seconds = static_cast<unsigned long long>( time( nullptr ) );
	if ( label != nullptr ) {
		FormatPath( path, "%s/%s/%s-%llu-%llu.vlf", folderUtf8, runName, label, static_cast<unsigned long long>( threadId ), seconds );
	} else {
		FormatPath( path, "%s/%s/%llu-%llu.vlf", folderUtf8, runName, static_cast<unsigned long long>( threadId ), seconds );
	}
	FILE *file = Win32OpenForAppendA( path );
	const int fileError = errno;
	VStrongRef<VLogFile> log;
	log.Reset( new VLogFile( file ) );
	threadLogs.Insert( threadId, log );
	if ( file == nullptr && fileFailure.GetLength() == 0 ) {
		char reason[256] = {};
		const char *text = strerror_r( runFolderError != 0 ? runFolderError : fileError, reason, sizeof( reason ) );
		fileFailure = VLOG_TEXT( "The log file %S could not be written: %S. Messages are shown, not kept.", path, text );
		// also where no listener and no console echo shows it
		const VSharedArray<char> line = fileFailure.ToUtf8();
		fprintf( stderr, "%s\n", line.Get() != nullptr ? line.Get() : "" );
		Write( 3, fileFailure );
	}
}

void VLogManager::OpenThreadLogWithoutFile() {
	VMutexLock hold( lock );
	const uint64_t threadId = CallingThreadId();
	if ( !FindThreadLog( threadId ).IsValid() ) {
		VStrongRef<VLogFile> log;
		log.Reset( new VLogFile( nullptr ) );
		threadLogs.Insert( threadId, log );
	}
}

void VLogManager::CloseThreadLog() {
	VMutexLock hold( lock );
	const uint64_t threadId = CallingThreadId();
	threadLogs.Remove( threadId );
}

bool VLogManager::HasThreadLog() {
	VMutexLock hold( lock );
	return FindThreadLog( CallingThreadId() ).IsValid();
}

void VLogManager::Write( uint8_t level, const VString &text ) {
	if ( text.GetLength() == 0 ) {
		return;
	}
	VMutexLock hold( lock );
	VStrongRef<VLogFile> log = FindThreadLog( CallingThreadId() );
	if ( !log.IsValid() ) {
		return;
	}
	if ( FILE *file = log->GetFile() ) {
		WriteRecord( file, level, text );
		if ( level == 3 ) {
			fflush( file );
		}
	}
	if ( !inListeners ) {
		inListeners = true;
		for ( auto *node = listeners.GetFirst(); node != nullptr; node = node->next ) {
			node->value->OnLog( level, text );
		}
		inListeners = false;
	}
	log.Release();
	const bool echo = consoleEcho;
	hold.Release();
	// the echo runs outside the lock, so console lines of two threads may swap places
	if ( echo ) {
		const VSharedArray<char> utf8 = text.ToUtf8();
		const char *bytes = utf8.Get();
		WriteConsoleLineUtf8( bytes, bytes != nullptr ? strlen( bytes ) : 0 );
	}
}

void VLogManager::AddRedirect( VLogRedirect *listener ) {
	VMutexLock hold( lock );
	listeners.PushBack( listener );
	if ( fileFailure.GetLength() != 0 && !inListeners ) {
		inListeners = true;
		listener->OnLog( 3, fileFailure );
		inListeners = false;
	}
}

void VLogManager::RemoveRedirect( VLogRedirect *listener ) {
	VMutexLock hold( lock );
	listeners.Remove( listener );
}

void VLogManager::SetConsoleEcho( bool echo ) {
	VMutexLock hold( lock );
	consoleEcho = echo;
}

} // namespace VGE
