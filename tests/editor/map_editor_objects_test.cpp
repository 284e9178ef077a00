// The map editor page's scene-tree menu and object commands through the pane: the menu popped
// up through the seam and a command chosen from it, the tree's keys, the page's Undo and Redo
// with the tab's change mark, the active camera's mark, and a pathfinding command with the
// page's world running and gone.
#include <functional>
#include <set>

#include "app/vmodalseam.h"
#include "editor/map/vmeshsimplificationdialog.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor_view_fixture.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vlayerobj.h"
#include "map_editor_fixture.h"

namespace VGE::MapEditorTest {
namespace {

using namespace VEditorId;

class MapEditorObjects : public MapEditorFixture {
protected:
	void SetUp() override {
		MapEditorFixture::SetUp();
		WriteMap( "/data/Maps/Objects.vmap", { "BoxA", "BoxB" } );
		MakePane();
		ASSERT_EQ( OpenMap( "/data/Maps/Objects.vmap" ), 1u );
		map = pane->GetCurrentWorldMap();
		ASSERT_TRUE( map.IsValid() );
		tree = pane->GetMapObjectsTree();
		AppTest::TakeMessagesShown();
	}
	void TearDown() override {
		SetPopupAnswerer( VPopupAnswerer() );
		map.Release();
		MapEditorFixture::TearDown();
	}
	void Select( const VStrongRef<VBasicObj> &object ) {
		tree->UnselectAll();
		const wxTreeItemId item = tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId at ) {
			const VObjItemData *data = dynamic_cast<VObjItemData *>( tree->GetItemData( at ) );
			return data != nullptr && data->object.GetCounts() == object.GetCounts();
		} ) );
		ASSERT_TRUE( item.IsOk() );
		tree->SelectItem( item, true );
	}
	// The children written with the map: a selected object also holds the view's bounding box.
	static size_t SavedChildren( const VStrongRef<VBasicObj> &object ) {
		size_t count = 0;
		object->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) {
			count += child->GetParentObj().GetCounts() == object.GetCounts() && ( child->GetFlags() & VBasicObj::Transient ) == 0;
		} );
		return count;
	}
	// The tree's item-menu request; the popup answerer picks the item with the label, if any.
	std::vector<std::string> RequestMenu( const char *choose ) {
		std::vector<std::string> labels;
		SetPopupAnswerer( [&, choose]( wxWindow &window, wxMenu &menu, const wxPoint & ) {
			EXPECT_EQ( &window, pane );
			menu.UpdateUI( pane );
			for ( wxMenuItem *item : menu.GetMenuItems() ) {
				labels.push_back( item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string() );
			}
			if ( choose != nullptr ) {
				const int id = menu.FindItem( choose );
				EXPECT_NE( id, wxNOT_FOUND ) << choose;
				wxCommandEvent event( wxEVT_MENU, id );
				event.SetEventObject( &menu );
				window.GetEventHandler()->ProcessEvent( event );
			}
			return true;
		} );
		wxCommandEvent request( wxEVT_REFOBJECTS_ITEM_MENU, kMapObjectsTree );
		request.SetEventObject( tree );
		tree->GetEventHandler()->ProcessEvent( request );
		SetPopupAnswerer( VPopupAnswerer() );
		return labels;
	}

	// clang-format off
	VStrongRef<VWorldMap>	map;
	VRefObjectsTreeWnd *	tree = nullptr;
};
// clang-format on

