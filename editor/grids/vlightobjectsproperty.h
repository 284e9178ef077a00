/*
 * Declares property groups that show and edit the lights of a selection, each class adding the
 * rows of one light class to those it inherits. Constructors and RefreshChildren run from the base
 * outwards and take the shown values from the first light. An edit enters through ApplyChild,
 * which asks the base first and then compares its own labels, collecting undo and redo pairs for
 * the caller.
 */
#pragma once
// The light groups.

#include "editor/grids/vtransformobjectsproperty.h"

namespace VGE {

// Light groups, one level per light class; a plain light adds nothing to the transform group.
class wxVLightObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVLightObjectsProperty );

public:
	using wxVTransformObjectsProperty::wxVTransformObjectsProperty;
};

// clang-format off
class wxVAmbientLightObjectsProperty : public wxVLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVAmbientLightObjectsProperty );
public:
	// Serves as caption, as row name and as the key that ApplyChild compares, so a label must be
	// unique along the chain: the base is asked first and would take a repeated one.
	static constexpr const char *AmbientLabel = "Ambient Color";

							wxVAmbientLightObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
															const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	// Returns true if this class or a base knows the row, even if the value could not be used.
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

class wxVDirectionalLightObjectsProperty : public wxVAmbientLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVDirectionalLightObjectsProperty );
public:
	static constexpr const char *ShadowsLabel = "Casts Shadows";
	static constexpr const char *DiffuseLabel = "Diffuse Color";
	static constexpr const char *SpecularLabel = "Specular Color";

							wxVDirectionalLightObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
																const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

	// Static, so it needs no group: the caller supplies the objects and the pair list.
	static void				ApplyLightFlags( VTaskPairList &pairs, const VObjectList &objects, bool value );

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

class wxVOmniLightObjectsProperty : public wxVDirectionalLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVOmniLightObjectsProperty );
public:
	static constexpr const char *AttenuationLabel = "Attenuation";
	static constexpr const char *RangeLabel = "Range";

							wxVOmniLightObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														 const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

class wxVSpotLightObjectsProperty : public wxVOmniLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVSpotLightObjectsProperty );
public:
	static constexpr const char *SpotPowerLabel = "Spot Power";

							// Takes no name, unlike its bases; the constructor passes wxPG_LABEL,
							// so the name equals the label.
							wxVSpotLightObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};
// clang-format on

} // namespace VGE
