/*
 * Shows the scene of one world map as a tree, and lets its objects be selected, renamed and
 * dragged to another parent. SetWorldMap builds the items through the same path as later add
 * events, and events of other maps are ignored. Items hold their objects weakly, so the getters
 * lock them and may return nothing. Each item also records which complex object it came from;
 * IsOwn reads that to tell the map's own objects from those inside a reference object. Dragging
 * changes the scene and the map's history, not the items.
 */
#include "editor/trees/vrefobjectstreewnd.h"

#include <wx/accel.h>

#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vworldmap.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

VROItemData::VROItemData( const VString &complexObjName, VWeakRef<VComplexObj> complexObj, VWeakRef<VBasicObj> object )
	: VObjItemData( std::move( complexObj ), std::move( object ) ), complexObjName( complexObjName ) {
}

// Both tests are needed. Below a reference whose complex object is not loaded, complexObj is
// expired but the name is set, so the item is still not the map's own.
bool VROItemData::IsOwn() const {
	return complexObj.IsExpired() && complexObjName.IsEmpty();
}

VRefObjectsTreeWnd::VRefObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VCommonTreeCtrl( parent, VEditorId::kMapObjectsTree, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	FillImageList( std::size( SceneTreeIcons ), SceneTreeIcons );
	// The map pane's new-layer and delete commands, which reach it as the command events rise.
	wxAcceleratorEntry keys[2];
	keys[0].Set( wxACCEL_CTRL, WXK_INSERT, VEditorId::kNewLayer );
	keys[1].Set( wxACCEL_CTRL, WXK_DELETE, VEditorId::kDeleteObject );
	VSetMenuKeys( *this, wxAcceleratorTable( 2, keys ) );
	Bind( wxEVT_TREE_ITEM_MENU, &VRefObjectsTreeWnd::OnItemMenu, this );
	Bind( wxEVT_TREE_BEGIN_LABEL_EDIT, &VRefObjectsTreeWnd::OnBeginLabelEdit, this );
	Bind( wxEVT_TREE_END_LABEL_EDIT, &VRefObjectsTreeWnd::OnEndLabelEdit, this );
	Bind( wxEVT_TREE_BEGIN_DRAG, &VRefObjectsTreeWnd::OnBeginDrag, this );
	Bind( wxEVT_TREE_END_DRAG, &VRefObjectsTreeWnd::OnEndDrag, this );
}

// The items go while this class's members and overrides still exist; a base destructor runs only
// after they are gone.
VRefObjectsTreeWnd::~VRefObjectsTreeWnd() {
	DeleteAllItems();
	dragItems.clear();
	markedObj.Release();
	worldMap.Release();
}

bool VRefObjectsTreeWnd::IsNotifyEnabled() {
	return notify;
}

void VRefObjectsTreeWnd::NotifySelectionChanged() {
	if ( notify ) {
		PostTreeEvent( wxEVT_REFOBJECTS_SEL_CHANGED );
	}
}

// The cast holds only while every data object attached to this tree is a VROItemData, as
// AddObjSubtree makes them. The root is added without data.
VROItemData *VRefObjectsTreeWnd::Data( const wxTreeItemId &item ) const {
	return static_cast<VROItemData *>( ObjData( *this, item ) );
}

// Identity is the shared count block. Without the validity test an empty map would match an empty
// worldMap, null against null.
bool VRefObjectsTreeWnd::IsShownMap( const VStrongRef<VWorldMap> &map ) const {
	return worldMap.IsValid() && map.GetCounts() == worldMap.GetCounts();
}

VStrongRef<VWorldMap> VRefObjectsTreeWnd::GetWorldMap() const {
	return worldMap;
}

