// The rendering context base's CPU pick: the pick rectangle (negative and zero sides), the
// exact triangle test through the object's and the camera's matrices, the filter's two answers,
// and PickObject through the pick slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/vcameraobj.h"
#include "engine_geometry/scene_render_util.h"

namespace VGE::GeometryTest {
namespace {

// A 100 x 100 view from the origin down -z with a 45-degree field: at z = -5 one pixel is
// about 0.0414 wide, and pixel column 50 starts at x = 0.
class Picking : public SceneRenderFixture {
protected:
	void SetUp() override {
		SceneRenderFixture::SetUp();
		camera.Reset( new VCameraObj( VWeakRef<VWorld>( world ) ) );
		camera->SetDirection( { 0, 0, -1 } );
		camera->SetUpDirection( { 0, 1, 0 } );
		camera->UpdateWorldMatrices();
		context->SetScreenSize( 100.0f, 100.0f );
		root = Group( "Root" );
	}
	void TearDown() override {
		root.Release();
		camera.Release();
		SceneRenderFixture::TearDown();
	}
	// A thin upright triangle at z = -5 whose middle is at x.
	VStrongRef<VBasicObj> Sliver( const char *name, float x ) {
		return Triangles( root, name, { x - 0.005f, -1, -5, x + 0.005f, -1, -5, x, 1, -5 } );
	}
	// A wide triangle at depth z around the view's centre.
	VStrongRef<VBasicObj> Wide( const VStrongRef<VBasicObj> &parent, const char *name, float z ) {
		return Triangles( parent, name, { -1, -1, z, 1, -1, z, 0, 1, z } );
	}
	std::vector<std::string> Pick( VRenderingContext::PickRect rect, VRenderingContext::SceneFilter filter = {} ) {
		root->UpdateWorldMatrices();
		VRenderingContext::PickResult result;
		result.PushBack( VWeakRef<VBasicObj>() ); // emptied first
		context->PickObjectsInRect( root, camera, result, rect, filter );
		std::vector<std::string> names;
		for ( auto *node = result.GetFirst(); node != nullptr; node = node->next ) {
			const VStrongRef<VBasicObj> object = node->value.Lock();
			names.push_back( object.IsValid() ? Utf8( object->GetName() ) : "(gone)" );
		}
		return names;
	}

