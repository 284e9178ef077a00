// D3DCompile of a 200-line pixel shader against making a shader from its stored code: the
// stored path (blob copy, GLSL translation, reflection) must skip HLSL compilation entirely.
// The measure of a text's shape that runs before every compile, against a plain pass over the
// same bytes (a linear baseline) at 1, 4 and 16 copies of the shader, and against the compile:
// the ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <d3dcompiler.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/ratio_reporter.h"
#include "shader/compiler.h"
#include "shader/translate.h"

namespace {

// A forward-lighting pixel shader shaped like the renderer's: the six constant buffers, the
// material textures and samplers, a light loop and some helpers; 200 lines.
std::string PixelShader200() {
	// SHADER_LIGHTSINFO_SIZE sizes the light array but is not defined in the text, so whoever
	// compiles it has to supply the macro, as Compile does through kMacros.
	std::string s = R"(cbuffer Global : register(b0) {
  float4x4 Projection;
  float4x4 View;
  float4x4 World;
  float4x4 WorldInverse;
  float3 EyePosition;
  float4 PickColor;
  float4 TessellationFactor;
};
cbuffer Material : register(b1) {
  float4 AmbientColor;
  float4 DiffuseColor;
  float4 SpecularColor;
  float ParallaxAmount;
  float DisplaceAmount;
  float4x4 TextureTransform[13];
};
struct LightRecord {
  uint Kind;
  float3 Position;
  float Range;
  float3 Direction;
  float SpotPower;
  float3 Attenuation;
  float4 Diffuse;
  float4 Specular;
};
cbuffer Lights : register(b2) {
  uint LightCount;
  uint ShadowLight;
  float4 AmbientSum;
  LightRecord Light[SHADER_LIGHTSINFO_SIZE];
};
cbuffer Shadows : register(b3) {
  float ShadowBias;
  float ShadowWidth;
  float ShadowHeight;
  float4x4 ShadowMatrix;
};
cbuffer ScreenInfo : register(b5) {
  float FrameTime;
  float3 ScreenPad;
  float4 ScreenSize;
};
Texture2D DiffuseTexture : register(t0);
Texture2D SpecularTexture : register(t1);
Texture2D NormalTexture : register(t2);
Texture2D HeightTexture : register(t3);
Texture2D ShadowMap : register(t4);
SamplerState LinearWrap : register(s0);
SamplerState PointBorder : register(s1);
SamplerState PointClamp : register(s2);
struct PSIn {
  float4 Position : SV_Position;
  float3 WorldPos : TEXCOORD0;
  float3 Normal : TEXCOORD1;
  float3 Tangent : TEXCOORD2;
  float3 Binormal : TEXCOORD3;
  float2 UV : TEXCOORD4;
  float4 ShadowPos : TEXCOORD5;
  float4 Color : COLOR0;
};
)";
	// Helpers, each a few lines, to reach a realistic size.
	for ( int i = 0; i < 12; ++i ) {
		// Each pass adds two functions of four lines, 96 lines in all. The entry point calls
		// TransformUV0, TransformUV1 and Falloff0, so the first two passes are needed for the
		// shader to compile; the others only give the compiler more to read.
		std::string n = std::to_string( i );
		s += "float2 TransformUV" + n + "(float2 uv) {\n";
		s += "  float4 t = mul(float4(uv, 0, 1), TextureTransform[" + std::to_string( i % 13 ) + "]);\n";
		s += "  return t.xy / max(t.w, 0.0001);\n";
		s += "}\n";
		s += "float Falloff" + n + "(float d, float3 att) {\n";
		s += "  float f = 1.0 / max(att.x + att.y * d + att.z * d * d, 0.0001);\n";
		// std::to_string writes six decimals: pass 3 gives 1.030000, so no two of these functions
		// have the same body.
		s += "  return saturate(f * " + std::to_string( 1.0 + i * 0.01 ) + ");\n";
		s += "}\n";
	}
	s += R"(float ShadowTerm(float4 sp) {
  float3 p = sp.xyz / sp.w;
  float2 uv = p.xy * float2(0.5, -0.5) + 0.5;
  float lit = 0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      float2 o = float2(x / ShadowWidth, y / ShadowHeight);
      float d = ShadowMap.Sample(PointBorder, uv + o).r;
      lit += (p.z - ShadowBias <= d) ? 1.0 : 0.0;
    }
  }
  return lit / 9.0;
}
float3 PerturbNormal(PSIn i, float2 uv) {
  float3 n = NormalTexture.Sample(LinearWrap, uv).xyz * 2 - 1;
  float3x3 tbn = float3x3(normalize(i.Tangent), normalize(i.Binormal), normalize(i.Normal));
  return normalize(mul(n, tbn));
}
float2 Parallax(float2 uv, float3 toEye) {
  float h = HeightTexture.Sample(LinearWrap, uv).r;
  return uv + toEye.xy * (h * ParallaxAmount - ParallaxAmount * 0.5);
}
float4 main(PSIn i) : SV_Target {
  float3 toEye = normalize(EyePosition - i.WorldPos);
  float2 uv = Parallax(TransformUV0(i.UV), toEye);
  float3 n = PerturbNormal(i, uv);
  float4 albedo = DiffuseTexture.Sample(LinearWrap, uv) * DiffuseColor * i.Color;
  float4 spec = SpecularTexture.Sample(LinearWrap, TransformUV1(i.UV)) * SpecularColor;
  float3 color = AmbientColor.rgb * AmbientSum.rgb * albedo.rgb;
  [loop] for (uint l = 0; l < LightCount; ++l) {
    LightRecord L = Light[l];
    float3 dir;
    float amount = 1;
    if (L.Kind == 0) {
      dir = -L.Direction;
    } else {
      float3 d = L.Position - i.WorldPos;
      float dist = length(d);
      dir = d / max(dist, 0.0001);
      amount = dist > L.Range ? 0 : Falloff0(dist, L.Attenuation);
      if (L.Kind == 2) amount *= pow(saturate(dot(-dir, L.Direction)), L.SpotPower);
    }
    if (l == ShadowLight) amount *= ShadowTerm(i.ShadowPos);
    float ndl = saturate(dot(n, dir));
    float3 h = normalize(dir + toEye);
    float s = pow(saturate(dot(n, h)), max(spec.a * 128, 1));
    color += amount * (ndl * L.Diffuse.rgb * albedo.rgb + s * L.Specular.rgb * spec.rgb);
  }
  float fog = saturate(length(EyePosition - i.WorldPos) / 1000.0);
  color = lerp(color, float3(0.5, 0.6, 0.7), fog * 0.25);
  float vignette = 1 - 0.1 * length(i.Position.xy / ScreenSize.xy - 0.5);
  return float4(color * vignette, albedo.a);
}
)";
	return s;
}

