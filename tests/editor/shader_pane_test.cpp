// The shader pane: its saved state, tabs opened from the tree and kept in step with the world's
// pack events, the type choice, the tools and menus, deletion, new packs and shaders, the close
// question of a tab, and verification on a renderer whose compiles the test scripts.
#include "text_pane_fixture.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include "common/filesizelimit.h"
#include "editor/shell/veditorids.h"
#include "editor/text/vshadereditorpane.h"
#include "engine/render/vrenderer.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/render/vrenderingobj.h"
#include "engine/resource/vshaderobjpack.h"
#include "scene_file_bytes.h"

namespace VGE::TextTest {
namespace {

using namespace VEditorId;

// A compile answered by the test: what the compiler was handed and what it said.
struct Compiler {
	std::function<bool( const std::string &source, std::string &messages )> answer;
	std::vector<std::string> sources;
};

class ScriptedObj : public VRenderingObj {
public:
	explicit ScriptedObj( Compiler *compiler ) : compiler( compiler ) {}
	bool CompileShader( ContextRef, VGeneralObj *resource, VString &errorText ) override {
		VShaderObj *shader = dynamic_cast<VShaderObj *>( resource );
		const std::string source = shader != nullptr ? ToWxString( shader->GetSource() ).utf8_string() : std::string();
		compiler->sources.push_back( source );
		std::string messages;
		const bool ok = compiler->answer ? compiler->answer( source, messages ) : true;
		errorText = VString( messages.c_str() );
		return ok;
	}
	int OnPreRegister( ContextRef, VGeneralObj * ) override { return StepDone; }
	int OnRegister( ContextRef, VGeneralObj * ) override { return StepRegistered; }
	void OnUpdate( ContextRef, VGeneralObj * ) override {}
	void OnUnregister( ContextRef ) override {}

	Compiler *compiler;
};

// As the Direct3D back end: a stage object for the HLSL types only.
class ScriptedContext : public VRenderingContext {
public:
	ScriptedContext( VWeakRef<VWorld> world, Compiler *compiler ) : VRenderingContext( true, std::move( world ) ), compiler( compiler ) {}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) override {
		VShaderObj *shader = dynamic_cast<VShaderObj *>( resource );
		if ( kind != RenderingKind_Shader || shader == nullptr || shader->GetShaderType() < VShaderObj::Type_HLSL_VS ) {
			return VStrongRef<VRenderingObj>();
		}
		return VStrongRef<VRenderingObj>( new ScriptedObj( compiler ) );
	}
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }

	Compiler *compiler;
};

class ScriptedRenderer : public VRenderer {
public:
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> world ) override {
		return ContextRef( new ScriptedContext( std::move( world ), &compiler ) );
	}
	void ReleaseObject( ContextRef ) override {}
	Compiler compiler;
};

