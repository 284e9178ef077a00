#pragma once
// Strong counted reference: keeps its target alive. Two references denote the same target
// exactly when they share a count block; their object pointers may differ by base class.
#include <type_traits>
#include <utility>

#include "vcore/refs/vrefcountblock.h"

namespace VGE {

template <typename T>
class VWeakRef;
template <typename T>
class VTracker;

// clang-format off
template <typename T>
class VStrongRef {
public:
	using Element = std::remove_extent_t<T>;   // T[] holds an array, freed with the array release

							VStrongRef() = default;
	explicit				VStrongRef( Element *target );              // takes ownership, as Reset
							VStrongRef( const VStrongRef &other );
							VStrongRef( VStrongRef &&other ) noexcept;
	template <typename U>	explicit( !std::is_convertible_v<typename VStrongRef<U>::Element *, Element *> )
							VStrongRef( const VStrongRef<U> &other );   // static upcast, or dynamic cast (empty when unsuitable)
							~VStrongRef();

	VStrongRef &			operator=( const VStrongRef &other );
	VStrongRef &			operator=( VStrongRef &&other ) noexcept;
	template <typename U>
	VStrongRef &			AssignCast( const VStrongRef<U> &other );   // Release, then as the converting constructor

	void					Release();                                  // drops this reference; the last one destroys the target
	void					Reset( Element *target );                   // Release, then own a new target (null: stay empty)
	void					TakeFrom( VStrongRef &source );             // moves source's reference here; source ends empty

	Element *				Get() const;                                // the target, or null when empty
	Element *				operator->() const;
	Element &				operator*() const;
	bool					IsValid() const;                            // both pointers set
	explicit				operator bool() const;
	VRefCountBlock *		GetCounts() const;                          // the identity of the target

	static VStrongRef		Null();                                     // a copy of the process-wide empty reference

	template <typename U>
	bool					operator==( const VStrongRef<U> &other ) const; // same count block
	template <typename U>
	bool					operator==( const VWeakRef<U> &other ) const;

	// Adopts a strong unit the caller already added to counts (used by weak-reference locks).
	static VStrongRef		Adopt( Element *target, VRefCountBlock *counts );

private:
	void					Swap( VStrongRef &other ) noexcept;

	template <typename U> friend class VStrongRef;
	template <typename U> friend class VWeakRef;

	static void				DestroyTarget( Element *target, bool shared );

