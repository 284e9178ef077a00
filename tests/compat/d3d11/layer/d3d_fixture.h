// Shared helpers of the Direct3D 11 layer tests: a device on the headless GL context, shader
// compilation, render targets and read-back through a staging texture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d3d11.h"
#include "d3dcompiler.h"

namespace d3dtest {

// Releases an interface pointer on scope exit.
template <class T>
class Com {
public:
	Com() = default;
	explicit Com( T *p ) : p_( p ) {}
	Com( const Com & ) = delete;
	Com &operator=( const Com & ) = delete;
	~Com() {
		if ( p_ )
			p_->Release();
	}
	T **operator&() { return &p_; } // NOLINT: out-parameter form
	T *operator->() const { return p_; }
	T *get() const { return p_; }
	operator T *() const { return p_; } // NOLINT
	T *const *addr() const { return &p_; }

private:
	T *p_ = nullptr;
};

struct Rgba {
	float r, g, b, a;
};

class D3DTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Compiled code of `hlsl` for `profile`; fails the test on a compile error.
	std::vector<uint8_t> Compile( const std::string &hlsl, const char *profile );
	ID3D11VertexShader *VS( const std::string &hlsl, std::vector<uint8_t> *code = nullptr );
	ID3D11PixelShader *PS( const std::string &hlsl );
	ID3D11HullShader *HS( const std::string &hlsl );
	ID3D11DomainShader *DS( const std::string &hlsl );
	ID3D11GeometryShader *GS( const std::string &hlsl );

	ID3D11Buffer *Buffer( UINT bind, const void *data, UINT size, D3D11_USAGE usage = D3D11_USAGE_DEFAULT );
	// A DEFAULT render target with an RTV (and an SRV when `srv`).
	ID3D11Texture2D *Target( UINT w, UINT h, DXGI_FORMAT format, ID3D11RenderTargetView **rtv, ID3D11ShaderResourceView **srv = nullptr );
	// Copies level `level` of `texture` into staging memory and returns it row by row (the
	// padding of RowPitch removed); `rowPitch` receives the pitch the map reported.
	std::vector<uint8_t> ReadBytes( ID3D11Texture2D *texture, UINT *rowPitch = nullptr, UINT level = 0 );
	std::vector<Rgba> ReadFloat4( ID3D11Texture2D *texture );
	// Binds the targets and a full viewport of w x h.
	void BindTargets( UINT count, ID3D11RenderTargetView *const *rtvs, ID3D11DepthStencilView *dsv, UINT w, UINT h );

	// A position-only input layout for the vertex shader code (VERTEX float3 at offset 0).
	ID3D11InputLayout *PositionLayout( const std::vector<uint8_t> &vsCode );
	// Draws a triangle list from float3 positions with the bound shaders.
	void DrawPositions( const std::vector<float> &xyz );

	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
};

// A device with the position-only vertex shader, the colour pixel shader (colour in b0 of the
// pixel stage) and their input layout bound.
class ColorDrawTest : public D3DTest {
protected:
	void SetUp() override;
	void TearDown() override;
	void SetColor( float r, float g, float b, float a );
	ID3D11RasterizerState *Rasterizer( D3D11_CULL_MODE cull, BOOL frontCcw, BOOL depthClip, D3D11_FILL_MODE fill = D3D11_FILL_SOLID );
	void FullScreen( float z ) { DrawPositions( { -1, -1, z, -1, 3, z, 3, -1, z } ); }

	std::vector<uint8_t> vsCode_;
	ID3D11VertexShader *vs_ = nullptr;
	ID3D11PixelShader *ps_ = nullptr;
	ID3D11InputLayout *layout_ = nullptr;
	ID3D11Buffer *colorCb_ = nullptr;
};

// The renderer's swap-chain description: one R8G8B8A8 buffer of w x h on `window` (NULL: none).
DXGI_SWAP_CHAIN_DESC SwapChainDesc( UINT w, UINT h, HWND window );

// A pass-through vertex shader (VERTEX float3 -> SV_Position) and a pixel shader that outputs
// the colour in b0 of the pixel stage.
extern const char *const kPositionVS;
extern const char *const kColorPS;

} // namespace d3dtest