// The pair of null pointers ends the list, as D3DCompile expects. BM_MeasureShape repeats the same
// definitions in its own form, so a change belongs in both.
const D3D_SHADER_MACRO kMacros[] = { { "SHADER_LIGHTSINFO_SIZE", "50" }, { "DUSE_MSAA", "0" }, { nullptr, nullptr } };

// Gives an empty vector when the compile fails, and with a state also marks the benchmark as
// failed with the compiler's message. The timed loop passes null, after the same text went through
// once with a state.
std::vector<uint8_t> Compile( const std::string &src, benchmark::State *state ) {
	ID3DBlob *code = nullptr;
	ID3DBlob *errors = nullptr;
	HRESULT hr =
		D3DCompile( src.data(), src.size(), "none", kMacros, nullptr, "main", "ps_5_0", D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors );
	std::vector<uint8_t> out;
	if ( SUCCEEDED( hr ) && code ) {
		const uint8_t *p = static_cast<const uint8_t *>( code->GetBufferPointer() );
		out.assign( p, p + code->GetBufferSize() );
	} else if ( state ) {
		// The message lies in the errors blob, so it is handed on before that blob is released
		// below.
		state->SkipWithError( errors ? static_cast<const char *>( errors->GetBufferPointer() ) : "compile failed" );
	}
	if ( code )
		code->Release();
	// Tested apart from the result, since a successful compile can still leave warnings here.
	if ( errors )
		errors->Release();
	return out;
}

void BM_CompilePixelShader200Lines( benchmark::State &state ) {
	const std::string src = PixelShader200();
	Compile( src, &state ); // the first compile in a process also starts the compiler
	for ( auto _ : state )
		benchmark::DoNotOptimize( Compile( src, nullptr ) );
	state.counters["lines"] = static_cast<double>( std::count( src.begin(), src.end(), '\n' ) );
}
BENCHMARK( BM_CompilePixelShader200Lines )->Unit( benchmark::kMillisecond );

// What a renderer does with stored code: copy it into a blob, then create the shader from it.
// Arg 1: code read from a pack in this run for the first time (validated before translation);
// arg 0: code this process compiled or already validated.
void BM_ShaderFromStoredCode( benchmark::State &state ) {
	const std::vector<uint8_t> stored = Compile( PixelShader200(), &state );
	// Compile has already marked the failure; going on would time the translation of nothing.
	if ( stored.empty() )
		return;
	const bool firstUse = state.range( 0 ) != 0;
	for ( auto _ : state ) {
		// Inside the loop, because a translation leaves the code validated and only the first
		// round would otherwise count as a first use. The cost of forgetting is part of the time.
		if ( firstUse )
			d3dgl::ForgetValidatedPrograms();
		ID3DBlob *blob = nullptr;
		D3DCreateBlob( stored.size(), &blob );
		std::memcpy( blob->GetBufferPointer(), stored.data(), stored.size() );
		d3dgl::TranslatedShader shader;
		std::string error;
		// A failure does not leave the round, so the blob is released below either way.
		if ( !d3dgl::TranslateToGlsl( blob->GetBufferPointer(), blob->GetBufferSize(), shader, error ) )
			state.SkipWithError( error.c_str() );
		benchmark::DoNotOptimize( shader.glsl.data() );
		blob->Release();
	}
}
BENCHMARK( BM_ShaderFromStoredCode )->Arg( 0 )->Arg( 1 )->Unit( benchmark::kMillisecond );