TEST_F( MapEditorObjects, MenuCommandsAreStepsThePageUndoesAndRedoes ) {
	const VStrongRef<VBasicObj> boxA = Child( VStrongRef<VBasicObj>( map ), "BoxA" );
	ASSERT_TRUE( boxA.IsValid() );
	Select( boxA );
	EXPECT_EQ( RequestMenu( nullptr ), ( std::vector<std::string>{ "-", "&New", "&Delete", "-" } ) );
	ASSERT_TRUE( pane->GetObjectMenu().IsValid() ) << "the pane keeps the last menu";

	// "&Layer" from the "&New" submenu: the map's last child, an item in the tree, the tab marked
	RequestMenu( "&Layer" );
	const VStrongRef<VBasicObj> layer = Child( VStrongRef<VBasicObj>( map ), "Layer" );
	ASSERT_TRUE( layer.IsValid() );
	EXPECT_EQ( layer->GetClassId(), VLayerObj::ClassId() );
	Settle();
	Idle();
	EXPECT_EQ( TabText( 0 ), "*/data/Maps/Objects.vmap" );
	std::vector<std::string> labels = TreeLabels();
	EXPECT_NE( std::find( labels.begin(), labels.end(), "Layer" ), labels.end() );

	// the tree's Ctrl+Insert reaches the pane: a layer below the selected layer
	Select( layer );
	wxCommandEvent key( wxEVT_MENU, kNewLayer );
	key.SetEventObject( tree );
	tree->GetEventHandler()->ProcessEvent( key );
	EXPECT_EQ( SavedChildren( layer ), 1u );
	EXPECT_EQ( map->GetUndoCount(), 2u );

	Command( kEditUndo );
	Command( kEditUndo );
	EXPECT_FALSE( layer->GetParentObj().IsValid() );
	Settle();
	Idle();
	EXPECT_EQ( TabText( 0 ), "/data/Maps/Objects.vmap" ) << "back at the saved state";
	labels = TreeLabels();
	EXPECT_EQ( std::find( labels.begin(), labels.end(), "Layer" ), labels.end() );
	Command( kEditRedo );
	EXPECT_EQ( layer->GetParentObj().GetCounts(), map.GetCounts() );
	Settle();
	Idle();
	EXPECT_EQ( TabText( 0 ), "*/data/Maps/Objects.vmap" );

	// delete from the menu, answered Yes, undone by the page
	Select( boxA );
	AppTest::QueueMessageAnswer( wxYES );
	RequestMenu( "&Delete" );
	EXPECT_FALSE( boxA->GetParentObj().IsValid() );
	Command( kEditUndo );
	EXPECT_EQ( boxA->GetParentObj().GetCounts(), map.GetCounts() );
}

// A new object goes under the chosen layer, which may be closed and lie below the part of the
// tree on the screen: once the world has announced it, its item is opened to, selected alone
// (the grid shows it) and scrolled into view, from the tree's key and the menu alike.
TEST_F( MapEditorObjects, ANewObjectIsSelectedAndScrolledIntoView ) {
	for ( int i = 0; i < 80; ++i ) {
		ASSERT_TRUE( VStrongRef<VBasicObj>( map->CreateChildObj( VString( "Filler" ), VLayerObj::ClassId() ) ).IsValid() );
	}
	const VStrongRef<VBasicObj> closed( map->CreateChildObj( VString( "Closed" ), VLayerObj::ClassId() ) );
	ASSERT_TRUE( closed.IsValid() );
	ASSERT_TRUE( VStrongRef<VBasicObj>( closed->CreateChildObj( VString( "Inside" ), VLayerObj::ClassId() ) ).IsValid() );
	Settle();
	const auto itemOf = [&]( const VStrongRef<VBasicObj> &object ) {
		return tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId at ) {
			const VObjItemData *data = dynamic_cast<VObjItemData *>( tree->GetItemData( at ) );
			return data != nullptr && data->object.GetCounts() == object.GetCounts();
		} ) );
	};
	struct Way {
		const char *name;
		std::function<void()> make;
	};
	const Way ways[] = {
		{ "Ctrl+Insert in the tree",
			[&] {
				wxCommandEvent key( wxEVT_MENU, kNewLayer );
				key.SetEventObject( tree );
				tree->GetEventHandler()->ProcessEvent( key );
			} },
		{ "New, Camera from the menu", [&] { RequestMenu( "&Camera" ); } },
	};
	for ( const Way &way : ways ) {
		SCOPED_TRACE( way.name );
		ASSERT_TRUE( itemOf( closed ).IsOk() );
		tree->Collapse( itemOf( closed ) );
		tree->ScrollTo( tree->GetRootItem() );
		ASSERT_NO_FATAL_FAILURE( Select( closed ) );
		Settle();
		std::set<const void *> before;
		closed->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) { before.insert( object.GetCounts() ); } );
		way.make();
		VStrongRef<VBasicObj> made;
		closed->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
			if ( before.count( object.GetCounts() ) == 0 ) {
				made = object;
			}
		} );
		ASSERT_TRUE( made.IsValid() ) << "nothing new under the layer";
		Settle();
		const wxTreeItemId item = itemOf( made );
		ASSERT_TRUE( item.IsOk() ) << "the tree has no item of the new object";
		EXPECT_TRUE( tree->IsSelected( item ) );
		EXPECT_EQ( tree->GetSelectedObjs().GetCount(), 1u ) << "the new object alone is selected";
		EXPECT_TRUE( tree->IsVisible( item ) ) << "its item is not on the screen";
		ASSERT_EQ( pane->GetSelectedObjects().GetCount(), 1u ) << "the grid shows the selection";
		EXPECT_EQ( pane->GetSelectedObjects().GetFirst()->value.GetCounts(), made.GetCounts() );
	}
}

