// The map editor page's editor tools, view modes, undo and redo, pane toggles and options, and
// the one selection that the views, the scene tree and the grid share.
#include <functional>

#include "app/velmorcoreapp.h"
#include "app/vmodalseam.h"
#include "editor/grids/vbasicobjectsproperty.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/views/vcameramod.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor/views/vpathfindingtestmod.h"
#include "editor/views/vplaceobjectsmod.h"
#include "editor_view_fixture.h"
#include "engine/scene/vcameraobj.h"
#include "map_editor_fixture.h"

namespace VGE::MapEditorTest {
namespace {

using namespace VEditorId;

// Drives the page by command ids and checks what its tools, camera flags, undo list and selection
// do in answer. UI asks the pane's update handlers directly, while the tool bars and the tab's
// mark are read after Idle, since they follow at idle time. Selection tests call Settle to let
// pending events through before they compare tree, grid and pane. Two tests hold that back on
// purpose and step the world by hand, to catch the page between a change and its notice. Objects
// are compared by their GetCounts pointer, which serves as their identity.
class MapEditorTools : public MapEditorFixture {
protected:
	// The enabled and checked state a tool or menu item gets from the pane's update-UI handlers.
	std::pair<bool, bool> UI( int id ) {
		// The event is made by hand and sent straight to the pane, so the answer does not wait for
		// an idle pass.
		wxUpdateUIEvent event( id );
		event.SetEventObject( pane );
		pane->ProcessWindowEvent( event );
		// A handler may leave either state unset. Unset means enabled, the toolkit's default, and
		// unchecked, so an id without a handler gives { true, false }.
		return { !event.GetSetEnabled() || event.GetEnabled(), event.GetSetChecked() && event.GetChecked() };
	}
	VStrongRef<VWorldMap> Current() { return pane->GetCurrentWorldMap(); }
	VStrongRef<VEditorMod> ActiveTool() {
		VMapViewWnd *view = pane->GetCurrentMapView();
		// Without an open map there is no view, and the result is an invalid reference and not a
		// crash.
		return view != nullptr ? view->GetActiveMod() : VStrongRef<VEditorMod>();
	}
	// Items without object data are passed over, and an object not in the tree gives an invalid
	// id. The tree is searched anew at each call, so the result stays right after items were
	// removed and made again.
	wxTreeItemId Item( const VStrongRef<VBasicObj> &object ) {
		VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
		return tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) {
			const VObjItemData *data = dynamic_cast<VObjItemData *>( tree->GetItemData( item ) );
			return data != nullptr && data->object.GetCounts() == object.GetCounts();
		} ) );
	}
	size_t GridObjects() {
		const wxVBasicObjContainer *group = dynamic_cast<wxVBasicObjContainer *>( pane->GetMapObjectsProperties()->GetGroup() );
		// Zero stands for an empty grid as well as for a group of another type, since the cast
		// gives null for both.
		return group != nullptr ? group->GetObjects().GetCount() : 0;
	}
};

TEST_F( MapEditorTools, FactoryMakesTheFourToolsAndNothingElse ) {
	MakePane();
	const VStrongRef<VWorldMap> map = EditorViewTest::MakeMap( world, "/data/Maps/f.vmap" );
	// The map is made beside the page and not opened in it, so the factory is tested without a
	// current view. The conversions below are valid only for the type they name, which is how the
	// tools are told apart.
	const auto make = [&]( uint64_t id ) { return pane->CreateEditorMod( id, VWeakRef<VWorld>( world ), VWeakRef<VWorldMap>( map ) ); };
	EXPECT_TRUE( VStrongRef<VCameraMod>( make( 6024 ) ).IsValid() );
	EXPECT_TRUE( VStrongRef<VPlaceObjectsMod>( make( 6025 ) ).IsValid() );
	EXPECT_TRUE( VStrongRef<VPathfindingTestMod>( make( 6026 ) ).IsValid() );
	// All bits set is -1 as an unsigned 64-bit number, the id that GetEditorModId gives for the
	// default tool.
	EXPECT_TRUE( VStrongRef<VEditorViewCameraMod>( make( ~uint64_t( 0 ) ) ).IsValid() );
	// 6023 and 6027 lie just outside the range. 6024 with bit 32 set would pass for 6024 if the id
	// were cut to 32 bits, and ~1 is one below the default tool's id.
	for ( const uint64_t other :
		{ uint64_t( 0 ), uint64_t( 6023 ), uint64_t( 6027 ), uint64_t( 6024 ) | ( uint64_t( 1 ) << 32 ), ~uint64_t( 1 ) } ) {
		EXPECT_FALSE( make( other ).IsValid() ) << other;
	}
}

