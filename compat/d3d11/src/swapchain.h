// The DXGI swap chain: a back-buffer texture, presented to an X11 window through an EGL window
// surface (or kept off-screen when there is no window).
#pragma once

#include "objects.h"

namespace d3dgl {

class SwapChain final : public IDXGISwapChain {
public:
	SwapChain( Device *device, const DXGI_SWAP_CHAIN_DESC &desc, void *surface );
	~SwapChain() override;
	HRESULT STDMETHODCALLTYPE Present( UINT SyncInterval, UINT Flags ) override;
	HRESULT STDMETHODCALLTYPE GetBuffer( UINT Buffer, REFIID riid, void **ppSurface ) override;
	HRESULT STDMETHODCALLTYPE GetDesc( DXGI_SWAP_CHAIN_DESC *pDesc ) override;
	HRESULT STDMETHODCALLTYPE ResizeBuffers(
		UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat, UINT SwapChainFlags ) override;

	Texture2D *backBuffer() const { return backBuffer_.get(); }
	void *surface() const { return surface_; }

	Ref<Texture2D> backBuffer_;

private:
	Ref<ID3D11Device> device_;
	DXGI_SWAP_CHAIN_DESC desc_;
	void *surface_;
	GLuint readFbo_ = 0;
};

HRESULT CreateSwapChain( Device *device, const DXGI_SWAP_CHAIN_DESC &desc, IDXGISwapChain **out );

} // namespace d3dgl
