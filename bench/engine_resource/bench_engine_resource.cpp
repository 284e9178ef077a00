// World resources at scale, each against a baseline in the same run:
// - LocateShaders of a group whose loaded pack of 950 entries holds every entry it names, in
//   microseconds a group, against 95 std::unordered_map lookups of the same entry names as
//   std::u16string (goal: under 100 us a group);
// - 100 PNG textures of 256 x 256 requested through the texture registry and decoded on the
//   world's four workers, until the last completion ran, against VI_LoadPNG of the same files
//   one after another on one thread (goal: speed-up 2.5 or more);
// - a material pack of 1,000 materials opened through LoadMaterialObjPack and every material
//   read (two texture paths each among ten loaded textures, empty shader groups), in
//   microseconds a material, against opening the pack file and walking the same entries' chunks
//   with a bare VDataBlock loop (goal: ratio at most 3);
// - the same with every material's group naming a loaded shader pack that holds all 95 of the
//   group's entries, against the first (the cost of locating a material's shaders at load).
// Times are wall-clock; the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/image/vipng.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vtextureobj.h"
#include "engine/world/vworld.h"
#include "engine_image/image_fixtures.h"
#include "vcore/files/vdatablock.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-resource" ).string();
constexpr int kPackEntries = 950;
constexpr int kTextures = 100;
constexpr uint32_t kTextureSize = 256;
constexpr int kMaterials = 1000;
constexpr int kMaterialTextures = 10;
const char *const kPlainMaterials = "/data/Materials/plain.mtp";
const char *const kShadedMaterials = "/data/Materials/shaded.mtp";

// A renderer without contexts, named as the Direct3D 11 renderer is.
class NamedRenderer : public VRenderer {
public:
	VString GetName() override { return VString( "dx11" ); }
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> ) override { return ContextRef(); }
	void ReleaseObject( ContextRef ) override {}
};

VStrongRef<VWorld> &World() {
	static VStrongRef<VWorld> world = [] {
		StartCore();
		std::filesystem::remove_all( kRoot );
		std::filesystem::create_directories( kRoot + "/data/Shaders" );
		std::filesystem::create_directories( kRoot + "/data/Textures" );
		std::filesystem::create_directories( kRoot + "/data/Materials" );
		VStrongRef<VWorld> made( new VWorld( VString( kRoot.c_str() ), VStrongRef<VRenderer>( new NamedRenderer ), {} ) );
		made->CreateTaskProcessors();
		return made;
	}();
	return world;
}

std::u16string Wide( const VString &text ) {
	return std::u16string( text.GetData(), text.GetLength() );
}

// The pack: every entry the group "rock" names, then others up to 950 entries. The shaders
// stay alive beside it, as other groups would keep them.
// clang-format off
struct ShaderSetup {
	VStrongRef<VShaderObjPack> pack;
	std::vector<VStrongRef<VShaderObj>> shaders;
	std::vector<std::u16string> names;              // the group's 95 entry names, slot order
};
// clang-format on

ShaderSetup &Shaders() {
	static ShaderSetup setup = [] {
		ShaderSetup s;
		s.pack = World()->CreateShaderObjPack( VString( "/data/Shaders/bench.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		std::map<std::u16string, bool> made;
		auto add = [&s, &made]( const VString &name ) {
			if ( made.emplace( Wide( name ), true ).second ) {
				s.shaders.push_back( VStrongRef<VShaderObj>( s.pack->CreateEntryObject( name, VStrongRef<VATDataPackVFile>() ) ) );
			}
		};
		for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
			for ( int32_t kind = 0; kind < kShaderKindCount; ++kind ) {
				const VString name = FormatShaderFileName( VString( "rock" ), VString( "dx11" ), pass, kind );
				s.names.push_back( Wide( name ) );
				add( name );
			}
		}
		for ( int i = 0; made.size() < kPackEntries; ++i ) {
			add( FormatShaderFileName( VString( ( "other" + std::to_string( i / 35 ) ).c_str() ), VString( "dx11" ), i % 19, i % 5 ) );
		}
		return s;
	}();
	return setup;
}

void BM_LocateShaders_950EntryPack( benchmark::State &state ) {
	ShaderSetup &setup = Shaders();
	VStrongRef<VShaderGroupObj> group( new VShaderGroupObj( VWeakRef<VWorld>( World() ) ) );
	group->SetShaderPackPathAndName( VString( "/data/Shaders/bench.shp" ), VString( "rock" ) );
	for ( auto _ : state ) {
		group->LocateShaders();
	}
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		if ( !group->GetShader( pass, 4 ).IsValid() ) {
			state.SkipWithError( "a slot stayed empty" );
		}
	}
	benchmark::DoNotOptimize( setup.pack.Get() );
}

