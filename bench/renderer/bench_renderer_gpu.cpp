// GPU objects of the Direct3D 11 renderer on the layer's device (headless EGL):
// - registering a 1024 x 1024 RGB texture (pre-registration and registration), in milliseconds,
//   against CreateTexture2D of the same chain from ready RGBA bytes plus D3DX11FilterTexture;
// - refilling a 10,000-vertex dynamic mesh (OnUpdate), against Map, copy and Unmap of the same
//   bytes into the same buffer (goal: ratio at most 2).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <d3d11.h>
#include <d3dx11.h>

#include "common/ratio_reporter.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/resource/vtextureobj.h"
#include "ren_deviceowner.h"
#include "ren_mesh.h"
#include "ren_texture.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

// A power of two, so the fixture can halve it exactly for each mip level: 8 levels run from 1024
// down to 8.
constexpr uint32_t kSide = 1024;
constexpr uint64_t kVertices = 10000;

// A rendering context that is only the device side of one.
class BenchContext : public VRenderingContext, public DX11_DeviceOwner {
public:
	BenchContext() : VRenderingContext( true, VWeakRef<VWorld>() ) {}
	// An empty ref is enough here, since the benchmarks construct their DX11_Texture and DX11_Mesh
	// themselves.
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return VStrongRef<VRenderingObj>(); }
	uint64_t GetFeatureValue() override { return D3D_FEATURE_LEVEL_11_0; }
	// The qualified name matters: a plain GetDevice() would call this override again without end.
	ID3D11Device *GetDevice() override { return DX11_DeviceOwner::GetDevice(); }
	ID3D11DeviceContext *GetDeviceContext() override { return GetImmediateContext(); }
};

// Device, source data and engine objects shared by all four benchmarks. The benchmarks borrow
// these members and must not release them.
struct GpuFixture {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *immediate = nullptr;
	VStrongRef<BenchContext> context;
	VStrongRef<VTextureObj> texture;
	std::vector<uint8_t> rgbaChain; // the texture's 8 levels as RGBA, level 0 filled
	// Points into rgbaChain, so that vector must not be resized once the constructor has filled
	// this table.
	D3D11_SUBRESOURCE_DATA levels[DX11_Texture::MAX_MIP_LEVELS] = {};
	VStrongRef<VMGeometryObj> particles;

	GpuFixture() {
		StartCore();
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr, &immediate );
		context.Reset( new BenchContext() );
		context->AttachDevice( device, immediate );

		texture.Reset( new VTextureObj( VWeakRef<VWorld>(), VString( "/data/bench.png" ) ) );
		VSharedArray<uint8_t> pixels = AllocateImageBytes( uint64_t( kSide ) * kSide * 3 );
		for ( uint64_t i = 0; i < uint64_t( kSide ) * kSide * 3; ++i ) {
			// The cast wraps at 256: byte 20 is 260, stored as 4.
			pixels.Get()[i] = uint8_t( i * 13 );
		}
		texture->Assign( kSide, kSide, 3, 0, VImageType::UByte, pixels, uint64_t( kSide ) * kSide * 3 );
		// Levels 1 to 7 stay zero, because the baseline's filter call computes them from level 0.
		rgbaChain.assign( VImage::ComputeChainSize( kSide, kSide, 4, VImageType::UByte, DX11_Texture::MAX_MIP_LEVELS ), 0 );
		for ( uint64_t p = 0; p < uint64_t( kSide ) * kSide; ++p ) {
			std::memcpy( &rgbaChain[p * 4], pixels.Get() + p * 3, 3 );
			// The source has three channels, so the fourth byte of each pixel is set to opaque
			// here, outside the timed loop.
			rgbaChain[p * 4 + 3] = 0xFF;
		}
		uint64_t at = 0;
		// Levels lie back to back with tightly packed rows. Level 0 has a pitch of 4096 and takes
		// 4,194,304 bytes, so level 1 starts at that offset with a pitch of 2048. The slice pitch
		// stays 0 because a 2D texture does not use it.
		for ( uint32_t i = 0, w = kSide; i < DX11_Texture::MAX_MIP_LEVELS; ++i, w /= 2 ) {
			levels[i] = { rgbaChain.data() + at, w * 4, 0 };
			at += uint64_t( w ) * w * 4;
		}

		particles.Reset( new VMGeometryObj( VWeakRef<VWorld>() ) );
		particles->SetVertexCount( kVertices );
	}
	~GpuFixture() {
		// Engine objects and the context go first, while the device they were used with is still
		// held; the fixture's own device references go last.
		particles.Release();
		texture.Release();
		context.Release();
		immediate->Release();
		device->Release();
	}
};

// Built on the first call and destroyed after main returns. Each benchmark calls it before its
// loop, so the set-up is not timed.
GpuFixture &Fixture() {
	static GpuFixture fixture;
	return fixture;
}

