#pragma once
// Base that keeps an object's weak reference to itself, so that code holding a plain pointer
// can make a strong reference (GetSelfRef) without creating a second count block.
#include <cassert>
#include <new>
#include <utility>

#include "vcore/refs/vweakref.h"

namespace VGE {

template <typename T>
class VTracker {
public:
	using VTrackedType = T; // how VStrongRef::Reset finds this base

	VTracker() = default;
	VTracker( const VTracker & ) {} // a copy is a new object: not yet owned
	VTracker &operator=( const VTracker & ) { return *this; }
	~VTracker() = default; // releases selfRef

	// clang-format off
	void					AttachTracker( T *self, VRefCountBlock *counts ); // called by the first VStrongRef::Reset
	VStrongRef<T>			LockSelf() const;                         // empty before ownership and once dying
	template <typename R>
	VStrongRef<R>			LockSelfAs( R *self ) const;              // LockSelf typed by self, this object as R: no cast
	const VWeakRef<T> &		GetSelfWeakRef() const;

private:
	VWeakRef<T>				selfRef;
};

// A strong reference of class R to an object known by plain pointer; empty when no strong
// reference owns it yet, when its last one is gone, or when it is not an R.
template <typename R, typename X>
VStrongRef<R>				GetSelfRef( X *object );

// Builds a tracked C and its count block in one arena allocation (for objects made by the
// hundred thousand); the first VStrongRef made from the pointer owns it. Null when out of
// memory. The pointer must go to a VStrongRef, never to delete.
template <typename C, typename... Args>
C *							MakeWithCounts( Args &&...args );
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename C, typename... Args>
C *MakeWithCounts( Args &&...args ) {
	static_assert( alignof( C ) <= VObjectArena::kGranule, "the arena aligns to its granule" );
	void *memory = VRefCountBlock::CreateShared( sizeof( C ) );
	if ( memory == nullptr ) {
		return nullptr;
	}
	C *object = new ( memory ) C( std::forward<Args>( args )... );
	using Tracked = typename C::VTrackedType;
	static_cast<VTracker<Tracked> *>( object )->AttachTracker( static_cast<Tracked *>( object ), VRefCountBlock::OfShared( memory ) );
	return object;
}

template <typename T>
void VTracker<T>::AttachTracker( T *self, VRefCountBlock *counts ) {
	selfRef.Release();
	selfRef.Assign( self, counts );
}

template <typename T>
VStrongRef<T> VTracker<T>::LockSelf() const {
	return selfRef.Lock();
}

// The caller already holds this object as an R (its own this), so the reference shares the
// self-reference's count block without the dynamic cast a converted LockSelf would make.
template <typename T>
template <typename R>
VStrongRef<R> VTracker<T>::LockSelfAs( R *self ) const {
	VRefCountBlock *counts = selfRef.counts;
	if ( self == nullptr || counts == nullptr || selfRef.object == nullptr || !counts->TryAddStrong() ) {
		return VStrongRef<R>();
	}
	assert( static_cast<T *>( self ) == selfRef.object );
	return VStrongRef<R>::Adopt( self, counts );
}

template <typename T>
const VWeakRef<T> &VTracker<T>::GetSelfWeakRef() const {
	return selfRef;
}

template <typename R, typename X>
VStrongRef<R> GetSelfRef( X *object ) {
	if ( object == nullptr ) {
		return VStrongRef<R>();
	}
	using Tracked = typename X::VTrackedType;
	const VTracker<Tracked> *tracker = object;
	return VStrongRef<R>( tracker->LockSelf() );
}

} // namespace VGE
