#include "editor/trees/vscriptobjectstreewnd.h"

#include "editor/shell/veditorevents.h"
#include "engine/script/vscriptobj.h"
#include "engine/world/vworld.h"

namespace VGE {

VScriptObjectsTreeWnd::VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id )
	: VCommonTreeCtrl( parent, id, kTreeStyleFixed ), VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	FillImageList( std::size( ScriptTreeIcons ), ScriptTreeIcons );
	folderIcons = MakeFolderDelegate( ScriptTreeIcons[FileIcon_Folder] );
	FillTree();
	Bind( wxEVT_LEFT_DCLICK, &VScriptObjectsTreeWnd::OnLeftDClick, this );
	Bind( wxEVT_KEY_DOWN, [this]( wxKeyEvent &event ) { PostOnFileReturn( event, wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED ); } );
	Bind( wxEVT_TREE_ITEM_MENU, &VScriptObjectsTreeWnd::OnItemMenu, this );
}

VScriptObjectsTreeWnd::~VScriptObjectsTreeWnd() {
	DeleteAllItems();
}

void VScriptObjectsTreeWnd::NotifySelectionChanged() {
	PostTreeEvent( wxEVT_SCRIPTOBJECTS_SEL_CHANGED );
}

// Folders only, or items of one script only (compared by identity, so two empty references
// count as one script).
bool VScriptObjectsTreeWnd::IsSelectionValid( const wxArrayTreeItemIds &selection ) {
	if ( selection.empty() ) {
		return true;
	}
	if ( !selection[0].IsOk() ) {
		return false;
	}
	const VSSOItemData *first = static_cast<const VSSOItemData *>( GetItemData( selection[0] ) );
	for ( size_t i = 1; i < selection.size(); ++i ) {
		const VSSOItemData *other = selection[i].IsOk() ? static_cast<const VSSOItemData *>( GetItemData( selection[i] ) ) : nullptr;
		if ( ( first == nullptr ) != ( other == nullptr ) ) {
			return false;
		}
		if ( first != nullptr && first->script.GetCounts() != other->script.GetCounts() ) {
			return false;
		}
	}
	return true;
}

void VScriptObjectsTreeWnd::FillTree() {
	FillFileTree( "Scripts", ScriptTreeIcons[FileIcon_Root], VDelegate<void( VWorld & )>( [this]( VWorld &world ) {
		world.FindFiles(
			VString( "/data/" ), VString( ".scr" ), VWorld::FileReport( [this]( VString path ) { OnFileFound( path ); } ), -1 );
	} ) );
}

// The registry's object is listed whether or not its file could be read.
void VScriptObjectsTreeWnd::OnFileFound( VString path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( world.IsValid() ) {
		AddScriptItem( path, world->LoadScriptObj( path, LoadFlag_KeepPresent ) );
	}
}

void VScriptObjectsTreeWnd::AddScriptItem( const VString &path, const VStrongRef<VScriptObj> &script ) {
	AddFileItem( path, folderIcons, new VSSOItemData( path, script ), ScriptTreeIcons[FileIcon_File] );
}

void VScriptObjectsTreeWnd::RemoveScriptItem( const VString &path ) {
	const wxTreeItemId item = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	if ( !item.IsOk() ) {
		return;
	}
	Freeze();
	PruneItem( item );
	Thaw();
}

VStrongRef<VScriptObj> VScriptObjectsTreeWnd::GetSelectedScriptObj() const {
	const wxTreeItemId item = FindDataItemUpward( GetSelectedDataItem() );
	return item.IsOk() ? static_cast<const VSSOItemData *>( GetItemData( item ) )->script : VStrongRef<VScriptObj>();
}

// A folder gives its own path, a script the path of the folder that holds it.
wxString VScriptObjectsTreeWnd::GetSelectedFolderPath() const {
	return GetSelectionFolderPath();
}

void VScriptObjectsTreeWnd::OnLeftDClick( wxMouseEvent &event ) {
	PostOnFileHit( event, wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED );
}

void VScriptObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_SCRIPTOBJECTS_ITEM_MENU );
}

} // namespace VGE
