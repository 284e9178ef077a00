#pragma once
// Writes the object tree of a world map or complex object into an open chunk: every saved
// descendant of the root as a nested record (its class id and chunk sequence), framed by one-byte
// markers. A 0x01 says that another child follows and a second 0x01 that an object follows; a
// 0x00 closes each object's child list. The root's own marker is 0x00: its data is the file's.
//
// The child filter leaves a child out with its whole subtree; the descent filter keeps an
// object's children out of the file while the object itself is written.
#include <cstdint>

#include "engine/scene/vbasicobj.h"
#include "vcore/files/vdatablock.h"

namespace VGE {

// clang-format off
class VObjTreeWriter {
public:
	using Filter = bool ( * )( const VStrongRef<VBasicObj> &object );

	static constexpr uint32_t MaxDepth = 1024;   // what the reader accepts

							VObjTreeWriter( VStrongRef<VBasicObj> root, Filter childFilter, Filter descentFilter );

	bool					Write( VDataBlock &block );                 // false clears nothing more than the block's ok

	static bool				IsSavedChild( const VStrongRef<VBasicObj> &child );  // not transient
	static bool				IsDescended( const VStrongRef<VBasicObj> &object );  // not a reference object

private:
	bool					WriteNode( VDataBlock &block, const VStrongRef<VBasicObj> &object, uint32_t depth );
	static void				PrefetchRecord( const VBasicObj *object ); // a hint; reads nothing

	VStrongRef<VBasicObj>	root;
	Filter					childFilter;
	Filter					descentFilter;
};
// clang-format on

} // namespace VGE
