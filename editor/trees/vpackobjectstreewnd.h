#pragma once
// What the material pane's and the shader pane's trees share: the packs of one kind below
// "/data/" as folder and pack items, one item per pack entry as a direct child of its pack's
// item, kept current by the owner's calls on the world's pack events; the selection getters;
// selections of folders only or of one pack's items only; entries renamed by editing their
// labels. The kind of pack gives the rest: the icons, whether a pack that cannot be opened is
// listed, what counts as one pack, and how a rename is made.
//
// Every pack and entry item holds its pack strongly, so a listed pack stays loaded.
#include <wx/treectrl.h>

#include "app/vwxstring.h"
#include "editor/shell/veditorsubwnd.h"
#include "editor/shell/vsavefailure.h"
#include "editor/trees/vcommontreectrl.h"

namespace VGE {

// clang-format off
template <class Pack, class File>
class VPackItemData : public VHeldItemData {
public:
							VPackItemData( const VString &path, const VStrongRef<Pack> &pack, const VWeakRef<File> &entry )
								: path( path ), pack( pack ), entry( entry ) {}

	const void *			GetHeldKey() const override;     // the entry; pack items are found by their path

	VString					path;                // the pack's root-relative path, "/data/..."
	VStrongRef<Pack>		pack;                // empty when the pack could not be opened
	VWeakRef<File>			entry;               // empty on a pack item
};

template <class Pack, class File>
class VPackObjectsTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
	using Data = VPackItemData<Pack, File>;

	void					RemovePackItem( const VString &path, const VWeakRef<Pack> &removed ); // the removed pack's item, unless it lists another pack

	VStrongRef<Pack>		GetSelectedPack() const;
	VStrongRef<File>		GetSelectedFile() const;         // empty on a pack item
	wxString				GetSelectedFolderPath() const;   // below "/data/"; "" at the top; a pack's or entry's is its pack's folder

	bool					IsSelectionValid( const wxArrayTreeItemIds &selection ) override;

protected:
							VPackObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id,
												 VTreeIconEntry *icons, size_t iconCount ); // the tree's table of PackTreeIcon entries
							~VPackObjectsTreeWnd() override;

	// The pack's item (and its folders), then an item per entry; without a pack only when
	// listed is set, as an item without entries.
	void					AddPackItemOf( const VString &path, const VStrongRef<Pack> &pack, bool listedWithoutPack );
	// The entry's item below its pack's item, when the pack is listed; creates no pack item.
	void					AddEntryItem( const VString &path, const VStrongRef<Pack> &pack, const VWeakRef<File> &entry );
	Data *					EntryData( const wxTreeItemId &item ) const; // only pack and entry items carry data
	const Data *			GetSelectedItemData() const;

	virtual bool			IsSamePack( const Data &first, const Data &other ) const = 0;
	// A finished label edit of a live entry in a pack: the new name differs from the old one.
	virtual void			RenameEntry( const Data &data, const VStrongRef<File> &entry, const VString &newName ) = 0;
	// Renames through the pack; a rename the pack could not write, or of an entry its file no
	// longer lists (another program renamed or deleted it), keeps the name, and the user hears
	// why. False then, and nothing is to be recorded.
	static bool				RenameReported( const VStrongRef<File> &entry, const VString &newName, const char *kind );

	void					OnBeginLabelEdit( wxTreeEvent &event );
	void					OnEndLabelEdit( wxTreeEvent &event );   // always vetoed: the label follows the entry's event

	VTreeIconEntry *		icons;
	FolderDelegate			folderIcons;
};
// clang-format on

template <class Pack, class File>
const void *VPackItemData<Pack, File>::GetHeldKey() const {
	return entry.GetCounts();
}

template <class Pack, class File>
VPackObjectsTreeWnd<Pack, File>::VPackObjectsTreeWnd(
	wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id, VTreeIconEntry *icons, size_t iconCount )
	: VCommonTreeCtrl( parent, id, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ), icons( icons ) {
	Bind( wxEVT_TREE_BEGIN_LABEL_EDIT, &VPackObjectsTreeWnd::OnBeginLabelEdit, this );
	Bind( wxEVT_TREE_END_LABEL_EDIT, &VPackObjectsTreeWnd::OnEndLabelEdit, this );
	FillImageList( iconCount, icons );
	folderIcons = MakeFolderDelegate( icons[PackIcon_Folder] );
}

template <class Pack, class File>
VPackObjectsTreeWnd<Pack, File>::~VPackObjectsTreeWnd() {
	DeleteAllItems();
}

template <class Pack, class File>
auto VPackObjectsTreeWnd<Pack, File>::EntryData( const wxTreeItemId &item ) const -> Data * {
	return item.IsOk() ? static_cast<Data *>( GetItemData( item ) ) : nullptr;
}

