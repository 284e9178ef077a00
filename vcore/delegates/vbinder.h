#pragma once
// The functors a delegate is built from. Each binds a function or a member function together
// with how it holds its target and any bound values, which come before the call's own
// arguments. Arguments are converted to the parameter types at call time, so a counted
// reference to a base class reaches a parameter of a derived class by dynamic cast (empty
// when the object is of another class).
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vcore/refs/vspecialtracked.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

// Function with optional bound values.
// clang-format off
template <typename F, typename... Bound>
class VFunctionBinder {
public:
							VFunctionBinder( F function, Bound... bound );
	template <typename... CallArgs>
	decltype( auto )		operator()( CallArgs &&...args ) const;

private:
	F						function;
	std::tuple<Bound...>	bound;
};

// Member function on a plain pointer: the object must outlive every copy of the delegate.
template <typename C, typename M, typename... Bound>
class VMethodBinder {
public:
							VMethodBinder( M method, C *object, Bound... bound );
	template <typename... CallArgs>
	decltype( auto )		operator()( CallArgs &&...args ) const;

private:
	M						method;
	C *						object;
	std::tuple<Bound...>	bound;
};

// Member function on the call's first argument, a live strong reference to the target.
template <typename M>
class VTargetMethodBinder {
public:
	explicit				VTargetMethodBinder( M method );
	template <typename Target, typename... CallArgs>
	decltype( auto )		operator()( const Target &target, CallArgs &&...args ) const;

private:
	M						method;
};

// Member function on a strongly held target: the functor keeps it alive, so the target must
// not store such a delegate itself.
template <typename C, typename M, typename... Bound>
class VStrongBinder {
public:
							VStrongBinder( M method, VStrongRef<C> target, Bound... bound );
	template <typename... CallArgs>
	decltype( auto )		operator()( CallArgs &&...args ) const;

private:
	M						method;
	VStrongRef<C>			target;
	std::tuple<Bound...>	bound;
};

// Member function on a weakly held target, locked for the length of one call; once the target
// is gone the call is skipped and yields the zero value of the result (false, 0, empty).
template <typename C, typename M, typename... Bound>
class VBinder {
public:
							VBinder( M method, VWeakRef<C> target, Bound... bound );
	template <typename... CallArgs>
	auto					operator()( CallArgs &&...args ) const;

private:
	M						method;
	VWeakRef<C>				target;
	std::tuple<Bound...>	bound;
};

// Member function on a window whose lifetime the GUI toolkit owns; skipped once it is gone.
template <typename C, typename M, typename... Bound>
class VWindowBinder {
public:
							VWindowBinder( M method, VSpecialTrackedRef<C> window, Bound... bound );
	template <typename... CallArgs>
	auto					operator()( CallArgs &&...args ) const;

private:
	M						method;
	VSpecialTrackedRef<C>	window;
	std::tuple<Bound...>	bound;
};

template <typename F, typename... Bound>
VFunctionBinder<F, Bound...>			VBindFunction( F function, Bound... bound );
template <typename C, typename M, typename... Bound>
VMethodBinder<C, M, Bound...>			VBindMethod( M method, C *object, Bound... bound );
template <typename M>
VTargetMethodBinder<M>					VBindTarget( M method );
template <typename C, typename M, typename... Bound>
VStrongBinder<C, M, Bound...>			VBindStrong( M method, VStrongRef<C> target, Bound... bound );
template <typename C, typename M, typename... Bound>
VBinder<C, M, Bound...>					VBindWeak( M method, VWeakRef<C> target, Bound... bound );
template <typename C, typename M, typename... Bound>
VWindowBinder<C, M, Bound...>			VBindWindow( M method, VSpecialTrackedRef<C> window, Bound... bound );
// clang-format on

// ---------------------------------------------------------------------------------------------

namespace detail {

template <typename F>
struct VCallableTraits;

template <typename R, typename... P>
struct VCallableTraits<R ( * )( P... )> {
	using Result = R;
	using Params = std::tuple<P...>;
};

template <typename R, typename C, typename... P>
struct VCallableTraits<R ( C::* )( P... )> {
	using Result = R;
	using Params = std::tuple<P...>;
};

template <typename R, typename C, typename... P>
struct VCallableTraits<R ( C::* )( P... ) const> {
	using Result = R;
	using Params = std::tuple<P...>;
};

// Calls f(object, all...) with every argument converted to its parameter type; bound values
// are passed as copies, so a bound counted reference keeps its own count for the call.
template <typename F, typename Object, typename Tuple, std::size_t... I>
decltype( auto ) VApplyConverted( F f, Object *object, Tuple &&all, std::index_sequence<I...> ) {
	using Params = typename VCallableTraits<F>::Params;
	if constexpr ( std::is_member_function_pointer_v<F> ) {
		return ( object->*f )( static_cast<std::tuple_element_t<I, Params>>( std::get<I>( all ) )... );
	} else {
		return f( static_cast<std::tuple_element_t<I, Params>>( std::get<I>( all ) )... );
	}
}

template <typename F, typename Object, typename BoundTuple, typename... CallArgs>
decltype( auto ) VCallWith( F f, Object *object, const BoundTuple &bound, CallArgs &&...args ) {
	auto all = std::tuple_cat( bound, std::forward_as_tuple( std::forward<CallArgs>( args )... ) );
	constexpr std::size_t count = std::tuple_size_v<typename VCallableTraits<F>::Params>;
	static_assert( std::tuple_size_v<decltype( all )> == count, "bound values and call arguments must match the parameters" );
	return VApplyConverted( f, object, all, std::make_index_sequence<count>() );
}

template <typename R>
R VZeroResult() {
	if constexpr ( !std::is_void_v<R> ) {
		return R{};
	}
}

} // namespace detail

