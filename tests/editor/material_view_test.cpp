// The material editor's preview views with the real renderer on Mesa: the helper map and models
// from the build's staged root, material packs written with the engine's own code, the models
// delivered through the world's registry and queues as in the editor, and the frames read back
// from the view's main target.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "app/app_test_rig.h"
#include "app/vbackendtables.h"
#include "app/vwxstring.h"
#include "common/strictskip.h"
#include "editor/grids/vmaterialproperties.h"
#include "editor/material/vmaterialviewwnd.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor_view_fixture.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vlayerobj.h"
#include "grid_user.h"
#include "ren_renderingcontext.h"
#include "vcore/events/veventconnector.h"

namespace VGE {
namespace {

using namespace EditorViewTest;
using Ren_Dx11_FS11::DX11_RenderingContext;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The pixel read is a little below and right of the centre: the selection's move gizmo stands at
// the centre, its arrows running away from the eye, to the left and up.
constexpr int kOffCentre = 16;
const char *const kCube = "/data/Helpers/cube.mdl";
const char *const kSphere = "/data/Helpers/sphere.mdl";
const char *const kTeapot = "/data/Helpers/teapot.mdl";
const char *const kPackP = "/data/Materials/P.mtp";
const char *const kPackQ = "/data/Materials/Q.mtp";
const char *const kFlagged = "/data/Models/flagged.mdl";

std::string Utf8( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

struct Rgba {
	uint8_t r, g, b, a;
};

class MaterialView : public testing::Test {
protected:
	void SetUp() override {
		const VRendererEntry &entry = GetRendererTable()[0];
		if ( !entry.test() ) {
			VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
		}
		root = AppTest::TempRoot();
		std::filesystem::remove_all( root / "data" );
		std::filesystem::create_directories( root / "data" / "Materials" );
		std::filesystem::create_directories( root / "data" / "Models" );
		std::filesystem::create_directories( root / "data" / "Generated" );
		std::filesystem::copy( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers",
			std::filesystem::copy_options::recursive );
		renderer = VStrongRef<VRenderer>( entry.create( false ) );
		ASSERT_TRUE( renderer.IsValid() );
		world = MakeWorld( renderer );
		WritePack( kPackP, { { "Red", 1, 0, 0 }, { "Green", 0, 1, 0 } } );
		WritePack( kPackQ, { { "Blue", 0, 0, 1 } } );
		WriteFlaggedModel();
		packP = world->LoadMaterialObjPack( VString( kPackP ), LoadFlag_KeepPresent, {} );
		packQ = world->LoadMaterialObjPack( VString( kPackQ ), LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( packP.IsValid() && packQ.IsValid() );
		frame = new wxFrame( nullptr, wxID_ANY, "material view", wxPoint( 0, 0 ), wxDefaultSize );
		frame->SetClientSize( kWidth + 300, kHeight );
		frame->Show();
		AppTest::ClearLog();
	}
	void TearDown() override {
		connections.DisconnectAll();
		connections.ClearConnections();
		if ( frame != nullptr ) {
			frame->Destroy();
			AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds( 5 ) );
		}
		packP.Release();
		packQ.Release();
		if ( world.IsValid() ) {
			world->ClearQueues();
			world->Update();
			world.Release();
		}
		renderer.Release();
	}

	// clang-format off
	struct Look {
		const char *		name;
		float				r, g, b;
	};
	// clang-format on
	// Lit by the diffuse colour alone: no ambient or specular part of its own.
	void WritePack( const char *path, std::initializer_list<Look> looks ) {
		const VStrongRef<VMaterialObjPack> pack = world->CreateMaterialObjPack( VString( path ), LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( pack.IsValid() );
		// The pack holds its entries' objects weakly: they must live until the save writes them.
		std::vector<VStrongRef<VMaterialObj>> made;
		for ( const Look &look : looks ) {
			const VStrongRef<VMaterialObj> &material =
				made.emplace_back( pack->CreateEntryObject( VString( look.name ), VStrongRef<VATDataPackVFile>() ) );
			ASSERT_TRUE( material.IsValid() );
			material->SetFlags( VMaterialObj::Flag_GeneratedShader );
			material->SetAmbientColor( 0, 0, 0, 1 );
			material->SetDiffuseColor( look.r, look.g, look.b, 1 );
			material->SetSpecularColor( 0, 0, 0, 1 );
		}
		ASSERT_TRUE( pack->Save() );
		pack->ClearHistory();
	}
	// A box that is a part and a box flagged editor-only, below a layer.
	void WriteFlaggedModel() {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kFlagged ) ) );
		model->SetName( VString( "Flagged" ) );
		const VStrongRef<VBasicObj> layer = model->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
		AddBox( layer, "Shown", VVector3nrf( 0, 0, 0 ), VVector3nrf( 2, 2, 2 ) );
		AddBox( layer, "EditorOnly", VVector3nrf( 3, 0, 0 ), VVector3nrf( 1, 1, 1 ) )->SetFlags( VBasicObj::EditorOnly );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}

