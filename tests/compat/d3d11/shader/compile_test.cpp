// D3DCompile, D3DReflect and D3DCreateBlob: profiles, messages, the blob format and its
// failure modes, reflection of input signatures, and concurrent compiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "shader/blob.h"
#include "shader/translate.h"
#include "shader_helpers.h"

namespace {

// Compiles small HLSL texts and checks the result codes, the messages, the stored blob, the
// reflected signatures and the GLSL made from the blob. The shader constants are shared by the
// tests, and CompileHlslText is the usual way in. The bytes it returns then go to ParseBlob,
// D3DReflect or TranslateToGlsl, each of which takes the blob alone and has to judge it for
// itself. Tests that damage or age a blob rewrite it with WriteBlob or SealBlob, so that it gets
// past the checksum. The last tests check binding numbers, buffer sizes, tessellation modes and
// semantic locations.
const char *kVertexShader = R"(
cbuffer Globals : register(b0) { float4x4 Proj; };
struct VSIn { float3 pos : VERTEX; float3 nrm : NORMAL; float2 uv : TVERTEX; uint id : SV_VertexID; };
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float3 n : TEXCOORD1; };
VSOut main(VSIn i) {
  VSOut o;
  o.pos = mul(float4(i.pos, 1), Proj) + float(i.id) * 0.001;
  o.uv = i.uv;
  o.n = i.nrm;
  return o;
}
)";

// Also used as the source for several profiles that must be refused, where the text itself is not
// at fault.
const char *kPixelShader = R"(
float4 main(float4 p : SV_Position) : SV_Target { return p; }
)";

// The domain, partitioning, winding and control point count are read back by the hull mode test
// below, so changing an attribute here changes what it expects.
const char *kHullShader = R"(
struct CP { float4 pos : SV_Position; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
PC Patch(InputPatch<CP, 3> ip) { PC o; o.e[0] = o.e[1] = o.e[2] = 2; o.i = 2; return o; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("Patch")]
CP main(InputPatch<CP, 3> ip, uint i : SV_OutputControlPointID) { return ip[i]; }
)";

// CP and PC repeat the hull shader's structures; the two shaders are translated as a pair below
// and have to agree.
const char *kDomainShader = R"(
struct CP { float4 pos : SV_Position; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
[domain("tri")]
float4 main(PC pc, float3 b : SV_DomainLocation, const OutputPatch<CP, 3> p) : SV_Position {
  return p[0].pos * b.x + p[1].pos * b.y + p[2].pos * b.z;
}
)";

const char *kGeometryShader = R"(
struct V { float4 pos : SV_Position; };
[maxvertexcount(3)]
void main(point V p[1], inout TriangleStream<V> s) { V v = p[0]; s.Append(v); s.Append(v); s.Append(v); }
)";

// COM objects are reference counted, so the pointer gives its reference back with Release instead
// of deleting.
struct ReleaseReflection {
	void operator()( ID3D11ShaderReflection *r ) const { r->Release(); }
};
using ReflectionPtr = std::unique_ptr<ID3D11ShaderReflection, ReleaseReflection>;

// Returns null when the code is refused, so callers can test the pointer or, as the damage tests
// do, just drop it.
ReflectionPtr Reflect( const std::vector<uint8_t> &code ) {
	void *out = nullptr;
	if ( FAILED( D3DReflect( code.data(), code.size(), IID_ID3D11ShaderReflection, &out ) ) )
		return nullptr;
	// Takes over the reference D3DReflect handed out, without adding another.
	return ReflectionPtr( static_cast<ID3D11ShaderReflection *>( out ) );
}

TEST( D3DCompileTest, ProfilesPickTheStageAndUnknownOnesAreRefused ) {
	// Hull and domain shaders need a 5_0 profile, and geometry shaders are refused at level 9_3.
	// Compute, 6_0 and empty profiles are refused whatever the source.
	struct Case {
		const char *profile;
		const char *source;
		bool ok;
	} cases[] = {
		{ "vs_5_0", kVertexShader, true },
		{ "vs_4_0", kVertexShader, true },
		{ "vs_4_0_level_9_3", kVertexShader, true },
		{ "ps_5_0", kPixelShader, true },
		{ "ps_4_0", kPixelShader, true },
		{ "ps_4_0_level_9_3", kPixelShader, true },
		{ "hs_5_0", kHullShader, true },
		{ "ds_5_0", kDomainShader, true },
		{ "gs_5_0", kGeometryShader, true },
		{ "gs_4_0", kGeometryShader, true },
		{ "hs_4_0", kHullShader, false },
		{ "ds_4_0", kDomainShader, false },
		{ "hs_4_0_level_9_3", kHullShader, false },
		{ "ds_4_0_level_9_3", kDomainShader, false },
		{ "gs_4_0_level_9_3", kGeometryShader, false },
		{ "cs_5_0", kPixelShader, false },
		{ "ps_6_0", kPixelShader, false },
		{ "", kPixelShader, false },
	};
	for ( const Case &c : cases ) {
		CompileResult r = CompileHlslText( c.source, c.profile );
		EXPECT_EQ( SUCCEEDED( r.hr ), c.ok ) << c.profile << ": " << r.messages;
		if ( c.ok ) {
			d3dgl::ParsedBlob blob;
			std::string error;
			ASSERT_TRUE( d3dgl::ParseBlob( r.code.data(), r.code.size(), blob, error ) ) << error;
			// The profile is stored as it was asked for: "vs_4_0_level_9_3" comes back in full.
			EXPECT_EQ( blob.profile, c.profile );
			EXPECT_FALSE( blob.spirv.empty() );
		} else {
			// A refused profile must leave no code behind, only the message.
			EXPECT_TRUE( r.code.empty() );
			EXPECT_NE( r.messages.find( "invalid target profile" ), std::string::npos ) << r.messages;
		}
	}
}

