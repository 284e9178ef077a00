// The map editor's scene commands on a real scene tree: the object menu, new objects, the active
// camera and delete as undo steps of the map, delete and undo against a recording physics back
// end, and the two pathfinding mesh commands on real pathfinding objects under the settings and
// progress dialogs, with the world's workers running, stopped and gone.
#include "progress_steps.h"
#include "tree_fixture.h"

#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include <wx/checkbox.h>
#include <wx/progdlg.h>

#include "app/vmodalseam.h"
#include "common/waituntil.h"
#include "editor/map/vmapobjcommands.h"
#include "editor/map/vmeshsimplificationdialog.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vprogressdialog.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine_scene/scene_test_util.h"

namespace VGE::TreeTest {
namespace {

using V3 = VVector3nrf;

// A menu as "label|label{sub,sub}|-", after the toolkit's update-UI pass; every item is a normal
// one with no help text.
std::string Describe( wxMenu &menu, wxWindow *window ) {
	menu.UpdateUI( window );
	std::string out;
	for ( wxMenuItem *item : menu.GetMenuItems() ) {
		out += out.empty() ? "" : "|";
		if ( item->IsSeparator() ) {
			out += "-";
			continue;
		}
		EXPECT_EQ( item->GetKind(), wxITEM_NORMAL ) << item->GetItemLabel();
		EXPECT_EQ( item->GetHelp(), "" ) << item->GetItemLabel();
		EXPECT_TRUE( item->IsEnabled() ) << item->GetItemLabel();
		out += item->GetItemLabel().utf8_string();
		if ( item->IsSubMenu() ) {
			out += "{";
			const std::string inner = Describe( *item->GetSubMenu(), window );
			std::string commas = inner;
			std::replace( commas.begin(), commas.end(), '|', ',' );
			out += commas + "}";
		}
	}
	return out;
}

using DialogTitles = EditorTest::ProgressTitles;

template <class T>
VStrongRef<T[]> Array( std::initializer_list<T> values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// A triangle soup below the parent.
void AddSoup( const VStrongRef<VBasicObj> &parent, const char *name, std::initializer_list<float> p ) {
	const VStrongRef<VGeometryObj> soup( parent->CreateChildObj( VString( name ), VGeometryObj::ClassId() ) );
	ASSERT_TRUE( soup.IsValid() );
	soup->SetVertices( p.size() / 3, Array<float>( p ) );
}

// Flat triangles apart from each other with edges of 15, 35 and 60, and a standing one: what
// the simplification leaves of each depends on the weld distances and the options alone, not
// on the order in which the node map lists them.
void AddGround( const VStrongRef<VBasicObj> &nav ) {
	AddSoup( nav, "T15", { 0, 0, 0, 15, 0, 0, 0, 15, 0 } );
	AddSoup( nav, "T35", { 100, 0, 0, 135, 0, 0, 100, 35, 0 } );
	AddSoup( nav, "T60", { 200, 0, 0, 260, 0, 0, 200, 60, 0 } );
	AddSoup( nav, "Wall", { 400, 0, 0, 460, 0, 0, 400, 0, 60 } );
}

std::vector<float> FlatCorners( const VStrongRef<VPathfindingGeometryObj> &nav );

// The node map's triangles, each as its corners, sorted: equal lists mean equal maps.
std::vector<std::array<float, 9>> Corners( const VStrongRef<VPathfindingGeometryObj> &nav ) {
	const std::vector<float> flat = FlatCorners( nav );
	std::vector<std::array<float, 9>> out;
	for ( size_t i = 0; i + 9 <= flat.size(); i += 9 ) {
		std::array<float, 9> t;
		// the corners start at the smallest, keeping their turn
		size_t first = 0;
		for ( size_t c = 1; c < 3; ++c ) {
			if ( std::lexicographical_compare( flat.begin() + i + c * 3, flat.begin() + i + c * 3 + 3, flat.begin() + i + first * 3,
					 flat.begin() + i + first * 3 + 3 ) ) {
				first = c;
			}
		}
		for ( size_t c = 0; c < 3; ++c ) {
			std::copy( flat.begin() + i + ( ( first + c ) % 3 ) * 3, flat.begin() + i + ( ( first + c ) % 3 ) * 3 + 3, t.begin() + c * 3 );
		}
		out.push_back( t );
	}
	std::sort( out.begin(), out.end() );
	return out;
}
std::vector<float> FlatCorners( const VStrongRef<VPathfindingGeometryObj> &nav ) {
	const VStrongRef<VPathfindingNodeMap> nodes = nav->GetNodeMap();
	std::vector<float> out;
	if ( !nodes.IsValid() ) {
		return out;
	}
	uint64_t count = 0;
	VSharedArray<V3> positions;
	EXPECT_TRUE( nodes->GetPositions( count, positions ) || count == 0 );
	for ( uint64_t i = 0; i < count; ++i ) {
		out.insert( out.end(), { positions.Get()[i].x, positions.Get()[i].y, positions.Get()[i].z } );
	}
	return out;
}

class MapCommands : public TreeFixture {
protected:
	// A map: Scene{Layer{Box,Ball,Cone}, Camera, Second, Nav, Ref} where Ref shows the complex
	// object Model{Part{Tip}, Eye(camera)}, on a world with a recording physics back end.
	void SetUp() override {
		TreeFixture::SetUp();
		backEnd.Reset( new SceneTest::RecordingBackEnd( &calls ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Scene.vmap" ) ) );
		map->SetName( VString( "Scene" ) );
		const VStrongRef<VBasicObj> mapObj( map );
		layer = mapObj->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
		box = layer->CreateChildObj( VString( "Box" ), VGeometryObj::ClassId() );
		ball = layer->CreateChildObj( VString( "Ball" ), VGeometryObj::ClassId() );
		cone = layer->CreateChildObj( VString( "Cone" ), VGeometryObj::ClassId() );
		camera = mapObj->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() );
		second = mapObj->CreateChildObj( VString( "Second" ), VCameraObj::ClassId() );
		nav = VStrongRef<VPathfindingGeometryObj>( mapObj->CreateChildObj( VString( "Nav" ), VPathfindingGeometryObj::ClassId() ) );
		model.Reset( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Models/model.mdl" ) ) );
		model->SetName( VString( "Model" ) );
		model->CreateChildObj( VString( "Part" ), VTransformObj::ClassId() )->CreateChildObj( VString( "Tip" ), VLayerObj::ClassId() );
		model->CreateChildObj( VString( "Eye" ), VCameraObj::ClassId() );
		reference = VStrongRef<VRefObj>( mapObj->CreateChildObj( VString( "Ref" ), VRefObj::ClassId() ) );
		reference->SetComplexObj( model );
		map->SetActiveCamera( VWeakRef<VCameraObj>( VStrongRef<VCameraObj>( camera ) ) );
		Deliver();
		tree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
		tree->SetWorldMap( map );
		ConnectScene( tree );
		// the pane's part: the active camera's item is marked
		connections.Connect(
			VStrongRef<VEventHandler>( world ), EventId_WorldMapCameraChanged, VEventCallback( [this]( VStrongRef<VEventData> data ) {
				const VStrongRef<VEvent_WorldChildChange<VWorldMap, VBasicObj>> change( data );
				tree->MarkObjItem( change->object );
			} ) );
		Show( tree );
		AppTest::TakeMessagesShown();
		AppTest::ClearLog();
		calls.Take();
	}
	void TearDown() override {
		SetPopupAnswerer( VPopupAnswerer() );
		world->StopTaskProcessors();
		DisconnectScene();
		tree = nullptr;
		nav.Release();
		reference.Release();
		model.Release();
		layer.Release();
		box.Release();
		ball.Release();
		cone.Release();
		camera.Release();
		second.Release();
		if ( map.IsValid() ) {
			map->Clear();
		}
		map.Release();
		TreeFixture::TearDown();
		backEnd.Release();
	}

	wxTreeItemId Item( const VStrongRef<VBasicObj> &object ) const {
		return tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) {
			const VROItemData *data = static_cast<VROItemData *>( tree->GetItemData( item ) );
			return data != nullptr && object.IsValid() && data->object.GetCounts() == object.GetCounts();
		} ) );
	}
	void Select( std::initializer_list<VStrongRef<VBasicObj>> objects ) {
		tree->UnselectAll();
		for ( const VStrongRef<VBasicObj> &object : objects ) {
			const wxTreeItemId item = Item( object );
			ASSERT_TRUE( item.IsOk() ) << Utf8( object->GetName() );
			tree->SelectItem( item, true );
		}
	}
	VStrongRef<VBasicObj> Instance( const char *path ) {
		return reference->FindChildByPath( VString( ( std::string( "Model/" ) + path ).c_str() ) );
	}
	static std::string Utf8( const VString &text ) { return ToWxString( text ).utf8_string(); }
	static std::vector<VStrongRef<VBasicObj>> ChildList( const VStrongRef<VBasicObj> &parent ) {
		std::vector<VStrongRef<VBasicObj>> out;
		parent->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
			if ( object->GetParentObj().GetCounts() == parent.GetCounts() ) {
				out.push_back( object );
			}
		} );
		return out;
	}
	static std::string Children( const VStrongRef<VBasicObj> &parent ) {
		std::string out;
		for ( const VStrongRef<VBasicObj> &child : ChildList( parent ) ) {
			out += ( out.empty() ? "" : "," ) + Utf8( child->GetName() );
		}
		return out;
	}
	static const VRefCountBlock *LastChild( const VStrongRef<VBasicObj> &parent ) {
		const std::vector<VStrongRef<VBasicObj>> children = ChildList( parent );
		return children.empty() ? nullptr : children.back().GetCounts();
	}
	std::string MenuFor( VRefObjectsTreeWnd *from ) {
		std::unique_ptr<wxMenu> menu( BuildMapObjMenu( from ) );
		return Describe( *menu, frame );
	}
	// The update and simplification records of the tasks, without their prefixes, each checked
	// for level 1 and the task's name.
	static std::vector<std::string> TaskLines( const char *task ) {
		std::vector<std::string> lines;
		const std::string marker = std::string( " VGE::" ) + task + " ";
		for ( const AppTest::LogLine &line : AppTest::TakeLog() ) {
			const size_t at = line.text.find( "PathfindingMesh " );
			if ( at == std::string::npos || line.text.find( "_Task" ) == std::string::npos ) {
				continue;
			}
			EXPECT_EQ( line.level, 1 ) << line.text;
			const size_t name = line.text.find( marker );
			EXPECT_NE( name, std::string::npos ) << line.text;
			lines.push_back( name == std::string::npos ? line.text : line.text.substr( name + marker.size() ) );
		}
		return lines;
	}

