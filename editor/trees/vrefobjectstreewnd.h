#pragma once
// The map editor's tree of the scene objects of the world map being edited: a hidden root, the
// world map's own item and below it one item per object in child-list order, each with its
// class image; the active camera's label is bold. Editor-only objects (and their subtrees) have
// no items. Objects inside a reference object's instance carry the referenced complex object:
// they are shown, and can be renamed, but are not the map's own and are never dragged or
// given as the own selection, since that subtree is rebuilt from the complex object.
//
// The tree renames objects by label editing and re-parents them by drag and drop, each as one
// step on the world map's undo/redo list. Its items follow the scene only through the map
// pane, which forwards the map's object events to OnWorldChildAdd, OnWorldChildChange and
// OnWorldChildRemove. Selection notices are off until the pane first mirrors a selection.
#include <wx/treectrl.h>

#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vcommontreectrl.h"

namespace VGE {

class VLayerObj;
class VWorldMap;

// clang-format off
class VROItemData : public VObjItemData {
public:
							VROItemData( const VString &complexObjName, VWeakRef<VComplexObj> complexObj, VWeakRef<VBasicObj> object );

	bool					IsOwn() const;       // no complex-object name, no live complex object

	VString					complexObjName;      // of the nearest enclosing reference object
};

class VRefObjectsTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
							VRefObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );
							~VRefObjectsTreeWnd() override;

	void					SetWorldMap( VStrongRef<VWorldMap> map );    // rebuilds; empty leaves the bare root
	VStrongRef<VWorldMap>	GetWorldMap() const;

	// The pane's forwarding of the shown map's object events; other maps are ignored.
	void					OnWorldChildAdd( const VStrongRef<VWorldMap> &map, const VWeakRef<VBasicObj> &parent, const VWeakRef<VBasicObj> &child );
	void					OnWorldChildChange( const VStrongRef<VWorldMap> &map, const VWeakRef<VBasicObj> &object );
	void					OnWorldChildRemove( const VStrongRef<VWorldMap> &map, const VWeakRef<VBasicObj> &object );

	void					MarkObjItem( const VWeakRef<VBasicObj> &object );   // bold label; only one at a time
	void					SelectObjs( const VObjList &objects );              // mirrors the view; no notices meanwhile

	VStrongRef<VBasicObj>	GetSelectedObj() const;
	VStrongRef<VComplexObj>	GetSelectedSourceObj() const;
	VStrongRef<VLayerObj>	GetSelectedLayer() const;                       // own layer at or above the selection
	VObjList				GetSelectedObjs() const;                        // tree order
	VObjList				GetSelectedOwnObjs() const;                     // tree order, own items only

	bool					IsNotifyEnabled() override;
	void					NotifySelectionChanged() override;

protected:
	void					AddObjSubtree( const wxTreeItemId &parent, const VString &name, const VWeakRef<VComplexObj> &complexObj,
										   const VStrongRef<VBasicObj> &object, const VObjItemPlace &place = VObjItemPlace() );
	void					OnItemMenu( wxTreeEvent &event );
	void					OnBeginLabelEdit( wxTreeEvent &event );
	void					OnEndLabelEdit( wxTreeEvent &event );
	void					OnBeginDrag( wxTreeEvent &event );
	void					OnEndDrag( wxTreeEvent &event );

private:
	bool					IsShownMap( const VStrongRef<VWorldMap> &map ) const;
	VROItemData *			Data( const wxTreeItemId &item ) const;
	bool					RefuseDrop( const wxTreeItemId &target );

	VStrongRef<VWorldMap>	worldMap;
	VWeakRef<VBasicObj>		markedObj;
	bool					notify = false;
	wxArrayTreeItemIds		dragItems;
};
// clang-format on

} // namespace VGE
