// The common tree control: paths as folder items, the selection a click would leave, the veto
// through the real selection event, the removal of a file's item and the class images.
#include "tree_fixture.h"

#include "editor/shell/veditorsubwnd.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"

namespace VGE::TreeTest {
namespace {

// A tree of the kind the resource trees are, which refuses any selection holding a "locked" item.
class PathTree : public VCommonTreeCtrl, public VEditorSubWnd {
public:
	PathTree( wxWindow *parent, VStrongRef<VWorld> world, long style = kTreeStyleEditable )
		: VCommonTreeCtrl( parent, wxID_ANY, style ), VEditorSubWnd( wxWeakRef<VEditorWnd>(), std::move( world ) ) {
		AddRoot( "Root" );
	}
	bool IsSelectionValid( const wxArrayTreeItemIds &selection ) override {
		++judged;
		for ( const wxTreeItemId item : selection ) {
			if ( GetItemText( item ) == "locked" ) {
				return false;
			}
		}
		return true;
	}
	// A file item: one with data.
	wxTreeItemId AddFile( const char *path ) {
		const wxTreeItemId item = AddItemByPath( StripDataPrefix( VString( path ) ), GetRootItem(), FolderDelegate() );
		ReplaceItemData( item, new wxTreeItemData() );
		return item;
	}
	using VCommonTreeCtrl::AddFileItem;
	int judged = 0;
};

using CommonTree = TreeFixture;

TEST_F( CommonTree, PathsBecomeFolderItemsThatAreFoundAgainExactly ) {
	PathTree *tree = new PathTree( frame, world );
	const wxTreeItemId root = tree->GetRootItem();
	std::vector<std::string> folders;
	const VCommonTreeCtrl::FolderDelegate folder(
		[&]( wxTreeItemId item ) { folders.push_back( tree->GetItemText( item ).utf8_string() ); } );

	const wxTreeItemId c = tree->AddItemByPath( VCommonTreeCtrl::StripDataPrefix( VString( "/data/a/b/c.dds" ) ), root, folder );
	const wxTreeItemId d = tree->AddItemByPath( VCommonTreeCtrl::StripDataPrefix( VString( "/data/a/d.dds" ) ), root, folder );
	EXPECT_EQ( Shape( *tree, root ), "Root{a{b{c.dds},d.dds}}" );
	EXPECT_EQ( folders, ( std::vector<std::string>{ "a", "b" } ) );
	EXPECT_EQ( tree->GetItemText( c ), "c.dds" );
	EXPECT_EQ( tree->FindItemByPath( "a/b/c.dds", root ), c );
	EXPECT_EQ( tree->FindItemByPath( "a/d.dds", root ), d );
	// Adding again reuses every item; the folder delegate hears of new folders only.
	EXPECT_EQ( tree->AddItemByPath( "a/b/c.dds", root, folder ), c );
	EXPECT_EQ( folders.size(), 2u );

	// Only "/data/" is stripped; case counts everywhere.
	EXPECT_EQ( VCommonTreeCtrl::StripDataPrefix( VString( "Data/x.png" ) ), "Data/x.png" );
	EXPECT_EQ( VCommonTreeCtrl::StripDataPrefix( VString( "/Data/x.png" ) ), "/Data/x.png" );
	tree->AddItemByPath( VCommonTreeCtrl::StripDataPrefix( VString( "Data/x.png" ) ), root, folder );
	tree->AddItemByPath( "Maps/m.vmap", root, folder );
	tree->AddItemByPath( "maps/m.vmap", root, folder );
	EXPECT_EQ( Shape( *tree, root ), "Root{a{b{c.dds},d.dds},Data{x.png},Maps{m.vmap},maps{m.vmap}}" );
	EXPECT_FALSE( tree->FindItemByPath( "MAPS/m.vmap", root ).IsOk() );
	EXPECT_FALSE( tree->FindItemByPath( "a/b/nothing", root ).IsOk() );
	EXPECT_FALSE( tree->FindItemByPath( "a/x/c.dds", root ).IsOk() );

	// A path that ends in '/' names its folder when adding and nothing when finding.
	const wxTreeItemId a = tree->FindItemByPath( "a", root );
	EXPECT_EQ( tree->AddItemByPath( "a/", root, folder ), a );
	EXPECT_FALSE( tree->FindItemByPath( "a/", root ).IsOk() );

	// Paths of items: every level ends in '/'; the root's label is never part of one.
	const wxTreeItemId x = tree->AddItemByPath( "x.scr", root, folder );
	EXPECT_EQ( tree->GetItemPath( x ), "x.scr/" );
	EXPECT_EQ( tree->GetItemPath( c ), "a/b/c.dds/" );
	EXPECT_EQ( tree->GetItemPath( root ), "" );
	EXPECT_EQ( tree->GetItemPath( wxTreeItemId() ), "" );
	const wxTreeItemId b = tree->FindItemByPath( "a/b", root );
	EXPECT_EQ( tree->GetItemPath( c, VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) { return item == b; } ) ), "c.dds/" );
	EXPECT_EQ( VCommonTreeCtrl::ToDataPath( "a/b/" ), "/data/a/b/" );