	// clang-format off
	SceneTest::CallLog		calls;
	VStrongRef<SceneTest::RecordingBackEnd> backEnd;
	VStrongRef<VWorldMap>	map;
	VStrongRef<VBasicObj>	layer, box, ball, cone, camera, second;
	VStrongRef<VPathfindingGeometryObj> nav;
	VStrongRef<VComplexObj> model;
	VStrongRef<VRefObj>		reference;
	VRefObjectsTreeWnd *	tree = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// the object menu

TEST_F( MapCommands, ObjectMenuFollowsTheSelection ) {
	const std::string added = "&New{&Layer,&Camera,Light{&Ambient,&Directional,&Omni,&Spot},Particle &System,&Pathfinding Mesh}";
	struct Row {
		const char *what;
		std::vector<VStrongRef<VBasicObj>> selection;
		std::string menu;
	};
	const Row rows[] = {
		{ "nothing", {}, "-|&Delete|-" },
		{ "the map", { VStrongRef<VBasicObj>( map ) }, "-|" + added + "|&Delete|-" },
		{ "a layer", { layer }, "-|" + added + "|&Delete|-" },
		{ "an object in a layer", { box }, "-|" + added + "|&Delete|-" },
		{ "a camera", { second }, "-|" + added + "|&Set Active Camera|&Delete|-" },
		{ "a pathfinding mesh", { VStrongRef<VBasicObj>( nav ) },
			"-|" + added + "|&Update Pathfinding Mesh|&Simplify Pathfinding Mesh|&Delete|-" },
		{ "a reference object", { VStrongRef<VBasicObj>( reference ) }, "-|&Delete|-" },
		{ "an item inside a reference object", { Instance( "Part/Tip" ) }, "-|&Delete|-" },
		{ "a camera inside a reference object", { Instance( "Eye" ) }, "-|&Set Active Camera|&Delete|-" },
	};
	for ( const Row &row : rows ) {
		tree->UnselectAll();
		for ( const VStrongRef<VBasicObj> &object : row.selection ) {
			ASSERT_TRUE( object.IsValid() ) << row.what;
			tree->SelectItem( Item( object ), true );
		}
		EXPECT_EQ( MenuFor( tree ), row.menu ) << row.what;
	}
	EXPECT_EQ( MenuFor( nullptr ), "-|&Delete|-" ) << "no scene tree";

	// the ids of the commands, in the pane's table
	Select( { VStrongRef<VBasicObj>( nav ) } );
	std::unique_ptr<wxMenu> menu( BuildMapObjMenu( tree ) );
	const std::pair<const char *, int> ids[] = {
		{ "&Layer", VEditorId::kNewLayer },
		{ "&Camera", VEditorId::kNewCamera },
		{ "&Ambient", VEditorId::kNewAmbientLight },
		{ "&Directional", VEditorId::kNewDirectionalLight },
		{ "&Omni", VEditorId::kNewOmniLight },
		{ "&Spot", VEditorId::kNewSpotLight },
		{ "Particle &System", VEditorId::kNewParticleSystem },
		{ "&Pathfinding Mesh", VEditorId::kNewPathfindingMesh },
		{ "&Update Pathfinding Mesh", VEditorId::kUpdatePathfindingMesh },
		{ "&Simplify Pathfinding Mesh", VEditorId::kSimplifyPathfindingMesh },
		{ "&Delete", VEditorId::kDeleteObject },
	};
	for ( const auto &[label, id] : ids ) {
		const wxMenuItem *item = menu->FindItem( id );
		ASSERT_NE( item, nullptr ) << label;
		EXPECT_EQ( item->GetItemLabel(), label );
	}
	EXPECT_EQ( VEditorId::kSetActiveCamera, 6038 );
}

TEST_F( MapCommands, MenuPopsUpAtTheMousePointerOnTheWindow ) {
	wxWindow *shownOn = nullptr;
	wxPoint shownAt;
	std::string shown;
	SetPopupAnswerer( [&]( wxWindow &window, wxMenu &menu, const wxPoint &position ) {
		shownOn = &window;
		shownAt = position;
		shown = Describe( menu, frame );
		return true;
	} );
	Select( { second } );
	std::unique_ptr<wxMenu> menu( BuildMapObjMenu( tree ) );
	PopupMapObjMenu( *frame, *menu );
	EXPECT_EQ( shownOn, frame );
	EXPECT_EQ( shownAt, frame->ScreenToClient( wxGetMousePosition() ) );
	EXPECT_NE( shown.find( "&Set Active Camera" ), std::string::npos );
}

// ---------------------------------------------------------------------------------------------
// new objects

TEST_F( MapCommands, EveryKindIsMadeBelowTheSelectedLayerOrTheMap ) {
	using Maker = VStrongRef<VBasicObj> ( * )( VRefObjectsTreeWnd *, const VString & );
	struct Row {
		Maker make;
		uint64_t classId;
		const char *name;
	};
	const Row rows[] = {
		{ &NewMapObj<VLayerObj>, VLayerObj::ClassId(), "Layer" },
		{ &NewMapObj<VCameraObj>, VCameraObj::ClassId(), "Camera" },
		{ &NewMapObj<VAmbientLightObj>, VAmbientLightObj::ClassId(), "Ambient Light" },
		{ &NewMapObj<VDirectionalLightObj>, VDirectionalLightObj::ClassId(), "Directional Light" },
		{ &NewMapObj<VOmniLightObj>, VOmniLightObj::ClassId(), "Omni Light" },
		{ &NewMapObj<VSpotLightObj>, VSpotLightObj::ClassId(), "Spot Light" },
		{ &NewMapObj<VParticleGeometryObj>, VParticleGeometryObj::ClassId(), "Particle System" },
		{ &NewMapObj<VPathfindingGeometryObj>, VPathfindingGeometryObj::ClassId(), "Pathfinding Mesh" },
	};
	uint64_t steps = 0;
	for ( const Row &row : rows ) {
		// inside the layer: the layer's last child
		Select( { ball } );
		const VStrongRef<VBasicObj> inLayer = row.make( tree, VString( row.name ) );
		ASSERT_TRUE( inLayer.IsValid() ) << row.name;
		EXPECT_EQ( inLayer->GetClassId(), row.classId ) << row.name;
		EXPECT_EQ( inLayer->GetParentObj().GetCounts(), layer.GetCounts() ) << row.name;
		EXPECT_EQ( LastChild( layer ), inLayer.GetCounts() ) << row.name;
		// nothing inside a layer: the map's last child
		Select( { second } );
		const VStrongRef<VBasicObj> onMap = row.make( tree, VString( row.name ) );
		ASSERT_TRUE( onMap.IsValid() ) << row.name;
		EXPECT_EQ( onMap->GetParentObj().GetCounts(), map.GetCounts() ) << row.name;
		EXPECT_EQ( LastChild( VStrongRef<VBasicObj>( map ) ), onMap.GetCounts() ) << row.name;
		steps += 2;
		EXPECT_EQ( map->GetUndoCount(), steps ) << "one step per creation";
		Deliver();
		EXPECT_TRUE( Item( inLayer ).IsOk() ) << row.name;
		EXPECT_TRUE( Item( onMap ).IsOk() ) << row.name;
		EXPECT_EQ( tree->GetItemText( Item( onMap ) ).utf8_string(), Utf8( onMap->GetName() ) );
	}
	// the default names, as the first of their kind below the layer, where no sibling had them
	// (a "Camera" on the map's root meets the map's own camera)
	EXPECT_EQ( Children( layer ),
		"Box,Ball,Cone,Layer,Camera,Ambient Light,Directional Light,Omni Light,Spot Light,Particle System,Pathfinding Mesh" );
	EXPECT_TRUE( map->IsModified() );

	// with the map's item or nothing selected the map is the parent too
	Select( { VStrongRef<VBasicObj>( map ) } );
	EXPECT_EQ( NewMapObj<VLayerObj>( tree, VString( "Layer" ) )->GetParentObj().GetCounts(), map.GetCounts() );
	tree->UnselectAll();
	EXPECT_EQ( NewMapObj<VLayerObj>( tree, VString( "Layer" ) )->GetParentObj().GetCounts(), map.GetCounts() );
	// a layer selected itself is the parent; one nested in it, when its child is selected
	const VStrongRef<VBasicObj> inner = NewMapObj<VLayerObj>( tree, VString( "Inner" ) );
	Deliver();
	Select( { layer } );
	EXPECT_EQ( NewMapObj<VCameraObj>( tree, VString( "Camera" ) )->GetParentObj().GetCounts(), layer.GetCounts() );
	layer->RemoveChildObj( box );
	ASSERT_TRUE( inner->AddChildObj( box ) );
	Deliver();
	Select( { box } );
	EXPECT_EQ( NewMapObj<VCameraObj>( tree, VString( "Camera" ) )->GetParentObj().GetCounts(), inner.GetCounts() );
}

// A reference object's children are rebuilt from its complex object: the command, which its
// menu does not offer there but the tree's Ctrl+Insert still reaches, puts the object beside it.
TEST_F( MapCommands, ANewObjectNeverGoesIntoAReferenceObject ) {
	const VStrongRef<VBasicObj> holder = layer->CreateChildObj( VString( "Holder" ), VTransformObj::ClassId() );
	ASSERT_TRUE( holder->AddChildObj( VStrongRef<VBasicObj>( reference ) ) );
	Deliver();
	for ( const VStrongRef<VBasicObj> &selected : { VStrongRef<VBasicObj>( reference ), Instance( "Part/Tip" ) } ) {
		Select( { selected } );
		const VStrongRef<VBasicObj> made = NewMapObj<VLayerObj>( tree, VString( "Layer" ) );
		ASSERT_TRUE( made.IsValid() );
		EXPECT_EQ( made->GetParentObj().GetCounts(), layer.GetCounts() ) << "the own layer above the reference object";
	}
	ASSERT_TRUE( VStrongRef<VBasicObj>( map )->AddChildObj( VStrongRef<VBasicObj>( reference ) ) );
	Deliver();
	Select( { Instance( "Part" ) } );
	EXPECT_EQ( NewMapObj<VLayerObj>( tree, VString( "Layer" ) )->GetParentObj().GetCounts(), map.GetCounts() );
}

TEST_F( MapCommands, TwoCamerasUnderOneParentHaveTwoNames ) {
	Select( { box } );
	const VStrongRef<VBasicObj> first = NewMapObj<VCameraObj>( tree, VString( "Camera" ) );
	const VStrongRef<VBasicObj> again = NewMapObj<VCameraObj>( tree, VString( "Camera" ) );
	ASSERT_TRUE( first.IsValid() && again.IsValid() );
	EXPECT_EQ( Utf8( first->GetName() ), "Camera" );
	EXPECT_NE( Utf8( again->GetName() ), "Camera" );
	EXPECT_EQ( again->GetParentObj().GetCounts(), layer.GetCounts() );
}

TEST_F( MapCommands, AFailedCreationIsLoggedAndRecordsNothing ) {
	Select( { box } );
	EXPECT_FALSE( NewMapObj( tree, VString( "Nothing" ), 0x1234567ull ).IsValid() );
	const std::vector<AppTest::LogLine> lines = AppTest::TakeLog();
	ASSERT_EQ( AppTest::CountLog( lines, "Failed to create new object." ), 1u );
	for ( const AppTest::LogLine &line : lines ) {
		if ( line.text.find( "Failed to create new object." ) != std::string::npos ) {
			EXPECT_EQ( line.level, 3 );
			EXPECT_NE( line.text.find( " VGE::NewMapObj " ), std::string::npos ) << line.text;
		}
	}
	EXPECT_EQ( map->GetUndoCount(), 0u );
	EXPECT_FALSE( map->IsModified() );
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone" );
	// no tree, no map: nothing at all
	EXPECT_FALSE( NewMapObj<VLayerObj>( nullptr, VString( "Layer" ) ).IsValid() );
	tree->SetWorldMap( VStrongRef<VWorldMap>() );
	EXPECT_FALSE( NewMapObj<VLayerObj>( tree, VString( "Layer" ) ).IsValid() );
	EXPECT_TRUE( AppTest::TakeLog().empty() );
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone" );
}

TEST_F( MapCommands, UndoAndRedoOfANewObjectMoveTheSameInstance ) {
	Select( { box } );
	const VStrongRef<VBasicObj> made = NewMapObj<VOmniLightObj>( tree, VString( "Omni Light" ) );
	ASSERT_TRUE( made.IsValid() );
	Deliver();
	ASSERT_TRUE( Item( made ).IsOk() );
	EXPECT_TRUE( map->IsModified() );

	map->Undo();
	EXPECT_FALSE( made->GetParentObj().IsValid() );
	Deliver();
	EXPECT_FALSE( Item( made ).IsOk() );
	EXPECT_FALSE( map->IsModified() );
	EXPECT_TRUE( map->CanRedo() );

	map->Redo();
	EXPECT_EQ( made->GetParentObj().GetCounts(), layer.GetCounts() ) << "the same instance under the same parent";
	EXPECT_EQ( LastChild( layer ), made.GetCounts() );
	Deliver();
	EXPECT_TRUE( Item( made ).IsOk() );
	EXPECT_TRUE( map->IsModified() );

	// the parent goes meanwhile: neither half does anything
	VStrongRef<VBasicObj>( map )->RemoveChildObj( layer );
	const VWeakRef<VBasicObj> gone( layer );
	layer.Release();
	box.Release();
	ball.Release();
	cone.Release();
	Deliver();
	ASSERT_TRUE( gone.IsExpired() );
	const VWeakRef<VBasicObj> object( made );
	map->Undo();
	EXPECT_FALSE( object.IsExpired() ) << "the step still owns it";
	EXPECT_EQ( Children( VStrongRef<VBasicObj>( map ) ), "Camera,Second,Nav,Ref" );
	map->Redo();
	EXPECT_EQ( Children( VStrongRef<VBasicObj>( map ) ), "Camera,Second,Nav,Ref" );
	EXPECT_FALSE( made->GetParentObj().IsValid() );
}

// An undone creation dropped by the next command before the world's update: the object is gone
// when its removal reaches the tree, and its item goes all the same.
TEST_F( MapCommands, AnUndoneObjectDroppedBeforeTheUpdateLeavesNoItem ) {
	Select( { box } );
	VStrongRef<VBasicObj> made = NewMapObj<VLayerObj>( tree, VString( "Layer" ) );
	Deliver();
	const VWeakRef<VBasicObj> first( made );
	made.Release();
	const auto items = [&] { return tree->GetCount(); };
	const unsigned withFirst = items();
	map->Undo();
	NewMapObj<VCameraObj>( tree, VString( "Camera" ) ); // the redo list goes, and the layer with it
	ASSERT_TRUE( first.IsExpired() );
	Deliver();
	EXPECT_EQ( items(), withFirst ) << "the layer's item went, the camera's came";
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone,Camera" );
}

// ---------------------------------------------------------------------------------------------
// the active camera

TEST_F( MapCommands, SetActiveCameraIsOneStepBackToThePreviousCamera ) {
	const auto active = [&] { return map->GetActiveCamera().GetCounts(); };
	ASSERT_EQ( active(), camera.GetCounts() );
	ASSERT_TRUE( tree->IsBold( Item( camera ) ) );

	// not a camera, or the camera already active: nothing
	for ( const VStrongRef<VBasicObj> &selected : { box, camera } ) {
		Select( { selected } );
		EXPECT_FALSE( SetActiveMapCamera( tree ) );
	}
	EXPECT_FALSE( SetActiveMapCamera( nullptr ) );
	EXPECT_EQ( map->GetUndoCount(), 0u );

	Select( { second } );
	ASSERT_TRUE( SetActiveMapCamera( tree ) );
	EXPECT_EQ( active(), second.GetCounts() );
	EXPECT_EQ( map->GetUndoCount(), 1u );
	EXPECT_TRUE( map->IsModified() );
	Deliver();
	EXPECT_TRUE( tree->IsBold( Item( second ) ) );
	EXPECT_FALSE( tree->IsBold( Item( camera ) ) );

	map->Undo();
	EXPECT_EQ( active(), camera.GetCounts() );
	Deliver();
	EXPECT_TRUE( tree->IsBold( Item( camera ) ) );
	EXPECT_FALSE( tree->IsBold( Item( second ) ) );
	map->Redo();
	EXPECT_EQ( active(), second.GetCounts() );
	Deliver();
	EXPECT_TRUE( tree->IsBold( Item( second ) ) );
}

// ---------------------------------------------------------------------------------------------
// delete

// Undo puts each deleted object back at its place among its siblings, in the map and in the tree,
// so the map saves to the bytes it saved to before the delete.
TEST_F( MapCommands, DeleteIsOneStepAndUndoPutsEachObjectBackInItsPlace ) {
	const std::filesystem::path file = root / "data" / "Maps" / "Scene.vmap";
	std::filesystem::create_directories( file.parent_path() );
	const auto saved = [&] {
		EXPECT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		std::ifstream in( file, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( in ), {} );
	};
	const std::string before = saved();
	ASSERT_FALSE( before.empty() );

	// nothing selected, or only the map or what a reference object shows: no question
	for ( const std::vector<VStrongRef<VBasicObj>> &selection :
		{ std::vector<VStrongRef<VBasicObj>>{}, { VStrongRef<VBasicObj>( map ) }, { Instance( "Part" ), Instance( "Eye" ) } } ) {
		tree->UnselectAll();
		for ( const VStrongRef<VBasicObj> &object : selection ) {
			tree->SelectItem( Item( object ), true );
		}
		EXPECT_FALSE( DeleteMapObjs( tree ) );
	}
	EXPECT_FALSE( DeleteMapObjs( nullptr ) );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );

