// Whole frames of a rendering context at 1280 x 720 (run under an X server: xvfb-run), CPU time
// of the drawing thread per frame:
// - RenderFrame of a 10,000-box map (one 12-triangle mesh, four materials, one directional light),
//   forward without shadows, against a bare loop of the same 10,000 draws through the layer
//   (the same shaders, input layout and buffers; three constant-buffer maps and a texture bind
//   each; clear and present as the frame does) (goal: ratio at most 2);
// - the same map drawn deferred, and forward with every box casting a shadow of the light;
// - picks on that map: a click (PickObject) and a rectangle over the whole view
//   (PickObjectsInRect), each call whole (render list, colour-pick draws, read-back), against
//   one forward frame (goal: a click under a quarter of a frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <d3dgl.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "common/ratio_reporter.h"
#include "common/toolkit_bench.h"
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
			VRenderList list;
			list.Reset( scene.camera->GetProjectionMatrix() );
			dx->BuildRenderList( list, scene.camera->GetWorldMatrix(), VStrongRef<VBasicObj>( scene.map ),
								 VRenderingContext::SceneFilter( &DX11_RenderingContext_FilterScene ) );
			fprintf( stderr, "the frame drew %llu of %u boxes (%llu in view)\n", (unsigned long long)dx->GetObjectsDrawn(), kObjects,
					 (unsigned long long)list.meshes.GetCount() );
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

// The pick pass of the map's materials writes the pick colour (b0), as the colour-pick shaders do.
const char *const kPickFragmentShader = R"(
cbuffer Global : register( b0 ) {
	row_major float4x4 projection;
	row_major float4x4 view;
	row_major float4x4 world;
	row_major float4x4 worldInverse;
	float4 eye;
	float4 pickColor;
	float4 tessellation;
};
float4 main( float4 position : SV_Position ) : SV_Target {
	return float4( pickColor.rgb, 1.0 );
}
)";

// Gives the materials their pick shader and finds a point of the view that hits a box once the
// shader is ready (the whole-view rectangle picks something): the first hit on a 40-pixel grid,
// rows from the middle outwards. False when none does.
bool PreparePicks( VMsgPoint &point ) {
	static bool prepared = false;
	static VMsgPoint found;
	if ( prepared ) {
		point = found;
		return true;
	}
	VStrongRef<VShaderObj> shader( new VShaderObj( VWeakRef<VWorld>( bench->world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	shader->SetShaderType( 14 );
	shader->SetSource( VString( kPickFragmentShader ) );
	for ( const VStrongRef<VMaterialObj> &material : bench->scene.materials ) {
		material->GetShaderGroup()->SetShader( 18, 4, shader );
	}
	const VStrongRef<VBasicObj> root( bench->scene.map );
	VRenderingContext::PickResult result;
	for ( int round = 0; round < 400 && result.GetCount() == 0; ++round ) {
		bench->dx->PickObjectsInRect( root, bench->scene.camera, result, { 0, 0, 1280, 720 }, VRenderingContext::SceneFilter() );
		Bench::DrainWorld( *bench->world );
	}
	for ( int32_t step = 0; step < 18 && !prepared; ++step ) {
		const int32_t y = 360 + ( step % 2 == 0 ? 1 : -1 ) * ( ( step + 1 ) / 2 ) * 40;
		for ( int32_t x = 20; x < 1280 && !prepared; x += 40 ) {
			if ( bench->dx->PickObject( root, bench->scene.camera, VMsgPoint{ x, y }, VRenderingContext::SceneFilter() ).Lock().IsValid() ) {
				found = VMsgPoint{ x, y };
				prepared = true;
			}
		}
	}
	point = found;
	return prepared;
}

void BM_PickClick( benchmark::State &state ) {
	VMsgPoint point;
	if ( !PreparePicks( point ) ) {
		state.SkipWithError( "no click hit a box" );
		return;
	}
	const VStrongRef<VBasicObj> root( bench->scene.map );
	bool hit = true;
	for ( auto _ : state ) {
		hit = bench->dx->PickObject( root, bench->scene.camera, point, VRenderingContext::SceneFilter() ).Lock().IsValid() && hit;
	}
	if ( !hit ) {
		state.SkipWithError( "a click missed" );
	}
}
BENCHMARK( BM_PickClick )->Unit( benchmark::kMillisecond );

void BM_PickWholeView( benchmark::State &state ) {
	VMsgPoint point;
	if ( !PreparePicks( point ) ) {
		state.SkipWithError( "no click hit a box" );
		return;
	}
	const VStrongRef<VBasicObj> root( bench->scene.map );
	VRenderingContext::PickResult result;
	for ( auto _ : state ) {
		bench->dx->PickObjectsInRect( root, bench->scene.camera, result, { 0, 0, 1280, 720 }, VRenderingContext::SceneFilter() );
	}
	state.counters["picked"] = double( result.GetCount() );
	if ( result.GetCount() == 0 ) {
		state.SkipWithError( "the rectangle picked nothing" );
	}
}
BENCHMARK( BM_PickWholeView )->Unit( benchmark::kMillisecond );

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
	// the loop wrote the context's buffers behind its back
	dx.GetConstantBufferWriter().ForgetUploads();
}
BENCHMARK( BM_BareDraws )->Unit( benchmark::kMillisecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	return Bench::RunWithToolkit( "bench_frame", argv[0], [] {
		return Bench::MeasureOn( bench, "the context or the map did not come up", [] {
			Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true );
			benchmark::RunSpecifiedBenchmarks( &reporter );
			reporter.PrintRatio( 44, "forward frame / bare draws (goal <= 2.0):", "BM_FrameForward", "BM_BareDraws" );
			reporter.PrintRatio( 44, "deferred frame / bare draws:", "BM_FrameDeferred", "BM_BareDraws" );
			reporter.PrintRatio( 44, "frame with shadows / bare draws:", "BM_FrameShadows", "BM_BareDraws" );
			reporter.PrintRatio( 44, "click pick / forward frame (goal < 0.25):", "BM_PickClick", "BM_FrameForward" );
			reporter.PrintRatio( 44, "whole-view rectangle pick / forward frame:", "BM_PickWholeView", "BM_FrameForward" );
		} );
	}, Bench::ToolkitOptions::Renderer() );
}
