#pragma once
// The transform group and the groups that add only their caption to it: layers, references, bones.

#include "editor/grids/vbasicobjectsproperty.h"

namespace VGE {

// The text with a browse button that opens the script picker; the transform objects hold no
// script, so it shows an empty text and changes nothing. It keeps the owners but no copy of the
// selection, which nothing of it reads (a thousand selected objects would cost a thousand list
// nodes at every selection change).
// clang-format off
class wxVTransformObjectsGeneratorScriptProperty : public wxStringProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVTransformObjectsGeneratorScriptProperty );
public:
							wxVTransformObjectsGeneratorScriptProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
																		const VObjectSelection &selection = VObjectSelection() );

	void					OnSetValue() override;
	wxString				ValueToString( wxVariant &value, int argFlags = 0 ) const override;
	bool					OnEvent( wxPropertyGrid *grid, wxWindow *primary, wxEvent &event ) override;
	const wxPGEditor *		DoGetEditorClass() const override;

private:
	VWeakRef<VWorldMap>		worldMap;
	VWeakRef<VComplexObj>	complexObj;
};

// The 4x4 transform, the procedural script and the physics data of transform objects.
class wxVTransformObjectsProperty : public wxVBasicObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVTransformObjectsProperty );
public:
	static constexpr const char *TransformLabel = "Transform";
	static constexpr const char *ScriptLabel = "Procedural Script";
	static constexpr const char *PhysicsTypeLabel = "Physics Type";
	static constexpr const char *ConvexLabel = "Physics Is Convex";
	static constexpr const char *VolumeLabel = "Physics Volume";
	static constexpr const char *MassLabel = "Physics Mass";
	static constexpr const char *StaticFrictionLabel = "Physics Static Friction";
	static constexpr const char *DynamicFrictionLabel = "Physics Dynamic Friction";
	static constexpr const char *RestitutionLabel = "Physics Restitution";
	static constexpr const char *LinearVelocityLabel = "Physics Linear Velocity";
	static constexpr const char *AngularVelocityLabel = "Physics Angular Velocity";
	// The rows shown only while the physics type is not None.
	static constexpr const char *PhysicsDependentLabels[] = { ConvexLabel, VolumeLabel, MassLabel, StaticFrictionLabel,
															  DynamicFrictionLabel, RestitutionLabel, LinearVelocityLabel, AngularVelocityLabel };

							wxVTransformObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														 const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;

private:
	void					ShowPhysicsRows( bool show ) const;
};
// clang-format on

// Layers, references and bones show the transform group under their own captions.
class wxVLayerObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVLayerObjectsProperty );

public:
	using wxVTransformObjectsProperty::wxVTransformObjectsProperty;
};

// clang-format off
class wxVRefObjectsProperty : public wxVLayerObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVRefObjectsProperty );
public:
							wxVRefObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
};

class wxVBoneObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVBoneObjectsProperty );
public:
							wxVBoneObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
};
// clang-format on

} // namespace VGE
