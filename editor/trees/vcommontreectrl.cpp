#include "editor/trees/vcommontreectrl.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <wx/timer.h>
#include <wx/utils.h>

#include "app/vwxstring.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vlightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

// All four states of an entry show the same bitmap.
#define VTREE_ICON( id ) \
	{ \
		{ \
			{ id, -1 }, { id, -1 }, { id, -1 }, { \
				id, -1 \
			} \
		} \
	}

VTreeIconEntry SceneTreeIcons[20] = {
	VTREE_ICON( 0 ),
	VTREE_ICON( 5 ),
	VTREE_ICON( 6 ),
	VTREE_ICON( 7 ),
	VTREE_ICON( 12 ),
	VTREE_ICON( 14 ),
	VTREE_ICON( 15 ),
	VTREE_ICON( 16 ),
	VTREE_ICON( 17 ),
	VTREE_ICON( 18 ),
	VTREE_ICON( 19 ),
	VTREE_ICON( 20 ),
	VTREE_ICON( 21 ),
	VTREE_ICON( 22 ),
	VTREE_ICON( 23 ),
	VTREE_ICON( 24 ),
	VTREE_ICON( 25 ),
	VTREE_ICON( 26 ),
	VTREE_ICON( 27 ),
	VTREE_ICON( 28 ),
};
VTreeIconEntry TextureTreeIcons[4] = { VTREE_ICON( 0 ), VTREE_ICON( 5 ), VTREE_ICON( 7 ), VTREE_ICON( 13 ) };
VTreeIconEntry ScriptTreeIcons[4] = { VTREE_ICON( 0 ), VTREE_ICON( 5 ), VTREE_ICON( 7 ), VTREE_ICON( 9 ) };
VTreeIconEntry MaterialTreeIcons[5] = { VTREE_ICON( 0 ), VTREE_ICON( 5 ), VTREE_ICON( 7 ), VTREE_ICON( 8 ), VTREE_ICON( 10 ) };
VTreeIconEntry ShaderTreeIcons[5] = { VTREE_ICON( 0 ), VTREE_ICON( 5 ), VTREE_ICON( 7 ), VTREE_ICON( 8 ), VTREE_ICON( 11 ) };

#undef VTREE_ICON

wxBEGIN_EVENT_TABLE( VCommonTreeCtrl, wxTreeCtrl ) EVT_TREE_SEL_CHANGING( wxID_ANY, VCommonTreeCtrl::OnSelChanging )
	EVT_TREE_SEL_CHANGED( wxID_ANY, VCommonTreeCtrl::OnSelChanged ) wxEND_EVENT_TABLE()

		VCommonTreeCtrl::VCommonTreeCtrl( wxWindow *parent, wxWindowID id, long style ) {
	Create( parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, "treeCtrl" );
	Bind( wxEVT_KEY_DOWN, &VCommonTreeCtrl::OnKeyDown, this );
}

VCommonTreeCtrl::~VCommonTreeCtrl() {
	DeleteAllItems();
	SetImageList( nullptr );
}

bool VCommonTreeCtrl::IsNotifyEnabled() {
	return true;
}

bool VCommonTreeCtrl::IsSelectionValid( const wxArrayTreeItemIds & ) {
	return true;
}

void VCommonTreeCtrl::NotifySelectionChanged() {
}

// The toolkit's tree moves from the item the keyboard is on and takes no arrow key before there is
// one, as in a tree the keyboard reached without a click: the first arrow selects the first item.
bool VCommonTreeCtrl::StartsAtTheFirstItem( const wxKeyEvent &event ) {
	const int code = event.GetKeyCode();
	if ( event.GetModifiers() != wxMOD_NONE ||
		 ( code != WXK_DOWN && code != WXK_UP && code != WXK_RIGHT && code != WXK_HOME && code != WXK_END ) ) {
		return false;
	}
	wxTreeItemId first = GetRootItem();
	if ( first.IsOk() && HasFlag( wxTR_HIDE_ROOT ) ) {
		wxTreeItemIdValue cookie;
		first = GetFirstChild( first, cookie );
	}
	if ( !first.IsOk() ) {
		return false;
	}
	SelectItem( first );
	EnsureVisible( first );
	return true;
}

bool VCommonTreeCtrl::MovesTheKeyboard( const wxKeyEvent &event ) {
	switch ( event.GetKeyCode() ) {
	case WXK_UP:
	case WXK_DOWN:
	case WXK_LEFT:
	case WXK_RIGHT:
	case WXK_HOME:
	case WXK_END:
	case WXK_PAGEUP:
	case WXK_PAGEDOWN:
	case WXK_NUMPAD_UP:
	case WXK_NUMPAD_DOWN:
	case WXK_NUMPAD_LEFT:
	case WXK_NUMPAD_RIGHT:
	case WXK_NUMPAD_HOME:
	case WXK_NUMPAD_END:
	case WXK_NUMPAD_PAGEUP:
	case WXK_NUMPAD_PAGEDOWN:
		return true;
	default:
		return false;
	}
}