	Element *				object = nullptr;
	VRefCountBlock *		counts = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
VStrongRef<T>::VStrongRef( Element *target ) {
	Reset( target );
}

template <typename T>
VStrongRef<T>::VStrongRef( const VStrongRef &other ) : object( other.object ), counts( other.counts ) {
	if ( counts != nullptr ) {
		counts->AddStrong();
	}
}

template <typename T>
VStrongRef<T>::VStrongRef( VStrongRef &&other ) noexcept : object( other.object ), counts( other.counts ) {
	other.object = nullptr;
	other.counts = nullptr;
}

// An upcast converts statically and keeps the count block only when the converted pointer is
// set; any other conversion is a dynamic cast that leaves the result empty and the source
// untouched when the target is of another class.
template <typename T>
template <typename U>
VStrongRef<T>::VStrongRef( const VStrongRef<U> &other ) {
	Element *converted = nullptr;
	if constexpr ( std::is_convertible_v<typename VStrongRef<U>::Element *, Element *> ) {
		converted = other.object;
	} else {
		converted = other.object != nullptr ? dynamic_cast<Element *>( other.object ) : nullptr;
	}
	if ( converted != nullptr && other.counts != nullptr ) {
		object = converted;
		counts = other.counts;
		counts->AddStrong();
	}
}

// An empty reference ends without a call: arrays of slots are mostly empty.
template <typename T>
VStrongRef<T>::~VStrongRef() {
	if ( counts != nullptr ) {
		Release();
	}
}

// Copy and swap: the new unit is taken before the old one is dropped, so assigning a reference
// to its own target never lets a count touch 0 on the way.
template <typename T>
VStrongRef<T> &VStrongRef<T>::operator=( const VStrongRef &other ) {
	VStrongRef copy( other );
	Swap( copy );
	return *this;
}

template <typename T>
VStrongRef<T> &VStrongRef<T>::operator=( VStrongRef &&other ) noexcept {
	VStrongRef taken( std::move( other ) );
	Swap( taken );
	return *this;
}

template <typename T>
void VStrongRef<T>::Swap( VStrongRef &other ) noexcept {
	std::swap( object, other.object );
	std::swap( counts, other.counts );
}

template <typename T>
template <typename U>
VStrongRef<T> &VStrongRef<T>::AssignCast( const VStrongRef<U> &other ) {
	VStrongRef converted( other );
	*this = std::move( converted );
	return *this;
}

// A block of its own can be freed before the target's destructor runs; a tracked target keeps
// it alive through its own weak self-reference until its destructor releases that. A shared
// block holds the target's memory: the destructor runs first, then the block's weak unit goes.
template <typename T>
void VStrongRef<T>::Release() {
	Element *target = object;
	VRefCountBlock *block = counts;
	object = nullptr;
	counts = nullptr;
	if ( block == nullptr ) {
		return;
	}
	const bool shared = block->IsShared();
	if ( block->ReleaseStrong() ) {
		if ( target != nullptr ) {
			DestroyTarget( target, shared );
		}
		if ( shared ) {
			block->ReleaseWeak();
		}
	}
}

// A pointer is handed to Reset exactly once, right after it is made: a second Reset of the same
// object would create a second, independent count block.
// A tracked target made by MakeWithCounts already has its shared block: the first reference
// adopts it instead of making one.
template <typename T>
void VStrongRef<T>::Reset( Element *target ) {
	Release();
	if ( target == nullptr ) {
		return;
	}
	if constexpr ( requires { typename Element::VTrackedType; } ) {
		using Tracked = typename Element::VTrackedType;
		VRefCountBlock *made = static_cast<VTracker<Tracked> *>( target )->GetSelfWeakRef().GetCounts();
		if ( made != nullptr && made->TakeFirstOwner() ) {
			object = target;
			counts = made;
			return;
		}
	}
	VRefCountBlock *block = VRefCountBlock::Create();
	if ( block == nullptr ) {
		// nobody else can own the target yet, so it would only leak
		DestroyTarget( target, false );
		return;
	}
	object = target;
	counts = block;
	if constexpr ( requires { typename Element::VTrackedType; } ) {
		using Tracked = typename Element::VTrackedType;
		static_cast<VTracker<Tracked> *>( target )->AttachTracker( static_cast<Tracked *>( target ), block );
	}
}

template <typename T>
void VStrongRef<T>::TakeFrom( VStrongRef &source ) {
	if ( this != &source ) {
		*this = std::move( source );
	}
}

template <typename T>
typename VStrongRef<T>::Element *VStrongRef<T>::Get() const {
	return counts != nullptr ? object : nullptr;
}

template <typename T>
typename VStrongRef<T>::Element *VStrongRef<T>::operator->() const {
	return object;
}

template <typename T>
typename VStrongRef<T>::Element &VStrongRef<T>::operator*() const {
	return *object;
}

template <typename T>
bool VStrongRef<T>::IsValid() const {
	return counts != nullptr && object != nullptr;
}

template <typename T>
VStrongRef<T>::operator bool() const {
	return IsValid();
}

template <typename T>
VRefCountBlock *VStrongRef<T>::GetCounts() const {
	return counts;
}

template <typename T>
VStrongRef<T> VStrongRef<T>::Null() {
	static const VStrongRef empty;
	return empty;
}

template <typename T>
template <typename U>
bool VStrongRef<T>::operator==( const VStrongRef<U> &other ) const {
	return counts == other.GetCounts();
}

template <typename T>
template <typename U>
bool VStrongRef<T>::operator==( const VWeakRef<U> &other ) const {
	return counts == other.GetCounts();
}

template <typename T>
VStrongRef<T> VStrongRef<T>::Adopt( Element *target, VRefCountBlock *counts ) {
	VStrongRef result;
	result.object = target;
	result.counts = counts;
	return result;
}

// Engine objects have virtual destructors, so the whole most-derived object goes whatever
// base T names; records are destroyed by their own destructor; arrays by the array release.
// A target in a shared allocation is only destroyed: its memory goes with the block.
template <typename T>
void VStrongRef<T>::DestroyTarget( Element *target, bool shared ) {
	if constexpr ( std::is_array_v<T> ) {
		delete[] target;
	} else if ( shared ) {
		target->~Element();
	} else {
		delete target;
	}
}

} // namespace VGE

#include "vcore/refs/vtracker.h"
#include "vcore/refs/vweakref.h"
