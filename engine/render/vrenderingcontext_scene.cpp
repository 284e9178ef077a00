// The scene side of the rendering context base: the screen size, render lists (a frustum-culled,
// sorted walk of a scene tree that also gathers the lights) and the CPU pick of geometry.
#include "engine/render/vrenderingcontext.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/render/vfrustum.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vscenegeometry.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

// The children in child-list order, under the object's lock (a parent before its children).
template <typename W>
void VisitChildren( VBasicObj &object, W &walk ) {
	VMutexLock hold( object.GetLock() );
	for ( const VStrongRef<VBasicObj> &child : object.GetChildren() ) {
		if ( child.IsValid() ) {
			walk.Visit( child );
		}
	}
}

// One BuildRenderList: the list, the view and the planes, shared by every level.
// clang-format off
struct RenderListWalk {
	VRenderList &			list;
	const VMatrixT4nrf &	view;
	VFrustum				frustum;
	VRenderingContext::SceneFilter filter;
	std::vector<VRenderList::Entry> found[2];    // opaque, transparent; sorted into the list at the end

	void					Visit( const VStrongRef<VBasicObj> &object );
	bool					Take( VBasicObj &object, const VStrongRef<VBasicObj> &ref ); // false: the subtree is culled
};
// clang-format on

// Geometry outside the frustum takes its subtree with it; an object the filter refused still
// has its children visited unless the filter cleared descend.
void RenderListWalk::Visit( const VStrongRef<VBasicObj> &object ) {
	bool descend = true;
	if ( !filter.IsSet() || filter( &descend, object, &view ) ) {
		descend = Take( *object, object ) && descend;
	}
	if ( descend ) {
		VisitChildren( *object, *this );
	}
}

bool RenderListWalk::Take( VBasicObj &object, const VStrongRef<VBasicObj> &ref ) {
	if ( VSceneGeometry *geometry = object.GetSceneGeometry(); geometry != nullptr && geometry->IsListed() ) {
		const VBoundingBox box = object.GetBoundingBox();
		if ( !VFrustum::TestBox( frustum, box.centre, box.half ) ) {
			return false;
		}
		found[geometry->IsTransparent() ? 1 : 0].push_back( VRenderList::Entry{ 0, VRenderList::SortDistance( box, view ), ref } );
		return true;
	}
	const uint64_t classId = object.GetClassId();
	if ( classId == VAmbientLightObj::ClassId() || classId == VDirectionalLightObj::ClassId() ) {
		list.AddLight( ref );
	} else if ( classId == VOmniLightObj::ClassId() || classId == VSpotLightObj::ClassId() ) {
		VOmniLightObj *light = dynamic_cast<VOmniLightObj *>( &object );
		const VVector4nrf position = light->GetWorldPosition();
		if ( frustum.SphereReaches( VVector3nrf( position.x, position.y, position.z ), light->GetRange() ) ) {
			list.AddLight( ref );
		}
	}
	return true;
}

// One CPU pick: the planes of the pick rectangle, the pick projection and the camera's world
// matrix, and the result.
// clang-format off
struct PickWalk {
	VFrustum				frustum;
	VMatrixT4nrf			viewProjection;       // camera world x pick projection
	const VMatrixT4nrf &	view;
	VRenderingContext::SceneFilter filter;
	VRenderingContext::PickResult &result;

	void					Visit( const VStrongRef<VBasicObj> &object );
};
// clang-format on

void PickWalk::Visit( const VStrongRef<VBasicObj> &object ) {
	if ( VSceneGeometry *geometry = object->GetSceneGeometry() ) {
		const VBoundingBox box = object->GetBoundingBox();
		if ( !VFrustum::TestBox( frustum, box.centre, box.half ) ) {
			return;
		}
		bool descend = true;
		if ( ( !filter.IsSet() || filter( &descend, object, &view ) ) && geometry->HitsPickCube( viewProjection ) ) {
			result.PushBack( VWeakRef<VBasicObj>( object ) );
		}
		if ( !descend ) {
			return;
		}
	}
	VisitChildren( *object, *this );
}

} // namespace

// Stored as given; a side of 0 becomes 1, so the aspect ratio never divides by 0.
void VRenderingContext::SetScreenSize( float width, float height ) {
	if ( width == screenWidth && height == screenHeight ) {
		return;
	}
	screenWidth = width == 0.0f ? 1.0f : width;
	screenHeight = height == 0.0f ? 1.0f : height;
	sizeChanged = true;
	aspectRatio = screenWidth / screenHeight;
}

void VRenderingContext::RenderFrame( VStrongRef<VWorldMap>, VStrongRef<VCameraObj> ) {
}

void VRenderingContext::BuildRenderList( VRenderList &list, const VMatrixT4nrf &view, VStrongRef<VBasicObj> root, SceneFilter filter ) {
	if ( !root.IsValid() ) {
		return;
	}
	RenderListWalk walk{ list, view, VFrustum(), std::move( filter ), {} };
	walk.frustum.FromMatrices( list.projection, view );
	walk.Visit( root );
	list.InsertMeshes( walk.found[0], false );
	list.InsertMeshes( walk.found[1], true );
}

// Sides made positive, a side of 0 taken as 1, y counted upwards from the bottom edge (one
// pixel lower than the window's row, as the point pick has always read it); then the camera's
// projection at the context's screen size, followed by the region matrix.
VMatrixT4nrf VRenderingContext::PickProjection( VCameraObj &camera, PickRect rect ) const {
	float x = static_cast<float>( rect.x ), y = static_cast<float>( rect.y );
	float width = static_cast<float>( rect.width ), height = static_cast<float>( rect.height );
	if ( width < 0.0f ) {
		x += width;
		width = -width;
	}
	if ( height < 0.0f ) {
		y += height;
		height = -height;
	}
	width = width == 0.0f ? 1.0f : width;
	height = height == 0.0f ? 1.0f : height;
	y = screenHeight - y - height - 1.0f;

	camera.SetViewSize( screenWidth, screenHeight, aspectRatio );
	VMatrixT4nrf pickProjection;
	pickProjection.PickRegion( VVector4nrf( x, y, width, height ), VVector4nrf( 0.0f, 0.0f, screenWidth, screenHeight ) );
	pickProjection.MultiplyInPlace( camera.GetProjectionMatrix() );
	return pickProjection;
}

// Goes through the slot, so a back end's own pick serves the point as well.
VWeakRef<VBasicObj> VRenderingContext::PickObject(
	VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, VMsgPoint point, SceneFilter filter ) {
	PickResult result;
	PickObjectsInRect( std::move( root ), std::move( camera ), result, PickRect{ point.x, point.y, 1, 1 }, filter );
	return result.GetFirst() != nullptr ? result.GetFirst()->value : VWeakRef<VBasicObj>();
}

// The size-changed flag is left alone: a pick between a size change and the next frame must not
// cancel the frame's rebuild of its screen-sized targets.
void VRenderingContext::PickObjectsInRect(
	VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, PickResult &result, PickRect rect, SceneFilter filter ) {
	result.Clear();
	if ( !GetWorldServices().IsValid() || !root.IsValid() || !camera.IsValid() ) {
		return;
	}
	VMatrixT4nrf pickProjection = PickProjection( *camera, rect );
	const VMatrixT4nrf view = camera->GetWorldMatrix();

	PickWalk walk{ VFrustum(), VMatrixT4nrf(), view, std::move( filter ), result };
	walk.frustum.FromMatrices( pickProjection, view );
	pickProjection.Multiply( walk.viewProjection, view );
	walk.Visit( root );
}

} // namespace VGE