// The toolkit's tree here starts a label edit only on a slow second click. F2, which starts one
// in the trees of every desktop, starts the same edit on the item the keyboard is on; a tree
// that refuses to rename the item refuses it here too. A click on the selected item just before
// has its own edit pending: F2's takes its place, since the pending one would start anew over
// the edit the user is typing into and lose what was typed so far.
void VCommonTreeCtrl::OnKeyDown( wxKeyEvent &event ) {
	const wxTreeItemId item = GetFocusedItem();
	if ( !item.IsOk() && StartsAtTheFirstItem( event ) ) {
		return;
	}
	// The toolkit's tree here selects the next item without scrolling to it: once its own
	// handling of the key is done, the item the keyboard went to is scrolled into view.
	if ( MovesTheKeyboard( event ) ) {
		CallAfter( [this] {
			const wxTreeItemId moved = GetFocusedItem();
			if ( moved.IsOk() && !( HasFlag( wxTR_HIDE_ROOT ) && moved == GetRootItem() ) ) {
				EnsureVisible( moved );
			}
		} );
	}
	if ( event.GetKeyCode() != WXK_F2 || event.GetModifiers() != wxMOD_NONE || !HasFlag( wxTR_EDIT_LABELS ) || !item.IsOk() ||
		 ( HasFlag( wxTR_HIDE_ROOT ) && item == GetRootItem() ) ) {
		event.Skip();
		return;
	}
	if ( m_renameTimer != nullptr ) {
		m_renameTimer->Stop();
	}
	EditLabel( item );
}

void VCommonTreeCtrl::FillImageList( uint64_t count, VTreeIconEntry *table ) {
	FillTreeImageList( count, table, imageList );
	SetImageList( &imageList );
}

void VCommonTreeCtrl::PostTreeEvent( wxEventType type ) {
	wxCommandEvent event( type, GetId() );
	event.SetEventObject( this );
	AddPendingEvent( event );
}

// The control draws the normal image in any state without one of its own, so a state that would
// show the normal image is left unset unless it held another image: every image change makes
// the control measure the item again on a new device context, which dominates a large fill.
void VCommonTreeCtrl::SetItemIcons( const wxTreeItemId &item, const VTreeIconEntry &entry, int states ) {
	static constexpr wxTreeItemIcon kStates[4] = { wxTreeItemIcon_Normal, wxTreeItemIcon_Selected, wxTreeItemIcon_Expanded,
		wxTreeItemIcon_SelectedExpanded };
	const int normal = entry.states[0].imageIndex;
	for ( int state = 0; state < std::min( states, 4 ); ++state ) {
		const int wanted = entry.states[state].imageIndex;
		const int current = GetItemImage( item, kStates[state] );
		if ( current == wanted || ( state != 0 && wanted == normal && current == -1 ) ) {
			continue;
		}
		SetItemImage( item, wanted, kStates[state] );
	}
}

void VCommonTreeCtrl::ReplaceItemData( const wxTreeItemId &item, wxTreeItemData *data ) {
	if ( !item.IsOk() ) {
		delete data;
		return;
	}
	wxTreeItemData *old = GetItemData( item );
	SetItemData( item, data );
	delete old;
}

bool VCommonTreeCtrl::IsAncestorItem( const wxTreeItemId &item, const wxTreeItemId &ancestor ) const {
	if ( !item.IsOk() || !ancestor.IsOk() ) {
		return false;
	}
	for ( wxTreeItemId parent = GetItemParent( item ); parent.IsOk(); parent = GetItemParent( parent ) ) {
		if ( parent == ancestor ) {
			return true;
		}
	}
	return false;
}

// Of siblings with the same label the first in child order is found, as a scan would find it.
wxTreeItemId VCommonTreeCtrl::FindChildItem( const wxTreeItemId &parent, const wxString &label ) const {
	if ( !parent.IsOk() ) {
		return wxTreeItemId();
	}
	BuildLabelIndex();
	const LabelKey key{ parent.GetID(), std::hash<std::wstring_view>()( std::wstring_view( label.wc_str(), label.length() ) ) };
	wxTreeItemId found;
	const auto [first, last] = labelIndex.equal_range( key );
	for ( auto at = first; at != last; ++at ) {
		const wxTreeItemId item( at->second );
		if ( GetItemText( item ) == label && ( !found.IsOk() || PrecedesInTree( item, found ) ) ) {
			found = item;
		}
	}
	return found;
}

wxTreeItemId VCommonTreeCtrl::FindItem( const wxTreeItemId &start, const ItemPredicate &predicate ) const {
	if ( !start.IsOk() || !predicate.IsSet() ) {
		return wxTreeItemId();
	}
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = GetFirstChild( start, cookie ); child.IsOk(); child = GetNextChild( start, cookie ) ) {
		if ( predicate( child ) ) {
			return child;
		}
		const wxTreeItemId found = FindItem( child, predicate );
		if ( found.IsOk() ) {
			return found;
		}
	}
	return wxTreeItemId();
}

