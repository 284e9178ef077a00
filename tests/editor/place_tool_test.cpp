// The place-objects tool on a recording context with the map pane's real trees: the preview
// under the pointer, the wheel distance, commits as undoable steps, the target layer, the
// complex object followed from the tree, and what a saved map holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "app/app_test_rig.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/views/vplaceobjectsmod.h"
#include "editor_view_fixture.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"

namespace VGE {
namespace {

using namespace EditorViewTest;
using V3 = VVector3nrf;

const V3 kEye( 0, -100, 0 );

class PlaceTool : public testing::Test {
protected:
	void SetUp() override {
		std::filesystem::remove_all( AppTest::TempRoot() / "data" );
		world = MakeWorld();
		SaveModel( "/data/Models/crate.mdl", "Lid" );
		SaveModel( "/data/Models/barrel.mdl", "Hoop" );
		LoadEditorBitmaps( VString( VELMOR_ROOT_DIR "/bin/UI/Editor/" ) );
		map = MakeMap( world, "/data/Maps/place.vmap", kEye );
		camera = map->GetActiveCamera();
		camera->SetFov( kRightAngle );
		camera->SetViewSize( 800, 600, 4.0f / 3.0f );
		camera->SetNearDistance( 1.0f );
		camera->SetFarDistance( 1001.0f );
		layer = VStrongRef<VLayerObj>( VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() ) );
		frame = new wxFrame( nullptr, wxID_ANY, "place", wxPoint( 0, 0 ), wxSize( 400, 600 ) );
		complexTree = new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kMapComplexObjectsTree, false );
		sceneTree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
		sceneTree->SetWorldMap( map );
		context = VStrongRef<RecordingContext>( new RecordingContext( VWeakRef<VWorld>( world ) ) );
		source = VMsgHandler::Source( context );
		tool = VStrongRef<VPlaceObjectsMod>( new VPlaceObjectsMod( VWeakRef<VWorld>( world ), map, complexTree, sceneTree ) );
		ASSERT_TRUE( tool->Start() );
		tool->AttachView( VStrongRef<VRenderingContext>( context ) );
		AppTest::TakeLog();
	}
	void TearDown() override {
		tool->Stop();
		tool.Release();
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds( 5 ) );
		ClearEditorBitmaps();
		world->StopTaskProcessors();
	}

	// A complex object saved to its file by the engine, holding one transform object.
	void SaveModel( const char *path, const char *child ) {
		std::filesystem::create_directories( AppTest::TempRoot() / "data" / "Models" );
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		model->CreateChildObj( VString( child ), VTransformObj::ClassId() );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	void SelectModel( const char *relative ) {
		const wxTreeItemId item = complexTree->FindItemByPath( relative, complexTree->GetRootItem() );
		ASSERT_TRUE( item.IsOk() ) << relative;
		complexTree->UnselectAll();
		complexTree->SelectItem( item );
	}
	void SelectLayer( const VStrongRef<VBasicObj> &object ) {
		VObjList list;
		list.PushBack( object );
		sceneTree->SelectObjs( list );
	}

	void Move( int32_t x, int32_t y ) { tool->OnMouseMove( source, { x, y }, {}, { 800, 600 } ); }
	void Click( int32_t x, int32_t y, int32_t button = 0 ) { tool->OnMouseDown( source, button, { x, y }, {}, { 800, 600 } ); }
	void Wheel( int32_t delta, int32_t rotation ) { tool->OnMouseWheel( source, delta, rotation ); }

	static V3 Translation( const VMatrixT4nrf &m ) { return V3( m[12], m[13], m[14] ); }
	static V3 Position( const VStrongRef<VRefObj> &object ) { return Translation( object->GetTransformMatrix() ); }
	static std::string Str( V3 v ) { return std::to_string( v.x ) + "," + std::to_string( v.y ) + "," + std::to_string( v.z ); }
	static void ExpectNear( V3 a, V3 b, float tolerance = 1e-3f ) {
		EXPECT_NEAR( a.x, b.x, tolerance ) << Str( a ) << " vs " << Str( b );
		EXPECT_NEAR( a.y, b.y, tolerance ) << Str( a ) << " vs " << Str( b );
		EXPECT_NEAR( a.z, b.z, tolerance ) << Str( a ) << " vs " << Str( b );
	}
	// The reference objects directly below an object, in child order.
	static std::vector<VStrongRef<VRefObj>> Placed( const VStrongRef<VBasicObj> &parent ) {
		std::vector<VStrongRef<VRefObj>> out;
		parent->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
			const VStrongRef<VRefObj> placed( object );
			if ( placed.IsValid() && placed->GetParentObj().GetCounts() == parent.GetCounts() ) {
				out.push_back( placed );
			}
		} );
		return out;
	}
	// "NewObj" for the first of its name, "NewObj+" for one whose name was made unique (each
	// different from every other), "(preview)" for one flagged transient and editor-only.
	static std::string Names( const std::vector<VStrongRef<VRefObj>> &objects ) {
		std::string out;
		std::set<std::string> seen;
		for ( const auto &object : objects ) {
			const std::string name = ToWxString( object->GetName() ).utf8_string();
			EXPECT_TRUE( seen.insert( name ).second ) << name << " twice";
			EXPECT_EQ( name.rfind( "NewObj", 0 ), 0u ) << name;
			out += ( name == "NewObj" ? name : "NewObj+" ) + ( ( object->GetFlags() & 0xC ) != 0 ? "(preview) " : " " );
		}
		return out;
	}

	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	VStrongRef<VCameraObj> camera;
	VStrongRef<VLayerObj> layer;
	wxFrame *frame = nullptr;
	VComplexObjectsTreeWnd *complexTree = nullptr;
	VRefObjectsTreeWnd *sceneTree = nullptr;
	VStrongRef<RecordingContext> context;
	VMsgHandler::Source source;
	VStrongRef<VPlaceObjectsMod> tool;
};