	Select( { box, ball } );
	AppTest::QueueMessageAnswer( wxNO );
	EXPECT_FALSE( DeleteMapObjs( tree ) );
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "Are you sure you want to delete the selected basic objects?" } );
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone" );
	EXPECT_EQ( map->GetUndoCount(), 0u );
	EXPECT_FALSE( map->IsModified() );

	// the reference object's part is not the map's to delete
	Select( { box, ball, Instance( "Part" ) } );
	AppTest::QueueMessageAnswer( wxYES );
	EXPECT_TRUE( DeleteMapObjs( tree ) );
	EXPECT_EQ( Children( layer ), "Cone" );
	EXPECT_TRUE( Instance( "Part" ).IsValid() );
	EXPECT_EQ( map->GetUndoCount(), 1u );
	EXPECT_TRUE( map->IsModified() );
	Deliver();
	EXPECT_FALSE( Item( box ).IsOk() );
	EXPECT_FALSE( Item( ball ).IsOk() );

	map->Undo();
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone" );
	EXPECT_FALSE( map->IsModified() );
	Deliver();
	EXPECT_TRUE( Item( box ).IsOk() );
	EXPECT_EQ( Shape( *tree, Item( layer ) ), "Layer{Box,Ball,Cone}" );
	EXPECT_TRUE( saved() == before ) << "the map saves to other bytes after the undo";
	map->Redo();
	EXPECT_EQ( Children( layer ), "Cone" );
	EXPECT_EQ( map->GetUndoCount(), 1u );

	// siblings apart, one the map's first child: each goes back between the ones it stood between
	map->Undo();
	Deliver();
	Select( { layer, ball, second } );
	AppTest::QueueMessageAnswer( wxYES );
	ASSERT_TRUE( DeleteMapObjs( tree ) );
	Deliver();
	map->Undo();
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone" );
	EXPECT_EQ( Children( VStrongRef<VBasicObj>( map ) ), "Layer,Camera,Second,Nav,Ref" );
	Deliver();
	EXPECT_EQ( Shape( *tree, Item( layer ) ), "Layer{Box,Ball,Cone}" );
	EXPECT_TRUE( saved() == before ) << "the map saves to other bytes after the undo";

	// a parent gone meanwhile: its objects stay out, the others come back
	map->Undo();
	Select( { box, second } );
	AppTest::QueueMessageAnswer( wxYES );
	ASSERT_TRUE( DeleteMapObjs( tree ) );
	VStrongRef<VBasicObj>( map )->RemoveChildObj( layer );
	const VWeakRef<VBasicObj> gone( layer );
	layer.Release();
	ball.Release();
	cone.Release();
	Deliver();
	ASSERT_TRUE( gone.IsExpired() );
	map->Undo();
	EXPECT_FALSE( box->GetParentObj().IsValid() );
	EXPECT_EQ( second->GetParentObj().GetCounts(), map.GetCounts() );
}

