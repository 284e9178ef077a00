/*
 * Extends the directional light with two values that are stored together in one chunk, written
 * after the base class's own data.
 */
#pragma once
// A directional light with attenuation and range.
#include "engine/scene/vdirectionallightobj.h"

namespace VGE {

// clang-format off
class VOmniLightObj : public VDirectionalLightObj {
public:
	VGE_CLASS_ID( VOmniLightObj )

	enum : uint64_t { ChunkAttenuation = 103 };

	explicit				VOmniLightObj( VWeakRef<VWorld> world );

	VVector3nrf				GetAttenuation();
	void					SetAttenuation( const VVector3nrf &attenuation );
	float					GetRange();
	void					SetRange( float range );

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

	// Both the member initialisers and Reset use these constants, so a new light and a reset one
	// agree; a loaded light takes its values from the chunk instead.
	static constexpr VVector3nrf kDefaultAttenuation{ 0.00001f, 0.0f, 0.0f };
	static constexpr float	kDefaultRange = 100000.0f;

protected:
	VVector3nrf				attenuation = kDefaultAttenuation;
	float					range = kDefaultRange;
};
// clang-format on

} // namespace VGE