	void MakeView( const char *mapPath = VMaterialEditorViewWnd::kPreviewMapPath ) {
		view = new VMaterialViewWnd( frame, world, VString( mapPath ) );
		view->SetSize( 0, 0, kWidth, kHeight );
		// the editor frame's world update before the views draw
		view->Bind( wxEVT_IDLE, [this]( wxIdleEvent &event ) {
			world->Update();
			event.Skip();
		} );
		dx = dynamic_cast<DX11_RenderingContext *>( view->GetRenderingContext().Get() );
		ASSERT_NE( dx, nullptr );
		ASSERT_TRUE( AppTest::PumpUntil( [&] {
			Drain( world );
			return static_cast<wxWindow *>( dx )->GetSize() == wxSize( kWidth, kHeight );
		} ) );
	}
	// The pane's request of a helper model, up to the completion that shows it.
	void Show( const char *path ) {
		view->RequestDisplayedComplexObj( VString( path ) );
		ASSERT_TRUE( AppTest::PumpUntil(
			[&] {
			Drain( world );
			const VStrongRef<VRefObj> shown = view->GetDisplayedObj();
			return shown.IsValid() && shown->GetComplexObjName() == VString( path ) && !shown->GetChildren().empty();
			},
			std::chrono::seconds( 10 ) ) );
	}
	VStrongRef<VMaterialObj> Material( const VStrongRef<VMaterialObjPack> &pack, const char *name ) {
		return VStrongRef<VMaterialObj>( pack->FindEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
	}
	void Open( const VStrongRef<VMaterialObjPack> &pack, const VStrongRef<VMaterialObj> &material ) {
		view->SetMaterial( pack, VStrongRef<VMaterialObjFile>( material->GetEntry() ), material );
	}
	// The pane's part: the world's removals of entries and packs reach the view as the world
	// posts them, at its next update.
	void FollowRemovals() {
		const VStrongRef<VEventHandler> handler( world );
		connections.Connect( handler, VMaterialObjPack::EventEntryRemove, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			if ( const VStrongRef<VEvent_WorldChildChange<VMaterialObjPack, VMaterialObjFile>> removed( data );
				 removed.IsValid() && view != nullptr ) {
				view->OnMaterialFileRemoved( removed->object );
			}
		} ) );
		connections.Connect( handler, VMaterialObjPack::EventWorldRemove, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			if ( const VStrongRef<VEvent_WorldRemove<VMaterialObjPack>> removed( data ); removed.IsValid() && view != nullptr ) {
				view->OnMaterialPackRemoved( removed->GetKey(), removed->GetObject() );
			}
		} ) );
	}
	// The world's updates until every queued event was delivered.
	void Deliver() {
		Drain( world );
		for ( int i = 0; i < 64 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}
	// A pack read again from its file through the registry, a request that does not keep the
	// present object: the world removes the pack as it was and adds it as read.
	void ReadAgain( const char *path ) {
		ASSERT_TRUE( world->LoadMaterialObjPack( VString( path ), 0, {} ).IsValid() );
		Deliver();
	}
	// "name:pack:material" of every material geometry object below the reference object (not
	// the selection's transient boxes).
	std::vector<std::string> PartMaterials() {
		std::vector<std::string> out;
		view->GetDisplayedObj()->ForEachDescendant( [&out]( const VStrongRef<VBasicObj> &object ) {
			if ( const VStrongRef<VMGeometryObj> part( object ); part.IsValid() && ( part->GetFlags() & VBasicObj::Transient ) == 0 ) {
				out.push_back(
					Utf8( part->GetName() ) + ":" + Utf8( part->GetMaterialPackPath() ) + ":" + Utf8( part->GetMaterialName() ) );
			}
		} );
		return out;
	}
	std::vector<std::string> SelectionNames() {
		std::vector<std::string> out;
		for ( const auto *node = view->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
			out.push_back( Utf8( node->value->GetName() ) );
		}
		return out;
	}
	// The centre pixel of the frame the next idle draws (the materials' shaders load on the way).
	// A generated shader's first compile on the software renderer took over 10 s in the thread
	// sanitizer's build beside seven other gui cases; a frame that passes returns at once.
	Rgba CentreUntil( const std::function<bool( const Rgba & )> &done ) {
		Rgba centre{};
		AppTest::PumpUntil(
			[&] {
			Drain( world );
			wxIdleEvent idle;
			view->ProcessWindowEvent( idle );
			centre = ReadCentre();
			return done( centre );
			},
			std::chrono::seconds( 60 ) );
		return centre;
	}
	Rgba ReadCentre() {
		Rgba pixel{};
		const auto target = dx->GetMainTarget();
		if ( !target.IsValid() ) {
			ADD_FAILURE() << "no main target";
			return pixel;
		}
		ID3D11Texture2D *texture = target->GetColorTexture();
		D3D11_TEXTURE2D_DESC desc;
		texture->GetDesc( &desc );
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		desc.MiscFlags = 0;
		ID3D11Texture2D *staging = nullptr;
		if ( FAILED( dx->GetDevice()->CreateTexture2D( &desc, nullptr, &staging ) ) ) {
			ADD_FAILURE() << "no staging copy";
			return pixel;
		}
		dx->GetDeviceContext()->CopyResource( staging, texture );
		D3D11_MAPPED_SUBRESOURCE mapped;
		if ( SUCCEEDED( dx->GetDeviceContext()->Map( staging, 0, D3D11_MAP_READ, 0, &mapped ) ) ) {
			const uint8_t *p = static_cast<const uint8_t *>( mapped.pData ) + size_t( desc.Height / 2 + kOffCentre ) * mapped.RowPitch +
							   ( desc.Width / 2 + kOffCentre ) * 4;
			pixel = { p[0], p[1], p[2], p[3] };
			dx->GetDeviceContext()->Unmap( staging, 0 );
		}
		staging->Release();
		return pixel;
	}

	// clang-format off
	std::filesystem::path	root;
	VStrongRef<VRenderer>	renderer;
	VStrongRef<VWorld>		world;
	VStrongRef<VMaterialObjPack> packP, packQ;
	wxFrame *				frame = nullptr;
	VMaterialViewWnd *		view = nullptr;
	DX11_RenderingContext *	dx = nullptr;
	VEventConnector			connections;
};
// clang-format on