// D3DReflect reads the stored bytes directly, without the blob copy and the translation. The
// argument means the same as in BM_ShaderFromStoredCode: 1 makes each round a first use, 0 lets it
// profit from an earlier validation.
void BM_ReflectStoredCode( benchmark::State &state ) {
	const std::vector<uint8_t> stored = Compile( PixelShader200(), &state );
	if ( stored.empty() )
		return;
	const bool firstUse = state.range( 0 ) != 0;
	for ( auto _ : state ) {
		if ( firstUse )
			d3dgl::ForgetValidatedPrograms();
		void *refl = nullptr;
		if ( FAILED( D3DReflect( stored.data(), stored.size(), IID_ID3D11ShaderReflection, &refl ) ) )
			state.SkipWithError( "reflect failed" );
		else
			static_cast<ID3D11ShaderReflection *>( refl )->Release();
	}
}
BENCHMARK( BM_ReflectStoredCode )->Arg( 0 )->Arg( 1 )->Unit( benchmark::kMillisecond );

// The shader `copies` times over, each copy's entry point named apart.
std::string Copies( int copies ) {
	const std::string one = PixelShader200();
	std::string text;
	for ( int i = 0; i < copies; ++i ) {
		std::string copy = one;
		const size_t at = copy.find( "main(" );
		// The last copy keeps plain main: Copies( 4 ) holds main0, main1, main2 and main, and
		// Copies( 1 ) is the shader unchanged, the very text the compile benchmark takes. The
		// other names do repeat, so several copies together are fit for measuring, not for
		// compiling.
		if ( i + 1 < copies && at != std::string::npos )
			copy.replace( at, 4, "main" + std::to_string( i ) );
		text += copy;
	}
	return text;
}

void BM_MeasureShape( benchmark::State &state ) {
	const std::string src = Copies( int( state.range( 0 ) ) );
	const std::vector<std::pair<std::string, std::string>> defines = { { "SHADER_LIGHTSINFO_SIZE", "50" }, { "DUSE_MSAA", "0" } };
	for ( auto _ : state ) {
		std::string messages;
		// A rejected text marks the run as failed. The reporter keeps no failed runs, so its ratio
		// is then not printed.
		if ( !d3dgl::CheckSourceBounds( src, defines, "none", messages ) )
			state.SkipWithError( messages.c_str() );
		benchmark::DoNotOptimize( messages.data() );
	}
	// Bytes over all rounds, which the library turns into a rate. A rate that holds from 1 to 16
	// copies means the time grows in step with the text.
	state.SetBytesProcessed( int64_t( state.iterations() ) * int64_t( src.size() ) );
}
BENCHMARK( BM_MeasureShape )->Arg( 1 )->Arg( 4 )->Arg( 16 )->Unit( benchmark::kMicrosecond );

// The linear baseline: one look at every byte, counting the lines and the brackets.
void BM_PlainPass( benchmark::State &state ) {
	// The same text as BM_MeasureShape has for the same argument, so the ratio of the two times is
	// also the ratio per byte.
	const std::string src = Copies( int( state.range( 0 ) ) );
	for ( auto _ : state ) {
		size_t lines = 0, brackets = 0;
		for ( char c : src ) {
			// Each comparison adds 0 or 1: a line such as "f(a[0]) {" with its line end counts as
			// 1 line and 3 brackets, since closing ones are not counted.
			lines += c == '\n';
			brackets += c == '(' || c == '{' || c == '[';
		}
		// Handing the sum over keeps the compiler from dropping the loop as unused work.
		benchmark::DoNotOptimize( lines + brackets );
	}
	state.SetBytesProcessed( int64_t( state.iterations() ) * int64_t( src.size() ) );
}
BENCHMARK( BM_PlainPass )->Arg( 1 )->Arg( 4 )->Arg( 16 )->Unit( benchmark::kMicrosecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::RealTime, true );
	// Has to finish before the ratios are printed, because the reporter gathers its figures while
	// the benchmarks run.
	benchmark::RunSpecifiedBenchmarks( &reporter );
	std::printf( "\nshape measure / plain pass (flat when linear in the text):\n" );
	// These must be arguments registered above, since they form the names looked up:
	// BM_MeasureShape/4 over BM_PlainPass/4. A pair is left out when a filter kept either one from
	// running.
	for ( const char *copies : { "1", "4", "16" } ) {
		const std::string label = std::string( copies ) + " copies";
		reporter.PrintRatio( 16, label.c_str(), std::string( "BM_MeasureShape/" ) + copies, std::string( "BM_PlainPass/" ) + copies );
	}
	// Four decimals let a small quotient show: 0.0012 would read 0.00 with the usual two. The
	// table has one in microseconds and the other in milliseconds, but the reporter keeps both in
	// seconds, so they divide directly.
	reporter.PrintRatio( 16, "shape / compile", "BM_MeasureShape/1", "BM_CompilePixelShader200Lines", 4 );
	benchmark::Shutdown();
	return 0;
}
