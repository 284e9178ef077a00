// Per-object constants of the Direct3D 11 renderer on the layer's device (headless EGL): for
// 10,000 objects, each one's b0 (matrices with the world inverse, eye, pick colour,
// tessellation), b1 (one of 16 materials) and b4 (a mesh bound to 3 bones), against Map, copy
// and Unmap of the same bytes into the same buffers (goal: ratio at most 1.5). The figure and
// the ratio (CPU time, best of the repetitions) are printed after the table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <d3d11.h>

#include "common/ratio_reporter.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcomplexobj.h"
#include "ren_constantbuffers.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

constexpr int kObjects = 10000;
constexpr int kMaterials = 16;
constexpr int kBones = 3;
// the bytes a per-object write stores: all of b0 and b1, entries 0 to 3 of b4
constexpr uint32_t kWrittenBytes[3] = { DX11_ConstantBuffers::kSizes[DX11_ConstantBuffers::Slot_Global],
	DX11_ConstantBuffers::kSizes[DX11_ConstantBuffers::Slot_Material], ( kBones + 1 ) * 64 };

// Everything both benchmarks need, built once. The constructor returns early when the device or a
// buffer cannot be made, which leaves `ready` false, and both benchmarks then skip with an error
// instead of touching null pointers.
struct ConstantsFixture {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *immediate = nullptr;
	ID3D11Buffer *global = nullptr, *material = nullptr, *bones = nullptr;
	DX11_ConstantBuffers writer;
	std::vector<VMatrixT4nrf> worlds;
	std::vector<VStrongRef<VMaterialObj>> materials;
	VStrongRef<VComplexObj> rig;
	VStrongRef<VMGeometryObj> skin;
	std::vector<uint8_t> bytes[3]; // what the baseline copies into each buffer
	bool ready = false;

