// Whole frames of a rendering context at 1280 x 720 (run under an X server: xvfb-run), CPU time
// of the drawing thread per frame:
// - RenderFrame of a 10,000-box map (one 12-triangle mesh, four materials, one directional light),
//   forward without shadows, against a bare loop of the same 10,000 draws through the layer
//   (the same shaders, input layout and buffers; three constant-buffer maps and a texture bind
//   each; clear and present as the frame does) (goal: ratio at most 2);
// - the same map drawn deferred, and forward with every box casting a shadow of the light.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <d3dgl.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include "common/ratio_reporter.h"
#include "frame_bench_map.h"
#include "ren_mesh.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"
#include "ren_texture.h"
#include "vcore/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

constexpr uint32_t kObjects = 10000;

struct FrameBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VRenderer::ContextRef	context;
	DX11_RenderingContext *	dx = nullptr;
	Bench::FrameBenchMap	scene;
	d3dgl::DrawProbe		lastDraw;   // what the frame's last box draw bound: the bare loop binds the same

	bool Make() {
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-frame-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data" );
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( 1280, 720 ) );
		wxPanel *panel = new wxPanel( frame, wxID_ANY );
		frame->Show();
		renderer.Reset( new DX11_Renderer( true ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		context = renderer->CreateRenderingContext( panel, VWeakRef<VWorld>( world ) );
		dx = dynamic_cast<DX11_RenderingContext *>( context.Get() );
		if ( dx == nullptr || dx->GetDevice() == nullptr ) {
			return false;
		}
		dx->SetScreenSize( 1280.0f, 720.0f );
		scene = Bench::BuildFrameBenchMap( world, kObjects, false );
		// frames until every box is registered and drawn
		for ( int round = 0; round < 400; ++round ) {
			scene.map->UpdateWorldMatrices();
			dx->RenderFrame( scene.map, scene.camera );
			if ( dx->GetObjectsDrawn() == kObjects ) {
				break;
			}
			Bench::DrainWorld( *world );
		}
		if ( dx->GetObjectsDrawn() != kObjects ) {
			fprintf( stderr, "the frame drew %llu of %u boxes\n", (unsigned long long)dx->GetObjectsDrawn(), kObjects );
			return false;
		}
		d3dgl::SetDrawProbeForTest( true );
		dx->RenderFrame( scene.map, scene.camera );
		const bool probed = d3dgl::DrawProbeForTest( &lastDraw );
		d3dgl::SetDrawProbeForTest( false );
		return probed;
	}

	void Release() {
		scene = Bench::FrameBenchMap();
		if ( context.IsValid() ) {
			renderer->ReleaseRenderingContext( context );
		}
		context.Release();
		world.Release();
		renderer.Release();
		frame->Destroy();
		std::filesystem::remove_all( root );
	}
};

FrameBench *bench = nullptr;

void Frames( benchmark::State &state, uint32_t flags, bool shadows ) {
	bench->scene.camera->ClearCameraFlags( 0xFFFFFFFFu );
	bench->scene.camera->SetCameraFlags( flags );
	if ( shadows ) {
		bench->scene.light->SetLightFlags( VLightObj::CastsShadows );
	}
	// the first frames of a new kind make their targets and layouts
	for ( int i = 0; i < 3; ++i ) {
		bench->dx->RenderFrame( bench->scene.map, bench->scene.camera );
		Bench::DrainWorld( *bench->world );
	}
	for ( auto _ : state ) {
		bench->dx->RenderFrame( bench->scene.map, bench->scene.camera );
	}
	if ( bench->dx->GetObjectsDrawn() < kObjects ) {
		state.SkipWithError( "not every box was drawn" );
	}
	bench->scene.light->ClearLightFlags( VLightObj::CastsShadows );
	bench->scene.camera->ClearCameraFlags( 0xFFFFFFFFu );
	bench->scene.camera->SetCameraFlags( VCameraObj::ViewMesh );
}

void BM_FrameForward( benchmark::State &state ) {
	Frames( state, VCameraObj::ViewMesh, false );
}
BENCHMARK( BM_FrameForward )->Unit( benchmark::kMillisecond );

void BM_FrameDeferred( benchmark::State &state ) {
	Frames( state, VCameraObj::ViewMesh | VCameraObj::Deferred, false );
}
BENCHMARK( BM_FrameDeferred )->Unit( benchmark::kMillisecond );

void BM_FrameShadows( benchmark::State &state ) {
	Frames( state, VCameraObj::ViewMesh, true );
}
BENCHMARK( BM_FrameShadows )->Unit( benchmark::kMillisecond );

