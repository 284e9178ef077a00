#pragma once
// The animation key container: a B-tree of order 8 keyed by a u32 time in whole units, with a
// lookup of the keys around a time.
#include <cstdint>

#include "vcore/containers/vobjbtree.h"

namespace VGE {

// clang-format off
template <typename T>
class VKeyContainer_BTree : public VObjBTree<uint32_t, T, 8> {
public:
	using Tree = VObjBTree<uint32_t, T, 8>;
	using Slot = typename Tree::Slot;
	using Node = typename Tree::Node;

	struct Around {
		Slot *				before = nullptr;   // the greatest key below the time
		Slot *				at = nullptr;       // the key at the time
		Slot *				after = nullptr;    // the smallest key above the time
	};

	bool					Insert( uint32_t time, T value );   // a key already at that time gets the new value
	Around					FindAround( uint32_t time ) const;
	VKeyContainer_BTree &	operator=( const VKeyContainer_BTree &other ); // rebuilt entry by entry
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
bool VKeyContainer_BTree<T>::Insert( uint32_t time, T value ) {
	return Tree::Insert( time, std::move( value ) );
}

// One descent, tracking the last key passed because it was below the time and the last key
// whose left child the descent took because the time was below it.
template <typename T>
typename VKeyContainer_BTree<T>::Around VKeyContainer_BTree<T>::FindAround( uint32_t time ) const {
	Around result;
	Node *x = this->GetRoot();
	while ( x != nullptr ) {
		Node *next = nullptr;
		for ( int i = 0; i < 8; ++i ) {
			Slot &s = x->slots[i];
			if ( s.empty || time < s.key ) {
				if ( !s.empty ) {
					result.after = &s;
				}
				next = s.child;
				break;
			}
			if ( time == s.key ) {
				result.at = &s;
				if ( s.child != nullptr ) {
					// the greatest key of the subtree on the left
					Node *y = s.child;
					for ( ;; ) {
						int c = Tree::CountKeys( y );
						if ( y->slots[c].child == nullptr ) {
							result.before = &y->slots[c - 1];
							break;
						}
						y = y->slots[c].child;
					}
				} else if ( i > 0 ) {
					result.before = &x->slots[i - 1];
				}
				Slot &right = x->slots[i + 1];
				if ( right.child != nullptr ) {
					Node *y = right.child;
					while ( y->slots[0].child != nullptr ) {
						y = y->slots[0].child;
					}
					result.after = &y->slots[0];
				} else if ( !right.empty ) {
					result.after = &right;
				}
				return result;
			}
			result.before = &s;
		}
		x = next;
	}
	return result;
}

template <typename T>
VKeyContainer_BTree<T> &VKeyContainer_BTree<T>::operator=( const VKeyContainer_BTree &other ) {
	Tree::operator=( other );
	return *this;
}

} // namespace VGE
