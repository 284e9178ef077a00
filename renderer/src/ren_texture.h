#pragma once
// The GPU texture a Direct3D 11 rendering context makes for a texture resource: a 2D texture of
// default usage with its mip chain and one shader-resource view. Pre-registration (a worker)
// turns the decoded image into a description and a CPU copy of the level data; registration
// (the main thread) creates the texture from the copy, rebuilds the levels below the first
// from level 0 and makes the view; the copy lives only in between.
#include <cstdint>

#include <d3d11.h>

#include "engine/render/vrenderingobj.h"
#include "ren_build.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {
class VTextureObj;
}

namespace REN_NAMESPACE {

class DX11_DeviceOwner;

// The pixel format record of a DDS header, as the file holds it.
// clang-format off
struct DX11_DDSPixelFormat {
	uint32_t				size;
	uint32_t				flags;
	uint32_t				fourCC;
	uint32_t				rgbBitCount;
	uint32_t				redMask;
	uint32_t				greenMask;
	uint32_t				blueMask;
	uint32_t				alphaMask;
};

// The DXGI format of a DDS pixel format; DXGI_FORMAT_UNKNOWN when none matches.
DXGI_FORMAT					DX11_GetDXGIFormat( const DX11_DDSPixelFormat &format );

class DX11_Texture : public VGE::VRenderingObj {
public:
	static constexpr uint32_t MAX_MIP_LEVELS = 8;

							DX11_Texture() = default;
							~DX11_Texture() override;            // the copy, the view, the texture

	int						OnPreRegister( ContextRef context, VGE::VGeneralObj *resource ) override;  // 0 nothing, 1 busy, 2 prepared
	int						OnRegister( ContextRef context, VGE::VGeneralObj *resource ) override;     // 3
	void					OnUpdate( ContextRef context, VGE::VGeneralObj *resource ) override;       // nothing
	void					OnUnregister( ContextRef context ) override;

	void					DoCreation( ContextRef context );    // texture, levels and view from the prepared copy
	void					ReleaseCreationData();               // the copy, the description and the table

	// clang-format on
	ID3D11Texture2D *GetTexture() const { return texture; }
	ID3D11ShaderResourceView *GetView() const { return view; }
	const D3D11_TEXTURE2D_DESC &GetDescription() const { return description; }
	const D3D11_SUBRESOURCE_DATA &GetLevelData( uint32_t level ) const { return levelData[level]; }
	uint64_t GetCopySize() const { return copySize; }

	// clang-format off
private:
	int						Prepare( VGE::VTextureObj &image );  // under the resource's lock
	void					ReleaseGpuObjects( DX11_DeviceOwner &owner ); // out of the slots, then released

	ID3D11Texture2D *		texture = nullptr;
	ID3D11ShaderResourceView *view = nullptr;
	VGE::VString			name;                                // of the image last prepared, for the lines that name it
	VGE::VStrongRef<uint8_t[]> copy;
	uint64_t				copySize = 0;
	D3D11_TEXTURE2D_DESC	description = {};
	D3D11_SUBRESOURCE_DATA	levelData[MAX_MIP_LEVELS] = {};
};
// clang-format on

} // namespace REN_NAMESPACE
