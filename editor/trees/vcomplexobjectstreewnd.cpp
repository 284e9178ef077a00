#include "editor/trees/vcomplexobjectstreewnd.h"

#include "editor/shell/veditorevents.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/world/vworld.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

VCOItemData::VCOItemData( const VString &path, VWeakRef<VComplexObj> complexObj, VWeakRef<VBasicObj> object )
	: VObjItemData( std::move( complexObj ), std::move( object ) ), path( path ) {
}

VComplexObjectsTreeWnd::VComplexObjectsTreeWnd(
	wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id, bool showObjects )
	: VCommonTreeCtrl( parent, id, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ),
	  showObjects( showObjects ) {
	Bind( wxEVT_TREE_ITEM_MENU, &VComplexObjectsTreeWnd::OnItemMenu, this );
	Bind( wxEVT_TREE_BEGIN_LABEL_EDIT, &VComplexObjectsTreeWnd::OnBeginLabelEdit, this );
	Bind( wxEVT_TREE_END_LABEL_EDIT, &VComplexObjectsTreeWnd::OnEndLabelEdit, this );
	FillImageList( std::size( SceneTreeIcons ), SceneTreeIcons );
	folderIcons = MakeFolderDelegate( SceneTreeIcons[SceneIcon_Folder] );
	FillTree();
}

VComplexObjectsTreeWnd::~VComplexObjectsTreeWnd() {
	DeleteAllItems();
}

bool VComplexObjectsTreeWnd::IsNotifyEnabled() {
	return notify;
}

void VComplexObjectsTreeWnd::NotifySelectionChanged() {
	if ( notify ) {
		PostTreeEvent( wxEVT_COMPLEXOBJECTS_SEL_CHANGED );
	}
}

VCOItemData *VComplexObjectsTreeWnd::Data( const wxTreeItemId &item ) const {
	return static_cast<VCOItemData *>( ObjData( *this, item ) );
}

void VComplexObjectsTreeWnd::FillTree() {
	FillFileTree( "Objects", SceneTreeIcons[SceneIcon_Root], VDelegate<void( VWorld & )>( [this]( VWorld &world ) {
		world.FindFiles(
			VString( "/data/" ), VString( ".mdl" ), VWorld::FileReport( [this]( VString path ) { OnFileFound( path ); } ), -1 );
	} ) );
}

// Only what the registry already holds is shown: the look-up never starts a load.
void VComplexObjectsTreeWnd::OnFileFound( VString path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( world.IsValid() ) {
		AddPathItem( path, world->FindComplexObj( path ) );
	}
}

// A model whose file did not read whole is not the file's: its item carries none, so that no
// command of the tree's selection acts on it.
wxTreeItemId VComplexObjectsTreeWnd::AddPathItem( const VString &path, const VStrongRef<VComplexObj> &complexObj ) {
	const bool whole = complexObj.IsValid() && !complexObj->HasLoadFailed();
	const VWeakRef<VComplexObj> weak( whole ? complexObj : VStrongRef<VComplexObj>() );
	const wxTreeItemId item =
		AddFileItem( path, folderIcons, new VCOItemData( path, weak, VWeakRef<VBasicObj>() ), SceneTreeIcons[SceneIcon_ComplexFile] );
	if ( item.IsOk() && showObjects && whole ) {
		AddChildren( item, path, weak, VStrongRef<VBasicObj>( complexObj ) );
	}
	return item;
}

void VComplexObjectsTreeWnd::AddChildren(
	const wxTreeItemId &item, const VString &path, const VWeakRef<VComplexObj> &complexObj, const VStrongRef<VBasicObj> &object ) {
	VMutexLock hold( object->GetLock() );
	for ( const VStrongRef<VBasicObj> &child : object->GetChildren() ) {
		AddObjSubtree( item, path, complexObj, child );
	}
}

// Every object item below a file carries that file's path and complex object, also inside a
// reference object.
void VComplexObjectsTreeWnd::AddObjSubtree( const wxTreeItemId &parent, const VString &path, const VWeakRef<VComplexObj> &complexObj,
	const VStrongRef<VBasicObj> &object, const VObjItemPlace &place ) {
	if ( !showObjects || !parent.IsOk() || !object.IsValid() || ( object->GetFlags() & VBasicObj::EditorOnly ) != 0 ) {
		return;
	}
	const wxTreeItemId item = SetObjItem( parent, object, new VCOItemData( path, complexObj, VWeakRef<VBasicObj>( object ) ), place );
	if ( item.IsOk() ) {
		AddChildren( item, path, complexObj, object );
	}
}

