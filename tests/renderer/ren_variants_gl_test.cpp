// Every shader variant that a draw can ask for compiles: the variant rules are run over every
// input that matters to find the reachable records; each record's stages, composed from the
// real helper pack the build writes, compile with the layer's compiler, and each record's
// vertex stage builds an input layout against a mesh with exactly the streams the record
// guarantees.
//
// Compiling the composed texts one by one would take too long, so they are compiled once per
// distinct program: texts that preprocess to the same text compile alike. Two records compose
// texts that preprocess alike when they agree on every flag whose name the stage's text
// mentions, so only one text per such class is preprocessed.
#include <gtest/gtest.h>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <d3dgl.h>
#include <shaderc/shaderc.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_build_expect.h"
#include "ren_mesh.h"
#include "ren_renderer.h"

namespace VGE {
namespace {

using namespace REN_NAMESPACE;
using WorldTest::Utf8;
using R = DX11_Renderer;
using RenderBuildTest::ThisBuild;

// A record as bits, flag n in bit n.
uint32_t Pack( const R::VariantRecord &record ) {
	uint32_t bits = 0;
	for ( int32_t index = 0; index < R::kVariantFlagCount; ++index ) {
		bits |= record[index] != 0 ? 1u << index : 0u;
	}
	return bits;
}

void Unpack( uint32_t bits, R::VariantRecord &record ) {
	for ( int32_t index = 0; index < R::kVariantFlagCount; ++index ) {
		record[index] = ( bits >> index ) & 1;
	}
}

bool Has( uint32_t bits, int32_t flag ) {
	return ( bits & ( 1u << flag ) ) != 0;
}

// The inputs that matter: the 12 draw bits besides positions, 7 material bits, slots 0-4 one
// by one, slots 5-7 together, slot 10, and a normal map ending in "dds" (only with slot 2).
// clang-format off
struct Reachable {
	std::bitset<1u << 19> normalPasses;   // passes 0-7 and 16-18
	std::bitset<1u << 19> ssaoPasses;     // passes 8 and 9
};
// clang-format on

const Reachable &EnumerateReachableRecords() {
	static const std::unique_ptr<Reachable> reachable = [] {
		auto result = std::make_unique<Reachable>();
		const uint32_t drawBits[12] = { 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000 };
		const uint32_t materialBits[7] = { VMaterialObj::Flag_AlphaTest, VMaterialObj::Flag_Bump, VMaterialObj::Flag_Parallax,
			VMaterialObj::Flag_Tessellate, VMaterialObj::Flag_Displace, VMaterialObj::Flag_IgnoreLights, VMaterialObj::Flag_Terrain };
		R::VariantRecord record;
		for ( uint32_t d = 0; d < 1u << 12; ++d ) {
			uint32_t draw = VMeshObj::Stream_Positions;
			for ( int bit = 0; bit < 12; ++bit ) {
				draw |= ( d >> bit ) & 1 ? drawBits[bit] : 0;
			}
			for ( uint32_t m = 0; m < 1u << 7; ++m ) {
				uint32_t material = 0;
				for ( int bit = 0; bit < 7; ++bit ) {
					material |= ( m >> bit ) & 1 ? materialBits[bit] : 0;
				}
				for ( uint32_t s = 0; s < 1u << 8; ++s ) {
					const bool dds = ( s & 0x80 ) != 0;
					if ( dds && ( s & 0x4 ) == 0 ) {
						continue;
					}
					const uint32_t slots = ( s & 0x1F ) | ( s & 0x20 ? 0xE0u : 0u ) | ( s & 0x40 ? 0x400u : 0u );
					R::DecideVariantFlags( 0, draw, material, slots, dds, record );
					result->normalPasses.set( Pack( record ) );
					R::DecideVariantFlags( 8, draw, material, slots, dds, record );
					result->ssaoPasses.set( Pack( record ) );
				}
			}
		}
		return result;
	}();
	return *reachable;
}

// Passes with the same rules give the same records: a sample of inputs through every pass.
TEST( VariantProperty, PassesShareTheirRules ) {
	uint32_t seed = 12345;
	const auto next = [&seed] {
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	};
	for ( int i = 0; i < 20000; ++i ) {
		const uint32_t draw = ( next() & 0x1FFE ) | 1;
		const uint32_t material = next() & ( 0x4 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x1000 );
		const uint32_t slots = next() & 0x1FFF;
		const bool dds = ( next() & 1 ) != 0;
		R::VariantRecord first, other;
		R::DecideVariantFlags( 0, draw, material, slots, dds, first );
		for ( int32_t pass : { 1, 2, 3, 4, 5, 6, 7, 16, 17, 18 } ) {
			R::DecideVariantFlags( pass, draw, material, slots, dds, other );
			ASSERT_EQ( Pack( other ), Pack( first ) ) << pass;
		}
		R::DecideVariantFlags( 8, draw, material, slots, dds, first );
		R::DecideVariantFlags( 9, draw, material, slots, dds, other );
		ASSERT_EQ( Pack( other ), Pack( first ) );
	}
}

// Without tessellation no record has DO_TESSELLATE or DO_DISPLACE, and parallax stays where
// displacement would have cleared it: fewer records.
TEST( VariantProperty, CountsOfReachableRecords ) {
	const Reachable &reachable = EnumerateReachableRecords();
	EXPECT_EQ( reachable.normalPasses.count(), ThisBuild().tessellates ? 8688u : 5856u );
	EXPECT_EQ( reachable.ssaoPasses.count(), ThisBuild().tessellates ? 4080u : 2400u );
	if ( !ThisBuild().tessellates ) {
		for ( const auto *records : { &reachable.normalPasses, &reachable.ssaoPasses } ) {
			for ( uint32_t bits = 0; bits < records->size(); ++bits ) {
				if ( records->test( bits ) ) {
					ASSERT_FALSE( Has( bits, R::Variant_Tessellate ) || Has( bits, R::Variant_Displace ) ) << std::hex << bits;
				}
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------

const char *const *const kProfiles = ThisBuild().profiles;

// The flags whose names occur in a text as whole identifiers.
uint32_t MentionedFlags( const std::string &text ) {
	uint32_t mask = 0;
	for ( int32_t index = 0; index < R::kVariantFlagCount; ++index ) {
		const std::string name = R::GetVariantFlagName( index );
		for ( size_t at = text.find( name ); at != std::string::npos; at = text.find( name, at + 1 ) ) {
			const auto word = []( char c ) { return std::isalnum( static_cast<unsigned char>( c ) ) || c == '_'; };
			const bool before = at > 0 && word( text[at - 1] );
			const bool after = at + name.size() < text.size() && word( text[at + name.size()] );
			if ( !before && !after ) {
				mask |= 1u << index;
				break;
			}
		}
	}
	return mask;
}

// The streams a record guarantees the drawn mesh has, as the vertex stage's input-mask bits.
uint32_t GuaranteedStreams( uint32_t bits ) {
	const bool particles = Has( bits, R::Variant_GSParticles );
	uint32_t streams = VMeshObj::Stream_Positions;
	streams |= Has( bits, R::Variant_HasNormals ) ? uint32_t( VMeshObj::Stream_Normals ) : 0u;
	streams |= Has( bits, R::Variant_VertexColor ) ? uint32_t( VMeshObj::Stream_Colors ) : 0u;
	streams |= Has( bits, R::Variant_Skinning ) ? uint32_t( VMeshObj::Stream_BoneIndices | VMeshObj::Stream_BoneWeights ) : 0u;
	if ( !particles ) {
		for ( int32_t flag : { R::Variant_PSDiffuse, R::Variant_PSSpecular, R::Variant_Shadows, R::Variant_Bump, R::Variant_Terrain,
				  R::Variant_Displace } ) {
			streams |= Has( bits, flag ) ? uint32_t( VMeshObj::Stream_TexCoords ) : 0u;
		}
		streams |= Has( bits, R::Variant_Bump ) ? uint32_t( VMeshObj::Stream_Tangents | VMeshObj::Stream_Binormals ) : 0u;
	}
	return streams;
}

// A one-triangle geometry object with exactly these streams, and its GPU mesh prepared: the
// element table the renderer binds for it.
struct StreamMesh {
	explicit StreamMesh( uint32_t streams ) : object( new VMGeometryObj( VWeakRef<VWorld>() ) ) {
		const auto values = []( size_t count ) { return GeometryTest::MakeArray( std::vector<float>( count * 3, 0.5f ) ); };
		object->SetVertices( 3, GeometryTest::MakeArray<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) );
		const VMeshObj::StreamFlag threes[] = { VMeshObj::Stream_Normals, VMeshObj::Stream_Colors, VMeshObj::Stream_Tangents,
			VMeshObj::Stream_Binormals };
		for ( const VMeshObj::StreamFlag stream : threes ) {
			if ( ( streams & stream ) != 0 ) {
				object->SetStream( stream, values( 3 ) );
			}
		}
		if ( ( streams & VMeshObj::Stream_TexCoords ) != 0 ) {
			object->SetStream( VMeshObj::Stream_TexCoords, values( 2 ) );
		}
		if ( ( streams & VMeshObj::Stream_BoneWeights ) != 0 ) {
			object->SetStream( VMeshObj::Stream_BoneWeights, values( 4 ) );
		}
		if ( ( streams & VMeshObj::Stream_BoneIndices ) != 0 ) {
			object->SetIndexStream( VMeshObj::Stream_BoneIndices, GeometryTest::MakeArray( std::vector<uint32_t>( 12, 1 ) ) );
		}
		object->SetTriangles( 1, GeometryTest::MakeArray<uint32_t>( { 0, 1, 2 } ) );
		prepared = gpu.OnPreRegister( VRenderingObj::ContextRef(), object.Get() ) == VRenderingObj::StepDone;
	}
	VStrongRef<VMGeometryObj> object;
	DX11_Mesh gpu;
	bool prepared = false;
};

// One program to compile: a stage, a representative record's composed text, and what comes out.
struct Program {
	int32_t stage;
	std::string text;
	std::string label;
	std::string preprocessed;
	std::vector<uint8_t> code;
	std::string messages;
	bool compiled = false;
};

const D3D_SHADER_MACRO kMacros[] = { { "SHADER_LIGHTSINFO_SIZE", "50" }, { "DUSE_MSAA", "0" }, { nullptr, nullptr } };

// Runs step on every index below count, on all cores.
template <typename Step>
void ForEachInParallel( size_t count, Step step ) {
	std::atomic<size_t> next{ 0 };
	const unsigned threadCount = std::max( 1u, std::min( 8u, std::thread::hardware_concurrency() ) );
	std::vector<std::thread> threads;
	for ( unsigned t = 0; t < threadCount; ++t ) {
		threads.emplace_back( [&] {
			for ( size_t i = next++; i < count; i = next++ ) {
				step( i );
			}
		} );
	}
	for ( std::thread &thread : threads ) {
		thread.join();
	}
}

// The text as the compiler's preprocessor leaves it, with the compiler's macros.
std::string Preprocess( shaderc_compiler_t compiler, const Program &program ) {
	static const shaderc_shader_kind kinds[5] = { shaderc_vertex_shader, shaderc_tess_control_shader, shaderc_tess_evaluation_shader,
		shaderc_geometry_shader, shaderc_fragment_shader };
	shaderc_compile_options_t options = shaderc_compile_options_initialize();
	shaderc_compile_options_set_source_language( options, shaderc_source_language_hlsl );
	for ( const D3D_SHADER_MACRO *macro = kMacros; macro->Name != nullptr; ++macro ) {
		shaderc_compile_options_add_macro_definition(
			options, macro->Name, std::strlen( macro->Name ), macro->Definition, std::strlen( macro->Definition ) );
	}
	shaderc_compilation_result_t result = shaderc_compile_into_preprocessed_text(
		compiler, program.text.data(), program.text.size(), kinds[program.stage], "none", "main", options );
	std::string text = shaderc_result_get_compilation_status( result ) == shaderc_compilation_status_success
						   ? std::string( shaderc_result_get_bytes( result ), shaderc_result_get_length( result ) )
						   : program.text; // compiled as it is, and its failure reported there
	shaderc_result_release( result );
	shaderc_compile_options_release( options );
	return text;
}

class VariantPrograms : public WorldTest::CoreLogFixture {
protected:
	// The generic texts of the helper pack the build wrote for this build, by pass name and stage
	// (no hull or domain texts where the build does not tessellate).
	bool ReadGenericShaders() {
		const VStrongRef<VWorld> world(
			new VWorld( VString( VELMOR_ROOT_DIR ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		const VStrongRef<VShaderObjPack> pack =
			world->LoadShaderObjPack( RendererSharedNames::helpersShaderPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		if ( !pack.IsValid() ) {
			return false;
		}
		for ( int32_t pass = 0; pass < 19; ++pass ) {
			const std::string name = Utf8( GetShaderPassName( pass ) );
			for ( int32_t stage = 0; stage < 5; ++stage ) {
				const VString entry = FormatShaderFileName( VString( "generic" ), VString( ThisBuild().shortName ), pass, stage );
				const VStrongRef<VShaderObj> shader( pack->FindEntryObject( entry, VStrongRef<VATDataPackVFile>() ) );
				if ( ( stage == 1 || stage == 2 ) && !ThisBuild().tessellates ) {
					EXPECT_FALSE( shader.IsValid() ) << Utf8( entry ) << " is written for a build without tessellation";
					continue;
				}
				if ( !shader.IsValid() || shader->GetShaderType() != VShaderObj::Type_HLSL_VS + stage ) {
					ADD_FAILURE() << Utf8( entry ) << " is missing or of another type";
					return false;
				}
				generic[name][stage] = Utf8( shader->GetSource() );
			}
		}
		pack->Close();
		return true;
	}
	// Compiles every program on all cores; the layer's compiler takes several threads at once.
	static void CompileAll( std::vector<Program> &programs ) {
		ForEachInParallel( programs.size(), [&programs]( size_t i ) {
			Program &program = programs[i];
			ID3DBlob *code = nullptr;
			ID3DBlob *messages = nullptr;
			const HRESULT result = D3DCompile( program.text.data(), program.text.size(), "none", kMacros, nullptr, "main",
				kProfiles[program.stage], D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &messages );
			program.compiled = result == S_OK && code != nullptr;
			if ( code != nullptr ) {
				const uint8_t *bytes = static_cast<const uint8_t *>( code->GetBufferPointer() );
				program.code.assign( bytes, bytes + code->GetBufferSize() );
				code->Release();
			}
			if ( messages != nullptr ) {
				program.messages.assign( static_cast<const char *>( messages->GetBufferPointer() ), messages->GetBufferSize() );
				messages->Release();
			}
		} );
	}

	std::map<std::string, std::string[5]> generic;
};

TEST_F( VariantPrograms, EveryReachableVariantCompilesAndMeetsItsMesh ) {
	ASSERT_TRUE( ReadGenericShaders() ) << "the build writes " VELMOR_ROOT_DIR "/data/Helpers/Helpers.shp";
	const Reachable &reachable = EnumerateReachableRecords();

	// the programs: per pass name and stage, the records projected on the flags the text mentions
	std::vector<Program> programs;
	std::map<std::pair<std::string, uint32_t>, size_t> programOf; // generic text, projection
	std::set<std::pair<size_t, uint32_t>> layouts;				  // vertex program, mesh streams
	size_t stageTexts = 0;
	const auto addRecords = [&]( const std::bitset<1u << 19> &records, const char *passName ) {
		const std::string( &texts )[5] = generic.at( passName );
		uint32_t mentioned[5];
		for ( int32_t stage = 0; stage < 5; ++stage ) {
			mentioned[stage] = MentionedFlags( texts[stage] );
		}
		for ( uint32_t bits = 0; bits < records.size(); ++bits ) {
			if ( !records.test( bits ) ) {
				continue;
			}
			for ( int32_t stage = 0; stage < 5; ++stage ) {
				if ( ( ( stage == 1 || stage == 2 ) && !Has( bits, R::Variant_Tessellate ) ) ||
					 ( stage == 3 && !Has( bits, R::Variant_GSParticles ) ) ) {
					continue;
				}
				++stageTexts;
				const uint32_t projection = bits & mentioned[stage];
				auto [at, added] = programOf.try_emplace( { texts[stage], projection }, programs.size() );
				if ( added ) {
					R::VariantRecord record;
					Unpack( bits, record );
					Program program;
					program.stage = stage;
					program.text = Utf8( R::BuildVariantHeader( record ) ) + texts[stage];
					program.label = std::string( passName ) + " " + kProfiles[stage] + " " + Utf8( R::BuildVariantHeader( record ) );
					programs.push_back( std::move( program ) );
				}
				if ( stage == 0 ) {
					layouts.insert( { at->second, GuaranteedStreams( bits ) } );
				}
			}
		}
	};
	for ( const char *passName : { "mesh", "defmesh", "viewnormal", "shadow", "simplified", "colorpick" } ) {
		addRecords( reachable.normalPasses, passName );
	}
	addRecords( reachable.ssaoPasses, "normal" );

	// the candidates preprocessed; equal preprocessed texts are one program
	shaderc_compiler_t compiler = shaderc_compiler_initialize();
	ForEachInParallel( programs.size(), [&]( size_t i ) { programs[i].preprocessed = Preprocess( compiler, programs[i] ); } );
	shaderc_compiler_release( compiler );
	std::map<std::pair<int32_t, std::string>, size_t> distinctOf;
	std::vector<size_t> distinctIndex( programs.size() );
	std::vector<Program> distinct;
	for ( size_t i = 0; i < programs.size(); ++i ) {
		auto [at, added] = distinctOf.try_emplace( { programs[i].stage, programs[i].preprocessed }, distinct.size() );
		if ( added ) {
			distinct.push_back( programs[i] );
		}
		distinctIndex[i] = at->second;
	}
	const size_t candidates = programs.size();
	programs = std::move( distinct );
	std::set<std::pair<size_t, uint32_t>> meshes;
	for ( const auto &[candidate, streams] : layouts ) {
		meshes.insert( { distinctIndex[candidate], streams } );
	}
	layouts = std::move( meshes );

	CompileAll( programs );
	size_t failed = 0;
	for ( const Program &program : programs ) {
		if ( program.stage == 3 && !ThisBuild().geometryStage ) {
			// particles draw nothing where the geometry profile is refused
			EXPECT_FALSE( program.compiled ) << program.label;
			EXPECT_NE( program.messages.find( RenderBuildTest::RefusedProfileMessage( kProfiles[3] ) ), std::string::npos )
				<< program.label << "\n"
				<< program.messages;
			continue;
		}
		if ( !program.compiled && ++failed <= 5 ) {
			ADD_FAILURE() << program.label << "\n" << program.messages;
		}
		EXPECT_TRUE( program.messages.empty() || !program.compiled ) << program.label << "\n" << program.messages;
	}
	EXPECT_EQ( failed, 0u );

	// each vertex program against every mesh it is drawn with
	ID3D11Device *device = nullptr;
	const D3D_FEATURE_LEVEL level = ThisBuild().level;
	ASSERT_EQ(
		D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr, nullptr ), S_OK )
		<< d3dgl::LastErrorMessage();
	size_t layoutFailures = 0;
	for ( const auto &[index, streams] : layouts ) {
		const Program &program = programs[index];
		if ( !program.compiled ) {
			continue;
		}
		const StreamMesh mesh( streams );
		ASSERT_TRUE( mesh.prepared ) << std::hex << streams;
		ASSERT_EQ( mesh.object->GetStreamFlags() & ~VMeshObj::Stream_Dynamic, streams );
		ID3D11InputLayout *layout = nullptr;
		const HRESULT result = device->CreateInputLayout(
			mesh.gpu.GetElements(), mesh.gpu.GetElementCount(), program.code.data(), program.code.size(), &layout );
		if ( result != S_OK && ++layoutFailures <= 5 ) {
			ADD_FAILURE() << program.label << " against streams 0x" << std::hex << streams << ": " << d3dgl::LastErrorMessage();
		}
		if ( layout != nullptr ) {
			layout->Release();
		}
	}
	EXPECT_EQ( layoutFailures, 0u );
	device->Release();

	const std::string note = std::to_string( programs.size() ) + " distinct programs compiled for " + std::to_string( stageTexts ) +
							 " composed stage texts (" + std::to_string( candidates ) + " preprocessed); " +
							 std::to_string( layouts.size() ) + " input layouts built";
	RecordProperty( "programs", note );
	printf( "%s\n", note.c_str() );
}

} // namespace
} // namespace VGE