TEST( D3DCompileTest, ErrorsAndWarningsCarryLineAndColumn ) {
	CompileResult bad = CompileHlslText(
		"float4 main(float4 p : SV_Position) : SV_Target\n{\n  float4 x = p;\n    return x + undefinedThing;\n}\n", "ps_5_0" );
	EXPECT_EQ( bad.hr, E_FAIL );
	EXPECT_TRUE( bad.code.empty() );
	EXPECT_NE( bad.messages.find( "none(4,16): error: 'undefinedThing' : unknown variable" ), std::string::npos ) << bad.messages;

	CompileResult syntax =
		CompileHlslText( "float4 main(float4 p : SV_Position) : SV_Target\n{\n  float4 x = p\n  return x;\n}\n", "ps_5_0" );
	EXPECT_EQ( syntax.hr, E_FAIL );
	EXPECT_NE( syntax.messages.find( "none(4,3): error: 'declaration' : Expected" ), std::string::npos ) << syntax.messages;
	EXPECT_NE( syntax.messages.find( "none(4,8): error: HLSL parsing failed." ), std::string::npos ) << syntax.messages;

	// An unknown attribute only warns: code is still produced, and the messages come along with
	// S_OK. Column 4 is the name just after the bracket.
	CompileResult warned = CompileHlslText(
		"float4 main(float4 p : SV_Position) : SV_Target\n{\n  [unknownattr] if (p.x > 0) return p;\n  return -p;\n}\n", "ps_5_0" );
	EXPECT_EQ( warned.hr, S_OK );
	EXPECT_FALSE( warned.code.empty() );
	EXPECT_NE( warned.messages.find( "none(3,4): warning: 'unknownattr'" ), std::string::npos ) << warned.messages;

	// A shader without faults must give no text at all, so callers can take any message as worth
	// showing.
	CompileResult clean = CompileHlslText( kPixelShader, "ps_5_0" );
	EXPECT_EQ( clean.hr, S_OK );
	EXPECT_TRUE( clean.messages.empty() ) << clean.messages;

	// Empty text has no main to compile, and the failure still has to explain itself.
	CompileResult empty = CompileHlslText( "", "ps_5_0" );
	EXPECT_TRUE( FAILED( empty.hr ) );
	EXPECT_FALSE( empty.messages.empty() );
}

TEST( D3DCompileTest, MacrosReachThePreprocessorAndAreStoredInTheBlob ) {
	const char *src = R"(
cbuffer Lights : register(b2) { float4 light[SHADER_LIGHTSINFO_SIZE]; };
float4 main(float4 p : SV_Position) : SV_Target {
#if DUSE_MSAA
  return light[SHADER_LIGHTSINFO_SIZE - 1];
#else
  return light[0];
#endif
}
)";
	// Without the macros the array size is an unknown name, so the compile has to fail.
	EXPECT_TRUE( FAILED( CompileHlslText( src, "ps_5_0" ).hr ) );
	// DUSE_MSAA is defined as 0, so #if takes the #else branch; being defined is not enough.
	CompileResult r = CompileHlslText( src, "ps_5_0", { { "SHADER_LIGHTSINFO_SIZE", "50" }, { "DUSE_MSAA", "0" } } );
	ASSERT_EQ( r.hr, S_OK ) << r.messages;
	d3dgl::ParsedBlob blob;
	std::string error;
	ASSERT_TRUE( d3dgl::ParseBlob( r.code.data(), r.code.size(), blob, error ) ) << error;
	// Macros keep the order in which they were passed, which the indices below rely on.
	ASSERT_EQ( blob.macros.size(), 2u );
	EXPECT_EQ( blob.macros[0].first, "SHADER_LIGHTSINFO_SIZE" );
	EXPECT_EQ( blob.macros[0].second, "50" );
	// The text is stored as written, before macros are expanded; together with the macros it can
	// be compiled again.
	EXPECT_EQ( blob.source, src );
	d3dgl::TranslatedShader t;
	ASSERT_TRUE( d3dgl::TranslateToGlsl( r.code.data(), r.code.size(), t, error ) ) << error;
	ASSERT_EQ( t.cbuffers.size(), 1u );
	// 50 float4 elements of 16 bytes. The whole array counts, although only light[0] is read.
	EXPECT_EQ( t.cbuffers[0].size, 800u );
}

TEST( D3DCompileTest, ArgumentsTheCallerGetsWrongAreRefused ) {
	// Starts null so that the last check shows that the call without a profile wrote nothing. The
	// second call has nowhere to put its code.
	ID3DBlob *code = nullptr;
	EXPECT_EQ( D3DCompile( kPixelShader, std::strlen( kPixelShader ), "none", nullptr, nullptr, "main", nullptr, 0, 0, &code, nullptr ),
		E_INVALIDARG );
	EXPECT_EQ( D3DCompile( kPixelShader, std::strlen( kPixelShader ), "none", nullptr, nullptr, "main", "ps_5_0", 0, 0, nullptr, nullptr ),
		E_INVALIDARG );
	EXPECT_EQ( code, nullptr );
}

TEST( D3DBlobTest, CreateBlobGivesAWritableBufferOfTheSize ) {
	ID3DBlob *blob = nullptr;
	ASSERT_EQ( D3DCreateBlob( 1000, &blob ), S_OK );
	ASSERT_NE( blob, nullptr );
	EXPECT_EQ( blob->GetBufferSize(), 1000u );
	std::memset( blob->GetBufferPointer(), 0xAB, 1000 );
	// Reading the last byte back checks that the whole size can be written, not just the start.
	EXPECT_EQ( static_cast<uint8_t *>( blob->GetBufferPointer() )[999], 0xAB );
	// The count goes to 2, and each Release returns what is left: 1, then 0, which frees the blob.
	blob->AddRef();
	EXPECT_EQ( blob->Release(), 1u );
	EXPECT_EQ( blob->Release(), 0u );
	EXPECT_EQ( D3DCreateBlob( 16, nullptr ), E_INVALIDARG );
	// An impossible size must come back as an error code. The pointer still holds the address of
	// the blob freed above, so the null check after it proves that the failed call reset it.
	EXPECT_EQ( D3DCreateBlob( SIZE_MAX, &blob ), E_OUTOFMEMORY );
	EXPECT_EQ( blob, nullptr );
}

