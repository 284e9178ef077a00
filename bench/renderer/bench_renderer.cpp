// The Direct3D 11 renderer's GetMaterialKey, in nanoseconds a key, against the bare CRC-64 over
// the same 956 bytes gathered in advance (goal: ratio at most 2). The material has every slot
// named and "Generated Shader" set, so the key reads all it can read. The ratio is printed
// after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/ratio_reporter.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshadergroupobj.h"
#include "ren_renderer.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using Ren_Dx11_FS11::DX11_Renderer;

namespace {

struct KeyFixture {
	VStrongRef<DX11_Renderer> renderer{ new DX11_Renderer( false ) };
	VStrongRef<VMaterialObj> material;
	uint8_t bytes[DX11_Renderer::kMaterialKeyBytes];

	KeyFixture() {
		StartCore();
		material.Reset( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader | VMaterialObj::Flag_Bump );
		for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
			const std::string path = "/data/Textures/Terrain/layer" + std::to_string( slot ) + ".dds";
			material->SetTexturePath( slot, VString( path.c_str() ) );
		}
		material->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/Terrain.shp" ), VString( "Terrain" ) );
		DX11_Renderer::GatherMaterialKeyBytes( *material, bytes );
	}
};

KeyFixture &Fixture() {
	static KeyFixture fixture;
	return fixture;
}

void BM_GetMaterialKey( benchmark::State &state ) {
	KeyFixture &fixture = Fixture();
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( fixture.renderer->GetMaterialKey( fixture.material ) );
	}
}

void BM_KeyBaseline_Crc64Of956Bytes( benchmark::State &state ) {
	KeyFixture &fixture = Fixture();
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( fixture.bytes );
		benchmark::DoNotOptimize( VString::Crc64( fixture.bytes, sizeof( fixture.bytes ) ) );
	}
}

} // namespace

BENCHMARK( BM_GetMaterialKey );
BENCHMARK( BM_KeyBaseline_Crc64Of956Bytes );

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintFigure( 72, "GetMaterialKey, nanoseconds a key", "BM_GetMaterialKey", 1e9 );
	reporter.PrintRatio(
		72, "GetMaterialKey / bare CRC-64 of 956 bytes (goal <= 2)", "BM_GetMaterialKey", "BM_KeyBaseline_Crc64Of956Bytes" );
	Fixture().material.Release();
	benchmark::Shutdown();
	return 0;
}
