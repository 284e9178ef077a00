#pragma once
// One collision model of a physics object: a shape kind, its pose relative to the object, its
// sizes and, for cooked shapes, the name paths of the geometry objects it is built from
// (resolved inside the object's complex owner).
#include <cstdint>

#include "vcore/containers/vlist.h"
#include "vcore/files/vdatablock.h"
#include "vcore/maths/vmathmatrix.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
enum PhysicsModelType : uint32_t {
	PHYM_SPHERE = 1,          // radius = size x
	PHYM_BOX = 2,             // half extents = size * 0.5
	PHYM_CAPSULE = 3,         // radius = size x, half height = size z * 0.5
	PHYM_CONVEX = 4,          // one cooked convex mesh per referenced geometry object
	PHYM_TRIANGLEMESH = 5,    // one cooked triangle mesh per referenced geometry object
	PHYM_CUSTOM = 6,
	PHYM_CONCAVE = 7
};

struct VPhysicsModel {
	uint32_t				type = 0;
	VMatrixT4nrf			localMatrix;
	VVector3nrf				size{ 0.0f, 0.0f, 0.0f };
	float					skinWidth = 0.0f;
	float					spareValue = 0.0f;    // kept with the model; nothing reads it
	VList<VString>			meshes;

	void					Write( VDataBlock &block ) const;   // the record of the models chunk
	void					Read( VDataBlock &block );          // the same fields; stops once the block fails
};
// clang-format on

} // namespace VGE