TEST_F( PlaceTool, ThePreviewHangsUnderThePointerAtItsDistance ) {
	tool->SetActive( true );
	const VStrongRef<VRefObj> preview = tool->GetPreview();
	ASSERT_TRUE( preview.IsValid() );
	EXPECT_EQ( preview->GetName(), VString( "NewObj" ) );
	EXPECT_EQ( preview->GetFlags() & 0xC, 0xCu );
	EXPECT_EQ( preview->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( map ).GetCounts() ) << "no layer selected: the root";
	// before any pointer message: the top-left corner of the view one unit ahead (height 2, width 8/3)
	ExpectNear( Position( preview ), kEye + V3( -4.0f / 3.0f, 1, 1 ) );
	EXPECT_EQ( context->captures, 0 ) << "this tool never captures";

	// 800 x 600, (600, 150): a quarter to the right and up of the centre
	Move( 600, 150 );
	ExpectNear( Position( preview ), kEye + V3( 0.6667f, 1, 0.5f ) );
	Move( 400, 300 );
	ExpectNear( Position( preview ), kEye + V3( 0, 1, 0 ) );

	// another view's pointer, or an inactive tool, moves nothing
	const VStrongRef<RecordingContext> other( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	tool->OnMouseMove( VMsgHandler::Source( other ), { 0, 0 }, {}, { 800, 600 } );
	ExpectNear( Position( preview ), kEye + V3( 0, 1, 0 ) );
	// a zero size counts as one pixel: the pointer lands far off the centre, but nothing divides by zero
	tool->OnMouseMove( source, { 0, 0 }, {}, { 0, 0 } );
	ExpectNear( Position( preview ), kEye + V3( -4.0f / 3.0f, 1, 1 ) );
}

TEST_F( PlaceTool, TheWheelMovesThePreviewBetweenTheClipDistances ) {
	tool->SetActive( true );
	Move( 400, 300 );
	struct Step {
		int32_t delta, rotation;
		float distance;
	};
	// near 1, far 1001: a notch is 50
	const Step steps[] = {
		{ 120, 120, 51 },
		{ 120, 240, 151 },
		{ 0, 120, 201 },
		{ 120, 60, 201 },
		{ 120, -119, 201 },
		{ 120, 120000, 1001 },
		{ 120, 120, 1001 },
		{ 120, -120, 951 },
		{ 120, -120000, 1 },
		{ 120, -120, 1 },
	};
	for ( const Step &s : steps ) {
		SCOPED_TRACE( std::to_string( s.delta ) + " " + std::to_string( s.rotation ) );
		Wheel( s.delta, s.rotation );
		EXPECT_FLOAT_EQ( tool->GetDistance(), s.distance );
		ExpectNear( Position( tool->GetPreview() ), kEye + V3( 0, s.distance, 0 ), 1e-2f );
	}
	// less than a notch only lifts a distance below near up to near
	camera->SetNearDistance( 5.0f );
	Wheel( 120, 60 );
	EXPECT_FLOAT_EQ( tool->GetDistance(), 5.0f );
	Wheel( 120, -60 );
	EXPECT_FLOAT_EQ( tool->GetDistance(), 5.0f );
}

TEST_F( PlaceTool, ClicksLeaveObjectsAsUndoableStepsAndTheToolSwitchLeavesNothing ) {
	SelectModel( "Models/crate.mdl" );
	tool->SetActive( true );
	Move( 500, 200 );
	const V3 at = Position( tool->GetPreview() );
	Click( 500, 200 );
	Click( 500, 200 );
	Click( 500, 200, 2 ); // other buttons only follow the pointer
	std::vector<VStrongRef<VRefObj>> placed = Placed( VStrongRef<VBasicObj>( map ) );
	ASSERT_EQ( placed.size(), 3u ) << Names( placed );
	EXPECT_EQ( Names( placed ), "NewObj NewObj+ NewObj+(preview) " );
	EXPECT_EQ( map->GetUndoCount(), 2u );
	for ( int i = 0; i < 2; ++i ) {
		EXPECT_EQ( placed[i]->GetFlags() & 0xC, 0u );
		ExpectNear( Position( placed[i] ), at );
		ASSERT_TRUE( placed[i]->GetComplexObj().IsValid() );
		EXPECT_TRUE( placed[i]->GetComplexObj()->FindChildByPath( VString( "Lid/" ) ).IsValid() );
	}

	// The pane switches tools before it steps the history: the preview goes, unrecorded.
	tool->SetActive( false );
	EXPECT_FALSE( tool->GetPreview().IsValid() );
	EXPECT_EQ( Names( Placed( VStrongRef<VBasicObj>( map ) ) ), "NewObj NewObj+ " );
	EXPECT_EQ( map->GetUndoCount(), 2u );
	map->Undo();
	map->Undo();
	EXPECT_EQ( Names( Placed( VStrongRef<VBasicObj>( map ) ) ), "" );
	map->Redo();
	map->Redo();
	placed = Placed( VStrongRef<VBasicObj>( map ) );
	EXPECT_EQ( Names( placed ), "NewObj NewObj+ " );
	for ( const auto &object : placed ) {
		ExpectNear( Position( object ), at );
	}
	EXPECT_EQ( map->GetUndoCount(), 2u );
	EXPECT_EQ( map->GetRedoCount(), 0u );
}

TEST_F( PlaceTool, ThePreviewGoesUnderTheSelectedLayerAndLandsUnderThePointer ) {
	// a layer moved by (10, 0, 0) and turned a right angle about Z (row vectors: rotate, then move)
	VMatrixT4nrf turned;
	turned[0] = 0, turned[1] = 1, turned[4] = -1, turned[5] = 0;
	turned[12] = 10;
	layer->SetTransformMatrix( turned );
	map->UpdateWorldMatrices();
	SelectLayer( VStrongRef<VBasicObj>( layer ) );
	tool->SetActive( true );
	ASSERT_TRUE( tool->GetPreview().IsValid() );
	EXPECT_EQ( tool->GetPreview()->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( layer ).GetCounts() );
	Move( 600, 150 );
	const VStrongRef<VRefObj> committed = tool->GetPreview();
	Click( 600, 150 );
	map->UpdateWorldMatrices();
	ExpectNear( Translation( committed->GetWorldMatrix() ), kEye + V3( 0.6667f, 1, 0.5f ) );
	EXPECT_EQ( Names( Placed( VStrongRef<VBasicObj>( layer ) ) ), "NewObj NewObj+(preview) " );

	// the selection cleared: the next preview goes to the root
	sceneTree->UnselectAll();
	Click( 600, 150 );
	EXPECT_EQ( tool->GetPreview()->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( map ).GetCounts() );
	EXPECT_EQ( Names( Placed( VStrongRef<VBasicObj>( layer ) ) ), "NewObj NewObj+ " );
	EXPECT_EQ( map->GetUndoCount(), 2u );
	// undo takes the object out of the layer it went to
	tool->SetActive( false );
	map->Undo();
	EXPECT_EQ( Names( Placed( VStrongRef<VBasicObj>( layer ) ) ), "NewObj " );

	// a layer of another map selected in the tree: this map's root takes the preview
	const VStrongRef<VWorldMap> other = MakeMap( world, "/data/Maps/other.vmap" );
	const VStrongRef<VBasicObj> foreign = VStrongRef<VBasicObj>( other )->CreateChildObj( VString( "Foreign" ), VLayerObj::ClassId() );
	sceneTree->SetWorldMap( other );
	SelectLayer( foreign );
	ASSERT_EQ( sceneTree->GetSelectedLayer().GetCounts(), foreign.GetCounts() );
	tool->SetActive( true );
	EXPECT_EQ( tool->GetPreview()->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( map ).GetCounts() );
	EXPECT_EQ( foreign->GetChildCount(), 0u );
}

TEST_F( PlaceTool, ThePreviewFollowsTheComplexObjectSelectedInTheTree ) {
	SelectModel( "Models/crate.mdl" );
	tool->SetActive( true );
	const VStrongRef<VRefObj> preview = tool->GetPreview();
	ASSERT_TRUE( preview->GetComplexObj().IsValid() );
	EXPECT_EQ( preview->GetComplexObjName(), VString( "/data/Models/crate.mdl" ) );
	EXPECT_TRUE( preview->GetComplexObj()->FindChildByPath( VString( "Lid/" ) ).IsValid() );

	// a new selection shows at the next world update, not before
	SelectModel( "Models/barrel.mdl" );
	EXPECT_TRUE( preview->GetComplexObj()->FindChildByPath( VString( "Lid/" ) ).IsValid() );
	EXPECT_FALSE( tool->OnUpdate( VMsgHandler::UpdateSource(), 0.01f ) );
	ASSERT_TRUE( preview->GetComplexObj().IsValid() );
	EXPECT_TRUE( preview->GetComplexObj()->FindChildByPath( VString( "Hoop/" ) ).IsValid() );
	EXPECT_EQ( preview->GetComplexObjName(), VString( "/data/Models/barrel.mdl" ) );

	// nothing selected: an empty preview
	complexTree->UnselectAll();
	tool->OnUpdate( VMsgHandler::UpdateSource(), 0.01f );
	EXPECT_FALSE( preview->GetComplexObj().IsValid() );

	// leaving the tool takes the selection as it is then; an inactive tool follows no further
	SelectModel( "Models/crate.mdl" );
	tool->SetActive( false );
	ASSERT_TRUE( tool->GetComplexObj().IsValid() );
	SelectModel( "Models/barrel.mdl" );
	tool->OnUpdate( VMsgHandler::UpdateSource(), 0.01f );
	EXPECT_EQ( tool->GetComplexObj()->GetChildCount(), 1u );
	EXPECT_TRUE( tool->GetComplexObj()->FindChildByPath( VString( "Lid/" ) ).IsValid() );
}

TEST_F( PlaceTool, AComplexObjectThatCannotLoadLeavesAnEmptyObject ) {
	{
		std::ofstream bad( AppTest::TempRoot() / "data" / "Models" / "broken.mdl", std::ios::binary | std::ios::trunc );
		bad << "not a model";
	}
	complexTree->Destroy();
	complexTree = new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kMapComplexObjectsTree, false );
	tool = VStrongRef<VPlaceObjectsMod>( new VPlaceObjectsMod( VWeakRef<VWorld>( world ), map, complexTree, sceneTree ) );
	tool->Start();
	tool->AttachView( VStrongRef<VRenderingContext>( context ) );
	SelectModel( "Models/broken.mdl" );
	tool->SetActive( true );
	EXPECT_FALSE( tool->GetComplexObj().IsValid() );
	Click( 400, 300 );
	const std::vector<VStrongRef<VRefObj>> placed = Placed( VStrongRef<VBasicObj>( map ) );
	EXPECT_EQ( Names( placed ), "NewObj NewObj+(preview) " );
	EXPECT_FALSE( placed[0]->GetComplexObj().IsValid() );
	EXPECT_EQ( placed[0]->GetChildCount(), 0u );
	EXPECT_EQ( map->GetUndoCount(), 1u );
	AppTest::TakeLog();

	// the tree window gone: the preview empties and goes on working
	SelectModel( "Models/crate.mdl" );
	tool->OnUpdate( VMsgHandler::UpdateSource(), 0.01f );
	ASSERT_TRUE( tool->GetComplexObj().IsValid() );
	complexTree->Destroy();
	complexTree = nullptr;
	tool->OnUpdate( VMsgHandler::UpdateSource(), 0.01f );
	EXPECT_FALSE( tool->GetComplexObj().IsValid() );
	EXPECT_FALSE( tool->GetPreview()->GetComplexObj().IsValid() );
	Click( 400, 300 );
	EXPECT_EQ( map->GetUndoCount(), 2u );
	complexTree = new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kMapComplexObjectsTree, false );
}