// The body leaves its scene when the removal's event has gone at the next update: an undo
// before that keeps it in, a delete that stays takes it out.
TEST_F( MapCommands, DeleteAndUndoBeforeTheUpdateKeepTheBodyInItsScene ) {
	const VStrongRef<VTransformObj> body( box );
	body->SetPhysicsType( PhysicsType_Dynamic );
	body->OnPhysicsChanged( true );
	ASSERT_TRUE( body->GetBody().IsValid() );
	Deliver();
	calls.Take();
	const auto removals = [&] {
		const std::vector<std::string> seen = calls.Take();
		return std::count( seen.begin(), seen.end(), std::string( "RemoveFromScene" ) );
	};

	Select( { box } );
	AppTest::QueueMessageAnswer( wxYES );
	ASSERT_TRUE( DeleteMapObjs( tree ) );
	map->Undo();
	Deliver();
	EXPECT_EQ( removals(), 0 ) << "back in the map before the update";
	EXPECT_EQ( box->GetParentObj().GetCounts(), layer.GetCounts() );

	map->Redo();
	Deliver();
	EXPECT_EQ( removals(), 1 ) << "a delete that stays";
}

// ---------------------------------------------------------------------------------------------
// the pathfinding mesh commands

class PathfindingCommands : public MapCommands {
protected:
	void SetUp() override {
		MapCommands::SetUp();
		AddGround( VStrongRef<VBasicObj>( nav ) );
		twin = VStrongRef<VPathfindingGeometryObj>(
			VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Twin" ), VPathfindingGeometryObj::ClassId() ) );
		AddGround( VStrongRef<VBasicObj>( twin ) );
		map->UpdateWorldMatrices();
		Deliver();
		Select( { VStrongRef<VBasicObj>( nav ) } );
		AppTest::ClearLog();
	}
	void TearDown() override {
		twin.Release();
		MapCommands::TearDown();
	}
	// The settings dialog: the user leaves or changes the options, then presses a button.
	static void AnswerSettings( int button, std::function<void( VMeshSimplificationDialog & )> change = {} ) {
		AppTest::QueueModalAnswer( [button, change]( wxDialog &shown ) {
			VMeshSimplificationDialog &dialog = dynamic_cast<VMeshSimplificationDialog &>( shown );
			if ( change ) {
				change( dialog );
			}
			wxWindow *pressed = dialog.FindWindow( button );
			EXPECT_NE( pressed, nullptr );
			if ( pressed != nullptr ) {
				wxCommandEvent click( wxEVT_BUTTON, button );
				click.SetEventObject( pressed );
				pressed->GetEventHandler()->ProcessEvent( click );
			}
			return button;
		} );
	}
	static void UntickEdgeCollapse( VMeshSimplificationDialog &dialog ) {
		for ( wxWindow *child : dialog.GetChildren() ) {
			wxCheckBox *box = dynamic_cast<wxCheckBox *>( child );
			if ( box != nullptr && box->GetLabel() == "Edge Collapse" ) {
				box->SetValue( false );
				wxCommandEvent event( wxEVT_CHECKBOX, box->GetId() );
				event.SetEventObject( box );
				box->GetEventHandler()->ProcessEvent( event );
			}
		}
	}
	void Direct( uint32_t updateFlags, uint32_t simplifyFlags, bool update = true ) {
		if ( update ) {
			twin->UpdatePathfindingMesh( nullptr, updateFlags, kMaxAngle );
		}
		twin->SimplifyPathfindingMesh( simplifyFlags, 10.0f, 10.0f, 50.0f, kErrorAngle, kMaxAngle );
	}

	// clang-format off
	static constexpr float	kMaxAngle = float( std::numbers::pi / 4 );
	static constexpr float	kErrorAngle = float( 10.0 * std::numbers::pi / 180.0 );
	VStrongRef<VPathfindingGeometryObj> twin;
};
// clang-format on

TEST_F( PathfindingCommands, UpdateWithTheDefaultsEqualsTheDirectCalls ) {
	EXPECT_EQ( std::bit_cast<uint32_t>( kMaxAngle ), 0x3F490FDBu );
	// the fixture tells the values apart: the build flags, the simplification's flags and its last
	// weld pass each change the result
	const auto after = [&]( uint32_t updateFlags, uint32_t simplifyFlags, float weldTo ) {
		twin->UpdatePathfindingMesh( nullptr, updateFlags, kMaxAngle );
		twin->SimplifyPathfindingMesh( simplifyFlags, 10.0f, 10.0f, weldTo, kErrorAngle, kMaxAngle );
		return Corners( twin );
	};
	const auto expected = after( 2, 1, 50.0f );
	ASSERT_EQ( expected.size(), 1u ) << "the 60 triangle only";
	ASSERT_EQ( after( 0, 1, 50.0f ).size(), 2u ) << "with the wall";
	ASSERT_EQ( after( 2, 0, 50.0f ).size(), 3u ) << "nothing collapsed";
	ASSERT_EQ( after( 2, 1, 40.0f ).size(), 2u ) << "the 35 triangle lasts until the pass at 40";
	ASSERT_EQ( after( 2, 1, 50.0f ), expected ) << "the same each time";

	world->CreateTaskProcessors();
	DialogTitles titles;
	AnswerSettings( wxID_OK );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Update ) );
	EXPECT_EQ( Corners( nav ), expected );
	EXPECT_EQ( titles.titles, std::vector<std::string>{ "Pathfinding Mesh Update" } );
	const std::vector<std::string> lines = TaskLines( "OnMapObj_UpdatePathfindingMesh_Task" );
	ASSERT_EQ( lines.size(), 4u );
	EXPECT_EQ( lines[0], "UpdatePathfindingMesh Start!" );
	EXPECT_EQ( lines[1].rfind( "UpdatePathfindingMesh process time ", 0 ), 0u ) << lines[1];
	EXPECT_EQ( lines[2], "SimplifyPathfindingMesh Start!" );
	EXPECT_EQ( lines[3].rfind( "SimplifyPathfindingMesh process time ", 0 ), 0u ) << lines[3];
	for ( const std::string &timed : { lines[1], lines[3] } ) {
		const std::string number = timed.substr( timed.rfind( ' ' ) + 1 );
		EXPECT_FALSE( number.empty() );
		EXPECT_EQ( number.find_first_not_of( "0123456789" ), std::string::npos ) << timed;
	}
	// the mesh work is no undo step, but the map has changed
	EXPECT_EQ( map->GetUndoCount(), 0u );
	EXPECT_TRUE( map->IsModified() );
	map->Undo();
	EXPECT_TRUE( map->IsModified() ) << "until the map is next saved";
}

