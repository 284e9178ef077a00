#include "editor/trees/vtreeimagelist.h"

#include <wx/imaglist.h>

#include "editor/shell/veditorbitmaps.h"

namespace VGE {

// An id without an entry looks up entry 0, whose mask is a 1-bit bitmap like every other:
// wxGTK builds a mask only from a 1-bit bitmap, so the fallback never uses its picture as mask.
void FillTreeImageList( uint64_t count, VTreeIconEntry *table, wxImageList &imageList ) {
	imageList.RemoveAll();
	if ( !imageList.Create( kTreeImageSize, kTreeImageSize, true, 1 ) || count == 0 || table == nullptr ) {
		return;
	}
	for ( uint64_t i = 0; i < count; ++i ) {
		for ( VTreeIconState &state : table[i].states ) {
			const EditorBitmap &entry = GetEditorBitmapEntry( state.iconId );
			state.imageIndex = entry.bitmap.IsOk() ? imageList.Add( entry.bitmap, entry.mask ) : -1;
		}
	}
}

} // namespace VGE