TEST_F( PlaceTool, ASavedMapHoldsTheCommittedObjectsAndNeverThePreview ) {
	SelectModel( "Models/crate.mdl" );
	tool->SetActive( true );
	Move( 600, 150 );
	Click( 600, 150 );
	// Stop leaves the preview in the map, flagged, as the view's close does
	tool->Stop();
	ASSERT_TRUE( tool->GetPreview().IsValid() );
	EXPECT_EQ( tool->GetPreview()->GetParentObj().GetCounts(), VStrongRef<VBasicObj>( map ).GetCounts() );
	EXPECT_EQ( tool->GetPreview()->GetFlags() & 0xC, 0xCu );
	std::filesystem::create_directories( AppTest::TempRoot() / "data" / "Maps" );
	ASSERT_TRUE( map->SaveAs( VString( "/data/Maps/placed.vmap" ) ) );

	const VStrongRef<VWorldMap> loaded( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/placed.vmap" ) ) );
	ASSERT_TRUE( loaded->LoadFromFile() );
	const std::vector<VStrongRef<VRefObj>> placed = Placed( VStrongRef<VBasicObj>( loaded ) );
	EXPECT_EQ( Names( placed ), "NewObj " );
	ASSERT_EQ( placed.size(), 1u );
	ExpectNear( Position( placed[0] ), kEye + V3( 0.6667f, 1, 0.5f ) );
	EXPECT_EQ( placed[0]->GetComplexObjName(), VString( "/data/Models/crate.mdl" ) );
}

} // namespace
} // namespace VGE