TEST_F( PathfindingCommands, SimplifyTakesTheFourOptionsAndEdgeCollapseOffStillSimplifies ) {
	world->CreateTaskProcessors();
	nav->UpdatePathfindingMesh( nullptr, 0, kMaxAngle );
	twin->UpdatePathfindingMesh( nullptr, 0, kMaxAngle );
	DialogTitles titles;
	AnswerSettings( wxID_OK );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Simplify ) );
	Direct( 0, 15, false );
	EXPECT_EQ( Corners( nav ), Corners( twin ) );
	EXPECT_EQ( titles.titles, std::vector<std::string>{ "Pathfinding Mesh simplification" } );
	const std::vector<std::string> lines = TaskLines( "OnMapObj_SimplifyPathfindingMesh_Task" );
	ASSERT_EQ( lines.size(), 2u );
	EXPECT_EQ( lines[0], "SimplifyPathfindingMesh Start!" );
	EXPECT_EQ( lines[1].rfind( "SimplifyPathfindingMesh process time ", 0 ), 0u );
	EXPECT_TRUE( map->IsModified() );

	// "Edge Collapse" off: the update's simplification runs with 0, the simplify command's with 14
	AnswerSettings( wxID_OK, &UntickEdgeCollapse );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Update ) );
	Direct( 2, 0 );
	EXPECT_EQ( Corners( nav ), Corners( twin ) );
	EXPECT_EQ( TaskLines( "OnMapObj_UpdatePathfindingMesh_Task" ).size(), 4u ) << "the simplification still ran";
	nav->UpdatePathfindingMesh( nullptr, 0, kMaxAngle );
	twin->UpdatePathfindingMesh( nullptr, 0, kMaxAngle );
	AnswerSettings( wxID_OK, &UntickEdgeCollapse );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Simplify ) );
	Direct( 0, 14, false );
	EXPECT_EQ( Corners( nav ), Corners( twin ) );

	// the values handed on, as a table
	struct Row {
		VPathfindingMeshCommand command;
		uint32_t options;
		uint32_t updateFlags;
		uint32_t simplifyFlags;
	};
	const Row rows[] = {
		{ VPathfindingMeshCommand::Update, 15, 2, 1 },
		{ VPathfindingMeshCommand::Update, 14, 2, 0 },
		{ VPathfindingMeshCommand::Update, 7, 0, 1 },
		{ VPathfindingMeshCommand::Simplify, 15, 0, 15 },
		{ VPathfindingMeshCommand::Simplify, 0xF7, 0, 7 },
		{ VPathfindingMeshCommand::Simplify, 0, 0, 0 },
	};
	for ( const Row &row : rows ) {
		const VPathfindingMeshSettings s = PathfindingMeshSettings( row.command, row.options, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f );
		EXPECT_EQ( s.updateFlags, row.updateFlags ) << row.options;
		EXPECT_EQ( s.simplifyFlags, row.simplifyFlags ) << row.options;
		EXPECT_EQ(
			std::vector<float>( { s.weldFrom, s.weldStep, s.weldTo, s.errorAngle, s.maxAngle } ), std::vector<float>( { 1, 2, 3, 4, 5 } ) );
	}
}

