#pragma once
// The source-text control under the shader and script tabs: a styled text control configured
// once when built and again whenever a source language is applied. A language row names the
// lexer, the style of each lexer style slot and the keyword lists; the control folds where the
// lexer marks fold headers and indents a new line like the line above it.
//
// LoadText replaces the document and leaves it unmodified with an empty undo history, so undo
// never takes a freshly opened tab back to an empty text. ReapplyLanguage switches lexer, styles
// and keywords without touching the text: caret, selection, modified state and undo history stay.
#include <cstdint>
#include <functional>

#include <wx/aui/auibook.h>
#include <wx/stc/stc.h>

namespace VGE {

// clang-format off
struct VStcStyleSlot {
	int32_t					kind;           // row of the style table; -1: slot unused
	const char *			keywords;       // null: the slot takes no keyword set
};

struct VStcLanguage {
	const char *			name;
	const char *			filePattern;    // carried for a future file-type choice; not read
	int32_t					lexer;
	VStcStyleSlot			styles[32];     // index: the lexer's style number
	int32_t					foldFlags;      // 0x1 comments, 0x2 compact, 0x4 preprocessor, 0x10 HTML, ...
};

struct VStcStyle {
	const char *			name;
	const char *			foreground;     // colour database names
	const char *			background;
	const char *			faceName;
	int32_t					size;           // points
	int32_t					fontStyle;      // 0x1 bold, 0x2 italic, 0x4 underline, 0x8 hidden
	int32_t					letterCase;
};
// clang-format on

enum : int32_t {
	kStcLanguageCount = 4,
	kStcStyleCount = 31
};
// clang-format off
const VStcLanguage *		GetStcLanguages();   // "NONE", "C++", "GLSL", "HLSL"
const VStcStyle *			GetStcStyles();

class VStcEditor : public wxStyledTextCtrl {
public:
							VStcEditor( const wxString &language, wxWindow *parent );
							~VStcEditor() override;

	bool					ApplyLanguage( const wxString &name );        // false: no such row (styles reset, lexer kept)
	void					LoadText( const wxString &language, const wxString &text );
	void					ReapplyLanguage( const wxString &language );
	// clang-format on

	const VStcLanguage *GetCurrentLanguage() const { return currentLanguage; }
	int GetLineNumberMarginWidth() const { return lineNumberMarginWidth; }

	// clang-format off
	void					OnMarginClick( wxStyledTextEvent &event );
	void					OnCharAdded( wxStyledTextEvent &event );

protected:
	// The tabs' caption rule: the page text follows the unsaved state, rebuilt only when that
	// state changed since the last look. False (nothing stored) while the notebook is gone.
	bool					FollowUnsavedState( wxAuiNotebook *notebook, bool unsaved, bool &shown, const std::function<wxString()> &caption );

private:
	const VStcLanguage *	currentLanguage = nullptr;
	int						lineNumberMargin = 0;
	int						lineNumberMarginWidth = 33;
	int						foldingMargin = 2;
	int						foldingMarginWidth = 16;
	int						dividerMargin = 1;
	// clang-format on

	wxDECLARE_EVENT_TABLE();
};

// The close-button question of a tab with unsaved changes, shared by the text panes: true when
// the tab may close. Yes saves (and keeps the tab when that failed), No closes, Cancel keeps it.
bool AskToCloseTabText( const wxString &caption, bool unsaved, const std::function<bool()> &save );

} // namespace VGE
