// The material grid in a real frame over a material pack, a shader pack and a PNG texture
// written by the test: which rows it shows, and what each edit (typed, ticked or picked) does to
// every material and to the first material's entry's undo list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"
#include "app/recording_renderer.h"
#include "app/vwxstring.h"
#include "common/strictskip.h"
#include "editor/grids/vmaterialproperties.h"
#include "editor/grids/vresourcebrowsers.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/world/vworld.h"
#include "grid_user.h"

// Last: the key symbols' macros.
#include <X11/keysym.h>

namespace VGE::EditorTest {
namespace {

std::string Text( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

class MaterialGrid : public testing::Test {
protected:
	void SetUp() override {
		root = AppTest::TempRoot();
		std::filesystem::remove_all( root / "data" );
		std::filesystem::create_directories( root / "data" / "Materials" );
		std::filesystem::create_directories( root / "data" / "Shaders" );
		std::filesystem::create_directories( root / "data" / "Textures" );
		renderer.Reset( new AppTest::RecordingRenderer() );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), {} ) );
		world->CreateTaskProcessors();
		LoadEditorBitmaps( VString( VELMOR_EDITOR_BITMAPS ) );

		pack = world->CreateMaterialObjPack( VString( "/data/Materials/M.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		for ( const char *name : { "first", "second" } ) {
			materials.PushBack( VStrongRef<VMaterialObj>( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) ) );
			ASSERT_TRUE( materials.GetLast()->value.IsValid() ) << name;
		}
		ASSERT_TRUE( pack->Save() );
		{
			const VStrongRef<VShaderObjPack> shaders =
				world->CreateShaderObjPack( VString( "/data/Shaders/S.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
			ASSERT_TRUE( shaders.IsValid() );
			ASSERT_TRUE( shaders
							 ->CreateEntryObject(
								 FormatShaderFileName( VString( "mesh" ), renderer->GetName(), 0, 0 ), VStrongRef<VATDataPackVFile>() )
							 .IsValid() );
			ASSERT_TRUE( shaders->Save() );
		}
		if ( wxImage::FindHandler( wxBITMAP_TYPE_PNG ) == nullptr ) {
			wxImage::AddHandler( new wxPNGHandler() );
		}
		wxImage png( 4, 4 );
		png.SetRGB( wxRect( 0, 0, 4, 4 ), 200, 100, 50 );
		ASSERT_TRUE( png.SaveFile( ( root / "data" / "Textures" / "wood.png" ).string(), wxBITMAP_TYPE_PNG ) );
		Deliver();

		frame = new wxFrame( nullptr, wxID_ANY, "Material grid", wxPoint( 0, 0 ), wxSize( 520, 900 ) );
		grid = new VMaterialProperties( wxWeakRef<VEditorWnd>(), world, frame );
		frame->Show();
		frame->Raise();
		AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); } );
	}
	void TearDown() override {
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.empty(); }, std::chrono::seconds( 5 ) );
		materials.Clear();
		pack.Release();
		world->StopTaskProcessors();
		world.Release();
		renderer.Release();
		ClearEditorBitmaps();
	}

	VMaterialObj &M( int i ) const { return *( i == 0 ? materials.GetFirst() : materials.GetFirst()->next )->value; }
	VATDataPackFile &Entry( int i ) const { return *M( i ).GetEntry(); }
	void ShowBoth() {
		grid->SetMaterials( materials );
		grid->ExpandAll();
	}
	wxPGProperty *Row( const wxString &path ) const { return GridRow( grid->GetGroup(), path ); }
	void Deliver() {
		for ( int i = 0; i < 64 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}
	// The picker that the next browse opens, answered inside its own modal loop.
	template <class Dialog>
	static void AnswerPicker( std::function<void( Dialog & )> act ) {
		AppTest::QueueModalAnswer( [act]( wxDialog &shown ) {
			Dialog *dialog = dynamic_cast<Dialog *>( &shown );
			EXPECT_NE( dialog, nullptr );
			if ( dialog == nullptr ) {
				return int( wxID_CANCEL );
			}
			dialog->CallAfter( [dialog, act] {
				AppTest::PumpUntilQuiet();
				act( *dialog );
			} );
			return dialog->ShowModal();
		} );
	}
	// A double click on the tree's item, as the toolkit delivers it.
	static void DoubleClick( wxTreeCtrl &tree, const wxTreeItemId &item ) {
		ASSERT_TRUE( item.IsOk() );
		tree.EnsureVisible( item );
		tree.UnselectAll();
		tree.SelectItem( item );
		wxRect rect;
		ASSERT_TRUE( tree.GetBoundingRect( item, rect, true ) );
		wxMouseEvent click( wxEVT_LEFT_DCLICK );
		click.SetPosition( wxPoint( rect.x + rect.width / 2, rect.y + rect.height / 2 ) );
		click.SetEventObject( &tree );
		tree.GetEventHandler()->ProcessEvent( click );
	}

	// clang-format off
	std::filesystem::path	root;
	VStrongRef<AppTest::RecordingRenderer> renderer;
	VStrongRef<VWorld>		world;
	VStrongRef<VMaterialObjPack> pack;
	VMaterialList			materials;
	wxFrame *				frame = nullptr;
	VMaterialProperties *	grid = nullptr;
};
// clang-format on