void VRefObjectsTreeWnd::SetWorldMap( VStrongRef<VWorldMap> map ) {
	DeleteAllItems();
	const wxTreeItemId root = AddRoot( "Base Layer" );
	SetItemIcons( root, SceneTreeIcons[SceneIcon_Root] );
	// Set before the fill below, because OnWorldChildAdd drops a map that is not the shown one. An
	// empty map leaves just the bare root.
	worldMap = std::move( map );
	markedObj.Release();
	if ( !worldMap.IsValid() ) {
		return;
	}
	if ( !HasFlag( wxTR_HIDE_ROOT ) ) {
		SelectItem( root );
	}
	Freeze();
	// With no parent the start is the root, so the map gets its own item below "Base Layer" and
	// the recursion adds its scene under that.
	OnWorldChildAdd( worldMap, VWeakRef<VBasicObj>(), VWeakRef<VBasicObj>( worldMap ) );
	Thaw();
	if ( !HasFlag( wxTR_HIDE_ROOT ) ) {
		Expand( root );
	}
	// Comes after the fill, since only an object that already has an item can be marked.
	MarkObjItem( VWeakRef<VBasicObj>( worldMap->GetActiveCamera() ) );
}

void VRefObjectsTreeWnd::OnWorldChildAdd(
	const VStrongRef<VWorldMap> &map, const VWeakRef<VBasicObj> &parent, const VWeakRef<VBasicObj> &child ) {
	if ( !IsShownMap( map ) ) {
		return;
	}
	wxTreeItemId start = GetRootItem();
	if ( !parent.IsExpired() ) {
		start = FindObjItem( start, parent );
		// A parent without an item, such as an editor-only object, keeps its new child out of the
		// tree too.
		if ( !start.IsOk() ) {
			return;
		}
	}
	const VStrongRef<VBasicObj> added = child.Lock();
	AddObjSubtree( start, VString(), VWeakRef<VComplexObj>(), added, PlaceAmongSiblings( start, added ) );
}

// Below a reference object the items carry its complex object; an editor-only object keeps its
// whole subtree out of the tree.
void VRefObjectsTreeWnd::AddObjSubtree( const wxTreeItemId &parent, const VString &name, const VWeakRef<VComplexObj> &complexObj,
	const VStrongRef<VBasicObj> &object, const VObjItemPlace &place ) {
	if ( !parent.IsOk() || !object.IsValid() || ( object->GetFlags() & VBasicObj::EditorOnly ) != 0 ) {
		return;
	}
	const wxTreeItemId item = SetObjItem( parent, object, new VROItemData( name, complexObj, VWeakRef<VBasicObj>( object ) ), place );
	if ( !item.IsOk() ) {
		return;
	}
	VString childName = name;
	VWeakRef<VComplexObj> childComplexObj = complexObj;
	// Only the children switch to the reference's name; its own item keeps the outer one. A
	// reference placed in the map is therefore own while its children are not, and a reference
	// nested inside another carries the outer one's name.
	if ( const VStrongRef<VRefObj> reference( object ); reference.IsValid() ) {
		childName = reference->GetComplexObjName();
		childComplexObj = VWeakRef<VComplexObj>( reference->GetComplexObj() );
	}
	// Held through the whole recursion so that the child list cannot change while it is walked;
	// locks are thus taken from parent to child.
	VMutexLock hold( object->GetLock() );
	for ( const VStrongRef<VBasicObj> &child : object->GetChildren() ) {
		AddObjSubtree( item, childName, childComplexObj, child );
	}
}

void VRefObjectsTreeWnd::OnWorldChildChange( const VStrongRef<VWorldMap> &map, const VWeakRef<VBasicObj> &object ) {
	if ( IsShownMap( map ) ) {
		SetObjItemLabel( GetRootItem(), object );
	}
}

void VRefObjectsTreeWnd::OnWorldChildRemove( const VStrongRef<VWorldMap> &map, const VWeakRef<VBasicObj> &object ) {
	if ( IsShownMap( map ) ) {
		DeleteObjItem( GetRootItem(), object );
	}
}

