// World resources at scale, each against a baseline in the same run:
// - LocateShaders of a group whose loaded pack of 950 entries holds every entry it names, in
//   microseconds a group, against 95 std::unordered_map lookups of the same entry names as
//   std::u16string (goal: under 100 us a group);
// - 100 PNG textures of 256 x 256 requested through the texture registry and decoded on the
//   world's four workers, until the last completion ran, against VI_LoadPNG of the same files
//   one after another on one thread (goal: speed-up 2.5 or more).
// Times are wall-clock; the ratios are printed after the table.
#include <benchmark/benchmark.h>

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
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vtextureobj.h"
#include "engine/world/vworld.h"
#include "engine_image/image_fixtures.h"
#include "vcore/vcore.h"
#include "vcore/vffile.h"

using namespace VGE;

namespace {

const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-resource" ).string();
constexpr int kPackEntries = 950;
constexpr int kTextures = 100;
constexpr uint32_t kTextureSize = 256;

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
struct ShaderSetup {
	VStrongRef<VShaderObjPack> pack;
	std::vector<VStrongRef<VShaderObj>> shaders;
	std::vector<std::u16string> names;              // the group's 95 entry names, slot order
};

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

std::vector<std::string> &TexturePaths() {
	static std::vector<std::string> paths = [] {
		World();
		std::vector<uint8_t> samples( kTextureSize * kTextureSize * 3 );
		for ( size_t i = 0; i < samples.size(); ++i ) {
			samples[i] = static_cast<uint8_t>( ( i * 7 ) ^ ( i >> 9 ) );
		}
		const std::vector<uint8_t> png = ImageTest::WritePng( ImageTest::Png( kTextureSize, kTextureSize, PNG_COLOR_TYPE_RGB, 8 ), samples );
		std::vector<std::string> out;
		for ( int i = 0; i < kTextures; ++i ) {
			out.push_back( "/data/Textures/t" + std::to_string( i ) + ".png" );
			FILE *file = fopen( ( kRoot + out.back() ).c_str(), "wb" );
			fwrite( png.data(), 1, png.size(), file );
			fclose( file );
		}
		return out;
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

// The ratios of wall-clock times, printed from one run.
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::RealTime ) {}
	void PrintSummary() const {
		const double locate = Get( "BM_LocateShaders_950EntryPack/real_time" );
		if ( locate > 0 ) {
			printf( "%-84s %.1f\n", "LocateShaders, microseconds a group (goal < 100)", locate * 1e6 );
		}
		Ratio( "LocateShaders / 95 unordered_map lookups", "BM_LocateShaders_950EntryPack/real_time", "BM_LocateBaseline_UnorderedMap95/real_time" );
		Ratio( "texture registry speed-up over one-thread VI_LoadPNG (goal >= 2.5)", "BM_TextureBaseline_VILoadPNG_OneThread/real_time",
			   "BM_TextureRegistry_100Png_FourWorkers/real_time" );
	}

private:
	void Ratio( const char *label, const char *numerator, const char *denominator ) const { PrintRatio( 84, label, numerator, denominator ); }
};

} // namespace

BENCHMARK( BM_LocateShaders_950EntryPack )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_LocateBaseline_UnorderedMap95 )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_TextureRegistry_100Png_FourWorkers )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_TextureBaseline_VILoadPNG_OneThread )->Unit( benchmark::kMillisecond )->UseRealTime();

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintSummary();
	Shaders().shaders.clear();
	Shaders().pack.Release();
	World()->StopTaskProcessors();
	World().Release();
	std::filesystem::remove_all( kRoot );
	benchmark::Shutdown();
	return 0;
}