class ShaderPane : public TextFixture {
protected:
	// Shaders/Post.shp: blur (HLSL_FS) and sharpen (GLSL_VS); Other.shp: tone (HLSL_VS).
	void SetUp() override {
		TextFixture::SetUp();
		renderer.Reset( new ScriptedRenderer() );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), {} ) );
		std::filesystem::create_directories( root / "data" / "Shaders" );
		const struct {
			const char *pack;
			const char *name;
			int32_t type;
		} shaders[] = { { "/data/Shaders/Post.shp", "blur", VShaderObj::Type_HLSL_FS },
			{ "/data/Shaders/Post.shp", "sharpen", VShaderObj::Type_GLSL_VS }, { "/data/Other.shp", "tone", VShaderObj::Type_HLSL_VS } };
		for ( const auto &s : shaders ) {
			VStrongRef<VShaderObjPack> pack = world->LoadShaderObjPack( VString( s.pack ), LoadFlag_KeepPresent, {} );
			if ( !pack.IsValid() ) {
				pack = world->CreateShaderObjPack( VString( s.pack ), LoadFlag_KeepPresent, {} );
			}
			ASSERT_TRUE( pack.IsValid() );
			const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( VString( s.name ), VStrongRef<VATDataPackVFile>() ) );
			ASSERT_TRUE( shader.IsValid() );
			shader->SetShaderType( s.type );
			shader->SetSource( VString( ( std::string( "// " ) + s.name + "\n" ).c_str() ) );
			ASSERT_TRUE( pack->Save() );
			packs.push_back( pack );
		}
		Deliver();
		pane = new VShaderEditorPane( wxWeakRef<VEditorWnd>(), world, notebook );
		tree = pane->GetTree();
		ASSERT_NE( tree, nullptr );
		tree->ExpandAll();
		AppTest::TakeLog();
	}
	void TearDown() override {
		if ( context.IsValid() ) {
			renderer->ReleaseRenderingContext( context );
			context.Release();
		}
		packs.clear();
		TextFixture::TearDown();
		renderer.Release();
	}

	VStrongRef<VShaderObjPack> Pack( const char *path ) { return world->LoadShaderObjPack( VString( path ), LoadFlag_KeepPresent, {} ); }
	VStrongRef<VShaderObjFile> Entry( const char *pack, const char *name ) {
		return VStrongRef<VShaderObjFile>( Pack( pack )->FindEntry( VString( name ), VStrongRef<VATDataPackFile>() ) );
	}
	wxTreeItemId Item( const char *path ) {
		const wxTreeItemId item = tree->FindItemByPath( path, tree->GetRootItem() );
		EXPECT_TRUE( item.IsOk() ) << path;
		return item;
	}
	void Select( const std::vector<const char *> &paths ) {
		tree->UnselectAll();
		for ( const char *path : paths ) {
			tree->SelectItem( Item( path ) );
		}
	}
	// Opens the tree item's shader through the tree's activation event.
	VShaderEditor *OpenFromTree( const char *path ) {
		Select( { path } );
		wxCommandEvent activated( wxEVT_SHADEROBJECTS_ITEM_ACTIVATED, kShaderObjectsTree );
		pane->GetEventHandler()->ProcessEvent( activated );
		return pane->GetActiveTab();
	}
	void Command( int id ) {
		wxCommandEvent event( wxEVT_MENU, id );
		pane->GetEventHandler()->ProcessEvent( event );
	}
	bool Enabled( int id ) {
		wxUpdateUIEvent event( id );
		pane->GetEventHandler()->ProcessEvent( event );
		return event.GetEnabled();
	}
	// The items of the Edit menu, "-" for a separator, "(off)" after a disabled item.
	std::vector<std::string> EditMenu() {
		wxMenu menu;
		pane->FillEditMenu( menu );
		std::vector<std::string> items;
		for ( const wxMenuItem *item : menu.GetMenuItems() ) {
			items.push_back( item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string() + ( item->IsEnabled() ? "" : "(off)" ) );
		}
		return items;
	}
	void MakeContext() { context = renderer->CreateRenderingContext( nullptr, VWeakRef<VWorld>( world ) ); }
	// Every write a user may ask of the pack at the tree path ("Shaders/Post.shp") while its blur
	// is the active tab, each box answered: a save and Save All, a new shader (when asked), the
	// deletion of sharpen (Yes to the question), its rename to soften, and Optimize. The boxes the
	// pack's refusals show, in that order: those of the saves end with saveWhy, the rest with why.
	std::vector<std::string> AskEveryWrite( const std::string &pack, bool newShader, const std::string &saveWhy, const std::string &why ) {
		const std::string sharpen = pack + "/sharpen";
		answers.push_back( wxOK );
		Command( kSaveActiveShader );
		Deliver();
		answers.push_back( wxOK );
		Command( kSaveAllShadersTool );
		Deliver();
		if ( newShader ) {
			answers.push_back( wxOK );
			Select( { pack.c_str() } );
			Command( kNewShader );
			Deliver();
		}
		answers.assign( { wxYES, wxOK } );
		Select( { sharpen.c_str() } );
		Command( kDeleteShader );
		Deliver();
		answers.push_back( wxOK );
		wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, Item( sharpen.c_str() ) );
		end.SetLabel( "soften" );
		tree->GetEventHandler()->ProcessEvent( end );
		Deliver();
		answers.push_back( wxOK );
		Select( { pack.c_str() } );
		Command( kOptimizeShaderPack );
		Deliver();
		std::vector<std::string> expected = { "Failed to save shader blur" + saveWhy, "Failed to save shader blur" + saveWhy };
		if ( newShader )
			expected.push_back( "Failed to create a new shader" + why );
		expected.insert( expected.end(), { kDeleteQuestion, "Failed to delete shader sharpen" + why,
											 "Failed to rename shader sharpen" + why, "Failed to optimize the shader pack" + why } );
		return expected;
	}
	static constexpr const char *kDeleteQuestion = "Are you sure you want to delete the selected shaders?";

	VStrongRef<ScriptedRenderer> renderer;
	VRenderer::ContextRef context;
	std::vector<VStrongRef<VShaderObjPack>> packs;
	VShaderEditorPane *pane = nullptr;
	VShaderObjectsTreeWnd *tree = nullptr;
};

