#pragma once
// The image lists of the editor's resource trees, built from the editor's bitmap table.
//
// A tree class owns a table of icon entries: for each kind of item, the bitmap ids of the four
// states it can be drawn in (normal, selected, expanded, selected and expanded). Filling the
// list writes beside each id the index its image got, so the tree looks its images up by kind.
#include <cstdint>

class wxImageList;

namespace VGE {

// clang-format off
struct VTreeIconState {
	int32_t					iconId;         // id in the editor's bitmap table
	int32_t					imageIndex;     // written by FillTreeImageList: index in the image list
};

struct VTreeIconEntry {
	VTreeIconState			states[4];
};

inline constexpr int		kTreeImageSize = 24;

// (Re)creates the list at 24 by 24 with masks and adds every state's bitmap with its mask, in
// table order, so n entries get the indices 0 to 4n - 1. An id missing from the bitmap table
// gets the fallback entry's bitmap and mask. A count of 0 or no table leaves the list empty.
void						FillTreeImageList( uint64_t count, VTreeIconEntry *table, wxImageList &imageList );
// clang-format on

} // namespace VGE