TEST_F( MaterialGrid, ShowsTheFirstMaterialsRowsAndAnEmptyListShowsNothing ) {
	EXPECT_EQ( grid->GetId(), 6086 );
	EXPECT_EQ( grid->GetName(), "wxPropertyGrid" );
	grid->SetMaterials( VMaterialList() );
	EXPECT_EQ( grid->GetGroup(), nullptr );

	const float defaultParallax = M( 1 ).GetParallaxAmount();
	M( 0 ).SetFlags( VMaterialObj::Flag_Bump | VMaterialObj::Flag_Terrain );
	M( 0 ).SetParallaxAmount( 0.25f );
	M( 0 ).SetTexturePath( 2, VString( "/data/Textures/n.png" ) );
	M( 1 ).SetFlags( VMaterialObj::Flag_AlphaTest );
	const uint64_t steps = Entry( 0 ).GetUndoCount();
	ShowBoth();
	ASSERT_NE( grid->GetGroup(), nullptr );
	EXPECT_EQ( grid->GetGroup()->GetLabel(), "Material Properties" );
	std::vector<std::string> labels;
	for ( unsigned i = 0; i < grid->GetGroup()->GetChildCount(); ++i ) {
		labels.push_back( grid->GetGroup()->Item( i )->GetLabel().utf8_string() );
	}
	EXPECT_EQ( labels,
		( std::vector<std::string>{ "Generated Shader", "Alpha Test", "Transparent", "No Depth Test", "No Depth Write", "Ignore Lights",
			"Bump", "Parallax", "Parallax Amount", "Tessellate", "Displace", "Displace Amount", "Terrain", "Ambient Color", "Diffuse Color",
			"Specular Color", "Diffuse Texture", "Specular Texture", "Normal Texture", "Height Texture", "Shadow Texture", "Tex5 Texture",
			"Tex6 Texture", "Tex7 Texture", "Tex8 Texture", "Tex9 Texture", "TexA Texture", "TexB Texture", "TexC Texture", "Shader" } ) );
	EXPECT_TRUE( Row( "Bump" )->GetValue().GetBool() );
	EXPECT_TRUE( Row( "Terrain" )->GetValue().GetBool() );
	EXPECT_FALSE( Row( "Alpha Test" )->GetValue().GetBool() ) << "the first material's state";
	EXPECT_FLOAT_EQ( float( Row( "Parallax Amount" )->GetValue().GetDouble() ), 0.25f );
	EXPECT_EQ( Row( "Normal Texture" )->GetValueAsString(), "/data/Textures/n.png" );
	EXPECT_EQ( Row( "Shader" )->GetValueAsString(), "" );

	// Showing and refreshing changed neither material and recorded nothing.
	grid->GetGroup()->RefreshChildren();
	grid->SetMaterials( materials );
	EXPECT_EQ( *M( 1 ).GetFlags() & VMaterialObj::Flag_Bump, 0u );
	EXPECT_EQ( *M( 0 ).GetFlags() & VMaterialObj::Flag_AlphaTest, 0u );
	EXPECT_FLOAT_EQ( M( 1 ).GetParallaxAmount(), defaultParallax );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps );
	EXPECT_EQ( Entry( 1 ).GetUndoCount(), 0u );
}

// A tick sets the bit only where it lacks, as one step of the first material's entry.
TEST_F( MaterialGrid, SwitchesAmountsAndColoursAreOneStepOnTheFirstEntry ) {
	M( 1 ).SetFlags( VMaterialObj::Flag_Bump );
	ShowBoth();
	EXPECT_FALSE( Entry( 0 ).IsModified() );
	EXPECT_FALSE( Row( "Bump" )->GetValue().GetBool() );
	ASSERT_TRUE( GridToggle( *grid, Row( "Bump" ) ) );
	EXPECT_NE( *M( 0 ).GetFlags() & VMaterialObj::Flag_Bump, 0u );
	EXPECT_NE( *M( 1 ).GetFlags() & VMaterialObj::Flag_Bump, 0u );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 1u );
	EXPECT_EQ( Entry( 1 ).GetUndoCount(), 0u );
	EXPECT_TRUE( Entry( 0 ).IsModified() );
	EXPECT_FALSE( pack->IsUnmodified() );
	Entry( 0 ).Undo();
	EXPECT_EQ( *M( 0 ).GetFlags() & VMaterialObj::Flag_Bump, 0u );
	EXPECT_NE( *M( 1 ).GetFlags() & VMaterialObj::Flag_Bump, 0u ) << "it had the bit before";

	// A colour set to what the first material holds is still a step, with a pair per material:
	// its undo gives each material its own colour back.
	M( 1 ).SetAmbientColor( 0.1f, 0.2f, 0.3f, 0.4f );
	ShowBoth();
	const float firstRed = M( 0 ).GetAmbientColor()[0];
	const uint64_t before = Entry( 0 ).GetUndoCount();
	ASSERT_TRUE( grid->ChangePropertyValue( Row( "Ambient Color.Red" ), double( firstRed ) ) );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), before + 1 );
	EXPECT_EQ( M( 0 ).GetAmbientColor()[0], firstRed );
	EXPECT_EQ( M( 1 ).GetAmbientColor()[0], firstRed );
	Entry( 0 ).Undo();
	EXPECT_EQ( M( 0 ).GetAmbientColor()[0], firstRed );
	EXPECT_EQ( M( 1 ).GetAmbientColor()[0], 0.1f );
	EXPECT_EQ( M( 1 ).GetAmbientColor()[3], 0.4f );

	ShowBoth();
	const float parallax = M( 0 ).GetParallaxAmount();
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Parallax Amount" ), "0.5" ) );
	EXPECT_EQ( M( 0 ).GetParallaxAmount(), 0.5f );
	EXPECT_EQ( M( 1 ).GetParallaxAmount(), 0.5f );
	Entry( 0 ).Undo();
	EXPECT_EQ( M( 0 ).GetParallaxAmount(), parallax );
	EXPECT_EQ( M( 1 ).GetParallaxAmount(), parallax );

	ShowBoth();
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Diffuse Color.Green" ), "0.5" ) );
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Diffuse Color.Blue" ), "0" ) );
	for ( int i = 0; i < 2; ++i ) {
		const float *diffuse = M( i ).GetDiffuseColor();
		EXPECT_EQ( VVector3nrf( diffuse[0], diffuse[1], diffuse[2] ), VVector3nrf( 1.0f, 0.5f, 0.0f ) ) << i;
	}
}