TEST_F( ShaderPane, BuildsItsLayoutAndAnswersSavedByTabState ) {
	EXPECT_EQ( notebook->GetPageText( static_cast<size_t>( notebook->GetPageIndex( pane ) ) ), "Shader Editor" );
	EXPECT_EQ( pane->GetName(), "panel" );
	for ( const char *name : { "menuToolBar", "shaderToolBar", "shaderNotebook", "shaderEditorTreeWnd" } ) {
		EXPECT_TRUE( pane->GetLayout().GetPane( name ).IsOk() ) << name;
	}
	EXPECT_EQ( pane->GetNotebook()->GetId(), kShaderNotebook );
	EXPECT_EQ( pane->GetShaderTypeCombo()->GetCount(), 11u );
	EXPECT_EQ( pane->GetShaderTypeCombo()->GetValue(), "NONE" );

	EXPECT_TRUE( pane->IsSaved() );
	VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
	ASSERT_NE( blur, nullptr );
	EXPECT_EQ( blur->GetText(), "// blur\n" );
	EXPECT_TRUE( pane->IsSaved() );
	blur->AppendText( "x" );
	EXPECT_FALSE( pane->IsSaved() );
	blur->Undo();
	EXPECT_TRUE( pane->IsSaved() );
	blur->SetShaderTypeName( "HLSL_VS" );
	EXPECT_FALSE( pane->IsSaved() ) << "a type change alone is unsaved";

	// SaveAll saves every unsaved tab: the type reaches the pack.
	VShaderEditor *tone = OpenFromTree( "Other.shp/tone" );
	tone->AppendText( "float4 f;" );
	pane->SaveAll();
	EXPECT_TRUE( pane->IsSaved() );
	const VStrongRef<VShaderObj> reread(
		new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	ASSERT_TRUE( Entry( "/data/Shaders/Post.shp", "blur" )->LoadData( VStrongRef<VATDataPackVFile>( reread ) ) );
	EXPECT_EQ( reread->GetShaderType(), VShaderObj::Type_HLSL_VS );

	// Without the notebook there is no tab, so nothing unsaved can be lost, even with unsaved
	// text in a tab that went with it.
	tone->AppendText( "x" );
	EXPECT_FALSE( pane->IsSaved() );
	pane->GetNotebook()->Destroy();
	AppTest::PumpUntil( [this] { return pane->GetNotebook() == nullptr; }, std::chrono::seconds( 5 ) );
	ASSERT_EQ( pane->GetNotebook(), nullptr );
	EXPECT_TRUE( pane->IsSaved() );

	// Without the world every answer is "not saved", with its record.
	AppTest::TakeLog();
	packs.clear();
	tree->DeleteAllItems();
	world.Release();
	EXPECT_FALSE( pane->IsSaved() );
	const std::vector<AppTest::LogLine> lines = Records( 3 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].text.find( "VShaderEditorPane::IsSaved World is NULL." ), std::string::npos ) << lines[0].text;
}

// The tree's pane hidden through the View menu stays hidden in the next pane: the layout is
// written to the settings store when the pane goes and read when the next one is built.
TEST_F( ShaderPane, ViewMenuHidesTheTreeAndTheLayoutOutlivesThePane ) {
	wxMenu *view = pane->BuildToolMenu( kShaderViewMenu );
	ASSERT_EQ( view->GetMenuItemCount(), 1u );
	EXPECT_EQ( view->FindItemByPosition( 0 )->GetItemLabel(), "View &Shaders Tree" );
	EXPECT_TRUE( view->FindItemByPosition( 0 )->IsCheckable() );
	delete view;
	wxUpdateUIEvent shown( kViewShadersTree );
	pane->GetEventHandler()->ProcessEvent( shown );
	EXPECT_TRUE( shown.GetChecked() );
	Command( kViewShadersTree );
	EXPECT_FALSE( pane->GetLayout().GetPane( "shaderEditorTreeWnd" ).IsShown() );

	notebook->DeletePage( static_cast<size_t>( notebook->GetPageIndex( pane ) ) );
	pane = new VShaderEditorPane( wxWeakRef<VEditorWnd>(), world, notebook );
	tree = pane->GetTree();
	EXPECT_FALSE( pane->GetLayout().GetPane( "shaderEditorTreeWnd" ).IsShown() );
	wxUpdateUIEvent hidden( kViewShadersTree );
	pane->GetEventHandler()->ProcessEvent( hidden );
	EXPECT_FALSE( hidden.GetChecked() );
	Command( kViewShadersTree );
	EXPECT_TRUE( pane->GetLayout().GetPane( "shaderEditorTreeWnd" ).IsShown() );
	notebook->DeletePage( static_cast<size_t>( notebook->GetPageIndex( pane ) ) );
	pane = new VShaderEditorPane( wxWeakRef<VEditorWnd>(), world, notebook );
	EXPECT_TRUE( pane->GetLayout().GetPane( "shaderEditorTreeWnd" ).IsShown() );
}

TEST_F( ShaderPane, TabsOpenOnceAndTheTypeChoiceFollowsTheActiveTab ) {
	wxComboBox *types = pane->GetShaderTypeCombo();
	for ( const int id : { kSaveActiveShaderTool, kSaveAllShadersTool, kVerifyActiveShaderTool, kShaderTypeCombo } ) {
		EXPECT_FALSE( Enabled( id ) ) << id;
	}
	VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
	VShaderEditor *sharpen = OpenFromTree( "Shaders/Post.shp/sharpen" );
	EXPECT_EQ( OpenFromTree( "Shaders/Post.shp/blur" ), blur );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 2u );
	EXPECT_EQ( PageText( *pane->GetNotebook(), blur ), "/data/Shaders/Post.shp#blur" );
	for ( const int id : { kSaveActiveShaderTool, kSaveAllShadersTool, kVerifyActiveShaderTool, kShaderTypeCombo } ) {
		EXPECT_TRUE( Enabled( id ) ) << id;
	}

	EXPECT_EQ( types->GetValue(), "HLSL_FS" );
	pane->GetNotebook()->SetSelection( static_cast<size_t>( pane->GetNotebook()->GetPageIndex( sharpen ) ) );
	EXPECT_EQ( types->GetValue(), "GLSL_VS" );
	EXPECT_STREQ( sharpen->GetCurrentLanguage()->name, "GLSL" );

	// Choosing a type in the combo box changes the active tab's shader.
	types->SetStringSelection( "HLSL_FS" );
	wxCommandEvent chosen( wxEVT_COMBOBOX, kShaderTypeCombo );
	chosen.SetString( "HLSL_FS" );
	types->GetEventHandler()->ProcessEvent( chosen );
	EXPECT_EQ( sharpen->GetShader()->GetShaderType(), VShaderObj::Type_HLSL_FS );
	EXPECT_STREQ( sharpen->GetCurrentLanguage()->name, "HLSL" );
	EXPECT_EQ( blur->GetShader()->GetShaderType(), VShaderObj::Type_HLSL_FS );

	// A new shader of the selected pack opens at once.
	Select( { "Other.shp" } );
	Command( kNewShader );
	VShaderEditor *made = pane->GetActiveTab();
	ASSERT_NE( made, nullptr );
	EXPECT_EQ( PageText( *pane->GetNotebook(), made ), "/data/Other.shp#New Shader" );
	Deliver();
	EXPECT_TRUE( tree->FindItemByPath( "Other.shp/New Shader", tree->GetRootItem() ).IsOk() );
}

