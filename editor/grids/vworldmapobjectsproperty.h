#pragma once
// The world-map group.

#include "editor/grids/vbasicobjectsproperty.h"

namespace VGE {

// The gravity of world maps; its steps go to the world map's undo list only.
class wxVWorldMapObjectsProperty : public wxVBasicObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVWorldMapObjectsProperty );

public:
	static constexpr const char *GravityLabel = "Physics Gravity";

	// clang-format off
							wxVWorldMapObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
	// clang-format on
	bool RecordsInComplexObj() const override { return false; }
};

} // namespace VGE