TEST_F( MapEditorTools, ToolButtonsToggleBetweenTheDefaultToolAndTheClickedOne ) {
	MakePane();
	for ( const int id : { kCameraTool, kPlaceObjectsTool, kPathfindingTestTool } ) {
		EXPECT_FALSE( UI( id ).first ) << "no map: tool " << id << " disabled";
	}
	// The loop relies on the six view mode ids being consecutive, from kViewMesh to kViewShadow.
	for ( int id = kViewMesh; id <= kViewShadow; ++id ) {
		EXPECT_FALSE( UI( id ).first ) << "no camera: view mode " << id << " disabled";
	}
	ASSERT_EQ( NewMap( "/data/Maps/Default.vmap" ), 1u );
	EXPECT_TRUE( VStrongRef<VEditorViewCameraMod>( ActiveTool() ).IsValid() );
	// A click picks its tool only when the default tool is active. With another tool active it
	// returns to the default, whichever button it was: after the camera tool, the first click on
	// the pathfinding test gives -1 and the second picks it.
	const struct {
		int click;
		int32_t expected;
	} steps[] = { { kPlaceObjectsTool, kPlaceObjectsTool }, { kPlaceObjectsTool, -1 }, { kCameraTool, kCameraTool },
		{ kPathfindingTestTool, -1 }, { kPathfindingTestTool, kPathfindingTestTool }, { kCameraTool, -1 } };
	for ( const auto &step : steps ) {
		Command( step.click );
		EXPECT_EQ( pane->GetEditorModId(), step.expected ) << "after " << step.click;
		for ( const int id : { kCameraTool, kPlaceObjectsTool, kPathfindingTestTool } ) {
			EXPECT_TRUE( UI( id ).first );
			// When -1 is expected, no id matches, so all three buttons have to be unchecked.
			EXPECT_EQ( UI( id ).second, id == step.expected );
		}
	}
	Command( kPlaceObjectsTool );
	EXPECT_TRUE( VStrongRef<VPlaceObjectsMod>( ActiveTool() ).IsValid() );
	Command( kPathfindingTestTool );
	EXPECT_TRUE( VStrongRef<VEditorViewCameraMod>( ActiveTool() ).IsValid() );

	// The tool bar itself follows at idle time.
	Command( kCameraTool );
	// The command changes the pane's state at once, but the buttons are brought up to date in the
	// idle pass.
	Idle();
	EXPECT_TRUE( pane->GetControlToolBar()->GetToolToggled( kCameraTool ) );
	EXPECT_TRUE( pane->GetControlToolBar()->GetToolEnabled( kPathfindingTestTool ) );
	EXPECT_TRUE( VStrongRef<VCameraMod>( ActiveTool() ).IsValid() );
}