// The preview's light falls steeply on the teapot, and the materials have no ambient part: the
// lit colour is dark, but only its own channel is lit.
bool RedDominant( const Rgba &p ) {
	return p.r >= 12 && p.r > 2 * p.g && p.r > 2 * p.b;
}
bool BlueDominant( const Rgba &p ) {
	return p.b >= 12 && p.b > 2 * p.r && p.b > 2 * p.g;
}
std::string Describe( const Rgba &p ) {
	return std::to_string( p.r ) + "," + std::to_string( p.g ) + "," + std::to_string( p.b );
}

// The view's own content: the light, the default camera and the empty reference object, all in
// memory; the map file stays as it was.
TEST_F( MaterialView, TheHelperMapGetsItsLightCameraAndAnEmptyReferenceObject ) {
	const auto mapFile = root / "data" / "Helpers" / "materialEditorMapWnd.xmap";
	const auto written = std::filesystem::last_write_time( mapFile );
	MakeView();
	const VStrongRef<VWorldMap> map = view->GetWorldMap();
	ASSERT_TRUE( map.IsValid() );
	const VSelfTree<VBasicObj>::ChildList &children = map->GetChildren();
	ASSERT_EQ( children.size(), 3u );
	const VStrongRef<VDirectionalLightObj> light( children[0] );
	ASSERT_TRUE( light.IsValid() );
	EXPECT_EQ( light->GetAmbientColor(), VVector4nrf( 0.3f, 0.3f, 0.3f, 1.0f ) );
	EXPECT_EQ( light->GetDiffuseColor(), VVector4nrf( 0.7f, 0.7f, 0.7f, 1.0f ) );
	EXPECT_EQ( children[1].GetCounts(), map->GetActiveCamera().GetCounts() );
	EXPECT_EQ( Utf8( children[2]->GetName() ), "Default" );
	EXPECT_EQ( children[2].GetCounts(), view->GetDisplayedObj().GetCounts() );
	const VStrongRef<VRefObj> displayed = view->GetDisplayedObj();
	ASSERT_TRUE( displayed.IsValid() );
	EXPECT_FALSE( displayed->GetComplexObj().IsValid() );
	EXPECT_TRUE( VStrongRef<VEditorViewCameraMod>( view->GetActiveMod() ).IsValid() );
	EXPECT_TRUE( view->IsSaved() );
	view->SaveAll();
	EXPECT_EQ( std::filesystem::last_write_time( mapFile ), written );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "world map" ), 0u );
}

