#pragma once
// The tree of the complex-object files (".mdl") below "/data/": folder items and one file item
// per file, and, in the complex-object editor's instance, below each file item the scene tree of
// its complex object when that object is loaded. Filling the tree never loads a complex object;
// the panes add an object's items when it arrives in the world (AddPathItem again) and keep
// them current with its object events.
//
// The map editor's instance (no objects) lists files only and ignores every object call. The
// complex object has no item of its own: its file item stands for it, and its direct children
// hang below that item. Renames by label editing are steps on the complex object's own
// undo/redo list; there is no drag and drop.
#include <wx/treectrl.h>

#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vcommontreectrl.h"

namespace VGE {

class VCOItemData : public VObjItemData {
public:
	VCOItemData( const VString &path, VWeakRef<VComplexObj> complexObj, VWeakRef<VBasicObj> object );

	// clang-format off
	VString					path;                // of the file, as the scan or the event gave it
};

class VComplexObjectsTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
							VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id,
													bool showObjects );
							~VComplexObjectsTreeWnd() override;

	wxTreeItemId			AddPathItem( const VString &path, const VStrongRef<VComplexObj> &complexObj ); // file item, objects
	// The complex-object pane's forwarding of a complex object's object events.
	void					OnWorldChildAdd( const VString &path, const VStrongRef<VComplexObj> &complexObj, const VWeakRef<VBasicObj> &parent,
											 const VWeakRef<VBasicObj> &child );
	void					OnWorldChildChange( const VString &path, const VStrongRef<VComplexObj> &complexObj, const VWeakRef<VBasicObj> &object );
	void					OnWorldChildRemove( const VString &path, const VStrongRef<VComplexObj> &complexObj, const VWeakRef<VBasicObj> &object );
	void					SelectObjs( const VStrongRef<VComplexObj> &complexObj, const VObjList &objects ); // file item, then objects

	VString					GetSelectedPath() const;
	VStrongRef<VComplexObj>	GetSelectedComplexObj() const;                  // also for an object item: its file's
	VStrongRef<VBasicObj>	GetSelectedObj() const;                         // empty for a file item
	VObjList				GetSelectedObjs() const;                        // tree order; file items give nothing

	// clang-format on
	bool IsShowingObjects() const { return showObjects; }
	// clang-format off
	bool					IsNotifyEnabled() override;
	void					NotifySelectionChanged() override;

protected:
	void					FillTree();
	void					OnFileFound( VString path );
	void					AddObjSubtree( const wxTreeItemId &parent, const VString &path, const VWeakRef<VComplexObj> &complexObj,
										   const VStrongRef<VBasicObj> &object, const VObjItemPlace &place = VObjItemPlace() );
	void					OnItemMenu( wxTreeEvent &event );
	void					OnBeginLabelEdit( wxTreeEvent &event );
	void					OnEndLabelEdit( wxTreeEvent &event );

private:
	VCOItemData *			Data( const wxTreeItemId &item ) const;
	wxTreeItemId			FindFileItem( const VString &path ) const;      // only with objects shown
	void					AddChildren( const wxTreeItemId &item, const VString &path, const VWeakRef<VComplexObj> &complexObj,
										 const VStrongRef<VBasicObj> &object );

	bool					showObjects;
	bool					notify = true;
	FolderDelegate			folderIcons;
};
// clang-format on

} // namespace VGE
