#pragma once
// The engine's ordered map: a B-tree of order N (the greatest number of children of a node)
// whose nodes are fixed arrays of N+1 slots {empty flag, key, value, child}. Keys and values
// live in the slots, so counted references stored here keep their counts. No lock of its own:
// the owner serialises every operation.
//
// Key order, the same in search, insertion and removal: unsigned integers by value; VString
// by unsigned hash, then by length (same hash and length is the same key: the characters are
// never compared); counted references by the address of their count block.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

template <typename K>
struct VBTreeKeyOrder {
	static bool Less( const K &a, const K &b ) { return a < b; }
	static bool Equal( const K &a, const K &b ) { return a == b; }
};

// clang-format off
template <>
struct VBTreeKeyOrder<VString> {
	static bool				Less( const VString &a, const VString &b );
	static bool				Equal( const VString &a, const VString &b );
};

template <typename T>
struct VBTreeKeyOrder<VWeakRef<T>> {
	static bool				Less( const VWeakRef<T> &a, const VWeakRef<T> &b );
	static bool				Equal( const VWeakRef<T> &a, const VWeakRef<T> &b );
};

template <typename T>
struct VBTreeKeyOrder<VStrongRef<T>> {
	static bool				Less( const VStrongRef<T> &a, const VStrongRef<T> &b );
	static bool				Equal( const VStrongRef<T> &a, const VStrongRef<T> &b );
};

template <typename K, typename V, int N = 8>
class VObjBTree : public VMemoryAllocator {
	static_assert( N >= 4 && N % 2 == 0, "the order is even and at least 4" );

public:
	struct Node;

	struct Slot {
							Slot() = default;
							~Slot();                                   // Clear, then the child's whole subtree
							Slot( const Slot & ) = delete;
		Slot &				operator=( const Slot & ) = delete;
		void				Clear();                                   // empty again; the child stays

		uint8_t				empty = 1;
		K					key{};
		V					value{};
		Node *				child = nullptr;
	};

	// At rest a node with c keys holds them in slots 0..c-1; slot c carries the rightmost child
	// of an inner node; slot N is only used inside an insertion, before the node splits.
	struct Node {
		Slot				slots[N + 1];
		Node *				parent = nullptr;
	};

							VObjBTree() = default;
							VObjBTree( const VObjBTree &other );       // rebuilt entry by entry
							VObjBTree( VObjBTree &&other ) noexcept;
	VObjBTree &				operator=( const VObjBTree &other );
	VObjBTree &				operator=( VObjBTree &&other ) noexcept;
							~VObjBTree();                              // every node and entry, then nullValue

	Slot *					Search( const K &key ) const;              // the slot holding the key, or null
	V &						Find( const K &key );                      // the stored value, or nullValue
	V &						FindValue( const K &key, bool &found );
	bool					Insert( K key, V value );                  // a present key gets the new value; false when memory ran out
	bool					Add( K key, V value );                     // false when present (value kept) or memory ran out
	bool					Remove( const K &key );                    // false when absent
	template <typename F>
	void					ForEach( F visitor );                      // visitor(const K &, V &) in ascending key order; must not change the tree
	void					Clear();                                   // removes every entry

	Node *					GetRoot() const;
	const V &				GetNullValue() const;
	uint64_t				CountEntries() const;                      // walks the whole tree

	static int				CountKeys( const Node *node );

protected:
	using Order = VBTreeKeyOrder<K>;

	V						nullValue{};

private:
	// Nodes made before an insertion changes anything, so that running out of memory halfway
	// through a chain of splits leaves the tree as it was.
	struct NodePool {
		Node *				nodes[72];
		int					count = 0;
		// clang-format on
		Node *Take() { return nodes[--count]; }
	};