// The model arrives through the registry's main-thread completion; its visible parts become
// the selection (children before their parent), the camera frames them, and every material
// geometry part shows the material; an editor-only part gets neither.
TEST_F( MaterialView, AnArrivingModelIsSelectedFramedAndShowsTheMaterial ) {
	MakeView();
	const VStrongRef<VMaterialObj> red = Material( packP, "Red" );
	Open( packP, red );
	view->RequestDisplayedComplexObj( VString( kTeapot ) );
	EXPECT_FALSE( view->GetDisplayedObj()->GetComplexObj().IsValid() ) << "the model arrives later";
	Show( kTeapot );
	EXPECT_EQ( SelectionNames(), ( std::vector<std::string>{ "Body", "Handle", "Spout", "Lid", "Bottom", "Teapot" } ) );
	const std::string red_ = ":" + std::string( kPackP ) + ":Red";
	EXPECT_EQ(
		PartMaterials(), ( std::vector<std::string>{ "Body" + red_, "Handle" + red_, "Spout" + red_, "Lid" + red_, "Bottom" + red_ } ) );
	// framed: the camera looks at the selection's centre from outside its bounds
	const VStrongRef<VCameraObj> camera = view->GetWorldMap()->GetActiveCamera();
	const VVector3nrf toCentre = view->GetBounds().centre - camera->GetEyePosition();
	EXPECT_GT( toCentre.Length(), view->GetBounds().half.Length() * 0.9f );
	EXPECT_GT( toCentre.Normalized().Dot( camera->GetDirection().Normalized() ), 0.999f );

	// another model: rebuilt, selected and given the material
	Show( kFlagged );
	EXPECT_EQ( SelectionNames(), ( std::vector<std::string>{ "Shown", "Layer", "Flagged" } ) );
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Shown" + red_, "EditorOnly::" } ) );
}

// The page's first look: a model that arrives before any material is opened keeps its own (a part
// without a material is not drawn), also through a rebuild; the first material opened replaces it.
TEST_F( MaterialView, AModelShownBeforeAnyMaterialKeepsItsOwn ) {
	MakeView();
	Show( kSphere );
	const std::vector<std::string> own{ "Sphere:/data/Helpers/Editor.mtp:PreviewModel" };
	EXPECT_EQ( PartMaterials(), own );
	view->GetDisplayedObj()->Rebuild();
	for ( int round = 0; round < 16 && world->GetQueuedEventCount() != 0; ++round ) {
		world->Update();
	}
	EXPECT_EQ( PartMaterials(), own );
	Open( packQ, Material( packQ, "Blue" ) );
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Sphere:" + std::string( kPackQ ) + ":Blue" } ) );
}

