#pragma once
// Weak counted reference: keeps only the count block alive; Lock turns it into a strong
// reference while the target still lives.
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
template <typename T>
class VWeakRef {
public:
	using Element = std::remove_extent_t<T>;

							VWeakRef() = default;
							VWeakRef( const VWeakRef &other );
							VWeakRef( VWeakRef &&other ) noexcept;
	template <typename U>	explicit( !std::is_convertible_v<typename VStrongRef<U>::Element *, Element *> )
							VWeakRef( const VStrongRef<U> &other );     // static upcast, or dynamic cast of a live target
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<typename VWeakRef<U>::Element *, Element *>>>
							VWeakRef( const VWeakRef<U> &other );       // upcast; keeps the identity even of a dead target
							~VWeakRef();

	VWeakRef &				operator=( const VWeakRef &other );
	VWeakRef &				operator=( VWeakRef &&other ) noexcept;
	void					MoveFrom( VWeakRef &source );               // assignment, then source released and cleared
	void					Release();                                  // drops the weak unit; the last one frees the block

	bool					Lock( VStrongRef<T> &out ) const;           // out owns the target, or is empty once it died
	VStrongRef<T>			Lock() const;
	static VStrongRef<T> &	LockInto( const VWeakRef &weak, VStrongRef<T> &out ); // Lock, returning out for use in an expression
	bool					IsExpired() const;                          // no strong reference left (or empty)
	VRefCountBlock *		GetCounts() const;                          // the identity of the target
	Element *				GetUnsafe() const;                          // the pointer as last seen; never use it without Lock

	static VWeakRef			GetFrom( const VWeakRef &stored );          // a copy of a stored reference

	template <typename U>
	bool					operator==( const VWeakRef<U> &other ) const;  // same count block
	template <typename U>
	bool					operator==( const VStrongRef<U> &other ) const;

private:
	void					Swap( VWeakRef &other ) noexcept;

	template <typename U> friend class VWeakRef;
	template <typename U> friend class VTracker;

	void					Assign( Element *target, VRefCountBlock *block ); // adds a weak unit

	Element *				object = nullptr;
	VRefCountBlock *		counts = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
VWeakRef<T>::VWeakRef( const VWeakRef &other ) {
	Assign( other.object, other.counts );
}

template <typename T>
VWeakRef<T>::VWeakRef( VWeakRef &&other ) noexcept : object( other.object ), counts( other.counts ) {
	other.object = nullptr;
	other.counts = nullptr;
}

template <typename T>
template <typename U>
VWeakRef<T>::VWeakRef( const VStrongRef<U> &other ) {
	Element *converted = nullptr;
	if constexpr ( std::is_convertible_v<typename VStrongRef<U>::Element *, Element *> ) {
		converted = other.Get();
	} else {
		converted = other.Get() != nullptr ? dynamic_cast<Element *>( other.Get() ) : nullptr;
	}
	if ( converted != nullptr ) {
		Assign( converted, other.GetCounts() );
	}
}

// Converting the pointer of a dead target may read its freed memory (a virtual base is found
// through the object), so the pointer is converted only while a lock holds the target.
template <typename T>
template <typename U, typename>
VWeakRef<T>::VWeakRef( const VWeakRef<U> &other ) {
	if ( other.counts == nullptr ) {
		return;
	}
	VStrongRef<U> alive = other.Lock();
	Assign( alive.IsValid() ? static_cast<Element *>( alive.Get() ) : nullptr, other.counts );
}

template <typename T>
VWeakRef<T>::~VWeakRef() {
	if ( counts != nullptr ) {
		Release();
	}
}

// Copy and swap: the new unit is taken before the old one is dropped, so assigning a reference
// to its own target never lets a count touch 0 on the way.
template <typename T>
VWeakRef<T> &VWeakRef<T>::operator=( const VWeakRef &other ) {
	VWeakRef copy( other );
	Swap( copy );
	return *this;
}

template <typename T>
VWeakRef<T> &VWeakRef<T>::operator=( VWeakRef &&other ) noexcept {
	VWeakRef taken( std::move( other ) );
	Swap( taken );
	return *this;
}

template <typename T>
void VWeakRef<T>::Swap( VWeakRef &other ) noexcept {
	std::swap( object, other.object );
	std::swap( counts, other.counts );
}

template <typename T>
void VWeakRef<T>::MoveFrom( VWeakRef &source ) {
	*this = std::move( source );
}

template <typename T>
void VWeakRef<T>::Release() {
	VRefCountBlock *block = counts;
	object = nullptr;
	counts = nullptr;
	if ( block != nullptr ) {
		block->ReleaseWeak();
	}
}

template <typename T>
bool VWeakRef<T>::Lock( VStrongRef<T> &out ) const {
	if ( counts == nullptr || object == nullptr || !counts->TryAddStrong() ) {
		out.Release();
		return false;
	}
	out = VStrongRef<T>::Adopt( object, counts );
	return true;
}

template <typename T>
VStrongRef<T> VWeakRef<T>::Lock() const {
	VStrongRef<T> result;
	Lock( result );
	return result;
}

template <typename T>
VStrongRef<T> &VWeakRef<T>::LockInto( const VWeakRef &weak, VStrongRef<T> &out ) {
	weak.Lock( out );
	return out;
}

template <typename T>
bool VWeakRef<T>::IsExpired() const {
	return counts == nullptr || counts->GetStrong() == 0;
}

template <typename T>
VRefCountBlock *VWeakRef<T>::GetCounts() const {
	return counts;
}

template <typename T>
typename VWeakRef<T>::Element *VWeakRef<T>::GetUnsafe() const {
	return object;
}

template <typename T>
VWeakRef<T> VWeakRef<T>::GetFrom( const VWeakRef &stored ) {
	return stored;
}

template <typename T>
template <typename U>
bool VWeakRef<T>::operator==( const VWeakRef<U> &other ) const {
	return counts == other.GetCounts();
}

template <typename T>
template <typename U>
bool VWeakRef<T>::operator==( const VStrongRef<U> &other ) const {
	return counts == other.GetCounts();
}

template <typename T>
void VWeakRef<T>::Assign( Element *target, VRefCountBlock *block ) {
	object = target;
	counts = block;
	if ( counts != nullptr ) {
		counts->AddWeak();
	}
}

} // namespace VGE