TEST_F( ShaderPane, EditMenuOffersWhatTheSelectionAllows ) {
	struct Case {
		std::vector<const char *> selection;
		bool modifiedTab;
		std::vector<std::string> items;
	};
	const Case cases[] = {
		{ {}, false, { "-", "&New Shader Package", "-" } },
		{ { "Shaders" }, false, { "-", "&New Shader Package", "-" } },
		{ { "Shaders/Post.shp" }, false, { "-", "&Optimize Package", "&Delete Shader Package(off)", "-", "&New Shader", "-" } },
		{ { "Shaders/Post.shp/blur" }, false, { "-", "&Open Shader", "&Delete Shader", "-" } },
		{ { "Shaders/Post.shp/blur" }, true, { "-", "&Open Shader", "&Save Shader", "&Delete Shader", "-" } },
	};
	for ( const Case &c : cases ) {
		if ( c.modifiedTab ) {
			OpenFromTree( "Shaders/Post.shp/blur" )->AppendText( "x" );
		}
		Select( c.selection );
		EXPECT_EQ( EditMenu(), c.items ) << ( c.selection.empty() ? "nothing" : c.selection[0] ) << " " << c.modifiedTab;
	}
	// "&Save Shader" saves that tab.
	Command( kSaveShader );
	EXPECT_FALSE( pane->GetActiveTab()->IsUnsaved() );
}

TEST_F( ShaderPane, DeletingAsksAndWorldEventsCloseTabsAndFollowRenames ) {
	VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
	OpenFromTree( "Shaders/Post.shp/sharpen" );
	VShaderEditor *tone = OpenFromTree( "Other.shp/tone" );
	tone->AppendText( "unsaved" );
	Select( { "Shaders/Post.shp/blur", "Shaders/Post.shp/sharpen" } );

	answers.push_back( wxNO );
	Command( kDeleteShader );
	Deliver();
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "Are you sure you want to delete the selected shaders?" );
	EXPECT_EQ( boxes[0].caption, "Question!" );
	EXPECT_EQ( boxes[0].style & ( wxYES_NO | wxICON_QUESTION ), wxYES_NO | wxICON_QUESTION );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 3u );
	EXPECT_TRUE( Pack( "/data/Shaders/Post.shp" )->FindEntry( VString( "blur" ), VStrongRef<VATDataPackFile>() ).IsValid() );

	answers.push_back( wxYES );
	Command( kDeleteShader );
	Deliver();
	const VStrongRef<VShaderObjPack> post = Pack( "/data/Shaders/Post.shp" );
	EXPECT_FALSE( post->FindEntry( VString( "blur" ), VStrongRef<VATDataPackFile>() ).IsValid() );
	EXPECT_FALSE( post->FindEntry( VString( "sharpen" ), VStrongRef<VATDataPackFile>() ).IsValid() );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 1u );
	EXPECT_EQ( TreeTest::Shape( *tree, Item( "Shaders/Post.shp" ) ), "Post.shp" );

	// A renamed entry renames its tab.
	const VStrongRef<VShaderObjPack> other = Pack( "/data/Other.shp" );
	other->RenameEntry( other->FindEntry( VString( "tone" ), VStrongRef<VATDataPackFile>() ), VString( "grade" ) );
	Deliver();
	EXPECT_EQ( PageText( *pane->GetNotebook(), tone ), "*/data/Other.shp#grade" );
	EXPECT_TRUE( tree->FindItemByPath( "Other.shp/grade", tree->GetRootItem() ).IsOk() );

	// A pack read again from its file through the registry (a request that does not keep the
	// present object) is removed as it was and added as read: its tabs go, unsaved text and
	// all, without a question, and the tree shows the entries read from the file.
	EXPECT_EQ( world->LoadShaderObjPack( VString( "/data/Other.shp" ), 0, {} ).Get(), other.Get() );
	Deliver();
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 0u );
	EXPECT_EQ( TreeTest::Shape( *tree, Item( "Other.shp" ) ), "Other.shp{grade}" );
	EXPECT_EQ( boxes.size(), 2u );
	(void)blur;
}