// Enter on a typed amount applies it and records its step without painting the grid inside the
// commit (the whole group would be painted there, row by row); the toolkit paints the rows with
// its next paint event, and the row then shows the new value.
TEST_F( MaterialGrid, ATypedAmountIsAppliedAndPaintedAfterTheCommit ) {
	ShowBoth();
	wxTextCtrl *editor = dynamic_cast<wxTextCtrl *>( SelectAndWait(
		*grid, Row( "Parallax Amount" ), [this] { return grid->GetEditorTextCtrl(); }, "text editor" ) );
	ASSERT_NE( editor, nullptr );
	AppTest::PumpUntilQuiet();
	int paints = 0;
	const auto count = [&paints]( wxPaintEvent &event ) {
		++paints;
		event.Skip();
	};
	grid->Bind( wxEVT_PAINT, count );
	const uint64_t steps = Entry( 0 ).GetUndoCount();
	editor->ChangeValue( "0.75" );
	grid->EditorsValueWasModified();
	ASSERT_TRUE( grid->CommitChangesFromEditor() );
	EXPECT_EQ( paints, 0 ) << "the commit painted the grid itself";
	EXPECT_EQ( M( 0 ).GetParallaxAmount(), 0.75f );
	EXPECT_EQ( M( 1 ).GetParallaxAmount(), 0.75f );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 1 );
	EXPECT_TRUE( AppTest::PumpUntil( [&paints] { return paints > 0; }, std::chrono::seconds( 10 ) ) ) << "the rows were never painted";
	grid->Unbind( wxEVT_PAINT, count );
	EXPECT_EQ( Row( "Parallax Amount" )->GetValueAsString(), "0.75" );
}

// A colour typed whole, as a user edits the row: one step, which one undo takes back whole.
TEST_F( MaterialGrid, AWholeColourTypedIsOneStep ) {
	ShowBoth();
	const float *was = M( 0 ).GetDiffuseColor();
	const VVector4nrf before( was[0], was[1], was[2], was[3] );
	const uint64_t steps = Entry( 0 ).GetUndoCount();
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Diffuse Color" ), "0.25; 0.5; 0.75; 1" ) );
	const float *now = M( 1 ).GetDiffuseColor();
	EXPECT_EQ( VVector4nrf( now[0], now[1], now[2], now[3] ), VVector4nrf( 0.25f, 0.5f, 0.75f, 1.0f ) );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 1 );
	Entry( 0 ).Undo();
	const float *back = M( 0 ).GetDiffuseColor();
	EXPECT_EQ( VVector4nrf( back[0], back[1], back[2], back[3] ), before );
}

class MaterialGridNextValue : public MaterialGrid, public testing::WithParamInterface<NextValue> {};

// Return leaves the cell open with its text selected: a colour typed straight after it, whether
// or not the program has handled the Return yet, replaces the text and is a step of its own.
TEST_P( MaterialGridNextValue, AColourTypedRightAfterReturnIsTheNextStep ) {
	ShowBoth();
	const uint64_t steps = Entry( 0 ).GetUndoCount();
	ASSERT_TRUE( GridTypeTwoValues( *grid, Row( "Diffuse Color" ), "0.25; 0.5; 0.75; 1", "1; 0; 0; 1", GetParam() ) );
	const auto diffuse = [this] {
		const float *now = M( 1 ).GetDiffuseColor();
		return VVector4nrf( now[0], now[1], now[2], now[3] );
	};
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return diffuse() == VVector4nrf( 1.0f, 0.0f, 0.0f, 1.0f ); }, std::chrono::seconds( 10 ) ) )
		<< "the second colour went nowhere";
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 2 );
	Entry( 0 ).Undo();
	EXPECT_EQ( diffuse(), VVector4nrf( 0.25f, 0.5f, 0.75f, 1.0f ) );
}

INSTANTIATE_TEST_SUITE_P(
	Paces, MaterialGridNextValue, testing::Values( NextValue::AfterReturnIsHandled, NextValue::TypedAhead ), NextValueName );

// Three colours typed with Return and a key between them into the rows as the material pane shows
// them (the colours' parts folded): each lands in its row as a step of its own of the first
// material's entry, which one undo each takes back.
class MaterialGridRows : public MaterialGrid, public testing::WithParamInterface<RowKeyPace> {};

