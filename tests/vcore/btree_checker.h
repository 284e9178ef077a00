/*
 * Check walks the tree in key order and hands one State by reference through the recursion, so
 * keys and leaf depths are compared across subtrees and not just within a node. The first fault's
 * text passes up unchanged and ends the walk. Describe prints the shape without judging it.
 */
#pragma once
// Structural checks of a VObjBTree: key order across the whole tree, occupancy of every node,
// equal leaf depth, parent links and the empty slots a node must keep at rest.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "vcore/containers/vobjbtree.h"

template <typename K, typename V, int N>
class BTreeChecker {
public:
	using Tree = VGE::VObjBTree<K, V, N>;
	using Node = typename Tree::Node;
	using Order = VGE::VBTreeKeyOrder<K>;

	// Empty string when every invariant holds, else the first fault found.
	static std::string Check( const Tree &tree ) {
		Node *root = tree.GetRoot();
		if ( root == nullptr ) {
			return "";
		}
		if ( root->parent != nullptr ) {
			return "root has a parent";
		}
		State state;
		std::string fault = CheckNode( root, 0, state, true );
		return fault;
	}

	// "{5}[{1,2,3,4}{6,7,8}]" for trees of integers.
	static std::string Describe( const Tree &tree ) { return tree.GetRoot() == nullptr ? "-" : DescribeNode( tree.GetRoot() ); }

	// clang-format off
private:
	// leafDepth stays -1 until the first leaf sets it; havePrevious marks the first key, which has
	// nothing to be compared with.
	struct State {
		int	 leafDepth = -1;
		bool havePrevious = false;
		K	 previous{};
	};
	// clang-format on

	static std::string CheckNode( Node *node, int depth, State &state, bool isRoot ) {
		const int c = Tree::CountKeys( node );
		if ( c > N - 1 ) {
			return "node holds " + std::to_string( c ) + " keys";
		}
		// With N = 8 a node holds 3 to 7 keys, while the root may go down to 1. An empty tree has
		// no root at all, so a root without keys is a fault.
		if ( isRoot ? c < 1 : c < N / 2 - 1 ) {
			return "node holds only " + std::to_string( c ) + " keys";
		}
		for ( int i = c; i <= N; ++i ) {
			if ( !node->slots[i].empty ) {
				return "a key after the first empty slot";
			}
		}
		if ( node->slots[N].child != nullptr ) {
			return "slot N has a child";
		}
		// Slot 0 decides the kind of node: an inner node with c keys needs children in slots 0 to
		// c, one more than its keys, and a leaf has none.
		const bool leaf = node->slots[0].child == nullptr;
		for ( int i = 0; i <= N; ++i ) {
			Node *child = node->slots[i].child;
			if ( leaf || i > c ) {
				if ( child != nullptr ) {
					return "unexpected child";
				}
			} else if ( child == nullptr ) {
				return "missing child";
			} else if ( child->parent != node ) {
				return "child's parent link is wrong";
			}
		}
		if ( leaf ) {
			if ( state.leafDepth < 0 ) {
				state.leafDepth = depth;
			} else if ( state.leafDepth != depth ) {
				return "leaves at different depths";
			}
		}
		// Child i is visited before key i, and child c after the last key, so
		// {5}[{1,2,3,4}{6,7,8}] yields 1 to 8 in order.
		for ( int i = 0; i <= c; ++i ) {
			if ( !leaf ) {
				std::string fault = CheckNode( node->slots[i].child, depth + 1, state, false );
				if ( !fault.empty() ) {
					return fault;
				}
			}
			if ( i < c ) {
				const K &key = node->slots[i].key;
				// The order is strict, so an equal neighbour is reported as well.
				if ( state.havePrevious && !Order::Less( state.previous, key ) ) {
					return "keys out of order";
				}
				state.previous = key;
				state.havePrevious = true;
			}
		}
		return "";
	}

	// Prints a node's own keys before its children, and expects the children in slots 0 to c to be
	// present.
	static std::string DescribeNode( Node *node ) {
		std::ostringstream out;
		const int c = Tree::CountKeys( node );
		out << "{";
		for ( int i = 0; i < c; ++i ) {
			out << ( i > 0 ? "," : "" ) << node->slots[i].key;
		}
		out << "}";
		if ( node->slots[0].child != nullptr ) {
			out << "[";
			for ( int i = 0; i <= c; ++i ) {
				out << DescribeNode( node->slots[i].child );
			}
			out << "]";
		}
		return out.str();
	}
};
