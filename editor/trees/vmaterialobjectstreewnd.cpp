#include "editor/trees/vmaterialobjectstreewnd.h"

#include "app/vwxstring.h"
#include "editor/shell/veditorevents.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/world/vworld.h"
#include "vcore/delegates/vbinder.h"

namespace VGE {

VMaterialObjectsTreeWnd::VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id )
	: VCommonTreeCtrl( parent, id, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	FillImageList( std::size( MaterialTreeIcons ), MaterialTreeIcons );
	folderIcons = MakeFolderDelegate( MaterialTreeIcons[PackIcon_Folder] );
	Refill();
	Bind( wxEVT_LEFT_DCLICK, &VMaterialObjectsTreeWnd::OnLeftDClick, this );
	Bind( wxEVT_TREE_ITEM_MENU, &VMaterialObjectsTreeWnd::OnItemMenu, this );
	Bind( wxEVT_TREE_BEGIN_LABEL_EDIT, &VMaterialObjectsTreeWnd::OnBeginLabelEdit, this );
	Bind( wxEVT_TREE_END_LABEL_EDIT, &VMaterialObjectsTreeWnd::OnEndLabelEdit, this );
}

VMaterialObjectsTreeWnd::~VMaterialObjectsTreeWnd() {
	DeleteAllItems();
}

void VMaterialObjectsTreeWnd::NotifySelectionChanged() {
	PostTreeEvent( wxEVT_MATERIALOBJECTS_SEL_CHANGED );
}

// Only pack and material items carry data in this tree.
VMATOItemData *VMaterialObjectsTreeWnd::MaterialData( const wxTreeItemId &item ) const {
	return item.IsOk() ? static_cast<VMATOItemData *>( GetItemData( item ) ) : nullptr;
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
	const wxTreeItemId item = AddItemByPath( StripDataPrefix( path ), GetRootItem(), folderIcons );
	if ( !item.IsOk() ) {
		return;
	}
	ReplaceItemData( item, new VMATOItemData( path, pack, VWeakRef<VMaterialObjFile>() ) );
	SetItemIcons( item, MaterialTreeIcons[PackIcon_Pack] );
	FillEntryItems<VMATOItemData, VMaterialObjFile>( item, path, pack, MaterialTreeIcons[PackIcon_Entry] );
}

void VMaterialObjectsTreeWnd::AddMaterialItemUnder(
	const wxTreeItemId &packItem, const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry ) {
	SetEntryItem<VMATOItemData>( packItem, path, pack, entry, MaterialTreeIcons[PackIcon_Entry] );
}

void VMaterialObjectsTreeWnd::AddMaterialItem(
	const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry ) {
	const wxTreeItemId packItem = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	if ( packItem.IsOk() ) {
		AddMaterialItemUnder( packItem, path, pack, entry );
	}
}

void VMaterialObjectsTreeWnd::UpdateMaterialItem(
	const VString &path, const VStrongRef<VMaterialObjPack> &, const VWeakRef<VMaterialObjFile> &entry ) {
	UpdateEntryItem<VMATOItemData>( path, entry );
}

void VMaterialObjectsTreeWnd::RemoveMaterialItem(
	const VString &path, const VStrongRef<VMaterialObjPack> &, const VWeakRef<VMaterialObjFile> &entry ) {
	RemoveEntryItem<VMATOItemData>( path, entry.GetCounts() );
}

void VMaterialObjectsTreeWnd::RemovePackItem( const VString &path, const VWeakRef<VMaterialObjPack> &removed ) {
	RemovePackPathItem<VMATOItemData>( path, removed );
}

// Selection ------------------------------------------------------------------------------------

const VMATOItemData *VMaterialObjectsTreeWnd::GetSelectedItemData() const {
	return MaterialData( GetSelectedDataItem() );
}

VStrongRef<VMaterialObjPack> VMaterialObjectsTreeWnd::GetSelectedPack() const {
	const VMATOItemData *data = GetSelectedItemData();
	return data != nullptr ? data->pack : VStrongRef<VMaterialObjPack>();
}

VStrongRef<VMaterialObjFile> VMaterialObjectsTreeWnd::GetSelectedFile() const {
	const VMATOItemData *data = GetSelectedItemData();
	return data != nullptr ? data->entry.Lock() : VStrongRef<VMaterialObjFile>();
}

VList<VStrongRef<VMaterialObj>> VMaterialObjectsTreeWnd::GetSelectedMaterials() const {
	return GetSelectedEntryObjects<VMATOItemData, VMaterialObj>();
}

// A material or pack gives the folder that holds its pack, a folder its own path.
wxString VMaterialObjectsTreeWnd::GetSelectedFolderPath() const {
	return GetSelectionFolderPath();
}

// Folders only, or items of one pack only.
bool VMaterialObjectsTreeWnd::IsSelectionValid( const wxArrayTreeItemIds &selection ) {
	if ( selection.empty() ) {
		return true;
	}
	if ( !selection[0].IsOk() ) {
		return false;
	}
	const VMATOItemData *first = MaterialData( selection[0] );
	for ( size_t i = 1; i < selection.size(); ++i ) {
		const VMATOItemData *other = MaterialData( selection[i] );
		if ( ( first == nullptr ) != ( other == nullptr ) ) {
			return false;
		}
		if ( first != nullptr && first->path != other->path ) {
			return false;
		}
	}
	return true;
}

// Events -------------------------------------------------------------------------------------

void VMaterialObjectsTreeWnd::OnLeftDClick( wxMouseEvent &event ) {
	int flags = 0;
	const VMATOItemData *data = MaterialData( HitTest( event.GetPosition(), flags ) );
	if ( data != nullptr && data->entry.Lock().IsValid() ) {
		PostTreeEvent( wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED );
	}
	event.Skip();
}

void VMaterialObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_MATERIALOBJECTS_ITEM_MENU );
}

void VMaterialObjectsTreeWnd::OnBeginLabelEdit( wxTreeEvent &event ) {
	const VMATOItemData *data = event.GetItem() != GetRootItem() ? MaterialData( event.GetItem() ) : nullptr;
	if ( data == nullptr || !data->pack.IsValid() || !data->entry.Lock().IsValid() ) {
		event.Veto();
	}
}

// The rename is done at once and recorded on the pack's history; the label follows the pack's
// entry-changed event, so the edit itself is always vetoed.
void VMaterialObjectsTreeWnd::OnEndLabelEdit( wxTreeEvent &event ) {
	const VMATOItemData *data = event.GetItem() != GetRootItem() ? MaterialData( event.GetItem() ) : nullptr;
	const VStrongRef<VMaterialObjFile> entry = data != nullptr ? data->entry.Lock() : VStrongRef<VMaterialObjFile>();
	if ( !event.IsEditCancelled() && entry.IsValid() && data->pack.IsValid() ) {
		const VString oldName = entry->GetName();
		const VString newName = FromWxString( event.GetLabel() );
		if ( newName != oldName ) {
			const VWeakRef<VATDataPackFile> weak( entry );
			VDelegate<> undo( VBindWeak( &VATDataPackFile::SetName, weak, oldName ) );
			VDelegate<> redo( VBindWeak( &VATDataPackFile::SetName, weak, newName ) );
			redo();
			data->pack->AddTask( std::move( undo ), std::move( redo ) );
		}
	}
	event.Veto();
}

} // namespace VGE