TEST_P( MaterialGridRows, EachColourLandsInItsRowAsAStepOfItsOwn ) {
	const auto [key, pace] = GetParam();
	grid->SetMaterials( materials );
	using Getter = const float *(VMaterialObj::*)() const;
	std::vector<std::pair<const char *, Getter>> rows = { { "Ambient Color", &VMaterialObj::GetAmbientColor },
		{ "Diffuse Color", &VMaterialObj::GetDiffuseColor }, { "Specular Color", &VMaterialObj::GetSpecularColor } };
	if ( !IsForward( key ) ) {
		std::reverse( rows.begin(), rows.end() );
	}
	const auto colourOf = [this]( int m, Getter get ) {
		const float *c = ( M( m ).*get )();
		return VVector4nrf( c[0], c[1], c[2], c[3] );
	};
	std::vector<VVector4nrf> before;
	for ( const auto &row : rows ) {
		before.push_back( colourOf( 0, row.second ) );
	}
	const std::vector<VVector4nrf> typed = { VVector4nrf( 0.25f, 0.5f, 0.75f, 1.0f ), VVector4nrf( 1.0f, 0.0f, 0.5f, 1.0f ),
		VVector4nrf( 0.0f, 1.0f, 0.0f, 0.5f ) };
	const auto landed = [&]( size_t count ) {
		for ( size_t i = 0; i < rows.size(); ++i ) {
			for ( int m = 0; m < 2; ++m ) {
				if ( colourOf( m, rows[i].second ) != ( i < count ? typed[i] : before[i] ) ) {
					return false;
				}
			}
		}
		return true;
	};
	const uint64_t steps = Entry( 0 ).GetUndoCount();
	ASSERT_TRUE( GridTypeAcrossRows( *grid, Row( rows[0].first ), { "0.25; 0.5; 0.75; 1", "1; 0; 0.5; 1", "0; 1; 0; 0.5" }, key, pace ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return landed( 3 ); }, std::chrono::seconds( 10 ) ) )
		<< "the colours did not land one in each row";
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 3 );
	EXPECT_EQ( grid->GetSelection(), Row( rows[2].first ) ) << "the last colour's row is no longer open";
	for ( size_t count = 3; count-- > 0; ) {
		Entry( 0 ).Undo();
		EXPECT_TRUE( landed( count ) ) << "one undo did not take back the colour typed into " << rows[count].first;
	}
}

INSTANTIATE_TEST_SUITE_P( Keys, MaterialGridRows, EveryRowKeyAtBothPaces(), RowKeyPaceName );

// Tab goes on to the next row that takes text, past the check boxes: Parallax Amount's value,
// then Displace Amount's. Down stops at every row: on a check box, Space toggles it.
TEST_F( MaterialGrid, TabPassesTheCheckBoxesThatDownStopsAtAndSpaceToggles ) {
	grid->SetMaterials( materials );
	const uint64_t steps = Entry( 0 ).GetUndoCount();
	ASSERT_TRUE( GridTypeAcrossRows( *grid, Row( "Parallax Amount" ), { "0.06", "0.3" }, RowKey::Tab, NextValue::AfterReturnIsHandled ) );
	EXPECT_EQ( M( 1 ).GetParallaxAmount(), 0.06f );
	EXPECT_EQ( M( 1 ).GetDisplaceAmount(), 0.3f ) << "the second value did not go to the next row that takes text";
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 2 );

	ASSERT_TRUE( GridTypeText( *grid, Row( "Parallax Amount" ), "0.5" ) );
	ASSERT_TRUE( PressKey( XK_Down ) );
	EXPECT_EQ( M( 1 ).GetParallaxAmount(), 0.5f ) << "Down did not commit the value";
	EXPECT_EQ( grid->GetSelection(), Row( "Tessellate" ) );
	EXPECT_EQ( wxWindow::FindFocus(), grid->GetEditorControl() ) << "the check box has not the keyboard";
	const bool tessellate = ( *M( 1 ).GetFlags() & VMaterialObj::Flag_Tessellate ) != 0;
	ASSERT_TRUE( PressKey( XK_space ) );
	EXPECT_NE( ( *M( 1 ).GetFlags() & VMaterialObj::Flag_Tessellate ) != 0, tessellate ) << "Space did not toggle the check box";
	ASSERT_TRUE( PressKey( XK_Down ) );
	ASSERT_TRUE( PressKey( XK_Down ) );
	EXPECT_EQ( grid->GetSelection(), Row( "Displace Amount" ) );
	EXPECT_TRUE( CellTextSelected( *grid ) );
	ASSERT_TRUE( KeepTyping( "0.7" ) );
	EXPECT_EQ( M( 1 ).GetDisplaceAmount(), 0.7f );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 5 );
}

// A number cell takes exactly what was typed or refuses it in the editor's box, which names the
// row; the refused text stays in the cell. A colour's cell is several numbers separated by ';',
// where a comma is refused, and three numbers run together are no number at all.
TEST_F( MaterialGrid, NumberCellsTakeWhatWasTypedOrRefuseIt ) {
	grid->SetMaterials( materials );
	struct Case {
		const char *row;
		const char *typed;
		bool taken;
	};
	const Case cases[] = {
		{ "Parallax Amount", "0,5", true },
		{ "Parallax Amount", "0.1.2", false },
		{ "Parallax Amount", "0.70.70.71", false },
		{ "Parallax Amount", "abc", false },
		{ "Diffuse Color", "0.5; 0; 1e-1; 1", true },
		{ "Diffuse Color", "0,5; 0; 0; 1", false },
		{ "Diffuse Color", "0.1.2", false },
		{ "Diffuse Color", "0.70.70.71", false },
		{ "Diffuse Color", "1; 0; 0; 1; 1", false },
	};
	for ( const Case &c : cases ) {
		const float parallax = M( 1 ).GetParallaxAmount();
		const float *d = M( 1 ).GetDiffuseColor();
		const VVector4nrf diffuse( d[0], d[1], d[2], d[3] );
		const uint64_t steps = Entry( 0 ).GetUndoCount();
		AppTest::TakeMessagesShown();
		if ( !c.taken ) {
			AppTest::QueueMessageAnswer( wxOK );
		}
		ASSERT_TRUE( GridTypeText( *grid, Row( c.row ), c.typed ) ) << c.typed << ": a character was dropped as typed";
		ASSERT_TRUE( PressKey( XK_Return ) );
		const std::vector<wxString> boxes = AppTest::TakeMessagesShown();
		if ( c.taken ) {
			EXPECT_TRUE( boxes.empty() ) << c.typed;
			EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps + 1 ) << c.typed;
			continue;
		}
		ASSERT_EQ( boxes.size(), 1u ) << c.typed;
		EXPECT_TRUE( boxes[0].Contains( c.row ) && boxes[0].Contains( c.typed ) ) << boxes[0].utf8_string();
		EXPECT_EQ( grid->GetEditorTextCtrl()->GetValue(), c.typed ) << "the refused text is kept for mending";
		EXPECT_EQ( M( 1 ).GetParallaxAmount(), parallax ) << c.typed;
		const float *now = M( 1 ).GetDiffuseColor();
		EXPECT_EQ( VVector4nrf( now[0], now[1], now[2], now[3] ), diffuse ) << c.typed;
		EXPECT_EQ( Entry( 0 ).GetUndoCount(), steps ) << c.typed;
		ASSERT_TRUE( PressKey( XK_Escape ) );
	}
	EXPECT_EQ( M( 1 ).GetParallaxAmount(), 0.5f );
	const float *last = M( 1 ).GetDiffuseColor();
	EXPECT_EQ( VVector4nrf( last[0], last[1], last[2], last[3] ), VVector4nrf( 0.5f, 0.0f, 0.1f, 1.0f ) );
}

