// The scene side of the rendering context base: the frustum, render lists (culling, sort
// distances, the two draw lists, lights), the shadow light and the screen size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/vfrustum.h"
#include "engine/render/vrenderlist.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine_geometry/scene_render_util.h"

namespace VGE::GeometryTest {
namespace {

const float kInvSqrt2 = static_cast<float>( 1.0 / std::sqrt( 2.0 ) );

// With identity matrices the volume is the cube from -1 to 1; the planes come in a fixed order.
TEST( Frustum, IdentityMatricesGiveTheUnitCube ) {
	VFrustum frustum;
	frustum.FromMatrices( VMatrixT4nrf(), VMatrixT4nrf() );
	const float expected[6][4] = { { -1, 0, 0, 1 }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, -1, 0, 1 }, { 0, 0, -1, 1 }, { 0, 0, 1, 1 } };
	for ( int p = 0; p < 6; ++p ) {
		for ( int k = 0; k < 4; ++k ) {
			EXPECT_FLOAT_EQ( frustum.planes[p][k], expected[p][k] * kInvSqrt2 ) << "plane " << p << " component " << k;
		}
	}
	// a plane of length 0 stays as it is
	VMatrixT4nrf zero;
	zero.SetZero();
	frustum.FromMatrices( zero, VMatrixT4nrf() );
	for ( int p = 0; p < 6; ++p ) {
		EXPECT_EQ( frustum.planes[p][0] + frustum.planes[p][1] + frustum.planes[p][2] + frustum.planes[p][3], 0.0f );
	}
}

// A box needs a corner strictly inside every plane; one with all corners on a plane is outside.
TEST( Frustum, BoxTest ) {
	VFrustum cube;
	cube.FromMatrices( VMatrixT4nrf(), VMatrixT4nrf() );
	struct Case {
		VVector3nrf centre, half;
		bool visible;
	} cases[] = {
		{ { 0, 0, 0 }, { 0.5f, 0.5f, 0.5f }, true },	 // inside
		{ { 1, 0, 0 }, { 0, 0.5f, 0.5f }, false },		 // every corner on the plane x = 1
		{ { 0, -1, 0 }, { 0.5f, 0, 0.5f }, false },		 // every corner on the plane y = -1
		{ { 1.5f, 0, 0 }, { 0.75f, 0.1f, 0.1f }, true }, // crosses x = 1
		{ { 3, 0, 0 }, { 1, 1, 1 }, false },			 // wholly beyond x = 1
		{ { 0, 0, -3 }, { 5, 5, 1 }, false },			 // wide, but wholly beyond z = -1
	};
	for ( const Case &c : cases ) {
		EXPECT_EQ( VFrustum::TestBox( cube, c.centre, c.half ), c.visible ) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
	}
	// a perspective view moved back by 5: the planes follow the view first, then the projection
	VMatrixT4nrf projection, view;
	projection.PerspectiveFov( 1.0f, 1.0f, 0.1f, 100.0f );
	view[14] = -5.0f;
	VFrustum moved;
	moved.FromMatrices( projection, view );
	EXPECT_TRUE( VFrustum::TestBox( moved, { 0, 0, 0 }, { 1, 1, 1 } ) );
	EXPECT_FALSE( VFrustum::TestBox( moved, { 0, 0, 10 }, { 1, 1, 1 } ) );	 // behind the eye
	EXPECT_FALSE( VFrustum::TestBox( moved, { 0, 0, -200 }, { 1, 1, 1 } ) ); // beyond the far plane
	EXPECT_FALSE( VFrustum::TestBox( moved, { 50, 0, -10 }, { 1, 1, 1 } ) ); // far to the side
}

TEST( RenderListRecord, SortDistanceAndReset ) {
	const VMatrixT4nrf identity;
	EXPECT_FLOAT_EQ( VRenderList::SortDistance( VBoundingBox( { 0, 0, -10 }, { 1, 1, 1 } ), identity ), -11.0f );
	EXPECT_FLOAT_EQ( VRenderList::SortDistance( VBoundingBox( { 0, 0, -20 }, { 1, 1, 1 } ), identity ), -21.0f );
	EXPECT_FLOAT_EQ(
		VRenderList::SortDistance( VBoundingBox( { 3, 4, 0 }, { 0.5f, 2, 1 } ), identity ), 5.0f - 2.0f ); // z = 0 counts as in front
	EXPECT_FLOAT_EQ( VRenderList::SortDistance( VBoundingBox( { 0, 0, 0 }, { 0, 0, 0 } ), identity ), 0.0f );
	VMatrixT4nrf view;
	view[14] = -10.0f; // the eye moved back by 10
	EXPECT_FLOAT_EQ( VRenderList::SortDistance( VBoundingBox( { 0, 0, 0 }, { 2, 1, 1 } ), view ), -12.0f );

	// batches merge as if each entry were inserted in turn after every entry not farther
	VRenderList list;
	EXPECT_EQ( list.projection, VMatrixT4nrf() );
	std::vector<VStrongRef<VBasicObj>> objects;
	for ( int i = 0; i < 7; ++i ) {
		objects.emplace_back( new VBasicObj( VWeakRef<VWorld>() ) );
	}
	const auto batch = [&]( std::vector<std::pair<int, float>> items ) {
		std::vector<VRenderList::Entry> entries;
		for ( const auto &[index, distance] : items ) {
			entries.push_back( VRenderList::Entry{ 7, distance, objects[index] } );
		}
		return entries;
	};
	std::vector<VRenderList::Entry> first = batch( { { 0, 2.0f }, { 1, 1.0f }, { 2, 2.0f } } );
	list.InsertMeshes( first, false );
	EXPECT_TRUE( first.empty() );
	std::vector<VRenderList::Entry> second = batch( { { 3, 2.0f }, { 4, 1.5f }, { 5, NAN }, { 6, -3.0f } } );
	list.InsertMeshes( second, false );
	std::vector<int> order;
	for ( auto *node = list.meshes.GetFirst(); node != nullptr; node = node->next ) {
		EXPECT_EQ( node->value.tag, 1 );
		for ( int i = 0; i < 7; ++i ) {
			if ( objects[i] == node->value.object ) {
				order.push_back( i );
			}
		}
	}
	EXPECT_EQ( order, ( std::vector<int>{ 5, 6, 1, 4, 0, 2, 3 } ) );
	// batches of few distinct distances land where one-by-one insertion puts them
	list.Reset( VMatrixT4nrf() );
	const float values[] = { -5.0f, -0.0f, 0.0f, 3.5f, -1e30f, INFINITY, -INFINITY, NAN, 1e-30f, -2.25f };
	const auto rank = []( float d ) { return std::isnan( d ) ? -INFINITY : d; };
	std::vector<std::pair<float, VBasicObj *>> expected;
	std::vector<VStrongRef<VBasicObj>> many;
	uint32_t state = 12345;
	for ( int round = 0; round < 3; ++round ) {
		std::vector<VRenderList::Entry> entries;
		for ( int i = 0; i < 500; ++i ) {
			state = state * 1664525u + 1013904223u;
			const float d = values[( state >> 16 ) % 10];
			many.emplace_back( new VBasicObj( VWeakRef<VWorld>() ) );
			entries.push_back( VRenderList::Entry{ 0, d, many.back() } );
			auto at = expected.begin();
			while ( at != expected.end() && rank( at->first ) <= rank( d ) ) {
				++at;
			}
			expected.insert( at, { d, many.back().Get() } );
		}
		list.InsertMeshes( entries, false );
		std::vector<VBasicObj *> got, want;
		for ( auto *node = list.meshes.GetFirst(); node != nullptr; node = node->next ) {
			got.push_back( node->value.object.Get() );
		}
		for ( const auto &item : expected ) {
			want.push_back( item.second );
		}
		ASSERT_EQ( got, want ) << "round " << round;
	}
	std::vector<VRenderList::Entry> glass = batch( { { 0, 1.0f } } );
	list.InsertMeshes( glass, true );
	EXPECT_EQ( list.transparentMeshes.GetFirst()->value.tag, 0 );
	list.AddLight( VStrongRef<VBasicObj>() );
	list.shadowLights.PushBack( VRenderList::ShadowEntry() );
	VMatrixT4nrf projection;
	projection[0] = 3.0f;
	list.Reset( projection );
	EXPECT_EQ( list.projection, projection );
	EXPECT_EQ( list.meshes.GetCount() + list.transparentMeshes.GetCount() + list.lights.GetCount() + list.shadowLights.GetCount(), 0u );
}

// ---------------------------------------------------------------------------------------------
// Render lists from scene trees

class RenderLists : public SceneRenderFixture {
protected:
	// A perspective list looking down -z from the origin, far enough for the boxes of the tests.
	void ResetPerspective() {
		VMatrixT4nrf projection;
		projection.PerspectiveFov( 1.0f, 1.0f, 0.1f, 1000.0f );
		list.Reset( projection );
	}
	std::vector<std::string> Names( const VList<VRenderList::Entry> &entries ) {
		std::vector<std::string> out;
		for ( auto *node = entries.GetFirst(); node != nullptr; node = node->next ) {
			out.push_back( Utf8( node->value.object->GetName() ) + ":" + std::to_string( node->value.tag ) );
		}
		return out;
	}
	VStrongRef<VMaterialObj> Material( uint32_t flags ) {
		VStrongRef<VMaterialObj> material(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( flags );
		return material;
	}
	VRenderList list;
};

// Visible boxes sort by signed distance (the farther first), equal distances keep the walk's
// order, boxes outside are left out, and the materials choose the list and the tag.
TEST_F( RenderLists, MeshListsAreCulledAndSorted ) {
	const VStrongRef<VBasicObj> root = Group( "Root" );
	Box( root, "Near", { 0, 0, -10 }, { 1, 1, 1 } );
	Box( root, "Far", { 0, 0, -20 }, { 1, 1, 1 } );
	Box( root, "Behind", { 0, 0, 10 }, { 1, 1, 1 } );
	Box( root, "NearToo", { 0, 0, -10 }, { 1, 1, 1 }, Material( VMaterialObj::Flag_AlphaTest ) );
	Box( root, "Glass", { 0, 0, -5 }, { 1, 1, 1 }, Material( VMaterialObj::Flag_Transparent ) );
	Box( root, "FarGlass", { 0, 0, -50 }, { 1, 1, 1 }, Material( VMaterialObj::Flag_Transparent | VMaterialObj::Flag_AlphaTest ) );
	const VStrongRef<VBasicObj> group = Group( "Group", root );
	Box( group, "Nested", { 2, 0, -10 }, { 1, 1, 1 } );
	Box( group, "Aside", { 500, 0, -10 }, { 1, 1, 1 } );
	// a plain geometry object has no material and is not listed; its children are
	const VStrongRef<VGeometryObj> plain( new VGeometryObj( VWeakRef<VWorld>( world ) ) );
	plain->SetName( VString( "Plain" ) );
	root->AddChildObj( plain );
	Box( plain, "UnderPlain", { 0, 0, -30 }, { 1, 1, 1 } );
	root->UpdateWorldMatrices();
	ASSERT_FLOAT_EQ( FindBox( root, "Far" )->GetBoundingBox().centre.z, -20.0f );

	ResetPerspective();
	context->BuildRenderList( list, VMatrixT4nrf(), root, VRenderingContext::SceneFilter() );
	EXPECT_EQ( Names( list.meshes ), ( std::vector<std::string>{ "UnderPlain:1", "Far:1", "Nested:1", "Near:1", "NearToo:1" } ) );
	EXPECT_EQ( Names( list.transparentMeshes ), ( std::vector<std::string>{ "FarGlass:0", "Glass:0" } ) );
	std::vector<float> distances;
	for ( auto *node = list.meshes.GetFirst(); node != nullptr; node = node->next ) {
		distances.push_back( node->value.distance );
	}
	EXPECT_FLOAT_EQ( distances[1], -21.0f );
	EXPECT_FLOAT_EQ( distances[3], -11.0f );
	EXPECT_FLOAT_EQ( distances[4], -11.0f );
	EXPECT_TRUE( list.lights.GetCount() == 0 );

	// the bounds cover both lists and nothing culled
	const VBoundingBox bounds = list.GetBounds();
	EXPECT_FLOAT_EQ( bounds.GetMin().z, -51.0f );
	EXPECT_FLOAT_EQ( bounds.GetMax().z, -4.0f );
	EXPECT_FLOAT_EQ( bounds.GetMax().x, 3.0f );

	// a second build without a reset adds to the lists; an empty root adds nothing
	context->BuildRenderList( list, VMatrixT4nrf(), VStrongRef<VBasicObj>(), VRenderingContext::SceneFilter() );
	EXPECT_EQ( list.meshes.GetCount(), 5u );
}

// A filter that refuses an object but leaves descend set still has its children listed; one
// that clears descend hides them. The filter sees the view matrix the list is built with.
TEST_F( RenderLists, FilterRefusesObjectsAndSubtrees ) {
	const VStrongRef<VBasicObj> root = Group( "Root" );
	const VStrongRef<VBasicObj> group = Group( "Group", root );
	Box( group, "A", { 0, 0, -10 }, { 1, 1, 1 } );
	const VStrongRef<VBasicObj> holder = Box( root, "Holder", { 0, 0, -20 }, { 1, 1, 1 } );
	Box( holder, "B", { 0, 0, -30 }, { 1, 1, 1 } );
	root->UpdateWorldMatrices();
	// Holder's box takes in B's, so both sort at -31, in walk order
	const VMatrixT4nrf view;

	struct Rule {
		std::string refuse, hide;
		std::vector<std::string> listed;
	} rules[] = {
		{ "", "", { "Holder:1", "B:1", "A:1" } },
		{ "Group", "", { "Holder:1", "B:1", "A:1" } },
		{ "Holder", "", { "B:1", "A:1" } },
		{ "", "Group", { "Holder:1", "B:1" } },
		{ "Holder", "Holder", { "A:1" } },
		{ "", "Root", {} },
	};
	for ( const Rule &rule : rules ) {
		std::vector<std::string> seen;
		const VMatrixT4nrf *seenView = nullptr;
		const VRenderingContext::SceneFilter filter = [&]( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf *v ) {
			const std::string name = Utf8( object->GetName() );
			seen.push_back( name );
			seenView = v;
			if ( name == rule.hide ) {
				*descend = false;
			}
			return name != rule.refuse;
		};
		ResetPerspective();
		context->BuildRenderList( list, view, root, filter );
		EXPECT_EQ( Names( list.meshes ), rule.listed ) << "refuse " << rule.refuse << ", hide " << rule.hide;
		EXPECT_EQ( seen.front(), "Root" );
		EXPECT_EQ( seenView, &view );
	}
}

// Ambient and directional lights are always listed; an omni or spot light only when its sphere
// reaches past every plane. Lights keep the walk's order and carry tag 0 and distance 0.
TEST_F( RenderLists, LightsAndTheirSpheres ) {
	VFrustum cube;
	cube.FromMatrices( VMatrixT4nrf(), VMatrixT4nrf() );
	const float touching = cube.planes[0][3]; // the sphere at x = 2 then ends exactly on x = 1
	const VStrongRef<VBasicObj> root = Group( "Root" );
	Light<VAmbientLightObj>( root, "Ambient", { 50, 0, 0 } );
	Light<VOmniLightObj>( root, "Touching", { 2, 0, 0 } )->SetRange( touching );
	Light<VOmniLightObj>( root, "Reaching", { 2, 0, 0 } )->SetRange( 1.0f );
	Light<VSpotLightObj>( root, "SpotInside", { 0, 0.5f, 0 } )->SetRange( 0.0f );
	Light<VSpotLightObj>( root, "SpotFar", { 0, 0, 10 } )->SetRange( 5.0f );
	Light<VDirectionalLightObj>( root, "Sun", { 0, 0, 100 } );
	Light<VLightObj>( root, "Bare", { 0, 0, 0 } );
	root->UpdateWorldMatrices();

	list.Reset( VMatrixT4nrf() );
	context->BuildRenderList( list, VMatrixT4nrf(), root, VRenderingContext::SceneFilter() );
	EXPECT_EQ( Names( list.lights ), ( std::vector<std::string>{ "Ambient:0", "Reaching:0", "SpotInside:0", "Sun:0" } ) );
	for ( auto *node = list.lights.GetFirst(); node != nullptr; node = node->next ) {
		EXPECT_EQ( node->value.distance, 0.0f );
	}
	EXPECT_EQ( list.meshes.GetCount() + list.transparentMeshes.GetCount(), 0u );
}

// ---------------------------------------------------------------------------------------------
// The shadow light

class ShadowLight : public RenderLists {
protected:
	template <typename L>
	VStrongRef<L> Listed( const char *name, VVector3nrf position, bool casts ) {
		const VStrongRef<L> light = Light<L>( VStrongRef<VBasicObj>(), name, position );
		if ( casts ) {
			light->SetLightFlags( VLightObj::CastsShadows );
		}
		light->UpdateWorldMatrices();
		list.AddLight( VStrongRef<VBasicObj>( light ) );
		return light;
	}
	// The shadow view carries the light's position to the origin.
	static VVector3nrf Eye( const VRenderList::ShadowEntry &entry, const VVector3nrf &position ) {
		VVector3nrf out;
		entry.view.TransformCoord( out, position );
		return out;
	}
	const VRenderList::ShadowEntry *Only() {
		const VList<VRenderList::ShadowEntry> &found = list.FindShadowLight( VStrongRef<VCameraObj>() );
		EXPECT_EQ( &found, &list.shadowLights );
		return found.GetCount() == 1 ? &found.GetFirst()->value : nullptr;
	}
};

TEST_F( ShadowLight, DirectionalLightsComeFirst ) {
	Listed<VSpotLightObj>( "Spot", { 1, 2, 3 }, true );
	Listed<VDirectionalLightObj>( "Quiet", { 7, 7, 7 }, false );
	Listed<VDirectionalLightObj>( "Sun", { 4, 5, 6 }, true );
	Listed<VDirectionalLightObj>( "Moon", { 9, 9, 9 }, true );
	const VRenderList::ShadowEntry *entry = Only();
	ASSERT_NE( entry, nullptr );
	const VVector3nrf eye = Eye( *entry, { 4, 5, 6 } );
	EXPECT_NEAR( eye.Length(), 0.0f, 1e-5f );
	// a second search starts from an empty list
	ASSERT_NE( Only(), nullptr );
}

TEST_F( ShadowLight, OmniAndSpotOnlyWithoutADirectionalCaster ) {
	Listed<VAmbientLightObj>( "Ambient", { 0, 0, 0 }, true );
	Listed<VDirectionalLightObj>( "Quiet", { 7, 7, 7 }, false );
	Listed<VOmniLightObj>( "QuietOmni", { 8, 8, 8 }, false );
	Listed<VSpotLightObj>( "Spot", { 1, 2, 3 }, true );
	Listed<VOmniLightObj>( "Omni", { 3, 2, 1 }, true );
	const VRenderList::ShadowEntry *entry = Only();
	ASSERT_NE( entry, nullptr );
	EXPECT_NEAR( Eye( *entry, { 1, 2, 3 } ).Length(), 0.0f, 1e-5f );

	list.Reset( VMatrixT4nrf() );
	Listed<VAmbientLightObj>( "Ambient", { 0, 0, 0 }, true ); // the ambient class never casts
	Listed<VOmniLightObj>( "QuietOmni", { 8, 8, 8 }, false );
	Listed<VLightObj>( "Bare", { 0, 0, 0 }, true );
	EXPECT_EQ( Only(), nullptr );
	EXPECT_EQ( list.shadowLights.GetCount(), 0u );
}

// A light along z has no side vector from z itself: it takes y as up, and its view is still a
// proper one. Looking down from (0, 0, 10), the origin lies 10 ahead, at the map's centre.
TEST_F( ShadowLight, ALightAlongZStillGetsAView ) {
	const VStrongRef<VDirectionalLightObj> light = Listed<VDirectionalLightObj>( "Down", { 0, 0, 10 }, true );
	ASSERT_EQ( light->GetWorldDirection(), VVector3nrf( 0, 0, -1 ) );
	const VRenderList::ShadowEntry *entry = Only();
	ASSERT_NE( entry, nullptr );
	VMatrixT4nrf inverse;
	entry->view.Inverse( inverse );
	for ( float value : inverse.m ) {
		ASSERT_TRUE( std::isfinite( value ) );
	}
	const VVector3nrf origin = Eye( *entry, { 0, 0, 0 } );
	EXPECT_FLOAT_EQ( origin.x, 0.0f );
	EXPECT_FLOAT_EQ( origin.y, 0.0f );
	EXPECT_FLOAT_EQ( origin.z, -10.0f );
	VVector3nrf clip;
	entry->projection.TransformCoord( clip, origin );
	EXPECT_FLOAT_EQ( clip.x, 0.0f );
	EXPECT_FLOAT_EQ( clip.y, 0.0f );
	// the projection: a square frustum of 37.5 degrees each side from 0.1 to 10000
	VMatrixT4nrf expected;
	const float s = 0.1f * std::tan( 0.6544984579086304f );
	expected.Frustum( -s, s, -s, s, 0.1f, 10000.0f );
	EXPECT_EQ( entry->projection, expected );

	// a light along +x keeps world z as up: z maps to the view's y
	list.Reset( VMatrixT4nrf() );
	const VStrongRef<VDirectionalLightObj> side = Light<VDirectionalLightObj>( VStrongRef<VBasicObj>(), "Side", { 0, 0, 0 } );
	VMatrixT4nrf turn; // local -z onto +x
	turn.SetZero();
	turn[2] = 1.0f;
	turn[5] = 1.0f;
	turn[8] = -1.0f;
	turn[15] = 1.0f;
	side->SetTransformMatrix( turn );
	side->SetLightFlags( VLightObj::CastsShadows );
	side->UpdateWorldMatrices();
	ASSERT_EQ( side->GetWorldDirection(), VVector3nrf( 1, 0, 0 ) );
	list.AddLight( VStrongRef<VBasicObj>( side ) );
	entry = Only();
	ASSERT_NE( entry, nullptr );
	const VVector3nrf ahead = Eye( *entry, { 5, 0, 0 } ), above = Eye( *entry, { 0, 0, 1 } );
	EXPECT_FLOAT_EQ( ahead.z, -5.0f );
	EXPECT_FLOAT_EQ( above.y, 1.0f );
}

// A slanted light looks along its direction: every point ahead on that line is the shadow map's
// centre, and the view keeps lengths (its axes are square to each other). A sun high over the
// ground and tilted 35 degrees sees the ground point it shines on in the middle of the map.
TEST_F( ShadowLight, ASlantedLightsDirectionIsTheMapsCentre ) {
	struct Case {
		float tilt, turn;
	};
	for ( const Case c : { Case{ 0.6108652f, 0.5235988f }, Case{ 0.2f, -2.0f }, Case{ 1.2f, 3.0f } } ) {
		SCOPED_TRACE( c.tilt );
		list.Reset( VMatrixT4nrf() );
		const VStrongRef<VDirectionalLightObj> sun = Light<VDirectionalLightObj>( VStrongRef<VBasicObj>(), "Sun", { 0, 0, 0 } );
		const float ct = std::cos( c.tilt ), st = std::sin( c.tilt ), cz = std::cos( c.turn ), sz = std::sin( c.turn );
		VMatrixT4nrf matrix; // rows: local x, y, z, then the position 20 above the origin
		const float rows[16] = { cz, sz, 0, 0, -sz * ct, cz * ct, st, 0, sz * st, -cz * st, ct, 0, 0, 0, 20, 1 };
		std::copy( std::begin( rows ), std::end( rows ), matrix.m );
		sun->SetTransformMatrix( matrix );
		sun->SetLightFlags( VLightObj::CastsShadows );
		sun->UpdateWorldMatrices();
		list.AddLight( VStrongRef<VBasicObj>( sun ) );
		const VRenderList::ShadowEntry *entry = Only();
		ASSERT_NE( entry, nullptr );
		const VVector3nrf d = sun->GetWorldDirection();
		const float reach = 20.0f / -d.z; // where the light's line meets the ground
		const VVector3nrf ground( d.x * reach, d.y * reach, 0.0f );
		VVector3nrf clip;
		entry->projection.TransformCoord( clip, Eye( *entry, ground ) );
		EXPECT_NEAR( clip.x, 0.0f, 1e-4f );
		EXPECT_NEAR( clip.y, 0.0f, 1e-4f );
		EXPECT_NEAR( Eye( *entry, { 1, 0, 0 } ).Length(), std::sqrt( 401.0f ), 1e-3f ) << "lengths are kept";
	}
}

// ---------------------------------------------------------------------------------------------
// The screen size

TEST_F( RenderLists, ScreenSize ) {
	EXPECT_EQ( context->GetScreenWidth(), 0.0f );
	EXPECT_FALSE( context->HasSizeChanged() );
	context->SetScreenSize( 640.0f, 480.0f );
	context->ClearSizeChanged();
	context->SetScreenSize( 0.0f, 0.0f );
	EXPECT_EQ( context->GetScreenWidth(), 1.0f );
	EXPECT_EQ( context->GetScreenHeight(), 1.0f );
	EXPECT_EQ( context->GetAspectRatio(), 1.0f );
	EXPECT_TRUE( context->HasSizeChanged() );

	context->SetScreenSize( 800.0f, 600.0f );
	EXPECT_FLOAT_EQ( context->GetAspectRatio(), 800.0f / 600.0f );
	context->ClearSizeChanged();
	context->SetScreenSize( 800.0f, 600.0f );
	EXPECT_FALSE( context->HasSizeChanged() );
	context->SetScreenSize( 800.0f, 0.0f );
	EXPECT_EQ( context->GetScreenHeight(), 1.0f );
	EXPECT_EQ( context->GetAspectRatio(), 800.0f );
	EXPECT_TRUE( context->HasSizeChanged() );
}

} // namespace
} // namespace VGE::GeometryTest
