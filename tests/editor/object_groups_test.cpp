// The groups of every scene-object kind: cameras, lights, layers, references, geometry with its
// material, particle emitters, pathfinding geometry and bones, edited as a user does.
#include "object_grid_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <wx/image.h>

#include "app/app_test_rig.h"
#include "common/strictskip.h"
#include "editor/grids/vgeometryobjectsproperty.h"
#include "editor/grids/vresourcebrowsers.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "grid_user.h"

namespace VGE::EditorTest {

namespace {

using Labels_ = std::vector<std::string>;

// The order matters, because the table test compares whole label vectors. The first five labels
// are also what a mixed bone and camera selection shows, so they are the rows that these two kinds
// share.
const Labels_ kTransformRows = { "Orthographic", "Discard Parent Position", "Discard Parent Rotation", "Discard Parent Scale", "Name",
	"Transform", "Procedural Script", "Physics Type", "Physics Is Convex", "Physics Volume", "Physics Mass", "Physics Static Friction",
	"Physics Dynamic Friction", "Physics Restitution", "Physics Linear Velocity", "Physics Angular Velocity" };
// Two tests depend on this list. GeometryFlagsAndTessellation walks it and reads every label
// except "Tessellation Factor" as a boolean, so a new row that is not a switch needs its own
// exception in that loop.
const Labels_ kGeometryRows = { "Backface Cull", "Light IB", "Casts Shadows", "Receives Shadows", "Billboard", "Billboard Up",
	"Pathfinding Remove", "Pathfinding Remove BB", "Pathfinding Ignore", "Tessellation Factor" };
const Labels_ kParticleRows = { "Nr. Particles", "Nr. Active Particles", "Emitter Size", "Min Life", "Max Life", "Min Speed", "Max Speed" };

// Appends the parts in the order given and keeps duplicates, so the result can be compared row by
// row with what the grid shows.
Labels_ Join( std::initializer_list<Labels_> parts ) {
	Labels_ all;
	for ( const Labels_ &part : parts ) {
		all.insert( all.end(), part.begin(), part.end() );
	}
	return all;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F( ObjectGridTest, EveryKindShowsItsGroupWithItsRowsInOrder ) {
	// One table entry: an object is made for each element of classes, so repeating a class id
	// selects several objects of the same kind. The name serves only to identify the entry in a
	// failure message.
	struct Case {
		const char *name;
		std::vector<uint64_t> classes;
		const char *caption;
		Labels_ rows;
	};
	// The mixed entries show how a common group is chosen. An omni and a spot light get the omni
	// caption and lose "Spot Power", which only the spot light has. A particle and a pathfinding
	// object fall back to the MGeometry group, without the particle rows. A bone and a camera
	// share so little that only the basic rows are left.
	const Case cases[] = {
		{ "camera", { VCameraObj::ClassId() }, "Camera Objects Properties",
			{ "Orthographic", "Discard Parent Position", "Discard Parent Rotation", "Discard Parent Scale", "Name", "Extended Move",
				"Ortho View", "FOV", "Near Distance", "Far Distance", "Eye Position", "Direction", "Up Direction", "Deferred", "SSAO",
				"DOF", "DOF Distance", "DOF Falloff", "HDR", "HDR Bright Threshold", "HDR Bright Offset", "HDR Middle Gray",
				"HDR Lum White", "HDR Bloom Scale" } },
		{ "spot light", { VSpotLightObj::ClassId() }, "Spot Light Objects Properties",
			Join( { kTransformRows,
				{ "Ambient Color", "Casts Shadows", "Diffuse Color", "Specular Color", "Attenuation", "Range", "Spot Power" } } ) },
		{ "omni and spot", { VOmniLightObj::ClassId(), VSpotLightObj::ClassId() }, "Omni Light Objects Properties",
			Join( { kTransformRows, { "Ambient Color", "Casts Shadows", "Diffuse Color", "Specular Color", "Attenuation", "Range" } } ) },
		{ "directional", { VDirectionalLightObj::ClassId() }, "Directional Light Objects Properties",
			Join( { kTransformRows, { "Ambient Color", "Casts Shadows", "Diffuse Color", "Specular Color" } } ) },
		{ "ambient", { VAmbientLightObj::ClassId() }, "Ambient Light Objects Properties", Join( { kTransformRows, { "Ambient Color" } } ) },
		{ "light and ambient", { VLightObj::ClassId(), VAmbientLightObj::ClassId() }, "Light Objects Properties", kTransformRows },
		{ "two layers and a reference", { VLayerObj::ClassId(), VLayerObj::ClassId(), VRefObj::ClassId() }, "Layer Objects Properties",
			kTransformRows },
		{ "references only", { VRefObj::ClassId(), VRefObj::ClassId() }, "Ref Objects Properties", kTransformRows },
		{ "bones", { VBoneObj::ClassId() }, "Bone Objects Properties", kTransformRows },
		{ "bone and camera", { VBoneObj::ClassId(), VCameraObj::ClassId() }, "Basic Objects Properties",
			{ "Orthographic", "Discard Parent Position", "Discard Parent Rotation", "Discard Parent Scale", "Name" } },
		{ "geometry", { VGeometryObj::ClassId() }, "Geometry Objects Properties", Join( { kTransformRows, kGeometryRows } ) },
		{ "material geometry", { VMGeometryObj::ClassId() }, "MGeometry Objects Properties",
			Join( { kTransformRows, kGeometryRows, { "Material" } } ) },
		{ "particle and pathfinding", { VParticleGeometryObj::ClassId(), VPathfindingGeometryObj::ClassId() },
			"MGeometry Objects Properties", Join( { kTransformRows, kGeometryRows, { "Material" } } ) },
		{ "pathfinding", { VPathfindingGeometryObj::ClassId(), VPathfindingGeometryObj::ClassId() },
			"Pathfinding Geometry Objects Properties", Join( { kTransformRows, kGeometryRows, { "Material" } } ) },
		{ "particles", { VParticleGeometryObj::ClassId() }, "Particle Geometry Objects Properties",
			Join( { kTransformRows, kGeometryRows, { "Material" }, kParticleRows } ) },
	};
	// Counts across all entries, not within one, so names never repeat although the objects of
	// earlier entries are not removed: the camera is O0, the spot light O1, the omni and spot pair
	// O2 and O3.
	int made = 0;
	for ( const Case &c : cases ) {
		VObjectList list;
		for ( uint64_t classId : c.classes ) {
			const std::string name = "O" + std::to_string( made++ );
			list.PushBack( Add( classId, name.c_str() ) );
		}
		// The same grid takes each selection in turn, so every entry after the first also checks
		// that the rows of the previous kind are gone. The empty reference means that the objects
		// are selected without a complex object.
		grid->SetObjects( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>(), list );
		EXPECT_EQ( Caption(), c.caption ) << c.name;
		EXPECT_EQ( ChildLabels(), c.rows ) << c.name;
	}
	EXPECT_EQ( MapSteps(), 0u ) << "building groups records nothing";
}

// ---------------------------------------------------------------------------------------------
// Cameras

class CameraGroupTest : public ObjectGridTest {
protected:
	void SetUp() override {
		ObjectGridTest::SetUp();
		// Three cameras let a test tell apart the first object, whose values the rows show, from
		// one that already holds the new value and one that does not.
		for ( int i = 0; i < 3; ++i ) {
			const std::string name = "Camera" + std::to_string( i );
			cameras[i] = Add<VCameraObj>( VCameraObj::ClassId(), name.c_str() );
		}
	}
	// The order is part of the set-up: cameras[0] comes first, and the tests expect the rows to
	// show its values when the cameras differ.
	void SelectAll() {
		Select( { VStrongRef<VBasicObj>( cameras[0] ), VStrongRef<VBasicObj>( cameras[1] ), VStrongRef<VBasicObj>( cameras[2] ) } );
	}
	VStrongRef<VCameraObj> cameras[3];
};

TEST_F( CameraGroupTest, FieldOfViewIsShownInDegreesAndStoredInRadians ) {
	// A quarter of pi is 45 degrees. Only the first camera is set, so the row has to take its text
	// from that one.
	cameras[0]->SetFov( 3.14159265f / 4.0f );
	SelectAll();
	EXPECT_EQ( Row( "FOV" )->GetValueAsString(), "45" );
	ASSERT_TRUE( TypeInto( Row( "FOV" ), "90" ) );
	for ( const auto &camera : cameras ) {
		// 90 degrees times pi / 180 is 1.5707964 as a float. The comparison is exact, so a
		// conversion that rounds differently fails here even if the angle looks right in the grid.
		EXPECT_EQ( camera->GetFov(), 1.5707964f );
	}
	EXPECT_EQ( MapSteps(), 1u );
}

TEST_F( CameraGroupTest, EffectSwitchesShowAndHideTheirParameters ) {
	SelectAll();
	// Checks the hidden flag and the enabled state separately, because a row could be hidden and
	// still enabled, or visible and greyed out. Both have to follow the switch.
	const auto shown = [this]( std::initializer_list<const char *> labels, bool visible ) {
		for ( const char *label : labels ) {
			EXPECT_EQ( Row( label )->HasFlag( wxPG_PROP_HIDDEN ) != 0, !visible ) << label;
			EXPECT_EQ( Row( label )->IsEnabled(), visible ) << label;
		}
	};
	const std::initializer_list<const char *> dof = { "DOF Distance", "DOF Falloff" };
	const std::initializer_list<const char *> hdr = { "HDR Bright Threshold", "HDR Bright Offset", "HDR Middle Gray", "HDR Lum White",
		"HDR Bloom Scale" };
	// New cameras have both effects off, so the parameter rows start hidden before anything is
	// toggled.
	shown( dof, false );
	shown( hdr, false );
	ASSERT_TRUE( Toggle( Row( "DOF" ) ) );
	shown( dof, true );
	// Repeated after the DOF toggle to show that one switch leaves the other effect's rows alone.
	shown( hdr, false );
	ASSERT_TRUE( Toggle( Row( "HDR" ) ) );
	shown( hdr, true );
	// Looks at the last camera, so a toggle that reached only the first selected object would
	// fail.
	EXPECT_TRUE( cameras[2]->IsHDR() );
	ASSERT_TRUE( Toggle( Row( "DOF" ) ) );
	shown( dof, false );
	EXPECT_FALSE( cameras[1]->IsDOF() );
}

TEST_F( CameraGroupTest, AFlagStepChangesOnlyTheCameraThatDiffersAndUndoGivesBackItsUp ) {
	// Two cameras hold the flag beforehand, which leaves cameras[0] as the only one the coming
	// toggle has to change.
	cameras[1]->SetCameraFlags( VCameraObj::SSAO );
	cameras[2]->SetCameraFlags( VCameraObj::SSAO );
	cameras[0]->SetUpDirection( VVector3nrf( 1.0f, 0.0f, 0.0f ) );
	// Read back from the camera instead of repeating the literal, so the later comparisons rest on
	// the value actually stored.
	const VVector3nrf ownUp = cameras[0]->GetUpDirection();
	SelectAll();
	// The row shows the first camera's false although the other two have the flag. Toggling it
	// therefore means switching the flag on for all.
	EXPECT_FALSE( Row( "SSAO" )->GetValue().GetBool() );
	ASSERT_TRUE( Toggle( Row( "SSAO" ) ) );
	EXPECT_TRUE( cameras[0]->IsSSAO() );
	EXPECT_NE( cameras[0]->GetUpDirection(), ownUp ) << "the flag setter re-derived the up direction";
	EXPECT_EQ( MapSteps(), 1u );
	// Undo must touch only the camera that was changed. A step that simply cleared the flag on the
	// whole selection would also take it from cameras 1 and 2, which had it before.
	map->Undo();
	EXPECT_FALSE( cameras[0]->IsSSAO() );
	EXPECT_TRUE( cameras[1]->IsSSAO() );
	EXPECT_TRUE( cameras[2]->IsSSAO() );
	EXPECT_EQ( cameras[0]->GetUpDirection(), ownUp ) << "undo gives the camera its own up direction back";
	map->Redo();
	EXPECT_TRUE( cameras[0]->IsSSAO() );

	// A flag every camera has already records nothing.
	ASSERT_TRUE( Change( Row( "SSAO" ), wxVariant( true ) ) );
	// The redo has brought the count back to 1, so a needless step would show up here as 2.
	EXPECT_EQ( MapSteps(), 1u );
}

TEST_F( CameraGroupTest, DistancesRecordAPairPerCameraAndTheRowsFollowTheCamera ) {
	cameras[0]->SetNearDistance( 0.5f );
	// This camera already holds the value that is typed below, which makes it the interesting one
	// when the step is undone.
	cameras[1]->SetNearDistance( 2.0f );
	cameras[2]->SetNearDistance( 3.0f );
	SelectAll();
	ASSERT_TRUE( TypeInto( Row( "Near Distance" ), "2" ) );
	for ( const auto &camera : cameras ) {
		EXPECT_EQ( camera->GetNearDistance(), 2.0f );
	}
	// Changed directly, outside the undo history, so that a missing record becomes visible. Had
	// the step skipped this camera, undo would leave it at 8; getting 2 back proves that its old
	// value was stored. Flags behave differently: their step leaves out cameras that need no
	// change.
	cameras[1]->SetNearDistance( 8.0f );
	map->Undo();
	EXPECT_EQ( cameras[0]->GetNearDistance(), 0.5f );
	EXPECT_EQ( cameras[1]->GetNearDistance(), 2.0f ) << "its pair was recorded although it held the value";
	EXPECT_EQ( cameras[2]->GetNearDistance(), 3.0f );

	cameras[0]->SetEyePosition( VVector3nrf( 4.0f, -2.0f, 7.0f ) );
	// The eye position was set on the camera, not through the grid. The pending events and an idle
	// pass have to run before the row can be expected to show it.
	Deliver();
	Idle();
	EXPECT_EQ( ShownVector( Row( "Eye Position" ) ), VVector3nrf( 4.0f, -2.0f, 7.0f ) );
}

// ---------------------------------------------------------------------------------------------
// Lights

TEST_F( ObjectGridTest, RangeReachesOmniAndSpotLights ) {
	const VStrongRef<VOmniLightObj> omni = Add<VOmniLightObj>( VOmniLightObj::ClassId(), "Omni" );
	const VStrongRef<VSpotLightObj> spot = Add<VSpotLightObj>( VSpotLightObj::ClassId(), "Spot" );
	Select( { VStrongRef<VBasicObj>( omni ), VStrongRef<VBasicObj>( spot ) } );
	// The omni and spot pair shares the omni group, whose "Range" row has to write to both
	// classes, not just to the one that names the group.
	ASSERT_TRUE( TypeInto( Row( "Range" ), "42" ) );
	EXPECT_EQ( omni->GetRange(), 42.0f );
	EXPECT_EQ( spot->GetRange(), 42.0f );
	EXPECT_EQ( MapSteps(), 1u );
}

TEST_F( ObjectGridTest, ShadowsAndColoursOfDirectionalLights ) {
	VStrongRef<VDirectionalLightObj> lights[3];
	// The red, green and blue values differ from light to light, so an undo that gave all three
	// the same old colour could not pass.
	const VVector4nrf own[3] = { { 0.1f, 0.2f, 0.3f, 1.0f }, { 0.4f, 0.5f, 0.6f, 1.0f }, { 0.7f, 0.8f, 0.9f, 1.0f } };
	for ( int i = 0; i < 3; ++i ) {
		const std::string name = "Sun" + std::to_string( i );
		lights[i] = Add<VDirectionalLightObj>( VDirectionalLightObj::ClassId(), name.c_str() );
		lights[i]->SetDiffuseColor( own[i] );
		// Cleared explicitly so that the starting state does not depend on the flags a new light
		// has. The first light then gets the bit back and is the only one with it.
		lights[i]->ClearLightFlags( VLightObj::CastsShadows );
	}
	lights[0]->SetLightFlags( VLightObj::CastsShadows );
	Select( { VStrongRef<VBasicObj>( lights[0] ), VStrongRef<VBasicObj>( lights[1] ) } );
	EXPECT_TRUE( Row( "Casts Shadows" )->GetValue().GetBool() );
	// The row shows the first light's true, so the toggle switches shadows off. Only lights[0]
	// changes, and the undo must not hand the bit to lights[1], which never had it.
	ASSERT_TRUE( Toggle( Row( "Casts Shadows" ) ) );
	EXPECT_EQ( lights[0]->GetLightFlags() & VLightObj::CastsShadows, 0u );
	EXPECT_EQ( MapSteps(), 1u );
	map->Undo();
	EXPECT_NE( lights[0]->GetLightFlags() & VLightObj::CastsShadows, 0u );
	EXPECT_EQ( lights[1]->GetLightFlags() & VLightObj::CastsShadows, 0u );

	Select( { VStrongRef<VBasicObj>( lights[0] ), VStrongRef<VBasicObj>( lights[1] ), VStrongRef<VBasicObj>( lights[2] ) } );
	// Typing into a component row writes the whole colour, built from the first light: (0.1, 0.2,
	// 0.3, 1) with red 1 becomes (1, 0.2, 0.3, 1) for all. The green and blue of the other two
	// lights are replaced as well, so undo has to restore each light's full vector.
	ASSERT_TRUE( TypeInto( Row( "Diffuse Color.Red" ), "1" ) );
	for ( const auto &light : lights ) {
		EXPECT_EQ( light->GetDiffuseColor(), VVector4nrf( 1.0f, 0.2f, 0.3f, 1.0f ) ) << "the first light's colour with red replaced";
	}
	map->Undo();
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( lights[i]->GetDiffuseColor(), own[i] );
	}
}

// The swatch the user sees next to "Diffuse Color", in a capture of the screen.
TEST_F( ObjectGridTest, TheColourSwatchShowsTheLightsColour ) {
	// The search is for one exact colour, which a screen with fewer bits per pixel may round to a
	// neighbouring one.
	if ( wxDisplayDepth() < 24 ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the swatch's colour needs a 24-bit screen (tests/with_display.sh gives one)";
	}
	const VStrongRef<VDirectionalLightObj> light = Add<VDirectionalLightObj>( VDirectionalLightObj::ClassId(), "Sun" );
	// Green 0.5 times 255 is 127.5, which the swatch shows as 127. That is why the search below
	// asks for (255, 127, 0) and not 128.
	light->SetDiffuseColor( VVector4nrf( 1.0f, 0.5f, 0.0f, 1.0f ) );
	Select( { VStrongRef<VBasicObj>( light ) } );
	wxPGProperty *diffuse = Row( "Diffuse Color" );
	grid->Collapse( diffuse );
	// Only what is on the screen can be captured, so the row is scrolled into view first. Refresh
	// only marks the window as dirty; Update then paints it at once instead of waiting for the
	// event loop.
	grid->EnsureVisible( diffuse );
	grid->Refresh();
	grid->Update();
	// The capture gets the same test as the final expectation. Asking for more than 20 matching
	// pixels keeps a few stray ones elsewhere in the cell from passing as a swatch.
	const wxImage screen = AppTest::ScreenUntil( AppTest::TempRoot() / "swatch.png",
		[&]( const wxImage &shown ) { return SwatchPixels( *grid, diffuse, shown, 255, 127, 0 ) > 20; } );
	ASSERT_TRUE( screen.IsOk() );
	EXPECT_GT( SwatchPixels( *grid, diffuse, screen, 255, 127, 0 ), 20 ) << "no (255, 127, 0) swatch in the value cell";
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST_F( ObjectGridTest, GeometryFlagsAndTessellation ) {
	VStrongRef<VGeometryObj> objects[3];
	for ( int i = 0; i < 3; ++i ) {
		const std::string name = "Mesh" + std::to_string( i );
		objects[i] = Add<VGeometryObj>( VGeometryObj::ClassId(), name.c_str() );
	}
	const auto selectAll = [&] {
		Select( { VStrongRef<VBasicObj>( objects[0] ), VStrongRef<VBasicObj>( objects[1] ), VStrongRef<VBasicObj>( objects[2] ) } );
	};
	selectAll();
	for ( const std::string &label : kGeometryRows ) {
		if ( label != "Tessellation Factor" ) {
			// New geometry casts and receives shadows and has every other switch off, so exactly
			// these two labels are expected to be true.
			EXPECT_EQ( Row( label )->GetValue().GetBool(), label == "Casts Shadows" || label == "Receives Shadows" ) << label;
		}
	}
	EXPECT_EQ( ValueOf<VVector4nrf>( Row( "Tessellation Factor" )->GetValue() ), VVector4nrf( 1.0f, 1.0f, 1.0f, 1.0f ) );

	ASSERT_TRUE( Toggle( Row( "Pathfinding Ignore" ) ) );
	// Compares the complete flag word, so the toggle must add its own bit and leave the two shadow
	// bits of the other objects as they were.
	EXPECT_EQ( objects[1]->GetGeometryFlags(),
		uint32_t( VGeometryObj::CastsShadows | VGeometryObj::ReceivesShadows | VGeometryObj::PathfindingIgnore ) );

	// Gives the bit to the middle object only. The first one still lacks it, so the row stays off
	// and the next toggle switches it on for all three.
	objects[1]->SetGeometryFlags( VGeometryObj::Billboard );
	Deliver();
	Idle();
	ASSERT_TRUE( Toggle( Row( "Billboard" ) ) );
	// One step for each of the two toggles; the direct call to the flag setter in between adds
	// none.
	EXPECT_EQ( MapSteps(), 2u );
	map->Undo();
	EXPECT_EQ( objects[0]->GetGeometryFlags() & VGeometryObj::Billboard, 0u );
	EXPECT_NE( objects[1]->GetGeometryFlags() & VGeometryObj::Billboard, 0u ) << "it had the bit before";
	EXPECT_EQ( objects[2]->GetGeometryFlags() & VGeometryObj::Billboard, 0u );

	objects[2]->SetTessellationFactor( VVector4nrf( 2.0f, 2.0f, 2.0f, 2.0f ) );
	Idle();
	// The new vector is the first object's (1, 1, 1, 1) with Z replaced, so everyone gets (1, 1,
	// 3, 1), even the last object, which held 2 in every component. Undo has to give that one all
	// four of its old values back.
	ASSERT_TRUE( TypeInto( Row( "Tessellation Factor.Z" ), "3" ) );
	for ( const auto &object : objects ) {
		EXPECT_EQ( object->GetTessellationFactor(), VVector4nrf( 1.0f, 1.0f, 3.0f, 1.0f ) );
	}
	map->Undo();
	EXPECT_EQ( objects[0]->GetTessellationFactor(), VVector4nrf( 1.0f, 1.0f, 1.0f, 1.0f ) );
	EXPECT_EQ( objects[2]->GetTessellationFactor(), VVector4nrf( 2.0f, 2.0f, 2.0f, 2.0f ) );
}

// ---------------------------------------------------------------------------------------------
// Materials

class MaterialListTest : public ObjectGridTest {
protected:
	// The path as the engine and the material row write it. SetUp creates the matching
	// data/Materials folder below the temporary root before anything is saved to the pack.
	static constexpr const char *kPack = "/data/Materials/P.mtp";
	void SetUp() override {
		ObjectGridTest::SetUp();
		std::filesystem::create_directories( AppTest::TempRoot() / "data" / "Materials" );
		pack = world->CreateMaterialObjPack( VString( kPack ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		for ( const char *name : { "M", "N", "A" } ) {
			const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
			ASSERT_TRUE( material.IsValid() );
			// Each material is written to the pack, so that it can later be found there by name,
			// whether typed or picked.
			ASSERT_TRUE( material->SaveToPack() );
		}
		for ( int i = 0; i < 3; ++i ) {
			const std::string name = "Stone" + std::to_string( i );
			objects[i] = Add<VMGeometryObj>( VMGeometryObj::ClassId(), name.c_str() );
		}
	}
	void TearDown() override {
		// The pack came from the world, so the test gives up its reference before the base class
		// takes its own set-up apart.
		pack.Release();
		ObjectGridTest::TearDown();
	}
	// Sets a material directly, without recording a step. The tests use it to prepare a state and
	// still expect the step count to start at 0.
	void Give( int i, const char *material ) {
		ApplyMaterialPath( VStrongRef<VBasicObj>( objects[i] ), VString( kPack ), VString( material ) );
	}
	// Reads the name from the material the object really holds. The tests check the name stored on
	// the object separately, because the two could drift apart. An object without material gives
	// "(none)", which reads clearly in a failure message.
	std::string MaterialOf( int i ) {
		const VStrongRef<VMaterialObj> material = objects[i]->GetMaterial();
		return material.IsValid() ? SceneTest::Utf8( material->GetEntry()->GetName() ) : std::string( "(none)" );
	}
	void SelectAll() {
		// Passes the complex object along with the map, so that a test can check the complex
		// object's own undo count too.
		Select( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>( complex ),
			{ VStrongRef<VBasicObj>( objects[0] ), VStrongRef<VBasicObj>( objects[1] ), VStrongRef<VBasicObj>( objects[2] ) } );
	}
	VStrongRef<VMaterialObjPack> pack;
	VStrongRef<VMGeometryObj> objects[3];
};

TEST_F( MaterialListTest, ATypedMaterialReachesEveryObjectAsOneStep ) {
	// The third object is left without a material, so the undo has to restore an empty state as
	// well as an old material.
	Give( 0, "M" );
	Give( 1, "M" );
	SelectAll();
	wxPGProperty *material = Row( "Material" );
	EXPECT_EQ( material->GetValueAsString(), "/data/Materials/P.mtp#M" );
	EXPECT_EQ( MaterialTextOf( VStrongRef<VBasicObj>( objects[2] ) ), "" );

	ASSERT_TRUE( TypeInto( material, "/data/Materials/P.mtp#N" ) );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "N" ) << i;
		EXPECT_EQ( objects[i]->GetMaterialName(), VString( "N" ) );
	}
	EXPECT_EQ( MapSteps(), 1u );
	EXPECT_EQ( complex->GetUndoCount(), 1u );
	EXPECT_EQ( material->GetValueAsString(), "/data/Materials/P.mtp#N" );

	map->Undo();
	EXPECT_EQ( MaterialOf( 0 ), "M" );
	EXPECT_EQ( MaterialOf( 1 ), "M" );
	EXPECT_EQ( MaterialOf( 2 ), "(none)" );
	// Losing the material is not enough: the pack path must be empty again too, or the object
	// would still refer to a pack it never used.
	EXPECT_TRUE( objects[2]->GetMaterialPackPath().IsEmpty() );
	map->Redo();
	EXPECT_EQ( MaterialOf( 2 ), "N" );
}

TEST_F( MaterialListTest, UnchangedMixedAndEmptyTexts ) {
	Give( 0, "M" );
	Give( 1, "M" );
	Give( 2, "M" );
	SelectAll();
	wxPGProperty *material = Row( "Material" );
	// Confirming the text all objects share changes nothing.
	Change( material, wxVariant( wxString( "/data/Materials/P.mtp#M" ) ) );
	EXPECT_EQ( MapSteps(), 0u );

	// On a mixed selection the first object's text gives every object its material.
	Give( 2, "A" );
	// The typed text equals the text already shown, yet it has to be applied because the third
	// object holds A. Comparing only with the row's text would drop this edit.
	ASSERT_TRUE( TypeInto( material, "/data/Materials/P.mtp#M" ) );
	EXPECT_EQ( MaterialOf( 2 ), "M" );
	EXPECT_EQ( MapSteps(), 1u );

	// The empty text removes the materials.
	ASSERT_TRUE( Change( material, wxVariant( wxString() ) ) );
	EXPECT_EQ( material->GetValueAsString(), "" );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "(none)" );
		EXPECT_TRUE( objects[i]->GetMaterialName().IsEmpty() );
	}
	EXPECT_EQ( MapSteps(), 2u );
}

TEST_F( MaterialListTest, TextsThatNameNoMaterialBelowTheDataFolderAreRefused ) {
	Give( 0, "M" );
	SelectAll();
	wxPGProperty *material = Row( "Material" );
	// Each text breaks a different rule: the first has no '#', the second climbs out of the data
	// folder with "..", the third lies outside it, and the last has nothing after the '#'.
	for ( const char *text : { "/data/Materials/P.mtp", "/data/../etc/P.mtp#M", "/tmp/P.mtp#M", "/data/Materials/P.mtp#" } ) {
		// The answer is queued before the change, since a message box opened during it would
		// otherwise wait for a user. Taking the messages afterwards leaves none over for the next
		// text.
		AppTest::QueueMessageAnswer( wxOK );
		EXPECT_FALSE( Change( material, wxVariant( wxString( text ) ) ) ) << text;
		AppTest::TakeMessagesShown();
		EXPECT_EQ( MaterialOf( 0 ), "M" ) << text;
		EXPECT_EQ( MapSteps(), 0u ) << text;
	}
	// This local text hides the fixture's pack member until the end of the test.
	wxString pack;
	wxString name;
	wxString reason;
	ASSERT_TRUE( SplitMaterialText( "/data/a#b#c", pack, name, reason ) );
	EXPECT_EQ( pack, "/data/a" );
	EXPECT_EQ( name, "b#c" ) << "the text splits at its first '#'";
}

// The text typed is compared with the text shown, not with the last one typed.
TEST_F( MaterialListTest, TheSameTextTypedAfterAnUndoAppliesAgain ) {
	SelectAll();
	wxPGProperty *material = Row( "Material" );
	ASSERT_TRUE( TypeInto( material, "/data/Materials/P.mtp#A" ) );
	EXPECT_EQ( MaterialOf( 1 ), "A" );
	map->Undo();
	// The undo changes the objects; the row's text follows only after the events and an idle pass.
	// The next check needs it to be empty again.
	Deliver();
	Idle();
	EXPECT_EQ( material->GetValueAsString(), "" );
	ASSERT_TRUE( TypeInto( material, "/data/Materials/P.mtp#A" ) );
	EXPECT_EQ( MaterialOf( 1 ), "A" );
	// The undo brought the count to 0 and the second entry makes it 1. Being a new step, it also
	// discards the one that could have been redone.
	EXPECT_EQ( MapSteps(), 1u );
	EXPECT_EQ( map->GetRedoCount(), 0u );
}

// What the picker's OK gives the value: the chosen material, or none, for every object at once.
TEST_F( MaterialListTest, APickedMaterialOrNoneIsOneStep ) {
	Give( 0, "M" );
	Give( 1, "A" );
	SelectAll();
	// ApplyMaterial belongs to this property class, so the row has to be cast first. Calling it
	// directly tests the assignment without opening a picker.
	auto *material = dynamic_cast<wxVGeometryObjectsMaterialsProperty *>( Row( "Material" ) );
	ASSERT_NE( material, nullptr );
	const VStrongRef<VMaterialObj> picked( pack->FindEntryObject( VString( "N" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( picked.IsValid() );
	material->ApplyMaterial( picked );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "N" ) << i;
		EXPECT_EQ( objects[i]->GetMaterialPackPath(), VString( kPack ) );
	}
	// An empty reference stands for "no material" and is recorded as a step of its own.
	material->ApplyMaterial( VStrongRef<VMaterialObj>() );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "(none)" ) << i;
		EXPECT_TRUE( objects[i]->GetMaterialName().IsEmpty() );
	}
	EXPECT_EQ( MapSteps(), 2u );
	map->Undo();
	// The first undo returns from no material to N, the second from N to the mixed start of M, A
	// and none.
	map->Undo();
	EXPECT_EQ( MaterialOf( 0 ), "M" );
	EXPECT_EQ( MaterialOf( 1 ), "A" );
	EXPECT_EQ( MaterialOf( 2 ), "(none)" );
}

