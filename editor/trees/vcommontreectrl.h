#pragma once
// The tree control under every resource tree of the editor (scene objects, complex objects,
// textures, scripts, material and shader packs). It keeps its own image list, judges and
// announces selection changes through three virtual operations, and turns '/'-separated file
// paths into folder items below a hidden root.
//
// Items with data are files or objects; folders and the root carry none. The tree owns the
// data: deleting an item frees it. Labels compare exactly (case-sensitive) and siblings are
// never sorted, so they stay in the order they were first added.
//
// Items are found by what they hold (an object, a pack entry, a complex object's file) and by
// their label below their parent through indexes the control keeps in step with every insertion,
// rename, data change and deletion, so a look-up costs the same in a tree of ten items and of a
// hundred thousand; where several items qualify, the first in the tree's pre-order is the one
// found, as a depth-first search would find it. Callers wrap bulk changes in Freeze and Thaw.
#include <cstdint>
#include <string>
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it
#include <unordered_map>
#include <utility>

#include <wx/imaglist.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include "app/vwxstring.h"
#include "editor/trees/vtreeimagelist.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/world/vworld_services.h"
#include "vcore/containers/vlist.h"
#include "vcore/delegates/vboundcall.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/files/vatdatapackfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

class VBasicObj;
class VComplexObj;
class VUndoRedoTaskList;
class VWorld;

// The trees' icon tables. Each tree fills its image list from its table, which writes the
// image indices into the table; every tree of a kind writes the same indices.
// clang-format off
extern VTreeIconEntry		SceneTreeIcons[20];      // scene-object and complex-object trees
extern VTreeIconEntry		TextureTreeIcons[4];
extern VTreeIconEntry		ScriptTreeIcons[4];
extern VTreeIconEntry		MaterialTreeIcons[5];
extern VTreeIconEntry		ShaderTreeIcons[5];      // both shader trees
// clang-format on

// Entries of SceneTreeIcons.
enum SceneTreeIcon : int {
	SceneIcon_None = 0,
	SceneIcon_Root,
	SceneIcon_WorldMap,
	SceneIcon_Folder,
	SceneIcon_ComplexFile,
	SceneIcon_Basic,
	SceneIcon_Transform,
	SceneIcon_Bone,
	SceneIcon_Geometry,
	SceneIcon_MGeometry,
	SceneIcon_Pathfinding,
	SceneIcon_Particle,
	SceneIcon_Layer,
	SceneIcon_Ref,
	SceneIcon_Camera,
	SceneIcon_Light,
	SceneIcon_AmbientLight,
	SceneIcon_DirectionalLight,
	SceneIcon_OmniLight,
	SceneIcon_SpotLight,
};

// Entries of the texture and script tables (files), and of the material and shader tables.
enum FileTreeIcon : int {
	FileIcon_Root = 1,
	FileIcon_Folder = 2,
	FileIcon_File = 3
};
enum PackTreeIcon : int {
	PackIcon_Root = 1,
	PackIcon_Folder = 2,
	PackIcon_Pack = 3,
	PackIcon_Entry = 4
};

// Window styles of the derived trees: buttons, lines at root, multiple selection, hidden root,
// with or without label editing.
// clang-format off
inline constexpr long		kTreeStyleEditable = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT;
inline constexpr long		kTreeStyleFixed = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_HIDE_ROOT;

// Item data that names what its item holds, by which the tree finds the item again: the count
// block of the held object or entry, or null when the item is found otherwise (by its path). The
// key must not change while the data is on an item.
class VHeldItemData : public wxTreeItemData {
public:
	virtual const void *	GetHeldKey() const = 0;
};

// Item data of the trees whose items stand for scene objects. The object is empty on file
// items; the complex object is the one the item belongs to, if any.
class VObjItemData : public VHeldItemData {
public:
							VObjItemData( VWeakRef<VComplexObj> complexObj, VWeakRef<VBasicObj> object )
								: complexObj( std::move( complexObj ) ), object( std::move( object ) ) {}

	const void *			GetHeldKey() const override; // the object; a file item's is its complex object's file key

	VWeakRef<VComplexObj>	complexObj;
	VWeakRef<VBasicObj>		object;
};
// clang-format on

using VObjList = VList<VStrongRef<VBasicObj>>;

// An item's parent and the hash of its label, by which the trees find a child by its label.
struct VTreeLabelKey {
	const void *parent;
	size_t hash;
	bool operator==( const VTreeLabelKey &other ) const = default;
};
struct VTreeLabelKeyHash {
	size_t operator()( const VTreeLabelKey &key ) const {
		return std::hash<const void *>()( key.parent ) ^ ( key.hash * 0x9E3779B97F4A7C15ull );
	}
};

