#include "editor/trees/vshaderobjectstreewnd.h"

#include "app/vwxstring.h"
#include "editor/shell/veditorevents.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/world/vworld.h"

namespace VGE {

namespace {

// Both trees' fill: every ".shp" file below "/data/", each pack loaded (and waited for) first.
VDelegate<void( VWorld & )> ScanShaderPacks( VDelegate<void( const VString &, const VStrongRef<VShaderObjPack> & )> addPack ) {
	return VDelegate<void( VWorld & )>( [addPack]( VWorld &world ) {
		world.FindFiles( VString( "/data/" ), VString( ".shp" ), VWorld::FileReport( [&world, addPack]( VString path ) {
			addPack( path, world.LoadShaderObjPack( path, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() ) );
		} ),
			-1 );
	} );
}

// Both trees: a double click on a pack, entry or name item is an activation; the toolkit still
// expands or collapses.
void BindActivation( VCommonTreeCtrl &tree ) {
	tree.Bind( wxEVT_LEFT_DCLICK, [&tree]( wxMouseEvent &event ) {
		int flags = 0;
		const wxTreeItemId item = tree.HitTest( event.GetPosition(), flags );
		if ( item.IsOk() && tree.GetItemData( item ) != nullptr ) {
			wxCommandEvent activated( wxEVT_SHADEROBJECTS_ITEM_ACTIVATED, tree.GetId() );
			activated.SetEventObject( &tree );
			tree.GetEventHandler()->AddPendingEvent( activated );
		}
		event.Skip();
	} );
}

} // namespace

// Objects tree --------------------------------------------------------------------------------

VShaderObjectsTreeWnd::VShaderObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VCommonTreeCtrl( parent, 6112, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	BindActivation( *this );
	Bind( wxEVT_TREE_ITEM_MENU, &VShaderObjectsTreeWnd::OnItemMenu, this );
	Bind( wxEVT_TREE_BEGIN_LABEL_EDIT, &VShaderObjectsTreeWnd::OnBeginLabelEdit, this );
	Bind( wxEVT_TREE_END_LABEL_EDIT, &VShaderObjectsTreeWnd::OnEndLabelEdit, this );
	FillImageList( std::size( ShaderTreeIcons ), ShaderTreeIcons );
	folderIcons = MakeFolderDelegate( ShaderTreeIcons[PackIcon_Folder] );
	Refill();
}

VShaderObjectsTreeWnd::~VShaderObjectsTreeWnd() {
	DeleteAllItems();
}

void VShaderObjectsTreeWnd::NotifySelectionChanged() {
	PostTreeEvent( wxEVT_SHADEROBJECTS_SEL_CHANGED );
}

VSOItemData *VShaderObjectsTreeWnd::ShaderData( const wxTreeItemId &item ) const {
	return item.IsOk() ? static_cast<VSOItemData *>( GetItemData( item ) ) : nullptr;
}

void VShaderObjectsTreeWnd::Refill() {
	FillFileTree( "Shaders", ShaderTreeIcons[PackIcon_Root],
		ScanShaderPacks( [this]( const VString &path, const VStrongRef<VShaderObjPack> &pack ) { AddPackItem( path, pack ); } ) );
}

void VShaderObjectsTreeWnd::AddPackItem( const VString &path, const VStrongRef<VShaderObjPack> &pack ) {
	if ( !pack.IsValid() ) {
		return;
	}
	const wxTreeItemId item = AddItemByPath( StripDataPrefix( path ), GetRootItem(), folderIcons );
	if ( !item.IsOk() ) {
		return;
	}
	ReplaceItemData( item, new VSOItemData( path, pack, VWeakRef<VShaderObjFile>() ) );
	SetItemIcons( item, ShaderTreeIcons[PackIcon_Pack] );
	FillEntryItems<VSOItemData, VShaderObjFile>( item, path, pack, ShaderTreeIcons[PackIcon_Entry] );
}

void VShaderObjectsTreeWnd::AddShaderItemUnder(
	const wxTreeItemId &packItem, const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry ) {
	SetEntryItem<VSOItemData>( packItem, path, pack, entry, ShaderTreeIcons[PackIcon_Entry] );
}

void VShaderObjectsTreeWnd::AddShaderItem(
	const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry ) {
	const wxTreeItemId packItem = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	if ( packItem.IsOk() ) {
		AddShaderItemUnder( packItem, path, pack, entry );
	}
}

void VShaderObjectsTreeWnd::UpdateShaderItem(
	const VString &path, const VStrongRef<VShaderObjPack> &, const VWeakRef<VShaderObjFile> &entry ) {
	UpdateEntryItem<VSOItemData>( path, entry );
}

void VShaderObjectsTreeWnd::RemoveShaderItem(
	const VString &path, const VStrongRef<VShaderObjPack> &, const VWeakRef<VShaderObjFile> &entry ) {
	RemoveEntryItem<VSOItemData>( path, entry.GetCounts() );
}

void VShaderObjectsTreeWnd::RemovePackItem( const VString &path, const VWeakRef<VShaderObjPack> &removed ) {
	RemovePackPathItem<VSOItemData>( path, removed );
}

// The data of the first selected item with data, or of its nearest ancestor with data.
const VSOItemData *VShaderObjectsTreeWnd::GetSelectedData() const {
	return ShaderData( FindDataItemUpward( GetSelectedDataItem() ) );
}

VStrongRef<VShaderObjPack> VShaderObjectsTreeWnd::GetSelectedPack() const {
	const VSOItemData *data = GetSelectedData();
	return data != nullptr ? data->pack : VStrongRef<VShaderObjPack>();
}

VStrongRef<VShaderObjFile> VShaderObjectsTreeWnd::GetSelectedFile() const {
	const VSOItemData *data = GetSelectedData();
	return data != nullptr ? data->entry.Lock() : VStrongRef<VShaderObjFile>();
}

VList<VStrongRef<VShaderObj>> VShaderObjectsTreeWnd::GetSelectedShaders() const {
	return GetSelectedEntryObjects<VSOItemData, VShaderObj>();
}

wxString VShaderObjectsTreeWnd::GetSelectedFolderPath() const {
	return GetSelectionFolderPath();
}

// Folders only, or items of one pack only (the pack compared by identity).
bool VShaderObjectsTreeWnd::IsSelectionValid( const wxArrayTreeItemIds &selection ) {
	if ( selection.empty() ) {
		return true;
	}
	if ( !selection[0].IsOk() ) {
		return false;
	}
	const VSOItemData *first = ShaderData( selection[0] );
	for ( size_t i = 1; i < selection.size(); ++i ) {
		const VSOItemData *other = ShaderData( selection[i] );
		if ( ( first == nullptr ) != ( other == nullptr ) ) {
			return false;
		}
		if ( first != nullptr && first->pack.GetCounts() != other->pack.GetCounts() ) {
			return false;
		}
	}
	return true;
}

void VShaderObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_SHADEROBJECTS_ITEM_MENU );
}