// A stored blob copied into D3DCreateBlob's buffer must be accepted as code again.
TEST( D3DBlobTest, StoredCodeCopiedIntoACreatedBlobReflects ) {
	CompileResult r = CompileHlslText( kVertexShader, "vs_5_0" );
	ASSERT_EQ( r.hr, S_OK );
	ID3DBlob *copy = nullptr;
	ASSERT_EQ( D3DCreateBlob( r.code.size(), &copy ), S_OK );
	// A plain byte copy has to be enough, so the stored form may not depend on its own address or
	// on the blob object it came from.
	std::memcpy( copy->GetBufferPointer(), r.code.data(), r.code.size() );
	ID3D11ShaderReflection *refl = nullptr;
	EXPECT_EQ(
		D3DReflect( copy->GetBufferPointer(), copy->GetBufferSize(), IID_ID3D11ShaderReflection, reinterpret_cast<void **>( &refl ) ),
		S_OK );
	// Stops here on null, since the next line calls through the pointer.
	ASSERT_NE( refl, nullptr );
	refl->Release();
	copy->Release();
}

TEST( D3DBlobTest, ForeignTruncatedAndCorruptCodeIsRefused ) {
	CompileResult r = CompileHlslText( kPixelShader, "ps_5_0" );
	ASSERT_EQ( r.hr, S_OK );
	// Each variant starts from a good blob and spoils one thing, so the message can be matched to
	// its cause.
	std::vector<uint8_t> dxbc = r.code;
	// Replaces the blob's own leading mark with the one that starts Microsoft's compiled shaders.
	std::memcpy( dxbc.data(), "DXBC", 4 );
	// The last 8 bytes are missing, so the stored size is larger than what is there.
	std::vector<uint8_t> truncated( r.code.begin(), r.code.end() - 8 );
	std::vector<uint8_t> corrupt = r.code;
	// One flipped bit in the middle leaves the size right, so the content check has to find it.
	corrupt[corrupt.size() / 2] ^= 0x40;
	std::vector<uint8_t> absurdCount = r.code;
	absurdCount[8] = 0xFF; // size field no longer matches
	// message is a part of the expected error text; it shows that the refusal came from the
	// intended check.
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		const char *message;
	} cases[] = { { "dxbc", dxbc, "DXBC" }, { "truncated", truncated, "size" }, { "corrupt", corrupt, "corrupt" },
		{ "bad size", absurdCount, "size" }, { "tiny", { 1, 2, 3 }, "truncated" }, { "empty", {}, "empty" } };
	for ( const Case &c : cases ) {
		d3dgl::ParsedBlob blob;
		std::string error;
		EXPECT_FALSE( d3dgl::ParseBlob( c.bytes.data(), c.bytes.size(), blob, error ) ) << c.what;
		EXPECT_NE( error.find( c.message ), std::string::npos ) << c.what << ": " << error;
		// The pointer must still be null after the failure, so a caller cannot pick up a half-made
		// object.
		void *refl = nullptr;
		EXPECT_TRUE( FAILED( D3DReflect( c.bytes.data(), c.bytes.size(), IID_ID3D11ShaderReflection, &refl ) ) ) << c.what;
		EXPECT_EQ( refl, nullptr );
		// Translation gets the same bytes directly and must refuse them on its own, without a
		// ParseBlob call by the caller.
		d3dgl::TranslatedShader t;
		EXPECT_FALSE( d3dgl::TranslateToGlsl( c.bytes.data(), c.bytes.size(), t, error ) ) << c.what;
	}
}

// Stored code whose checksum is right but whose program is damaged (a crafted or badly
// rewritten file) is refused or still translated; it never reaches the translator unchecked.
TEST( D3DBlobTest, DamagedProgramsBehindAValidChecksumAreHandled ) {
	// The source mixes a structure array, a scalar array, a texture and run-time indices, so the
	// program has many kinds of instruction and type to damage.
	const char *src = R"(
struct Light2 { uint kind; float3 pos; float range; };
cbuffer Test : register(b3) { float a; float2 b; uint u; Light2 lights[2]; float arr[3]; };
Texture2D t : register(t1);
SamplerState s : register(s0);
float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
  Light2 L = lights[u & 1];
  return float4(a, b, 0) + L.range + arr[u] + t.Sample(s, uv) + float(L.kind) + L.pos.x + L.pos.y + L.pos.z;
}
)";
	CompileResult r = CompileHlslText( src, "ps_5_0" );
	ASSERT_EQ( r.hr, S_OK ) << r.messages;
	// Unpacked once and copied for each round, so damage does not add up between rounds.
	d3dgl::BlobContents contents;
	uint32_t version = 0;
	std::string error;
	ASSERT_TRUE( d3dgl::ReadBlob( r.code.data(), r.code.size(), contents, version, error ) ) << error;
	// A fixed seed gives the same damage on each run, so a failure can be repeated.
	std::mt19937 rng( 12345 );
	int refused = 0;
	for ( int round = 0; round < 200; ++round ) {
		d3dgl::BlobContents damaged = contents;
		// One to four words are changed per round.
		for ( int flips = 1 + static_cast<int>( rng() % 4 ); flips > 0; --flips ) {
			// The first five words are the SPIR-V header and are left alone, so the damage lands
			// in the instructions.
			uint32_t &w = damaged.spirv[5 + rng() % ( damaged.spirv.size() - 5 )];
			// Three kinds of damage: one flipped bit, a small number that may pass for a real id
			// or length, and a fully random word.
			switch ( rng() % 3 ) {
			case 0:
				w ^= 1u << ( rng() % 32 );
				break;
			case 1:
				w = rng() % 64;
				break;
			default:
				w = static_cast<uint32_t>( rng() );
				break;
			}
		}
		// Writing the blob anew gives it a checksum over the damaged words, so a refusal has to
		// come from checks on the program itself.
		std::vector<uint8_t> bytes = d3dgl::WriteBlob( damaged );
		d3dgl::TranslatedShader t;
		if ( !d3dgl::TranslateToGlsl( bytes.data(), bytes.size(), t, error ) )
			++refused;
		// The result does not matter; reflection only has to return without crashing.
		Reflect( bytes );
	}
	// Some changes are harmless, so not every round need fail, but more than half of the 200 must
	// be refused.
	EXPECT_GT( refused, 100 );

	// Damage anywhere in the blob, header fields and signatures included, behind a valid seal.
	for ( int round = 0; round < 300; ++round ) {
		std::vector<uint8_t> bytes = r.code;
		for ( int flips = 1 + static_cast<int>( rng() % 3 ); flips > 0; --flips ) {
			// Damage starts at byte 16, so the first 16 bytes keep their values until the blob is
			// sealed.
			size_t at = 16 + rng() % ( bytes.size() - 16 );
			// Odd rounds write a random byte, even rounds flip a single bit.
			bytes[at] = static_cast<uint8_t>( round % 2 ? rng() : bytes[at] ^ ( 1u << ( rng() % 8 ) ) );
		}
		// Every seventh round, the first included, also cuts the blob to a random length of at
		// least 16 bytes.
		if ( round % 7 == 0 )
			bytes.resize( 16 + rng() % ( bytes.size() - 16 ) );
		// Has to come after the damage and the cut, since it makes the blob consistent with its
		// final bytes.
		d3dgl::SealBlob( bytes );
		d3dgl::TranslatedShader t;
		// Neither result is checked: these rounds pass if both calls return.
		d3dgl::TranslateToGlsl( bytes.data(), bytes.size(), t, error );
		Reflect( bytes );
	}
}