// Where a new object item goes among its parent item's: after `after`, first when `first`, else
// appended.
// clang-format off
struct VObjItemPlace {
	wxTreeItemId			after;
	bool					first = false;
};
// clang-format on

class VCommonTreeCtrl : public wxTreeCtrl {
public:
	using ItemPredicate = VDelegate<bool( wxTreeItemId )>;
	using FolderDelegate = VDelegate<void( wxTreeItemId )>;

	VCommonTreeCtrl( wxWindow *parent, wxWindowID id, long style );
	~VCommonTreeCtrl() override; // all items (and their data), then the image list

	// clang-format off
	// What a derived tree decides about selections.
	virtual bool			IsNotifyEnabled();                   // false: changes go unchecked
	virtual bool			IsSelectionValid( const wxArrayTreeItemIds &selection ); // false vetoes the change
	virtual void			NotifySelectionChanged();            // posts the tree's own event

	// The toolkit's item operations, which keep the indexes in step.
	wxTreeItemId			AddRoot( const wxString &text, int image = -1, int selectedImage = -1, wxTreeItemData *data = nullptr ) override;
	void					SetItemText( const wxTreeItemId &item, const wxString &text ) override;
	void					SetItemData( const wxTreeItemId &item, wxTreeItemData *data ) override;
	void					Delete( const wxTreeItemId &item ) override;
	void					DeleteChildren( const wxTreeItemId &item ) override;
	void					DeleteAllItems() override;
	// The toolkit's selection operations, which move the change stamp.
	void					Unselect() override;
	void					UnselectAll() override;
	void					SelectItem( const wxTreeItemId &item, bool select = true ) override;
	void					SelectChildren( const wxTreeItemId &parent ) override;
	// clang-format on
	// A stamp, unique among all trees, that moves whenever the items, their data or the
	// selection may have changed: what was read of the selection holds while it stays.
	uint64_t GetChangeStamp() const { return changeStamp; }
	// clang-format off

	// items
	void					SetItemIcons( const wxTreeItemId &item, const VTreeIconEntry &entry, int states = 4 ); // the first states (of four)
	void					ReplaceItemData( const wxTreeItemId &item, wxTreeItemData *data ); // frees the old data
	bool					IsAncestorItem( const wxTreeItemId &item, const wxTreeItemId &ancestor ) const; // not itself
	wxTreeItemId			FindChildItem( const wxTreeItemId &parent, const wxString &label ) const; // first exact label, indexed
	wxTreeItemId			FindItem( const wxTreeItemId &start, const ItemPredicate &predicate ) const; // pre-order, below start
	wxTreeItemId			FindHeldItem( const wxTreeItemId &start, const void *key ) const; // FindItem of the held key, indexed
	static const void *		FileKeyOf( const VRefCountBlock *owner ); // the held key of a file item standing for owner
	// A new item is where the user looks next: its parents opened, it alone selected (the owner
	// hears of it as of a click) and scrolled into view. False when no item holds the key.
	bool					ShowNewItem( const void *key );
	wxString				GetItemPath( const wxTreeItemId &item, const ItemPredicate &stop = ItemPredicate() ) const; // "a/b/"
	wxTreeItemId			FindItemByPath( const wxString &path, const wxTreeItemId &start ) const; // creates nothing
	wxTreeItemId			AddItemByPath( const wxString &path, const wxTreeItemId &start, const FolderDelegate &folder );
	void					RemovePathItem( const VString &path ); // a resource left the world (trees with a world)

	static wxString			ToDataPath( const wxString &path );   // "/data/" + path
	static wxString			StripDataPrefix( const VString &path ); // without a leading "/data/"
	static int				GetObjClassImage( VStrongRef<VBasicObj> object ); // SceneTreeIcons entry of the exact class

	// The selection a change from oldItem to newItem would leave, given the keys held and
	// whether the tree allows several selected items.
	void					ComputeNewSelection( wxArrayTreeItemIds &selection, const wxTreeItemId &oldItem, const wxTreeItemId &newItem,
												 bool shift, bool ctrl, bool multiple );
	// clang-format on

	wxImageList &GetTreeImageList() { return imageList; }

	// A new object or entry reaches the tree with the world's announcement of it, at a later
	// update, and an announcement that climbs to the world is queued behind what is queued now:
	// the item is looked for once the world has delivered what is queued then, and again behind
	// what that queued, until it is there (a few rounds at most), and shown (ShowNewItem).
	template <typename T>
	void ShowNewItemOnceAnnounced( VWorld_Services &world, const VWeakRef<T> &made ) {
		QueueShowNewItem( world, wxWeakRef<VCommonTreeCtrl>( this ), made, kShowNewItemRounds );
	}