template <class Pack, class File>
void VPackObjectsTreeWnd<Pack, File>::AddPackItemOf( const VString &path, const VStrongRef<Pack> &pack, bool listedWithoutPack ) {
	if ( !pack.IsValid() && !listedWithoutPack ) {
		return;
	}
	const wxTreeItemId item = AddItemByPath( StripDataPrefix( path ), GetRootItem(), folderIcons );
	if ( !item.IsOk() ) {
		return;
	}
	ReplaceItemData( item, new Data( path, pack, VWeakRef<File>() ) );
	SetItemIcons( item, icons[PackIcon_Pack] );
	FillEntryItems<Data, File>( item, path, pack, icons[PackIcon_Entry] );
}

template <class Pack, class File>
void VPackObjectsTreeWnd<Pack, File>::AddEntryItem( const VString &path, const VStrongRef<Pack> &pack, const VWeakRef<File> &entry ) {
	const wxTreeItemId packItem = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	if ( packItem.IsOk() ) {
		SetEntryItem<Data>( packItem, path, pack, entry, icons[PackIcon_Entry] );
	}
}

template <class Pack, class File>
void VPackObjectsTreeWnd<Pack, File>::RemovePackItem( const VString &path, const VWeakRef<Pack> &removed ) {
	RemovePackPathItem<Data>( path, removed );
}

template <class Pack, class File>
auto VPackObjectsTreeWnd<Pack, File>::GetSelectedItemData() const -> const Data * {
	return EntryData( GetSelectedDataItem() );
}

template <class Pack, class File>
VStrongRef<Pack> VPackObjectsTreeWnd<Pack, File>::GetSelectedPack() const {
	const Data *data = GetSelectedItemData();
	return data != nullptr ? data->pack : VStrongRef<Pack>();
}

template <class Pack, class File>
VStrongRef<File> VPackObjectsTreeWnd<Pack, File>::GetSelectedFile() const {
	const Data *data = GetSelectedItemData();
	return data != nullptr ? data->entry.Lock() : VStrongRef<File>();
}

template <class Pack, class File>
wxString VPackObjectsTreeWnd<Pack, File>::GetSelectedFolderPath() const {
	return GetSelectionFolderPath();
}

template <class Pack, class File>
bool VPackObjectsTreeWnd<Pack, File>::IsSelectionValid( const wxArrayTreeItemIds &selection ) {
	if ( selection.empty() ) {
		return true;
	}
	if ( !selection[0].IsOk() ) {
		return false;
	}
	const Data *first = EntryData( selection[0] );
	for ( size_t i = 1; i < selection.size(); ++i ) {
		const Data *other = EntryData( selection[i] );
		if ( ( first == nullptr ) != ( other == nullptr ) ) {
			return false;
		}
		if ( first != nullptr && !IsSamePack( *first, *other ) ) {
			return false;
		}
	}
	return true;
}

// A rename that succeeded never gives back the old name: the entry itself holds it, so a taken
// name gets a number.
template <class Pack, class File>
bool VPackObjectsTreeWnd<Pack, File>::RenameReported( const VStrongRef<File> &entry, const VString &newName, const char *kind ) {
	const VString before = entry->GetName();
	if ( !MayRenameInPack( kind, VStrongRef<VATDataPackFile>( entry ) ) ) {
		return false;
	}
	const bool renamed = entry->SetName( newName ) != before;
	return ReportPackEntryChange( renamed, "rename", kind, before, entry->LockPack() );
}

template <class Pack, class File>
void VPackObjectsTreeWnd<Pack, File>::OnBeginLabelEdit( wxTreeEvent &event ) {
	const Data *data = event.GetItem() != GetRootItem() ? EntryData( event.GetItem() ) : nullptr;
	if ( data == nullptr || !data->pack.IsValid() || !data->entry.Lock().IsValid() ) {
		event.Veto();
	}
}

template <class Pack, class File>
void VPackObjectsTreeWnd<Pack, File>::OnEndLabelEdit( wxTreeEvent &event ) {
	const Data *data = event.GetItem() != GetRootItem() ? EntryData( event.GetItem() ) : nullptr;
	const VStrongRef<File> entry = data != nullptr ? data->entry.Lock() : VStrongRef<File>();
	if ( !event.IsEditCancelled() && entry.IsValid() && data->pack.IsValid() ) {
		const VString newName = FromWxString( event.GetLabel() );
		if ( newName != entry->GetName() ) {
			RenameEntry( *data, entry, newName );
		}
	}
	event.Veto();
}

} // namespace VGE
