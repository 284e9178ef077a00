#pragma once
// One key of a world registry: the object made for it (held weakly), whether it is loading or
// loaded, and the completions waiting for the current load to end.
#include <cstdint>
#include <utility>

#include "vcore/containers/vlist.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

template <typename T>
struct VWorld_ObjectEntry {
	using Completion = VDelegate<void( VStrongRef<T> )>;
	using CompletionList = VList<Completion>;

	enum : uint32_t {
		State_Loading = 0x1,
		State_Loaded = 0x2
	};

	// clang-format off
	uint32_t				state = 0;
	VWeakRef<T>				object;
	CompletionList			waiting;
	// clang-format on

	bool IsLoading() const { return ( state & State_Loading ) != 0; }
	// clang-format off
	void					Queue( Completion completion );           // appends a set delegate; an unset one is dropped
	void					TakeWaiting( CompletionList &out );        // moves the waiting list to out (appended)

	// Calls every completion of the list, in order, with the object, destroying each right after
	// its call. The caller holds no registry lock.
	static void				RunWaiting( CompletionList &list, const VStrongRef<T> &object );
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
void VWorld_ObjectEntry<T>::Queue( Completion completion ) {
	if ( completion.IsSet() ) {
		waiting.PushBack( std::move( completion ) );
	}
}

template <typename T>
void VWorld_ObjectEntry<T>::TakeWaiting( CompletionList &out ) {
	while ( typename CompletionList::Node *node = waiting.GetFirst() ) {
		out.PushBack( std::move( node->value ) );
		waiting.Erase( node );
	}
}

template <typename T>
void VWorld_ObjectEntry<T>::RunWaiting( CompletionList &list, const VStrongRef<T> &object ) {
	while ( typename CompletionList::Node *node = list.GetFirst() ) {
		Completion completion = std::move( node->value );
		list.Erase( node );
		if ( completion.IsSet() ) {
			completion( object );
		}
	}
}

} // namespace VGE