TEST( D3DBlobTest, BlobOfAnOlderFormatRecompilesFromItsSource ) {
	// The macro goes into the blob with the source, so the rebuild has macros to apply as well.
	CompileResult fresh = CompileHlslText( kVertexShader, "vs_5_0", { { "SHADER_LIGHTSINFO_SIZE", "50" } } );
	ASSERT_EQ( fresh.hr, S_OK );
	d3dgl::BlobContents contents;
	uint32_t version = 0;
	std::string error;
	ASSERT_TRUE( d3dgl::ReadBlob( fresh.code.data(), fresh.code.size(), contents, version, error ) ) << error;
	// Kept for comparison before the program is taken out of the contents.
	std::vector<uint32_t> freshSpirv = contents.spirv;
	// With no program stored, whatever ParseBlob returns below can only have come from compiling
	// the source again.
	contents.spirv.clear();
	// One version lower marks the blob as stale while the rest of it stays well formed.
	std::vector<uint8_t> stale = d3dgl::WriteBlob( contents, d3dgl::kBlobFormatVersion - 1 );

	d3dgl::ParsedBlob parsed;
	ASSERT_TRUE( d3dgl::ParseBlob( stale.data(), stale.size(), parsed, error ) ) << error;
	EXPECT_TRUE( parsed.recompiled );
	// The same source and macros must give the same words as the first compile.
	EXPECT_EQ( parsed.spirv, freshSpirv );
	d3dgl::ParsedBlob again; // rebuilt once per process, the same every time
	ASSERT_TRUE( d3dgl::ParseBlob( stale.data(), stale.size(), again, error ) ) << error;
	EXPECT_TRUE( again.recompiled );
	EXPECT_EQ( again.spirv, freshSpirv );
	// The input list is rebuilt too: VERTEX, NORMAL, TVERTEX and SV_VertexID.
	EXPECT_EQ( again.declaredInputs.size(), 4u );

	// Reflection must accept a stale blob as well, not only ParseBlob.
	ReflectionPtr refl = Reflect( stale );
	ASSERT_TRUE( refl );
	D3D11_SHADER_DESC desc{};
	refl->GetDesc( &desc );
	EXPECT_EQ( desc.InputParameters, 4u );

	// A stale blob whose source no longer compiles is refused with the compiler's messages.
	contents.source = "this is not HLSL";
	// The program is still empty from above, so the broken source leaves nothing to fall back on.
	std::vector<uint8_t> broken = d3dgl::WriteBlob( contents, d3dgl::kBlobFormatVersion - 1 );
	EXPECT_FALSE( d3dgl::ParseBlob( broken.data(), broken.size(), parsed, error ) );
	// "none(" is how the compiler's own messages start, which shows that they were passed on.
	EXPECT_NE( error.find( "none(" ), std::string::npos ) << error;
}

TEST( D3DReflectTest, InputSignatureListsSemanticsAndSystemValuesInOrder ) {
	// The vertex shader takes a structure, a single value and a matrix, so the signature has to
	// flatten all three in the order declared.
	const char *src = R"(
struct VSIn { float2 uv : TVERTEX; float3 pos : VERTEX; uint id : SV_VertexID; float3 nrm : normal; uint4 bones : BONE_INDICE; };
float4 main(VSIn i, uint inst : SV_InstanceID, float4x4 m : TEXCOORD3) : SV_Position {
  return mul(float4(i.pos + i.nrm + float3(i.uv, 0), 1), m) + float(i.id + inst + i.bones.x);
}
)";
	CompileResult r = CompileHlslText( src, "vs_5_0" );
	ASSERT_EQ( r.hr, S_OK ) << r.messages;
	ReflectionPtr refl = Reflect( r.code );
	ASSERT_TRUE( refl );
	D3D11_SHADER_DESC desc{};
	ASSERT_EQ( refl->GetDesc( &desc ), S_OK );
	EXPECT_EQ( D3D11_SHVER_GET_TYPE( desc.Version ), static_cast<UINT>( D3D11_SHVER_VERTEX_SHADER ) );
	// One row per register. The float4x4 at TEXCOORD3 takes four, so it appears as indices 3 to 6.
	struct Expected {
		const char *name;
		UINT index;
		D3D_NAME sv;
		D3D_REGISTER_COMPONENT_TYPE type;
		// One bit per component: 0x3 for float2, 0x7 for float3, 0xF for four components.
		BYTE mask;
	} expected[] = {
		{ "TVERTEX", 0, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0x3 },
		{ "VERTEX", 0, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0x7 },
		{ "SV_VertexID", 0, D3D_NAME_VERTEX_ID, D3D_REGISTER_COMPONENT_UINT32, 0x1 },
		{ "normal", 0, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0x7 }, // as the source spells it
		{ "BONE_INDICE", 0, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_UINT32, 0xF },
		{ "SV_InstanceID", 0, D3D_NAME_INSTANCE_ID, D3D_REGISTER_COMPONENT_UINT32, 0x1 },
		{ "TEXCOORD", 3, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF },
		{ "TEXCOORD", 4, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF },
		{ "TEXCOORD", 5, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF },
		{ "TEXCOORD", 6, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF },
	};
	// Has to hold before the loop, which uses the same index for the expected rows.
	ASSERT_EQ( desc.InputParameters, std::size( expected ) );
	for ( UINT i = 0; i < desc.InputParameters; ++i ) {
		D3D11_SIGNATURE_PARAMETER_DESC p{};
		ASSERT_EQ( refl->GetInputParameterDesc( i, &p ), S_OK );
		EXPECT_STREQ( p.SemanticName, expected[i].name ) << i;
		EXPECT_EQ( p.SemanticIndex, expected[i].index ) << i;
		EXPECT_EQ( p.SystemValueType, expected[i].sv ) << i;
		EXPECT_EQ( p.ComponentType, expected[i].type ) << i;
		EXPECT_EQ( p.Mask, expected[i].mask ) << i;
	}
	D3D11_SIGNATURE_PARAMETER_DESC p{};
	// The first index past the end must be refused, not read.
	EXPECT_EQ( refl->GetInputParameterDesc( desc.InputParameters, &p ), E_INVALIDARG );
	// The output side is checked too: the return value's semantic becomes its only tested entry.
	EXPECT_EQ( refl->GetOutputParameterDesc( 0, &p ), S_OK );
	EXPECT_STREQ( p.SemanticName, "SV_Position" );
	EXPECT_EQ( p.SystemValueType, D3D_NAME_POSITION );

	void *other = nullptr;
	// Good code with an interface id that reflection does not offer fails with its own error code.
	EXPECT_EQ( D3DReflect( r.code.data(), r.code.size(), IID_ID3D10Blob, &other ), E_NOINTERFACE );
	EXPECT_EQ( refl->QueryInterface( IID_ID3D11ShaderReflection, &other ), S_OK );
	EXPECT_EQ( other, refl.get() );
	// Gives back the reference QueryInterface added; the smart pointer still holds the first one.
	refl->Release();
}

