/*
 * Declares the property group that lets cameras be edited as a set of labelled rows. The labels
 * link its methods: the constructor names the rows with them, RefreshChildren finds the rows by
 * them to show current values, and ApplyChild matches an edited row's name against them to change
 * the cameras.
 */
#pragma once
// The camera group.

#include "editor/grids/vbasicobjectsproperty.h"

namespace VGE {

// The projection, viewer vectors and post-effect switches of cameras. A flag step also gives
// each camera back its own up direction on undo (the flag setters re-derive it).
// clang-format off
class wxVCameraObjectsProperty : public wxVBasicObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVCameraObjectsProperty );
public:
	static constexpr const char *ExtendedMoveLabel = "Extended Move";
	static constexpr const char *OrthoViewLabel = "Ortho View";
	static constexpr const char *FovLabel = "FOV";
	static constexpr const char *NearLabel = "Near Distance";
	static constexpr const char *FarLabel = "Far Distance";
	static constexpr const char *EyeLabel = "Eye Position";
	static constexpr const char *DirectionLabel = "Direction";
	static constexpr const char *UpLabel = "Up Direction";
	static constexpr const char *DeferredLabel = "Deferred";
	static constexpr const char *SSAOLabel = "SSAO";
	static constexpr const char *DOFLabel = "DOF";
	static constexpr const char *DOFDistanceLabel = "DOF Distance";
	static constexpr const char *DOFFalloffLabel = "DOF Falloff";
	static constexpr const char *HDRLabel = "HDR";
	static constexpr const char *HDRThresholdLabel = "HDR Bright Threshold";
	static constexpr const char *HDROffsetLabel = "HDR Bright Offset";
	static constexpr const char *HDRMiddleGrayLabel = "HDR Middle Gray";
	static constexpr const char *HDRLumWhiteLabel = "HDR Lum White";
	static constexpr const char *HDRBloomLabel = "HDR Bloom Scale";
	// The parameter rows that ApplyChild shows or hides with the DOF switch; keep the list in step
	// with kDOFRows, which RefreshChildren uses for the same purpose.
	static constexpr const char *DOFLabels[] = { DOFDistanceLabel, DOFFalloffLabel };
	static constexpr const char *HDRLabels[] = { HDRThresholdLabel, HDROffsetLabel, HDRMiddleGrayLabel, HDRLumWhiteLabel, HDRBloomLabel };

							// The defaults make this a default constructor too, which the dynamic
							// class macros need to create the property by name.
							wxVCameraObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

	// Changes the cameras at once and appends one undo and redo pair per camera changed; the rows
	// are left to the caller.
	static void				ApplyCameraFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t bits, bool value );

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};
// clang-format on

} // namespace VGE