TEST_F( MapEditorTools, ViewModesToggleTheCameraBitsWithoutAChangeMark ) {
	MakePane();
	ASSERT_EQ( NewMap( "/data/Maps/Default.vmap" ), 1u );
	const VStrongRef<VCameraObj> camera = Current()->GetActiveCamera();
	ASSERT_TRUE( camera.IsValid() );
	// The starting flags are kept and the later values derived by xor, so the test holds whatever
	// modes a new camera starts with.
	const uint32_t before = camera->GetCameraFlags();
	for ( int id = kViewMesh; id <= kViewShadow; ++id ) {
		EXPECT_TRUE( UI( id ).first );
		// A mode's bit is its distance from kViewMesh: kViewPathfinding is 2 further, bit 0x4, and
		// kViewShadow 5 further, bit 0x20.
		EXPECT_EQ( UI( id ).second, ( before & ( 1u << ( id - kViewMesh ) ) ) != 0 ) << id;
	}
	Command( kViewPathfinding );
	EXPECT_EQ( camera->GetCameraFlags(), before ^ 0x4u );
	EXPECT_EQ( UI( kViewPathfinding ).second, ( before & 0x4u ) == 0 );
	Idle();
	EXPECT_EQ( TabText( 0 ), "/data/Maps/Default.vmap" );
	Command( kViewPathfinding );
	EXPECT_EQ( camera->GetCameraFlags(), before );
	Command( kViewShadow );
	EXPECT_EQ( camera->GetCameraFlags(), before ^ 0x20u );
	Idle();
	// A view mode is no edit of the map: with the shadow bit still changed, the map is unmodified
	// and there is no step to undo.
	EXPECT_FALSE( Current()->IsModified() );
	EXPECT_FALSE( Current()->CanUndo() );
	EXPECT_EQ( TabText( 0 ), "/data/Maps/Default.vmap" );
	Idle();
	EXPECT_EQ( pane->GetViewModeToolBar()->GetToolToggled( kViewShadow ), ( ( before ^ 0x20u ) & 0x20u ) != 0 );
	EXPECT_TRUE( pane->GetViewModeToolBar()->GetToolEnabled( kViewShadow ) );

	// Reset (asked first, the map holding objects) leaves the map without an active camera: the
	// view-mode tools are off.
	AppTest::QueueMessageAnswer( wxYES );
	// The question is asked while the command runs, so its answer had to be queued first.
	Command( kFileReset );
	ASSERT_FALSE( Current()->GetActiveCamera().IsValid() );
	for ( int id = kViewMesh; id <= kViewShadow; ++id ) {
		EXPECT_FALSE( UI( id ).first );
		EXPECT_FALSE( UI( id ).second );
	}
	// Without a camera the command has nothing to toggle, and it must not bring a camera into
	// being.
	Command( kViewShadow );
	EXPECT_FALSE( Current()->GetActiveCamera().IsValid() );
}