template <typename F, typename... Bound>
VFunctionBinder<F, Bound...>::VFunctionBinder( F function, Bound... bound ) : function( function ), bound( std::move( bound )... ) {
}

template <typename F, typename... Bound>
template <typename... CallArgs>
decltype( auto ) VFunctionBinder<F, Bound...>::operator()( CallArgs &&...args ) const {
	return detail::VCallWith( function, static_cast<void *>( nullptr ), bound, std::forward<CallArgs>( args )... );
}

template <typename C, typename M, typename... Bound>
VMethodBinder<C, M, Bound...>::VMethodBinder( M method, C *object, Bound... bound )
	: method( method ), object( object ), bound( std::move( bound )... ) {
}

template <typename C, typename M, typename... Bound>
template <typename... CallArgs>
decltype( auto ) VMethodBinder<C, M, Bound...>::operator()( CallArgs &&...args ) const {
	return detail::VCallWith( method, object, bound, std::forward<CallArgs>( args )... );
}

template <typename M>
VTargetMethodBinder<M>::VTargetMethodBinder( M method ) : method( method ) {
}

template <typename M>
template <typename Target, typename... CallArgs>
decltype( auto ) VTargetMethodBinder<M>::operator()( const Target &target, CallArgs &&...args ) const {
	return detail::VCallWith( method, target.Get(), std::tuple<>(), std::forward<CallArgs>( args )... );
}

template <typename C, typename M, typename... Bound>
VStrongBinder<C, M, Bound...>::VStrongBinder( M method, VStrongRef<C> target, Bound... bound )
	: method( method ), target( std::move( target ) ), bound( std::move( bound )... ) {
}

template <typename C, typename M, typename... Bound>
template <typename... CallArgs>
decltype( auto ) VStrongBinder<C, M, Bound...>::operator()( CallArgs &&...args ) const {
	return detail::VCallWith( method, target.Get(), bound, std::forward<CallArgs>( args )... );
}

template <typename C, typename M, typename... Bound>
VBinder<C, M, Bound...>::VBinder( M method, VWeakRef<C> target, Bound... bound )
	: method( method ), target( std::move( target ) ), bound( std::move( bound )... ) {
}

// The lock keeps the target alive for exactly this call; when the target's last strong
// reference was dropped elsewhere meanwhile, the target is deleted here, after the call.
template <typename C, typename M, typename... Bound>
template <typename... CallArgs>
auto VBinder<C, M, Bound...>::operator()( CallArgs &&...args ) const {
	using R = typename detail::VCallableTraits<M>::Result;
	VStrongRef<C> locked = target.Lock();
	if ( !locked.IsValid() ) {
		return detail::VZeroResult<R>();
	}
	return static_cast<R>( detail::VCallWith( method, locked.Get(), bound, std::forward<CallArgs>( args )... ) );
}

template <typename C, typename M, typename... Bound>
VWindowBinder<C, M, Bound...>::VWindowBinder( M method, VSpecialTrackedRef<C> window, Bound... bound )
	: method( method ), window( std::move( window ) ), bound( std::move( bound )... ) {
}

template <typename C, typename M, typename... Bound>
template <typename... CallArgs>
auto VWindowBinder<C, M, Bound...>::operator()( CallArgs &&...args ) const {
	using R = typename detail::VCallableTraits<M>::Result;
	C *alive = window.GetIfAlive();
	if ( alive == nullptr ) {
		return detail::VZeroResult<R>();
	}
	return static_cast<R>( detail::VCallWith( method, alive, bound, std::forward<CallArgs>( args )... ) );
}

template <typename F, typename... Bound>
VFunctionBinder<F, Bound...> VBindFunction( F function, Bound... bound ) {
	return VFunctionBinder<F, Bound...>( function, std::move( bound )... );
}

template <typename C, typename M, typename... Bound>
VMethodBinder<C, M, Bound...> VBindMethod( M method, C *object, Bound... bound ) {
	return VMethodBinder<C, M, Bound...>( method, object, std::move( bound )... );
}

template <typename M>
VTargetMethodBinder<M> VBindTarget( M method ) {
	return VTargetMethodBinder<M>( method );
}

template <typename C, typename M, typename... Bound>
VStrongBinder<C, M, Bound...> VBindStrong( M method, VStrongRef<C> target, Bound... bound ) {
	return VStrongBinder<C, M, Bound...>( method, std::move( target ), std::move( bound )... );
}

template <typename C, typename M, typename... Bound>
VBinder<C, M, Bound...> VBindWeak( M method, VWeakRef<C> target, Bound... bound ) {
	return VBinder<C, M, Bound...>( method, std::move( target ), std::move( bound )... );
}

template <typename C, typename M, typename... Bound>
VWindowBinder<C, M, Bound...> VBindWindow( M method, VSpecialTrackedRef<C> window, Bound... bound ) {
	return VWindowBinder<C, M, Bound...>( method, std::move( window ), std::move( bound )... );
}

} // namespace VGE