	VStrongRef<VCameraObj> camera;
	VStrongRef<VBasicObj> root;
};

using Names = std::vector<std::string>;

// A negative width reaches left of x; a side of 0 counts as one pixel.
TEST_F( Picking, RectangleSides ) {
	const float pixel = 5.0f * std::tan( 0.7853982f / 2 ) / 50.0f;
	Sliver( "Left45", -4.5f * pixel );
	Sliver( "Right55", 5.5f * pixel );
	Sliver( "Left35", -14.5f * pixel );
	Sliver( "At50", 0.5f * pixel );
	Sliver( "At49", -0.5f * pixel );
	Sliver( "At51", 1.5f * pixel );
	struct Case {
		VRenderingContext::PickRect rect;
		Names hits;
	} cases[] = {
		{ { 50, 50, -10, 1 }, { "Left45", "At49" } },
		{ { 40, 50, 10, 1 }, { "Left45", "At49" } },
		{ { 50, 50, 0, 0 }, { "At50" } },
		{ { 50, 50, 1, 1 }, { "At50" } },
		{ { 50, 60, 1, -20 }, { "At50" } },
		{ { 30, 50, 30, 1 }, { "Left45", "Right55", "Left35", "At50", "At49", "At51" } },
	};
	for ( const Case &c : cases ) {
		EXPECT_EQ( Pick( c.rect ), c.hits ) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
	}
	// rows count from the top of the window: a point near the top picks above the centre
	root->RemoveAllChildren();
	const auto row = [&]( const char *name, float y ) {
		Triangles( root, name, { -1, y - 0.2f * pixel, -5, 1, y - 0.2f * pixel, -5, 0, y + 0.2f * pixel, -5 } );
	};
	row( "Top", 38.5f * pixel );
	row( "Bottom", -38.5f * pixel );
	EXPECT_EQ( Pick( { 50, 10, 1, 1 } ), ( Names{ "Top" } ) );
	EXPECT_EQ( Pick( { 50, 87, 1, 1 } ),
		( Names{ "Bottom" } ) ); // the flip counts one row more (H - y - height - 1): rows 10 and 87 land 38.5 pixels off the middle
}

// The triangles are carried by the object's world matrix; indexed triangles are read by index;
// a triangle beside the point is not hit even when the object's box is.
TEST_F( Picking, ExactTriangleTest ) {
	const VStrongRef<VBasicObj> moved = Triangles( root, "Moved", { 9, -1, 0, 11, -1, 0, 10, 1, 0 } );
	static_cast<VGeometryObj &>( *moved ).SetTransformMatrix( At( { -10, 0, -5 } ) );
	// two triangles of one object: the first beside the point, the second under it
	const VStrongRef<VBasicObj> indexed = Triangles( root, "Indexed", { 1, 1, -6, 2, 1, -6, 2, 2, -6, -1, -1, -6, 1, -1, -6, 0, 1, -6 } );
	ASSERT_TRUE( static_cast<VGeometryObj &>( *indexed ).SetTriangles( 2, MakeArray<uint32_t>( { 0, 1, 2, 3, 4, 5 } ) ) );
	// its box covers the point, its triangles do not
	const VStrongRef<VBasicObj> corner =
		Triangles( root, "Corner", { -1, -1, -5, 1, 1, -5, 1, 0.99f, -5, -1, -1, -5, -0.9f, -1, -5, -1, 1, -5 } );
	Triangles( root, "Beside", { 1.5f, -1, -5, 2.5f, -1, -5, 2, 1, -5 } );
	Triangles( root, "Behind", { -1, -1, 5, 1, -1, 5, 0, 1, 5 } );
	const VStrongRef<VBasicObj> empty = Group( "Empty", root );
	EXPECT_EQ( Pick( { 50, 50, 1, 1 } ), ( Names{ "Moved", "Indexed" } ) );
	EXPECT_EQ( Pick( { 0, 0, 100, 100 } ), ( Names{ "Moved", "Indexed", "Corner", "Beside" } ) );
}

// The filter is asked only about geometry inside the rectangle. Refusing an object skips its own
// test; clearing descend skips its children. Objects that are not geometry pass to their children.
TEST_F( Picking, FilterRefusesObjectsAndSubtrees ) {
	const VStrongRef<VBasicObj> folder = Group( "Folder", root );
	const VStrongRef<VBasicObj> parent = Wide( folder, "Parent", -5 );
	Wide( parent, "Child", -6 );
	Triangles( root, "Beside", { 1.5f, -1, -5, 2.5f, -1, -5, 2, 1, -5 } );
	struct Rule {
		std::string refuse, hide;
		Names hits;
	} rules[] = {
		{ "", "", { "Parent", "Child" } },
		{ "Parent", "", { "Child" } },
		{ "Parent", "Parent", {} },
		{ "", "Parent", { "Parent" } },
		{ "Child", "", { "Parent" } },
	};
	for ( const Rule &rule : rules ) {
		Names asked;
		const VRenderingContext::SceneFilter filter = [&]( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf * ) {
			const std::string name = Utf8( object->GetName() );
			asked.push_back( name );
			if ( name == rule.hide ) {
				*descend = false;
			}
			return name != rule.refuse;
		};
		EXPECT_EQ( Pick( { 50, 50, 1, 1 }, filter ), rule.hits ) << "refuse " << rule.refuse << ", hide " << rule.hide;
		EXPECT_EQ( asked, rule.hide == "Parent" ? Names{ "Parent" } : ( Names{ "Parent", "Child" } ) );
	}
}

// Nothing is picked without a world, a root or a camera; a pick never clears the size-changed
// flag, which the next frame needs to rebuild its screen-sized targets.
TEST_F( Picking, MissingPartsAndTheSizeFlag ) {
	Wide( root, "Wide", -5 );
	ASSERT_TRUE( context->HasSizeChanged() );
	EXPECT_EQ( Pick( { 50, 50, 1, 1 } ), ( Names{ "Wide" } ) );
	EXPECT_TRUE( context->HasSizeChanged() );

	VRenderingContext::PickResult result;
	context->PickObjectsInRect( VStrongRef<VBasicObj>(), camera, result, { 50, 50, 1, 1 }, {} );
	EXPECT_EQ( result.GetCount(), 0u );
	context->PickObjectsInRect( root, VStrongRef<VCameraObj>(), result, { 50, 50, 1, 1 }, {} );
	EXPECT_EQ( result.GetCount(), 0u );

	VStrongRef<VWorld> gone( new VWorld( VString( root.IsValid() ? "/tmp/velmor-pick-gone" : "" ), {}, {} ) );
	const VStrongRef<RecordingContext> orphan( new RecordingContext( &steps, "orphan", false, VWeakRef<VWorld>( gone ) ) );
	gone.Release();
	orphan->SetScreenSize( 100.0f, 100.0f );
	result.PushBack( VWeakRef<VBasicObj>( root ) );
	orphan->PickObjectsInRect( root, camera, result, { 50, 50, 1, 1 }, {} );
	EXPECT_EQ( result.GetCount(), 0u );
	EXPECT_FALSE( orphan->PickObject( root, camera, { 50, 50 }, {} ).Lock().IsValid() );
}

// A back end that serves the rectangle pick itself, to see what PickObject asks of the slot.
class RectRecorder : public RecordingContext {
public:
	using RecordingContext::RecordingContext;
	void PickObjectsInRect(
		VStrongRef<VBasicObj> root, VStrongRef<VCameraObj>, PickResult &result, PickRect rect, SceneFilter filter ) override {
		asked.push_back( { rect.x, rect.y, rect.width, rect.height } );
		filterSet = filter.IsSet();
		result.PushBack( VWeakRef<VBasicObj>( root ) );
		result.PushBack( VWeakRef<VBasicObj>() );
	}
	std::vector<std::vector<int32_t>> asked;
	bool filterSet = false;
};

TEST_F( Picking, PickObjectAsksTheSlotForOnePixel ) {
	Wide( root, "Wide", -5 );
	root->UpdateWorldMatrices();
	EXPECT_EQ( context->PickObject( root, camera, { 50, 50 }, {} ).Lock(), root->GetFirstChild() );
	EXPECT_FALSE( context->PickObject( root, camera, { 5, 5 }, {} ).Lock().IsValid() );

	const VStrongRef<RectRecorder> recorder( new RectRecorder( &steps, "recorder", false, VWeakRef<VWorld>( world ) ) );
	const VRenderingContext::SceneFilter filter = []( bool *, VStrongRef<VBasicObj>, const VMatrixT4nrf * ) { return true; };
	EXPECT_EQ( recorder->PickObject( root, camera, { 7, -3 }, filter ).Lock(), root );
	EXPECT_EQ( recorder->asked, ( std::vector<std::vector<int32_t>>{ { 7, -3, 1, 1 } } ) );
	EXPECT_TRUE( recorder->filterSet );
}

} // namespace
} // namespace VGE::GeometryTest