// The items holding the key that lie below start; of several, the first in pre-order, which
// is the one a depth-first search from start would meet first.
wxTreeItemId VCommonTreeCtrl::FindHeldItem( const wxTreeItemId &start, const void *key ) const {
	if ( !start.IsOk() || key == nullptr ) {
		return wxTreeItemId();
	}
	wxTreeItemId found;
	const auto [first, last] = heldIndex.equal_range( key );
	for ( auto at = first; at != last; ++at ) {
		const wxTreeItemId item( at->second );
		if ( IsAncestorItem( item, start ) && ( !found.IsOk() || PrecedesInTree( item, found ) ) ) {
			found = item;
		}
	}
	return found;
}

// A file item stands for its complex object without holding it as an object: its key is told
// apart from the object's own (count blocks are aligned, so the odd address is no block's).
const void *VCommonTreeCtrl::FileKeyOf( const VRefCountBlock *owner ) {
	return owner != nullptr ? reinterpret_cast<const char *>( owner ) + 1 : nullptr;
}

const void *VObjItemData::GetHeldKey() const {
	return object.GetCounts() != nullptr ? static_cast<const void *>( object.GetCounts() )
										 : VCommonTreeCtrl::FileKeyOf( complexObj.GetCounts() );
}

bool VCommonTreeCtrl::PrecedesInTree( const wxTreeItemId &first, const wxTreeItemId &second ) const {
	std::vector<wxTreeItemId> firstPath, secondPath; // from the item up to the root
	for ( wxTreeItemId item = first; item.IsOk(); item = GetItemParent( item ) ) {
		firstPath.push_back( item );
	}
	for ( wxTreeItemId item = second; item.IsOk(); item = GetItemParent( item ) ) {
		secondPath.push_back( item );
	}
	size_t a = firstPath.size(), b = secondPath.size();
	while ( a > 0 && b > 0 && firstPath[a - 1] == secondPath[b - 1] ) {
		--a;
		--b;
	}
	if ( a == 0 || b == 0 ) {
		return a == 0 && b != 0; // an ancestor comes before its descendants
	}
	const wxTreeItemId parent = GetItemParent( firstPath[a - 1] );
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = GetFirstChild( parent, cookie ); child.IsOk(); child = GetNextChild( parent, cookie ) ) {
		if ( child == firstPath[a - 1] || child == secondPath[b - 1] ) {
			return child == firstPath[a - 1];
		}
	}
	return false;
}

// Indexes -------------------------------------------------------------------------------------

const void *VCommonTreeCtrl::HeldKeyOf( const wxTreeItemData *data ) {
	const VHeldItemData *held = dynamic_cast<const VHeldItemData *>( data );
	return held != nullptr ? held->GetHeldKey() : nullptr;
}

VCommonTreeCtrl::LabelKey VCommonTreeCtrl::LabelKeyOf( const wxTreeItemId &item, const wxString &label ) const {
	return LabelKey{ GetItemParent( item ).GetID(), std::hash<std::wstring_view>()( std::wstring_view( label.wc_str(), label.length() ) ) };
}

void VCommonTreeCtrl::IndexItem( const wxTreeItemId &item ) {
	if ( const void *key = HeldKeyOf( GetItemData( item ) ); key != nullptr ) {
		heldIndex.emplace( key, item.GetID() );
	}
	if ( labelsIndexed ) {
		labelIndex.emplace( LabelKeyOf( item, GetItemText( item ) ), item.GetID() );
	}
}

void VCommonTreeCtrl::UnindexHeld( const wxTreeItemId &item, const wxTreeItemData *data ) {
	const void *key = HeldKeyOf( data );
	if ( key == nullptr ) {
		return;
	}
	const auto [first, last] = heldIndex.equal_range( key );
	for ( auto at = first; at != last; ++at ) {
		if ( at->second == item.GetID() ) {
			heldIndex.erase( at );
			return;
		}
	}
}

void VCommonTreeCtrl::UnindexLabel( const wxTreeItemId &item, const wxString &label ) {
	if ( !labelsIndexed ) {
		return;
	}
	const auto [first, last] = labelIndex.equal_range( LabelKeyOf( item, label ) );
	for ( auto at = first; at != last; ++at ) {
		if ( at->second == item.GetID() ) {
			labelIndex.erase( at );
			return;
		}
	}
}

void VCommonTreeCtrl::UnindexSubtree( const wxTreeItemId &item ) {
	UnindexHeld( item, GetItemData( item ) );
	UnindexLabel( item, GetItemText( item ) );
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = GetFirstChild( item, cookie ); child.IsOk(); child = GetNextChild( item, cookie ) ) {
		UnindexSubtree( child );
	}
}

void VCommonTreeCtrl::BuildLabelIndex() const {
	if ( labelsIndexed ) {
		return;
	}
	labelsIndexed = true;
	const wxTreeItemId root = GetRootItem();
	if ( !root.IsOk() ) {
		return;
	}
	labelIndex.emplace( LabelKeyOf( root, GetItemText( root ) ), root.GetID() );
	FindItem( root, ItemPredicate( [this]( wxTreeItemId item ) {
		labelIndex.emplace( LabelKeyOf( item, GetItemText( item ) ), item.GetID() );
		return false;
	} ) );
}

