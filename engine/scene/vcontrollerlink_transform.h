#pragma once
// The root link (type 1): every frame it collects its children's contributions into five
// accumulators (position, mirror scale, rotation, scale-axis rotation, scale) and writes the
// matrix they make as the whole local matrix of its target transform object.
#include "engine/anim/vcontrollerlink.h"

namespace VGE {

class VControllerLink_Transform : public VControllerLink {
public:
	enum : uint64_t {
		TypeId = TypeTransform
	};
	using VControllerLink::VControllerLink;

	uint64_t GetClassId() const override { return TypeId; }
	// clang-format off
	void					Update( VStrongRef<VGeneralObj> target, float time ) override;

	// The local matrix of the accumulators, points as row vectors (p x M): D(mirror x scale) R T
	// when the scale-axis rotation is exactly the identity, else
	// R(q^-1) D(scale) R(q) R(rotation) D(mirror) T with q the scale-axis rotation.
	static VMatrixT4nrf		Compose( const VVector3nrf &position, const VVector3nrf &mirrorScale, const VQuaternionnrf &rotation,
									 const VQuaternionnrf &scaleAxisRotation, const VVector3nrf &scale );
};
// clang-format on

} // namespace VGE