// D3D's signature lists every declared parameter, read or not: an unread NORMAL must still be
// in the input layout, and an unread SV_VertexID still makes layout matching fail.
TEST( D3DReflectTest, UnreadInputsStayInTheSignature ) {
	// Only pos is used in main; the other three members are declared but never read.
	const char *src = R"(
struct VSIn { float3 pos : VERTEX; float3 nrm : NORMAL; float2 uv : TVERTEX; uint id : SV_VertexID; };
float4 main(VSIn i) : SV_Position { return float4(i.pos, 1); }
)";
	CompileResult r = CompileHlslText( src, "vs_5_0" );
	ASSERT_EQ( r.hr, S_OK ) << r.messages;
	ReflectionPtr refl = Reflect( r.code );
	ASSERT_TRUE( refl );
	D3D11_SHADER_DESC desc{};
	ASSERT_EQ( refl->GetDesc( &desc ), S_OK );
	ASSERT_EQ( desc.InputParameters, 4u );
	const char *names[] = { "VERTEX", "NORMAL", "TVERTEX", "SV_VertexID" };
	for ( UINT i = 0; i < 4; ++i ) {
		D3D11_SIGNATURE_PARAMETER_DESC p{};
		ASSERT_EQ( refl->GetInputParameterDesc( i, &p ), S_OK );
		EXPECT_STREQ( p.SemanticName, names[i] );
		// Each input keeps the register of its declared place, so unread ones still take up
		// numbers.
		EXPECT_EQ( p.Register, i );
	}
	// The GLSL declares only what the program reads; reflection is unaffected by that.
	d3dgl::TranslatedShader t;
	std::string error;
	ASSERT_TRUE( d3dgl::TranslateToGlsl( r.code.data(), r.code.size(), t, error ) ) << error;
	// Only VERTEX is left in the translated program, while reflection above lists all four.
	ASSERT_EQ( t.inputs.size(), 1u );
	EXPECT_EQ( t.inputs[0].semanticName, "VERTEX" );
}

// Texts of a few kilobytes whose shape the compiler's recursion or its macro expansion cannot
// take (each overflowed a worker's stack, or grew to gigabytes) are refused with an error
// message before the compiler sees them; the same shapes a size below the bounds compile.
std::string Repeat( const std::string &piece, size_t count ) {
	std::string r;
	// The longest text is 100,000 copies of 12 characters, so the room is taken once instead of
	// growing step by step.
	r.reserve( piece.size() * count );
	for ( size_t i = 0; i < count; ++i )
		r += piece;
	return r;
}

// Puts the statements and the value into a one-line shader. Both can use the variable a, which
// comes from the pixel position, so the compiler cannot reduce the expression to a constant.
std::string PixelShaderReturning( const std::string &statements, const std::string &value ) {
	return "float4 main(float4 p : SV_Position) : SV_Target { float a = p.x; " + statements + " return float4(" + value + ", 0, 0, 1); }";
}

// Each macro names the one before it twice, so a short text grows by powers of two. With count 3,
// A2 becomes ((a + a) + (a + a)), four copies of a. In general there are 2^(count - 1): 512 for
// 10, about 550 billion for 40.
std::string DoublingMacros( int count ) {
	std::string text = "#define A0 a\n";
	for ( int i = 1; i < count; ++i )
		text += "#define A" + std::to_string( i ) + " (A" + std::to_string( i - 1 ) + " + A" + std::to_string( i - 1 ) + ")\n";
	return text + PixelShaderReturning( "", "A" + std::to_string( count - 1 ) );
}

// Grows the same way, but through the arguments of max. There are no operators to count, so the
// size of the expanded text has to be what stops it.
std::string CommaDoublingMacros( int count ) {
	std::string text = "#define A0 a\n";
	for ( int i = 1; i < count; ++i )
		text += "#define A" + std::to_string( i ) + " max(A" + std::to_string( i - 1 ) + ", A" + std::to_string( i - 1 ) + ")\n";
	return text + PixelShaderReturning( "", "A" + std::to_string( count - 1 ) );
}