// The swatch the user sees next to "Diffuse Color", in a capture of the screen.
TEST_F( MaterialGrid, TheColourSwatchShowsTheDiffuseColour ) {
	if ( wxDisplayDepth() < 24 ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the swatch's colour needs a 24-bit screen (tests/with_display.sh gives one)";
	}
	M( 0 ).SetDiffuseColor( 1.0f, 0.5f, 0.0f, 1.0f );
	ShowBoth();
	wxPGProperty *diffuse = Row( "Diffuse Color" );
	grid->Collapse( diffuse );
	grid->EnsureVisible( diffuse );
	grid->Refresh();
	grid->Update();
	const wxImage screen = AppTest::ScreenUntil(
		root / "swatch.png", [&]( const wxImage &shown ) { return SwatchPixels( *grid, diffuse, shown, 255, 127, 0 ) > 20; } );
	ASSERT_TRUE( screen.IsOk() );
	EXPECT_GT( SwatchPixels( *grid, diffuse, screen, 255, 127, 0 ), 20 ) << "no (255, 127, 0) swatch in the value cell";
}

// Each label edits its own slot; a path equal to the first material's is no edit; a new one
// reaches every material, whose slot then receives the loaded texture; undo gives each its own.
TEST_F( MaterialGrid, TypedTexturePathsLandInTheirSlotsAndAreLocated ) {
	ShowBoth();
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		const std::string path = "/data/Textures/slot" + std::to_string( slot ) + ".png";
		// The grid's own validate-and-commit path, as typing takes it (typed below).
		ASSERT_TRUE( grid->ChangePropertyValue( Row( VMaterialObj::GetTextureLabel( slot ) ), wxString( path ) ) ) << slot;
		for ( int i = 0; i < 2; ++i ) {
			EXPECT_EQ( Text( M( i ).GetTexturePath( slot ) ), path ) << VMaterialObj::GetTextureLabel( slot );
			if ( slot > 0 ) {
				EXPECT_EQ( Text( M( i ).GetTexturePath( slot - 1 ) ), "/data/Textures/slot" + std::to_string( slot - 1 ) + ".png" );
			}
		}
	}
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 13u );
	EXPECT_EQ( std::string( VMaterialObj::GetTextureLabel( 10 ) ), "TexA Texture" );
	EXPECT_EQ( std::string( VMaterialObj::GetTextureLabel( 12 ) ), "TexC Texture" );

	// The first material's own path: no edit, although the second holds another.
	M( 1 ).SetTexturePath( 0, VString( "/data/Textures/other.png" ) );
	ASSERT_TRUE( GridTypeText( *grid, Row( "Diffuse Texture" ), "/data/Textures/slot0.png" ) );
	wxUIActionSimulator().Char( WXK_RETURN );
	AppTest::PumpUntilQuiet();
	ShowBoth();
	EXPECT_EQ( Text( M( 1 ).GetTexturePath( 0 ) ), "/data/Textures/other.png" );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 13u );

	// A new path: set and located in every material, one step; undo gives each its own path back.
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Diffuse Texture" ), "/data/Textures/wood.png" ) );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 14u );
	EXPECT_TRUE( AppTest::PumpUntil(
		[&] {
		world->Update();
		return M( 0 ).GetTexture( 0 ).IsValid() && M( 1 ).GetTexture( 0 ).IsValid();
		},
		std::chrono::seconds( 10 ) ) );
	Entry( 0 ).Undo();
	EXPECT_EQ( Text( M( 0 ).GetTexturePath( 0 ) ), "/data/Textures/slot0.png" );
	EXPECT_EQ( Text( M( 1 ).GetTexturePath( 0 ) ), "/data/Textures/other.png" );
	// undo locates the old path's texture (a file that is not there gives an empty one of its
	// name once its load ends): once the loads have ended the slot holds that or nothing, never
	// the texture of the path undone
	EXPECT_TRUE( AppTest::PumpUntil(
		[&] {
		world->Update();
		return world->GetWorkerTaskCount() == 0 && world->GetMainTaskCount() == 0;
		},
		std::chrono::seconds( 10 ) ) );
	const VStrongRef<VTextureObj> undone = M( 0 ).GetTexture( 0 );
	if ( undone.IsValid() ) {
		EXPECT_EQ( Text( undone->GetName() ), "/data/Textures/slot0.png" );
	}
	Entry( 0 ).Redo();
	EXPECT_EQ( Text( M( 1 ).GetTexturePath( 0 ) ), "/data/Textures/wood.png" );
	EXPECT_TRUE( AppTest::PumpUntil(
		[&] {
		world->Update();
		return M( 1 ).GetTexture( 0 ).IsValid();
		},
		std::chrono::seconds( 10 ) ) );
}