TEST_F( PathfindingCommands, CancelInTheSettingsOrNoPathfindingObjectChangesNothing ) {
	nav->UpdatePathfindingMesh( nullptr, 0, kMaxAngle );
	const auto before = Corners( nav );
	DialogTitles titles;
	for ( VPathfindingMeshCommand command : { VPathfindingMeshCommand::Update, VPathfindingMeshCommand::Simplify } ) {
		AnswerSettings( wxID_CANCEL );
		EXPECT_FALSE( RunPathfindingMeshCommand( tree, frame, world, command ) );
	}
	EXPECT_EQ( Corners( nav ), before );
	EXPECT_TRUE( titles.titles.empty() );
	EXPECT_FALSE( map->IsModified() );
	// no dialog at all for another selection or no tree
	Select( { box } );
	EXPECT_FALSE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Update ) );
	EXPECT_FALSE( RunPathfindingMeshCommand( nullptr, frame, world, VPathfindingMeshCommand::Update ) );
	EXPECT_TRUE( TaskLines( "OnMapObj_UpdatePathfindingMesh_Task" ).empty() );
}

// The user cancels while the task waits for the second source: the update keeps the first, its
// node map build sees the cancel too, the simplification runs all the same, and the command
// returns only after the task.
TEST_F( PathfindingCommands, ACancelReachesTheUpdateAndTheSimplificationStillRuns ) {
	world->CreateTaskProcessors();
	const VStrongRef<VGeometryObj> low( nav->FindChildByPath( VString( "T35" ) ) );
	ASSERT_TRUE( low.IsValid() );
	low->GetMeshLock().Lock();
	VMutex *held = &low->GetMeshLock();
	std::atomic<bool> sawSecondStep{ false };
	const VStrongRef<VWorld> target = world;
	EditorTest::AtProgressWindow( world, [target, held, &sawSecondStep]( wxGenericProgressDialog &dialog ) {
		VProgressDialog *progress = dynamic_cast<VProgressDialog *>( &dialog );
		sawSecondStep = progress != nullptr && VGE::Test::WaitUntil( [progress] {
			const VSharedArray<char> text = progress->GetText().ToUtf8();
			return text.Get() != nullptr && std::string( text.Get() ).rfind( "Union step 1/", 0 ) == 0;
		} );
		EditorTest::ClickCancel( dialog );
		target->QueueMainTask( VTask( [held] { held->Unlock(); } ) );
	} );
	AnswerSettings( wxID_OK );
	AppTest::QueueMessageAnswer( wxYES );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Update ) );
	EXPECT_TRUE( sawSecondStep );
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "Do you really want to cancel?" } );
	// the task has ended: the object is free
	ASSERT_TRUE( nav->GetLock().TryLock() );
	nav->GetLock().Unlock();
	EXPECT_EQ( nav->GetNodeMap()->GetNodeCount(), 0u ) << "the build saw the cancel";
	EXPECT_EQ( nav->GetVertexCount(), 0u ) << "the simplification wrote the empty node map into the mesh";
	EXPECT_EQ( TaskLines( "OnMapObj_UpdatePathfindingMesh_Task" ).size(), 4u );
	EXPECT_TRUE( map->IsModified() );
}