void BM_LocateBaseline_UnorderedMap95( benchmark::State &state ) {
	ShaderSetup &setup = Shaders();
	std::unordered_map<std::u16string, VShaderObj *> map;
	for ( const VStrongRef<VShaderObj> &shader : setup.shaders ) {
		map.emplace( Wide( shader->GetEntry()->GetName() ), shader.Get() );
	}
	for ( auto _ : state ) {
		for ( const std::u16string &name : setup.names ) {
			benchmark::DoNotOptimize( map.find( name ) );
		}
	}
}

// The same PNG file written count times as "/data/Textures/<prefix><i>.png"; their paths.
std::vector<std::string> WritePngFiles( const char *prefix, int count, const std::vector<uint8_t> &png ) {
	std::vector<std::string> paths;
	for ( int i = 0; i < count; ++i ) {
		paths.push_back( "/data/Textures/" + std::string( prefix ) + std::to_string( i ) + ".png" );
		FILE *file = fopen( ( kRoot + paths.back() ).c_str(), "wb" );
		fwrite( png.data(), 1, png.size(), file );
		fclose( file );
	}
	return paths;
}

std::vector<std::string> &TexturePaths() {
	static std::vector<std::string> paths = [] {
		World();
		std::vector<uint8_t> samples( kTextureSize * kTextureSize * 3 );
		for ( size_t i = 0; i < samples.size(); ++i ) {
			samples[i] = static_cast<uint8_t>( ( i * 7 ) ^ ( i >> 9 ) );
		}
		return WritePngFiles(
			"t", kTextures, ImageTest::WritePng( ImageTest::Png( kTextureSize, kTextureSize, PNG_COLOR_TYPE_RGB, 8 ), samples ) );
	}();
	return paths;
}

// Nothing keeps the textures after their completions, so every round decodes them anew.
void BM_TextureRegistry_100Png_FourWorkers( benchmark::State &state ) {
	const std::vector<std::string> &paths = TexturePaths();
	for ( auto _ : state ) {
		std::latch done( kTextures );
		std::atomic<int> decoded{ 0 };
		for ( const std::string &path : paths ) {
			World()->GetRegistry<VTextureObj>().LoadAsync( VString( path.c_str() ), LoadFlag_KeepPresent,
				VWorld_Object<VTextureObj>::Completion( [&]( VStrongRef<VTextureObj> texture ) {
					decoded += texture.IsValid() && texture->GetWidth() == kTextureSize;
					done.count_down();
				} ) );
		}
		done.wait();
		if ( decoded.load() != kTextures ) {
			state.SkipWithError( "a texture did not decode" );
		}
	}
}

void BM_TextureBaseline_VILoadPNG_OneThread( benchmark::State &state ) {
	const std::vector<std::string> &paths = TexturePaths();
	for ( auto _ : state ) {
		for ( const std::string &path : paths ) {
			VFFile *opened = new VFFile;
			VStrongRef<VFile> file( opened );
			VImage image;
			if ( !opened->Open( VString( ( kRoot + path ).c_str() ), VFileFlag::Read ) || !VI_LoadPNG( file, &image ) ) {
				state.SkipWithError( "a texture did not decode" );
			}
			benchmark::DoNotOptimize( image.GetPixels().Get() );
		}
	}
}

// The material benchmarks' world: ten small textures and a shader pack of the 95 entries the
// group "stone" names, all loaded and held; two packs of 1,000 materials, the second naming that
// shader pack in every group; and where the first pack's entries stand in its file.
// clang-format off
struct MaterialSetup {
	std::vector<VStrongRef<VTextureObj>> textures;
	VStrongRef<VShaderObjPack> shaderPack;
	std::vector<VStrongRef<VShaderObj>> shaders;
	std::vector<std::pair<uint64_t, uint64_t>> entries;   // data offset and size, in pack order
};
// clang-format on

// Each material is saved once its values are set; the packs are compacted afterwards, so that
// the superseded data and directories of the many saves leave no gaps.
void WriteMaterialPack( const char *path, const std::vector<std::string> &textures, bool shaded ) {
	VStrongRef<VMaterialObjPack> pack =
		World()->CreateMaterialObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	for ( int i = 0; i < kMaterials; ++i ) {
		const std::string name = "m" + std::to_string( i );
		const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( name.c_str() ), VStrongRef<VATDataPackVFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader | ( i % 2 ? uint32_t( VMaterialObj::Flag_Bump ) : 0u ) );
		material->SetTexturePath( 0, VString( textures[i % kMaterialTextures].c_str() ) );
		material->SetTexturePath( 2, VString( textures[( i + 3 ) % kMaterialTextures].c_str() ) );
		if ( shaded ) {
			material->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/stone.shp" ), VString( "stone" ) );
		}
		material->SaveToPack();
	}
	pack->Compact();
}