TEST( D3DCompileTest, TextsTooDeepOrTooLargeForTheCompilerAreRefused ) {
	// what names the case in failure output, because the texts are far too long to print.
	struct Case {
		const char *what;
		std::string text;
		const char *error; // empty: compiles
	};
	// Several shapes appear twice, once far too large and once at a size that must compile, so a
	// bound set too low is caught as well as one that is missing. Nested [unroll] counts multiply:
	// 100 inside 100 makes 10,000 and is refused, while 8 inside 16 makes 128 and compiles.
	const Case cases[] = {
		{ "10,000 nested parentheses", PixelShaderReturning( "", Repeat( "(", 10000 ) + "a" + Repeat( ")", 10000 ) ), "nest deeper than" },
		{ "10,000 unary minus", PixelShaderReturning( "", Repeat( "-", 10000 ) + "a" ), "nest deeper than" },
		{ "100,000 nested braces", PixelShaderReturning( Repeat( "{", 100000 ) + Repeat( "}", 100000 ), "a" ), "nest deeper than" },
		{ "a 100,000-term sum", PixelShaderReturning( "", "a" + Repeat( " + a", 100000 ) ), "an expression of more than" },
		{ "100,000 nested ?:", PixelShaderReturning( "", Repeat( "a ? ", 100000 ) + "a" + Repeat( " : a", 100000 ) ), "nest deeper than" },
		{ "100,000 chained ?:", PixelShaderReturning( "", Repeat( "a > 0 ? a : ", 100000 ) + "a" ), "an expression of more than" },
		{ "100,000 nested if", PixelShaderReturning( Repeat( "if (a > 0) ", 100000 ) + "a = 1;", "a" ), "nest deeper than" },
		{ "1,000 nested if blocks", PixelShaderReturning( Repeat( "if (a > 0) { ", 1000 ) + "a = 1;" + Repeat( " }", 1000 ), "a" ),
			"nest deeper than" },
		{ "40 doubling macros", DoublingMacros( 40 ), "an expression of more than" },
		{ "40 doubling macros without operators", CommaDoublingMacros( 40 ), "when its macros are expanded" },
		{ "10,000 macros each naming the last", "#define B0 a\n" + [] {
			 // Builds and runs in place. B9999 expands through 9,999 steps to a single a, so the
			 // depth of expansion is the only thing that grows.
			 std::string t;
			 for ( int i = 1; i < 10000; ++i )
				 t += "#define B" + std::to_string( i ) + " B" + std::to_string( i - 1 ) + "\n";
			 return t;
		 }() + PixelShaderReturning( "", "B9999" ),
			"macros expand inside each other" },
		// the GL driver unrolls what it is told to, however long
		{ "an [unroll] loop of 10,000,000", PixelShaderReturning( "[unroll] for (int i = 0; i < 10000000; ++i) a += i;", "a" ),
			"[unroll] loops of more than" },
		{ "[unroll] loops of 100 inside 100",
			PixelShaderReturning( "[unroll] for (int i = 0; i < 100; ++i) { [unroll] for (int j = 0; j < 100; ++j) a += j; }", "a" ),
			"[unroll] loops of more than" },
		// what real shaders do, well inside the bounds
		{ "[unroll] loops of 8 inside 16",
			PixelShaderReturning( "[unroll] for (int i = 0; i < 16; ++i) { [unroll] for (int j = 0; j < 8; ++j) a += j; }", "a" ), "" },
		{ "100 nested parentheses", PixelShaderReturning( "", Repeat( "(", 100 ) + "a" + Repeat( ")", 100 ) ), "" },
		{ "a 500-term sum", PixelShaderReturning( "", "a" + Repeat( " + a", 500 ) ), "" },
		{ "50 nested if blocks", PixelShaderReturning( Repeat( "if (a > 0) { ", 50 ) + "a = 1;" + Repeat( " }", 50 ), "a" ), "" },
		{ "10 doubling macros", DoublingMacros( 10 ), "" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const CompileResult r = CompileHlslText( c.text, "ps_5_0" );
		// An empty string marks a case that must compile; nothing more is checked for it.
		if ( *c.error == 0 ) {
			EXPECT_EQ( r.hr, S_OK ) << r.messages;
			continue;
		}
		EXPECT_EQ( r.hr, E_FAIL );
		EXPECT_TRUE( r.code.empty() );
		// one line, where the bound was passed
		EXPECT_EQ( r.messages.rfind( "none(", 0 ), 0u ) << r.messages;
		// Between the name and this part stand the line and column.
		EXPECT_NE( r.messages.find( "): error: " ), std::string::npos ) << r.messages;
		EXPECT_NE( r.messages.find( c.error ), std::string::npos ) << r.messages;
		// A single newline means a single message, so the compiler did not add a long list of its
		// own.
		EXPECT_EQ( std::count( r.messages.begin(), r.messages.end(), '\n' ), 1 ) << r.messages;
	}
}

// Worker threads compile at once: each must get exactly what a lone compile gives.
TEST( D3DCompileTest, ConcurrentCompilesGiveTheSameBlobsAsOne ) {
	// One job per stage, so different kinds of shader are compiled at the same moment.
	struct Job {
		const char *source;
		const char *profile;
	} jobs[] = { { kVertexShader, "vs_5_0" }, { kPixelShader, "ps_5_0" }, { kHullShader, "hs_5_0" }, { kDomainShader, "ds_5_0" },
		{ kGeometryShader, "gs_5_0" } };
	// Made on this thread before any worker starts, as the results to compare with.
	std::vector<std::vector<uint8_t>> expected;
	for ( const Job &j : jobs ) {
		CompileResult r = CompileHlslText( j.source, j.profile );
		ASSERT_EQ( r.hr, S_OK ) << j.profile << r.messages;
		expected.push_back( r.code );
	}
	constexpr int kThreads = 4;
	constexpr int kRounds = 3;
	// Sized before the threads start, and thread t only appends to got[t], so no lock is needed.
	std::vector<std::vector<std::vector<uint8_t>>> got( kThreads );
	std::vector<std::thread> threads;
	for ( int t = 0; t < kThreads; ++t )
		threads.emplace_back( [&, t] {
			for ( int round = 0; round < kRounds; ++round )
				for ( size_t j = 0; j < std::size( jobs ); ++j ) {
					// Each thread starts one job further on: thread 1 compiles 1, 2, 3, 4, 0.
					// Different shaders therefore overlap in time.
					size_t pick = ( j + static_cast<size_t>( t ) ) % std::size( jobs );
					CompileResult r = CompileHlslText( jobs[pick].source, jobs[pick].profile );
					got[t].push_back( r.code );
					// A blob that does not reflect is emptied, so the failure shows up in the
					// comparison after the threads have ended.
					if ( !Reflect( r.code ) )
						got[t].back().clear();
				}
		} );
	// The results may be read only after all workers have finished.
	for ( std::thread &th : threads )
		th.join();
	for ( int t = 0; t < kThreads; ++t ) {
		ASSERT_EQ( got[t].size(), std::size( jobs ) * kRounds );
		for ( size_t i = 0; i < got[t].size(); ++i ) {
			// Repeats the workers' order. Result 6 of thread 2: 6 % 5 is 1, plus 2 is 3, the
			// domain shader.
			size_t pick = ( i % std::size( jobs ) + static_cast<size_t>( t ) ) % std::size( jobs );
			// Byte equality also means that a blob may hold nothing that changes between compiles,
			// such as a time or a thread id.
			EXPECT_EQ( got[t][i], expected[pick] ) << "thread " << t << " job " << i;
		}
	}
}

TEST( TranslateTest, BindingsFollowTheStageRanges ) {
	// t3 is used with two samplers and t0 with none, so the test covers a texture that needs two
	// GL units and one read only by Load.
	const char *src = R"(
cbuffer A : register(b1) { float4 a; };
cbuffer B : register(b5) { float4 b; };
Texture2D t3 : register(t3);
Texture2D t0 : register(t0);
Texture2D t12 : register(t12);
SamplerState s1 : register(s1);
SamplerState s2 : register(s2);
float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
  return a + b + t3.Sample(s1, uv) + t3.Sample(s2, uv) + t0.Load(int3(0, 0, 0)) + t12.Sample(s1, uv);
}
)";
	CompileResult r = CompileHlslText( src, "ps_5_0" );
	ASSERT_EQ( r.hr, S_OK ) << r.messages;
	d3dgl::TranslatedShader t;
	std::string error;
	ASSERT_TRUE( d3dgl::TranslateToGlsl( r.code.data(), r.code.size(), t, error ) ) << error;
	ASSERT_EQ( t.cbuffers.size(), 2u );
	// Each stage has six buffer slots, and the pixel stage's range starts at 4 * 6 = 24, so b1 and
	// b5 become 25 and 29.
	for ( const auto &cb : t.cbuffers )
		EXPECT_EQ( cb.glBinding, 4 * 6 + cb.slot );
	// Collected by name, so the order in which the translator lists them does not matter.
	std::map<std::string, uint32_t> units;
	for ( const auto &s : t.samplers )
		units[s.glName] = s.unit;
	// One unit per texture and sampler pair. The values fit texture * 4 + sampler, with 3 in the
	// sampler's place for Load: t3 with s1 is 13, t12 with s1 is 49, and t0 by Load is 3.
	EXPECT_EQ( units, ( std::map<std::string, uint32_t>{ { "t3_s1", 13 }, { "t3_s2", 14 }, { "t0_load", 3 }, { "t12_s1", 49 } } ) );
	EXPECT_NE( t.glsl.find( "layout(binding = 13) uniform sampler2D t3_s1;" ), std::string::npos ) << t.glsl;

	// Registers beyond the layer's ranges are reported at compile time.
	struct Bad {
		const char *source;
		const char *message;
	} bad[] = {
		{ "cbuffer C : register(b6) { float4 c; }; float4 main() : SV_Target { return c; }", "b6" },
		{ "Texture2D t : register(t13); SamplerState s : register(s0);\n"
		  "float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }",
			"t13" },
		{ "Texture2D t : register(t0); SamplerState s : register(s3);\n"
		  "float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }",
			"s3" },
		{ "float4 main(float4 p : SV_Position) : COLOR0 { return p; }", "SV_Target" },
	};
	// These are the first numbers past each range: b5, t12 and s2 were accepted above, while b6,
	// t13 and s3 are not. A pixel output under another semantic than SV_Target is refused too.
	for ( const Bad &b : bad ) {
		CompileResult br = CompileHlslText( b.source, "ps_5_0" );
		EXPECT_EQ( br.hr, E_FAIL ) << b.source;
		EXPECT_NE( br.messages.find( b.message ), std::string::npos ) << br.messages;
	}
}