wxTreeItemId VCommonTreeCtrl::AddRoot( const wxString &text, int image, int selectedImage, wxTreeItemData *data ) {
	const wxTreeItemId root = wxTreeCtrl::AddRoot( text, image, selectedImage, data );
	if ( root.IsOk() ) {
		IndexItem( root );
	}
	return root;
}

wxTreeItemId VCommonTreeCtrl::DoInsertItem(
	const wxTreeItemId &parent, size_t pos, const wxString &text, int image, int selectedImage, wxTreeItemData *data ) {
	const wxTreeItemId item = wxTreeCtrl::DoInsertItem( parent, pos, text, image, selectedImage, data );
	if ( item.IsOk() ) {
		IndexItem( item );
	}
	return item;
}

wxTreeItemId VCommonTreeCtrl::DoInsertAfter(
	const wxTreeItemId &parent, const wxTreeItemId &previous, const wxString &text, int image, int selectedImage, wxTreeItemData *data ) {
	const wxTreeItemId item = wxTreeCtrl::DoInsertAfter( parent, previous, text, image, selectedImage, data );
	if ( item.IsOk() ) {
		IndexItem( item );
	}
	return item;
}

void VCommonTreeCtrl::SetItemText( const wxTreeItemId &item, const wxString &text ) {
	UnindexLabel( item, GetItemText( item ) );
	wxTreeCtrl::SetItemText( item, text );
	if ( labelsIndexed ) {
		labelIndex.emplace( LabelKeyOf( item, text ), item.GetID() );
	}
}

// Stamps come from one count on the main thread, so a tree made anew never repeats an old one's.
void VCommonTreeCtrl::Changed() {
	static uint64_t lastStamp = 0;
	changeStamp = ++lastStamp;
}

void VCommonTreeCtrl::SetItemData( const wxTreeItemId &item, wxTreeItemData *data ) {
	Changed();
	UnindexHeld( item, GetItemData( item ) );
	wxTreeCtrl::SetItemData( item, data );
	if ( const void *key = HeldKeyOf( data ); key != nullptr ) {
		heldIndex.emplace( key, item.GetID() );
	}
}

void VCommonTreeCtrl::Delete( const wxTreeItemId &item ) {
	if ( !item.IsOk() ) {
		return;
	}
	Changed();
	if ( item == GetRootItem() ) {
		heldIndex.clear();
		labelIndex.clear();
	} else {
		UnindexSubtree( item );
	}
	wxTreeCtrl::Delete( item );
}

void VCommonTreeCtrl::DeleteChildren( const wxTreeItemId &item ) {
	Changed();
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = GetFirstChild( item, cookie ); child.IsOk(); child = GetNextChild( item, cookie ) ) {
		UnindexSubtree( child );
	}
	wxTreeCtrl::DeleteChildren( item );
}

void VCommonTreeCtrl::DeleteAllItems() {
	Changed();
	heldIndex.clear();
	labelIndex.clear();
	wxTreeCtrl::DeleteAllItems();
}

void VCommonTreeCtrl::Unselect() {
	Changed();
	wxTreeCtrl::Unselect();
}

void VCommonTreeCtrl::UnselectAll() {
	Changed();
	wxTreeCtrl::UnselectAll();
}

void VCommonTreeCtrl::SelectItem( const wxTreeItemId &item, bool select ) {
	Changed();
	wxTreeCtrl::SelectItem( item, select );
}

void VCommonTreeCtrl::SelectChildren( const wxTreeItemId &parent ) {
	Changed();
	wxTreeCtrl::SelectChildren( parent );
}

wxString VCommonTreeCtrl::GetItemPath( const wxTreeItemId &item, const ItemPredicate &stop ) const {
	if ( !item.IsOk() || ( stop.IsSet() && stop( item ) ) ) {
		return wxString();
	}
	const wxTreeItemId parent = GetItemParent( item );
	if ( !parent.IsOk() ) {
		return wxString();
	}
	return GetItemPath( parent, stop ) + GetItemText( item ) + "/";
}

wxTreeItemId VCommonTreeCtrl::FindItemByPath( const wxString &path, const wxTreeItemId &start ) const {
	wxTreeItemId parent = start;
	wxString rest = path;
	for ( ;; ) {
		const size_t slash = rest.find( '/' );
		if ( slash == wxString::npos ) {
			return FindChildItem( parent, rest );
		}
		parent = FindChildItem( parent, rest.substr( 0, slash ) );
		if ( !parent.IsOk() ) {
			return wxTreeItemId();
		}
		rest = rest.substr( slash + 1 );
	}
}

