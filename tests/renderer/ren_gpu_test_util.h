#pragma once
// Fixture of the GPU-object tests: a device made directly through the Direct3D 11 layer on
// headless EGL, a world whose queues only the test runs (no worker threads), and a rendering
// context that hands its GPU objects that device. The test drains the queues, so every step
// runs on the test thread when it says.
#include <gtest/gtest.h>

#include <d3d11.h>
#include <d3dgl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/vrenderingcontext.h"
#include "engine/resource/vshaderobj.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_build_expect.h"
#include "ren_deviceowner.h"
#include "ren_layout.h"
#include "ren_mesh.h"
#include "ren_shaders.h"
#include "ren_texture.h"

namespace VGE::RenderGpuTest {

using namespace REN_NAMESPACE;

// Level `level` of a texture through a staging copy, row by row without padding (rowBytes a row
// of pixels or blocks); empty (and a test failure) when the copy cannot be made.
// clang-format off
std::vector<uint8_t>		ReadTextureLevel( ID3D11Device *device, ID3D11DeviceContext *immediate, ID3D11Texture2D *texture,
											  uint32_t level, uint32_t rowBytes, uint32_t rows );
// clang-format on

// A swap chain's back buffer as the window would show it: top row first, 4 bytes a pixel.
struct BackBuffer {
	uint32_t width = 0;
	uint32_t height = 0;
	std::vector<uint8_t> rgba;
};
// Empty (and a test failure) when the chain has no buffer.
BackBuffer ReadBackBuffer( ID3D11Device *device, ID3D11DeviceContext *immediate, IDXGISwapChain *chain );

// The rendering context of the tests: the GPU objects of the renderer for meshes, textures,
// shader stages and layouts, on the fixture's device.
class DeviceContext : public VRenderingContext, public DX11_DeviceOwner {
public:
	explicit DeviceContext( VWeakRef<VWorld> world, bool mainContext = true ) : VRenderingContext( mainContext, std::move( world ) ) {}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) override;
	uint64_t GetFeatureValue() override { return D3D_FEATURE_LEVEL_11_0; }
	ID3D11Device *GetDevice() override { return DX11_DeviceOwner::GetDevice(); }
	ID3D11DeviceContext *GetDeviceContext() override { return GetImmediateContext(); }
};

// Compiled code of a shader (entry point "main"); empty (and a test failure) on a compile error.
std::vector<uint8_t> Compile( const char *hlsl, const char *profile );

class GpuFixture : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		const D3D_FEATURE_LEVEL level = kBuildLevel.featureLevel; // the level of the build under test
		ASSERT_EQ(
			D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr, &immediate ),
			S_OK )
			<< d3dgl::LastErrorMessage();
		renderer.Reset( new GeometryTest::RecordingRenderer( &steps ) );
		world.Reset(
			new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		context.Reset( new DeviceContext( VWeakRef<VWorld>( world ) ) );
		context->AttachDevice( device, immediate );
	}
	void TearDown() override {
		d3dgl::SetCallLogForTest( false );
		d3dgl::ClearCreateFailuresForTest();
		context.Release();
		world.Release();
		renderer.Release();
		if ( immediate != nullptr ) {
			immediate->ClearState();
			immediate->Release();
		}
		if ( device != nullptr ) {
			EXPECT_EQ( device->Release(), 0u ) << "a GPU object leaked";
		}
		CoreLogFixture::TearDown();
	}
	// Runs both queues until the object has no step pending; a bounded wait that fails the test.
	bool Drain( VRenderingObj *object ) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 10 );
		while ( object->HasPendingStep() || world->GetMainTaskCount() != 0 || world->GetWorkerTaskCount() != 0 ) {
			if ( std::chrono::steady_clock::now() > deadline ) {
				return false;
			}
			while ( world->RunWorkerTask() ) {
			}
			world->RunMainTasks();
		}
		return true;
	}
	// The context's object of a resource, made and run through both registration steps.
	template <typename T>
	VStrongRef<VRenderingObj> Register( const VStrongRef<T> &resource ) {
		VStrongRef<VRenderingObj> object = context->CreateRenderingObjFor( resource );
		EXPECT_TRUE( object.IsValid() );
		if ( object.IsValid() ) {
			EXPECT_TRUE( Drain( object.Get() ) );
		}
		return object;
	}
	// A registered stage of class S compiled from HLSL text, for a shader outside any pack.
	template <typename S>
	VStrongRef<S> MakeStage( const char *source ) {
		VStrongRef<VShaderObj> shader(
			new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		VStrongRef<S> stage( new S() );
		shader->SetShaderType( DX11_Shader::GetStageInfo( stage->GetStage() ).typeCode );
		shader->SetSource( VString( source ) );
		const VRenderingObj::ContextRef self( context );
		EXPECT_EQ( stage->OnPreRegister( self, shader.Get() ), VRenderingObj::StepDone ) << source;
		EXPECT_EQ( stage->OnRegister( self, shader.Get() ), VRenderingObj::StepRegistered ) << source;
		return stage;
	}
	// Level `level` of a texture, row by row without padding (rowBytes a row of pixels or blocks).
	std::vector<uint8_t> ReadLevel( ID3D11Texture2D *texture, uint32_t level, uint32_t rowBytes, uint32_t rows ) {
		return ReadTextureLevel( device, immediate, texture, level, rowBytes, rows );
	}
	// Draws one triangle over a width x height R32G32B32A32_FLOAT target (cleared to `clear`)
	// with the pixel shader's "main", after `bind` has set what the shader reads; the target's
	// texels row by row, 16 bytes each, or nothing (and a test failure) when a step failed.
	std::vector<uint8_t> DrawFullTarget(
		const char *pixelShader, uint32_t width, uint32_t height, float clear, const std::function<void()> &bind );
	// The log lines of one level so far, texts only; the recorder starts empty again.
	std::vector<std::string> Lines( uint8_t level ) {
		std::vector<std::string> out;
		for ( const auto &line : log.Take() ) {
			if ( line.first == level ) {
				out.push_back( line.second );
			}
		}
		return out;
	}

	VGE::Test::TempFolder root{ "velmor-gpu" };
	GeometryTest::StepLog steps;
	VStrongRef<GeometryTest::RecordingRenderer> renderer;
	VStrongRef<VWorld> world;
	VStrongRef<DeviceContext> context;
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *immediate = nullptr;
};

} // namespace VGE::RenderGpuTest
