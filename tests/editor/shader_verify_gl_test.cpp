// The shader pane's Verify through the real renderer on the GL stack: the HLSL compiler's own
// messages for a broken pixel shader, and the success text for a sound one.
#include "text_pane_fixture.h"

#include "app/vbackendtables.h"
#include "common/strictskip.h"
#include "editor/shell/veditorids.h"
#include "editor/text/vshadereditorpane.h"
#include "engine/render/vrenderer.h"
#include "engine/resource/vshaderobjpack.h"

namespace VGE::TextTest {
namespace {

class ShaderVerifyGl : public TextFixture {
protected:
	void SetUp() override {
		TextFixture::SetUp();
		const VRendererEntry &entry = GetRendererTable()[0];
		if ( !entry.test() ) {
			VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
		}
		renderer = VStrongRef<VRenderer>( entry.create( false ) );
		ASSERT_TRUE( renderer.IsValid() );
		world.Reset( new VWorld( VString( root.string().c_str() ), renderer, {} ) );
		frame->Show();
		surface = new wxWindow( frame, wxID_ANY, wxPoint( 0, 0 ), wxSize( 64, 64 ) );
		context = renderer->CreateRenderingContext( static_cast<wxWindow *>( surface ), VWeakRef<VWorld>( world ) );
		ASSERT_TRUE( context.IsValid() );
		pack = world->CreateShaderObjPack( VString( "/data/Ps.shp" ), LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( pack.IsValid() );
		const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( VString( "tint" ), VStrongRef<VATDataPackVFile>() ) );
		shader->SetShaderType( VShaderObj::Type_HLSL_FS );
		ASSERT_TRUE( pack->Save() );
		Deliver();
		pane = new VShaderEditorPane( wxWeakRef<VEditorWnd>(), world, notebook );
		pane->OpenShaderFileTab( VStrongRef<VShaderObjFile>( shader->GetEntry() ) );
		ASSERT_NE( pane->GetActiveTab(), nullptr );
	}
	void TearDown() override {
		pack.Release();
		if ( context.IsValid() ) {
			renderer->ReleaseRenderingContext( context );
			context.Release();
		}
		TextFixture::TearDown();
		renderer.Release();
	}
	std::string Verify( const char *source ) {
		pane->GetActiveTab()->SetText( source );
		answers.push_back( wxOK );
		wxCommandEvent verify( wxEVT_MENU, VEditorId::kVerifyActiveShader );
		pane->GetEventHandler()->ProcessEvent( verify );
		return boxes.empty() ? std::string() : boxes.back().message;
	}
	// The test world has no worker threads: the steps that the renderer queued run here.
	void RunQueuedWork() {
		for ( int pass = 0; pass < 8; ++pass ) {
			while ( world->RunWorkerTask() ) {
			}
			world->RunMainTasks();
		}
	}

	VStrongRef<VRenderer> renderer;
	VRenderer::ContextRef context;
	wxWindow *surface = nullptr;
	VStrongRef<VShaderObjPack> pack;
	VShaderEditorPane *pane = nullptr;
};

TEST_F( ShaderVerifyGl, ShowsTheCompilersMessagesOrSuccess ) {
	const std::string broken = Verify( "float4 main() : SV_Target\n{\n\treturn float4(1, 0, 0, 1)\n}\n" );
	// The compiler's line: where the missing ';' was noticed, and what it expected.
	EXPECT_NE( broken.find( "(4,1): error" ), std::string::npos ) << broken;
	EXPECT_NE( broken.find( "';'" ), std::string::npos ) << broken;
	EXPECT_EQ( Verify( "float4 main() : SV_Target\n{\n\treturn float4(1, 0, 0, 1);\n}\n" ), "Shader compiled without errors." );
	// Nothing was saved: the shader keeps the empty text the pack holds.
	EXPECT_EQ( Text( pane->GetActiveTab()->GetShader()->GetSource() ), "" );
}

// The check compiles the tab's text once, on its own: nothing of it is handed to the views to be
// registered, where a worker would compile it again (on the editor's workers, seen before the
// text was even in place) and log a broken text as a failed shader without a name.
TEST_F( ShaderVerifyGl, VerifyingQueuesNoWorkAndLogsNoError ) {
	RunQueuedWork();
	Records( 0 ); // what the set-up's own shader logged
	const std::string broken = Verify( "float4 main() : SV_Target\n{\n\treturn float4(1, 0, 0, 1)\n}\n" );
	EXPECT_NE( broken.find( "error" ), std::string::npos ) << broken;
	EXPECT_EQ( world->GetWorkerTaskCount(), 0u );
	RunQueuedWork();
	for ( const AppTest::LogLine &line : Records( 3 ) ) {
		ADD_FAILURE() << "level-3 line after Verify: " << line.text;
	}
}

} // namespace
} // namespace VGE::TextTest