// clang-format off
MaterialSetup *gMaterials = nullptr;   // set once the setup ran
// clang-format on

MaterialSetup &Materials() {
	static MaterialSetup setup = [] {
		MaterialSetup s;
		World();
		const std::vector<std::string> paths = WritePngFiles( "m", kMaterialTextures,
			ImageTest::WritePng( ImageTest::Png( 4, 4, PNG_COLOR_TYPE_RGB, 8 ), std::vector<uint8_t>( 48, 0x80 ) ) );
		for ( const std::string &path : paths ) {
			s.textures.push_back( World()->GetRegistry<VTextureObj>().Load(
				VString( path.c_str() ), LoadFlag_KeepPresent, VWorld_Object<VTextureObj>::Completion() ) );
		}
		s.shaderPack =
			World()->CreateShaderObjPack( VString( "/data/Shaders/stone.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
			for ( int32_t kind = 0; kind < kShaderKindCount; ++kind ) {
				const VString name = FormatShaderFileName( VString( "stone" ), VString( "dx11" ), pass, kind );
				s.shaders.push_back( VStrongRef<VShaderObj>( s.shaderPack->CreateEntryObject( name, VStrongRef<VATDataPackVFile>() ) ) );
			}
		}
		WriteMaterialPack( kPlainMaterials, paths, false );
		WriteMaterialPack( kShadedMaterials, paths, true );
		const VStrongRef<VMaterialObjPack> pack =
			World()->LoadMaterialObjPack( VString( kPlainMaterials ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		for ( const auto &entry : pack->GetChildren() ) {
			s.entries.emplace_back( entry->GetDataOffset(), entry->GetDataSize() );
		}
		return s;
	}();
	gMaterials = &setup;
	return setup;
}

// Opens the pack, reads every material and counts the slots filled at once; the pack and its
// materials are gone again before the next round, whose request opens the file anew. The
// world's queued pack announcements are delivered between rounds, outside the time.
void ReadMaterialPack( benchmark::State &state, const char *path, int32_t pass ) {
	const MaterialSetup &setup = Materials();
	for ( auto _ : state ) {
		VStrongRef<VMaterialObjPack> pack =
			World()->LoadMaterialObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		if ( !pack.IsValid() ) {
			state.SkipWithError( "the pack did not open" );
			break;
		}
		int filled = 0, read = 0;
		for ( const auto &entry : pack->GetChildren() ) {
			const VStrongRef<VMaterialObj> material( entry->GetObject() );
			++read;
			filled += material.IsValid() && material->GetTexture( 0 ).IsValid() && material->GetTexture( 2 ).IsValid() &&
					  ( pass < 0 || material->GetShaderGroup()->GetShader( pass, 4 ).IsValid() );
		}
		pack.Release();
		if ( read != kMaterials || filled != kMaterials ) {
			state.SkipWithError( "a material or one of its slots stayed empty" );
			break;
		}
		state.PauseTiming();
		World()->Update();
		state.ResumeTiming();
	}
	benchmark::DoNotOptimize( setup.textures.data() );
}

void BM_MaterialPack_1000_TwoTextures( benchmark::State &state ) {
	ReadMaterialPack( state, kPlainMaterials, -1 );
}

void BM_MaterialPack_1000_TwoTextures_95Shaders( benchmark::State &state ) {
	ReadMaterialPack( state, kShadedMaterials, kShaderPassCount - 1 );
}

// The same bytes without objects: the pack file opened, and each entry's chunks read into locals
// by a VDataBlock loop, the nested shader-group sequence through a second block.
void BM_MaterialBaseline_DataBlockWalk( benchmark::State &state ) {
	const MaterialSetup &setup = Materials();
	const VString path( ( kRoot + kPlainMaterials ).c_str() );
	for ( auto _ : state ) {
		VFFile *opened = new VFFile;
		VStrongRef<VFile> file( opened );
		if ( !opened->Open( path, VFileFlag::Read ) ) {
			state.SkipWithError( "the pack file did not open" );
			break;
		}
		uint32_t flagSum = 0;
		uint32_t pathUnits = 0;
		for ( const auto &[offset, size] : setup.entries ) {
			file->Seek( static_cast<int64_t>( offset ), VFile::SeekStart );
			uint32_t flags = 0;
			float colors[12];
			VString paths[VMaterialObj::kTextureCount];
			float transforms[VMaterialObj::kTextureCount][16];
			float parallax = 0, displace = 0;
			VString groupPack, groupName;
			VDataBlock block( file );
			const bool ok = block.ReadChunks( [&]( uint64_t id, VDataBlock &in ) {
				switch ( id ) {
				case 1:
					return in.ReadU32( flags );
				case 2:
					return in.ReadRaw( colors, sizeof( colors ) );
				case 3:
					for ( VString &one : paths ) {
						in.ReadString( one );
					}
					return true;
				case 4:
					return in.ReadRaw( transforms, sizeof( transforms ) );
				case 5:
					return in.ReadF32( parallax );
				case 6:
					return in.ReadF32( displace );
				case 7: {
					VDataBlock group( in.GetFile() );
					return group.ReadChunks( [&]( uint64_t inner, VDataBlock &names ) {
						return inner == 1 && names.ReadString( groupPack ) && names.ReadString( groupName );
					} );
				}
				default:
					return false;
				}
			} );
			if ( !ok || size == 0 ) {
				state.SkipWithError( "an entry did not read" );
			}
			flagSum += flags;
			pathUnits += paths[0].GetLength() + paths[2].GetLength();
			benchmark::DoNotOptimize( colors );
			benchmark::DoNotOptimize( transforms );
			benchmark::DoNotOptimize( parallax + displace );
		}
		benchmark::DoNotOptimize( flagSum + pathUnits );
	}
}

// The ratios of wall-clock times, printed from one run; with --benchmark_repetitions, the
// fastest repetition of each (the one least disturbed by the rest of the machine).
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::RealTime, true ) {}
	void PrintSummary() const {
		const double locate = Get( "BM_LocateShaders_950EntryPack/real_time" );
		if ( locate > 0 ) {
			printf( "%-84s %.1f\n", "LocateShaders, microseconds a group (goal < 100)", locate * 1e6 );
		}
		Ratio( "LocateShaders / 95 unordered_map lookups", "BM_LocateShaders_950EntryPack/real_time",
			"BM_LocateBaseline_UnorderedMap95/real_time" );
		Ratio( "texture registry speed-up over one-thread VI_LoadPNG (goal >= 2.5)", "BM_TextureBaseline_VILoadPNG_OneThread/real_time",
			"BM_TextureRegistry_100Png_FourWorkers/real_time" );
		PerMaterial( "material pack, microseconds a material", "BM_MaterialPack_1000_TwoTextures/real_time" );
		PerMaterial(
			"material pack with 95 shaders a group, microseconds a material", "BM_MaterialPack_1000_TwoTextures_95Shaders/real_time" );
		PerMaterial( "bare VDataBlock walk, microseconds a material", "BM_MaterialBaseline_DataBlockWalk/real_time" );
		Ratio( "material pack / bare VDataBlock walk (goal <= 3)", "BM_MaterialPack_1000_TwoTextures/real_time",
			"BM_MaterialBaseline_DataBlockWalk/real_time" );
		Ratio( "material pack with 95 shaders a group / without", "BM_MaterialPack_1000_TwoTextures_95Shaders/real_time",
			"BM_MaterialPack_1000_TwoTextures/real_time" );
	}

private:
	void PerMaterial( const char *label, const char *name ) const { PrintFigure( 84, label, name, 1e6 / kMaterials, 2 ); }
	void Ratio( const char *label, const char *numerator, const char *denominator ) const {
		PrintRatio( 84, label, numerator, denominator );
	}
};

} // namespace

BENCHMARK( BM_LocateShaders_950EntryPack )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_LocateBaseline_UnorderedMap95 )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_TextureRegistry_100Png_FourWorkers )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_TextureBaseline_VILoadPNG_OneThread )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_MaterialPack_1000_TwoTextures )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_MaterialPack_1000_TwoTextures_95Shaders )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_MaterialBaseline_DataBlockWalk )->Unit( benchmark::kMicrosecond )->UseRealTime();

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintSummary();
	Shaders().shaders.clear();
	Shaders().pack.Release();
	if ( gMaterials != nullptr ) {
		gMaterials->shaders.clear();
		gMaterials->shaderPack.Release();
		gMaterials->textures.clear();
	}
	World()->StopTaskProcessors();
	World().Release();
	std::filesystem::remove_all( kRoot );
	benchmark::Shutdown();
	return 0;
}