// The same model again: no rebuild, no new selection, the camera stays; the material is only
// set again. An empty model changes nothing either when none is shown.
TEST_F( MaterialView, TheSameModelAgainOnlyAppliesTheMaterialAgain ) {
	MakeView();
	Show( kCube );
	const VStrongRef<VComplexObj> cube = view->GetDisplayedObj()->GetComplexObj();
	const VStrongRef<VBasicObj> part = view->GetDisplayedObj()->GetChildren().front();
	const VStrongRef<VCameraObj> camera = view->GetWorldMap()->GetActiveCamera();
	camera->SetEyePosition( VVector3nrf( -20, 1, 2 ) );
	const VMapObjectSelector::ObjList before = view->GetSelectedObjects();
	const VStrongRef<VMaterialObj> green = Material( packP, "Green" );
	Open( packP, green );
	ApplyMaterial(
		VStrongRef<VBasicObj>( view->GetDisplayedObj()->FindChildByPath( VString( "Cube/Cube" ) ) ), VStrongRef<VMaterialObj>() );
	view->SetDisplayedComplexObj( cube );
	EXPECT_EQ( view->GetDisplayedObj()->GetChildren().front().GetCounts(), part.GetCounts() ) << "not rebuilt";
	EXPECT_EQ( camera->GetEyePosition(), VVector3nrf( -20, 1, 2 ) );
	ASSERT_EQ( view->GetSelectedObjects().GetCount(), before.GetCount() );
	for ( auto *a = view->GetSelectedObjects().GetFirst(), *b = before.GetFirst(); a != nullptr; a = a->next, b = b->next ) {
		EXPECT_EQ( a->value.GetCounts(), b->value.GetCounts() );
	}
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Cube:" + std::string( kPackP ) + ":Green" } ) );
}

// A rebuild of the reference object (its model changed in the registry) gives the new parts the
// shown material again.
TEST_F( MaterialView, ARebuiltReferenceObjectGetsTheMaterialAgain ) {
	MakeView();
	Show( kSphere );
	Open( packQ, Material( packQ, "Blue" ) );
	view->GetDisplayedObj()->Rebuild();
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Sphere:/data/Helpers/Editor.mtp:PreviewModel" } ) ) << "the model's own";
	for ( int round = 0; round < 16 && world->GetQueuedEventCount() != 0; ++round ) {
		world->Update(); // the rebuilt event reaches the view through the world's queue
	}
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Sphere:" + std::string( kPackQ ) + ":Blue" } ) );
}