TEST_F( MapEditorObjects, SetActiveCameraMarksTheCamerasItem ) {
	const VStrongRef<VCameraObj> first = map->GetActiveCamera();
	ASSERT_TRUE( first.IsValid() );
	Select( VStrongRef<VBasicObj>( map ) );
	RequestMenu( "&Camera" );
	VStrongRef<VCameraObj> made;
	map->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
		if ( object->GetClassId() == VCameraObj::ClassId() && object.GetCounts() != first.GetCounts() ) {
			made = VStrongRef<VCameraObj>( object );
		}
	} );
	ASSERT_TRUE( made.IsValid() );
	Settle();
	Select( VStrongRef<VBasicObj>( made ) );
	const std::vector<std::string> labels = RequestMenu( "&Set Active Camera" );
	EXPECT_NE( std::find( labels.begin(), labels.end(), "&Set Active Camera" ), labels.end() );
	EXPECT_EQ( map->GetActiveCamera().GetCounts(), made.GetCounts() );
	Settle();
	const auto bold = [&]( const VStrongRef<VBasicObj> &object ) {
		const wxTreeItemId item = tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId at ) {
			const VObjItemData *data = dynamic_cast<VObjItemData *>( tree->GetItemData( at ) );
			return data != nullptr && data->object.GetCounts() == object.GetCounts();
		} ) );
		return item.IsOk() && tree->IsBold( item );
	};
	EXPECT_TRUE( bold( VStrongRef<VBasicObj>( made ) ) );
	Command( kEditUndo );
	Settle();
	EXPECT_EQ( map->GetActiveCamera().GetCounts(), first.GetCounts() );
	EXPECT_TRUE( bold( VStrongRef<VBasicObj>( first ) ) );
	EXPECT_FALSE( bold( VStrongRef<VBasicObj>( made ) ) );
}

TEST_F( MapEditorObjects, PathfindingCommandsRunWithTheWorldAndWithoutIt ) {
	Select( VStrongRef<VBasicObj>( map ) );
	RequestMenu( "&Pathfinding Mesh" );
	const VStrongRef<VPathfindingGeometryObj> nav( Child( VStrongRef<VBasicObj>( map ), "Pathfinding Mesh" ) );
	ASSERT_TRUE( nav.IsValid() );
	EditorViewTest::AddBox( VStrongRef<VBasicObj>( nav ), "Floor", VVector3nrf( 0, 0, 0 ), VVector3nrf( 100, 100, 1 ) );
	map->UpdateWorldMatrices();
	map->ResetModified();
	Settle();
	Select( VStrongRef<VBasicObj>( nav ) );
	const std::vector<std::string> labels = RequestMenu( nullptr );
	EXPECT_NE( std::find( labels.begin(), labels.end(), "&Update Pathfinding Mesh" ), labels.end() );

	AppTest::QueueModalAnswer( []( wxDialog &dialog ) {
		EXPECT_NE( dynamic_cast<VMeshSimplificationDialog *>( &dialog ), nullptr );
		return static_cast<int>( wxID_OK );
	} );
	AppTest::ClearLog();
	RequestMenu( "&Update Pathfinding Mesh" );
	ASSERT_TRUE( nav->GetNodeMap().IsValid() );
	EXPECT_GT( nav->GetNodeMap()->GetNodeCount(), 0u ) << "the floor's top, longer than the welds";
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "VGE::OnMapObj_UpdatePathfindingMesh_Task " ), 4u );
	EXPECT_FALSE( pane->IsSaved() );
	EXPECT_EQ( map->GetUndoCount(), 1u ) << "only the creation";

	// the page's world gone: the task runs at once on this thread, without a progress dialog
	map->ResetModified();
	nav->ResetNodeMap();
	world->ClearQueues();
	world.Release();
	ASSERT_FALSE( pane->GetWorld().IsValid() ) << "something else keeps the world";
	AppTest::QueueModalAnswer( []( wxDialog & ) { return static_cast<int>( wxID_OK ); } );
	Command( kUpdatePathfindingMesh );
	EXPECT_GT( nav->GetNodeMap()->GetNodeCount(), 0u );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "VGE::OnMapObj_UpdatePathfindingMesh_Task " ), 4u );
	EXPECT_TRUE( map->IsModified() );
}

} // namespace
} // namespace VGE::MapEditorTest
