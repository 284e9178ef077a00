// Whole frames of a rendering context at 1280 x 720 (run under an X server: xvfb-run), CPU time
// of the drawing thread per frame:
// - RenderFrame of a 10,000-box map (one 12-triangle mesh, four materials, one directional light),
//   forward without shadows, against a bare loop of the same 10,000 draws through the layer
//   (the same shaders, input layout and buffers; three constant-buffer maps and a texture bind
//   each; clear and present as the frame does) (goal: ratio at most 2);
// - the same map drawn deferred, and forward with every box casting a shadow of the light, the
//   latter also against a bare loop of the frame's shadow-map draws followed by its lit draws
//   (goal: ratio at most 2.5);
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
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

constexpr uint32_t kObjects = 10000;

// clang-format off
struct FrameBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VRenderer::ContextRef	context;
	DX11_RenderingContext *	dx = nullptr;
	Bench::FrameBenchMap	scene;
	d3dgl::DrawProbe		lastDraw;   // what the frame's last box draw bound: the bare loop binds the same

	// clang-format on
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
	VStrongRef<VShaderObj> shader(
		new VShaderObj( VWeakRef<VWorld>( bench->world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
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
			if ( bench->dx->PickObject( root, bench->scene.camera, VMsgPoint{ x, y }, VRenderingContext::SceneFilter() )
					 .Lock()
					 .IsValid() ) {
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

// One box of a bare loop: its buffers, its world matrix and its material's diffuse colour.
// clang-format off
struct BareDraw {
	ID3D11Buffer *vertices, *indices;
	uint32_t	  stride, indexCount;
	VMatrixT4nrf  world;
	const float	 *diffuse;
};
// clang-format on

// The boxes of a render list's first list, in list order, or those of the map's box list when
// `list` is null. False when a box has no GPU mesh.
bool MakeBareDraws( const VRenderList *list, std::vector<BareDraw> &draws ) {
	DX11_RenderingContext &dx = *bench->dx;
	std::vector<VStrongRef<VMGeometryObj>> boxes;
	if ( list == nullptr ) {
		boxes = bench->scene.boxes;
	} else {
		for ( const VList<VRenderList::Entry>::Node *node = list->meshes.GetFirst(); node != nullptr; node = node->next ) {
			boxes.push_back( VStrongRef<VMGeometryObj>( node->value.object ) );
		}
	}
	draws.clear();
	for ( const VStrongRef<VMGeometryObj> &box : boxes ) {
		const VStrongRef<DX11_Mesh> mesh( dx.GetRenderingObjFor( VStrongRef<VMeshObj>( box ) ) );
		if ( !box.IsValid() || !mesh.IsValid() ) {
			return false;
		}
		draws.push_back( { mesh->GetVertexBuffer(), mesh->GetIndexBuffer(), mesh->GetStride(), uint32_t( mesh->GetTriangleCount() * 3 ),
			box->GetWorldMatrix(), box->GetMaterial()->GetDiffuseColor() } );
	}
	return true;
}

// One pass of bare draws through the layer: the pass's input layout, topology and states once as
// `bound` had them, then per box its buffers, three constant-buffer writes (the object's matrices,
// the material's colours, the bone table's first entry), the shaders and the texture.
void DrawBarePass( const std::vector<BareDraw> &draws, const d3dgl::DrawProbe &bound, const VMatrixT4nrf &projection,
	const VMatrixT4nrf &view, ID3D11ShaderResourceView *texture ) {
	DX11_RenderingContext &dx = *bench->dx;
	ID3D11DeviceContext *immediate = dx.GetDeviceContext();
	ID3D11Buffer *global = dx.GetConstantBuffer( 0 );
	ID3D11Buffer *material = dx.GetConstantBuffer( 1 );
	ID3D11Buffer *bones = dx.GetConstantBuffer( 4 );
	const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
	immediate->IASetInputLayout( bound.inputLayout );
	immediate->IASetPrimitiveTopology( bound.topology );
	immediate->RSSetState( bound.rasterizer );
	immediate->OMSetDepthStencilState( bound.depthStencil, 0 );
	for ( const BareDraw &draw : draws ) {
		const UINT offset = 0;
		immediate->IASetVertexBuffers( 0, 1, &draw.vertices, &draw.stride, &offset );
		immediate->IASetIndexBuffer( draw.indices, DXGI_FORMAT_R32_UINT, 0 );
		D3D11_MAPPED_SUBRESOURCE mapped;
		if ( SUCCEEDED( immediate->Map( global, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
			float *out = static_cast<float *>( mapped.pData );
			std::memcpy( out, projection.m, 64 );
			std::memcpy( out + 16, view.m, 64 );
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
		immediate->PSSetShaderResources( 0, 1, &texture );
		immediate->DrawIndexed( draw.indexCount, 0, 0 );
	}
}

ID3D11ShaderResourceView *BoxTexture() {
	const VStrongRef<DX11_Texture> texture( bench->dx->GetRenderingObjFor( bench->scene.texture ) );
	return texture.IsValid() ? texture->GetView() : nullptr;
}

// The forward frame's draws without the engine: the boxes in the map's order through the state of
// the frame's last draw; the target cleared first and presented last. Nothing of the shadow map.
void BM_BareDraws( benchmark::State &state ) {
	DX11_RenderingContext &dx = *bench->dx;
	std::vector<BareDraw> draws;
	if ( !MakeBareDraws( nullptr, draws ) ) {
		state.SkipWithError( "a box has no GPU mesh" );
		return;
	}
	ID3D11ShaderResourceView *texture = BoxTexture();
	const DX11_RenderingContext::FullTargetRef main = dx.GetMainTarget();
	const VMatrixT4nrf projection = bench->scene.camera->GetProjectionMatrix();
	const VMatrixT4nrf view = bench->scene.camera->GetWorldMatrix();
	for ( auto _ : state ) {
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef( main ), DX11_RenderingContext::DepthTargetRef( main ) );
		dx.ClearTarget( main, dx.GetClearColor() );
		DrawBarePass( draws, bench->lastDraw, projection, view, texture );
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef(), DX11_RenderingContext::DepthTargetRef() );
		dx.Present();
	}
	// the loop wrote the context's buffers behind its back
	dx.GetConstantBufferWriter().ForgetUploads();
}
BENCHMARK( BM_BareDraws )->Unit( benchmark::kMillisecond );

// What the frame with shadows draws, without the engine: the depth-only pass into the shadow map
// (its target cleared, the casters of the light's render list in that list's order, with the
// state, shaders and light matrices of the frame's shadow draws), the shadow matrix (b3), then the
// lit pass into the cleared main target (the camera's render list in its order, with the state
// and the shader resources the frame's lit draws had bound, the shadow map among them when the
// materials read it), and the present.
void BM_BareShadowDraws( benchmark::State &state ) {
	DX11_RenderingContext &dx = *bench->dx;
	ID3D11DeviceContext *immediate = dx.GetDeviceContext();
	const VStrongRef<VCameraObj> &camera = bench->scene.camera;
	const VStrongRef<VBasicObj> root( bench->scene.map );
	bench->scene.light->SetLightFlags( VLightObj::CastsShadows );
	VRenderList sceneList;
	sceneList.Reset( camera->GetProjectionMatrix() );
	dx.BuildRenderList( sceneList, camera->GetWorldMatrix(), root, VRenderingContext::SceneFilter( &DX11_RenderingContext_FilterScene ) );
	const VList<VRenderList::ShadowEntry>::Node *entry = sceneList.FindShadowLight( camera ).GetFirst();
	const DX11_RenderingContext::DepthTargetRef shadowMap = dx.GetShadowMap();
	if ( entry == nullptr || !shadowMap.IsValid() ) {
		bench->scene.light->ClearLightFlags( VLightObj::CastsShadows );
		state.SkipWithError( "no shadow light or no shadow map" );
		return;
	}
	const VMatrixT4nrf lightProjection = entry->value.projection;
	const VMatrixT4nrf lightView = entry->value.view;
	VRenderList shadowList;
	shadowList.Reset( lightProjection );
	dx.BuildRenderList( shadowList, lightView, root, VRenderingContext::SceneFilter( &DX11_RenderingContext_FilterShadowCasters ) );

	// the state of the frame's shadow draws and of its last lit draw
	for ( int i = 0; i < 3; ++i ) {
		dx.RenderFrame( bench->scene.map, camera );
		Bench::DrainWorld( *bench->world );
	}
	d3dgl::SetDrawProbeForTest( true );
	dx.RenderFrame( bench->scene.map, camera );
	const std::vector<d3dgl::DrawProbe> probes = d3dgl::DrawProbesForTest();
	d3dgl::SetDrawProbeForTest( false );
	bench->scene.light->ClearLightFlags( VLightObj::CastsShadows );
	const DX11_RenderingContext::FullTargetRef main = dx.GetMainTarget();
	const d3dgl::DrawProbe *shadowBound = nullptr;
	const d3dgl::DrawProbe *litBound = nullptr;
	for ( const d3dgl::DrawProbe &probe : probes ) {
		if ( probe.depthTarget == shadowMap->GetDepthStencilView() ) {
			shadowBound = shadowBound != nullptr ? shadowBound : &probe;
		} else if ( probe.renderTargets[0] == main->GetRenderTargetView() ) {
			litBound = &probe;
		}
	}
	std::vector<BareDraw> shadowDraws, litDraws;
	if ( shadowBound == nullptr || litBound == nullptr || !MakeBareDraws( &shadowList, shadowDraws ) ||
		 !MakeBareDraws( &sceneList, litDraws ) ) {
		state.SkipWithError( "the frame drew no shadow or no lit box" );
		return;
	}
	ID3D11ShaderResourceView *texture = BoxTexture();
	const d3dgl::DrawProbe::Stage &litResources = litBound->stages[4];
	VMatrixT4nrf shadowMatrix;
	lightProjection.Multiply( shadowMatrix, lightView );
	ID3D11Buffer *shadows = dx.GetConstantBuffer( 3 );
	for ( auto _ : state ) {
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef(), shadowMap );
		dx.ClearDepth( shadowMap );
		DrawBarePass( shadowDraws, *shadowBound, lightProjection, lightView, texture );
		D3D11_MAPPED_SUBRESOURCE mapped;
		if ( SUCCEEDED( immediate->Map( shadows, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
			std::memcpy( static_cast<float *>( mapped.pData ) + 4, shadowMatrix.m, 64 );
			immediate->Unmap( shadows, 0 );
		}
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef( main ), DX11_RenderingContext::DepthTargetRef( main ) );
		dx.ClearTarget( main, dx.GetClearColor() );
		immediate->PSSetShaderResources( 0, d3dgl::DrawProbe::kSrvSlots, litResources.resources );
		DrawBarePass( litDraws, *litBound, camera->GetProjectionMatrix(), camera->GetWorldMatrix(), texture );
		dx.SetRenderTargets( DX11_RenderingContext::ColorTargetRef(), DX11_RenderingContext::DepthTargetRef() );
		dx.Present();
	}
	state.counters["shadow draws"] = double( shadowDraws.size() );
	state.counters["lit draws"] = double( litDraws.size() );
	dx.GetConstantBufferWriter().ForgetUploads();
}
BENCHMARK( BM_BareShadowDraws )->Unit( benchmark::kMillisecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	return Bench::RunWithToolkit(
		"bench_frame", argv[0],
		[] {
		return Bench::MeasureOn( bench, "the context or the map did not come up", [] {
			Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true );
			benchmark::RunSpecifiedBenchmarks( &reporter );
			reporter.PrintRatio( 44, "forward frame / bare draws (goal <= 2.0):", "BM_FrameForward", "BM_BareDraws" );
			reporter.PrintRatio( 44, "deferred frame / bare draws:", "BM_FrameDeferred", "BM_BareDraws" );
			reporter.PrintRatio( 44, "frame with shadows / bare draws:", "BM_FrameShadows", "BM_BareDraws" );
			reporter.PrintRatio( 44, "shadow frame / shadow+lit draws (<= 2.5):", "BM_FrameShadows", "BM_BareShadowDraws" );
			reporter.PrintRatio( 44, "click pick / forward frame (goal < 0.25):", "BM_PickClick", "BM_FrameForward" );
			reporter.PrintRatio( 44, "whole-view rectangle pick / forward frame:", "BM_PickWholeView", "BM_FrameForward" );
		} );
		},
		Bench::ToolkitOptions::Renderer() );
}
