#pragma once
// Scene trees for the rendering context's render lists and picks: groups, boxes of material
// geometry with an optional material, and lights, placed by translation under a context that
// no renderer lists (so no GPU object is made for their meshes).
#include <gtest/gtest.h>

#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {

class SceneRenderFixture : public RenderFixture {
protected:
	void SetUp() override {
		RenderFixture::SetUp();
		context.Reset( new RecordingContext( &steps, "scene", false, VWeakRef<VWorld>( world ) ) );
	}
	void TearDown() override {
		context.Release();
		RenderFixture::TearDown();
	}

	static VMatrixT4nrf At( const VVector3nrf &position ) {
		VMatrixT4nrf m;
		m[12] = position.x;
		m[13] = position.y;
		m[14] = position.z;
		return m;
	}
	static void Attach( const VStrongRef<VBasicObj> &parent, const VStrongRef<VBasicObj> &child, const char *name ) {
		child->SetName( VString( name ) );
		if ( parent.IsValid() ) {
			ASSERT_TRUE( parent->AddChildObj( child ) );
		}
	}
	VStrongRef<VBasicObj> Group( const char *name, const VStrongRef<VBasicObj> &parent = VStrongRef<VBasicObj>() ) {
		const VStrongRef<VBasicObj> group( new VBasicObj( VWeakRef<VWorld>( world ) ) );
		Attach( parent, group, name );
		return group;
	}
	// A mesh of the box's eight corners around the object's origin, moved to the centre.
	VStrongRef<VBasicObj> Box( const VStrongRef<VBasicObj> &parent, const char *name, const VVector3nrf &centre, const VVector3nrf &half,
		const VStrongRef<VMaterialObj> &material = VStrongRef<VMaterialObj>() ) {
		const VStrongRef<VMGeometryObj> box( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		std::vector<float> corners;
		for ( int c = 0; c < 8; ++c ) {
			corners.insert( corners.end(), { ( c & 1 ) ? half.x : -half.x, ( c & 2 ) ? half.y : -half.y, ( c & 4 ) ? half.z : -half.z } );
		}
		box->SetVertices( 8, MakeArray( corners ) );
		box->UpdateBounds();
		box->SetTransformMatrix( At( centre ) );
		box->SetMaterial( material );
		Attach( parent, VStrongRef<VBasicObj>( box ), name );
		return VStrongRef<VBasicObj>( box );
	}
	// Geometry of the given triangles (three corners each, no triangle array) at the origin.
	VStrongRef<VBasicObj> Triangles( const VStrongRef<VBasicObj> &parent, const char *name, const std::vector<float> &corners ) {
		const VStrongRef<VMGeometryObj> geometry( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		geometry->SetVertices( corners.size() / 3, MakeArray( corners ) );
		geometry->UpdateBounds();
		Attach( parent, VStrongRef<VBasicObj>( geometry ), name );
		return VStrongRef<VBasicObj>( geometry );
	}
	template <typename L>
	VStrongRef<L> Light( const VStrongRef<VBasicObj> &parent, const char *name, const VVector3nrf &position ) {
		const VStrongRef<L> light( new L( VWeakRef<VWorld>( world ) ) );
		light->SetTransformMatrix( At( position ) );
		Attach( parent, VStrongRef<VBasicObj>( light ), name );
		return light;
	}
	static VStrongRef<VBasicObj> FindBox( const VStrongRef<VBasicObj> &root, const char *name ) {
		return root->FindChildByPath( VString( name ) );
	}

	VStrongRef<RecordingContext> context;
};

} // namespace VGE::GeometryTest