	ConstantsFixture() {
		StartCore();
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		if ( FAILED( D3D11CreateDevice(
				 nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr, &immediate ) ) ) {
			return;
		}
		// The order global, material, bones is shared by `made`, `sizes`, `kWrittenBytes`, `bytes`
		// and the baseline's `buffers`; change one and the others must follow.
		ID3D11Buffer **made[3] = { &global, &material, &bones };
		const uint32_t sizes[3] = { DX11_ConstantBuffers::kSizes[DX11_ConstantBuffers::Slot_Global],
			DX11_ConstantBuffers::kSizes[DX11_ConstantBuffers::Slot_Material],
			DX11_ConstantBuffers::kSizes[DX11_ConstantBuffers::Slot_Bones] };
		for ( int i = 0; i < 3; ++i ) {
			// Map with WRITE_DISCARD needs a dynamic buffer with CPU write access.
			const D3D11_BUFFER_DESC desc = { sizes[i], D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
			if ( FAILED( device->CreateBuffer( &desc, nullptr, made[i] ) ) ) {
				return;
			}
			// Only the length matters to the baseline. It is the bytes written, not the buffer's
			// size: for b4 that is (3 + 1) * 64 = 256.
			bytes[i].assign( kWrittenBytes[i], uint8_t( i + 1 ) );
		}
		for ( int i = 0; i < kObjects; ++i ) {
			// No two worlds are equal, since m[12] is the object's index. Object 205, for example,
			// gets m[0] = 1.2 (205 % 7 = 2), m[12] = 205 and m[13] = 5.
			VMatrixT4nrf world;
			world.m[0] = 1.0f + float( i % 7 ) * 0.1f;
			world.m[1] = 0.25f;
			world.m[4] = -0.25f;
			world.m[12] = float( i );
			world.m[13] = float( i % 100 );
			worlds.push_back( world );
		}
		for ( int i = 0; i < kMaterials; ++i ) {
			materials.emplace_back( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
			// The index as the first colour component keeps the 16 materials distinct, so
			// neighbouring objects in the timed loop never carry the same colour.
			materials.back()->SetDiffuseColor( float( i ), 0.5f, 0.5f, 1.0f );
		}
		// a skinned mesh in a complex object with its three bones
		rig.Reset( new VComplexObj( VWeakRef<VWorld>() ) );
		rig->SetName( VString( "Rig" ) );
		skin.Reset( new VMGeometryObj( VWeakRef<VWorld>() ) );
		rig->AddChildObj( VStrongRef<VBasicObj>( skin ) );
		for ( int b = 0; b < kBones; ++b ) {
			VStrongRef<VBoneObj> bone( new VBoneObj( VWeakRef<VWorld>() ) );
			// The bones are named a, b and c, and the offsets below are keyed by the paths Rig/a,
			// Rig/b and Rig/c. The rig's name, the bone's name and the path have to agree for a
			// binding to find its bone.
			const char16_t name[2] = { char16_t( u'a' + b ), 0 };
			bone->SetName( VString( name ) );
			VMatrixT4nrf at;
			at.m[12] = float( b );
			bone->SetTransformMatrix( at );
			rig->AddChildObj( VStrongRef<VBasicObj>( bone ) );
			const char16_t path[6] = { u'R', u'i', u'g', u'/', char16_t( u'a' + b ), 0 };
			skin->SetBoneOffset( VString( path ), VMatrixT4nrf() );
		}
		rig->UpdateWorldMatrices();
		BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
		// Counts the bindings whose bone really resolves. With fewer than three, the bone write
		// would no longer match the four entries the baseline copies, so the fixture counts as not
		// ready.
		int found = 0;
		skin->ForEachBoneBinding( VMeshObj::BoneVisitor(
			[&]( const VString &, const VBoneBinding &binding ) { found += binding.bone.Lock().IsValid() ? 1 : 0; } ) );
		ready = found == kBones;
	}
	~ConstantsFixture() {
		skin.Release();
		rig.Release();
		materials.clear();
		// A buffer is null here when the constructor stopped before creating it.
		for ( ID3D11Buffer *buffer : { global, material, bones } ) {
			if ( buffer != nullptr ) {
				buffer->Release();
			}
		}
		// Device and context come from the same call, so one test covers both.
		if ( immediate != nullptr ) {
			immediate->Release();
			device->Release();
		}
	}
};

ConstantsFixture &Fixture() {
	// Built on the first call, from whichever benchmark runs first and ahead of its timed loop;
	// later calls and repetitions share it.
	static ConstantsFixture fixture;
	return fixture;
}

void BM_PerObjectConstants10000( benchmark::State &state ) {
	ConstantsFixture &f = Fixture();
	if ( !f.ready ) {
		state.SkipWithError( "no device, buffers or bones" );
		return;
	}
	// These stay the same for all objects, so within b0 only the world matrix, its inverse and the
	// pick colour change from one object to the next.
	const VMatrixT4nrf projection, view;
	const VVector3nrf eye( 1, 2, 3 );
	const VVector4nrf tessellation( 1, 1, 1, 1 );
	for ( auto _ : state ) {
		for ( int i = 0; i < kObjects; ++i ) {
			// The pick colour starts at 1 for object 0 and differs for each object, so consecutive
			// b0 contents are never identical.
			f.writer.WriteGlobal(
				f.immediate, f.global, projection, eye, view, f.worlds[i], VVector4nrf( float( i + 1 ), 0, 0, 1 ), tessellation );
			f.writer.WriteMaterial( f.immediate, f.material, *f.materials[i % kMaterials] );
			// Every object uses the one skin, so the b4 contents repeat while b0 and b1 change.
			f.writer.WriteBones( f.immediate, f.bones, f.skin.Get() );
		}
	}
	state.SetItemsProcessed( state.iterations() * kObjects );
}

void BM_ConstantsBaseline_MapCopyUnmap( benchmark::State &state ) {
	ConstantsFixture &f = Fixture();
	if ( !f.ready ) {
		state.SkipWithError( "no device, buffers or bones" );
		return;
	}
	ID3D11Buffer *buffers[3] = { f.global, f.material, f.bones };
	for ( auto _ : state ) {
		for ( int i = 0; i < kObjects; ++i ) {
			// The three buffers are written in turn for each object, as the measured loop does,
			// rather than all of one buffer first; the driver sees the same sequence of buffers.
			for ( int b = 0; b < 3; ++b ) {
				D3D11_MAPPED_SUBRESOURCE mapped = {};
				// WRITE_DISCARD hands out memory with undefined contents, so the copy starts at
				// the beginning and nothing old is kept. `mapped` is used only when Map succeeded,
				// and only then is Unmap due.
				if ( SUCCEEDED( f.immediate->Map( buffers[b], 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
					std::memcpy( mapped.pData, f.bytes[b].data(), f.bytes[b].size() );
					f.immediate->Unmap( buffers[b], 0 );
				}
			}
		}
	}
	state.SetItemsProcessed( state.iterations() * kObjects );
}

} // namespace

BENCHMARK( BM_PerObjectConstants10000 )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_ConstantsBaseline_MapCopyUnmap )->Unit( benchmark::kMillisecond );

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true ); // single-threaded: CPU time, best repetition
	benchmark::RunSpecifiedBenchmarks( &reporter );
	// The factor turns seconds per iteration into microseconds per object: an iteration of 20 ms
	// gives 0.02 * 1e6 / 10000 = 2.
	reporter.PrintFigure(
		72, "Per-object constants (b0, b1, b4 with 3 bones), microseconds an object", "BM_PerObjectConstants10000", 1e6 / kObjects, 3 );
	reporter.PrintFigure(
		72, "Map, copy and Unmap of the same bytes, microseconds an object", "BM_ConstantsBaseline_MapCopyUnmap", 1e6 / kObjects, 3 );
	// The names must match the registered benchmark functions, as the reporter looks the results
	// up by them.
	reporter.PrintRatio( 72, "Per-object constants / Map, copy and Unmap of the same bytes (goal <= 1.5)", "BM_PerObjectConstants10000",
		"BM_ConstantsBaseline_MapCopyUnmap" );
	benchmark::Shutdown();
	return 0;
}
