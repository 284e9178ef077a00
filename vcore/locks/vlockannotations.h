#pragma once
// The engine's locks are built on atomics, which the thread sanitizer reads as no more than
// ordered memory: without a word from the lock it sees no hold, so it can neither report two
// locks taken in opposite orders nor name the holds in a race report. In builds with the
// sanitizer these macros tell it of every lock, release and destruction, and keep it from
// judging the lock's own atomics; in every other build they are empty. Construction needs no
// note (the sanitizer makes its record at the first hold), so the constructors stay constexpr.
#if defined( __SANITIZE_THREAD__ )
#define VELMOR_TSAN_LOCKS 1
#elif defined( __has_feature )
#if __has_feature( thread_sanitizer )
#define VELMOR_TSAN_LOCKS 1
#endif
#endif

#if defined( VELMOR_TSAN_LOCKS )
#include <sanitizer/tsan_interface.h>

#define VELMOR_LOCK_DESTROYED( lock ) __tsan_mutex_destroy( lock, 0 )
#define VELMOR_LOCK_TAKING( lock, flags ) __tsan_mutex_pre_lock( lock, flags )
#define VELMOR_LOCK_TAKEN( lock, flags ) __tsan_mutex_post_lock( lock, flags, 0 )
#define VELMOR_LOCK_RELEASING( lock, flags ) __tsan_mutex_pre_unlock( lock, flags )
#define VELMOR_LOCK_RELEASED( lock, flags ) __tsan_mutex_post_unlock( lock, flags )
#define VELMOR_LOCK_READ __tsan_mutex_read_lock
#define VELMOR_LOCK_TRY __tsan_mutex_try_lock
#define VELMOR_LOCK_TRY_FAILED ( __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed )
#else
#define VELMOR_LOCK_DESTROYED( lock )
#define VELMOR_LOCK_TAKING( lock, flags )
#define VELMOR_LOCK_TAKEN( lock, flags )
#define VELMOR_LOCK_RELEASING( lock, flags )
#define VELMOR_LOCK_RELEASED( lock, flags )
#endif