	// clang-format off
protected:
	static constexpr int	kShowNewItemRounds = 8;
	template <typename T>
	static void				QueueShowNewItem( VWorld_Services &world, wxWeakRef<VCommonTreeCtrl> tree, VWeakRef<T> made, int rounds );

	wxTreeItemId			DoInsertItem( const wxTreeItemId &parent, size_t pos, const wxString &text, int image, int selectedImage,
										  wxTreeItemData *data ) override;
	wxTreeItemId			DoInsertAfter( const wxTreeItemId &parent, const wxTreeItemId &previous, const wxString &text, int image,
										   int selectedImage, wxTreeItemData *data ) override;

	void					OnSelChanging( wxTreeEvent &event );
	void					OnSelChanged( wxTreeEvent &event );
	void					OnKeyDown( wxKeyEvent &event );    // F2 starts a label edit
	bool					StartsAtTheFirstItem( const wxKeyEvent &event ); // an arrow with no item the keyboard is on
	static bool				MovesTheKeyboard( const wxKeyEvent &event ); // an arrow, Home, End, Page Up or Down
	void					FillImageList( uint64_t count, VTreeIconEntry *table ); // and hands it to the control
	void					PostTreeEvent( wxEventType type );   // queued to this window, with its id
	wxTreeItemId			GetFirstSelectedItem() const;        // in tree order; invalid when none
	wxTreeItemId			GetSelectedDataItem() const;         // first selected item with data, else the root
	wxTreeItemId			FindDataItemUpward( wxTreeItemId item ) const; // item or its nearest ancestor with data; not the root
	void					PostOnFileHit( wxMouseEvent &event, wxEventType type ); // a double click on an item with data
	void					PostOnFileReturn( wxKeyEvent &event, wxEventType type ); // Return on the item the keyboard is on, the same
	wxTreeItemId			AddFileItem( const VString &path, const FolderDelegate &folder, wxTreeItemData *data, const VTreeIconEntry &entry );
	// Deletes the item, then every folder above it left without children, up to the root.
	void					PruneItem( wxTreeItemId item );
	FolderDelegate			MakeFolderDelegate( const VTreeIconEntry &entry );
	// The folder a selection stands in: the path of the folder that holds the outermost item
	// with data above the first selected item, else that item's own path; "" with no selection.
	wxString				GetSelectionFolderPath() const;

	// Trees of pack entries, whose pack and entry items carry Data {path, pack, entry}; every
	// entry item is a direct child of its pack's item, which its pack path names.
	template <class Data>
	wxTreeItemId			FindEntryItem( const wxTreeItemId &packItem, const VRefCountBlock *entry ) const;
	template <class Data, class Pack, class File>
	void					SetEntryItem( const wxTreeItemId &packItem, const VString &path, const VStrongRef<Pack> &pack,
										  const VWeakRef<File> &entry, const VTreeIconEntry &icons ); // appended for a live entry
	// Every entry of the pack (children before their parent) as an item below the pack's item:
	// the items it has already are found again, the others appended.
	template <class Data, class File, class Pack>
	void					FillEntryItems( const wxTreeItemId &packItem, const VString &path, const VStrongRef<Pack> &pack,
											const VTreeIconEntry &icons );
	template <class Data, class File>
	void					UpdateEntryItem( const VString &path, const VWeakRef<File> &entry ); // the entry's current name
	template <class Data>
	void					RemoveEntryItem( const VString &path, const VRefCountBlock *entry );
	// A pack's removal from the world: RemovePathItem, unless the pack item of the path holds
	// another pack than the removed one (the events of a pack that died before the tree took its
	// file again arrive after the tree holds the new pack).
	template <class Data, class Pack>
	void					RemovePackPathItem( const VString &path, const VWeakRef<Pack> &removed );
	template <class Data, class Object>
	VList<VStrongRef<Object>>	GetSelectedEntryObjects() const; // tree order; loads uncached entries
	// A file tree's fill: all items go, the root comes back and, when the tree has a world, the
	// scan runs on it between Freeze and Thaw.
	void					FillFileTree( const wxString &rootLabel, const VTreeIconEntry &rootIcons, const VDelegate<void( VWorld & )> &scan );

