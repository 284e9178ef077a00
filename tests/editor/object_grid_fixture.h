#pragma once
// The scene-object grid in a real frame on the test's X server, over a world map (with a
// recording physics back end) and a registered complex object built with the engine's classes.
// Edits are made as a user makes them: select the row, type and press Enter, or tick a check
// box with the space key; ChangePropertyValue (the same validate-and-commit path) serves tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>

#include "editor/grids/vobjectproperties.h"
#include "engine_scene/scene_test_util.h"
#include "property_grid_fixture.h" // ValueOf

namespace VGE::EditorTest {

// clang-format off
class ObjectGridTest : public testing::Test {
protected:
	void					SetUp() override;
	void					TearDown() override;
	// clang-format on

	// A child of the map (or of the given parent) of that class, named.
	template <class T = VBasicObj>
	VStrongRef<T> Add( uint64_t classId, const char *name, const VStrongRef<VBasicObj> &parent = VStrongRef<VBasicObj>() ) {
		const VStrongRef<VBasicObj> owner = parent.IsValid() ? parent : VStrongRef<VBasicObj>( map );
		return VStrongRef<T>( owner->CreateChildObj( VString( name ), classId ) );
	}
	// clang-format off
	// Shows the objects as the map editor does (the map as owner, no complex object), or with
	// the owners given.
	void					Select( std::initializer_list<VStrongRef<VBasicObj>> objects );
	void					Select( VWeakRef<VWorldMap> owner, VWeakRef<VComplexObj> complex, std::initializer_list<VStrongRef<VBasicObj>> objects );

	wxPGProperty *			Row( const wxString &path ) const;      // "Group.Child.Part" below the shown group
	wxString				Caption() const;                        // the shown group's label; "" for none
	std::vector<std::string> ChildLabels() const;                   // the group's children, in order
	bool					TypeInto( wxPGProperty *property, const wxString &text ); // then Enter
	bool					TypeText( wxPGProperty *property, const wxString &text ); // no Enter: the editor stays open
	bool					Toggle( wxPGProperty *property );       // the space key on the row's check box
	bool					Browse( wxPGProperty *property );       // a press on the row's "..." button
	bool					Change( wxPGProperty *property, const wxVariant &value );
	void					Deliver();                              // the world's queued events
	void					Idle();                                 // the toolkit's idle time, where the grid refreshes

	// clang-format on
	uint64_t MapSteps() { return map->GetUndoCount(); }

	// clang-format off
	SceneTest::CallLog		calls;
	VStrongRef<SceneTest::RecordingBackEnd> backEnd;
	VStrongRef<VWorld>		world;
	VStrongRef<VWorldMap>	map;
	VStrongRef<VComplexObj>	complex;                             // "/data/Objects/Rig.obj", registered
	wxFrame *				frame = nullptr;
	VBasicObjectsProperties *grid = nullptr;
};

VVector3nrf					ShownVector( const wxPGProperty *vector );
std::vector<std::string>	Labels( const wxPGProperty *parent );
// clang-format on

} // namespace VGE::EditorTest
