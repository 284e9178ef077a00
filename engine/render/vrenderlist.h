#pragma once
// What a frame gathers for one view and pass and keeps for drawing it: the view's projection,
// the visible mesh geometry in two lists sorted by distance (opaque, then transparent), the
// lights found in walk order and the shadow-casting light's matrices. The rendering context
// fills it (VRenderingContext::BuildRenderList); the caller resets it before every build.
//
// Sort distances are signed: the view looks along -z, so the boxes in front of the eye carry
// negative distances and, of two boxes of one size, the farther one sorts first.
#include <cstdint>
#include <vector>

#include "vcore/containers/vlist.h"
#include "vcore/geometry/vboundingbox.h"
#include "vcore/maths/vmathmatrix.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

class VBasicObj;
class VCameraObj;

// clang-format off
class VRenderList {
public:
	// tag 1: mesh geometry of the opaque list; 0: transparent geometry and lights (distance 0)
	struct Entry {
		int32_t				tag = 0;
		float				distance = 0.0f;
		VStrongRef<VBasicObj> object;
	};
	struct ShadowEntry {
		VMatrixT4nrf		projection;
		VMatrixT4nrf		view;
		VStrongRef<VBasicObj> light;              // the light whose shadow map this is
	};

	VMatrixT4nrf			projection;           // the identity until Reset
	VList<Entry>			meshes;
	VList<Entry>			transparentMeshes;
	VList<Entry>			lights;
	VList<ShadowEntry>		shadowLights;

	void					Reset( const VMatrixT4nrf &newProjection ); // takes the projection, empties every list
	void					InsertMeshes( std::vector<Entry> &entries, bool transparent ); // sorted, after equal distances; entries emptied
	void					AddLight( VStrongRef<VBasicObj> light );   // at the end
	VBoundingBox			GetBounds() const;                          // union of the boxes of both mesh lists
	const VList<ShadowEntry> &FindShadowLight( VStrongRef<VCameraObj> camera ); // at most one entry; the camera is unused

	static float			SortDistance( const VBoundingBox &box, const VMatrixT4nrf &view );
};
// clang-format on

} // namespace VGE