// The leaf is found or appended like the folders, but never handed to the folder delegate:
// the caller gives it its data and image.
wxTreeItemId VCommonTreeCtrl::AddItemByPath( const wxString &path, const wxTreeItemId &start, const FolderDelegate &folder ) {
	if ( !start.IsOk() ) {
		return wxTreeItemId();
	}
	wxTreeItemId parent = start;
	size_t begin = 0;
	for ( ;; ) {
		const size_t slash = path.find( '/', begin );
		const wxString label = slash == wxString::npos ? path.substr( begin ) : path.substr( begin, slash - begin );
		const wxTreeItemId item = FindOrAddChild( parent, label, -1, -1, slash != wxString::npos, folder );
		if ( !item.IsOk() || slash == wxString::npos || slash + 1 == path.length() ) {
			return item;
		}
		parent = item;
		begin = slash + 1;
	}
}

wxTreeItemId VCommonTreeCtrl::FindOrAddChild(
	const wxTreeItemId &parent, const wxString &label, int image, int selectedImage, bool isFolder, const FolderDelegate &folder ) {
	if ( const wxTreeItemId found = FindChildItem( parent, label ); found.IsOk() ) {
		return found;
	}
	const wxTreeItemId item = DoInsertItem( parent, static_cast<size_t>( -1 ), label, image, selectedImage, nullptr );
	if ( item.IsOk() && isFolder && folder.IsSet() ) {
		folder( item );
	}
	return item;
}

wxString VCommonTreeCtrl::ToDataPath( const wxString &path ) {
	return "/data/" + path;
}

wxString VCommonTreeCtrl::StripDataPrefix( const VString &path ) {
	const wxString text = ToWxString( path );
	return text.StartsWith( "/data/" ) ? text.substr( 6 ) : text;
}

// The exact class decides, never a base class: a spot light is not shown as a light.
int VCommonTreeCtrl::GetObjClassImage( VStrongRef<VBasicObj> object ) {
	if ( !object.IsValid() ) {
		return SceneIcon_Basic;
	}
	const uint64_t classId = object->GetClassId();
	object.Release();
	const std::pair<uint64_t, int> images[] = {
		{ VTransformObj::ClassId(), SceneIcon_Transform },
		{ VBoneObj::ClassId(), SceneIcon_Bone },
		{ VGeometryObj::ClassId(), SceneIcon_Geometry },
		{ VMGeometryObj::ClassId(), SceneIcon_MGeometry },
		{ VPathfindingGeometryObj::ClassId(), SceneIcon_Pathfinding },
		{ VParticleGeometryObj::ClassId(), SceneIcon_Particle },
		{ VLayerObj::ClassId(), SceneIcon_Layer },
		{ VRefObj::ClassId(), SceneIcon_Ref },
		{ VCameraObj::ClassId(), SceneIcon_Camera },
		{ VLightObj::ClassId(), SceneIcon_Light },
		{ VAmbientLightObj::ClassId(), SceneIcon_AmbientLight },
		{ VDirectionalLightObj::ClassId(), SceneIcon_DirectionalLight },
		{ VOmniLightObj::ClassId(), SceneIcon_OmniLight },
		{ VSpotLightObj::ClassId(), SceneIcon_SpotLight },
		{ VWorldMap::ClassId(), SceneIcon_WorldMap },
	};
	for ( const auto &[id, image] : images ) {
		if ( id == classId ) {
			return image;
		}
	}
	return SceneIcon_Basic;
}

// The file item stays while its file exists (only its objects or entries go); a file that is
// gone takes the folders it leaves empty with it.
void VCommonTreeCtrl::RemovePathItem( const VString &path ) {
	const wxTreeItemId item = FindItemByPath( StripDataPrefix( path ), GetRootItem() );
	if ( !item.IsOk() ) {
		return;
	}
	const VStrongRef<VWorld> world = GetTreeWorld();
	const bool present = world.IsValid() && world->FileExists( path );
	Freeze();
	if ( present ) {
		DeleteChildren( item );
	} else {
		PruneItem( item );
	}
	Thaw();
}

VStrongRef<VWorld> VCommonTreeCtrl::GetTreeWorld() const {
	const VWorld_Keeper *keeper = dynamic_cast<const VWorld_Keeper *>( this );
	return keeper != nullptr ? keeper->GetWorld() : VStrongRef<VWorld>();
}

void VCommonTreeCtrl::FillFileTree( const wxString &rootLabel, const VTreeIconEntry &rootIcons, const VDelegate<void( VWorld & )> &scan ) {
	DeleteAllItems();
	const wxTreeItemId root = AddRoot( rootLabel );
	SetItemIcons( root, rootIcons );
	const VStrongRef<VWorld> world = GetTreeWorld();
	if ( !world.IsValid() ) {
		return;
	}
	if ( !HasFlag( wxTR_HIDE_ROOT ) ) {
		SelectItem( root );
	}
	Freeze();
	scan( *world );
	Thaw();
	if ( !HasFlag( wxTR_HIDE_ROOT ) ) {
		Expand( root );
	}
}

void VCommonTreeCtrl::PruneItem( wxTreeItemId item ) {
	const wxTreeItemId root = GetRootItem();
	while ( item.IsOk() && item != root ) {
		const wxTreeItemId parent = GetItemParent( item );
		Delete( item );
		item = parent;
		if ( item == root || ItemHasChildren( item ) ) {
			break;
		}
	}
}

