// The layer's test seams: switched-off driver types, injected creation failures and the log of
// immediate-context calls.
#include <algorithm>

#include "d3d_fixture.h"
#include "d3dgl.h"

namespace d3dtest {
namespace {

HRESULT MakeDevice(D3D_DRIVER_TYPE type, ID3D11Device** device) {
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  return D3D11CreateDevice(nullptr, type, nullptr, 0, &level, 1, D3D11_SDK_VERSION, device, nullptr, nullptr);
}

TEST(D3D11Seams, SwitchedOffDriverTypeFailsOnlyThatType) {
  d3dgl::SetDriverFailureForTest(D3D_DRIVER_TYPE_HARDWARE, true);
  ID3D11Device* device = nullptr;
  EXPECT_EQ(MakeDevice(D3D_DRIVER_TYPE_HARDWARE, &device), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(device, nullptr);
  // The swap-chain form fails the same way.
  IDXGISwapChain* chain = nullptr;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(16, 16, 0);
  EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                          &desc, &chain, &device, nullptr, nullptr),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(chain, nullptr);
  // Another type still works; switching the seam off restores the first.
  ASSERT_EQ(MakeDevice(D3D_DRIVER_TYPE_WARP, &device), S_OK);
  EXPECT_EQ(device->Release(), 0u);
  d3dgl::SetDriverFailureForTest(D3D_DRIVER_TYPE_HARDWARE, false);
  ASSERT_EQ(MakeDevice(D3D_DRIVER_TYPE_HARDWARE, &device), S_OK);
  EXPECT_EQ(device->Release(), 0u);
}

class D3D11SeamsDevice : public D3DTest {
 protected:
  void TearDown() override {
    d3dgl::ClearCreateFailuresForTest();
    d3dgl::SetCallLogForTest(false);
    D3DTest::TearDown();
  }
};

TEST_F(D3D11SeamsDevice, InjectedFailureHitsTheNextCreationOfItsKindOnce) {
  const uint8_t bytes[16] = {};
  D3D11_BUFFER_DESC bd{};
  bd.ByteWidth = 16;
  bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  const D3D11_SUBRESOURCE_DATA init{bytes, 0, 0};
  D3D11_TEXTURE2D_DESC td{};
  td.Width = td.Height = 4;
  td.MipLevels = td.ArraySize = 1;
  td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  td.SampleDesc.Count = 1;
  td.BindFlags = D3D11_BIND_SHADER_RESOURCE;

  d3dgl::FailNextCreateForTest(d3dgl::CreateKind::Buffer);
  d3dgl::FailNextCreateForTest(d3dgl::CreateKind::Buffer);
  // A texture is a different kind: it is made although buffers are set to fail.
  Com<ID3D11Texture2D> texture;
  EXPECT_EQ(device->CreateTexture2D(&td, nullptr, &texture), S_OK);
  ID3D11Buffer* buffer = reinterpret_cast<ID3D11Buffer*>(&bd);  // not null: the seam must clear it
  EXPECT_EQ(device->CreateBuffer(&bd, &init, &buffer), E_OUTOFMEMORY);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(device->CreateBuffer(&bd, &init, &buffer), E_OUTOFMEMORY);
  ASSERT_EQ(device->CreateBuffer(&bd, &init, &buffer), S_OK);
  buffer->Release();

  // Views and states fail the same way; ClearCreateFailuresForTest drops failures not used.
  d3dgl::FailNextCreateForTest(d3dgl::CreateKind::ShaderResourceView);
  Com<ID3D11ShaderResourceView> srv;
  EXPECT_EQ(device->CreateShaderResourceView(texture, nullptr, &srv), E_OUTOFMEMORY);
  d3dgl::FailNextCreateForTest(d3dgl::CreateKind::SamplerState);
  d3dgl::ClearCreateFailuresForTest();
  D3D11_SAMPLER_DESC sd{};
  sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
  sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
  sd.MaxLOD = 1000.0f;
  Com<ID3D11SamplerState> sampler;
  EXPECT_EQ(device->CreateSamplerState(&sd, &sampler), S_OK);
  d3dgl::FailNextCreateForTest(d3dgl::CreateKind::Shader);
  std::vector<uint8_t> code = Compile(kColorPS, "ps_5_0");
  ID3D11PixelShader* ps = nullptr;
  EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &ps), E_OUTOFMEMORY);
  EXPECT_EQ(ps, nullptr);
}

TEST_F(D3D11SeamsDevice, CallLogRecordsWhatReachedTheContextInOrder) {
  const float xyz[12] = {};
  Com<ID3D11Buffer> vb(Buffer(D3D11_BIND_VERTEX_BUFFER, xyz, sizeof(xyz), D3D11_USAGE_DYNAMIC));
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);  // before the log: not recorded
  d3dgl::SetCallLogForTest(true);
  const UINT stride = 12, offset = 0;
  context->IASetVertexBuffers(0, 1, vb.addr(), &stride, &offset);
  ID3D11ShaderResourceView* none = nullptr;
  context->PSSetShaderResources(3, 1, &none);
  context->HSSetShaderResources(3, 1, &none);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(context->Map(vb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  context->Unmap(vb, 0);
  context->Draw(0, 0);
  const std::vector<std::string> expected = {"IASetVertexBuffers", "PSSetShaderResources", "HSSetShaderResources",
                                             "Map", "Unmap", "Draw"};
  EXPECT_EQ(d3dgl::CallLogForTest(), expected);
  // Switching the log off (or on again) empties it, and nothing is recorded while it is off.
  d3dgl::SetCallLogForTest(false);
  context->Draw(0, 0);
  EXPECT_TRUE(d3dgl::CallLogForTest().empty());
  d3dgl::SetCallLogForTest(true);
  EXPECT_TRUE(d3dgl::CallLogForTest().empty());
}

}  // namespace
}  // namespace d3dtest
