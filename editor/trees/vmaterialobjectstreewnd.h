#pragma once
// The material packs (".mtp" files anywhere below "/data/") as folder and pack items, with one
// item per entry of each pack, all as direct children of their pack's item whatever their depth
// in the pack. Filled once when it is built; afterwards the owner keeps it current from the
// world's material-pack events (AddPackItem, AddMaterialItem, UpdateMaterialItem,
// RemoveMaterialItem, RemovePackItem).
//
// Every pack and material item holds its pack strongly, so a listed pack stays loaded. A
// selection holds either folders only or items of one pack only. A material is renamed by
// editing its label: the rename goes through the pack and is one step of the pack's history;
// the label itself follows the pack's entry-changed event through UpdateMaterialItem.
#include <wx/treectrl.h>

#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vcommontreectrl.h"

namespace VGE {

class VMaterialObj;
class VMaterialObjFile;
class VMaterialObjPack;

// clang-format off
class VMATOItemData : public wxTreeItemData {
public:
							VMATOItemData( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry )
								: path( path ), pack( pack ), entry( entry ) {}

	VString					path;                // the pack's root-relative path, "/data/..."
	VStrongRef<VMaterialObjPack>	pack;        // empty when the pack could not be opened
	VWeakRef<VMaterialObjFile>	entry;           // empty on a pack item
};

class VMaterialObjectsTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
							VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id );
							~VMaterialObjectsTreeWnd() override;

	void					Refill();
	void					AddPackItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack ); // adds or finds
	void					AddMaterialItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry );
	void					UpdateMaterialItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry );
	void					RemoveMaterialItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry );
	void					RemovePackItem( const VString &path, const VWeakRef<VMaterialObjPack> &removed ); // the removed pack's item, unless it lists another pack

	VStrongRef<VMaterialObjPack>	GetSelectedPack() const;
	VStrongRef<VMaterialObjFile>	GetSelectedFile() const;     // empty on a pack item
	VList<VStrongRef<VMaterialObj>>	GetSelectedMaterials() const; // tree order; loads uncached entries
	wxString				GetSelectedFolderPath() const;           // "Shared/" below "/data/"; "" at the top

	bool					IsSelectionValid( const wxArrayTreeItemIds &selection ) override;
	void					NotifySelectionChanged() override;

protected:
	void					OnPackFound( VString path );
	void					AddMaterialItemUnder( const wxTreeItemId &packItem, const VString &path, const VStrongRef<VMaterialObjPack> &pack,
												  const VWeakRef<VMaterialObjFile> &entry );
	const VMATOItemData *	GetSelectedItemData() const;
	VMATOItemData *			MaterialData( const wxTreeItemId &item ) const;
	void					OnLeftDClick( wxMouseEvent &event );
	void					OnItemMenu( wxTreeEvent &event );
	void					OnBeginLabelEdit( wxTreeEvent &event );
	void					OnEndLabelEdit( wxTreeEvent &event );

private:
	FolderDelegate			folderIcons;
};
// clang-format on

} // namespace VGE