VCommonTreeCtrl::FolderDelegate VCommonTreeCtrl::MakeFolderDelegate( const VTreeIconEntry &entry ) {
	const VTreeIconEntry *icons = &entry;
	return FolderDelegate( [this, icons]( wxTreeItemId item ) { SetItemIcons( item, *icons ); } );
}

// AddItemByPath, ReplaceItemData and SetItemIcons in one, with a new leaf made with its images.
wxTreeItemId VCommonTreeCtrl::AddFileItem(
	const VString &path, const FolderDelegate &folder, wxTreeItemData *data, const VTreeIconEntry &entry ) {
	const wxString relative = StripDataPrefix( path );
	const size_t slash = relative.rfind( '/' );
	const wxTreeItemId parent =
		slash == wxString::npos ? GetRootItem() : AddItemByPath( relative.substr( 0, slash + 1 ), GetRootItem(), folder );
	const wxString leaf = slash == wxString::npos ? relative : relative.substr( slash + 1 );
	wxTreeItemId item = parent;
	if ( !leaf.empty() && parent.IsOk() ) {
		item = FindOrAddChild( parent, leaf, entry.states[0].imageIndex, entry.states[1].imageIndex, false, FolderDelegate() );
	}
	ReplaceItemData( item, data );
	if ( item.IsOk() ) {
		SetItemIcons( item, entry );
	}
	return item;
}

wxTreeItemId VCommonTreeCtrl::GetFirstSelectedItem() const {
	wxArrayTreeItemIds selection;
	GetSelections( selection );
	return selection.empty() ? wxTreeItemId() : selection[0];
}

// The walk stops at the first hit, in the order the control lists its selection (pre-order from
// the root): a model with a thousand objects selected is not listed whole to find its file.
wxTreeItemId VCommonTreeCtrl::GetSelectedDataItem() const {
	const wxTreeItemId root = GetRootItem();
	if ( !root.IsOk() || ( IsSelected( root ) && GetItemData( root ) != nullptr ) ) {
		return root;
	}
	const wxTreeItemId found =
		FindItem( root, ItemPredicate( [this]( wxTreeItemId item ) { return IsSelected( item ) && GetItemData( item ) != nullptr; } ) );
	return found.IsOk() ? found : root;
}

wxTreeItemId VCommonTreeCtrl::FindDataItemUpward( wxTreeItemId item ) const {
	const wxTreeItemId root = GetRootItem();
	for ( ; item.IsOk() && item != root; item = GetItemParent( item ) ) {
		if ( GetItemData( item ) != nullptr ) {
			return item;
		}
	}
	return wxTreeItemId();
}

// The control's own handling (a folder opens or closes) always follows.
void VCommonTreeCtrl::PostOnFileHit( wxMouseEvent &event, wxEventType type ) {
	int flags = 0;
	const wxTreeItemId item = HitTest( event.GetPosition(), flags );
	if ( item.IsOk() && GetItemData( item ) != nullptr ) {
		PostTreeEvent( type );
	}
	event.Skip();
}

// The keyboard's way to what a double click does; the toolkit still reports its own activation.
void VCommonTreeCtrl::PostOnFileReturn( wxKeyEvent &event, wxEventType type ) {
	const int code = event.GetKeyCode();
	const wxTreeItemId item = GetFocusedItem();
	if ( ( code == WXK_RETURN || code == WXK_NUMPAD_ENTER ) && event.GetModifiers() == wxMOD_NONE && item.IsOk() &&
		 GetItemData( item ) != nullptr ) {
		PostTreeEvent( type );
	}
	event.Skip();
}

// Selection -----------------------------------------------------------------------------------

void VCommonTreeCtrl::OnSelChanging( wxTreeEvent &event ) {
	if ( !IsNotifyEnabled() ) {
		return;
	}
	wxArrayTreeItemIds selection;
	GetSelections( selection );
	ComputeNewSelection( selection, event.GetOldItem(), event.GetItem(), wxGetKeyState( WXK_SHIFT ), wxGetKeyState( WXK_CONTROL ),
		HasFlag( wxTR_MULTIPLE ) );
	if ( !IsSelectionValid( selection ) ) {
		event.Veto();
	}
}

// The user's clicks and keys reach the selection without the operations above.
void VCommonTreeCtrl::OnSelChanged( wxTreeEvent & ) {
	Changed();
	NotifySelectionChanged();
}

void VCommonTreeCtrl::ComputeNewSelection(
	wxArrayTreeItemIds &selection, const wxTreeItemId &oldItem, const wxTreeItemId &newItem, bool shift, bool ctrl, bool multiple ) {
	if ( !newItem.IsOk() ) {
		selection.clear();
		return;
	}
	if ( ( !shift && !ctrl ) || !multiple ) {
		selection.clear();
		selection.push_back( newItem );
		return;
	}
	if ( ctrl ) {
		const size_t before = selection.size();
		selection.erase( std::remove( selection.begin(), selection.end(), newItem ), selection.end() );
		if ( selection.size() == before ) {
			selection.push_back( newItem );
		}
		return;
	}
	selection.clear();
	if ( !oldItem.IsOk() ) {
		selection.push_back( newItem );
		return;
	}
	if ( !WalkRange( selection, oldItem, newItem, true ) ) {
		selection.clear();
		WalkRange( selection, oldItem, newItem, false );
	}
}

