/*
 * Holds the language and style tables of the source-text control, configures the control from them
 * and answers its margin clicks and typed characters. A language name selects a row; the row maps
 * lexer slots to rows of the style table and carries the keyword lists, and ApplyLanguage pushes
 * all of that into the control. The constructor, LoadText and ReapplyLanguage all go through
 * ApplyLanguage, which begins by resetting every style, so the default style has to be set before
 * it runs. Two helpers serve the tabs around the control: one keeps a page's text in step with its
 * unsaved state, the other asks before a tab closes.
 */
#include "editor/text/vstceditor.h"

#include <cstring>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include "app/vmodalseam.h"

namespace VGE {

namespace {

// Every row styles the C-family lexer's slots 0-18 the same way; the three slots with keyword
// lists (words, second words, documentation keywords) take keyword sets 0, 1 and 2 in order.
constexpr VStcLanguage MakeLanguage(
	const char *name, const char *pattern, int32_t lexer, const char *words, const char *words2, const char *docWords ) {
	// Fold flags 0x7 turn on comment, compact and preprocessor folding for every row built here.
	VStcLanguage row{ name, pattern, lexer, {}, 0x7 };
	// Indexed by lexer slot, each value a row of kStyles: slot 5 holds 1, "Keyword1", and slot 4
	// holds 22, "Number". Reordering kStyles means renumbering this list.
	const int32_t kinds[19] = { 0, 7, 9, 8, 22, 1, 13, 11, 25, 27, 17, 20, 14, 0, 24, 10, 2, 3, 29 };
	// Slots 19 to 31 get -1, which ApplyLanguage skips.
	for ( int32_t slot = 0; slot < 32; ++slot ) {
		row.styles[slot] = { slot < 19 ? kinds[slot] : -1, nullptr };
	}
	// Has to follow the loop, which writes a null keyword pointer into every slot. An empty list
	// is still not null, so it uses up its keyword set and the later lists keep their numbers.
	row.styles[5].keywords = words;
	row.styles[16].keywords = words2;
	row.styles[17].keywords = docWords;
	return row;
}

// Looked up by exact, case-sensitive name. GetCurrentLanguage hands out pointers into this table.
// A new row needs kStcLanguageCount raised with it.
const VStcLanguage kLanguages[kStcLanguageCount] = {
	MakeLanguage( "NONE", "*.txt", wxSTC_LEX_NULL, "", "", "" ),
	MakeLanguage( "C++", "*.c;*.cc;*.cpp;*.cxx;*.cs;*.h;*.hh;*.hpp;*.hxx;*.sma", wxSTC_LEX_CPP,
		"asm auto bool break case catch char class const const_cast continue default delete do double dynamic_cast else enum "
		"explicit export extern false float for friend goto if inline int long mutable namespace new operator private "
		"protected public register reinterpret_cast return short signed sizeof static static_cast struct switch template "
		"this throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while",
		"file",
		"a addindex addtogroup anchor arg attention author b brief bug c class code date def defgroup deprecated dontinclude "
		"e em endcode endhtmlonly endif endlatexonly endlink endverbatim enum example exception f$ f[ f] file fn "
		"hideinitializer htmlinclude htmlonly if image include ingroup internal invariant interface latexonly li line link "
		"mainpage name namespace nosubgrouping note overload p page par param post pre ref relates remarks return retval sa "
		"section see showinitializer since skip skipline struct subsection test throw todo typedef union until var verbatim "
		"verbinclude version warning weakgroup $ @ \"\" & < > # { }" ),
	MakeLanguage( "GLSL", "*.vs;*.ps", wxSTC_LEX_CPP,
		"attribute bool break clamp const continue do dot else false float for ftransform if in int length long mat2 mat3 "
		"mat4 max min mix normalize out pow return sampler1D sampler2D sampler3D samplerCube sampler1DShadow "
		"sampler2DShadow struct texture1D texture2D texture3D transpose true uniform varying vec2 vec3 vec4 void while",
		"CameraPosition CamInverseTransformMatrix CamTransformMatrix gl_FragColor gl_LightSource gl_NormalMatrix "
		"gl_ModelViewMatrix gl_ModelViewProjectionMatrix gl_ProjectionMatrix gl_MultiTexCoord0 gl_MultiTexCoord1 "
		"gl_MultiTexCoord2 gl_MultiTexCoord3 gl_MultiTexCoord4  gl_MultiTexCoord5 gl_MultiTexCoord6 gl_MultiTexCoord7 "
		"gl_MultiTexCoord8 gl_Normal gl_Position gl_TexCoord gl_Vertex IVBinormal IVNormal IVTangent "
		"ObjInverseTransformMatrix ObjTransformMatrix LightPosition TexUnit0 TexUnit1 TexUnit2 TexUnit3 TexUnit4 TexUnit5 "
		"TexUnit6 TexUnit7 VBinormal VTangent",
		"" ),
	MakeLanguage( "HLSL", "*.vs;*.ps", wxSTC_LEX_CPP,
		"bool break cbuffer const continue column_major do dot else false float float2 float3 float4 float3x3 float4x4 for "
		"if in int length long matrix max min mul normalize out pow register return row_major SamplerState sampler1D "
		"sampler2D sampler3D samplerCube sampler1DShadow sampler2DShadow saturate struct Texture1D Texture2D Texture3D "
		"transpose true void while",
		"", "" ),
};

// The position of a row is its identity: the kind of a style slot is an index into this table, so
// a row inserted in the middle would shift the look of every slot that points behind it. The names
// are not used for lookup; "Label" appears twice.
const VStcStyle kStyles[kStcStyleCount] = {
	{ "Default", "BLACK", "WHITE", "", 10, 0, 0 },
	{ "Keyword1", "BLUE", "WHITE", "", 10, 1, 0 },
	{ "Keyword2", "DARK SLATE BLUE", "WHITE", "", 10, 0, 0 },
	{ "Keyword3", "CORNFLOWER BLUE", "WHITE", "", 10, 0, 0 },
	{ "Keyword4", "CYAN", "WHITE", "", 10, 0, 0 },
	{ "Keyword5", "DARK GREY", "WHITE", "", 10, 0, 0 },
	{ "Keyword6", "GREY", "WHITE", "", 10, 0, 0 },
	{ "Comment", "FOREST GREEN", "WHITE", "", 10, 0, 0 },
	{ "Comment (Doc)", "FOREST GREEN", "WHITE", "", 10, 0, 0 },
	{ "Comment line", "FOREST GREEN", "WHITE", "", 10, 0, 0 },
	{ "Special comment", "FOREST GREEN", "WHITE", "", 10, 2, 0 },
	{ "Character", "KHAKI", "WHITE", "", 10, 0, 0 },
	{ "Character (EOL)", "KHAKI", "WHITE", "", 10, 0, 0 },
	{ "String", "BROWN", "WHITE", "", 10, 0, 0 },
	{ "String (EOL)", "BROWN", "WHITE", "", 10, 0, 0 },
	{ "Delimiter", "ORANGE", "WHITE", "", 10, 0, 0 },
	{ "Punctuation", "ORANGE", "WHITE", "", 10, 0, 0 },
	{ "Operator", "BLACK", "WHITE", "", 10, 1, 0 },
	{ "Label", "VIOLET", "WHITE", "", 10, 0, 0 },
	{ "Command", "BLUE", "WHITE", "", 10, 0, 0 },
	{ "Identifier", "BLACK", "WHITE", "", 10, 0, 0 },
	{ "Label", "VIOLET", "WHITE", "", 10, 0, 0 },
	{ "Number", "SIENNA", "WHITE", "", 10, 0, 0 },
	{ "Parameter", "VIOLET", "WHITE", "", 10, 2, 0 },
	{ "Regular expression", "ORCHID", "WHITE", "", 10, 0, 0 },
	{ "UUID", "ORCHID", "WHITE", "", 10, 0, 0 },
	{ "Value", "ORCHID", "WHITE", "", 10, 2, 0 },
	{ "Preprocessor", "GREY", "WHITE", "", 10, 0, 0 },
	{ "Script", "DARK GREY", "WHITE", "", 10, 0, 0 },
	{ "Error", "RED", "WHITE", "", 10, 0, 0 },
	{ "Undefined", "ORANGE", "WHITE", "", 10, 0, 0 },
};

// clang-format off
constexpr int				kLineNumberStyle = wxSTC_STYLE_LINENUMBER;   // 33
// The range covers the 32 lexer slots and the control's own styles from 32 on, among them the
// default, line number and indentation guide styles.
constexpr int				kPredefinedStyles = 39;                      // 0-38 get the editor font
// clang-format on

wxFont EditorFont( int size = 10, const wxString &face = wxString() ) {
	// With an empty face name the fixed-pitch family alone decides which font is taken.
	return wxFont( size, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, face );
}

// A null, empty or unknown name gives an invalid colour, which callers can test with IsOk. The
// colour database exists only once the toolkit has started, so this must not run from a static
// initialiser.
wxColour NamedColour( const char *name ) {
	return name != nullptr && *name != 0 ? wxTheColourDatabase->Find( name ) : wxColour();
}

} // namespace

// The array has no end marker; callers walk it with kStcLanguageCount.
const VStcLanguage *GetStcLanguages() {
	return kLanguages;
}

// Holds kStcStyleCount rows, in the order the style slots index them.
const VStcStyle *GetStcStyles() {
	return kStyles;
}

wxBEGIN_EVENT_TABLE( VStcEditor, wxStyledTextCtrl ) EVT_STC_MARGINCLICK( wxID_ANY, VStcEditor::OnMarginClick )
	EVT_STC_CHARADDED( wxID_ANY, VStcEditor::OnCharAdded ) wxEND_EVENT_TABLE()