void VRefObjectsTreeWnd::MarkObjItem( const VWeakRef<VBasicObj> &object ) {
	const wxTreeItemId root = GetRootItem();
	if ( !root.IsOk() ) {
		return;
	}
	// The old mark is looked up by object, not by a stored item id, which could have gone stale
	// when items were deleted.
	if ( const wxTreeItemId marked = FindObjItem( root, markedObj ); marked.IsOk() ) {
		SetItemBold( marked, false );
	}
	// Stays empty when the new object has no item, so the next call has nothing to unmark.
	markedObj.Release();
	if ( const wxTreeItemId item = FindObjItem( root, object ); item.IsOk() ) {
		SetItemBold( item, true );
		markedObj = object;
	}
}

// The view's selection is mirrored without being judged or announced; the first mirror is what
// turns the tree's own notices on.
void VRefObjectsTreeWnd::SelectObjs( const VObjList &objects ) {
	// Switched off before UnselectAll, or the changes made here could be posted as if the user had
	// made them.
	notify = false;
	Freeze();
	UnselectAll();
	SelectObjItems( objects );
	Thaw();
	notify = true;
}

VStrongRef<VBasicObj> VRefObjectsTreeWnd::GetSelectedObj() const {
	const VROItemData *data = Data( GetSelectedDataItem() );
	return data != nullptr ? data->object.Lock() : VStrongRef<VBasicObj>();
}

// Empty for the map's own objects, including a reference placed directly in the map: its item
// carries what lies above it, not what it refers to.
VStrongRef<VComplexObj> VRefObjectsTreeWnd::GetSelectedSourceObj() const {
	const VROItemData *data = Data( GetSelectedDataItem() );
	return data != nullptr ? data->complexObj.Lock() : VStrongRef<VComplexObj>();
}

// Layers, complex objects and reference objects are layers; the world map is not.
VStrongRef<VLayerObj> VRefObjectsTreeWnd::GetSelectedLayer() const {
	const wxTreeItemId root = GetRootItem();
	// Climbs from the selected item to the nearest own layer. From an object inside a reference's
	// instance it passes the items that are not own and stops at the reference itself.
	for ( wxTreeItemId item = GetSelectedDataItem(); item.IsOk() && item != root; item = GetItemParent( item ) ) {
		const VROItemData *data = Data( item );
		if ( data != nullptr && data->IsOwn() ) {
			if ( VStrongRef<VLayerObj> layer( data->object.Lock() ); layer.IsValid() ) {
				return layer;
			}
		}
	}
	return VStrongRef<VLayerObj>();
}

VObjList VRefObjectsTreeWnd::GetSelectedObjs() const {
	return GetSelectedObjItems( ItemPredicate() );
}

VObjList VRefObjectsTreeWnd::GetSelectedOwnObjs() const {
	return GetSelectedObjItems( ItemPredicate( [this]( wxTreeItemId item ) { return Data( item )->IsOwn(); } ) );
}

void VRefObjectsTreeWnd::OnItemMenu( wxTreeEvent & ) {
	PostTreeEvent( wxEVT_REFOBJECTS_ITEM_MENU );
}

void VRefObjectsTreeWnd::OnBeginLabelEdit( wxTreeEvent &event ) {
	const wxTreeItemId item = event.GetItem();
	const VROItemData *data = Data( item );
	// An item can outlive its object, which it holds only weakly, so a dead object is refused
	// here.
	if ( !worldMap.IsValid() || item == GetRootItem() || data == nullptr || data->object.IsExpired() ) {
		event.Veto();
	}
}

void VRefObjectsTreeWnd::OnEndLabelEdit( wxTreeEvent &event ) {
	RenameObjFromLabel( event, worldMap.Get(), VStrongRef<VBasicObj>( worldMap ) );
}

