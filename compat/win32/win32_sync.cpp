/*
 * Builds critical sections on recursive pthread mutexes; a section must be initialized before it
 * is entered and deleted only when no thread holds it.
 */
#include "compat/win32/win32_sync.h"

void InitializeCriticalSection( CRITICAL_SECTION *section ) {
	pthread_mutexattr_init( &section->attributes );
	pthread_mutexattr_settype( &section->attributes, PTHREAD_MUTEX_RECURSIVE );
	pthread_mutex_init( &section->mutex, &section->attributes );
}

void DeleteCriticalSection( CRITICAL_SECTION *section ) {
	pthread_mutex_destroy( &section->mutex );
	pthread_mutexattr_destroy( &section->attributes );
}

void EnterCriticalSection( CRITICAL_SECTION *section ) {
	pthread_mutex_lock( &section->mutex );
}

// Fails at once when another thread holds the section; the holder itself succeeds and then owes
// one more leave.
bool TryEnterCriticalSection( CRITICAL_SECTION *section ) {
	return pthread_mutex_trylock( &section->mutex ) == 0;
}

void LeaveCriticalSection( CRITICAL_SECTION *section ) {
	pthread_mutex_unlock( &section->mutex );
}