	// Ancestry and look-ups.
	EXPECT_TRUE( tree->IsAncestorItem( c, a ) );
	EXPECT_TRUE( tree->IsAncestorItem( c, root ) );
	EXPECT_FALSE( tree->IsAncestorItem( c, c ) );
	EXPECT_FALSE( tree->IsAncestorItem( a, c ) );
	EXPECT_FALSE( tree->IsAncestorItem( wxTreeItemId(), a ) );
	EXPECT_EQ( tree->FindChildItem( a, "d.dds" ), d );
	EXPECT_FALSE( tree->FindChildItem( a, "D.dds" ).IsOk() );
	EXPECT_EQ( tree->FindItem( root,
				   VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) { return tree->GetItemText( item ).EndsWith( ".dds" ); } ) ),
		c );
	EXPECT_FALSE( tree->FindItem( c, VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) { return item == c; } ) ).IsOk() );
	EXPECT_FALSE( tree->FindItem( root, VCommonTreeCtrl::ItemPredicate() ).IsOk() );

	// Icons: every state shows the entry's image; one that shows the normal image through the
	// control's fallback is left unset, one that held another image is set again.
	const VTreeIconEntry entry = { { { 5, 3 }, { 5, 3 }, { 5, 3 }, { 5, 4 } } };
	tree->SetItemImage( d, 7, wxTreeItemIcon_Expanded );
	tree->SetItemIcons( d, entry );
	EXPECT_EQ( tree->GetItemImage( d, wxTreeItemIcon_Normal ), 3 );
	EXPECT_EQ( tree->GetItemImage( d, wxTreeItemIcon_Selected ), -1 );
	EXPECT_EQ( tree->GetItemImage( d, wxTreeItemIcon_Expanded ), 3 );
	EXPECT_EQ( tree->GetItemImage( d, wxTreeItemIcon_SelectedExpanded ), 4 );

	// Replacing data frees the old record; an invalid item takes nothing (and frees what it was given).
	struct Counted : wxTreeItemData {
		explicit Counted( int &live ) : live( live ) { ++live; }
		~Counted() override { --live; }
		int &live;
	};
	int live = 0;
	tree->ReplaceItemData( c, new Counted( live ) );
	tree->ReplaceItemData( c, new Counted( live ) );
	EXPECT_EQ( live, 1 );
	tree->ReplaceItemData( wxTreeItemId(), new Counted( live ) );
	EXPECT_EQ( live, 1 );
	tree->Delete( a );
	EXPECT_EQ( live, 0 );
}

TEST_F( CommonTree, NewSelectionFollowsTheKeysHeld ) {
	PathTree *tree = new PathTree( frame, world );
	const wxTreeItemId root = tree->GetRootItem();
	std::map<std::string, wxTreeItemId> item;
	for ( const char *label : { "a", "b", "c", "d", "e" } ) {
		item[label] = tree->AppendItem( root, label );
	}
	item["b1"] = tree->AppendItem( item["b"], "b1" );
	tree->Expand( item["b"] );
	Show( tree );

	const auto labels = [&]( const wxArrayTreeItemIds &selection ) {
		std::string out;
		for ( const wxTreeItemId id : selection ) {
			out += tree->GetItemText( id ).utf8_string() + " ";
		}
		return out;
	};
	struct Case {
		std::vector<const char *> before;
		const char *oldItem; // "" for none
		const char *newItem; // "" for an invalid item
		bool shift, ctrl, multiple;
		const char *after;
	};
	const Case cases[] = {
		{ { "a", "c" }, "c", "d", false, false, true, "d " },	  // a plain click
		{ { "a" }, "a", "c", false, true, true, "a c " },		  // Ctrl adds
		{ { "a", "c", "a" }, "c", "a", false, true, true, "c " }, // Ctrl removes every copy
		{ { "a" }, "a", "c", true, true, true, "a c " },		  // Ctrl wins over Shift
		{ { "e" }, "a", "c", true, false, true, "a b b1 c " },	  // Shift forward, through an open folder
		{ { "a" }, "e", "b1", true, false, true, "e d c b1 " },	  // Shift backward
		{ { "a" }, "", "c", true, false, true, "c " },			  // Shift with no old item
		{ { "a" }, "a", "c", true, false, false, "c " },		  // single selection: keys do nothing
		{ { "a" }, "a", "c", false, true, false, "c " }, { { "a", "b" }, "a", "", false, true, true, "" }, // no new item: nothing
	};
	for ( const Case &c : cases ) {
		wxArrayTreeItemIds selection;
		for ( const char *label : c.before ) {
			selection.push_back( item[label] );
		}
		tree->ComputeNewSelection( selection, *c.oldItem ? item[c.oldItem] : wxTreeItemId(), *c.newItem ? item[c.newItem] : wxTreeItemId(),
			c.shift, c.ctrl, c.multiple );
		EXPECT_EQ( labels( selection ), c.after ) << c.oldItem << " -> " << c.newItem << " shift " << c.shift << " ctrl " << c.ctrl;
	}
}