// The browse button's picker: OK on a material gives it to every object in one step, OK on an
// entry that holds no material takes theirs away, cancel changes nothing and records nothing.
TEST_F( MaterialListTest, TheBrowseButtonsPickerGivesItsChoiceAsOneStep ) {
	// An entry created without a data file holds no material. It is saved and its events delivered
	// before the picker opens, so that the tree has a row for it.
	ASSERT_TRUE( pack->AddEntry( VString( "hollow" ), VStrongRef<VATDataPackFile>() ).IsValid() );
	ASSERT_TRUE( pack->Save() );
	Deliver();
	Give( 0, "M" );
	Give( 1, "A" );
	SelectAll();
	wxPGProperty *material = Row( "Material" );
	// Answers the picker with a double click on the entry, or with its close box for none.
	const auto answerWith = [this]( const char *entry, std::function<void()> meanwhile = {} ) {
		// The handler runs later, when Browse opens the dialog, so entry and meanwhile are
		// captured by value: they must outlive the call to answerWith.
		AppTest::QueueModalAnswer( [this, entry, meanwhile]( wxDialog &dialog ) {
			auto *browser = dynamic_cast<VMaterialBrowser *>( &dialog );
			if ( browser == nullptr ) {
				ADD_FAILURE() << "the material picker did not open";
				// Returning without showing the unexpected dialog lets the test fail at once
				// instead of hanging in it.
				return int( wxID_CANCEL );
			}
			// ShowModal below blocks until the dialog is closed, so the user's actions are posted
			// beforehand and run inside its event loop.
			dialog.CallAfter( [this, browser, entry, meanwhile] {
				if ( meanwhile ) {
					meanwhile();
				}
				// An idle pass with the picker still open gives the grid its chance to rebuild the
				// rows too early, which would destroy the row that is waiting for the result.
				Idle();
				if ( entry == nullptr ) {
					browser->Close();
					return;
				}
				VMaterialObjectsTreeWnd &tree = *browser->GetTree();
				// The tree's paths start below the data folder, so "Materials/P.mtp/N" here
				// corresponds to "/data/Materials/P.mtp#N" in the row.
				const wxTreeItemId item = tree.FindItemByPath( wxString( "Materials/P.mtp/" ) + entry, tree.GetRootItem() );
				if ( !item.IsOk() ) {
					ADD_FAILURE() << "no row for " << entry;
					browser->Close();
					return;
				}
				// An item outside the visible part of the tree has no bounding rectangle, so it is
				// scrolled into view before its position is asked for.
				tree.EnsureVisible( item );
				tree.UnselectAll();
				tree.SelectItem( item );
				wxRect rect;
				// The last argument limits the rectangle to the item's label, so its centre is a
				// point on the text and not in the empty space beside it.
				EXPECT_TRUE( tree.GetBoundingRect( item, rect, true ) ) << entry;
				// The double click is handed straight to the tree's event handler, so the test
				// does not depend on the real mouse pointer or on which window has the focus.
				wxMouseEvent click( wxEVT_LEFT_DCLICK );
				click.SetPosition( wxPoint( rect.x + rect.width / 2, rect.y + rect.height / 2 ) );
				click.SetEventObject( &tree );
				tree.GetEventHandler()->ProcessEvent( click );
			} );
			return dialog.ShowModal();
		} );
	};

	answerWith( "N" );
	ASSERT_TRUE( Browse( material ) );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "N" ) << i;
		EXPECT_EQ( objects[i]->GetMaterialPackPath(), VString( kPack ) );
	}
	EXPECT_EQ( MapSteps(), 1u );
	EXPECT_EQ( complex->GetUndoCount(), 1u );
	map->Undo();
	EXPECT_EQ( MaterialOf( 0 ), "M" );
	EXPECT_EQ( MaterialOf( 1 ), "A" );
	EXPECT_EQ( MaterialOf( 2 ), "(none)" );

	// Brings the row up to date with the undone state, so that the cancelled pick starts from M, A
	// and none.
	Deliver();
	Idle();
	answerWith( nullptr );
	ASSERT_TRUE( Browse( material ) );
	EXPECT_EQ( MaterialOf( 0 ), "M" );
	EXPECT_EQ( MaterialOf( 1 ), "A" );
	EXPECT_EQ( MapSteps(), 0u );
	// A recorded step would have discarded the undone pick of N. That it can still be redone shows
	// that cancelling left the history alone.
	EXPECT_EQ( map->GetRedoCount(), 1u ) << "a cancelled pick records nothing";

	Idle();
	answerWith( "hollow" );
	ASSERT_TRUE( Browse( material ) );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "(none)" ) << i;
		EXPECT_TRUE( objects[i]->GetMaterialName().IsEmpty() ) << i;
	}
	EXPECT_EQ( MapSteps(), 1u );
	map->Undo();
	EXPECT_EQ( MaterialOf( 0 ), "M" );
	EXPECT_EQ( MaterialOf( 1 ), "A" );

	// A browse straight after the undo, before its events have reached the grid: the grid reads
	// its rows again only once the pick is over, so the row and its button outlive the picker.
	answerWith( "N" );
	ASSERT_TRUE( Browse( material ) );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "N" ) << i;
	}
	EXPECT_EQ( MapSteps(), 1u );
	map->Undo();
	EXPECT_EQ( MaterialOf( 0 ), "M" );
	EXPECT_EQ( MaterialOf( 2 ), "(none)" );

	// The selection changes while the picker is open: the pick still reaches the objects it was
	// opened for, and the grid shows the new selection once the pick is over.
	Idle();
	// Empties the selection while the picker is open. The pick must therefore work on the objects
	// it was opened for, not on whatever the grid has selected when it ends.
	answerWith( "N", [this] { grid->SetObjects( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>(), VObjectList() ); } );
	ASSERT_TRUE( Browse( material ) );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_EQ( MaterialOf( i ), "N" ) << i;
	}
	EXPECT_EQ( MapSteps(), 1u );
	Idle();
	// With nothing selected there is no group at all, and the idle pass after the pick is what
	// brings the grid to that state.
	EXPECT_EQ( grid->GetGroup(), nullptr );
}