// Paths that leave "/data/" and shader texts without '#' are refused with a message; nothing
// changes and nothing is recorded.
TEST_F( MaterialGrid, TextsOutsideTheDataFolderOrWithoutHashAreRefused ) {
	ShowBoth();
	const std::vector<std::pair<const char *, const char *>> cases = {
		{ "Diffuse Texture", "/data/../x.png" },
		{ "Diffuse Texture", "/etc/x.png" },
		{ "Diffuse Texture", "/data/Textures/../Textures/x.png" },
		{ "Normal Texture", "textures/x.png" },
		{ "Shader", "/data/Shaders/S.shp" },
		{ "Shader", "/etc/S.shp#mesh" },
		{ "Shader", "#mesh" },
	};
	for ( size_t i = 0; i < cases.size(); ++i ) {
		const auto &[row, text] = cases[i];
		ShowBoth();
		AppTest::TakeMessagesShown();
		AppTest::QueueMessageAnswer( wxOK );
		if ( i == 0 ) { // once typed by the user, the others through the same validation
			ASSERT_TRUE( GridTypeText( *grid, Row( row ), text ) ) << text;
			wxUIActionSimulator().Char( WXK_RETURN );
		} else {
			EXPECT_FALSE( grid->ChangePropertyValue( Row( row ), wxString( text ) ) ) << text;
		}
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return !AppTest::TakeMessagesShown().empty(); }, std::chrono::seconds( 10 ) ) ) << text;
		EXPECT_TRUE( M( 0 ).GetTexturePath( 0 ).IsEmpty() ) << text;
		EXPECT_TRUE( M( 0 ).GetTexturePath( 2 ).IsEmpty() ) << text;
		EXPECT_TRUE( M( 0 ).GetShaderGroup()->GetShaderPackPath().IsEmpty() ) << text;
		EXPECT_EQ( Entry( 0 ).GetUndoCount(), 0u ) << text;
	}
	grid->SetMaterials( VMaterialList() );

	// A path that stays inside "/data/" is stored in its normal form.
	ShowBoth();
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Diffuse Texture" ), "/data/Textures/.//wood.png" ) );
	EXPECT_EQ( Text( M( 1 ).GetTexturePath( 0 ) ), "/data/Textures/wood.png" );
}

TEST_F( MaterialGrid, ShaderTextSetsPackPathAndNameAndLocatesTheShaders ) {
	ShowBoth();
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Shader" ), "/data/Shaders/S.shp#mesh" ) );
	for ( int i = 0; i < 2; ++i ) {
		const VStrongRef<VShaderGroupObj> group = M( i ).GetShaderGroup();
		EXPECT_EQ( Text( group->GetShaderPackPath() ), "/data/Shaders/S.shp" ) << i;
		EXPECT_EQ( Text( group->GetShaderName() ), "mesh" ) << i;
		EXPECT_TRUE( AppTest::PumpUntil(
			[&] {
			world->Update();
			return group->GetShader( 0, 0 ).IsValid();
			},
			std::chrono::seconds( 10 ) ) )
			<< "the pack's shader was not located for material " << i;
	}
	EXPECT_EQ( Row( "Shader" )->GetValueAsString(), "/data/Shaders/S.shp#mesh" );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 1u );

	ASSERT_TRUE( GridTypeInto( *grid, Row( "Shader" ), "/data/Shaders/S.shp#mesh#2" ) );
	EXPECT_EQ( Text( M( 1 ).GetShaderGroup()->GetShaderPackPath() ), "/data/Shaders/S.shp" );
	EXPECT_EQ( Text( M( 1 ).GetShaderGroup()->GetShaderName() ), "mesh#2" );

	ASSERT_TRUE( GridTypeInto( *grid, Row( "Shader" ), "" ) );
	for ( int i = 0; i < 2; ++i ) {
		EXPECT_TRUE( M( i ).GetShaderGroup()->GetShaderPackPath().IsEmpty() ) << i;
		EXPECT_TRUE( M( i ).GetShaderGroup()->GetShaderName().IsEmpty() ) << i;
		EXPECT_FALSE( M( i ).GetShaderGroup()->GetShader( 0, 0 ).IsValid() ) << i;
	}
	Entry( 0 ).Undo();
	EXPECT_EQ( Text( M( 0 ).GetShaderGroup()->GetShaderName() ), "mesh#2" );

	// Typed, undone, typed again: the second typing is an edit again.
	Entry( 0 ).Undo();
	EXPECT_EQ( Text( M( 0 ).GetShaderGroup()->GetShaderName() ), "mesh" );
	ASSERT_TRUE( GridTypeInto( *grid, Row( "Shader" ), "/data/Shaders/S.shp#mesh#2" ) );
	EXPECT_EQ( Text( M( 0 ).GetShaderGroup()->GetShaderName() ), "mesh#2" );
}