	// Trees of scene objects (items with VObjItemData).
	wxTreeItemId			FindObjItem( const wxTreeItemId &start, const VWeakRef<VBasicObj> &object ) const;
	// The place of an object added to its parent's list (an undo puts one back where it was):
	// among the items of its siblings as among the siblings.
	VObjItemPlace			PlaceAmongSiblings( const wxTreeItemId &parent, const VStrongRef<VBasicObj> &object ) const;
	// The item of object below parent, made at the place when it has none, with the data and
	// class image. A leaf has its normal and selected images; the expanded ones come with its
	// first child.
	wxTreeItemId			SetObjItem( const wxTreeItemId &parent, const VStrongRef<VBasicObj> &object, VObjItemData *data,
										const VObjItemPlace &place = VObjItemPlace() );
	void					SetObjItemLabel( const wxTreeItemId &start, const VWeakRef<VBasicObj> &object ); // its current name
	void					DeleteObjItem( const wxTreeItemId &start, const VWeakRef<VBasicObj> &object );
	void					SelectObjItems( const VObjList &objects );  // unselects all first; ancestors expanded
	VObjList				GetSelectedObjItems( const ItemPredicate &filter ) const; // tree order, live objects
	// A finished label edit of an object item: the rename is done at once and recorded on the
	// list. The event is always vetoed: the label follows the object's name through its event.
	void					RenameObjFromLabel( wxTreeEvent &event, VUndoRedoTaskList *history, const VStrongRef<VBasicObj> &historyOwner );
	static VObjItemData *	ObjData( const wxTreeCtrl &tree, const wxTreeItemId &item );

	wxImageList				imageList;

private:
	// Items by held key, and by parent and label hash. Both are multimaps: objects may have
	// several items and siblings may share a label; the tree's order decides between them.
	using LabelKey = VTreeLabelKey;
	using HeldIndex = std::unordered_multimap<const void *, void *>;
	using LabelIndex = std::unordered_multimap<LabelKey, void *, VTreeLabelKeyHash>;

	wxTreeItemId			FindOrAddChild( const wxTreeItemId &parent, const wxString &label, int image, int selectedImage, bool isFolder,
											const FolderDelegate &folder );
	static const void *		HeldKeyOf( const wxTreeItemData *data );
	LabelKey				LabelKeyOf( const wxTreeItemId &item, const wxString &label ) const;
	void					Changed();                           // a new change stamp
	void					IndexItem( const wxTreeItemId &item );
	void					UnindexHeld( const wxTreeItemId &item, const wxTreeItemData *data );
	void					UnindexLabel( const wxTreeItemId &item, const wxString &label );
	void					UnindexSubtree( const wxTreeItemId &item );
	void					BuildLabelIndex() const;            // the first label look-up indexes every label
	bool					PrecedesInTree( const wxTreeItemId &first, const wxTreeItemId &second ) const; // pre-order

	void					GiveExpandedIcons( const wxTreeItemId &item ); // an object item's, once it has none
	VStrongRef<VWorld>		GetTreeWorld() const;               // through the derived tree's world keeper
	void					ExpandAncestors( const wxTreeItemId &item );
	void					FreezeUntilIdle();                  // once until the event loop's next pending calls
	bool					WalkRange( wxArrayTreeItemIds &selection, const wxTreeItemId &from, const wxTreeItemId &to, bool forward );

	HeldIndex				heldIndex;
	mutable LabelIndex		labelIndex;                         // empty until labelsIndexed
	mutable bool			labelsIndexed = false;              // trees found only by what they hold never pay for labels
	bool					frozenUntilIdle = false;
	uint64_t				changeStamp = 0;

	wxDECLARE_EVENT_TABLE();
};
// clang-format on

template <typename T>
void VCommonTreeCtrl::QueueShowNewItem( VWorld_Services &world, wxWeakRef<VCommonTreeCtrl> tree, VWeakRef<T> made, int rounds ) {
	VWorld_Services *const deliverer = &world; // it runs the delivery, so it lives while that runs
	world.QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [deliverer, tree, made, rounds]( VWeakRef<VEventHandler> & ) {
		VCommonTreeCtrl *live = tree.get();
		if ( live != nullptr && !made.IsExpired() && !live->ShowNewItem( made.GetCounts() ) && rounds > 1 ) {
			QueueShowNewItem( *deliverer, tree, made, rounds - 1 );
		}
		return true;
	} ) );
}

// clang-format off
// Takes each object out of its parent (the root when it has none), in list order, and returns
// the pairs that put it back at its place among its siblings and take it out again, held weakly
// by the parent and strongly on the object: one compound step, recorded by the caller. Undo
// runs the pairs from the last, so each object returns to the list it was taken from. Empty when
// the list cannot be made.
VStrongRef<VTaskPairList>	RemoveObjsAsStep( const VObjList &objects, const VStrongRef<VBasicObj> &root );

