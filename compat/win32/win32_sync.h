/*
 * Holds the lock type, a pthread mutex with its attributes, and defines the interlocked operations
 * inline on the compiler's __atomic builtins. Increment and decrement hand back the value after
 * the change, while the exchanges and compare-exchanges hand back the value before it. The atomic
 * operations need no setup, unlike a critical section.
 */
#pragma once
// Recursive critical sections and interlocked operations. Every interlocked operation is
// sequentially consistent and returns what the Windows call of the same name returns.
#include <cstdint>
#include <pthread.h>

// Must stay at one address while in use: a copied pthread mutex is not a usable lock.
struct CRITICAL_SECTION {
	pthread_mutex_t mutex;
	// Filled at initialization and kept until DeleteCriticalSection destroys it after the mutex.
	pthread_mutexattr_t attributes;
};

// clang-format off
void InitializeCriticalSection( CRITICAL_SECTION *section );    // recursive: the holder may enter again
// clang-format on
void DeleteCriticalSection( CRITICAL_SECTION *section );
// clang-format off
void EnterCriticalSection( CRITICAL_SECTION *section );          // blocks until held
bool TryEnterCriticalSection( CRITICAL_SECTION *section );       // true when now held
void LeaveCriticalSection( CRITICAL_SECTION *section );          // once for every enter

inline int32_t InterlockedIncrement( volatile int32_t *value );                               // new value
inline int32_t InterlockedDecrement( volatile int32_t *value );                               // new value
inline int32_t InterlockedExchange( volatile int32_t *value, int32_t newValue );              // old value
inline int32_t InterlockedExchangeAdd( volatile int32_t *value, int32_t add );                // old value
// clang-format on
inline int32_t InterlockedCompareExchange( volatile int32_t *value, int32_t newValue, int32_t comparand ); // old value
// The 64-bit forms follow the 32-bit ones: new value from increment and decrement, old value from
// the rest.
inline int64_t InterlockedIncrement64( volatile int64_t *value );
inline int64_t InterlockedDecrement64( volatile int64_t *value );
inline int64_t InterlockedExchange64( volatile int64_t *value, int64_t newValue );
inline int64_t InterlockedExchangeAdd64( volatile int64_t *value, int64_t add );
inline int64_t InterlockedCompareExchange64( volatile int64_t *value, int64_t newValue, int64_t comparand );
// clang-format off
template <typename T> inline T *InterlockedExchangePointer( T *volatile *target, T *newValue );  // old pointer
// clang-format on
template <typename T>
inline T *InterlockedCompareExchangePointer( T *volatile *target, T *newValue, T *comparand );

// ---------------------------------------------------------------------------------------------

inline int32_t InterlockedIncrement( volatile int32_t *value ) {
	// The result belongs to this call's own step, so two threads raising 0 get 1 and 2, never the
	// same number. Overflow wraps round to the lowest value.
	return __atomic_add_fetch( value, 1, __ATOMIC_SEQ_CST );
}

inline int32_t InterlockedDecrement( volatile int32_t *value ) {
	// When several threads count down to zero, just one of them gets 0 back, so the result, not a
	// second read of the value, must decide who acts on it.
	return __atomic_sub_fetch( value, 1, __ATOMIC_SEQ_CST );
}

inline int32_t InterlockedExchange( volatile int32_t *value, int32_t newValue ) {
	return __atomic_exchange_n( value, newValue, __ATOMIC_SEQ_CST );
}

inline int32_t InterlockedExchangeAdd( volatile int32_t *value, int32_t add ) {
	// With 5 stored and 3 to add, 8 is stored and 5 returned.
	return __atomic_fetch_add( value, add, __ATOMIC_SEQ_CST );
}

inline int32_t InterlockedCompareExchange( volatile int32_t *value, int32_t newValue, int32_t comparand ) {
	// On a mismatch the builtin writes the value it found into comparand; on a match comparand
	// already equals the old value, so returning it is right both ways. With comparand 5 and
	// newValue 9, a stored 5 becomes 9 and 5 is returned; a stored 7 stays and 7 is returned. The
	// false asks for the strong form: a weak one may fail on equal values, and the caller would
	// take that for success.
	__atomic_compare_exchange_n( value, &comparand, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST );
	return comparand;
}

inline int64_t InterlockedIncrement64( volatile int64_t *value ) {
	return __atomic_add_fetch( value, 1, __ATOMIC_SEQ_CST );
}

inline int64_t InterlockedDecrement64( volatile int64_t *value ) {
	return __atomic_sub_fetch( value, 1, __ATOMIC_SEQ_CST );
}

inline int64_t InterlockedExchange64( volatile int64_t *value, int64_t newValue ) {
	return __atomic_exchange_n( value, newValue, __ATOMIC_SEQ_CST );
}

inline int64_t InterlockedExchangeAdd64( volatile int64_t *value, int64_t add ) {
	return __atomic_fetch_add( value, add, __ATOMIC_SEQ_CST );
}

inline int64_t InterlockedCompareExchange64( volatile int64_t *value, int64_t newValue, int64_t comparand ) {
	// Strong form here too, since callers detect success by comparing the result with their
	// comparand.
	__atomic_compare_exchange_n( value, &comparand, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST );
	return comparand;
}

template <typename T>
inline T *InterlockedExchangePointer( T *volatile *target, T *newValue ) {
	return __atomic_exchange_n( target, newValue, __ATOMIC_SEQ_CST );
}

template <typename T>
inline T *InterlockedCompareExchangePointer( T *volatile *target, T *newValue, T *comparand ) {
	// Compares the addresses alone, not what they point to.
	__atomic_compare_exchange_n( target, &comparand, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST );
	return comparand;
}