// The pickers' OK applies the choice to every material as one step; a cancel changes nothing
// and leaves the button's event unhandled.
TEST_F( MaterialGrid, PickersApplyTheirChoiceAndCancelChangesNothing ) {
	ShowBoth();
	AnswerPicker<VTextureBrowserDlg>( [this]( VTextureBrowserDlg &dialog ) {
		VTextureBrowserTreeWnd &tree = *dialog.GetTree();
		DoubleClick( tree, tree.FindItemByPath( "Textures/wood.png", tree.GetRootItem() ) );
	} );
	ASSERT_TRUE( GridBrowse( *grid, Row( "Height Texture" ) ) );
	for ( int i = 0; i < 2; ++i ) {
		EXPECT_EQ( Text( M( i ).GetTexturePath( 3 ) ), "/data/Textures/wood.png" ) << i;
	}
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 1u );

	AnswerPicker<VShaderNameBrowser>( [this]( VShaderNameBrowser &dialog ) {
		VShaderNamesTreeWnd &tree = *dialog.GetTree();
		DoubleClick( tree, tree.FindItemByPath( "Shaders/S.shp/mesh", tree.GetRootItem() ) );
	} );
	ASSERT_TRUE( GridBrowse( *grid, Row( "Shader" ) ) );
	for ( int i = 0; i < 2; ++i ) {
		EXPECT_EQ( Text( M( i ).GetShaderGroup()->GetShaderPackPath() ), "/data/Shaders/S.shp" ) << i;
		EXPECT_EQ( Text( M( i ).GetShaderGroup()->GetShaderName() ), "mesh" ) << i;
	}
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 2u );

	// Cancelled pickers: the property's own answer to the button is "not handled".
	for ( const char *row : { "Height Texture", "Shader" } ) {
		wxPGProperty *property = Row( row );
		wxWindow *button = SelectAndWait(
			*grid, property, [this] { return grid->GetEditorControlSecondary(); }, "browse button" );
		ASSERT_NE( button, nullptr ) << row;
		if ( std::string( row ) == "Shader" ) {
			AnswerPicker<VShaderNameBrowser>( []( VShaderNameBrowser &dialog ) { dialog.Close(); } );
		} else {
			AnswerPicker<VTextureBrowserDlg>( []( VTextureBrowserDlg &dialog ) { dialog.Close(); } );
		}
		wxCommandEvent press( wxEVT_BUTTON, button->GetId() );
		press.SetEventObject( button );
		EXPECT_FALSE( property->OnEvent( grid, grid->GetEditorControl(), press ) ) << row;
	}
	EXPECT_EQ( Text( M( 1 ).GetTexturePath( 3 ) ), "/data/Textures/wood.png" );
	EXPECT_EQ( Text( M( 1 ).GetShaderGroup()->GetShaderName() ), "mesh" );
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 2u );
}

// A rebuild asked for while a browse button's picker is open (a pack event reaching the page)
// waits until the picker has closed and its choice was written through the row that opened
// it; the new list is shown at the next idle time.
TEST_F( MaterialGrid, ARebuildWaitsForTheOpenPickerAndItsChoice ) {
	ShowBoth();
	// Marks the shown rows: a rebuilt group carries no mark, whatever address it gets.
	int mark = 0;
	grid->GetGroup()->SetClientData( &mark );
	const auto marked = [this, &mark] { return grid->GetGroup() != nullptr && grid->GetGroup()->GetClientData() == &mark; };
	VMaterialList second;
	second.PushBack( materials.GetFirst()->next->value );
	bool heldBack = false;
	AnswerPicker<VTextureBrowserDlg>( [&]( VTextureBrowserDlg &dialog ) {
		grid->SetMaterials( second );
		// What a rebuild would wait for: the posted show and the idle time, both inside the picker.
		for ( int round = 0; round < 3; ++round ) {
			wxTheApp->ProcessPendingEvents();
			wxTheApp->ProcessIdle();
		}
		heldBack = marked();
		VTextureBrowserTreeWnd &tree = *dialog.GetTree();
		DoubleClick( tree, tree.FindItemByPath( "Textures/wood.png", tree.GetRootItem() ) );
	} );
	ASSERT_TRUE( GridBrowse( *grid, Row( "Height Texture" ) ) );
	EXPECT_TRUE( heldBack ) << "the grid was rebuilt under the open picker";
	for ( int i = 0; i < 2; ++i ) {
		EXPECT_EQ( Text( M( i ).GetTexturePath( 3 ) ), "/data/Textures/wood.png" ) << i;
	}
	EXPECT_EQ( Entry( 0 ).GetUndoCount(), 1u );
	AppTest::PumpUntil(
		[&] {
		wxTheApp->ProcessIdle();
		return !marked();
		},
		std::chrono::seconds( 5 ) );
	EXPECT_FALSE( marked() ) << "the held-back list is shown once the pick is over";
	EXPECT_NE( grid->GetGroup(), nullptr );
}

