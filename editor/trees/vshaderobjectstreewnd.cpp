#include "editor/trees/vshaderobjectstreewnd.h"

#include <iterator>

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
	: VPackObjectsTreeWnd( std::move( frame ), std::move( world ), parent, 6112, ShaderTreeIcons, std::size( ShaderTreeIcons ) ) {
	BindActivation( *this );
	Bind( wxEVT_TREE_ITEM_MENU, &VShaderObjectsTreeWnd::OnItemMenu, this );
	Refill();
}

void VShaderObjectsTreeWnd::NotifySelectionChanged() {
	PostTreeEvent( wxEVT_SHADEROBJECTS_SEL_CHANGED );
}

void VShaderObjectsTreeWnd::Refill() {
	FillFileTree( "Shaders", ShaderTreeIcons[PackIcon_Root],
		ScanShaderPacks( [this]( const VString &path, const VStrongRef<VShaderObjPack> &pack ) { AddPackItem( path, pack ); } ) );
}

void VShaderObjectsTreeWnd::AddPackItem( const VString &path, const VStrongRef<VShaderObjPack> &pack ) {
	AddPackItemOf( path, pack, false );
}

void VShaderObjectsTreeWnd::AddShaderItem(
	const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry ) {
	AddEntryItem( path, pack, entry );
}

void VShaderObjectsTreeWnd::UpdateShaderItem(
	const VString &path, const VStrongRef<VShaderObjPack> &, const VWeakRef<VShaderObjFile> &entry ) {
	UpdateEntryItem<VSOItemData>( path, entry );
}

void VShaderObjectsTreeWnd::RemoveShaderItem(
	const VString &path, const VStrongRef<VShaderObjPack> &, const VWeakRef<VShaderObjFile> &entry ) {
	RemoveEntryItem<VSOItemData>( path, entry.GetCounts() );
}

VList<VStrongRef<VShaderObj>> VShaderObjectsTreeWnd::GetSelectedShaders() const {
	return GetSelectedEntryObjects<VSOItemData, VShaderObj>();
}

bool VShaderObjectsTreeWnd::IsSamePack( const VSOItemData &first, const VSOItemData &other ) const {
	return first.pack.GetCounts() == other.pack.GetCounts();
}

void VShaderObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_SHADEROBJECTS_ITEM_MENU );
}

// The entry is renamed through its pack, with no undo step.
void VShaderObjectsTreeWnd::RenameEntry( const VSOItemData &, const VStrongRef<VShaderObjFile> &entry, const VString &newName ) {
	RenameReported( entry, newName, "shader" );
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
	// name items have no children: the first item below the pack's with the name is a child
	wxTreeItemId item = FindChildItem( packItem, base );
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
