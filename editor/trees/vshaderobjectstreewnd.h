#pragma once
// The shader packs (".shp" files anywhere below "/data/") in two trees, both filled once when
// they are built:
// - VShaderObjectsTreeWnd, the shader pane's tree: one item per pack entry, renamable in place,
//   kept current afterwards by the pane's calls on the world's shader-pack events;
// - VShaderNamesTreeWnd, the shader picker's tree: one item per shader base name (all the
//   per-pass and per-stage entries of one shader share it), as the packs were when it was built.
// Every pack and entry item holds its pack strongly, so a listed pack stays loaded.
#include "editor/trees/vpackobjectstreewnd.h"

namespace VGE {

class VShaderObj;
class VShaderObjFile;
class VShaderObjPack;

using VSOItemData = VPackItemData<VShaderObjPack, VShaderObjFile>;

class VSNItemData : public wxTreeItemData {
public:
	VSNItemData( const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry )
		: path( path ), pack( pack ) {
		AddFile( entry );
	}

	void AddFile( const VWeakRef<VShaderObjFile> &entry ) { entries.PushBack( entry ); }

	// clang-format off
	VString					path;
	VStrongRef<VShaderObjPack>	pack;            // empty when the registry gave no pack
	VList<VWeakRef<VShaderObjFile>>	entries;     // one empty reference on a pack item
};

class VShaderObjectsTreeWnd : public VPackObjectsTreeWnd<VShaderObjPack, VShaderObjFile> {
public:
							VShaderObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );

	void					Refill();
	void					AddPackItem( const VString &path, const VStrongRef<VShaderObjPack> &pack ); // adds or finds; nothing for no pack
	void					AddShaderItem( const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry );
	void					UpdateShaderItem( const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry );
	void					RemoveShaderItem( const VString &path, const VStrongRef<VShaderObjPack> &pack, const VWeakRef<VShaderObjFile> &entry );

	VList<VStrongRef<VShaderObj>>	GetSelectedShaders() const;  // tree order; loads uncached entries

	void					NotifySelectionChanged() override;

protected:
	bool					IsSamePack( const VSOItemData &first, const VSOItemData &other ) const override; // by identity
	void					RenameEntry( const VSOItemData &data, const VStrongRef<VShaderObjFile> &entry, const VString &newName ) override;
	void					OnItemMenu( wxTreeEvent &event );
};

class VShaderNamesTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
							VShaderNamesTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id = wxID_ANY );
							~VShaderNamesTreeWnd() override;

	void					Refill();
	void					AddPackItem( const VString &path, const VStrongRef<VShaderObjPack> &pack ); // also for no pack: an item without children

	VString					GetSelectedPackPath() const;
	VString					GetSelectedShaderName() const;   // of the first live entry of the selected name; empty on a pack item

protected:
	void					AddShaderNameItem( const wxTreeItemId &packItem, const VString &path, const VStrongRef<VShaderObjPack> &pack,
											   const VStrongRef<VShaderObjFile> &entry );
	const VSNItemData *		GetSelectedData() const;

private:
	FolderDelegate			folderIcons;
};
// clang-format on

} // namespace VGE
