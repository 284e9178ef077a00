// D3DX11: the texture helper the renderer uses to build mip chains.
#pragma once

#include "d3d11.h"

// Mip filters of D3DX11FilterTexture (low bits of its MipFilter argument).
enum D3DX11_FILTER_FLAG {
	D3DX11_FILTER_NONE = 1,
	D3DX11_FILTER_POINT = 2,
	D3DX11_FILTER_LINEAR = 3,
	D3DX11_FILTER_TRIANGLE = 4,
	D3DX11_FILTER_BOX = 5,
};
#define D3DX11_DEFAULT ( (UINT)-1 )

// Rebuilds every level below SrcLevel of a 2D texture from SrcLevel. Formats GL can render to
// use GL mip generation; the others a CPU box filter; block-compressed textures keep the levels
// they were given and succeed.
HRESULT WINAPI D3DX11FilterTexture( ID3D11DeviceContext *pContext, ID3D11Resource *pTexture, UINT SrcLevel, UINT MipFilter );