// Only the map's own objects move; the map itself stays the root of its scene.
void VRefObjectsTreeWnd::OnBeginDrag( wxTreeEvent &event ) {
	if ( !worldMap.IsValid() ) {
		event.Veto();
		return;
	}
	dragItems.clear();
	GetSelections( dragItems );
	const wxTreeItemId root = GetRootItem();
	// One unsuitable item cancels the whole drag, so a mixed selection is never moved in part.
	for ( const wxTreeItemId item : dragItems ) {
		const VROItemData *data = item.IsOk() && item != root ? Data( item ) : nullptr;
		if ( data == nullptr || !data->IsOwn() || data->object.GetCounts() == worldMap.GetCounts() ) {
			dragItems.clear();
			event.Veto();
			return;
		}
	}
	UnselectAll();
	// wxTreeCtrl does not start a drag unless the handler allows it.
	event.Allow();
}

// Nothing is dropped onto a dragged item or into its subtree, into a reference object, or into
// a reference object's instance, which is rebuilt from its complex object and never saved.
bool VRefObjectsTreeWnd::RefuseDrop( const wxTreeItemId &target ) {
	if ( !target.IsOk() || std::find( dragItems.begin(), dragItems.end(), target ) != dragItems.end() ) {
		return true;
	}
	const VROItemData *data = Data( target );
	const VStrongRef<VBasicObj> object = data != nullptr ? data->object.Lock() : VStrongRef<VBasicObj>();
	// IsOwn alone would let a reference object through, since its item carries the map's empty
	// name; hence the class test. The root has no data and is refused as well.
	if ( !object.IsValid() || object->GetClassId() == VRefObj::ClassId() || !data->IsOwn() ) {
		return true;
	}
	// Dropping an object on its own grandchild would make it a descendant of itself.
	return std::any_of(
		dragItems.begin(), dragItems.end(), [&]( const wxTreeItemId dragged ) { return IsAncestorItem( target, dragged ); } );
}

// Every object leaves its parent and joins the target, one pair of steps each, all recorded as
// one step. The items follow when the map's events come back through the pane.
void VRefObjectsTreeWnd::OnEndDrag( wxTreeEvent &event ) {
	if ( !worldMap.IsValid() ) {
		return;
	}
	const wxTreeItemId target = event.GetItem();
	if ( RefuseDrop( target ) ) {
		dragItems.clear();
		return;
	}
	const VStrongRef<VBasicObj> owner( worldMap );
	// Data is used unchecked because RefuseDrop has just returned false for this target.
	const VStrongRef<VBasicObj> targetObj = Data( target )->object.Lock();
	const VStrongRef<VTaskPairList> steps( new VTaskPairList() );
	for ( const wxTreeItemId item : dragItems ) {
		const VROItemData *data = Data( item );
		const VStrongRef<VBasicObj> object = data != nullptr ? data->object.Lock() : VStrongRef<VBasicObj>();
		if ( !object.IsValid() ) {
			continue;
		}
		VStrongRef<VBasicObj> oldParent = object->GetParentObj();
		// An object without a parent is treated as a child of the map, so undo has somewhere to
		// put it back.
		if ( !oldParent.IsValid() ) {
			oldParent = owner;
		}
		const VDelegate<> leave = MakeHistoryStep( &VBasicObj::RemoveChildObj, oldParent, owner, object );
		// The index is taken before leave() runs, while the object is still in its old parent.
		// Dragging the children at 1 and 2 records 1 for both, as the second moves up once the
		// first has left. Undone last to first, the second returns to 1 and the first then pushes
		// it back to 2.
		steps->PushBack(
			MakeHistoryStep( &VBasicObj::InsertChildObj, oldParent, owner, object, oldParent->GetChildIndex( object ) ), leave );
		leave();
		const VDelegate<> join = MakeHistoryStep( &VBasicObj::AddChildObj, targetObj, owner, object );
		steps->PushBack( MakeHistoryStep( &VBasicObj::RemoveChildObj, targetObj, owner, object ), join );
		join();
	}
	// When every dragged object has died meanwhile, no empty step goes on the history.
	if ( steps->GetCount() != 0 ) {
		worldMap->AddObjectTask( steps );
	}
	dragItems.clear();
	Expand( target );
	NotifySelectionChanged();
}

} // namespace VGE
