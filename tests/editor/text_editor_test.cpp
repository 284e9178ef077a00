// The styled text control under the text tabs, and the shader and script tabs on it: languages
// and colouring, folding and indentation through real input, the load and language switch that
// keep the user's state, and the tabs' captions, saves and type changes.
#include "text_pane_fixture.h"

#include <wx/uiaction.h>

#include "editor/text/vscripteditor.h"
#include "editor/text/vshadereditor.h"
#include "editor/text/vstceditor.h"
#include "engine/resource/vshaderobjpack.h"

namespace VGE::TextTest {
namespace {

using StcEditor = TextFixture;

// Looks up the first whole-word, case-sensitive match and returns the style of its first
// character. Styling is done lazily, so callers run Colourise( 0, -1 ) first. A missing word fails
// the test here without stopping it, and the -1 then matches no real style.
int StyleOf( wxStyledTextCtrl &control, const char *word ) {
	const int at = control.FindText( 0, control.GetLength(), word, wxSTC_FIND_MATCHCASE | wxSTC_FIND_WHOLEWORD );
	EXPECT_NE( at, wxNOT_FOUND ) << word;
	return at == wxNOT_FOUND ? -1 : control.GetStyleAt( at );
}

TEST_F( StcEditor, LanguagesColourTheirOwnKeywordsAndUnknownNamesOnlyResetStyles ) {
	VStcEditor *editor = new VStcEditor( "NONE", notebook );
	// One text tells the two keyword lists apart: "uniform" is a keyword only under GLSL,
	// "cbuffer" only under HLSL.
	editor->LoadText( "HLSL", "uniform float4 colour;\ncbuffer Frame { float4x4 world; };\n" );
	editor->Colourise( 0, -1 );
	EXPECT_EQ( StyleOf( *editor, "uniform" ), wxSTC_C_IDENTIFIER );
	EXPECT_EQ( StyleOf( *editor, "cbuffer" ), wxSTC_C_WORD );
	EXPECT_EQ( StyleOf( *editor, "float4x4" ), wxSTC_C_WORD );
	EXPECT_TRUE( editor->StyleGetBold( wxSTC_C_WORD ) );
	EXPECT_EQ( editor->StyleGetForeground( wxSTC_C_COMMENT ), wxTheColourDatabase->Find( "FOREST GREEN" ) );

	// The caret, the selection and the unmodified state survive both switches.
	editor->SetSelection( 3, 9 );
	// The text was loaded as HLSL, so each pass is a real switch, there and back and there again.
	// Colourise has to follow each one before the styles are read.
	for ( const char *language : { "GLSL", "HLSL", "GLSL" } ) {
		editor->ReapplyLanguage( language );
		editor->Colourise( 0, -1 );
		const bool glsl = std::string( language ) == "GLSL";
		EXPECT_EQ( StyleOf( *editor, "uniform" ), glsl ? wxSTC_C_WORD : wxSTC_C_IDENTIFIER ) << language;
		EXPECT_EQ( StyleOf( *editor, "cbuffer" ), glsl ? wxSTC_C_IDENTIFIER : wxSTC_C_WORD ) << language;
		EXPECT_EQ( editor->GetSelectionStart(), 3 );
		EXPECT_EQ( editor->GetSelectionEnd(), 9 );
		// SetSelection( 3, 9 ) puts the anchor at 3 and the caret at 9, so a reversed selection
		// would show here.
		EXPECT_EQ( editor->GetCurrentPos(), 9 );
		EXPECT_FALSE( editor->IsModified() );
		EXPECT_FALSE( editor->CanUndo() ) << "a language switch is no edit";
	}
	// A modified document stays modified, and its edit stays undoable.
	editor->InsertText( 0, "x" );
	editor->ReapplyLanguage( "HLSL" );
	EXPECT_TRUE( editor->IsModified() );
	EXPECT_TRUE( editor->CanUndo() );
	// A single undo must reach the loaded text again. That works only if the language switch added
	// no undo step of its own after the inserted "x".
	editor->Undo();
	EXPECT_FALSE( editor->IsModified() );

	// A name in another letter case is no row: styles reset, lexer and language kept.
	EXPECT_FALSE( editor->ApplyLanguage( "hlsl" ) );
	EXPECT_EQ( editor->GetLexer(), wxSTC_LEX_CPP );
	EXPECT_STREQ( editor->GetCurrentLanguage()->name, "HLSL" );
	EXPECT_FALSE( editor->StyleGetBold( wxSTC_C_WORD ) );
	EXPECT_EQ( editor->StyleGetForeground( wxSTC_C_COMMENT ), editor->StyleGetForeground( wxSTC_STYLE_DEFAULT ) );
	// "NONE" is a row of its own, so unlike an unknown name it succeeds and also replaces the
	// lexer.
	EXPECT_TRUE( editor->ApplyLanguage( "NONE" ) );
	EXPECT_EQ( editor->GetLexer(), wxSTC_LEX_NULL );
}

TEST_F( StcEditor, LoadingIsNotUndoneAndTheMarginsTakeTheirWidthsWithTheFirstLanguage ) {
	VStcEditor *editor = new VStcEditor( "NONE", notebook );
	EXPECT_EQ( editor->GetMarginWidth( 0 ), 33 );
	EXPECT_EQ( editor->GetMarginWidth( 1 ), 0 );
	EXPECT_EQ( editor->GetMarginWidth( 2 ), 16 );
	// The control reports clicks only for a margin marked as sensitive; without this, folding by
	// mouse gets no event.
	EXPECT_TRUE( editor->GetMarginSensitive( 2 ) );
	// Measured with the control's own line number style, so the expected width holds for whatever
	// font the platform picks. Margin 0 keeps its 33 pixels until the first language is applied.
	const int numbers = editor->TextWidth( wxSTC_STYLE_LINENUMBER, "_999999" );
	EXPECT_EQ( editor->GetLineNumberMarginWidth(), numbers );

	editor->LoadText( "GLSL", "void main() {}\n" );
	EXPECT_EQ( editor->GetMarginWidth( 0 ), numbers );
	EXPECT_EQ( editor->GetWrapMode(), wxSTC_WRAP_NONE );
	EXPECT_EQ( editor->GetEdgeColumn(), 80 );
	EXPECT_TRUE( editor->GetUseTabs() );
	EXPECT_EQ( editor->GetTabWidth(), 4 );

	// Ctrl+Z right after a load changes nothing: the tab never empties under the user.
	editor->LoadText( "GLSL", "second\n" );
	// With an undo history that survived the load, this would bring back the first text or an
	// empty one.
	editor->Undo();
	EXPECT_EQ( editor->GetText(), "second\n" );
	EXPECT_FALSE( editor->IsModified() );
	EXPECT_FALSE( editor->CanUndo() );
}

TEST_F( StcEditor, EnterIndentsTheNewLineLikeThePreviousOne ) {
	VStcEditor *editor = new VStcEditor( "NONE", notebook );
	notebook->AddPage( editor, "text", true );
	Focus( editor );
	wxUIActionSimulator user;
	struct Case {
		const char *text;
		int indentation; // columns of the new line
	};
	// A tab counts 4 columns: two tabs give 8, one gives 4. The unindented text comes after the
	// deepest one, so an indentation carried over from the previous case would show.
	for ( const Case &c : { Case{ "\t\tfoo", 8 }, Case{ "foo", 0 }, Case{ "\tfoo", 4 } } ) {
		editor->LoadText( "HLSL", c.text );
		// Enter has to come after the last character; anywhere else it would split the line and
		// move text into the new one.
		editor->DocumentEnd();
		user.Char( WXK_RETURN );
		AppTest::PumpUntil( [&] { return editor->GetLineCount() == 2; }, std::chrono::seconds( 5 ) );
		// The line count changes with the line break itself; this extra round lets whatever
		// follows it finish before the indentation is read.
		Pump();
		ASSERT_EQ( editor->GetLineCount(), 2 ) << c.text;
		EXPECT_EQ( editor->GetLineIndentation( 1 ), c.indentation ) << c.text;
		EXPECT_EQ( editor->GetCurrentPos(), editor->GetLineIndentPosition( 1 ) ) << c.text;
		// The columns alone could also be made of spaces. This demands tabs and nothing else: 8 /
		// 4 = 2 of them.
		EXPECT_EQ( editor->GetLine( 1 ), wxString( c.indentation / 4, '\t' ) ) << c.text;
	}
}

TEST_F( StcEditor, ClicksInTheFoldingMarginToggleOnlyHeaderLines ) {
	VStcEditor *editor = new VStcEditor( "NONE", notebook );
	notebook->AddPage( editor, "text", true );
	editor->LoadText( "HLSL", "float4 main() : SV_Target\n{\n\tfloat4 c = 1;\n\treturn c;\n}\n" );
	// Fold levels come from the lexer, so the search for a header line below finds nothing until
	// the text is styled.
	editor->Colourise( 0, -1 );
	Focus( editor );
	int header = -1;
	for ( int line = 0; line < editor->GetLineCount() && header < 0; ++line ) {
		header = ( editor->GetFoldLevel( line ) & wxSTC_FOLDLEVELHEADERFLAG ) != 0 ? line : -1;
	}
	ASSERT_GE( header, 0 );
	// The line under the header serves twice: its visibility shows whether the fold is closed, and
	// it is the line where a click must do nothing.
	const int plain = header + 1;
	ASSERT_EQ( editor->GetFoldLevel( plain ) & wxSTC_FOLDLEVELHEADERFLAG, 0 );

	wxUIActionSimulator mouse;
	// Clicks the middle of a margin at the height of a line. The x is the widths of the margins to
	// the left plus half of its own: widths of 33, 0 and 16 put margin 2 at 33 + 0 + 8 = 41. The
	// simulator moves the real pointer, hence the screen coordinates, and the move is pumped
	// before the click.
	const auto click = [&]( int margin, int line ) {
		int x = 0;
		for ( int m = 0; m < margin; ++m ) {
			x += editor->GetMarginWidth( m );
		}
		x += editor->GetMarginWidth( margin ) / 2;
		const int y = editor->PointFromPosition( editor->PositionFromLine( line ) ).y + editor->TextHeight( line ) / 2;
		mouse.MouseMove( editor->ClientToScreen( wxPoint( x, y ) ) );
		Pump();
		mouse.MouseClick();
		Pump();
	};
	click( 2, header );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return !editor->GetFoldExpanded( header ); }, std::chrono::seconds( 5 ) ) );
	EXPECT_FALSE( editor->GetLineVisible( plain ) );
	click( 2, header );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return editor->GetFoldExpanded( header ); }, std::chrono::seconds( 5 ) ) );
	EXPECT_TRUE( editor->GetLineVisible( plain ) );

	// Beside a line that is no header, or in the number margin, nothing folds.
	click( 2, plain );
	click( 0, header );
	// There is no condition to wait for when nothing should happen, so the events are only given
	// another chance to arrive.
	Pump();
	EXPECT_TRUE( editor->GetFoldExpanded( header ) );
	EXPECT_TRUE( editor->GetLineVisible( plain ) );
	// The divider margin is 0 pixels wide: a click event there is ignored too.
	wxStyledTextEvent divider( wxEVT_STC_MARGINCLICK, editor->GetId() );
	// The mouse cannot hit a margin without width, so the event is built by hand. It names the
	// header line, which leaves the margin number as the only reason to ignore it.
	divider.SetEventObject( editor );
	divider.SetMargin( 1 );
	divider.SetPosition( editor->PositionFromLine( header ) );
	editor->ProcessWindowEvent( divider );
	EXPECT_TRUE( editor->GetFoldExpanded( header ) );
}

