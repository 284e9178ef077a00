#pragma once
// The root of the scene-object property groups and the owners and selection every group edits.

#include "editor/grids/vobjectproperties.h"

namespace VGE {

// The owners and the selection of a group (and of any value that applies edits itself).

// clang-format off
class wxVBasicObjContainer {
public:
	explicit				wxVBasicObjContainer( const VObjectSelection &selection );
	virtual					~wxVBasicObjContainer();

	virtual wxPropertyGrid *	GetGrid() const = 0;                 // the grid that shows the property, or null

	// clang-format on
	const VObjectList &GetObjects() const { return objects; }
	const VWeakRef<VWorldMap> &GetWorldMapRef() const { return worldMap; }
	const VWeakRef<VComplexObj> &GetComplexObjRef() const { return complexObj; }

	// clang-format off
	// One step of every pair in the list, in each live owner's undo list; nothing for no pair.
	void					RecordStep( const VStrongRef<VTaskPairList> &pairs, bool inComplexObj = true ) const;

protected:
	VWeakRef<VWorldMap>		worldMap;
	VWeakRef<VComplexObj>	complexObj;
	VObjectList				objects;
};
// clang-format on

// Root of the groups: the flags and the name of every scene object.
class wxVBasicObjectsProperty : public wxPGProperty, public wxVBasicObjContainer {
	wxDECLARE_DYNAMIC_CLASS( wxVBasicObjectsProperty );

public:
	static constexpr const char *OrthographicLabel = "Orthographic";
	static constexpr const char *DiscardPositionLabel = "Discard Parent Position";
	static constexpr const char *DiscardRotationLabel = "Discard Parent Rotation";
	static constexpr const char *DiscardScaleLabel = "Discard Parent Scale";
	static constexpr const char *NameLabel = "Name";

	wxVBasicObjectsProperty(
		const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );

	wxPropertyGrid *GetGrid() const override { return wxPGProperty::GetGrid(); }

	// clang-format off
	// Applies the edit of a child to the selection as one step, then passes the change up.
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const final;
	void					RefreshChildren() override;

	// The flag applier: objects whose bits differ from the value change, each as one pair.
	static void				ApplyBasicFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t mask, bool value );

protected:
	// Each level acts on its own children and hands any other name to its base level; true
	// when a level knew the name.
	virtual bool			ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const;
	// clang-format on
	virtual bool RecordsInComplexObj() const { return true; }

	// clang-format off
	// Adds a child at the end with its label as name.
	wxPGProperty *			AddChild( wxPGProperty *child );
	// A child's shown value from the first object, unless the user is typing into that row.
	void					ShowValue( const char *name, const wxVariant &value );
	wxPGProperty *			Child( const char *name ) const;
	// clang-format on
	template <class T>
	VStrongRef<T> First() const {
		return objects.GetCount() != 0 ? VStrongRef<T>( objects.GetFirst()->value ) : VStrongRef<T>();
	}

private:
	mutable unsigned childHint = 0; // where the next Child look-up starts
};

} // namespace VGE