TEST_F( ShaderPane, ClosingAnUnsavedTabAsksFirst ) {
	VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
	const auto closeRequest = [&]() {
		wxAuiNotebookEvent close( wxEVT_AUINOTEBOOK_PAGE_CLOSE, kShaderNotebook );
		close.SetSelection( pane->GetNotebook()->GetPageIndex( blur ) );
		close.SetEventObject( pane->GetNotebook() );
		pane->GetNotebook()->GetEventHandler()->ProcessEvent( close );
		return close.IsAllowed();
	};
	EXPECT_TRUE( closeRequest() ) << "nothing to ask";
	EXPECT_TRUE( boxes.empty() );

	blur->AppendText( "edit" );
	answers.push_back( wxCANCEL );
	EXPECT_FALSE( closeRequest() );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "Save changes to /data/Shaders/Post.shp#blur?" );
	EXPECT_EQ( boxes[0].caption, "Question!" );
	EXPECT_TRUE( blur->IsUnsaved() );

	answers.push_back( wxNO );
	EXPECT_TRUE( closeRequest() );
	EXPECT_TRUE( blur->IsUnsaved() ) << "No closes without saving";

	answers.push_back( wxYES );
	EXPECT_TRUE( closeRequest() );
	EXPECT_FALSE( blur->IsUnsaved() );
	EXPECT_EQ( Text( blur->GetShader()->GetSource() ), "// blur\nedit" );

	// Yes over a save that fails says so and keeps the tab.
	blur->AppendText( "more" );
	Pack( "/data/Shaders/Post.shp" )->RemoveEntry( blur->GetShader()->GetEntry() );
	answers.push_back( wxYES );
	answers.push_back( wxOK );
	EXPECT_FALSE( closeRequest() );
	EXPECT_EQ( boxes.back().message, "Failed to save shader blur into the pack /data/Shaders/Post.shp!" );
	EXPECT_TRUE( blur->IsUnsaved() );
}

// A pack file made read-only while its pack is open (the open stream would still write it), or
// a pack on a full disk (which refuses the bytes only once the save hands them over): no save,
// new shader, deletion, rename or compaction reaches the file. Each says why in a box and a
// record; the tab keeps its unsaved mark and the tree keeps what the file holds.
// A shader whose entry holds a chunk its read passed over (its source under an id of a newer
// version) opens without it and says so; a save over the entry asks first, by Save as by Save
// All: No writes nothing and keeps the tab unsaved, Yes saves, and the next save asks nothing.
TEST_F( ShaderPane, ASaveOverAnEntryWithAChunkTheEditorCannotReadAsksFirst ) {
	const std::filesystem::path file = root / "data" / "Shaders" / "Post.shp";
	notebook->DeletePage( static_cast<size_t>( notebook->GetPageIndex( pane ) ) );
	pane = nullptr;
	tree = nullptr;
	const VStrongRef<VShaderObjFile> entry = Entry( "/data/Shaders/Post.shp", "blur" );
	const uint64_t at = entry->GetDataOffset(), size = entry->GetDataSize();
	packs.clear();
	Deliver();
	std::string bytes = FileBytes( file );
	const size_t source = EditorTest::ChunkHeadIn( bytes, at, at + size, 2 );
	ASSERT_NE( source, std::string::npos );
	EditorTest::ComplementChunkId( bytes, source );
	std::ofstream( file, std::ios::binary | std::ios::trunc ) << bytes;
	packs.push_back( Pack( "/data/Shaders/Post.shp" ) );
	ASSERT_TRUE( packs.back().IsValid() );
	pane = new VShaderEditorPane( wxWeakRef<VEditorWnd>(), world, notebook );
	tree = pane->GetTree();
	tree->ExpandAll();
	AppTest::TakeLog();

	VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
	ASSERT_NE( blur, nullptr );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Entry blur of pack /data/Shaders/Post.shp holds chunks this build does not read "
													  "whole (1, the first at offset " +
														  std::to_string( source ) + ")" ),
		1u );
	blur->AppendText( "edit" );
	const std::string question =
		"Shader blur in the pack /data/Shaders/Post.shp holds parts this editor cannot read; saving over it drops them. Save over it?";
	answers.assign( { wxNO, wxNO } );
	Command( kSaveActiveShader );
	Command( kSaveAllShadersTool );
	Deliver();
	ASSERT_EQ( boxes.size(), 2u );
	EXPECT_EQ( boxes[0].message, question );
	EXPECT_EQ( boxes[1].message, question );
	EXPECT_EQ( FileBytes( file ), bytes );
	EXPECT_TRUE( blur->IsUnsaved() );

	boxes.clear();
	answers.push_back( wxYES );
	Command( kSaveActiveShader );
	Deliver();
	EXPECT_EQ( boxes.size(), 1u );
	EXPECT_FALSE( blur->IsUnsaved() );
	EXPECT_NE( FileBytes( file ), bytes );
	boxes.clear();
	blur->AppendText( "more" );
	Command( kSaveActiveShader );
	EXPECT_TRUE( boxes.empty() );
	EXPECT_FALSE( blur->IsUnsaved() );
}