// ---------------------------------------------------------------------------------------------
// Particle emitters

TEST_F( ObjectGridTest, ParticleEmittersCountsSizesAndLives ) {
	VStrongRef<VParticleGeometryObj> emitters[3];
	for ( int i = 0; i < 3; ++i ) {
		const std::string name = "Smoke" + std::to_string( i );
		emitters[i] = Add<VParticleGeometryObj>( VParticleGeometryObj::ClassId(), name.c_str() );
	}
	// The particle counts are now 0, 500 and 7: the first keeps the default that the row shows,
	// the second already holds the value typed later, and the third differs from both.
	emitters[1]->SetParticleCount( 500 );
	emitters[2]->SetParticleCount( 7 );
	emitters[2]->SetEmitterSize( VVector2nrf( 4.0f, 5.0f ) );
	Select( { VStrongRef<VBasicObj>( emitters[0] ), VStrongRef<VBasicObj>( emitters[1] ), VStrongRef<VBasicObj>( emitters[2] ) } );
	const Labels_ shown = { Row( "Nr. Particles" )->GetValueAsString().utf8_string(),
		Row( "Nr. Active Particles" )->GetValueAsString().utf8_string(), Row( "Min Life" )->GetValueAsString().utf8_string(),
		Row( "Max Life" )->GetValueAsString().utf8_string(), Row( "Min Speed" )->GetValueAsString().utf8_string(),
		Row( "Max Speed" )->GetValueAsString().utf8_string() };
	// All of these are the first emitter's defaults. A row that took its value from another object
	// would show 500 or 7 particles.
	EXPECT_EQ( shown, ( Labels_{ "0", "10", "1", "5", "0.1", "1" } ) );
	EXPECT_EQ( ValueOf<VVector2nrf>( Row( "Emitter Size" )->GetValue() ), VVector2nrf( 0.0f, 0.0f ) );

	ASSERT_TRUE( TypeInto( Row( "Min Life" ), "0.5" ) );
	for ( const auto &emitter : emitters ) {
		EXPECT_EQ( emitter->GetMinLife(), 0.5f );
	}

	ASSERT_TRUE( TypeInto( Row( "Nr. Particles" ), "500" ) );
	EXPECT_EQ( emitters[2]->GetParticleCount(), 500u );
	// Changed outside the history after the edit, so that only a recorded old value can bring 500
	// back; without one, the undo would leave 9.
	emitters[1]->SetParticleCount( 9 );
	map->Undo();
	EXPECT_EQ( emitters[0]->GetParticleCount(), 0u );
	EXPECT_EQ( emitters[1]->GetParticleCount(), 500u ) << "its pair was recorded although it held the value";
	EXPECT_EQ( emitters[2]->GetParticleCount(), 7u );

	// The step of the "Min Life" edit is still there, so the refused value is measured against the
	// current count and not against 0.
	const uint64_t steps = MapSteps();
	AppTest::QueueMessageAnswer( wxOK );
	// Two million is more than the row accepts. The change is refused as a whole: no step is
	// recorded, and the last emitter keeps its 7 particles.
	EXPECT_FALSE( Change( Row( "Nr. Particles" ), wxVariant( wxULongLong( 2000000 ) ) ) );
	AppTest::TakeMessagesShown();
	EXPECT_EQ( MapSteps(), steps );
	EXPECT_EQ( emitters[2]->GetParticleCount(), 7u );

	// As with colours, the whole vector comes from the first emitter: (0, 0) with Y replaced gives
	// (0, 2) for all. The last emitter loses its X of 4 as well, and the undo has to restore both
	// its components.
	ASSERT_TRUE( TypeInto( Row( "Emitter Size.Y" ), "2" ) );
	for ( const auto &emitter : emitters ) {
		EXPECT_EQ( emitter->GetEmitterSize(), VVector2nrf( 0.0f, 2.0f ) );
	}
	map->Undo();
	EXPECT_EQ( emitters[2]->GetEmitterSize(), VVector2nrf( 4.0f, 5.0f ) );
	EXPECT_EQ( emitters[0]->GetEmitterSize(), VVector2nrf( 0.0f, 0.0f ) );
}

} // namespace VGE::EditorTest