// Constant-buffer sizes under D3D's packing: no member straddles a 16-byte register, and a
// structure starts a register and fills whole ones.
TEST( TranslateTest, ConstantBufferSizesFollowD3DPacking ) {
	// Sizes are whole 16-byte registers. "float2 v1; float4 v2; float2 v3; float v0;" puts v2 at
	// 16, because it does not fit behind v1, v3 at 32 and v0 at 40, so 48. An array element starts
	// a register, but the last one leaves its rest free: after float v1[3], v0 goes to 36, again
	// 48. A matrix is stored by columns unless marked row_major: float2x3 takes three registers,
	// or two by rows.
	struct Case {
		const char *members;
		uint32_t size;
	} cases[] = {
		{ "float4 v1; float2 v2; float2 v3; float v0;", 48 },
		{ "float2 v1; float4 v2; float2 v3; float v0;", 48 },
		{ "float v0; float v1; float2 v3;", 16 },
		{ "float v0; float2 v2; float v3;", 16 },
		{ "float v0; float v2; float v3; float2 v4;", 32 },
		{ "float3 v1; float v0;", 16 },
		{ "float v0; float3 v2;", 16 },
		{ "float v0; float v2; float3 v3;", 32 },
		{ "float v0; struct { float4 s1; float s2; } v2;", 48 },
		{ "float v0; struct { float s1; float4 s2; } v2;", 48 },
		{ "struct { float s1; } v1; float v0;", 32 },
		{ "float v1[3]; float v0;", 48 },
		{ "float v1[3]; float2 v2; float v0;", 48 },
		{ "float3x3 v1; float v0;", 48 },
		{ "row_major float2x3 v1; float v0;", 32 },
		{ "float2x3 v1; float v2; float v0;", 48 },
	};
	for ( const Case &c : cases ) {
		// Every case has a member v0, the only one read, so the size must cover the unread members
		// as well.
		std::string src = std::string( "cbuffer IE : register(b0) { " ) + c.members + " };\nfloat4 main() : SV_Target { return v0; }\n";
		CompileResult r = CompileHlslText( src, "ps_5_0" );
		ASSERT_EQ( r.hr, S_OK ) << c.members << "\n" << r.messages;
		d3dgl::TranslatedShader t;
		std::string error;
		ASSERT_TRUE( d3dgl::TranslateToGlsl( r.code.data(), r.code.size(), t, error ) ) << error;
		ASSERT_EQ( t.cbuffers.size(), 1u ) << c.members;
		EXPECT_EQ( t.cbuffers[0].size, c.size ) << c.members;
	}
}

