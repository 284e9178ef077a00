#pragma once
// The face a scene object drawn from triangles shows the folders below the geometry: the
// rendering context's scene walks ask whether a render list takes it and among which meshes, and
// whether its triangles meet a pick; a reference object's rebuild has it bind its mesh's bones
// inside the new instance. A scene object hands it out through VBasicObj::GetSceneGeometry; the
// geometry objects implement it.
#include "vcore/maths/vmathmatrix.h"

namespace VGE {

// clang-format off
class VSceneGeometry {
public:
	virtual bool			IsListed() = 0;                                    // drawn with a material: render lists take it
	virtual bool			IsTransparent() = 0;                               // its material draws it among the transparent meshes
	// Whether a triangle, carried by the object's world matrix and then viewProjection, meets
	// the cube from -1 to 1 (a pick's clip space).
	virtual bool			HitsPickCube( const VMatrixT4nrf &viewProjection ) = 0;
	virtual void			BindInstanceBones() = 0;                           // the mesh's bone names resolved from this object upward

protected:
							~VSceneGeometry() = default;
};
// clang-format on

} // namespace VGE