// Two tabs of one pack hold unsaved text; another program deletes or rewrites the first one's
// shader; the second tab is saved, Yes to the merge. The first tab stays open with its text and
// counts as unsaved (the merge kept its entry), and its own save asks about it by name: No
// writes nothing, Yes writes the tab's text into the pack.
TEST_F( ShaderPane, AnotherProgramsChangeToATabWithUnsavedTextIsAskedAboutAtThatTabsSave ) {
	struct Case {
		const char *name;
		std::function<void( const VStrongRef<VShaderObjPack> & )> change;
		const char *asked;
	};
	const Case cases[] = {
		{ "deleted there",
			[]( const VStrongRef<VShaderObjPack> &other ) {
				EXPECT_TRUE( other->RemoveEntry( other->FindEntry( VString( "blur" ), VStrongRef<VATDataPackFile>() ) ) );
			},
			"Shader blur in the pack /data/Shaders/Post.shp is no longer in the pack (renamed or deleted by the other program). Save it "
			"again?" },
		{ "renamed there",
			[]( const VStrongRef<VShaderObjPack> &other ) {
				EXPECT_EQ( Text( other->RenameEntry( other->FindEntry( VString( "blur" ), VStrongRef<VATDataPackFile>() ),
							   VString( "blurred" ) ) ),
					"blurred" );
			},
			"Shader blur in the pack /data/Shaders/Post.shp is no longer in the pack (renamed or deleted by the other program). Save it "
			"again?" },
		{ "rewritten there",
			[]( const VStrongRef<VShaderObjPack> &other ) {
				const VStrongRef<VShaderObj> theirs(
					other->FindEntry( VString( "blur" ), VStrongRef<VATDataPackFile>() )->GetObject() );
				ASSERT_TRUE( theirs.IsValid() );
				theirs->SetSource( VString( "// theirs, a longer source than ours\n" ) );
				EXPECT_TRUE( theirs->SaveToPack() );
			},
			"Shader blur in the pack /data/Shaders/Post.shp was changed by the other program too. Save over it?" },
	};
	const std::filesystem::path file = root / "data" / "Shaders" / "Post.shp";
	const std::string original = FileBytes( file );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::ofstream( file, std::ios::binary | std::ios::trunc ) << original;
		ASSERT_EQ( world->LoadShaderObjPack( VString( "/data/Shaders/Post.shp" ), 0, {} ).Get(), packs[0].Get() );
		Deliver();
		tree->ExpandAll();
		VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
		ASSERT_NE( blur, nullptr );
		blur->AppendText( "ours" );
		VShaderEditor *sharpen = OpenFromTree( "Shaders/Post.shp/sharpen" );
		ASSERT_NE( sharpen, nullptr );
		sharpen->AppendText( "saved" );
		{
			// The other program: a world of its own on the same root.
			const VStrongRef<VWorld> elsewhere( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), {} ) );
			const VStrongRef<VShaderObjPack> other = elsewhere->LoadShaderObjPack( VString( "/data/Shaders/Post.shp" ), 0, {} );
			ASSERT_TRUE( other.IsValid() );
			c.change( other );
			other->Close();
			elsewhere->ClearQueues();
		}
		std::filesystem::last_write_time( file, std::filesystem::last_write_time( file ) + std::chrono::seconds( 2 ) );

		boxes.clear();
		answers.assign( { wxYES } );
		Command( kSaveActiveShader );
		Deliver();
		ASSERT_EQ( boxes.size(), 1u );
		EXPECT_FALSE( sharpen->IsUnsaved() );
		ASSERT_NE( pane->GetNotebook()->GetPageIndex( blur ), wxNOT_FOUND ) << "the merge closed a tab with unsaved text";
		EXPECT_TRUE( blur->IsUnsaved() );
		EXPECT_EQ( blur->GetText().utf8_string(), "// blur\nours" );
		EXPECT_FALSE( pane->IsSaved() );
		const std::string merged = FileBytes( file );

		pane->GetNotebook()->SetSelection( static_cast<size_t>( pane->GetNotebook()->GetPageIndex( blur ) ) );
		for ( const int answer : { wxNO, wxYES } ) {
			boxes.clear();
			answers.assign( { answer } );
			Command( kSaveActiveShader );
			Deliver();
			ASSERT_EQ( boxes.size(), 1u );
			EXPECT_EQ( boxes[0].message, c.asked );
			EXPECT_EQ( blur->IsUnsaved(), answer == wxNO );
			if ( answer == wxNO ) {
				EXPECT_EQ( FileBytes( file ), merged ) << "the No wrote";
			}
		}
		EXPECT_TRUE( pane->IsSaved() );
		EXPECT_NE( FileBytes( file ), merged );
		const VStrongRef<VWorld> reader( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), {} ) );
		const VStrongRef<VShaderObjPack> written = reader->LoadShaderObjPack( VString( "/data/Shaders/Post.shp" ), 0, {} );
		ASSERT_TRUE( written.IsValid() );
		for ( const auto &[name, source] : { std::pair{ "blur", "// blur\nours" }, std::pair{ "sharpen", "// sharpen\nsaved" } } ) {
			const VStrongRef<VATDataPackFile> entry = written->FindEntry( VString( name ), VStrongRef<VATDataPackFile>() );
			ASSERT_TRUE( entry.IsValid() ) << name;
			EXPECT_EQ( Text( VStrongRef<VShaderObj>( entry->GetObject() )->GetSource() ), source ) << name;
		}
		written->Close();
		reader->ClearQueues();
		for ( VShaderEditor *tab : { blur, sharpen } ) {
			pane->GetNotebook()->DeletePage( static_cast<size_t>( pane->GetNotebook()->GetPageIndex( tab ) ) );
		}
	}
}

