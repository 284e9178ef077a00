#pragma once
// The material editor's property grid: one group "Material Properties" with the switches,
// amounts, colours, thirteen texture slots and shader of the first material of its list. An edit
// reaches every material of the list at once and becomes one step in the undo list of the first
// material's pack entry (none when that material has no entry), which marks the entry and its
// pack as changed; every other material's entry is marked changed too, until it is written.
// Building or refreshing the grid never writes to a material.
//
// The texture slots and the shader are typed as text or picked in the texture and shader
// pickers from their "..." buttons. A typed text is compared with the text shown; a texture
// path or a shader pack path must lie below "/data/" without climbing out of it, and a shader
// is written "<pack path>#<name>" (the empty text clears it).
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

#include "editor/grids/vcustomproperties.h"
#include "editor/grids/vgridstep.h"
#include "editor/shell/veditorsubwnd.h"
#include "engine/resource/vmaterialobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

using VMaterialList = VList<VStrongRef<VMaterialObj>>;

// Records a compound step of an edit on the first material's pack entry (none when it has no
// entry) and marks every other material's entry as changed; nothing for an empty step.
// clang-format off
void						RecordMaterialStep( const VMaterialList &materials, const VStrongRef<VTaskPairList> &pairs );

// A typed texture path or shader pack path in its normal form ("/data/a//./b.png" is
// "/data/a/b.png"); false (with the reason) for a path that does not lie below "/data/" or has a
// ".." part. The empty path is valid.
bool						CheckDataPath( const wxString &typed, VString &path, wxString &reason );
// "<pack path>#<name>" split at the first '#'; false (with the reason) for a non-empty text
// without '#' or with a pack path CheckDataPath refuses. The empty text gives two empty strings.
bool						SplitShaderText( const wxString &text, VString &packPath, VString &name, wxString &reason );
wxString					ShaderTextOf( const VStrongRef<VMaterialObj> &material );   // "" without a material

class VMaterialProperties : public VPropertyGrid, public VEditorSubWnd {
public:
	static constexpr wxWindowID WindowId = 6086;
	static constexpr const char *GroupLabel = "Material Properties";

							VMaterialProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );
							~VMaterialProperties() override;

	// Shows the first material of the list, editing all of them; an empty list empties the grid.
	// Called while the grid commits an edit, it takes effect once the commit is over.
	void					SetMaterials( const VMaterialList &materials );
	wxPGProperty *			GetGroup() const;                      // the shown group, or null

	// clang-format on
	const VMaterialList &GetMaterials() const { return materials; }
	// Records a group's edit of the materials as one step of the first material's entry (see
	// VGridStep).
	void RecordEdit( const void *group, const VMaterialList &edited, const VStrongRef<VTaskPairList> &pairs );

	// Held over a browse button's picker and the choice it applies: the grid is not rebuilt
	// until then, since the choice is written through the row that opened it. A list that
	// arrived meanwhile is shown at the next idle time.
	class PickerHold {
	public:
		explicit PickerHold( VMaterialProperties &grid ) : grid( grid ) { ++grid.picking; }
		~PickerHold() { --grid.picking; }
		// clang-format off
							PickerHold( const PickerHold & ) = delete;
		PickerHold &		operator=( const PickerHold & ) = delete;

	private:
		VMaterialProperties &grid;
	};

protected:
	void					DoShowPropertyError( wxPGProperty *property, const wxString &message ) override; // a message box
	void					DrawItemAndChildren( wxPGProperty *property ) override; // marks the rows for the next paint

private:
	bool					IsCommitting() const;
	void					ShowMaterials();
	void					ShowHeldBack();         // a list that arrived during a commit or a pick, once both are over
	void					OnIdle( wxIdleEvent &event );

	VMaterialList			materials;
	bool					heldBack = false;       // materials holds a list not shown yet
	bool					showPosted = false;
	int						picking = 0;
	VGridStep				step;
};

class wxVMaterialProperty : public wxPGProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVMaterialProperty );
public:
	static constexpr const char *ParallaxAmountLabel = "Parallax Amount";
	static constexpr const char *DisplaceAmountLabel = "Displace Amount";
	static constexpr const char *AmbientColorLabel = "Ambient Color";
	static constexpr const char *DiffuseColorLabel = "Diffuse Color";
	static constexpr const char *SpecularColorLabel = "Specular Color";
	static constexpr const char *ShaderLabel = "Shader";

							wxVMaterialProperty( const wxString &label = wxPG_LABEL, const VMaterialList &materials = VMaterialList() );
							~wxVMaterialProperty() override;

	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	void					RefreshChildren() override;     // the first material's values; writes nothing
	wxString				ValueToString( wxVariant &value, int argFlags = 0 ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;

private:
	VMaterialList			materials;
};

// The material rows typed as text with a browse button (see wxVCheckedTextProperty): the text
// shown is the first material's, a change reaches every material of the list as one step.
class wxVMaterialTextProperty : public wxVCheckedTextProperty {
public:
							wxVMaterialTextProperty( const wxString &label, const wxString &name, const VMaterialList &materials );
							~wxVMaterialTextProperty() override;

	bool					OnEvent( wxPropertyGrid *grid, wxWindow *primary, wxEvent &event ) override;
	// clang-format on

	const VMaterialList &GetMaterials() const { return materials; }

	// clang-format off
protected:
	virtual bool			Browse( VMaterialProperties &grid, wxWindow *parent ) = 0; // true when the picker's choice was applied

	VMaterialList			materials;
};
// clang-format on

// The texture path of one slot: the browse button opens the texture picker.
class wxVMaterialObjectsTextureProperty : public wxVMaterialTextProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVMaterialObjectsTextureProperty );

public:
	wxVMaterialObjectsTextureProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
		const VMaterialList &materials = VMaterialList(), int32_t slot = 0 );

	int32_t GetSlot() const { return slot; }
	// clang-format off
	void					ApplyPath( const VString &path );   // every material's slot, then located; one step

protected:
	wxString				ShownText() const override;
	bool					CheckText( const wxString &text, wxString &reason ) const override;
	void					ApplyText( const wxString &text ) override;
	bool					Browse( VMaterialProperties &grid, wxWindow *parent ) override;

private:
	int32_t					slot;
};

// The shader group's "<pack path>#<name>": the browse button opens the shader picker.
class wxVMaterialObjectsShaderProperty : public wxVMaterialTextProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVMaterialObjectsShaderProperty );
public:
							wxVMaterialObjectsShaderProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
															  const VMaterialList &materials = VMaterialList() );

	void					ApplyShader( const VString &packPath, const VString &name ); // every shader group, then located; one step

protected:
	wxString				ShownText() const override;
	bool					CheckText( const wxString &text, wxString &reason ) const override;
	void					ApplyText( const wxString &text ) override;
	bool					Browse( VMaterialProperties &grid, wxWindow *parent ) override;
};
// clang-format on

} // namespace VGE
