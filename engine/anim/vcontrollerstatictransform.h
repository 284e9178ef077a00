#pragma once
// One fixed part of a decomposed transform as three floats: no keys, no evaluation. The
// suffixed classes name the part (translation, determinant sign, rotation, scale-axis rotation,
// scale); the static links read the vector and fold it into the transform they build.
#include "engine/anim/vcontroller.h"

namespace VGE {

class VControllerStaticTransform : public VController {
public:
	VGE_CLASS_ID( VControllerStaticTransform )

	enum : uint64_t {
		BlockStatic = 10
	};

	// clang-format off
	explicit				VControllerStaticTransform( VWeakRef<VWorld> world );

	using VController::CopyFrom;
	bool					CopyFrom( VStrongRef<VController> source ) override; // any static transform class

	// clang-format on
	const VVector3nrf &GetVector() const { return vector; }
	void SetVector( const VVector3nrf &value ) { vector = value; }

	// clang-format off
	bool					Reset() override;                                     // vector (0, 0, 0)
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

private:
	VVector3nrf				vector;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllerPosStaticTransform, VControllerStaticTransform );
VGE_SUFFIXED_CONTROLLER( VControllerDetSignStaticTransform, VControllerStaticTransform );
VGE_SUFFIXED_CONTROLLER( VControllerRotStaticTransform, VControllerStaticTransform );
VGE_SUFFIXED_CONTROLLER( VControllerScaleRotStaticTransform, VControllerStaticTransform );
VGE_SUFFIXED_CONTROLLER( VControllerScaleStaticTransform, VControllerStaticTransform );

} // namespace VGE