	// clang-format off
	bool					Locate( const K &key, Node *&node, int &index ) const;
	bool					Store( K &key, V &value, bool replace );
	bool					InsertIntoNode( Node *x, Slot &entry, NodePool &pool );
	void					Rebalance( Node *x );
	template <typename F>
	static void				ForEachNode( Node *node, F &visitor );
	static void				MoveWhole( Slot &to, Slot &from );         // flag, key, value and child; from ends empty with no child
	static void				MoveSlot( Slot &to, Slot &from );          // flag, key and value; both children stay

	Node *					root = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

inline bool VBTreeKeyOrder<VString>::Less( const VString &a, const VString &b ) {
	return a.GetHash() < b.GetHash() || ( a.GetHash() == b.GetHash() && a.GetLength() < b.GetLength() );
}

inline bool VBTreeKeyOrder<VString>::Equal( const VString &a, const VString &b ) {
	return a.GetHash() == b.GetHash() && a.GetLength() == b.GetLength();
}

template <typename T>
bool VBTreeKeyOrder<VWeakRef<T>>::Less( const VWeakRef<T> &a, const VWeakRef<T> &b ) {
	return reinterpret_cast<uintptr_t>( a.GetCounts() ) < reinterpret_cast<uintptr_t>( b.GetCounts() );
}

template <typename T>
bool VBTreeKeyOrder<VWeakRef<T>>::Equal( const VWeakRef<T> &a, const VWeakRef<T> &b ) {
	return a.GetCounts() == b.GetCounts();
}

template <typename T>
bool VBTreeKeyOrder<VStrongRef<T>>::Less( const VStrongRef<T> &a, const VStrongRef<T> &b ) {
	return reinterpret_cast<uintptr_t>( a.GetCounts() ) < reinterpret_cast<uintptr_t>( b.GetCounts() );
}

template <typename T>
bool VBTreeKeyOrder<VStrongRef<T>>::Equal( const VStrongRef<T> &a, const VStrongRef<T> &b ) {
	return a.GetCounts() == b.GetCounts();
}

template <typename K, typename V, int N>
VObjBTree<K, V, N>::Slot::~Slot() {
	Clear();
	delete child;
}

template <typename K, typename V, int N>
void VObjBTree<K, V, N>::Slot::Clear() {
	empty = 1;
	key = K{};
	value = V{};
}

template <typename K, typename V, int N>
VObjBTree<K, V, N>::VObjBTree( const VObjBTree &other ) : VMemoryAllocator(), nullValue( other.nullValue ) {
	const_cast<VObjBTree &>( other ).ForEach( [this]( const K &key, V &value ) { Insert( key, value ); } );
}

template <typename K, typename V, int N>
VObjBTree<K, V, N>::VObjBTree( VObjBTree &&other ) noexcept : nullValue( std::move( other.nullValue ) ), root( other.root ) {
	other.root = nullptr;
}

template <typename K, typename V, int N>
VObjBTree<K, V, N> &VObjBTree<K, V, N>::operator=( const VObjBTree &other ) {
	nullValue = other.nullValue;
	if ( this != &other ) {
		Clear();
		const_cast<VObjBTree &>( other ).ForEach( [this]( const K &key, V &value ) { Insert( key, value ); } );
	}
	return *this;
}

template <typename K, typename V, int N>
VObjBTree<K, V, N> &VObjBTree<K, V, N>::operator=( VObjBTree &&other ) noexcept {
	if ( this != &other ) {
		Clear();
		nullValue = std::move( other.nullValue );
		root = other.root;
		other.root = nullptr;
	}
	return *this;
}

template <typename K, typename V, int N>
VObjBTree<K, V, N>::~VObjBTree() {
	Clear();
}

template <typename K, typename V, int N>
void VObjBTree<K, V, N>::Clear() {
	Node *old = root;
	root = nullptr;
	delete old;
}

// The scan of a node ends at the first empty slot or the first greater key, at the latest in
// slot N-1, which is empty at rest; a null child there means the key is absent.
template <typename K, typename V, int N>
bool VObjBTree<K, V, N>::Locate( const K &key, Node *&node, int &index ) const {
	Node *x = root;
	while ( x != nullptr ) {
		Node *next = nullptr;
		for ( int i = 0; i < N; ++i ) {
			Slot &s = x->slots[i];
			if ( s.empty || Order::Less( key, s.key ) ) {
				next = s.child;
				break;
			}
			if ( Order::Equal( key, s.key ) ) {
				node = x;
				index = i;
				return true;
			}
		}
		x = next;
	}
	return false;
}

template <typename K, typename V, int N>
typename VObjBTree<K, V, N>::Slot *VObjBTree<K, V, N>::Search( const K &key ) const {
	Node *node = nullptr;
	int index = 0;
	return Locate( key, node, index ) ? &node->slots[index] : nullptr;
}

template <typename K, typename V, int N>
V &VObjBTree<K, V, N>::Find( const K &key ) {
	Slot *s = Search( key );
	return s != nullptr ? s->value : nullValue;
}

template <typename K, typename V, int N>
V &VObjBTree<K, V, N>::FindValue( const K &key, bool &found ) {
	Slot *s = Search( key );
	found = s != nullptr;
	return found ? s->value : nullValue;
}

template <typename K, typename V, int N>
bool VObjBTree<K, V, N>::Insert( K key, V value ) {
	return Store( key, value, true );
}

template <typename K, typename V, int N>
bool VObjBTree<K, V, N>::Add( K key, V value ) {
	return Store( key, value, false );
}

template <typename K, typename V, int N>
bool VObjBTree<K, V, N>::Store( K &key, V &value, bool replace ) {
	if ( root == nullptr ) {
		Node *node = new ( std::nothrow ) Node;
		if ( node == nullptr ) {
			return false;
		}
		node->slots[0].empty = 0;
		node->slots[0].key = std::move( key );
		node->slots[0].value = std::move( value );
		root = node;
		return true;
	}
	Node *leaf = root;
	for ( ;; ) {
		Node *next = nullptr;
		for ( int i = 0; i < N; ++i ) {
			Slot &s = leaf->slots[i];
			if ( s.empty || Order::Less( key, s.key ) ) {
				next = s.child;
				break;
			}
			if ( Order::Equal( key, s.key ) ) {
				if ( !replace ) {
					return false;
				}
				s.value = std::move( value ); // the stored key stays
				return true;
			}
		}
		if ( next == nullptr ) {
			break;
		}
		leaf = next;
	}

	NodePool pool;
	for ( Node *n = leaf; n != nullptr && CountKeys( n ) == N - 1; n = n->parent ) {
		const int needed = n->parent == nullptr ? 2 : 1; // a split root also needs a new root
		for ( int k = 0; k < needed; ++k ) {
			Node *made = new ( std::nothrow ) Node;
			if ( made == nullptr ) {
				while ( pool.count > 0 ) {
					delete pool.Take();
				}
				return false;
			}
			pool.nodes[pool.count++] = made;
		}
	}
	Slot entry;
	entry.empty = 0;
	entry.key = std::move( key );
	entry.value = std::move( value );
	const bool stored = InsertIntoNode( leaf, entry, pool );
	while ( pool.count > 0 ) {
		delete pool.Take();
	}
	return stored;
}

template <typename K, typename V, int N>
bool VObjBTree<K, V, N>::InsertIntoNode( Node *x, Slot &entry, NodePool &pool ) {
	int p = 0;
	while ( !x->slots[p].empty && Order::Less( x->slots[p].key, entry.key ) ) {
		++p;
	}
	if ( !x->slots[p].empty || x->slots[p].child != nullptr ) {
		for ( int j = N - 1; j >= p; --j ) {
			MoveWhole( x->slots[j + 1], x->slots[j] );
		}
	}
	MoveWhole( x->slots[p], entry );
	if ( x->slots[p].child != nullptr ) {
		x->slots[p].child->parent = x;
	}
	if ( x->slots[N - 1].empty ) {
		return true;
	}

	// x holds N keys: the m smallest go to a new node s, the key m goes up, x keeps the rest
	constexpr int m = N / 2;
	Node *s = pool.Take();
	Slot median;
	MoveSlot( median, x->slots[m] );
	Node *c = x->slots[m].child;
	x->slots[m].child = nullptr;
	for ( int k = 0; k < m; ++k ) {
		MoveWhole( s->slots[k], x->slots[k] );
		if ( s->slots[k].child != nullptr ) {
			s->slots[k].child->parent = s;
		}
		MoveWhole( x->slots[k], x->slots[m + 1 + k] );
	}
	s->slots[m].child = c;
	if ( c != nullptr ) {
		c->parent = s;
	}
	median.child = s;
	if ( x->parent != nullptr ) {
		return InsertIntoNode( x->parent, median, pool );
	}
	Node *r = pool.Take();
	MoveWhole( r->slots[0], median );
	r->slots[1].child = x;
	s->parent = r;
	x->parent = r;
	root = r;
	return true;
}

template <typename K, typename V, int N>
bool VObjBTree<K, V, N>::Remove( const K &key ) {
	Node *x = nullptr;
	int i = 0;
	if ( !Locate( key, x, i ) ) {
		return false;
	}
	if ( x->slots[i].child != nullptr ) {
		// an inner key is replaced by the smallest key of the subtree to its right
		Node *y = x->slots[i + 1].child;
		while ( y->slots[0].child != nullptr ) {
			y = y->slots[0].child;
		}
		x->slots[i].Clear();
		MoveSlot( x->slots[i], y->slots[0] );
		for ( int j = 0; j < N; ++j ) {
			MoveWhole( y->slots[j], y->slots[j + 1] );
		}
		Rebalance( y );
		return true;
	}
	x->slots[i].Clear();
	for ( int j = i; j < N; ++j ) {
		MoveWhole( x->slots[j], x->slots[j + 1] );
	}
	if ( x == root ) {
		if ( x->slots[0].empty ) {
			root = nullptr;
			delete x;
		}
		return true;
	}
	Rebalance( x );
	return true;
}

// Repairs a node below N/2 keys: merge into the left sibling, merge the right sibling in,
// borrow from the left, borrow from the right, in that order; a merge may leave the parent
// short, which is repaired in turn.
template <typename K, typename V, int N>
void VObjBTree<K, V, N>::Rebalance( Node *x ) {
	for ( ;; ) {
		const int c = CountKeys( x );
		if ( c >= N / 2 ) {
			return;
		}
		if ( x == root ) {
			if ( c == 0 ) {
				Node *newRoot = x->slots[0].child;
				x->slots[0].child = nullptr;
				if ( newRoot != nullptr ) {
					newRoot->parent = nullptr;
				}
				root = newRoot;
				delete x;
			}
			return;
		}
		Node *p = x->parent;
		int k = 0;
		while ( p->slots[k].child != x ) {
			++k;
		}
		Node *l = k > 0 ? p->slots[k - 1].child : nullptr;
		Node *r = k + 1 < N ? p->slots[k + 1].child : nullptr;
		const int cl = l != nullptr ? CountKeys( l ) : 0;
		const int cr = r != nullptr ? CountKeys( r ) : 0;

		if ( l != nullptr && c + cl <= N - 2 ) {
			MoveSlot( l->slots[cl], p->slots[k - 1] );
			for ( int j = 0; j <= N - 2 - cl; ++j ) {
				MoveWhole( l->slots[cl + 1 + j], x->slots[j] );
				if ( l->slots[cl + 1 + j].child != nullptr ) {
					l->slots[cl + 1 + j].child->parent = l;
				}
			}
			delete x;
			p->slots[k].child = l;
			p->slots[k - 1].child = nullptr;
			for ( int j = k - 1; j < N; ++j ) {
				MoveWhole( p->slots[j], p->slots[j + 1] );
			}
			x = p;
			continue;
		}
		if ( r != nullptr && c + cr <= N - 2 ) {
			MoveSlot( x->slots[c], p->slots[k] );
			for ( int j = 0; j <= N - 2 - c; ++j ) {
				MoveWhole( x->slots[c + 1 + j], r->slots[j] );
				if ( x->slots[c + 1 + j].child != nullptr ) {
					x->slots[c + 1 + j].child->parent = x;
				}
			}
			delete r;
			p->slots[k + 1].child = x;
			p->slots[k].child = nullptr;
			for ( int j = k; j < N; ++j ) {
				MoveWhole( p->slots[j], p->slots[j + 1] );
			}
			x = p;
			continue;
		}
		if ( l != nullptr && cl > N / 2 ) {
			for ( int j = N; j >= 1; --j ) {
				MoveWhole( x->slots[j], x->slots[j - 1] );
			}
			MoveSlot( x->slots[0], p->slots[k - 1] );
			x->slots[0].child = l->slots[cl].child;
			l->slots[cl].child = nullptr;
			if ( x->slots[0].child != nullptr ) {
				x->slots[0].child->parent = x;
			}
			MoveSlot( p->slots[k - 1], l->slots[cl - 1] );
			return;
		}
		if ( r != nullptr && cr > N / 2 ) {
			MoveSlot( x->slots[c], p->slots[k] );
			x->slots[c + 1].child = r->slots[0].child;
			r->slots[0].child = nullptr;
			if ( x->slots[c + 1].child != nullptr ) {
				x->slots[c + 1].child->parent = x;
			}
			MoveSlot( p->slots[k], r->slots[0] );
			for ( int j = 0; j < N; ++j ) {
				MoveWhole( r->slots[j], r->slots[j + 1] );
			}
			return;
		}
		return;
	}
}

template <typename K, typename V, int N>
template <typename F>
void VObjBTree<K, V, N>::ForEach( F visitor ) {
	if ( root != nullptr ) {
		ForEachNode( root, visitor );
	}
}

template <typename K, typename V, int N>
template <typename F>
void VObjBTree<K, V, N>::ForEachNode( Node *node, F &visitor ) {
	for ( int i = 0; i < N; ++i ) {
		Slot &s = node->slots[i];
		if ( s.child != nullptr ) {
			ForEachNode( s.child, visitor );
		}
		if ( !s.empty ) {
			visitor( static_cast<const K &>( s.key ), s.value );
		}
	}
}

template <typename K, typename V, int N>
typename VObjBTree<K, V, N>::Node *VObjBTree<K, V, N>::GetRoot() const {
	return root;
}

template <typename K, typename V, int N>
const V &VObjBTree<K, V, N>::GetNullValue() const {
	return nullValue;
}

template <typename K, typename V, int N>
uint64_t VObjBTree<K, V, N>::CountEntries() const {
	uint64_t count = 0;
	const_cast<VObjBTree *>( this )->ForEach( [&count]( const K &, V & ) { ++count; } );
	return count;
}

template <typename K, typename V, int N>
int VObjBTree<K, V, N>::CountKeys( const Node *node ) {
	int c = 0;
	while ( c < N + 1 && !node->slots[c].empty ) {
		++c;
	}
	return c;
}

template <typename K, typename V, int N>
void VObjBTree<K, V, N>::MoveWhole( Slot &to, Slot &from ) {
	to.empty = from.empty;
	to.key = std::move( from.key );
	to.value = std::move( from.value );
	to.child = from.child;
	from.Clear();
	from.child = nullptr;
}

template <typename K, typename V, int N>
void VObjBTree<K, V, N>::MoveSlot( Slot &to, Slot &from ) {
	to.empty = from.empty;
	to.key = std::move( from.key );
	to.value = std::move( from.value );
	from.Clear();
}

} // namespace VGE