TEST_F( ShaderPane, APackMadeReadOnlyWhileOpenIsNotWrittenAndEachRefusalSaysWhy ) {
	struct Case {
		const char *name;
		bool fullDisk; // else made read-only
		std::string why, saveWhy;
	};
	const Case cases[] = {
		{ "on a full disk", true, " in the pack /data/Shaders/Post.shp: File too large!",
			" into the pack /data/Shaders/Post.shp: File too large!" },
		{ "made read-only while open", false, ": the pack /data/Shaders/Post.shp is read-only!",
			": the pack /data/Shaders/Post.shp is read-only!" },
	};
	VShaderEditor *blur = OpenFromTree( "Shaders/Post.shp/blur" );
	ASSERT_NE( blur, nullptr );
	const std::filesystem::path file = root / "data" / "Shaders" / "Post.shp";
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		if ( !c.fullDisk )
			std::filesystem::permissions( file, std::filesystem::perms( 0444 ) );
		const std::filesystem::perms mode = std::filesystem::status( file ).permissions();
		const std::string bytes = FileBytes( file );
		blur->AppendText( "edit" );
		const auto marked = [&] { return PageText( *pane->GetNotebook(), blur ) == "*/data/Shaders/Post.shp#blur"; };
		ASSERT_TRUE( AppTest::PumpUntil( marked, std::chrono::seconds( 5 ) ) ) << "the edit did not mark the tab";
		AppTest::TakeLog();
		boxes.clear();

		std::optional<VGE::Test::FileSizeLimit> full;
		if ( c.fullDisk )
			ASSERT_TRUE( full.emplace( bytes.size() ).IsSet() );
		const std::vector<std::string> expected = AskEveryWrite( "Shaders/Post.shp", true, c.saveWhy, c.why );
		full.reset();

		ExpectRefusalsShownAndRecorded( expected, kDeleteQuestion );
		Pump(); // the tab's idle work follows its saved state
		EXPECT_TRUE( marked() );
		EXPECT_TRUE( blur->IsUnsaved() );
		// the refused new shader is neither shown nor left in the pack for a later save to write
		EXPECT_EQ( TreeTest::Shape( *tree, Item( "Shaders/Post.shp" ) ), "Post.shp{blur,sharpen}" );
		EXPECT_FALSE( Entry( "/data/Shaders/Post.shp", "New Shader" ).IsValid() );
		EXPECT_EQ( FileBytes( file ), bytes );
		EXPECT_EQ( std::filesystem::status( file ).permissions(), mode );
		EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
	}
	std::filesystem::permissions( file, std::filesystem::perms( 0644 ) );
}

// A pack whose directory is damaged (its root list ended by a byte other than 0x00) lists the
// shaders read before the damage, and they open in tabs, but it takes no write over what it
// could not read: a save, Save All, a new shader, a deletion, a rename and Optimize each say why
// in a box and a record, the tab keeps its mark, the tree what the file holds, and the file
// every byte.
TEST_F( ShaderPane, ADamagedPackShowsWhatItReadAndRefusesEveryWrite ) {
	const std::filesystem::path file = root / "data" / "Shaders" / "Worn.shp";
	std::string bytes = FileBytes( root / "data" / "Shaders" / "Post.shp" );
	ASSERT_EQ( bytes.back(), '\0' ) << "the root list ends the file";
	bytes.back() = '\x02';
	std::ofstream( file, std::ios::binary ).write( bytes.data(), std::streamsize( bytes.size() ) );
	const VStrongRef<VShaderObjPack> worn = Pack( "/data/Shaders/Worn.shp" );
	ASSERT_TRUE( worn.IsValid() );
	ASSERT_TRUE( worn->IsDamaged() );
	Deliver();
	tree->ExpandAll();
	EXPECT_EQ( TreeTest::Shape( *tree, Item( "Shaders/Worn.shp" ) ), "Worn.shp{blur,sharpen}" );
	VShaderEditor *blur = OpenFromTree( "Shaders/Worn.shp/blur" );
	ASSERT_NE( blur, nullptr );
	blur->AppendText( "edit" );
	const auto marked = [&] { return PageText( *pane->GetNotebook(), blur ) == "*/data/Shaders/Worn.shp#blur"; };
	ASSERT_TRUE( AppTest::PumpUntil( marked, std::chrono::seconds( 5 ) ) ) << "the edit did not mark the tab";
	AppTest::TakeLog();
	boxes.clear();

	const std::string why = ": the pack /data/Shaders/Worn.shp is damaged (a list of its directory ends with the byte 0x02 at offset " +
							std::to_string( bytes.size() - 1 ) + "), and nothing is written over it!";
	ExpectRefusalsShownAndRecorded( AskEveryWrite( "Shaders/Worn.shp", true, why, why ), kDeleteQuestion );
	Pump(); // the tab's idle work follows its saved state
	EXPECT_TRUE( marked() );
	EXPECT_TRUE( blur->IsUnsaved() );
	EXPECT_EQ( TreeTest::Shape( *tree, Item( "Shaders/Worn.shp" ) ), "Worn.shp{blur,sharpen}" );
	EXPECT_EQ( FileBytes( file ), bytes );
	EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
}