// The visible items from one end of a Shift range towards the other; true when it got there.
bool VCommonTreeCtrl::WalkRange( wxArrayTreeItemIds &selection, const wxTreeItemId &from, const wxTreeItemId &to, bool forward ) {
	for ( wxTreeItemId item = from; item.IsOk(); ) {
		selection.push_back( item );
		if ( item == to ) {
			return true;
		}
		EnsureVisible( item );
		item = forward ? GetNextVisible( item ) : GetPrevVisible( item );
	}
	return false;
}

// Object items --------------------------------------------------------------------------------

VObjItemData *VCommonTreeCtrl::ObjData( const wxTreeCtrl &tree, const wxTreeItemId &item ) {
	return item.IsOk() ? static_cast<VObjItemData *>( tree.GetItemData( item ) ) : nullptr;
}

VStrongRef<VTaskPairList> RemoveObjsAsStep( const VObjList &objects, const VStrongRef<VBasicObj> &root ) {
	const VStrongRef<VTaskPairList> step( new ( std::nothrow ) VTaskPairList() );
	if ( !step.IsValid() ) {
		return step;
	}
	for ( const auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VBasicObj> &object = node->value;
		if ( !object.IsValid() ) {
			continue;
		}
		VStrongRef<VBasicObj> parent = object->GetParentObj();
		if ( !parent.IsValid() ) {
			parent = root;
		}
		const VWeakRef<VBasicObj> target( parent );
		const VDelegate<> remove( VBindWeak( &VBasicObj::RemoveChildObj, target, object ) );
		step->PushBack( VDelegate<>( VBindWeak( &VBasicObj::InsertChildObj, target, object, parent->GetChildIndex( object ) ) ), remove );
		remove();
	}
	return step;
}

wxTreeItemId VCommonTreeCtrl::FindObjItem( const wxTreeItemId &start, const VWeakRef<VBasicObj> &object ) const {
	return FindHeldItem( start, object.GetCounts() );
}

// Every image the toolkit is given costs it a device context and a measure of the label, and
// most objects of a big map never have children: an object item gets its two expanded images
// only with its first child, before it can ever be drawn expanded.
wxTreeItemId VCommonTreeCtrl::SetObjItem(
	const wxTreeItemId &parent, const VStrongRef<VBasicObj> &object, VObjItemData *data, const VObjItemPlace &place ) {
	const VTreeIconEntry &icons = SceneTreeIcons[GetObjClassImage( object )];
	wxTreeItemId item = FindObjItem( parent, VWeakRef<VBasicObj>( object ) );
	if ( !item.IsOk() ) {
		GiveExpandedIcons( parent );
		const wxString label = ToWxString( object->GetName() );
		const int image = icons.states[0].imageIndex;
		const int selectedImage = icons.states[1].imageIndex;
		if ( place.after.IsOk() ) {
			item = InsertItem( parent, place.after, label, image, selectedImage );
		} else if ( place.first ) {
			item = PrependItem( parent, label, image, selectedImage );
		} else {
			item = AppendItem( parent, label, image, selectedImage );
		}
	}
	ReplaceItemData( item, data );
	if ( item.IsOk() ) {
		SetItemIcons( item, icons, ItemHasChildren( item ) ? 4 : 2 );
	}
	return item;
}

// The object is looked for from the end of its parent's list: an object added last, as a new
// one is, is found at once and appended. Another goes after the item of the nearest sibling
// before it that has one (an editor-only sibling has none).
VObjItemPlace VCommonTreeCtrl::PlaceAmongSiblings( const wxTreeItemId &parent, const VStrongRef<VBasicObj> &object ) const {
	const VStrongRef<VBasicObj> owner = object.IsValid() ? object->GetParentObj() : VStrongRef<VBasicObj>();
	if ( !parent.IsOk() || !owner.IsValid() ) {
		return VObjItemPlace();
	}
	VMutexLock hold( owner->GetLock() );
	const VBasicObj::ChildList &siblings = owner->GetChildren();
	size_t at = siblings.size();
	while ( at > 0 && siblings[at - 1].GetCounts() != object.GetCounts() ) {
		--at;
	}
	if ( at == 0 || at == siblings.size() ) {
		return VObjItemPlace();
	}
	for ( size_t before = at - 1; before-- > 0; ) {
		const wxTreeItemId item = FindObjItem( parent, VWeakRef<VBasicObj>( siblings[before] ) );
		if ( item.IsOk() && GetItemParent( item ) == parent ) {
			return item == GetLastChild( parent ) ? VObjItemPlace() : VObjItemPlace{ item, false };
		}
	}
	return VObjItemPlace{ wxTreeItemId(), true };
}