// A first material without a pack entry is still changed, with no step anywhere.
TEST_F( MaterialGrid, AFirstMaterialWithoutEntryIsChangedWithNoStep ) {
	const VStrongRef<VMaterialObj> loose(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	VMaterialList list;
	list.PushBack( loose );
	list.PushBack( materials.GetLast()->value );
	grid->SetMaterials( list );
	grid->ExpandAll();
	ASSERT_TRUE( GridToggle( *grid, Row( "Bump" ) ) );
	EXPECT_NE( *loose->GetFlags() & VMaterialObj::Flag_Bump, 0u );
	EXPECT_NE( *M( 1 ).GetFlags() & VMaterialObj::Flag_Bump, 0u );
	EXPECT_EQ( Entry( 1 ).GetUndoCount(), 0u );
	EXPECT_TRUE( Entry( 1 ).IsModified() ) << "the second material was changed all the same";
}

// One edit of two materials: the step lives on the first entry, yet each material it changed
// counts as changed until its entry is written, for every kind of row, and the pack's save
// writes both (the second's value reaches the file).
TEST_F( MaterialGrid, AnEditOfSeveralMaterialsMarksEachChangedAndASaveWritesEach ) {
	const struct {
		const char *row;
		std::function<bool()> edit;
		std::function<bool( VMaterialObj & )> holds;
	} cases[] = {
		{ "Parallax Amount", [&] { return GridTypeInto( *grid, Row( "Parallax Amount" ), "0.5" ); },
			[]( VMaterialObj &m ) { return m.GetParallaxAmount() == 0.5f; } },
		{ "Bump", [&] { return GridToggle( *grid, Row( "Bump" ) ); },
			[]( VMaterialObj &m ) { return ( *m.GetFlags() & VMaterialObj::Flag_Bump ) != 0; } },
		{ "Normal Texture", [&] { return GridTypeInto( *grid, Row( "Normal Texture" ), "/data/Textures/wood.png" ); },
			[]( VMaterialObj &m ) { return Text( m.GetTexturePath( 2 ) ) == "/data/Textures/wood.png"; } },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.row );
		ASSERT_FALSE( Entry( 0 ).IsModified() );
		ASSERT_FALSE( Entry( 1 ).IsModified() );
		ShowBoth();
		ASSERT_TRUE( c.edit() );
		EXPECT_TRUE( Entry( 0 ).IsModified() );
		EXPECT_TRUE( Entry( 1 ).IsModified() ) << "the second material's change is not counted";
		EXPECT_FALSE( pack->IsUnmodified() );
		ASSERT_TRUE( pack->Save() );
		EXPECT_FALSE( Entry( 1 ).IsModified() );
		EXPECT_TRUE( pack->IsUnmodified() );
		const VStrongRef<VMaterialObj> written(
			new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		ASSERT_TRUE( Entry( 1 ).LoadData( VStrongRef<VATDataPackVFile>( written ) ) );
		EXPECT_TRUE( c.holds( *written ) ) << "the second material's file data";
	}
}

// Scrolled to each in turn, every label the column cuts shows whole under the pointer: the tip
// names the row the pointer is on, not one as many rows away as the grid is scrolled.
TEST_F( MaterialGrid, EveryCutLabelShowsWholeUnderThePointerInAScrolledGrid ) {
	ShowBoth();
	ASSERT_NO_FATAL_FAILURE( ShortenGrid( *frame, *grid ) );
	ExpectEveryCutLabelWholeOnHover( *grid, 6 );
}

// A texture or a shader picked through its row's "..." button shows in the row's open cell at
// once: the user does not have to leave the row to see it.
TEST_F( MaterialGrid, APickShowsInTheOpenCell ) {
	ShowBoth();
	const struct {
		const char *row;
		std::function<void()> answer;
		wxString shown;
	} picks[] = {
		{ "Diffuse Texture",
			[this] {
			AnswerPicker<VTextureBrowserDlg>( [this]( VTextureBrowserDlg &dialog ) {
				VTextureBrowserTreeWnd &tree = *dialog.GetTree();
				DoubleClick( tree, tree.FindItemByPath( "Textures/wood.png", tree.GetRootItem() ) );
			} );
			},
			"/data/Textures/wood.png" },
		{ "Shader",
			[this] {
			AnswerPicker<VShaderNameBrowser>( [this]( VShaderNameBrowser &dialog ) {
				VShaderNamesTreeWnd &tree = *dialog.GetTree();
				DoubleClick( tree, tree.FindItemByPath( "Shaders/S.shp/mesh", tree.GetRootItem() ) );
			} );
			},
			"/data/Shaders/S.shp#mesh" },
	};
	for ( const auto &pick : picks ) {
		SCOPED_TRACE( pick.row );
		pick.answer();
		ASSERT_TRUE( GridBrowse( *grid, Row( pick.row ) ) );
		ASSERT_EQ( grid->GetSelection(), Row( pick.row ) );
		const wxTextCtrl *cell = grid->GetEditorTextCtrl();
		ASSERT_NE( cell, nullptr );
		EXPECT_EQ( cell->GetValue(), pick.shown ) << "the open cell";
		EXPECT_EQ( Row( pick.row )->GetValueAsString(), pick.shown );
	}
}

// The label column follows the grid's width, so widening the pane uncovers long labels.
TEST_F( MaterialGrid, TheLabelColumnWidensWithTheGrid ) {
	ShowBoth();
	int narrow = 0;
	int wide = 0;
	for ( const auto &[width, seen] : { std::pair<int, int *>{ 240, &narrow }, std::pair<int, int *>{ 640, &wide } } ) {
		frame->SetClientSize( width, 600 );
		AppTest::PumpUntil( [&] { return grid->GetClientSize().GetWidth() == width; } );
		AppTest::PumpUntilQuiet();
		*seen = grid->GetSplitterPosition();
	}
	EXPECT_GT( wide, narrow + 150 ) << "splitter at " << narrow << " in a 240-wide grid, " << wide << " in a 640-wide one";
}

// In a grid as narrow as the editor's pane the label column cuts long labels ("Generated Sh",
// "Parallax Amc"); with the pointer on one, its tip shows the whole label.
TEST_F( MaterialGrid, ALabelTheColumnCutsShowsWholeUnderThePointer ) {
	ShowBoth();
	frame->SetClientSize( 240, 600 );
	AppTest::PumpUntil( [&] { return grid->GetClientSize().GetWidth() == 240; } );
	for ( const wxString label : { wxString( "Generated Shader" ), wxString( wxVMaterialProperty::ParallaxAmountLabel ) } ) {
		wxPGProperty *row = Row( label );
		ASSERT_NE( row, nullptr ) << label;
		ASSERT_GT( grid->GetTextExtent( label ).x, grid->GetSplitterPosition() - 30 ) << label << " is not cut at this width";
		EXPECT_TRUE( LabelShowsWholeOnHover( *grid, row ) );
	}
}

} // namespace
} // namespace VGE::EditorTest
