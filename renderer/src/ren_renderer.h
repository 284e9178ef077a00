#pragma once
// The Direct3D 11 renderer: the renderer base with this build's name, the material key under
// which shader variants are cached, and the Direct3D 11 rendering contexts it makes.
#include <cstdint>

#include "engine/render/vrenderer.h"
#include "ren_build.h"

namespace REN_NAMESPACE {

class DX11_Renderer : public VGE::VRenderer {
public:
	explicit				DX11_Renderer( bool mainContext );

	// The number of bytes the material key is computed over.
	static constexpr size_t kMaterialKeyBytes = 4 + 13 * ( 8 + 64 ) + 16;

	VGE::VString			GetName() override;                       // this build's short name ("dx11")
	uint64_t				GetMaterialKey( VGE::VStrongRef<VGE::VMaterialObj> material ) override;
	ContextRef				NewRenderingContext( void *parentWindow, VGE::VWeakRef<VGE::VWorld> world ) override;
	void					ReleaseObject( ContextRef context ) override;   // only releases the reference

	// The bytes the key of a material is the CRC-64 of.
	static void				GatherMaterialKeyBytes( VGE::VMaterialObj &material, uint8_t ( &bytes )[kMaterialKeyBytes] );
};

} // namespace REN_NAMESPACE
