#pragma once
// The layout cache of a mesh or a material: every vertex layout the renderer made for it. The
// cache owns its layouts, so a layout lives while a mesh or a material still caches it. The
// owner drops the whole cache when its part of the layout key changes (a mesh's stream set, a
// material's key), and the renderer asks the world's layout registry again.
//
// The renderer adds on its drawing thread while the owner may drop on another, so the cache has
// a small lock of its own.
#include <cstdint>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/locks/vmutex.h"

namespace VGE {

// clang-format off
class VLayoutObjReference {
public:
	using LayoutRef = VStrongRef<VGeneralObj>;

							VLayoutObjReference() = default;
							~VLayoutObjReference();              // frees the cache and the layout reference
							VLayoutObjReference( const VLayoutObjReference & ) = delete;
	VLayoutObjReference &	operator=( const VLayoutObjReference & ) = delete;

	void					AddLayout( const LayoutRef &layout ); // a layout already cached replaces itself
	bool					HasLayout( const LayoutRef &layout );
	uint64_t				GetLayoutCount();
	void					DropLayouts();                       // empties the cache; an empty cache stays as it is

private:
	VMutex					layoutLock;
	VObjBTree<LayoutRef, LayoutRef, 8> layouts;
	// The layout added last while the cache still holds it: the renderer adds the same layout at
	// every draw of an object, and this spares that draw the tree's walk. Compared, never used.
	const VGeneralObj *		lastAdded = nullptr;
	LayoutRef				layoutReference;                     // set by nothing yet; released with the object
};
// clang-format on

} // namespace VGE
