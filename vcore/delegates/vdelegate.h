#pragma once
// The engine's type-erased callable, one type per call signature: a shared functor (a binder
// or a bound call, see vbinder.h and vboundcall.h) and the invoker that knows its type.
// Copying shares the functor; building one costs two allocations, calling one indirect call.
#include <cassert>
#include <type_traits>
#include <utility>

#include "vcore/delegates/vbinder.h"
#include "vcore/delegates/vfunctorref.h"

namespace VGE {

template <typename Signature = void()>
class VDelegate;

template <typename R, typename... Args>
class VDelegate<R( Args... )> : public VFunctorRef {
public:
	using Result = R;
	using Invoker = R ( * )( void *functor, Args... args );

	VDelegate() = default; // empty: not set
	template <typename F, typename = std::enable_if_t<!std::is_base_of_v<VFunctorRef, std::decay_t<F>>>>
	VDelegate( F binder );						   // clones the binder into a new functor
	VDelegate( const VDelegate &other ) = default; // shares the functor
	VDelegate( VDelegate &&other ) noexcept;
	VDelegate &operator=( const VDelegate &other );
	VDelegate &operator=( VDelegate &&other ) noexcept;
	template <typename F, typename = std::enable_if_t<!std::is_base_of_v<VFunctorRef, std::decay_t<F>>>>
	VDelegate &operator=( F binder ); // releases the old functor, clones the binder

	R operator()( Args... args ) const; // not allowed on a delegate that is not set
	bool IsSet() const;					// functor and invoker present
	Invoker GetInvoker() const;
	bool IsSameAs( const VDelegate &other ) const; // a copy of the same delegate (same functor and invoker)
	void TakeFrom( VDelegate &source );			   // moves source here; source ends empty

	static VDelegate FromFunction( R ( *function )( Args... ) );
	template <typename C, typename M>
	static VDelegate FromMethod( M method, VSpecialTrackedRef<C> window ); // a member of a window; skipped once it is gone

	template <typename F>
	static void *CloneFunctor( const void *functor );
	template <typename F>
	static void DestroyFunctor( void *functor );

private:
	template <typename F>
	static R Invoke( void *functor, Args... args );

	Invoker invoke = nullptr;
};

// ---------------------------------------------------------------------------------------------

template <typename R, typename... Args>
template <typename F, typename>
VDelegate<R( Args... )>::VDelegate( F binder ) {
	invoke = &Invoke<F>;
	MakeFrom( &binder, &CloneFunctor<F>, &DestroyFunctor<F> );
}

template <typename R, typename... Args>
VDelegate<R( Args... )>::VDelegate( VDelegate &&other ) noexcept : VFunctorRef( std::move( other ) ), invoke( other.invoke ) {
	other.invoke = nullptr;
}

template <typename R, typename... Args>
VDelegate<R( Args... )> &VDelegate<R( Args... )>::operator=( const VDelegate &other ) {
	if ( this != &other ) {
		VFunctorRef::operator=( other );
		invoke = other.invoke;
	}
	return *this;
}

template <typename R, typename... Args>
VDelegate<R( Args... )> &VDelegate<R( Args... )>::operator=( VDelegate &&other ) noexcept {
	if ( this != &other ) {
		VFunctorRef::operator=( std::move( other ) );
		invoke = other.invoke;
		other.invoke = nullptr;
	}
	return *this;
}

template <typename R, typename... Args>
template <typename F, typename>
VDelegate<R( Args... )> &VDelegate<R( Args... )>::operator=( F binder ) {
	invoke = &Invoke<F>;
	MakeFrom( &binder, &CloneFunctor<F>, &DestroyFunctor<F> );
	return *this;
}

template <typename R, typename... Args>
R VDelegate<R( Args... )>::operator()( Args... args ) const {
	assert( IsSet() );
	return invoke( GetFunctor(), std::forward<Args>( args )... );
}

template <typename R, typename... Args>
bool VDelegate<R( Args... )>::IsSet() const {
	return GetFunctor() != nullptr && invoke != nullptr;
}

template <typename R, typename... Args>
typename VDelegate<R( Args... )>::Invoker VDelegate<R( Args... )>::GetInvoker() const {
	return invoke;
}

template <typename R, typename... Args>
bool VDelegate<R( Args... )>::IsSameAs( const VDelegate &other ) const {
	return GetFunctor() == other.GetFunctor() && invoke == other.invoke;
}

template <typename R, typename... Args>
void VDelegate<R( Args... )>::TakeFrom( VDelegate &source ) {
	*this = std::move( source );
}

template <typename R, typename... Args>
VDelegate<R( Args... )> VDelegate<R( Args... )>::FromFunction( R ( *function )( Args... ) ) {
	return VDelegate( function );
}

template <typename R, typename... Args>
template <typename C, typename M>
VDelegate<R( Args... )> VDelegate<R( Args... )>::FromMethod( M method, VSpecialTrackedRef<C> window ) {
	return VDelegate( VBindWindow( method, std::move( window ) ) );
}

template <typename R, typename... Args>
template <typename F>
void *VDelegate<R( Args... )>::CloneFunctor( const void *functor ) {
	return new ( std::nothrow ) F( *static_cast<const F *>( functor ) );
}

template <typename R, typename... Args>
template <typename F>
void VDelegate<R( Args... )>::DestroyFunctor( void *functor ) {
	delete static_cast<F *>( functor );
}

template <typename R, typename... Args>
template <typename F>
R VDelegate<R( Args... )>::Invoke( void *functor, Args... args ) {
	if constexpr ( std::is_void_v<R> ) {
		( *static_cast<F *>( functor ) )( std::forward<Args>( args )... );
	} else {
		return static_cast<R>( ( *static_cast<F *>( functor ) )( std::forward<Args>( args )... ) );
	}
}

} // namespace VGE
