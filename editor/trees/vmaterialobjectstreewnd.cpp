/*
 * Scans "/data/" for ".mtp" files, loads each pack found and lists it, and turns double clicks,
 * item menus and selection changes into posted tree events. Building, finding and removing items
 * is left to the VPackObjectsTreeWnd base, for which the methods here mostly settle types and
 * choices. A label edit arrives from the base's OnEndLabelEdit in RenameEntry, which renames the
 * entry and then gives the pack's history an undo and a redo.
 */
#include "editor/trees/vmaterialobjectstreewnd.h"

#include <iterator>

#include "app/vwxstring.h"
#include "editor/shell/veditorevents.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/world/vworld.h"

namespace VGE {

VMaterialObjectsTreeWnd::VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id )
	: VPackObjectsTreeWnd( std::move( frame ), std::move( world ), parent, id, MaterialTreeIcons, std::size( MaterialTreeIcons ) ) {
	// The base constructor has already set icons and folderIcons, which adding a pack item uses.
	Refill();
	Bind( wxEVT_LEFT_DCLICK, &VMaterialObjectsTreeWnd::OnLeftDClick, this );
	Bind( wxEVT_TREE_ITEM_MENU, &VMaterialObjectsTreeWnd::OnItemMenu, this );
}

void VMaterialObjectsTreeWnd::NotifySelectionChanged() {
	PostTreeEvent( wxEVT_MATERIALOBJECTS_SEL_CHANGED );
}

void VMaterialObjectsTreeWnd::Refill() {
	FillFileTree( "Materials", MaterialTreeIcons[PackIcon_Root], VDelegate<void( VWorld & )>( [this]( VWorld &world ) {
		world.FindFiles(
			VString( "/data/" ), VString( ".mtp" ), VWorld::FileReport( [this]( VString path ) { OnPackFound( path ); } ), -1 );
	} ) );
}

// A pack that cannot be opened is listed all the same, with no pack and no entries.
void VMaterialObjectsTreeWnd::OnPackFound( VString path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( world.IsValid() ) {
		AddPackItem( path, world->LoadMaterialObjPack( path, LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() ) );
	}
}

void VMaterialObjectsTreeWnd::AddPackItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack ) {
	// True carries an empty pack past AddPackItemOf's early return; false would list nothing for
	// it.
	AddPackItemOf( path, pack, true );
}

void VMaterialObjectsTreeWnd::AddMaterialItem(
	const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry ) {
	AddEntryItem( path, pack, entry );
}

void VMaterialObjectsTreeWnd::UpdateMaterialItem(
	const VString &path, const VStrongRef<VMaterialObjPack> &, const VWeakRef<VMaterialObjFile> &entry ) {
	UpdateEntryItem<VMATOItemData>( path, entry );
}

void VMaterialObjectsTreeWnd::RemoveMaterialItem(
	const VString &path, const VStrongRef<VMaterialObjPack> &, const VWeakRef<VMaterialObjFile> &entry ) {
	// The count block is the key GetHeldKey gives, so the entry need not be locked to be matched.
	RemoveEntryItem<VMATOItemData>( path, entry.GetCounts() );
}

VList<VStrongRef<VMaterialObj>> VMaterialObjectsTreeWnd::GetSelectedMaterials() const {
	return GetSelectedEntryObjects<VMATOItemData, VMaterialObj>();
}

// A pack that could not be opened has no pack to compare.
bool VMaterialObjectsTreeWnd::IsSamePack( const VMATOItemData &first, const VMATOItemData &other ) const {
	// Two unopened packs, "/data/a.mtp" and "/data/b.mtp", both hold an empty reference and would
	// pass for one pack; their paths still differ.
	return first.path == other.path;
}

// Events -------------------------------------------------------------------------------------

void VMaterialObjectsTreeWnd::OnLeftDClick( wxMouseEvent &event ) {
	int flags = 0;
	const VMATOItemData *data = EntryData( HitTest( event.GetPosition(), flags ) );
	// A click beside the items gives no data, and a pack item has an empty entry, so neither
	// activates.
	if ( data != nullptr && data->entry.Lock().IsValid() ) {
		PostTreeEvent( wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED );
	}
	// Lets the tree control still do its own double-click handling.
	event.Skip();
}

void VMaterialObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_MATERIALOBJECTS_ITEM_MENU );
}

// The rename is done at once and, once the pack wrote it, recorded on the pack's history.
void VMaterialObjectsTreeWnd::RenameEntry( const VMATOItemData &data, const VStrongRef<VMaterialObjFile> &entry, const VString &newName ) {
	// Read before the rename, because the undo step needs the old name.
	const VString before = entry->GetName();
	if ( !RenameReported( entry, newName, "material" ) ) {
		return;
	}
	// The history must not keep a deleted entry alive; a step whose entry is gone does nothing.
	const VWeakRef<VMaterialObjFile> weak( entry );
	auto renameTo = [weak]( const VString &name ) {
		return VDelegate<>( [weak, name] {
			if ( const VStrongRef<VMaterialObjFile> live = weak.Lock(); live.IsValid() ) {
				RenameReported( live, name, "material" );
			}
		} );
	};
	// Undo first, redo second: after "Stone" became "Brick", undo asks for "Stone" and redo for
	// "Brick".
	data.pack->AddTask( renameTo( before ), renameTo( newName ) );
	data.pack->ResetModified(); // the file holds the rename already
}

} // namespace VGE