wxTreeItemId VComplexObjectsTreeWnd::FindFileItem( const VString &path ) const {
	return showObjects ? FindItemByPath( StripDataPrefix( path ), GetRootItem() ) : wxTreeItemId();
}

// The complex object has no item: a child added to it directly goes below its file item, where
// AddPathItem puts its other direct children.
void VComplexObjectsTreeWnd::OnWorldChildAdd(
	const VString &path, const VStrongRef<VComplexObj> &complexObj, const VWeakRef<VBasicObj> &parent, const VWeakRef<VBasicObj> &child ) {
	const wxTreeItemId file = FindFileItem( path );
	if ( !file.IsOk() ) {
		return;
	}
	wxTreeItemId start = file;
	if ( !parent.IsExpired() && parent.GetCounts() != complexObj.GetCounts() ) {
		start = FindObjItem( file, parent );
		if ( !start.IsOk() ) {
			return;
		}
	}
	const VStrongRef<VBasicObj> added = child.Lock();
	AddObjSubtree( start, path, VWeakRef<VComplexObj>( complexObj ), added, PlaceAmongSiblings( start, added ) );
}

void VComplexObjectsTreeWnd::OnWorldChildChange( const VString &path, const VStrongRef<VComplexObj> &, const VWeakRef<VBasicObj> &object ) {
	if ( const wxTreeItemId file = FindFileItem( path ); file.IsOk() ) {
		SetObjItemLabel( file, object );
	}
}

void VComplexObjectsTreeWnd::OnWorldChildRemove( const VString &path, const VStrongRef<VComplexObj> &, const VWeakRef<VBasicObj> &object ) {
	if ( const wxTreeItemId file = FindFileItem( path ); file.IsOk() ) {
		DeleteObjItem( file, object );
	}
}

void VComplexObjectsTreeWnd::SelectObjs( const VStrongRef<VComplexObj> &complexObj, const VObjList &objects ) {
	notify = false;
	Freeze();
	UnselectAll();
	if ( const VRefCountBlock *wanted = complexObj.GetCounts(); wanted != nullptr ) {
		// The file item comes before the object items of the same complex object. Only object
		// items left below a file that has since taken another complex object are met first by
		// a search, and only a search finds them.
		wxTreeItemId file = FindHeldItem( GetRootItem(), FileKeyOf( wanted ) );
		if ( !file.IsOk() ) {
			file = FindItem( GetRootItem(), ItemPredicate( [this, wanted]( wxTreeItemId item ) {
				const VCOItemData *data = Data( item );
				return data != nullptr && data->complexObj.GetCounts() == wanted;
			} ) );
		}
		if ( file.IsOk() ) {
			SelectItem( file, true );
		}
	}
	SelectObjItems( objects );
	Thaw();
	notify = true;
}

VString VComplexObjectsTreeWnd::GetSelectedPath() const {
	const VCOItemData *data = Data( GetSelectedDataItem() );
	return data != nullptr ? data->path : VString();
}

VStrongRef<VComplexObj> VComplexObjectsTreeWnd::GetSelectedComplexObj() const {
	const VCOItemData *data = Data( GetSelectedDataItem() );
	return data != nullptr ? data->complexObj.Lock() : VStrongRef<VComplexObj>();
}

VStrongRef<VBasicObj> VComplexObjectsTreeWnd::GetSelectedObj() const {
	const VCOItemData *data = Data( GetSelectedDataItem() );
	return data != nullptr ? data->object.Lock() : VStrongRef<VBasicObj>();
}

VObjList VComplexObjectsTreeWnd::GetSelectedObjs() const {
	return GetSelectedObjItems( ItemPredicate() );
}

void VComplexObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_COMPLEXOBJECTS_ITEM_MENU );
}

// Files and folders keep their labels; objects of a live complex object can be renamed.
void VComplexObjectsTreeWnd::OnBeginLabelEdit( wxTreeEvent &event ) {
	const wxTreeItemId item = event.GetItem();
	const VCOItemData *data = item != GetRootItem() ? Data( item ) : nullptr;
	if ( data == nullptr || data->complexObj.IsExpired() || data->object.IsExpired() ) {
		event.Veto();
	}
}

void VComplexObjectsTreeWnd::OnEndLabelEdit( wxTreeEvent &event ) {
	const VCOItemData *data = Data( event.GetItem() );
	const VStrongRef<VComplexObj> complexObj = data != nullptr ? data->complexObj.Lock() : VStrongRef<VComplexObj>();
	RenameObjFromLabel( event, complexObj.Get(), VStrongRef<VBasicObj>( complexObj ) );
}

} // namespace VGE
