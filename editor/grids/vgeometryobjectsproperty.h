#pragma once
// The geometry groups: drawing switches, materials, pathfinding meshes and particle systems.

#include "editor/grids/vtransformobjectsproperty.h"

namespace VGE {

// Drawing, shadow, billboard and pathfinding switches and the tessellation factor of geometry.
class wxVGeometryObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVGeometryObjectsProperty );

public:
	static constexpr const char *BackfaceCullLabel = "Backface Cull";
	static constexpr const char *LightIBLabel = "Light IB";
	static constexpr const char *CastsShadowsLabel = "Casts Shadows";
	static constexpr const char *ReceivesShadowsLabel = "Receives Shadows";
	static constexpr const char *BillboardLabel = "Billboard";
	static constexpr const char *BillboardUpLabel = "Billboard Up";
	static constexpr const char *PathfindingRemoveLabel = "Pathfinding Remove";
	static constexpr const char *PathfindingRemoveBBLabel = "Pathfinding Remove BB";
	static constexpr const char *PathfindingIgnoreLabel = "Pathfinding Ignore";
	static constexpr const char *TessellationLabel = "Tessellation Factor";

	// clang-format off
							wxVGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

	static void				ApplyGeometryFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t bit, bool value );

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};
// clang-format on

// The material of material geometry objects as "<pack path>#<material name>" with a browse
// button. A typed text is checked first: it must hold '#' and a pack path below "/data/" that
// does not climb out of it; the empty text removes the material. The edit is its own step.
class wxVGeometryObjectsMaterialsProperty : public wxVCheckedTextProperty, public wxVBasicObjContainer {
	wxDECLARE_DYNAMIC_CLASS( wxVGeometryObjectsMaterialsProperty );

public:
	static constexpr const char *MaterialLabel = "Material";

	wxVGeometryObjectsMaterialsProperty(
		const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	~wxVGeometryObjectsMaterialsProperty() override;

	wxPropertyGrid *GetGrid() const override { return wxPGProperty::GetGrid(); }
	// clang-format off
	bool					OnEvent( wxPropertyGrid *grid, wxWindow *primary, wxEvent &event ) override;

	// Gives every selected material geometry object the material, as one step.
	void					ApplyMaterial( const VStrongRef<VMaterialObj> &material );

protected:
	wxString				ShownText() const override;              // the first object's
	bool					IsChange( const wxString &text ) const override; // also any text on a mixed selection
	bool					CheckText( const wxString &text, wxString &reason ) const override;
	void					ApplyText( const wxString &text ) override;

private:
	bool					IsMixed() const;                         // the objects show different texts
};

class wxVMGeometryObjectsProperty : public wxVGeometryObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVMGeometryObjectsProperty );
public:
							wxVMGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														 const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;
};

class wxVPathfindingGeometryObjectsProperty : public wxVMGeometryObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVPathfindingGeometryObjectsProperty );
public:
							wxVPathfindingGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
};

// The emitter's counts (at most MaxParticles), size, lives and speeds.
class wxVParticleGeometryObjectsProperty : public wxVMGeometryObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVParticleGeometryObjectsProperty );
public:
	static constexpr unsigned long MaxParticles = 1000000;
	static constexpr const char *CountLabel = "Nr. Particles";
	static constexpr const char *ActiveCountLabel = "Nr. Active Particles";
	static constexpr const char *SizeLabel = "Emitter Size";
	static constexpr const char *MinLifeLabel = "Min Life";
	static constexpr const char *MaxLifeLabel = "Max Life";
	static constexpr const char *MinSpeedLabel = "Min Speed";
	static constexpr const char *MaxSpeedLabel = "Max Speed";

							wxVParticleGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};
// clang-format on

} // namespace VGE