// Open A of P, edit it, open B of Q: P is remembered, so closing asks; SaveAll writes P (read
// back by another world) and then everything is saved. A pack opened clean is not remembered.
TEST_F( MaterialView, IsSavedAndSaveAllCoverTheOutgoingPackWithChanges ) {
	MakeView();
	const VStrongRef<VMaterialObj> red = Material( packP, "Red" );
	Open( packP, red );
	EXPECT_EQ( view->GetRememberedPacks().GetCount(), 0u );
	EXPECT_TRUE( view->IsSaved() );
	VMaterialProperties *grid = new VMaterialProperties( wxWeakRef<VEditorWnd>(), world, frame );
	grid->SetSize( kWidth, 0, 300, kHeight );
	VMaterialList shown;
	shown.PushBack( red );
	grid->SetMaterials( shown );
	ASSERT_TRUE( grid->ChangePropertyValue( EditorTest::GridRow( grid->GetGroup(), "Diffuse Color.Green" ), 0.5 ) );
	EXPECT_FALSE( view->IsSaved() );
	const VStrongRef<VMaterialObj> blue = Material( packQ, "Blue" );
	Open( packQ, blue );
	ASSERT_EQ( view->GetRememberedPacks().GetCount(), 1u );
	EXPECT_EQ( view->GetRememberedPacks().GetFirst()->value.GetCounts(), packP.GetCounts() );
	EXPECT_FALSE( view->IsSaved() );
	view->SaveAll();
	EXPECT_TRUE( view->IsSaved() );
	{
		const VStrongRef<VWorld> reader( new VWorld( VString( root.string().c_str() ), {}, {} ) );
		const VStrongRef<VMaterialObjPack> written = reader->LoadMaterialObjPack( VString( kPackP ), LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( written.IsValid() );
		const VStrongRef<VMaterialObj> readBack = Material( written, "Red" );
		ASSERT_TRUE( readBack.IsValid() );
		EXPECT_EQ( readBack->GetDiffuseColor()[1], 0.5f );
		written->Close();
		reader->StopTaskProcessors();
	}
	// the pane's commands remember their packs once each
	view->RememberPack( packQ );
	view->RememberPack( packQ );
	view->RememberPack( packP );
	EXPECT_EQ( view->GetRememberedPacks().GetCount(), 2u );
	grid->Destroy();
}

// Removing the shown entry clears the parts' material and keeps the pack, whose history can
// still bring the entry back; removing the pack clears the material and forgets the pack.
TEST_F( MaterialView, RemovedEntriesAndPacksTakeTheMaterialAway ) {
	MakeView();
	FollowRemovals();
	Show( kCube );
	const VStrongRef<VMaterialObj> red = Material( packP, "Red" );
	Open( packP, red );
	const VStrongRef<VMaterialObjFile> node = view->GetMaterialFile();
	ASSERT_TRUE( node.IsValid() );
	const VStrongRef<VMaterialObjFile> green( Material( packP, "Green" )->GetEntry() );
	packP->RemoveEntry( VStrongRef<VATDataPackFile>( green ) );
	Deliver();
	EXPECT_TRUE( view->GetMaterial().IsValid() ) << "another entry's removal changes nothing";
	packP->RemoveEntry( VStrongRef<VATDataPackFile>( node ) );
	Deliver();
	EXPECT_FALSE( view->GetMaterial().IsValid() );
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Cube::" } ) );
	EXPECT_EQ( view->GetMaterialPack().GetCounts(), packP.GetCounts() );
	EXPECT_TRUE( packP->RestoreEntry( VStrongRef<VATDataPackFile>( node ), VStrongRef<VATDataPackFile>() ) );
	Deliver();

	// The view holds its packs, so the world removes one of them only when it reads the pack
	// again from its file; the pack stays the same object.
	Open( packQ, Material( packQ, "Blue" ) );
	view->RememberPack( packP );
	ReadAgain( kPackP );
	EXPECT_EQ( view->GetRememberedPacks().GetCount(), 0u );
	EXPECT_TRUE( view->GetMaterial().IsValid() ) << "the shown material is of another pack";
	ReadAgain( kPackQ );
	EXPECT_FALSE( view->GetMaterial().IsValid() );
	EXPECT_EQ( view->GetMaterialPack().GetCounts(), packQ.GetCounts() );
	EXPECT_EQ( PartMaterials(), ( std::vector<std::string>{ "Cube::" } ) );
}

// A path outside "/data/" gives no map: one level-3 line, one box answered through the seam, and
// a view on which every later call does nothing harmful.
TEST_F( MaterialView, WithoutTheHelperMapTheViewSaysSoAndLaterCallsDoNothing ) {
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxOK );
	MakeView( "/outside/materialEditorMapWnd.xmap" );
	size_t failures = 0;
	for ( const AppTest::LogLine &line : AppTest::TakeLog() ) {
		if ( line.text.find( "Failed to create materialEditorMapWnd world map." ) != std::string::npos ) {
			++failures;
			EXPECT_EQ( line.level, 3 );
			EXPECT_NE( line.text.find( "VMaterialEditorViewWnd::VMaterialEditorViewWnd" ), std::string::npos ) << line.text;
		}
	}
	EXPECT_EQ( failures, 1u );
	const std::vector<wxString> shown = AppTest::TakeMessagesShown();
	ASSERT_EQ( shown.size(), 1u );
	EXPECT_EQ( shown[0], "Failed to create materialEditorMapWnd world map." );
	EXPECT_FALSE( view->GetDisplayedObj().IsValid() );
	EXPECT_FALSE( view->GetWorldMap().IsValid() );

	const VStrongRef<VMaterialObj> red = Material( packP, "Red" );
	Open( packP, red );
	view->RequestDisplayedComplexObj( VString( kCube ) );
	Drain( world );
	view->SetDisplayedComplexObj( world->FindComplexObj( VString( kCube ) ) );
	FollowRemovals();
	packP->RemoveEntry( VStrongRef<VATDataPackFile>( view->GetMaterialFile() ) );
	Deliver();
	ReadAgain( kPackP );
	EXPECT_TRUE( view->IsSaved() );
	view->SaveAll();
	wxIdleEvent idle;
	view->ProcessWindowEvent( idle );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
}