// Without worker threads the progress dialog's own loop runs the task; with the world gone the
// task runs at once on the main thread, without a progress dialog.
TEST_F( PathfindingCommands, WithoutWorkersOrWithoutTheWorldTheCommandCompletes ) {
	Direct( 2, 1 );
	const auto expected = Corners( twin );
	DialogTitles titles;
	AnswerSettings( wxID_OK );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, world, VPathfindingMeshCommand::Update ) );
	EXPECT_EQ( Corners( nav ), expected );
	EXPECT_EQ( titles.titles.size(), 1u );
	EXPECT_EQ( TaskLines( "OnMapObj_UpdatePathfindingMesh_Task" ).size(), 4u );

	nav->ResetNodeMap();
	map->ResetModified();
	titles.titles.clear();
	AnswerSettings( wxID_OK );
	ASSERT_TRUE( RunPathfindingMeshCommand( tree, frame, VStrongRef<VWorld>(), VPathfindingMeshCommand::Update ) );
	EXPECT_EQ( Corners( nav ), expected );
	EXPECT_TRUE( titles.titles.empty() );
	EXPECT_EQ( TaskLines( "OnMapObj_UpdatePathfindingMesh_Task" ).size(), 4u );
	EXPECT_TRUE( map->IsModified() );
}

// ---------------------------------------------------------------------------------------------
// threads