// An undo half that calls method on target with the bound values. The target is held strongly,
// so a recorded step keeps its objects alive, except when the target owns the history that
// records the step: a strong hold there would keep the owner alive through its own list.
template <typename M, typename T, typename... Values>
VDelegate<>					MakeHistoryStep( M method, const VStrongRef<T> &target, const VStrongRef<VBasicObj> &historyOwner, Values... values );
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename M, typename T, typename... Values>
VDelegate<> MakeHistoryStep( M method, const VStrongRef<T> &target, const VStrongRef<VBasicObj> &historyOwner, Values... values ) {
	if ( target.GetCounts() != nullptr && target.GetCounts() == historyOwner.GetCounts() ) {
		return VDelegate<>( VBindCall( VBindWeak( method, VWeakRef<T>( target ) ), std::move( values )... ) );
	}
	return VDelegate<>( VBindCall( VBindStrong( method, target ), std::move( values )... ) );
}

template <class Data>
wxTreeItemId VCommonTreeCtrl::FindEntryItem( const wxTreeItemId &packItem, const VRefCountBlock *entry ) const {
	return FindHeldItem( packItem, entry );
}

template <class Data, class Pack, class File>
void VCommonTreeCtrl::SetEntryItem( const wxTreeItemId &packItem, const VString &path, const VStrongRef<Pack> &pack,
	const VWeakRef<File> &entry, const VTreeIconEntry &icons ) {
	wxTreeItemId item = FindEntryItem<Data>( packItem, entry.GetCounts() );
	if ( !item.IsOk() ) {
		const VStrongRef<File> live = entry.Lock();
		if ( !live.IsValid() ) {
			return;
		}
		item = AppendItem( packItem, ToWxString( live->GetName() ) );
	}
	ReplaceItemData( item, new Data( path, pack, entry ) );
	SetItemIcons( item, icons );
}

template <class Data, class File, class Pack>
void VCommonTreeCtrl::FillEntryItems(
	const wxTreeItemId &packItem, const VString &path, const VStrongRef<Pack> &pack, const VTreeIconEntry &icons ) {
	if ( !pack.IsValid() ) {
		return;
	}
	Freeze();
	pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>( [&]( VStrongRef<VATDataPackFile> node ) {
		if ( const VStrongRef<File> entry( node ); entry.IsValid() ) {
			SetEntryItem<Data>( packItem, path, pack, VWeakRef<File>( entry ), icons );
		}
	} ) );
	Thaw();
}

template <class Data, class File>
void VCommonTreeCtrl::UpdateEntryItem( const VString &path, const VWeakRef<File> &entry ) {
	const wxTreeItemId packItem = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	const wxTreeItemId item = packItem.IsOk() ? FindEntryItem<Data>( packItem, entry.GetCounts() ) : wxTreeItemId();
	if ( !item.IsOk() ) {
		return;
	}
	Freeze();
	if ( const VStrongRef<File> live = entry.Lock(); live.IsValid() ) {
		SetItemText( item, ToWxString( live->GetName() ) );
	}
	Thaw();
}

template <class Data>
void VCommonTreeCtrl::RemoveEntryItem( const VString &path, const VRefCountBlock *entry ) {
	const wxTreeItemId packItem = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	const wxTreeItemId item = packItem.IsOk() ? FindEntryItem<Data>( packItem, entry ) : wxTreeItemId();
	if ( !item.IsOk() ) {
		return;
	}
	Freeze();
	Delete( item );
	Thaw();
}

template <class Data, class Pack>
void VCommonTreeCtrl::RemovePackPathItem( const VString &path, const VWeakRef<Pack> &removed ) {
	const wxTreeItemId item = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	const Data *data = item.IsOk() ? static_cast<const Data *>( GetItemData( item ) ) : nullptr;
	if ( data != nullptr && data->pack.IsValid() && !IsRemovalOf( path, removed, data->path, data->pack.GetCounts() ) ) {
		return;
	}
	RemovePathItem( path );
}

template <class Data, class Object>
VList<VStrongRef<Object>> VCommonTreeCtrl::GetSelectedEntryObjects() const {
	VList<VStrongRef<Object>> objects;
	FindItem( GetRootItem(), ItemPredicate( [&]( wxTreeItemId item ) {
		const Data *data = static_cast<const Data *>( GetItemData( item ) );
		if ( data != nullptr && IsSelected( item ) ) {
			if ( const auto entry = data->entry.Lock(); entry.IsValid() ) {
				if ( const VStrongRef<Object> object( entry->GetObject() ); object.IsValid() ) {
					objects.PushBack( object );
				}
			}
		}
		return false;
	} ) );
	return objects;
}

} // namespace VGE