TEST( TranslateTest, HullModesAreCarriedIntoTheDomainStage ) {
	CompileResult hs = CompileHlslText( kHullShader, "hs_5_0" );
	CompileResult ds = CompileHlslText( kDomainShader, "ds_5_0" );
	ASSERT_EQ( hs.hr, S_OK ) << hs.messages;
	ASSERT_EQ( ds.hr, S_OK ) << ds.messages;
	// The hull shader is translated first, because its modes are needed for the domain shader's
	// layout line.
	d3dgl::TranslatedShader hull, domain, paired;
	std::string error;
	ASSERT_TRUE( d3dgl::TranslateToGlsl( hs.code.data(), hs.code.size(), hull, error ) ) << error;
	EXPECT_EQ( hull.tess.domain, d3dgl::TessellationModes::Domain::Triangles );
	EXPECT_EQ( hull.tess.spacing, d3dgl::TessellationModes::Spacing::Equal );
	EXPECT_TRUE( hull.tess.clockwise );
	EXPECT_EQ( hull.tess.outputControlPoints, 3u );
	EXPECT_EQ( hull.inputControlPoints, 3u );
	// The domain shader is translated once alone and once with the hull shader, to compare the two
	// ways below.
	ASSERT_TRUE( d3dgl::TranslateToGlsl( ds.code.data(), ds.code.size(), domain, error ) ) << error;
	ASSERT_TRUE( d3dgl::TranslateToGlsl( ds.code.data(), ds.code.size(), paired, error, &hull ) ) << error;
	// D3D's clockwise output is GL's "ccw" (GL's (u,v,w) space has the other handedness).
	EXPECT_NE( paired.glsl.find( "layout(triangles, equal_spacing, ccw) in;" ), std::string::npos ) << paired.glsl;
	// Adding the modes afterwards to the domain shader translated alone must give the same text as
	// translating it with its hull shader.
	EXPECT_EQ( d3dgl::DomainGlslForHull( domain, hull.tess ), paired.glsl );
	// Works on a copy with two modes changed, to show that spacing and winding both follow the
	// argument. Counter-clockwise in D3D turns into "cw" here.
	d3dgl::TessellationModes odd = hull.tess;
	odd.spacing = d3dgl::TessellationModes::Spacing::FractionalOdd;
	odd.clockwise = false;
	EXPECT_NE( d3dgl::DomainGlslForHull( domain, odd ).find( "layout(triangles, fractional_odd_spacing, cw) in;" ), std::string::npos );
}

TEST( TranslateTest, VertexInputsAndVaryingsGetLocationsBySemantic ) {
	CompileResult vs = CompileHlslText( kVertexShader, "vs_5_0" );
	ASSERT_EQ( vs.hr, S_OK ) << vs.messages;
	d3dgl::TranslatedShader t;
	std::string error;
	ASSERT_TRUE( d3dgl::TranslateToGlsl( vs.code.data(), vs.code.size(), t, error ) ) << error;
	// The keys join name and index. The names come back in upper case, so SV_VertexID is looked up
	// as SV_VERTEXID.
	std::map<std::string, int> in, out;
	for ( const auto &e : t.inputs )
		in[e.semanticName + std::to_string( e.semanticIndex )] = e.location;
	for ( const auto &e : t.outputs )
		out[e.semanticName + std::to_string( e.semanticIndex )] = e.location;
	// A location of -1 marks a system value, which GL supplies through a built-in instead of a
	// numbered attribute or varying.
	EXPECT_EQ( in, ( std::map<std::string, int>{ { "VERTEX0", 0 }, { "NORMAL0", 1 }, { "TVERTEX0", 2 }, { "SV_VERTEXID0", -1 } } ) );
	EXPECT_EQ( out, ( std::map<std::string, int>{ { "SV_POSITION0", -1 }, { "TEXCOORD0", 0 }, { "TEXCOORD1", 1 } } ) );
	// Other semantics share one table: the same name and index always get the same location.
	int color = d3dgl::VaryingLocation( "COLOR", 0 );
	// Only a lower bound is checked, which keeps the test free of what was asked for before it.
	EXPECT_GE( color, 16 );
	EXPECT_EQ( d3dgl::VaryingLocation( "COLOR", 0 ), color );
	// The index is part of the key, so two colours never share a location.
	EXPECT_NE( d3dgl::VaryingLocation( "COLOR", 1 ), color );
	// Asks for four locations in a row, as a matrix needs, so index 2 must lie two past the start.
	int block = d3dgl::VaryingLocation( "WORLD", 0, 4 );
	EXPECT_EQ( d3dgl::VaryingLocation( "WORLD", 2 ), block + 2 );
	// This semantic has a fixed place, just below the locations from 8 up that others receive.
	EXPECT_EQ( d3dgl::VertexAttribLocation( "BONE_WEIGHT", 0 ), 7 );
	int extra = d3dgl::VertexAttribLocation( "COLOR", 0 );
	EXPECT_GE( extra, 8 );
	// Asking again must not hand out a new number, or vertex data and shader would stop matching.
	EXPECT_EQ( d3dgl::VertexAttribLocation( "COLOR", 0 ), extra );
}

} // namespace
