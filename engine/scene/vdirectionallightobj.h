#pragma once
// A light with diffuse and specular colours that shines along its local -Z axis. Its world
// position and direction are derived after every world-matrix update and are not stored.
#include "engine/scene/vambientlightobj.h"

namespace VGE {

// clang-format off
class VDirectionalLightObj : public VAmbientLightObj {
public:
	VGE_CLASS_ID( VDirectionalLightObj )

	enum : uint64_t { ChunkColors = 102 };

	explicit				VDirectionalLightObj( VWeakRef<VWorld> world );

	VVector4nrf				GetWorldPosition();
	VVector3nrf				GetWorldDirection();
	VVector4nrf				GetDiffuseColor();
	void					SetDiffuseColor( const VVector4nrf &color );
	VVector4nrf				GetSpecularColor();
	void					SetSpecularColor( const VVector4nrf &color );

	void					UpdateWorldMatrix( const VMatrixT4nrf &parentMatrix ) override;  // then position and direction

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

	static constexpr VVector4nrf kDefaultPosition{ 0.0f, 0.0f, 0.0f, 1.0f };
	static constexpr VVector3nrf kDefaultDirection{ 1.0f, 0.0f, 0.0f };
	static constexpr VVector4nrf kDefaultColor{ 1.0f, 1.0f, 1.0f, 1.0f };

protected:
	VVector4nrf				worldPosition = kDefaultPosition;
	VVector3nrf				worldDirection = kDefaultDirection;
	VVector4nrf				diffuseColor = kDefaultColor;
	VVector4nrf				specularColor = kDefaultColor;
};
// clang-format on

} // namespace VGE