// Undo and redo of every kind of step while the four workers walk the scene and the map is
// updated after each command, as the editor's idle pass does.
TEST_F( MapCommands, StepsUndoAndRedoWhileTheWorkersReadTheScene ) {
	world->CreateTaskProcessors();
	ASSERT_TRUE( world->IsCreated() );
	// the editor's idle passes until the events have reached the tree, with a frame of the map each
	const auto pass = [&] {
		do {
			world->Update();
			map->Update( 1.0f / 60.0f );
		} while ( world->GetQueuedEventCount() != 0 );
	};
	std::atomic<bool> stop{ false };
	std::atomic<uint64_t> walks{ 0 };
	const VStrongRef<VWorldMap> shown = map;
	std::function<void()> walk = [&] {
		uint64_t seen = 0;
		shown->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) { seen += object->GetName().GetLength() != 0; } );
		shown->GetActiveCamera();
		walks += seen != 0;
		if ( !stop ) {
			world->QueueWorkerTask( VTask( walk ) );
		}
	};
	for ( int i = 0; i < 4; ++i ) {
		world->QueueWorkerTask( VTask( walk ) );
	}
	// the rounds go on until a walk has ended among them: the workers start and walk when the
	// machine lets them, not within so many rounds
	const uint64_t walksBefore = walks.load();
	const VGE::Test::Deadline deadline;
	for ( int round = 0; round < 20 || ( walks.load() == walksBefore && !deadline.Passed() ); ++round ) {
		Select( { box } );
		const VStrongRef<VBasicObj> made = NewMapObj<VSpotLightObj>( tree, VString( "Spot Light" ) );
		pass();
		Select( { second } );
		ASSERT_TRUE( SetActiveMapCamera( tree ) );
		pass();
		Select( { ball, made } );
		AppTest::QueueMessageAnswer( wxYES );
		ASSERT_TRUE( DeleteMapObjs( tree ) );
		pass();
		for ( int step = 0; step < 3; ++step ) {
			map->Undo();
			pass();
		}
		for ( int step = 0; step < 3; ++step ) {
			map->Redo();
			pass();
		}
		for ( int step = 0; step < 3; ++step ) {
			map->Undo();
		}
		pass();
	}
	stop = true;
	world->StopTaskProcessors();
	EXPECT_GT( walks.load(), walksBefore ) << "the workers walked the scene while the commands ran";
	EXPECT_EQ( Children( layer ), "Box,Ball,Cone" ) << "each round ends with its steps undone, the ball back in its place";
	EXPECT_EQ( map->GetActiveCamera().GetCounts(), camera.GetCounts() );
}

} // namespace
} // namespace VGE::TreeTest