// A model that arrives after its view is gone is dropped.
TEST_F( MaterialView, AModelArrivingAfterTheViewIsGoneIsDropped ) {
	MakeView();
	view->RequestDisplayedComplexObj( VString( kSphere ) );
	view->Destroy();
	view = nullptr;
	// the model is still on its way when the view is gone
	ASSERT_GT( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	Drain( world );
	world->Update();
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	for ( const AppTest::LogLine &line : AppTest::TakeLog() ) {
		EXPECT_LT( line.level, 3 ) << line.text;
	}
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{} );
}

// The teapot in a red material is drawn red at the view's centre; the grid's blue shows in the
// next frame, and the entry's Undo (what the page's Undo runs for a previewed entry) brings the
// red back.
TEST_F( MaterialView, TheTeapotShowsTheMaterialAndFollowsTheGridAndUndo ) {
	MakeView();
	Show( kTeapot );
	// made once the view's context exists: on Mesa the renderer never drew a generated-shader
	// material whose key was made before the view's context
	const VStrongRef<VMaterialObj> red( packP->CreateEntryObject( VString( "Shown" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( red.IsValid() );
	red->SetFlags( VMaterialObj::Flag_GeneratedShader );
	red->SetAmbientColor( 0, 0, 0, 1 );
	red->SetDiffuseColor( 1, 0, 0, 1 );
	red->SetSpecularColor( 0, 0, 0, 1 );
	Open( packP, red );
	const Rgba first = CentreUntil( RedDominant );
	EXPECT_TRUE( RedDominant( first ) ) << Describe( first );

	VMaterialProperties *grid = new VMaterialProperties( wxWeakRef<VEditorWnd>(), world, frame );
	grid->SetSize( kWidth, 0, 300, kHeight );
	VMaterialList shown;
	shown.PushBack( view->GetMaterial() );
	grid->SetMaterials( shown );
	const uint64_t steps = red->GetEntry()->GetUndoCount();
	// the whole colour at once, as the colour row hands a new value to the material group
	wxPGProperty *group = grid->GetGroup();
	wxPGProperty *diffuse = EditorTest::GridRow( group, "Diffuse Color" );
	ASSERT_NE( diffuse, nullptr );
	wxVariant groupValue = group->GetValue(), colour = WXVARIANT( VVector4nrf( 0, 0, 1, 1 ) );
	group->ChildChanged( groupValue, int( diffuse->GetIndexInParent() ), colour );
	EXPECT_EQ( red->GetEntry()->GetUndoCount(), steps + 1 );
	const Rgba blue = CentreUntil( BlueDominant );
	EXPECT_TRUE( BlueDominant( blue ) ) << Describe( blue );

	red->GetEntry()->Undo();
	const Rgba back = CentreUntil( RedDominant );
	EXPECT_TRUE( RedDominant( back ) ) << Describe( back );
	grid->Destroy();
}

} // namespace
} // namespace VGE