void VShaderObjectsTreeWnd::OnBeginLabelEdit( wxTreeEvent &event ) {
	const VSOItemData *data = event.GetItem() != GetRootItem() ? ShaderData( event.GetItem() ) : nullptr;
	if ( data == nullptr || !data->pack.IsValid() || !data->entry.Lock().IsValid() ) {
		event.Veto();
	}
}

// The entry is renamed through its pack (no undo step); the label follows the pack's
// entry-changed event, so the edit itself is always vetoed.
void VShaderObjectsTreeWnd::OnEndLabelEdit( wxTreeEvent &event ) {
	const VSOItemData *data = event.GetItem() != GetRootItem() ? ShaderData( event.GetItem() ) : nullptr;
	const VStrongRef<VShaderObjFile> entry = data != nullptr ? data->entry.Lock() : VStrongRef<VShaderObjFile>();
	if ( !event.IsEditCancelled() && entry.IsValid() && data->pack.IsValid() ) {
		const VString newName = FromWxString( event.GetLabel() );
		if ( newName != entry->GetName() ) {
			entry->SetName( newName );
		}
	}
	event.Veto();
}

// Names tree ----------------------------------------------------------------------------------

VShaderNamesTreeWnd::VShaderNamesTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id )
	: VCommonTreeCtrl( parent, id, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	BindActivation( *this );
	FillImageList( std::size( ShaderTreeIcons ), ShaderTreeIcons );
	folderIcons = MakeFolderDelegate( ShaderTreeIcons[PackIcon_Folder] );
	Refill();
}

