#pragma once
// The counted holder of a delegate's functor. Copies share the functor (never clone it); the
// last release destroys it. All fields are fixed when the functor is made.
#include "vcore/refs/vrefcountblock.h"

namespace VGE {

// clang-format off
class VFunctorRef {
public:
	using CloneFn   = void *( * )( const void *functor );   // a heap copy, or null when memory ran out
	using DestroyFn = void ( * )( void *functor );          // releases the functor's members and frees it

							VFunctorRef() = default;
							VFunctorRef( const VFunctorRef &other );   // shares the functor
							VFunctorRef( VFunctorRef &&other ) noexcept;
							~VFunctorRef();
	VFunctorRef &			operator=( const VFunctorRef &other );     // releases the old share, shares the new functor
	VFunctorRef &			operator=( VFunctorRef &&other ) noexcept;

	void					Release();                                 // the last share destroys the functor
	void *					GetFunctor() const;
	VRefCountBlock *		GetCounts() const;                         // the functor's strong count = delegates sharing it

protected:
	// Clones a functor into a new share: {clone, destroy} of its type, a new functor, a new
	// count block {1, 1}. When either allocation fails the holder keeps only clone and destroy.
	void					MakeFrom( const void *prototype, CloneFn cloneFn, DestroyFn destroyFn );

private:
	void					Swap( VFunctorRef &other ) noexcept;

	VRefCountBlock *		counts = nullptr;
	void *					functor = nullptr;
	CloneFn					clone = nullptr;
	DestroyFn				destroy = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

inline VFunctorRef::VFunctorRef( const VFunctorRef &other )
	: counts( other.counts ), functor( other.functor ), clone( other.clone ), destroy( other.destroy ) {
	if ( counts != nullptr ) {
		counts->AddStrong();
	}
}

inline VFunctorRef::VFunctorRef( VFunctorRef &&other ) noexcept {
	Swap( other );
}

inline VFunctorRef::~VFunctorRef() {
	Release();
}

inline VFunctorRef &VFunctorRef::operator=( const VFunctorRef &other ) {
	if ( this != &other ) {
		VFunctorRef copy( other );
		Release();
		Swap( copy );
	}
	return *this;
}

inline VFunctorRef &VFunctorRef::operator=( VFunctorRef &&other ) noexcept {
	if ( this != &other ) {
		Release();
		Swap( other );
	}
	return *this;
}

// The count block is freed right before the functor is destroyed.
inline void VFunctorRef::Release() {
	void *target = functor;
	VRefCountBlock *block = counts;
	DestroyFn destroyFn = destroy;
	counts = nullptr;
	functor = nullptr;
	clone = nullptr;
	destroy = nullptr;
	if ( destroyFn == nullptr || target == nullptr ) {
		return;
	}
	if ( block == nullptr || block->ReleaseStrong() ) {
		destroyFn( target );
	}
}

inline void *VFunctorRef::GetFunctor() const {
	return functor;
}

inline VRefCountBlock *VFunctorRef::GetCounts() const {
	return counts;
}

inline void VFunctorRef::MakeFrom( const void *prototype, CloneFn cloneFn, DestroyFn destroyFn ) {
	Release();
	clone = cloneFn;
	destroy = destroyFn;
	void *made = clone( prototype );
	if ( made == nullptr ) {
		return;
	}
	VRefCountBlock *block = VRefCountBlock::Create();
	if ( block == nullptr ) {
		destroy( made );
		return;
	}
	functor = made;
	counts = block;
}

inline void VFunctorRef::Swap( VFunctorRef &other ) noexcept {
	VRefCountBlock *c = counts;
	void *f = functor;
	CloneFn cl = clone;
	DestroyFn d = destroy;
	counts = other.counts;
	functor = other.functor;
	clone = other.clone;
	destroy = other.destroy;
	other.counts = c;
	other.functor = f;
	other.clone = cl;
	other.destroy = d;
}

} // namespace VGE
