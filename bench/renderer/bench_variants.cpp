// One shader variant group (19 passes) of a lit, textured, shadowed mesh, from the helper pack
// the build writes, on the layer's device (headless EGL):
// - composed and compiled cold: a new generated pack, every stage compiled from its text and
//   its code stored into the pack;
// - the same group in a new run: the generated pack found with its stored code, every stage
//   made from that code without compiling (goal: cold / stored at least 5).
// Each iteration is a new world, as a new run is; Mesa's own shader cache is off, so both sides
// pay for the driver's compiles. The ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <d3d11.h>

#include "common/ratio_reporter.h"
#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/world/vworld.h"
#include "ren_deviceowner.h"
#include "ren_renderer.h"
#include "ren_shaders.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

namespace fs = std::filesystem;

// clang-format off
constexpr uint32_t kDrawFlags = VMeshObj::Stream_Positions | VMeshObj::Stream_Normals | VMeshObj::Stream_TexCoords |
								DX11_Renderer::Draw_ReceivesShadows;
// clang-format on

// A rendering context that is the device side of one and makes shader stages.
class BenchContext : public VRenderingContext, public DX11_DeviceOwner {
public:
	explicit BenchContext( VWeakRef<VWorld> world ) : VRenderingContext( true, std::move( world ) ) {}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) override {
		return kind == RenderingKind_Shader ? DX11_NewShaderStage( resource ) : VStrongRef<VRenderingObj>();
	}
	uint64_t GetFeatureValue() override { return D3D_FEATURE_LEVEL_11_0; }
	ID3D11Device *GetDevice() override { return DX11_DeviceOwner::GetDevice(); }
	ID3D11DeviceContext *GetDeviceContext() override { return GetImmediateContext(); }
};

struct VariantFixture {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *immediate = nullptr;
	fs::path root;
	bool ready = false;

	VariantFixture() {
		setenv( "MESA_SHADER_CACHE_DISABLE", "true", 1 );
		StartCore();
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr, &immediate );
		root = fs::temp_directory_path() / "velmor-bench-variants";
		std::error_code error;
		fs::remove_all( root, error );
		fs::create_directories( root / "data/Helpers", error );
		fs::copy_file( fs::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root / "data/Helpers/Helpers.shp", error );
		ready = device != nullptr && !error;
	}
	~VariantFixture() {
		std::error_code error;
		fs::remove_all( root, error );
		if ( immediate != nullptr ) {
			immediate->Release();
		}
		if ( device != nullptr ) {
			device->Release();
		}
		StopCore();
	}

	// One run: a new world composes the group and a context makes every stage it holds. The
	// number of stages made, 0 when one failed.
	size_t Run() {
		const VStrongRef<VWorld> world( new VWorld(
			VString( root.string().c_str() ), VStrongRef<VRenderer>( new DX11_Renderer( true ) ), VStrongRef<VPhysicsInterface>() ) );
		const VStrongRef<BenchContext> context( new BenchContext( VWeakRef<VWorld>( world ) ) );
		context->AttachDevice( device, immediate );
		const VStrongRef<VMaterialObj> material(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader );
		material->SetTexturePath( 0, VString( "/data/Textures/bench.png" ) );
		material->SetTexturePath( 4, RendererSharedNames::shadowMap0 );
		const VStrongRef<VShaderGroupObj> group( new VShaderGroupObj( VWeakRef<VWorld>( world ) ) );
		DX11_Renderer::CompileShaderVariants( VWeakRef<VMaterialObj>( material ), kDrawFlags, VWeakRef<VShaderGroupObj>( group ) );
		std::set<VShaderObj *> shaders;
		std::vector<VStrongRef<VRenderingObj>> stages;
		for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
			for ( int32_t kind = 0; kind < kShaderKindCount; ++kind ) {
				const VStrongRef<VShaderObj> shader = group->GetShader( pass, kind );
				if ( !shader.IsValid() || !shaders.insert( shader.Get() ).second ) {
					continue;
				}
				VStrongRef<VRenderingObj> stage = DX11_NewShaderStage( shader.Get() );
				const VRenderingObj::ContextRef self( context );
				if ( !stage.IsValid() || stage->OnPreRegister( self, shader.Get() ) != VRenderingObj::StepDone ||
					 stage->OnRegister( self, shader.Get() ) != VRenderingObj::StepRegistered ) {
					return 0;
				}
				stages.push_back( std::move( stage ) );
			}
		}
		for ( VStrongRef<VRenderingObj> &stage : stages ) {
			stage->OnUnregister( VRenderingObj::ContextRef( context ) );
		}
		immediate->Flush();
		return stages.size();
	}
	void DropGeneratedPack() {
		std::error_code error;
		fs::remove_all( root / "data/Generated", error );
	}
};

VariantFixture &Fixture() {
	static VariantFixture fixture;
	return fixture;
}

void BM_VariantGroupComposedAndCompiledCold( benchmark::State &state ) {
	VariantFixture &f = Fixture();
	if ( !f.ready ) {
		state.SkipWithError( "no device or no helper pack (build the staging target first)" );
		return;
	}
	size_t stages = 0;
	for ( auto _ : state ) {
		state.PauseTiming();
		f.DropGeneratedPack();
		state.ResumeTiming();
		stages = f.Run();
		if ( stages == 0 ) {
			state.SkipWithError( "a stage was not made" );
			break;
		}
	}
	state.counters["stages"] = static_cast<double>( stages );
}

void BM_VariantGroupFromStoredCode( benchmark::State &state ) {
	VariantFixture &f = Fixture();
	if ( !f.ready ) {
		state.SkipWithError( "no device or no helper pack (build the staging target first)" );
		return;
	}
	f.DropGeneratedPack();
	size_t stages = f.Run(); // composes the group and stores every stage's code
	for ( auto _ : state ) {
		stages = f.Run();
		if ( stages == 0 ) {
			state.SkipWithError( "a stage was not made" );
			break;
		}
	}
	state.counters["stages"] = static_cast<double>( stages );
}

} // namespace

BENCHMARK( BM_VariantGroupComposedAndCompiledCold )->Unit( benchmark::kMillisecond )->Iterations( 5 );
BENCHMARK( BM_VariantGroupFromStoredCode )->Unit( benchmark::kMillisecond )->Iterations( 5 );

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintFigure( 72, "Variant group composed and compiled cold, milliseconds", "BM_VariantGroupComposedAndCompiledCold", 1e3 );
	reporter.PrintFigure( 72, "The same group in a new run from stored code, milliseconds", "BM_VariantGroupFromStoredCode", 1e3 );
	reporter.PrintRatio(
		72, "Cold / from stored code (goal >= 5)", "BM_VariantGroupComposedAndCompiledCold", "BM_VariantGroupFromStoredCode" );
	benchmark::Shutdown();
	return 0;
}
