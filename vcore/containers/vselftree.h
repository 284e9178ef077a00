#pragma once
// Tree-node base of objects that form a tree of their own kind (scene objects, pack nodes).
// A node owns its children through strong references and knows its parent through a weak one,
// so a subtree lives exactly as long as something reaches its root, and parent and child never
// keep each other alive. The children sit in one array: a map's objects are children by the
// hundred thousand, and a list would spend a node allocation on each. No lock: the deriving
// class calls these under its own lock.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

template <typename T>
class VSelfTree : public virtual VGeneralObj {
public:
	using ChildList = std::vector<VStrongRef<T>>;

	VSelfTree() = default;
	~VSelfTree() override; // releases the children; orphans get an empty parent

	// clang-format off
	virtual void			OnParentChanged() {}       // after parent was set or cleared

	VStrongRef<T>			GetParent() const;         // empty for a root or once the parent died
	bool					AddChild( VStrongRef<T> child ); // moves child to the end of this node's list; false when empty
	bool					InsertChild( VStrongRef<T> child, size_t at ); // the same to place at of the list, or its end past the last
	void					Detach();                  // leaves the parent's list
	void					RemoveChild( VStrongRef<T> child ); // the same object (count block) only
	void					RemoveChildren();          // every child leaves, front to back, with an empty parent
	VStrongRef<T>			GetFirstChild() const;     // empty without children
	size_t					ChildIndex( const VStrongRef<T> &child ) const; // the same object's place in the list; the list's size when not in it

	// clang-format on
	const ChildList &GetChildren() const { return children; }

	// clang-format off
protected:
	VWeakRef<T>				parent;
	ChildList				children;

private:
	VStrongRef<T>			LockNode();                // this node as T, empty when not owned or dying
	void					ClearParent();
};
// clang-format on

// ---------------------------------------------------------------------------------------------

// T derives from VSelfTree<T> without a virtual step, so the node converts statically.
template <typename T>
VStrongRef<T> VSelfTree<T>::LockNode() {
	return this->LockSelfAs( static_cast<T *>( this ) );
}

// The child learns of its new state while a temporary reference keeps it alive.
template <typename T>
void VSelfTree<T>::ClearParent() {
	parent.Release();
	OnParentChanged();
}

template <typename T>
VSelfTree<T>::~VSelfTree() {
	RemoveChildren();
	parent.Release();
}

template <typename T>
VStrongRef<T> VSelfTree<T>::GetParent() const {
	return parent.Lock();
}

template <typename T>
bool VSelfTree<T>::AddChild( VStrongRef<T> child ) {
	return InsertChild( std::move( child ), children.size() );
}

// The place counts in the list the child leaves first, when it is this node's already.
template <typename T>
bool VSelfTree<T>::InsertChild( VStrongRef<T> child, size_t at ) {
	if ( !child.IsValid() ) {
		return false;
	}
	VSelfTree<T> *node = child.Get();
	node->Detach();
	node->parent = VWeakRef<T>( LockNode() );
	children.insert( children.begin() + static_cast<ptrdiff_t>( std::min( at, children.size() ) ), std::move( child ) );
	node->OnParentChanged();
	return true;
}

template <typename T>
void VSelfTree<T>::Detach() {
	VStrongRef<T> owner = parent.Lock();
	if ( !owner.IsValid() ) {
		return;
	}
	owner->RemoveChild( LockNode() );
	// the parent did not list this node: the link was one-sided
	if ( parent.GetCounts() != nullptr ) {
		ClearParent();
	}
	owner.Release();
}

template <typename T>
size_t VSelfTree<T>::ChildIndex( const VStrongRef<T> &child ) const {
	const VRefCountBlock *counts = child.GetCounts();
	return static_cast<size_t>( std::find_if( children.begin(), children.end(), [counts]( const VStrongRef<T> &listed ) {
		return listed.GetCounts() == counts;
	} ) - children.begin() );
}

template <typename T>
void VSelfTree<T>::RemoveChild( VStrongRef<T> child ) {
	const size_t index = ChildIndex( child );
	if ( index == children.size() ) {
		return;
	}
	const typename ChildList::iterator found = children.begin() + static_cast<ptrdiff_t>( index );
	VStrongRef<T> keep = std::move( *found );
	children.erase( found );
	if ( keep.IsValid() ) {
		static_cast<VSelfTree<T> *>( keep.Get() )->ClearParent();
	}
	keep.Release();
}

// The array is taken whole, so a wide node empties in one pass; each child learns of its new
// state while its reference keeps it alive, and a child nobody else holds dies here. Children a
// notice added meanwhile leave in the next pass.
template <typename T>
void VSelfTree<T>::RemoveChildren() {
	while ( !children.empty() ) {
		ChildList leaving;
		leaving.swap( children );
		for ( VStrongRef<T> &child : leaving ) {
			if ( child.IsValid() ) {
				static_cast<VSelfTree<T> *>( child.Get() )->ClearParent();
			}
			child.Release();
		}
	}
}

template <typename T>
VStrongRef<T> VSelfTree<T>::GetFirstChild() const {
	return children.empty() ? VStrongRef<T>() : children.front();
}

} // namespace VGE
