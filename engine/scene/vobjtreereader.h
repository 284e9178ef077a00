#pragma once
// Reads the object tree of a world map or complex object from the current position of a chunk
// and builds the children under the root, in file order. Every object is linked into the tree as
// soon as it is made, so a record that fails leaves the objects read before it in place; the
// root's load end decides what becomes of them. Nesting beyond MaxDepth levels fails the read;
// the trees inside objects of a tree count their levels below the levels around them.
// An object marked Transient, which no save writes, is noted as passed over with its subtree.
#include <cstdint>

#include "engine/scene/vbasicobj.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/files/vdatablock.h"

namespace VGE {

// clang-format off
class VObjTreeReader {
public:
	// Reads one object record from the file and appends it to the parent; empty on failure.
	using ChildMaker = VDelegate<VStrongRef<VBasicObj>( VStrongRef<VFile>, VStrongRef<VBasicObj> )>;

	static constexpr uint32_t MaxDepth = 1024;

	explicit				VObjTreeReader( ChildMaker childMaker );

	bool					Read( VDataBlock &block, VStrongRef<VBasicObj> root ); // false: the block is no longer ok

	static VStrongRef<VBasicObj> LoadChild( VStrongRef<VFile> file, VStrongRef<VBasicObj> parent ); // VBasicObj::LoadChildObj

private:
	void					ReadNode( VDataBlock &block, const VStrongRef<VBasicObj> &parent, uint32_t depth, bool inDropped );

	ChildMaker				childMaker;
};
// clang-format on

} // namespace VGE