void VCommonTreeCtrl::GiveExpandedIcons( const wxTreeItemId &item ) {
	if ( !item.IsOk() || GetItemImage( item, wxTreeItemIcon_Expanded ) != -1 ) {
		return;
	}
	const VObjItemData *data = ObjData( *this, item );
	if ( const VStrongRef<VBasicObj> object = data != nullptr ? data->object.Lock() : VStrongRef<VBasicObj>(); object.IsValid() ) {
		SetItemIcons( item, SceneTreeIcons[GetObjClassImage( object )] );
	}
}

void VCommonTreeCtrl::SetObjItemLabel( const wxTreeItemId &start, const VWeakRef<VBasicObj> &object ) {
	const wxTreeItemId item = FindObjItem( start, object );
	if ( !item.IsOk() ) {
		return;
	}
	Freeze();
	if ( const VStrongRef<VBasicObj> live = object.Lock(); live.IsValid() ) {
		SetItemText( item, ToWxString( live->GetName() ) );
	}
	Thaw();
}

void VCommonTreeCtrl::DeleteObjItem( const wxTreeItemId &start, const VWeakRef<VBasicObj> &object ) {
	const wxTreeItemId item = FindObjItem( start, object );
	if ( !item.IsOk() ) {
		return;
	}
	FreezeUntilIdle();
	Delete( item );
}

// The trees hear one removal per object; a tree thawed after each would lay out all its items
// a thousand times for a thousand removals, so it stays frozen until the event loop runs next.
void VCommonTreeCtrl::FreezeUntilIdle() {
	if ( frozenUntilIdle ) {
		return;
	}
	frozenUntilIdle = true;
	Freeze();
	CallAfter( [this] {
		frozenUntilIdle = false;
		Thaw();
	} );
}

bool VCommonTreeCtrl::ShowNewItem( const void *key ) {
	const wxTreeItemId item = FindHeldItem( GetRootItem(), key );
	if ( !item.IsOk() ) {
		return false;
	}
	ExpandAncestors( item );
	UnselectAll();
	SelectItem( item );
	EnsureVisible( item );
	return true;
}

void VCommonTreeCtrl::ExpandAncestors( const wxTreeItemId &item ) {
	const wxTreeItemId root = GetRootItem();
	for ( wxTreeItemId parent = GetItemParent( item ); parent.IsOk() && parent != root; parent = GetItemParent( parent ) ) {
		Expand( parent );
	}
}

// The objects are selected in list order, each at its first item (FindObjItem's).
void VCommonTreeCtrl::SelectObjItems( const VObjList &objects ) {
	const wxTreeItemId root = GetRootItem();
	for ( VObjList::Node *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		if ( !node->value.IsValid() ) {
			continue;
		}
		const wxTreeItemId item = FindHeldItem( root, node->value.GetCounts() );
		if ( item.IsOk() ) {
			ExpandAncestors( item );
			SelectItem( item, true );
		}
	}
}

VObjList VCommonTreeCtrl::GetSelectedObjItems( const ItemPredicate &filter ) const {
	VObjList objects;
	FindItem( GetRootItem(), ItemPredicate( [this, &objects, &filter]( wxTreeItemId item ) {
		const VObjItemData *data = ObjData( *this, item );
		if ( data != nullptr && IsSelected( item ) && ( !filter.IsSet() || filter( item ) ) ) {
			if ( VStrongRef<VBasicObj> object = data->object.Lock(); object.IsValid() ) {
				objects.PushBack( std::move( object ) );
			}
		}
		return false;
	} ) );
	return objects;
}

void VCommonTreeCtrl::RenameObjFromLabel( wxTreeEvent &event, VUndoRedoTaskList *history, const VStrongRef<VBasicObj> &historyOwner ) {
	const wxTreeItemId item = event.GetItem();
	if ( history != nullptr && item.IsOk() && item != GetRootItem() && !event.IsEditCancelled() ) {
		const VObjItemData *data = ObjData( *this, item );
		const VStrongRef<VBasicObj> object = data != nullptr ? data->object.Lock() : VStrongRef<VBasicObj>();
		if ( object.IsValid() ) {
			const VString wanted = FromWxString( event.GetLabel() );
			const VString current = object->GetName();
			if ( wanted != current ) {
				const VDelegate<> undo = MakeHistoryStep( &VBasicObj::SetName, object, historyOwner, current );
				const VDelegate<> redo = MakeHistoryStep( &VBasicObj::SetName, object, historyOwner, wanted );
				redo();
				history->AddTask( undo, redo );
			}
		}
	}
	event.Veto();
}

} // namespace VGE

namespace VGE {

wxString VCommonTreeCtrl::GetSelectionFolderPath() const {
	const wxTreeItemId root = GetRootItem();
	wxTreeItemId start = GetFirstSelectedItem();
	if ( !start.IsOk() ) {
		start = root;
	}
	wxTreeItemId outermost;
	for ( wxTreeItemId item = start; item.IsOk() && item != root; item = GetItemParent( item ) ) {
		if ( GetItemData( item ) != nullptr ) {
			outermost = item;
		}
	}
	return outermost.IsOk() ? GetItemPath( GetItemParent( outermost ) ) : GetItemPath( start );
}

} // namespace VGE
