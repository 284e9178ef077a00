/*
 * Extends the omni light with one value, read and set through accessors and carried through
 * copies, resets and files by overriding the base's steps.
 */
#pragma once
// An omni light with a spot power.
#include "engine/scene/vomnilightobj.h"

namespace VGE {

// clang-format off
class VSpotLightObj : public VOmniLightObj {
public:
	VGE_CLASS_ID( VSpotLightObj )

	enum : uint64_t { ChunkSpotPower = 104 };

	explicit				VSpotLightObj( VWeakRef<VWorld> world );

	float					GetSpotPower();
	void					SetSpotPower( float power );

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

	// Shared by the field's initializer and Reset, so a new and a reset light agree.
	static constexpr float	kDefaultSpotPower = 1.0f;

protected:
	float					spotPower = kDefaultSpotPower;
};
// clang-format on

} // namespace VGE
