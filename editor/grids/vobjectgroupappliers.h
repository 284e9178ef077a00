#pragma once
// How the property groups apply one edit to their selection: every object of the group's class
// gets a pair of halves on one setter (the undo half with the value it holds now, the do half
// with the new value), the do half runs at once, and the pair joins the edit's list. Flags
// change only on objects whose bits differ; every other value reaches every object, also one
// that already holds it, so that undo gives each its own former value.
#include <type_traits>

#include "editor/grids/vobjectproperties.h"
#include "vcore/delegates/vdelegate.h"

namespace VGE::ObjectGroups {

// Whether a recorded step keeps its objects alive (strong) or does nothing for an object that
// is gone by the time it runs (weak).
enum class Hold {
	Strong,
	Weak
};

template <typename M>
struct SetterArg;
template <typename C, typename A>
struct SetterArg<void ( C::* )( A )> {
	using Type = std::decay_t<A>;
};

template <class T, class M, class V>
void AddPair( VTaskPairList &pairs, const VStrongRef<T> &object, Hold hold, M setter, const V &current, const V &value ) {
	VDelegate<> undo;
	VDelegate<> redo;
	if ( hold == Hold::Strong ) {
		undo = VBindStrong( setter, object, current );
		redo = VBindStrong( setter, object, value );
	} else {
		const VWeakRef<T> weak( object );
		undo = VBindWeak( setter, weak, current );
		redo = VBindWeak( setter, weak, value );
	}
	redo();
	pairs.PushBack( undo, redo );
}

// The value applier: one pair per object of class T in selection order.
template <class T, class G, class M>
void ApplyValue(
	VTaskPairList &pairs, const VObjectList &objects, Hold hold, G getter, M setter, const typename SetterArg<M>::Type &value ) {
	using V = typename SetterArg<M>::Type;
	for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<T> object( node->value );
		if ( !object.IsValid() ) {
			continue;
		}
		const V current = static_cast<V>( ( object.Get()->*getter )() );
		AddPair( pairs, object, hold, setter, current, value );
	}
}

// The flag applier: only objects whose bits differ from the value change; set and clear are
// each other's undo.
template <class T, class G, class M>
void ApplyFlags( VTaskPairList &pairs, const VObjectList &objects, G getter, M set, M clear, uint32_t mask, bool value ) {
	for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<T> object( node->value );
		if ( !object.IsValid() ) {
			continue;
		}
		const bool current = ( ( object.Get()->*getter )() & mask ) == mask;
		if ( current == value ) {
			continue;
		}
		VDelegate<> undo = VBindStrong( value ? clear : set, object, mask );
		VDelegate<> redo = VBindStrong( value ? set : clear, object, mask );
		redo();
		pairs.PushBack( undo, redo );
	}
}

// The value of an edit, or false when the variant holds another type (the edit is ignored).
inline bool ReadFloat( const wxVariant &variant, float &out ) {
	double value = 0.0;
	if ( !VReadVariant( variant, value ) ) {
		return false;
	}
	out = float( value );
	return true;
}

} // namespace VGE::ObjectGroups
