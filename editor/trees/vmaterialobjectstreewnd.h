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
#include "editor/trees/vpackobjectstreewnd.h"

namespace VGE {

class VMaterialObj;
class VMaterialObjFile;
class VMaterialObjPack;

using VMATOItemData = VPackItemData<VMaterialObjPack, VMaterialObjFile>;

// clang-format off
class VMaterialObjectsTreeWnd : public VPackObjectsTreeWnd<VMaterialObjPack, VMaterialObjFile> {
public:
							VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id );

	void					Refill();
	void					AddPackItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack ); // adds or finds
	void					AddMaterialItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry );
	void					UpdateMaterialItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry );
	void					RemoveMaterialItem( const VString &path, const VStrongRef<VMaterialObjPack> &pack, const VWeakRef<VMaterialObjFile> &entry );

	VList<VStrongRef<VMaterialObj>>	GetSelectedMaterials() const; // tree order; loads uncached entries

	void					NotifySelectionChanged() override;

protected:
	void					OnPackFound( VString path );
	bool					IsSamePack( const VMATOItemData &first, const VMATOItemData &other ) const override; // by path
	void					RenameEntry( const VMATOItemData &data, const VStrongRef<VMaterialObjFile> &entry, const VString &newName ) override;
	void					OnLeftDClick( wxMouseEvent &event );
	void					OnItemMenu( wxTreeEvent &event );
};
// clang-format on

} // namespace VGE