TEST_F( ShaderPane, VerifyCompilesWhatTheTabShows ) {
	OpenFromTree( "Shaders/Post.shp/blur" );
	answers.assign( { wxOK, wxOK, wxOK, wxOK } );
	Command( kVerifyActiveShader );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "No context created to verify shader!" );
	EXPECT_EQ( boxes[0].caption, "Message" );

	MakeContext();
	renderer->compiler.answer = []( const std::string &source, std::string &messages ) {
		const bool broken = source.find( "broken" ) != std::string::npos;
		messages = broken ? "blur(3,1): error X3000: syntax error" : "";
		return !broken;
	};
	VShaderEditor *blur = pane->GetActiveTab();
	blur->AppendText( "broken" );
	Command( kVerifyActiveShader );
	ASSERT_EQ( boxes.size(), 2u );
	EXPECT_EQ( boxes[1].message, "blur(3,1): error X3000: syntax error" );
	EXPECT_EQ( renderer->compiler.sources.back(), "// blur\nbroken" );
	// The saved shader is not touched: its source and type stay what the pack holds.
	EXPECT_EQ( Text( blur->GetShader()->GetSource() ), "// blur\n" );
	EXPECT_TRUE( blur->IsModified() );

	blur->Undo();
	Command( kVerifyActiveShader );
	ASSERT_EQ( boxes.size(), 3u );
	EXPECT_EQ( boxes[2].message, "Shader compiled without errors." );

	// A GLSL stage has no compiler here.
	VShaderEditor *sharpen = OpenFromTree( "Shaders/Post.shp/sharpen" );
	Command( kVerifyActiveShader );
	ASSERT_EQ( boxes.size(), 4u );
	EXPECT_EQ( boxes[3].message, "Shader type GLSL_VS could not be verified." );
	EXPECT_EQ( renderer->compiler.sources.size(), 2u );
	(void)sharpen;
}

TEST_F( ShaderPane, NewPackPicksAFileBelowTheDataFolder ) {
	std::vector<std::string> folders;
	std::string chosen;
	SetFileAnswerer( [&]( wxFileDialog &dialog, wxString &path ) {
		folders.push_back( dialog.GetDirectory().utf8_string() );
		if ( chosen.empty() ) {
			return static_cast<int>( wxID_CANCEL );
		}
		path = wxString::FromUTF8( chosen );
		return static_cast<int>( wxID_OK );
	} );
	Select( { "Shaders" } );
	Command( kNewShaderPack );
	EXPECT_EQ( folders.back(), ( root / "data" / "Shaders" ).string() + "/" );
	EXPECT_TRUE( boxes.empty() );

	chosen = ( root / "outside.shp" ).string();
	answers.push_back( wxOK );
	Command( kNewShaderPack );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "File is required to be in the DATA directory (" + ( root / "data" / "Shaders" ).string() + "/)!" );
	EXPECT_FALSE( std::filesystem::exists( root / "outside.shp" ) );

	// A pack the world has open is not made again over itself.
	tree->UnselectAll();
	chosen = ( root / "data" / "Other.shp" ).string();
	const uintmax_t size = std::filesystem::file_size( root / "data" / "Other.shp" );
	answers.push_back( wxOK );
	Command( kNewShaderPack );
	ASSERT_EQ( boxes.size(), 2u );
	EXPECT_EQ( boxes[1].message, "Failed to create a new shader pack." );
	EXPECT_EQ( std::filesystem::file_size( root / "data" / "Other.shp" ), size );
	EXPECT_TRUE( Pack( "/data/Other.shp" )->FindEntry( VString( "tone" ), VStrongRef<VATDataPackFile>() ).IsValid() );

	chosen = ( root / "data" / "Shaders" / "Fresh.shp" ).string();
	Command( kNewShaderPack );
	EXPECT_TRUE( std::filesystem::exists( root / "data" / "Shaders" / "Fresh.shp" ) );
	Deliver();
	EXPECT_TRUE( tree->FindItemByPath( "Shaders/Fresh.shp", tree->GetRootItem() ).IsOk() );
	EXPECT_EQ( boxes.size(), 2u );

	// A pack file the system refuses is not made, and the box says why.
	ExpectNewPacksRefusedWithTheReason( "shader", "VShaderEditorPane::OnNewShaderPack", "Shaders", "shp",
		[&]( const std::filesystem::path &file ) {
		chosen = file.string();
		Command( kNewShaderPack );
	} );
}

} // namespace
} // namespace VGE::TextTest