void BM_RegisterTexture1024Rgb( benchmark::State &state ) {
	GpuFixture &f = Fixture();
	// One object serves every iteration. OnUnregister comes after the loop and stays out of the
	// figure.
	DX11_Texture gpu;
	for ( auto _ : state ) {
		gpu.OnPreRegister( VRenderingObj::ContextRef( f.context ), f.texture.Get() );
		gpu.OnRegister( VRenderingObj::ContextRef( f.context ), f.texture.Get() );
		// Submits the queued commands within the iteration that made them. It does not wait for
		// the GPU to finish, so the figure is not the GPU's completion time.
		f.immediate->Flush();
	}
	// Without this check, a registration that fails early would be reported as a very fast one.
	if ( gpu.GetView() == nullptr ) {
		state.SkipWithError( "no texture was made" );
	}
	gpu.OnUnregister( VRenderingObj::ContextRef( f.context ) );
}

void BM_TextureBaseline_CreateAndFilterRgba( benchmark::State &state ) {
	GpuFixture &f = Fixture();
	D3D11_TEXTURE2D_DESC desc = {};
	desc.Width = desc.Height = kSide;
	desc.MipLevels = DX11_Texture::MAX_MIP_LEVELS;
	desc.ArraySize = 1;
	desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
	desc.SampleDesc.Count = 1;
	desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
	for ( auto _ : state ) {
		ID3D11Texture2D *texture = nullptr;
		// Reads one entry of levels per mip level, 8 in all, so MipLevels and the table must keep
		// the same length.
		if ( FAILED( f.device->CreateTexture2D( &desc, f.levels, &texture ) ) ) {
			state.SkipWithError( "CreateTexture2D failed" );
			// SkipWithError only marks the run as failed; leaving the loop is up to the benchmark.
			break;
		}
		D3DX11FilterTexture( f.immediate, texture, 0, D3DX11_FILTER_LINEAR );
		texture->Release();
		f.immediate->Flush();
	}
}

void BM_RefillDynamicMesh10000( benchmark::State &state ) {
	GpuFixture &f = Fixture();
	DX11_Mesh gpu;
	VMeshObj *mesh = f.particles.Get();
	// Both registration steps run once before the loop, so only OnUpdate is timed.
	gpu.OnPreRegister( VRenderingObj::ContextRef( f.context ), mesh );
	gpu.OnRegister( VRenderingObj::ContextRef( f.context ), mesh );
	for ( auto _ : state ) {
		gpu.OnUpdate( VRenderingObj::ContextRef( f.context ), mesh );
	}
	// A rebuild does different work from the Map and copy baseline, so the ratio would mean
	// nothing.
	if ( !gpu.IsRefill() ) {
		state.SkipWithError( "the mesh was rebuilt, not refilled" );
	}
	gpu.OnUnregister( VRenderingObj::ContextRef( f.context ) );
}

void BM_MeshBaseline_MapCopyUnmap( benchmark::State &state ) {
	GpuFixture &f = Fixture();
	// Three floats per vertex: 10,000 * 12 = 120,000 bytes.
	const uint64_t bytes = kVertices * 12;
	ID3D11Buffer *buffer = nullptr;
	f.context->CreateBuffer( &buffer, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, bytes, nullptr, true );
	const float *positions = f.particles->GetPositions().Get();
	for ( auto _ : state ) {
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		// Discarding lets the driver hand out fresh memory instead of waiting for the GPU. The old
		// contents are lost, so the copy has to cover the whole buffer, and pData is valid only
		// until Unmap.
		f.immediate->Map( buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped );
		std::memcpy( mapped.pData, positions, bytes );
		f.immediate->Unmap( buffer, 0 );
	}
	buffer->Release();
}

} // namespace

BENCHMARK( BM_RegisterTexture1024Rgb )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_TextureBaseline_CreateAndFilterRgba )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RefillDynamicMesh10000 )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_MeshBaseline_MapCopyUnmap )->Unit( benchmark::kMicrosecond );

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	// Collects the runs that the calls below look up by name, so renaming a benchmark function
	// means changing its string here too. The last argument scales to the printed unit: 1e3 for
	// milliseconds, 1e6 for microseconds.
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintFigure( 72, "Registering a 1024 x 1024 RGB texture, milliseconds", "BM_RegisterTexture1024Rgb", 1e3 );
	reporter.PrintRatio( 72, "Texture registration / CreateTexture2D + D3DX11FilterTexture of RGBA bytes", "BM_RegisterTexture1024Rgb",
		"BM_TextureBaseline_CreateAndFilterRgba" );
	reporter.PrintFigure( 72, "Refill of a 10,000-vertex dynamic mesh, microseconds", "BM_RefillDynamicMesh10000", 1e6 );
	reporter.PrintRatio( 72, "Dynamic mesh refill / Map, copy and Unmap of the same bytes (goal <= 2)", "BM_RefillDynamicMesh10000",
		"BM_MeshBaseline_MapCopyUnmap" );
	benchmark::Shutdown();
	return 0;
}
