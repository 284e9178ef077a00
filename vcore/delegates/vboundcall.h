#pragma once
// A complete call stored to be run later: a callable (a binder, a nested delegate or a
// function) and its stored arguments, which come before any arguments of the call itself.
// Most bound calls take none and serve as tasks; a completion bound with its result is one.
#include <tuple>
#include <type_traits>
#include <utility>

#include "vcore/delegates/vbinder.h"

namespace VGE {

// clang-format off
template <typename Callable, typename... Stored>
class VBoundCall {
public:
							VBoundCall( Callable callable, Stored... stored );
	template <typename... CallArgs>
	decltype( auto )		Invoke( CallArgs &&...args ) const;      // runs the call with copies of the stored arguments
	template <typename... CallArgs>
	decltype( auto )		operator()( CallArgs &&...args ) const;  // the same, for delegates

private:
	Callable				callable;
	std::tuple<Stored...>	stored;
};

// A function is wrapped in a function binder, so that stored references convert to the
// parameter types at call time as they do for every binder.
template <typename Callable, typename... Stored>
auto						VBindCall( Callable callable, Stored... stored );
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename Callable, typename... Stored>
VBoundCall<Callable, Stored...>::VBoundCall( Callable callable, Stored... stored )
	: callable( std::move( callable ) ), stored( std::move( stored )... ) {
}

template <typename Callable, typename... Stored>
template <typename... CallArgs>
decltype( auto ) VBoundCall<Callable, Stored...>::Invoke( CallArgs &&...args ) const {
	return std::apply(
		[&]( const Stored &...values ) -> decltype( auto ) { return callable( Stored( values )..., std::forward<CallArgs>( args )... ); },
		stored );
}

template <typename Callable, typename... Stored>
template <typename... CallArgs>
decltype( auto ) VBoundCall<Callable, Stored...>::operator()( CallArgs &&...args ) const {
	return Invoke( std::forward<CallArgs>( args )... );
}

template <typename Callable, typename... Stored>
auto VBindCall( Callable callable, Stored... stored ) {
	if constexpr ( std::is_pointer_v<Callable> && std::is_function_v<std::remove_pointer_t<Callable>> ) {
		return VBoundCall<VFunctionBinder<Callable>, Stored...>( VFunctionBinder<Callable>( callable ), std::move( stored )... );
	} else {
		return VBoundCall<Callable, Stored...>( std::move( callable ), std::move( stored )... );
	}
}

} // namespace VGE
