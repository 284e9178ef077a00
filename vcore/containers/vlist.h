#pragma once
// The engine's sequence: a doubly linked list that owns its nodes and one copy of a value in
// each. No lock of its own: the owner's lock guards every operation, reads included. A node
// keeps its address until it is erased.
#include <cstdint>
#include <new>
#include <utility>

namespace VGE {

// clang-format off
template <typename T>
class VList {
public:
	struct Node {
		T					value;
		Node *				prev;
		Node *				next;
	};

	// A cursor {list, index, node}; node is null when it stands on nothing.
	class Iterator {
	public:
		template <typename U>
		bool				Seek( const U &probe );          // first node with the same identity as probe
		bool				SeekIndex( uint64_t index );     // shortest walk from the cursor, the front or the back

		VList *				list;
		uint64_t			index;
		Node *				node;
	};

							VList() = default;
							VList( const VList &other );     // copies every value in order
	VList &					operator=( const VList &other );
							VList( VList &&other ) noexcept;      // takes the nodes; other ends empty
	VList &					operator=( VList &&other ) noexcept;  // clears, then takes the nodes
							~VList();                        // as Clear

	bool					PushBack( T value );             // false when the node could not be made (list unchanged)
	bool					InsertBefore( Node *next, T value ); // before next, at the end for null; false as PushBack
	void					Clear();                         // releases the values front to back
	template <typename U>
	Iterator				Find( const U &probe );          // {list, 0, null} when absent
	bool					Erase( Node *node );             // false for null
	template <typename U>
	void					Remove( const U &probe );        // erases the first node with the same identity
	template <typename F>
	void					ForEach( F visitor );            // visitor(index, node); it must not erase the node it gets

	uint64_t				GetCount() const;
	Node *					GetFirst() const;
	Node *					GetLast() const;

	// Identity used by Find and Remove: references match by count block (whatever their static
	// types), delegates by functor and invoker (a copy of the same delegate), anything else by ==.
	template <typename A, typename B>
	static bool				SameIdentity( const A &stored, const B &probe );

private:
	uint64_t				count = 0;
	Node *					first = nullptr;
	Node *					last = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
template <typename A, typename B>
bool VList<T>::SameIdentity( const A &stored, const B &probe ) {
	if constexpr ( requires { stored.IsSameAs( probe ); } ) {
		return stored.IsSameAs( probe );
	} else if constexpr ( requires { stored.GetCounts() == probe.GetCounts(); } ) {
		return stored.GetCounts() == probe.GetCounts();
	} else {
		return stored == probe;
	}
}

template <typename T>
template <typename U>
bool VList<T>::Iterator::Seek( const U &probe ) {
	uint64_t i = 0;
	for ( Node *n = list->first; n != nullptr; n = n->next, ++i ) {
		if ( SameIdentity( n->value, probe ) ) {
			index = i;
			node = n;
			return true;
		}
	}
	return false;
}

template <typename T>
bool VList<T>::Iterator::SeekIndex( uint64_t target ) {
	const uint64_t n = list->count;
	if ( target >= n ) {
		return false;
	}
	if ( target > index ) {
		if ( node != nullptr && target - index <= n - target ) {
			while ( index < target ) {
				node = node->next;
				++index;
			}
		} else {
			index = n - 1;
			node = list->last;
			while ( index > target ) {
				node = node->prev;
				--index;
			}
		}
	} else if ( target == index ) {
		// a cursor on no node only knows an index: walk to it from the front (from the back
		// would do as well); taking the first node would leave node and index disagreeing
		if ( node == nullptr ) {
			node = list->first;
			for ( uint64_t i = 0; i < target; ++i ) {
				node = node->next;
			}
		}
	} else {
		if ( node != nullptr && index - target <= target ) {
			while ( index > target ) {
				node = node->prev;
				--index;
			}
		} else {
			index = 0;
			node = list->first;
			while ( index < target ) {
				node = node->next;
				++index;
			}
		}
	}
	return true;
}

template <typename T>
VList<T>::VList( const VList &other ) {
	for ( Node *n = other.first; n != nullptr; n = n->next ) {
		PushBack( n->value );
	}
}

template <typename T>
VList<T> &VList<T>::operator=( const VList &other ) {
	if ( this != &other ) {
		Clear();
		for ( Node *n = other.first; n != nullptr; n = n->next ) {
			PushBack( n->value );
		}
	}
	return *this;
}

template <typename T>
VList<T>::VList( VList &&other ) noexcept : count( other.count ), first( other.first ), last( other.last ) {
	other.count = 0;
	other.first = nullptr;
	other.last = nullptr;
}

template <typename T>
VList<T> &VList<T>::operator=( VList &&other ) noexcept {
	if ( this != &other ) {
		Clear();
		count = other.count;
		first = other.first;
		last = other.last;
		other.count = 0;
		other.first = nullptr;
		other.last = nullptr;
	}
	return *this;
}

template <typename T>
VList<T>::~VList() {
	Clear();
}

template <typename T>
bool VList<T>::PushBack( T value ) {
	Node *node = new ( std::nothrow ) Node{ std::move( value ), last, nullptr };
	if ( node == nullptr ) {
		return false;
	}
	if ( first == nullptr ) {
		first = node;
	} else {
		last->next = node;
	}
	last = node;
	++count;
	return true;
}

template <typename T>
bool VList<T>::InsertBefore( Node *next, T value ) {
	if ( next == nullptr ) {
		return PushBack( std::move( value ) );
	}
	Node *node = new ( std::nothrow ) Node{ std::move( value ), next->prev, next };
	if ( node == nullptr ) {
		return false;
	}
	if ( next->prev == nullptr ) {
		first = node;
	} else {
		next->prev->next = node;
	}
	next->prev = node;
	++count;
	return true;
}

// first already points past the node whose value is released, so a destructor run by that
// release sees only the remaining nodes.
template <typename T>
void VList<T>::Clear() {
	while ( first != nullptr ) {
		Node *node = first;
		last = node;
		first = node->next;
		delete node;
	}
	first = nullptr;
	last = nullptr;
	count = 0;
}

template <typename T>
template <typename U>
typename VList<T>::Iterator VList<T>::Find( const U &probe ) {
	Iterator it{ this, 0, nullptr };
	if ( !it.Seek( probe ) ) {
		it.index = 0;
		it.node = nullptr;
	}
	return it;
}

template <typename T>
bool VList<T>::Erase( Node *node ) {
	if ( node == nullptr ) {
		return false;
	}
	if ( node == first ) {
		first = node->next;
	}
	if ( node == last ) {
		last = node->prev;
	}
	if ( node->next != nullptr ) {
		node->next->prev = node->prev;
	}
	if ( node->prev != nullptr ) {
		node->prev->next = node->next;
	}
	node->prev = nullptr;
	node->next = nullptr;
	--count;
	delete node;
	return true;
}

template <typename T>
template <typename U>
void VList<T>::Remove( const U &probe ) {
	Erase( Find( probe ).node );
}

template <typename T>
template <typename F>
void VList<T>::ForEach( F visitor ) {
	uint64_t index = 0;
	for ( Node *n = first; n != nullptr; ++index ) {
		Node *current = n;
		visitor( index, current );
		n = current->next;
	}
}

template <typename T>
uint64_t VList<T>::GetCount() const {
	return count;
}

template <typename T>
typename VList<T>::Node *VList<T>::GetFirst() const {
	return first;
}

template <typename T>
typename VList<T>::Node *VList<T>::GetLast() const {
	return last;
}

} // namespace VGE