VShaderNamesTreeWnd::~VShaderNamesTreeWnd() {
	DeleteAllItems();
}

void VShaderNamesTreeWnd::Refill() {
	FillFileTree( "Shaders", ShaderTreeIcons[PackIcon_Root],
		ScanShaderPacks( [this]( const VString &path, const VStrongRef<VShaderObjPack> &pack ) { AddPackItem( path, pack ); } ) );
}

void VShaderNamesTreeWnd::AddPackItem( const VString &path, const VStrongRef<VShaderObjPack> &pack ) {
	const wxTreeItemId item = AddItemByPath( StripDataPrefix( path ), GetRootItem(), folderIcons );
	if ( !item.IsOk() ) {
		return;
	}
	ReplaceItemData( item, new VSNItemData( path, pack, VWeakRef<VShaderObjFile>() ) );
	SetItemIcons( item, ShaderTreeIcons[PackIcon_Pack] );
	if ( pack.IsValid() ) {
		pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>(
			[&]( VStrongRef<VATDataPackFile> node ) { AddShaderNameItem( item, path, pack, VStrongRef<VShaderObjFile>( node ) ); } ) );
	}
}

// All the entries of one base name share one item below their pack's item.
void VShaderNamesTreeWnd::AddShaderNameItem(
	const wxTreeItemId &packItem, const VString &path, const VStrongRef<VShaderObjPack> &pack, const VStrongRef<VShaderObjFile> &entry ) {
	if ( !entry.IsValid() ) {
		return;
	}
	const wxString base = ToWxString( ParseShaderFileName( entry->GetName() ) );
	wxTreeItemId item =
		FindItem( packItem, ItemPredicate( [this, &base]( wxTreeItemId candidate ) { return GetItemText( candidate ) == base; } ) );
	if ( !item.IsOk() ) {
		item = AppendItem( packItem, base );
	}
	if ( VSNItemData *data = static_cast<VSNItemData *>( GetItemData( item ) ); data != nullptr ) {
		data->AddFile( VWeakRef<VShaderObjFile>( entry ) );
		return;
	}
	ReplaceItemData( item, new VSNItemData( path, pack, VWeakRef<VShaderObjFile>( entry ) ) );
	SetItemIcons( item, ShaderTreeIcons[PackIcon_Entry] );
}

const VSNItemData *VShaderNamesTreeWnd::GetSelectedData() const {
	const wxTreeItemId item = FindDataItemUpward( GetSelectedDataItem() );
	return item.IsOk() ? static_cast<const VSNItemData *>( GetItemData( item ) ) : nullptr;
}

VString VShaderNamesTreeWnd::GetSelectedPackPath() const {
	const VSNItemData *data = GetSelectedData();
	return data != nullptr ? data->path : VString();
}

VString VShaderNamesTreeWnd::GetSelectedShaderName() const {
	const VSNItemData *data = GetSelectedData();
	if ( data == nullptr ) {
		return VString();
	}
	for ( auto *node = data->entries.GetFirst(); node != nullptr; node = node->next ) {
		if ( const VStrongRef<VShaderObjFile> entry = node->value.Lock(); entry.IsValid() ) {
			return ParseShaderFileName( entry->GetName() );
		}
	}
	return VString();
}

} // namespace VGE