// ---------------------------------------------------------------------------------------------
// The shader tab

class ShaderTab : public TextFixture {
protected:
	void SetUp() override {
		TextFixture::SetUp();
		std::filesystem::create_directories( root / "data" / "Shaders" );
		pack = world->CreateShaderObjPack( VString( "/data/Shaders/Post.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		shader = VStrongRef<VShaderObj>( pack->CreateEntryObject( VString( "blur" ), VStrongRef<VATDataPackVFile>() ) );
		ASSERT_TRUE( shader.IsValid() );
		shader->SetShaderType( VShaderObj::Type_HLSL_FS );
		shader->SetSource( VString( "float4 main() : SV_Target { return 0; }\n" ) );
		// Stored() reads from the entry, so type and source must be in the pack before a test
		// compares against it.
		ASSERT_TRUE( shader->SaveToPack() );
	}
	// The references are dropped before the base fixture tears down, since the pack was created
	// through its world.
	void TearDown() override {
		shader.Release();
		pack.Release();
		TextFixture::TearDown();
	}
	// The tab works on the very object passed in, not on a copy: a type set through the tab is
	// visible in the test's shader. The notebook is the tab's parent and owns it.
	VShaderEditor *Open( const VStrongRef<VShaderObj> &which ) {
		VShaderEditor *tab = new VShaderEditor( VStrongRef<VShaderObjFile>( which->GetEntry() ), which, wxString(), notebook );
		notebook->AddPage( tab, tab->GetCaption(), true );
		return tab;
	}
	// The shader as its pack holds it, read into a fresh object.
	VStrongRef<VShaderObj> Stored() {
		// A fresh object shows only what was saved; the test's own shader would also show changes
		// that never reached the pack.
		const VStrongRef<VShaderObj> copy(
			new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		EXPECT_TRUE( shader->GetEntry()->LoadData( VStrongRef<VATDataPackVFile>( copy ) ) );
		return copy;
	}

	VStrongRef<VShaderObjPack> pack;
	VStrongRef<VShaderObj> shader;
};

TEST_F( ShaderTab, CaptionStarFollowsKeystrokesSavesAndUndo ) {
	VShaderEditor *tab = Open( shader );
	const std::string caption = "/data/Shaders/Post.shp#blur";
	EXPECT_EQ( PageText( *notebook, tab ), caption );
	EXPECT_EQ( tab->GetText(), "float4 main() : SV_Target { return 0; }\n" );
	Focus( tab );
	wxUIActionSimulator user;
	user.Char( 'q' );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return tab->IsModified(); }, std::chrono::seconds( 5 ) ) );
	// The caption is brought up to date in idle time, so each check of the page text needs this
	// step after a change.
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "*" + caption );

	ASSERT_TRUE( tab->Save() );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), caption );
	EXPECT_EQ( Text( Stored()->GetSource() ), tab->GetText().utf8_string() );
	EXPECT_EQ( Stored()->GetShaderType(), VShaderObj::Type_HLSL_FS );

	// Undoing back to the save point takes the star away again.
	user.Char( 'w' );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return tab->IsModified(); }, std::chrono::seconds( 5 ) ) );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "*" + caption );
	// The undo must take back the 'w' alone. Removing the saved 'q' as well would go past the save
	// point, and the star would stay.
	tab->Undo();
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), caption );

	// A pack that cannot take the entry any more: the text stays unsaved.
	tab->AppendText( "// more" );
	// Without its entry the save has nowhere to go. The failure shows only in the return value and
	// the star, with no message box.
	pack->RemoveEntry( shader->GetEntry() );
	EXPECT_FALSE( tab->Save() );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "*" + caption );
	EXPECT_TRUE( boxes.empty() );
}