TEST_F( MapEditorTools, UndoAndRedoFollowTheListLeaveThePlaceToolAndMarkTheTab ) {
	MakePane();
	ASSERT_EQ( NewMap( "/data/Maps/Default.vmap" ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	EXPECT_FALSE( UI( kEditUndo ).first );
	EXPECT_FALSE( UI( kEditRedo ).first );
	std::vector<int32_t> toolAtStep;
	// Both delegates record the active tool, so undo and redo each leave one entry. Adding the
	// task runs neither: the list holds a single entry after the undo below.
	map->AddTask( VDelegate<>( [&] { toolAtStep.push_back( pane->GetEditorModId() ); } ),
		VDelegate<>( [&] { toolAtStep.push_back( pane->GetEditorModId() ); } ) );
	Idle();
	EXPECT_EQ( TabText( 0 ), "*/data/Maps/Default.vmap" ) << "the first change marks the tab at the next idle";
	EXPECT_TRUE( UI( kEditUndo ).first );
	EXPECT_FALSE( UI( kEditRedo ).first );

	// A tool other than the default has to be active first, or the -1 recorded by the step would
	// prove nothing.
	Command( kPlaceObjectsTool );
	Command( kEditUndo );
	EXPECT_EQ( toolAtStep, std::vector<int32_t>{ -1 } ) << "the default tool is active before the step runs";
	EXPECT_EQ( pane->GetEditorModId(), -1 );
	EXPECT_FALSE( UI( kEditUndo ).first );
	EXPECT_TRUE( UI( kEditRedo ).first );
	Idle();
	EXPECT_EQ( TabText( 0 ), "/data/Maps/Default.vmap" );

	Command( kPathfindingTestTool );
	ASSERT_EQ( pane->GetEditorModId(), kPathfindingTestTool );
	Command( kEditRedo );
	EXPECT_EQ( toolAtStep, ( std::vector<int32_t>{ -1, -1 } ) );
	EXPECT_TRUE( UI( kEditUndo ).first );
	EXPECT_FALSE( UI( kEditRedo ).first );

	// An empty list does nothing, whatever the tool.
	Command( kCameraTool );
	// The one step has been redone above, so the redo list is empty. The camera tool staying
	// active shows that the return to the default tool happens only when there is a step to run.
	Command( kEditRedo );
	EXPECT_EQ( pane->GetEditorModId(), kCameraTool );
}

TEST_F( MapEditorTools, SwitchingPagesShowsThatMapAndKeepsEachViewsTools ) {
	WriteMap( "/data/Maps/a.vmap", { "A" } );
	WriteMap( "/data/Maps/b.vmap", { "B" } );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	VMapViewWnd *viewA = pane->GetCurrentMapView();
	ASSERT_NE( viewA, nullptr );
	EXPECT_EQ( pane->GetMapObjectsTree()->GetWorldMap().GetCounts(), viewA->GetWorldMap().GetCounts() );
	ASSERT_EQ( OpenMap( "/data/Maps/b.vmap" ), 2u );
	VMapViewWnd *viewB = pane->GetCurrentMapView();
	ASSERT_NE( viewB, viewA ) << "the second page is current after its completion";
	EXPECT_EQ( pane->GetMapObjectsTree()->GetWorldMap().GetCounts(), viewB->GetWorldMap().GetCounts() );
	EXPECT_FALSE( viewA->GetActiveMod().IsValid() ) << "the page left has no active tool";

	Command( kPlaceObjectsTool );
	// Kept so that the same tool object can be recognised when its page comes back.
	const VStrongRef<VEditorMod> placeB = viewB->GetActiveMod();
	ASSERT_TRUE( VStrongRef<VPlaceObjectsMod>( placeB ).IsValid() );

	// The pane holds one tool id for its pages, while each view has its own tool objects. View A
	// has not used the place tool yet and gets one of its own, because the id is still that of the
	// place tool.
	pane->GetMapExplorer()->SetSelection( 0 );
	Settle();
	EXPECT_EQ( pane->GetCurrentMapView(), viewA );
	EXPECT_EQ( pane->GetMapObjectsTree()->GetWorldMap().GetCounts(), viewA->GetWorldMap().GetCounts() );
	EXPECT_TRUE( VStrongRef<VPlaceObjectsMod>( viewA->GetActiveMod() ).IsValid() ) << "the tool id moves with the pages";
	EXPECT_FALSE( viewB->GetActiveMod().IsValid() );

	pane->GetMapExplorer()->SetSelection( 1 );
	Settle();
	// Compared by identity, not by type: a newly made place tool would fail here.
	EXPECT_EQ( viewB->GetActiveMod().GetCounts(), placeB.GetCounts() ) << "each view keeps its own tool";
	const std::vector<std::string> labels = TreeLabels();
	EXPECT_NE( std::find( labels.begin(), labels.end(), "B" ), labels.end() );
	EXPECT_EQ( std::find( labels.begin(), labels.end(), "A" ), labels.end() );
}

TEST_F( MapEditorTools, PaneTogglesEatCpuAboutAndTheIdleTimerCommand ) {
	MakePane();
	wxAuiManager &manager = pane->GetDockingManager();
	// The pane's own close button hides it; the View item then shows unchecked and brings it back.
	manager.ClosePane( manager.GetPane( "mapObjectsTree" ) );
	// ClosePane changes the pane's info, and Update applies it to the windows.
	manager.Update();
	EXPECT_FALSE( UI( kViewMapObjectsTree ).second );
	EXPECT_TRUE( UI( kViewMapObjectsProperties ).second );
	Command( kViewMapObjectsTree );
	EXPECT_TRUE( manager.GetPane( "mapObjectsTree" ).IsShown() );
	EXPECT_TRUE( UI( kViewMapObjectsTree ).second );
	const std::pair<int, const char *> toggles[] = { { kViewControlToolbar, "controlToolBar" }, { kViewViewModeToolbar, "viewModeToolBar" },
		{ kViewMapObjectsProperties, "mapObjectsProperties" }, { kViewComplexObjectsTree, "complexObjectsTree" } };
	// Each of these panes starts visible, so the first command hides it and the second brings it
	// back.
	for ( const auto &[id, name] : toggles ) {
		Command( id );
		EXPECT_FALSE( manager.GetPane( name ).IsShown() ) << name;
		EXPECT_FALSE( UI( id ).second );
		Command( id );
		EXPECT_TRUE( manager.GetPane( name ).IsShown() ) << name;
	}

	VelmorCoreApp *app = dynamic_cast<VelmorCoreApp *>( wxTheApp );
	ASSERT_FALSE( app->GetEatCpu() );
	Command( kOptionsEatCpu );
	EXPECT_TRUE( app->GetEatCpu() );
	EXPECT_TRUE( UI( kOptionsEatCpu ).second );
	// The setting belongs to the application and not to the page, so it is switched off again
	// before the test goes on.
	Command( kOptionsEatCpu );
	EXPECT_FALSE( app->GetEatCpu() );
	EXPECT_FALSE( UI( kOptionsEatCpu ).second );

	std::vector<std::tuple<wxString, wxString, long>> shown;
	SetMessageAnswerer( [&]( const wxString &message, const wxString &caption, long style ) {
		shown.emplace_back( message, caption, style );
		return int( wxOK );
	} );
	// The log is emptied so that the check below sees this command's output alone. The command is
	// expected to leave no trace: no message, no log line and the same interval.
	AppTest::ClearLog();
	Command( kOptionsUpdateTimer );
	EXPECT_TRUE( shown.empty() );
	EXPECT_TRUE( AppTest::TakeLog().empty() );
	EXPECT_EQ( pane->GetTimer().GetInterval(), 500 );
	Command( kHelpAbout );
	AppTest::RestoreRig();
	ASSERT_EQ( shown.size(), 1u );
	EXPECT_EQ( std::get<0>( shown[0] ), "Velmor Game Engine\nVelmorx64m" );
	EXPECT_EQ( std::get<1>( shown[0] ), "Message" );
	EXPECT_EQ( std::get<2>( shown[0] ), wxOK | wxCENTRE | wxICON_INFORMATION );
}

TEST_F( MapEditorTools, TreeGridAndToolsShareOneSelection ) {
	WriteMap( "/data/Maps/a.vmap", { "A", "B", "C" } );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	const VStrongRef<VBasicObj> a = Child( VStrongRef<VBasicObj>( map ), "A" ), b = Child( VStrongRef<VBasicObj>( map ), "B" );
	VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();

	// A tool's selection selects the tree's items.
	VMapObjectSelector::ObjList both;
	both.PushBack( a );
	both.PushBack( b );
	// The selection calls take an address as the origin of a change. That of a local variable is
	// neither the tree's nor the grid's, so the change counts as coming from elsewhere.
	int toolOrigin = 0;
	pane->SetSelection( map, both, &toolOrigin );
	EXPECT_EQ( tree->GetSelectedObjs().GetCount(), 2u );
	EXPECT_EQ( GridObjects(), 2u );

	// The user's choice in the tree reaches the grid; the tree's own items stay as chosen.
	pane->ClearSelection( &toolOrigin );
	tree->UnselectAll();
	tree->SelectItem( Item( a ), true );
	tree->SelectItem( Item( b ), true );
	// The tree's notice reaches the pane through pending events, so names and grid are compared
	// only once these have run.
	Settle();
	EXPECT_EQ( SelectionNames(), ( std::vector<std::string>{ "A", "B" } ) );
	EXPECT_EQ( GridObjects(), 2u );
	wxArrayTreeItemIds items;
	EXPECT_EQ( tree->GetSelections( items ), 2u );

	// Renaming a selected object: its item and the grid's name row follow.
	a->SetName( VString( "Renamed" ) );
	Settle();
	EXPECT_EQ( Utf8( tree->GetItemText( Item( a ) ) ), "Renamed" );
	EXPECT_EQ( SelectionNames(), ( std::vector<std::string>{ "Renamed", "B" } ) );
	wxPGProperty *group = pane->GetMapObjectsProperties()->GetGroup();
	ASSERT_NE( group, nullptr );
	wxPGProperty *name = group->GetPropertyByName( "Name" );
	ASSERT_NE( name, nullptr );
	EXPECT_EQ( Utf8( name->GetValueAsString() ), "Renamed" );

	// Editor-only: the item goes and the object leaves the selection; cleared, the item is back.
	b->SetFlags( VBasicObj::EditorOnly );
	Settle();
	EXPECT_FALSE( Item( b ).IsOk() );
	EXPECT_EQ( SelectionNames(), std::vector<std::string>{ "Renamed" } );
	b->ClearFlags( VBasicObj::EditorOnly );
	Settle();
	// The item was removed and made again, so it has to be looked up anew, and its place directly
	// under the map is checked too.
	ASSERT_TRUE( Item( b ).IsOk() );
	EXPECT_EQ( tree->GetItemParent( Item( b ) ), Item( VStrongRef<VBasicObj>( map ) ) );

	// A removed object leaves tree and selection.
	map->RemoveChildObj( a );
	Settle();
	EXPECT_FALSE( Item( a ).IsOk() );
	EXPECT_TRUE( SelectionNames().empty() );
}

// clang-format off
struct TreeChange {
	const char *				name;
	// Runs with A and B selected. It must not pump events, or the tree's own notice would come
	// first and the case would not be tested.
	std::function<void()>		change;
	std::vector<std::string>	selection;                  // after the change, by name
};
// clang-format on

// A large selection brings one world event per box helper, each ending in a look at the tree.
// Whatever changed the tree's selection since the last look, by the toolkit's calls or without
// the tree's own notice having run yet, the next such event makes the tree's choice the selection.
TEST_F( MapEditorTools, AnEditorOnlyObjectsEventTakesTheTreesLatestSelection ) {
	WriteMap( "/data/Maps/a.vmap", { "A", "B", "C" } );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	const VStrongRef<VBasicObj> root( map );
	const VStrongRef<VBasicObj> a = Child( root, "A" ), b = Child( root, "B" ), c = Child( root, "C" );
	VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
	// The expected names follow from A and B being selected: unselecting B leaves A, toggling A
	// leaves B, and deleting A's item leaves B although the object itself stays in the map.
	const TreeChange changes[] = {
		{ "UnselectItem", [&] { tree->UnselectItem( Item( b ) ); }, { "A" } },
		{ "ToggleItemSelection", [&] { tree->ToggleItemSelection( Item( a ) ); }, { "B" } },
		{ "UnselectAll and select",
			[&] {
		tree->UnselectAll();
		tree->SelectItem( Item( c ) );
			},
			{ "C" } },
		{ "UnselectAll", [&] { tree->UnselectAll(); }, {} },
		{ "Delete an item", [&] { tree->Delete( Item( a ) ); }, { "B" } },
	};
	int toolOrigin = 0;
	for ( const TreeChange &change : changes ) {
		SCOPED_TRACE( change.name );
		if ( !Item( a ).IsOk() ) {
			tree->SetWorldMap( map );
		}
		VMapObjectSelector::ObjList both;
		both.PushBack( a );
		both.PushBack( b );
		// Cleared first, so that the row before has no part in the starting selection.
		pane->ClearSelection( &toolOrigin );
		pane->SetSelection( map, both, &toolOrigin );
		Settle(); // the box helpers' events have been delivered and looked at the tree
		ASSERT_EQ( SelectionNames(), ( std::vector<std::string>{ "A", "B" } ) );
		change.change();
		// only the world's events, before the toolkit hands the tree's notice on
		const VStrongRef<VBasicObj> marker = root->CreateChildObj( VString( "Marker" ), VBasicObj::ClassId() );
		ASSERT_TRUE( marker.IsValid() );
		marker->SetFlags( VBasicObj::EditorOnly );
		// Only the world is stepped, because Settle would also deliver the tree's notice. Handling
		// an event may queue further ones, hence several rounds, and the limit of 8 ends the loop
		// if the queue does not run dry.
		for ( int round = 0; round < 8 && world->GetQueuedEventCount() != 0; ++round ) {
			world->Update();
		}
		EXPECT_EQ( SelectionNames(), change.selection );
		// The marker goes so that the next row finds the same map, and Settle now lets the held
		// back notice through.
		root->RemoveChildObj( marker );
		Settle();
	}
}

// The view tool's rectangle model comes with the world's next main-thread tasks, which behind a
// big map's events can be seconds after the page opened: an object the user picked in the scene
// tree before then stays selected, and the delete key deletes it.
TEST_F( MapEditorTools, ATreeSelectionMadeBeforeTheViewToolsModelCameIsKept ) {
	WriteMap( "/data/Maps/a.vmap", { "A", "B" } );
	MakePane();
	AnswerPicker( "/data/Maps/a.vmap" );
	Command( kFileOpen );
	// The load is stepped by hand to stop as soon as the page exists. Main-thread tasks run only
	// when no worker task was there to run, and the limit of 1000 rounds ends the loop if the load
	// fails.
	for ( int round = 0; round < 1000 && PageCount() == 0; ++round ) {
		if ( !world->RunWorkerTask() ) {
			world->RunMainTasks();
		}
	}
	ASSERT_EQ( PageCount(), 1u );
	const VStrongRef<VEditorViewCameraMod> tool( ActiveTool() );
	ASSERT_TRUE( tool.IsValid() );
	// A precondition of the test: had the model come already, the selection below would be made
	// too late to show anything.
	ASSERT_FALSE( tool->HasRectangleModel() ) << "the model must still be on its way";
	const VStrongRef<VWorldMap> map = Current();
	const VStrongRef<VBasicObj> b = Child( VStrongRef<VBasicObj>( map ), "B" );
	VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
	tree->UnselectAll();
	tree->SelectItem( Item( b ), true );
	Pump();
	EXPECT_EQ( SelectionNames(), std::vector<std::string>{ "B" } );

	// The model arrives during this call, and its arrival must not replace the selection made
	// before.
	Settle();
	EXPECT_TRUE( tool->HasRectangleModel() );
	EXPECT_EQ( SelectionNames(), std::vector<std::string>{ "B" } );
	EXPECT_EQ( tree->GetSelectedObjs().GetCount(), 1u );
	EXPECT_EQ( GridObjects(), 1u );

	// Earlier messages are dropped, so the count of 1 below is the question of this delete alone.
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxYES );
	wxCommandEvent key( wxEVT_MENU, kDeleteObject );
	key.SetEventObject( tree );
	tree->GetEventHandler()->ProcessEvent( key );
	EXPECT_EQ( AppTest::TakeMessagesShown().size(), 1u ) << "the delete asks";
	// The object still exists through the local reference, but it has lost its parent and is no
	// longer found under the map.
	EXPECT_FALSE( b->GetParentObj().IsValid() );
	EXPECT_FALSE( Child( VStrongRef<VBasicObj>( map ), "B" ).IsValid() );
}

TEST_F( MapEditorTools, ChoosingAComplexObjectPicksThePlaceTool ) {
	MakePane();
	ASSERT_EQ( NewMap( "/data/Maps/Default.vmap" ), 1u );
	VComplexObjectsTreeWnd *tree = pane->GetComplexObjectsTree();
	// The path names the folder and the model as the tree shows them. The item is asserted before
	// it is selected, as an invalid id cannot be.
	const wxTreeItemId item = tree->FindItemByPath( "Helpers/bounding_box.mdl", tree->GetRootItem() );
	ASSERT_TRUE( item.IsOk() );
	tree->SelectItem( item, true );
	Settle();
	// No tool command was sent: the choice in the tree alone moves the page from the default tool
	// to the place tool.
	EXPECT_EQ( pane->GetEditorModId(), kPlaceObjectsTool );
	EXPECT_TRUE( VStrongRef<VPlaceObjectsMod>( ActiveTool() ).IsValid() );
}

} // namespace
} // namespace VGE::MapEditorTest
