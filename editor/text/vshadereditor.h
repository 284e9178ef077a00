#pragma once
// One tab of the shader pane: the source text of one shader of a shader pack, coloured by the
// shader's language. Its page text is "<pack path>#<entry name>", with a "*" in front while
// the text or the shader's type has unsaved changes; saving writes both into the shader and
// the shader into its pack entry.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibook.h>
#include <wx/weakref.h>

#include "editor/text/vstceditor.h"
#include "engine/resource/vshaderobjfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

class VShaderEditor : public VStcEditor {
public:
	VShaderEditor(
		VStrongRef<VShaderObjFile> file, VStrongRef<VShaderObj> shader, const wxString &name, wxWeakRef<wxAuiNotebook> notebook );
	~VShaderEditor() override;

	VStrongRef<VShaderObjFile> GetFile() const { return file; }
	VStrongRef<VShaderObj> GetShader() const { return shader; }

	// clang-format off
	wxString				GetCaption();                   // "*" in front while unsaved
	wxString				GetPlainCaption();              // without it
	wxString				GetShaderTypeName();
	void					SetShaderTypeName( const wxString &name );   // an unknown name: "NONE"
	bool					Save();                         // false: the pack entry was not written
	VString					DescribeSaveFailure();          // what a failed Save says, without its closing mark

	// clang-format on
	bool IsUnsaved() { return IsModified() || typeChanged; }
	// The pack refuses by itself to write into a file another program changed; an entry that held
	// parts its read passed over is asked about.
	bool MaySave();

	// clang-format off
	void					OnIdle( wxIdleEvent &event );

private:
	void					ApplyShaderLanguage();

	wxWeakRef<wxAuiNotebook> notebook;
	VStrongRef<VShaderObjFile>	file;
	VStrongRef<VShaderObj>	shader;
	bool					modifiedShown = false;
	bool					typeChanged = false;   // the type differs from what the pack holds
};

// The language of a shader type code: "GLSL", "HLSL" or "NONE".
const char *				ShaderLanguageName( int32_t type );
// clang-format on

} // namespace VGE