TEST_F( CommonTree, DerivedTreeVetoesThroughTheRealSelectionEvent ) {
	PathTree *tree = new PathTree( frame, world );
	const wxTreeItemId open = tree->AppendItem( tree->GetRootItem(), "open" );
	const wxTreeItemId locked = tree->AppendItem( tree->GetRootItem(), "locked" );
	Show( tree );
	tree->SelectItem( open );
	EXPECT_TRUE( tree->IsSelected( open ) );
	tree->SelectItem( locked );
	EXPECT_FALSE( tree->IsSelected( locked ) );
	EXPECT_TRUE( tree->IsSelected( open ) );
	EXPECT_EQ( tree->judged, 2 );
}

TEST_F( CommonTree, RemovedFileKeepsItsItemWhileOnDiskElsePrunesEmptiedFolders ) {
	PathTree *tree = new PathTree( frame, world );
	const wxTreeItemId root = tree->GetRootItem();
	WriteFile( "/data/Models/Trees/oak.mdl", "x" );
	const wxTreeItemId oak = tree->AddFile( "/data/Models/Trees/oak.mdl" );
	tree->AppendItem( tree->AppendItem( oak, "Trunk" ), "Leaf" );
	tree->AddFile( "/data/A/B/gone.mdl" );
	tree->AddFile( "/data/A/keep.mdl" );
	tree->AddFile( "/data/C/D/E/alone.mdl" );

	tree->RemovePathItem( VString( "/data/Models/Trees/oak.mdl" ) );
	EXPECT_EQ( Shape( *tree, root ), "Root{Models{Trees{oak.mdl}},A{B{gone.mdl},keep.mdl},C{D{E{alone.mdl}}}}" );
	tree->RemovePathItem( VString( "/data/A/B/gone.mdl" ) );
	EXPECT_EQ( Shape( *tree, root ), "Root{Models{Trees{oak.mdl}},A{keep.mdl},C{D{E{alone.mdl}}}}" );
	tree->RemovePathItem( VString( "/data/C/D/E/alone.mdl" ) );
	tree->RemovePathItem( VString( "/data/Nothing/here.mdl" ) );
	EXPECT_EQ( Shape( *tree, root ), "Root{Models{Trees{oak.mdl}},A{keep.mdl}}" );

	// A tree without a world counts every file as gone.
	PathTree *orphan = new PathTree( frame, VStrongRef<VWorld>() );
	orphan->AddFile( "/data/Models/Trees/oak.mdl" );
	orphan->RemovePathItem( VString( "/data/Models/Trees/oak.mdl" ) );
	EXPECT_EQ( Shape( *orphan, orphan->GetRootItem() ), "Root" );
}

TEST_F( CommonTree, ClassImageIsChosenByTheExactClass ) {
	const std::pair<uint64_t, int> cases[] = {
		{ VSpotLightObj::ClassId(), 19 },
		{ VDirectionalLightObj::ClassId(), 17 },
		{ VWorldMap::ClassId(), 2 },
		{ VComplexObj::ClassId(), 5 },
		{ VBasicObj::ClassId(), 5 },
		{ VTransformObj::ClassId(), 6 },
		{ VBoneObj::ClassId(), 7 },
		{ VGeometryObj::ClassId(), 8 },
		{ VMGeometryObj::ClassId(), 9 },
		{ VPathfindingGeometryObj::ClassId(), 10 },
		{ VParticleGeometryObj::ClassId(), 11 },
		{ VLayerObj::ClassId(), 12 },
		{ VRefObj::ClassId(), 13 },
		{ VCameraObj::ClassId(), 14 },
		{ VLightObj::ClassId(), 15 },
		{ VAmbientLightObj::ClassId(), 16 },
		{ VOmniLightObj::ClassId(), 18 },
	};
	for ( const auto &[classId, image] : cases ) {
		VStrongRef<VBasicObj> object;
		if ( classId == VWorldMap::ClassId() ) {
			object = VStrongRef<VBasicObj>( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/m.vmap" ) ) );
		} else {
			object.Reset( world->GetFactory<VBasicObj>().Create( classId ) );
		}
		ASSERT_TRUE( object.IsValid() ) << image;
		EXPECT_EQ( VCommonTreeCtrl::GetObjClassImage( object ), image ) << image;
		EXPECT_EQ( object.GetCounts()->GetStrong(), 1u ) << "the image's reference was let go";
	}
	EXPECT_EQ( VCommonTreeCtrl::GetObjClassImage( VStrongRef<VBasicObj>() ), 5 );
}

} // namespace
} // namespace VGE::TreeTest