TEST_F( ShaderTab, LanguageFollowsTheTypeAndATypeChangeIsUnsavedUntilSaved ) {
	struct Case {
		int32_t type;
		const char *language;
	};
	// The language is chosen from the type when the tab opens, so the type is set first and each
	// case gets a new tab. Type 7 lies between types that have a language and still gives "NONE".
	for ( const Case &c : { Case{ 0, "NONE" }, Case{ 3, "GLSL" }, Case{ 11, "HLSL" }, Case{ 7, "NONE" }, Case{ 14, "HLSL" } } ) {
		shader->SetShaderType( c.type );
		VShaderEditor *tab = Open( shader );
		EXPECT_STREQ( tab->GetCurrentLanguage()->name, c.language ) << c.type;
		notebook->DeletePage( static_cast<size_t>( notebook->GetPageIndex( tab ) ) );
	}
	// The loop left type 14 in the shared object. The type is set back and stored, so that the
	// pack's value can be told from the unsaved one below.
	shader->SetShaderType( VShaderObj::Type_HLSL_FS );
	ASSERT_TRUE( shader->SaveToPack() );

	VShaderEditor *tab = Open( shader );
	const wxString text = tab->GetText();
	EXPECT_EQ( tab->GetShaderTypeName(), "HLSL_FS" );
	tab->SetShaderTypeName( "GLSL_FS" );
	EXPECT_EQ( shader->GetShaderType(), VShaderObj::Type_GLSL_FS );
	EXPECT_STREQ( tab->GetCurrentLanguage()->name, "GLSL" );
	EXPECT_EQ( tab->GetText(), text );
	EXPECT_FALSE( tab->IsModified() ) << "the text itself is unchanged";
	// Two separate states: IsModified() looks at the text against its save point, while
	// IsUnsaved() also counts a changed type. The star follows the latter.
	EXPECT_TRUE( tab->IsUnsaved() );
	EXPECT_EQ( Stored()->GetShaderType(), VShaderObj::Type_HLSL_FS ) << "the pack gets the type with the next save";
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "*/data/Shaders/Post.shp#blur" );
	ASSERT_TRUE( tab->Save() );
	EXPECT_EQ( Stored()->GetShaderType(), VShaderObj::Type_GLSL_FS );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "/data/Shaders/Post.shp#blur" );

	// A name that matches no type is not refused: the shader falls back to Type_None, and name and
	// language follow.
	tab->SetShaderTypeName( "Unknown" );
	EXPECT_EQ( shader->GetShaderType(), VShaderObj::Type_None );
	EXPECT_EQ( tab->GetShaderTypeName(), "NONE" );
	EXPECT_STREQ( tab->GetCurrentLanguage()->name, "NONE" );
}

