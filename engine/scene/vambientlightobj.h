/*
 * Declares a light whose ambient colour is read and set through accessors and takes part in the
 * light's copy, reset, load and save overrides.
 */
#pragma once
// A light with an ambient colour.
#include "engine/scene/vlightobj.h"

namespace VGE {

// clang-format off
class VAmbientLightObj : public VLightObj {
public:
	VGE_CLASS_ID( VAmbientLightObj )

	enum : uint64_t { ChunkAmbient = 101 };

	explicit				VAmbientLightObj( VWeakRef<VWorld> world );

	VVector4nrf				GetAmbientColor();
	void					SetAmbientColor( const VVector4nrf &color );

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

	// A new light starts with this value, and Reset puts it back.
	static constexpr VVector4nrf kDefaultAmbient{ 0.1f, 0.1f, 0.1f, 1.0f };

protected:
	VVector4nrf				ambientColor = kDefaultAmbient;
};
// clang-format on

} // namespace VGE