// The frame's draws without the engine: per box its buffers, the shaders, three constant-buffer
// writes (the object's matrices, the material's colours, the bone table's first entry) and the
// texture; the target cleared first and presented last.
void BM_BareDraws( benchmark::State &state ) {
	DX11_RenderingContext &dx = *bench->dx;
	ID3D11DeviceContext *immediate = dx.GetDeviceContext();
	struct Draw {
		ID3D11Buffer *vertices, *indices;
		uint32_t stride, indexCount;
		VMatrixT4nrf world;
		const float *diffuse;
	};
	std::vector<Draw> draws;
	for ( const VStrongRef<VMGeometryObj> &box : bench->scene.boxes ) {
		const VStrongRef<DX11_Mesh> mesh( dx.GetRenderingObjFor( VStrongRef<VMeshObj>( box ) ) );
		if ( !mesh.IsValid() ) {
			state.SkipWithError( "a box has no GPU mesh" );
			return;
		}
		draws.push_back( { mesh->GetVertexBuffer(), mesh->GetIndexBuffer(), mesh->GetStride(), uint32_t( mesh->GetTriangleCount() * 3 ),
						   box->GetWorldMatrix(), box->GetMaterial()->GetDiffuseColor() } );
	}
	const VStrongRef<DX11_Texture> texture( dx.GetRenderingObjFor( bench->scene.texture ) );
	ID3D11ShaderResourceView *view = texture.IsValid() ? texture->GetView() : nullptr;
	const d3dgl::DrawProbe &bound = bench->lastDraw;
	const DX11_RenderingContext::FullTargetRef main = dx.GetMainTarget();
	const VMatrixT4nrf projection = bench->scene.camera->GetProjectionMatrix();
	const VMatrixT4nrf view4 = bench->scene.camera->GetWorldMatrix();
	const float clear[4] = { 0.4f, 0.4f, 0.8f, 0.5f };
	ID3D11Buffer *global = dx.GetConstantBuffer( 0 );
	ID3D11Buffer *material = dx.GetConstantBuffer( 1 );
	ID3D11Buffer *bones = dx.GetConstantBuffer( 4 );
	const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
	for ( auto _ : state ) {
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef( main ), DX11_RenderingContext::DepthTargetRef( main ) );
		dx.ClearTarget( main, clear );
		immediate->IASetInputLayout( bound.inputLayout );
		immediate->IASetPrimitiveTopology( bound.topology );
		immediate->RSSetState( bound.rasterizer );
		immediate->OMSetDepthStencilState( bound.depthStencil, 0 );
		for ( const Draw &draw : draws ) {
			const UINT offset = 0;
			immediate->IASetVertexBuffers( 0, 1, &draw.vertices, &draw.stride, &offset );
			immediate->IASetIndexBuffer( draw.indices, DXGI_FORMAT_R32_UINT, 0 );
			D3D11_MAPPED_SUBRESOURCE mapped;
			if ( SUCCEEDED( immediate->Map( global, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
				float *out = static_cast<float *>( mapped.pData );
				std::memcpy( out, projection.m, 64 );
				std::memcpy( out + 16, view4.m, 64 );
				std::memcpy( out + 32, draw.world.m, 64 );
				VMatrixT4nrf inverse;
				draw.world.Inverse( inverse );
				std::memcpy( out + 48, inverse.m, 64 );
				immediate->Unmap( global, 0 );
			}
			if ( SUCCEEDED( immediate->Map( bones, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
				std::memcpy( mapped.pData, identity, sizeof( identity ) );
				immediate->Unmap( bones, 0 );
			}
			if ( SUCCEEDED( immediate->Map( material, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
				std::memcpy( static_cast<float *>( mapped.pData ) + 4, draw.diffuse, 16 );
				immediate->Unmap( material, 0 );
			}
			immediate->VSSetShader( bound.vs, nullptr, 0 );
			immediate->PSSetShader( bound.ps, nullptr, 0 );
			immediate->PSSetShaderResources( 0, 1, &view );
			immediate->DrawIndexed( draw.indexCount, 0, 0 );
		}
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef(), DX11_RenderingContext::DepthTargetRef() );
		dx.Present();
	}
}
BENCHMARK( BM_BareDraws )->Unit( benchmark::kMillisecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "bench_frame opens a real window: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 1 );
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	setlocale( LC_NUMERIC, "C" );
	StartCore();
	bench = new FrameBench();
	if ( !bench->Make() ) {
		fprintf( stderr, "the context or the map did not come up\n" );
		return 1;
	}
	Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatio( 44, "forward frame / bare draws (goal <= 2.0):", "BM_FrameForward", "BM_BareDraws" );
	reporter.PrintRatio( 44, "deferred frame / bare draws:", "BM_FrameDeferred", "BM_BareDraws" );
	reporter.PrintRatio( 44, "frame with shadows / bare draws:", "BM_FrameShadows", "BM_BareDraws" );
	bench->Release();
	delete bench;
	StopCore();
	wxEntryCleanup();
	return 0;
}