// ---------------------------------------------------------------------------------------------
// The script tab

using ScriptTab = TextFixture;

TEST_F( ScriptTab, CaptionIsThePathAndSavesWriteUtf16OrKeepTheStar ) {
	// The file starts with a UTF-8 byte order mark, which must not turn up in the tab's text.
	WriteFile( "/data/AI/boid.scr", "\xEF\xBB\xBFprint(1);" );
	const VStrongRef<VScriptObj> script = world->LoadScriptObj( VString( "/data/AI/boid.scr" ), LoadFlag_KeepPresent );
	ASSERT_TRUE( script.IsValid() );
	VScriptEditor *tab = new VScriptEditor( script, wxString(), notebook );
	notebook->AddPage( tab, tab->GetCaption(), true );
	EXPECT_EQ( PageText( *notebook, tab ), "/data/AI/boid.scr" );
	EXPECT_EQ( tab->GetText(), "print(1);" );
	EXPECT_EQ( tab->GetLexer(), wxSTC_LEX_NULL );
	EXPECT_FALSE( tab->CanUndo() );

	tab->SetText( wxString::FromUTF8( "print(\"\xC3\xA9\");" ) );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "*/data/AI/boid.scr" );
	ASSERT_TRUE( tab->Save() );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "/data/AI/boid.scr" );
	// The saved file is UTF-16 little endian behind its byte order mark: U+00E9 becomes E9 00. The
	// explicit length 2 keeps that zero byte, which would otherwise end the string. In total 2 +
	// 14 + 2 + 6 = 24 bytes.
	EXPECT_EQ( FileBytes( root / "data/AI/boid.scr" ),
		std::string( "\xFF\xFE", 2 ) + Utf16Le( "print(\"" ) + std::string( "\xE9\0", 2 ) + Utf16Le( "\");" ) );

	// A folder in the file's place: the write fails, nothing is shown, the star stays.
	std::filesystem::remove( root / "data/AI/boid.scr" );
	// The child makes the folder non-empty, so it cannot simply be deleted or replaced by a file
	// either.
	std::filesystem::create_directories( root / "data/AI/boid.scr/inside" );
	tab->AppendText( "\n" );
	EXPECT_FALSE( tab->Save() );
	Idle();
	EXPECT_EQ( PageText( *notebook, tab ), "*/data/AI/boid.scr" );
	EXPECT_TRUE( boxes.empty() );
	std::filesystem::remove_all( root / "data/AI" );
}

} // namespace
} // namespace VGE::TextTest