		VStcEditor::VStcEditor( const wxString &language, wxWindow *parent )
	: wxStyledTextCtrl( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL, "stcwindow" ) {
	// These view settings last only when the language name is unknown. For a known one
	// ApplyLanguage replaces them, for example word wrap by no wrap and hidden indentation guides
	// by real ones.
	SetViewEOL( false );
	SetIndentationGuides( wxSTC_IV_NONE );
	SetEdgeMode( wxSTC_EDGE_LINE );
	SetViewWhiteSpace( wxSTC_WS_INVISIBLE );
	SetOvertype( false );
	SetReadOnly( false );
	SetWrapMode( wxSTC_WRAP_WORD );

	// StyleClearAll copies the default style to all others, so font and colours must be in place
	// before ApplyLanguage is called below.
	StyleSetFont( wxSTC_STYLE_DEFAULT, EditorFont() );
	StyleSetForeground( wxSTC_STYLE_DEFAULT, *wxBLACK );
	StyleSetBackground( wxSTC_STYLE_DEFAULT, *wxWHITE );
	StyleSetForeground( kLineNumberStyle, NamedColour( "DARK GREY" ) );
	StyleSetBackground( kLineNumberStyle, *wxWHITE );
	StyleSetForeground( wxSTC_STYLE_INDENTGUIDE, NamedColour( "DARK GREY" ) );

	ApplyLanguage( language );

	// ApplyLanguage leaves the scrolling policies alone, so setting them once is enough. The slop
	// of 1 counts lines here and in the vertical caret policy, but pixels in the horizontal one.
	SetVisiblePolicy( wxSTC_VISIBLE_STRICT | wxSTC_VISIBLE_SLOP, 1 );
	SetXCaretPolicy( wxSTC_CARET_EVEN | wxSTC_VISIBLE_STRICT | wxSTC_CARET_SLOP, 1 );
	SetYCaretPolicy( wxSTC_CARET_EVEN | wxSTC_VISIBLE_STRICT | wxSTC_CARET_SLOP, 1 );

	// Collapsed fold headers show dots and expanded ones an arrow; nested headers use the same
	// shapes with the other background. The body and tail markers are empty, so no connecting
	// lines are drawn.
	const wxColour black = NamedColour( "BLACK" ), white = NamedColour( "WHITE" );
	MarkerDefine( wxSTC_MARKNUM_FOLDER, wxSTC_MARK_DOTDOTDOT, black, black );
	MarkerDefine( wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_ARROWDOWN, black, black );
	MarkerDefine( wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARK_EMPTY, black, black );
	MarkerDefine( wxSTC_MARKNUM_FOLDEREND, wxSTC_MARK_DOTDOTDOT, black, white );
	MarkerDefine( wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARK_ARROWDOWN, black, white );
	MarkerDefine( wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARK_EMPTY, black, black );
	MarkerDefine( wxSTC_MARKNUM_FOLDERTAIL, wxSTC_MARK_EMPTY, black, black );

	// Applied with the next language: until then the margin keeps its first width.
	lineNumberMarginWidth = TextWidth( kLineNumberStyle, "_999999" );
	SetLayoutCache( wxSTC_CACHE_PAGE );
}

VStcEditor::~VStcEditor() = default;

bool VStcEditor::ApplyLanguage( const wxString &name ) {
	// Runs before the lookup, so an unknown name loses the styles too.
	StyleClearAll();
	const VStcLanguage *row = nullptr;
	for ( int32_t i = 0; i < kStcLanguageCount && row == nullptr; ++i ) {
		if ( name == kLanguages[i].name ) {
			row = &kLanguages[i];
		}
	}
	// Lexer, keywords, margins and currentLanguage stay as the previous language left them.
	if ( row == nullptr ) {
		return false;
	}
	SetLexer( row->lexer );
	currentLanguage = row;

	SetMarginType( lineNumberMargin, wxSTC_MARGIN_NUMBER );
	StyleSetForeground( kLineNumberStyle, NamedColour( "DARK GREY" ) );
	StyleSetBackground( kLineNumberStyle, *wxWHITE );
	// Stays closed while the rest is set up; the last step opens it to lineNumberMarginWidth.
	SetMarginWidth( lineNumberMargin, 0 );

	const wxFont font = EditorFont();
	for ( int style = 0; style < kPredefinedStyles; ++style ) {
		StyleSetFont( style, font );
	}
	// Coming after StyleClearAll, this changes the default style alone. The next ApplyLanguage
	// spreads it to every style before the slots are coloured again.
	StyleSetForeground( wxSTC_STYLE_DEFAULT, NamedColour( "DARK GREY" ) );
	StyleSetForeground( wxSTC_STYLE_INDENTGUIDE, NamedColour( "DARK GREY" ) );

	// Counts the slots with a keyword list, not the slots themselves: slots 5, 16 and 17 fill sets
	// 0, 1 and 2.
	int keywordSet = 0;
	for ( int slot = 0; slot < 32; ++slot ) {
		const VStcStyleSlot &use = row->styles[slot];
		if ( use.kind < 0 || use.kind >= kStcStyleCount ) {
			continue;
		}
		const VStcStyle &style = kStyles[use.kind];
		// Setting a font also sets bold, italic and underline from that font, so the style bits
		// have to be applied after it.
		StyleSetFont( slot, EditorFont( style.size, style.faceName ) );
		// An invalid colour leaves the one that StyleClearAll put there.
		if ( const wxColour colour = NamedColour( style.foreground ); colour.IsOk() ) {
			StyleSetForeground( slot, colour );
		}
		if ( const wxColour colour = NamedColour( style.background ); colour.IsOk() ) {
			StyleSetBackground( slot, colour );
		}
		// A fontStyle of 1 gives bold, as for "Keyword1", and 2 gives italic. Bit 0x8 works the
		// other way round: visible means it is clear.
		StyleSetBold( slot, ( style.fontStyle & 0x1 ) != 0 );
		StyleSetItalic( slot, ( style.fontStyle & 0x2 ) != 0 );
		StyleSetUnderline( slot, ( style.fontStyle & 0x4 ) != 0 );
		StyleSetVisible( slot, ( style.fontStyle & 0x8 ) == 0 );
		StyleSetCase( slot, style.letterCase );
		if ( use.keywords != nullptr ) {
			SetKeyWords( keywordSet++, use.keywords );
		}
	}

	SetMarginType( dividerMargin, wxSTC_MARGIN_SYMBOL );
	SetMarginWidth( dividerMargin, 0 );
	SetMarginSensitive( dividerMargin, false );

	const bool folds = row->foldFlags != 0;
	SetMarginType( foldingMargin, wxSTC_MARGIN_SYMBOL );
	// Restricts this margin to the fold markers; other markers do not show in it.
	SetMarginMask( foldingMargin, wxSTC_MASK_FOLDERS );
	SetMarginWidth( foldingMargin, 0 );
	SetMarginSensitive( foldingMargin, false );
	// A language without fold flags gets no folding margin and no clicks from it.
	SetMarginWidth( foldingMargin, folds ? foldingMarginWidth : 0 );
	SetMarginSensitive( foldingMargin, folds );

	// Lexer properties are strings. With fold flags 0x7, bit 0x2 yields "1" and bit 0x10 yields
	// "0".
	const auto flag = [row]( int32_t bit ) { return ( row->foldFlags & bit ) != 0 ? "1" : "0"; };
	SetProperty( "fold", folds ? "1" : "0" );
	SetProperty( "fold.comment", flag( 0x1 ) );
	SetProperty( "fold.compact", flag( 0x2 ) );
	SetProperty( "fold.preprocessor", flag( 0x4 ) );
	SetProperty( "fold.html", flag( 0x10 ) );
	SetProperty( "fold.html.preprocessor", flag( 0x20 ) );
	SetProperty( "fold.comment.python", flag( 0x40 ) );
	SetProperty( "fold.quotes.python", flag( 0x80 ) );
	SetFoldFlags( wxSTC_FOLDFLAG_LINEBEFORE_CONTRACTED | wxSTC_FOLDFLAG_LINEAFTER_CONTRACTED );

	SetTabWidth( 4 );
	SetUseTabs( true );
	SetTabIndents( true );
	SetBackSpaceUnIndents( true );
	SetIndent( 4 );

	// Part of every language change, so a view option altered on the control in the meantime is
	// put back here, also through ReapplyLanguage.
	SetViewEOL( false );
	SetIndentationGuides( wxSTC_IV_REAL );
	SetEdgeColumn( 80 );
	SetEdgeMode( wxSTC_EDGE_LINE );
	SetViewWhiteSpace( wxSTC_WS_INVISIBLE );
	SetOvertype( false );
	SetReadOnly( false );
	SetWrapMode( wxSTC_WRAP_NONE );

	SetMarginWidth( lineNumberMargin, lineNumberMarginWidth );
	return true;
}

// The load itself is not undoable: an undo right after opening would otherwise replay the
// clearing and leave an empty document to be saved.
void VStcEditor::LoadText( const wxString &language, const wxString &text ) {
	SetUndoCollection( false );
	ClearAll();
	// Done while the document is empty, so the text arrives with its lexer and styles already in
	// place. The result is ignored: with an unknown name the text still loads.
	ApplyLanguage( language );
	AppendText( text );
	SetUndoCollection( true );
	// Older undo steps would refer to positions in the text just replaced, so they must go.
	EmptyUndoBuffer();
	SetSavePoint();
}

// Only the lexer's view changes; the document is not rewritten, so nothing enters the undo
// history and caret, selection and the save point stay where they were.
void VStcEditor::ReapplyLanguage( const wxString &language ) {
	// An unknown name still resets the styles, as ApplyLanguage does.
	ApplyLanguage( language );
}

void VStcEditor::OnMarginClick( wxStyledTextEvent &event ) {
	if ( event.GetMargin() != foldingMargin ) {
		return;
	}
	const int line = LineFromPosition( event.GetPosition() );
	// The fold level packs the header flag together with the depth, hence the mask. Clicks beside
	// lines that start no fold do nothing.
	if ( ( GetFoldLevel( line ) & wxSTC_FOLDLEVELHEADERFLAG ) != 0 ) {
		ToggleFold( line );
	}
}

void VStcEditor::OnCharAdded( wxStyledTextEvent &event ) {
	// With CR LF line ends each character is reported, so waiting for the line feed acts once per
	// Enter, when the break is complete and the caret is on the new line.
	if ( event.GetKey() != '\n' ) {
		return;
	}
	const int line = GetCurrentLine();
	// Measured in columns, not characters: a line above indented by 8 gives 8 here, written as two
	// tabs at tab width 4.
	SetLineIndentation( line, line > 0 ? GetLineIndentation( line - 1 ) : 0 );
	GotoPos( GetLineIndentPosition( line ) );
}

bool VStcEditor::FollowUnsavedState( wxAuiNotebook *notebook, bool unsaved, bool &shown, const std::function<wxString()> &caption ) {
	// Tested before the notebook, so an unchanged state returns true even when the notebook is
	// gone.
	if ( unsaved == shown ) {
		return true;
	}
	// shown keeps its old value, so a later call sees the difference again.
	if ( notebook == nullptr ) {
		return false;
	}
	// While this control is not a page of the notebook the caption is not built, yet the state
	// below still counts as shown.
	if ( const int page = notebook->GetPageIndex( this ); page != wxNOT_FOUND ) {
		notebook->SetPageText( page, caption() );
	}
	shown = unsaved;
	return true;
}

bool AskToCloseTabText( const wxString &caption, bool unsaved, const std::function<bool()> &save ) {
	if ( !unsaved ) {
		return true;
	}
	const int answer =
		VMessageBox( wxString::Format( "Save changes to %s?", caption ), "Question!", wxYES_NO | wxCANCEL | wxICON_QUESTION, nullptr );
	// The save callback runs only for Yes, and its result decides whether the tab may close.
	if ( answer == wxYES ) {
		return save();
	}
	return answer == wxNO;
}

} // namespace VGE
