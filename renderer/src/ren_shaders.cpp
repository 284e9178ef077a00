/*
 * Turns an HLSL shader resource into bytecode and then into a Direct3D 11 stage object, for the
 * vertex, hull, domain, geometry and fragment stages. OnPreRegister leaves bytecode in
 * pendingBytecode, either copied from the code the shader object holds or compiled from its
 * source. OnRegister then moves that blob to activeBytecode and creates the stage object from it,
 * so it needs a successful OnPreRegister before it each time. The vertex stage also reflects the
 * pending bytecode, to record which vertex streams its inputs name.
 */
#include "ren_shaders.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <d3dcompiler.h>

#include "engine/base/renderersharednames.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/resource/vshaderobj.h"
#include "ren_constantbuffers.h"
#include "ren_deviceowner.h"
#include "vcore/logs/vlog.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

// Only text for the log lines; no file is opened by this path.
const char *const ShadersSource = "src\\ren_shaders";

// Two levels are needed: # does not expand its argument, so the outer macro expands REN_NAMESPACE
// first and the inner one quotes the result.
#define REN_STRINGIFY2( x ) #x
#define REN_STRINGIFY( x ) REN_STRINGIFY2( x )
const char *const NamespaceName = REN_STRINGIFY( REN_NAMESPACE );

// A count as the decimal text a shader macro takes, made when compiling so that the shaders'
// array sizes are written once, by the constant buffers that fill them.
template <uint32_t Value>
constexpr std::array<char, 11> DecimalText() {
	// Ten digits are the most a 32-bit count takes, and the zero-filled eleventh element ends the
	// text.
	std::array<char, 11> text = {};
	char digits[10] = {};
	int count = 0;
	// Digits come out lowest first and are copied back in reverse: 128 gives '8', '2', '1', then
	// "128". The do-while makes a count of 0 yield one digit rather than an empty text.
	uint32_t rest = Value;
	do {
		digits[count++] = char( '0' + rest % 10 );
		rest /= 10;
	} while ( rest != 0 );
	for ( int i = 0; i < count; ++i ) {
		text[i] = digits[count - 1 - i];
	}
	return text;
}

// The two extremes: 0 must still give a digit, and the largest value must fill ten places and
// leave the terminator.
static_assert( DecimalText<0>()[0] == '0' && DecimalText<0>()[1] == 0 );
static_assert( DecimalText<4294967295u>()[0] == '4' && DecimalText<4294967295u>()[9] == '5' && DecimalText<4294967295u>()[10] == 0 );

constexpr std::array<char, 11> kLightsInfoSize = DecimalText<DX11_ConstantBuffers::kMaxLights>();

// A shader is known to its author by its entry's name in the pack.
VString SourceName( const VShaderObj &shader ) {
	const VStrongRef<VATDataPackFile> entry = shader.GetEntry();
	return entry.IsValid() ? entry->GetName() : VString();
}

// GetStageInfo indexes this table by Stage, so the rows must stay in the order of that
// enumeration. The fragment stage has the prefix "ps" because Direct3D calls it a pixel shader.
constexpr DX11_Shader::StageInfo kStages[DX11_Shader::Stage_Count] = {
	{ VShaderObj::Type_HLSL_VS, "vs", "Vertex", "vertex", "DX11_VertexShader" },
	{ VShaderObj::Type_HLSL_HS, "hs", "Hull", "hull", "DX11_HullShader" },
	{ VShaderObj::Type_HLSL_DS, "ds", "Domain", "domain", "DX11_DomainShader" },
	{ VShaderObj::Type_HLSL_GS, "gs", "Geometry", "geometry", "DX11_GeometryShader" },
	{ VShaderObj::Type_HLSL_FS, "ps", "Fragment", "fragment", "DX11_FragmentShader" },
};

// The stream bit of each vertex-shader input semantic.
// clang-format off
struct InputBit {
	// A pointer, not a copy: the name is read when a shader is reflected, so this table does not
	// depend on the shared names being constructed before it.
	const VString *			semantic;
	uint32_t				bit;
};

// Each semantic has a bit of its own, so the bits can be joined: a shader that reads vertex,
// normal and tvertex gets 0x1 | 0x2 | 0x4 = 0x7.
const InputBit kInputBits[] = {
	{ &RendererSharedNames::streamVertex, 0x1 },     { &RendererSharedNames::streamNormal, 0x2 },
	{ &RendererSharedNames::streamTVertex, 0x4 },    { &RendererSharedNames::streamCVertex, 0x8 },
	{ &RendererSharedNames::streamTangent, 0x10 },   { &RendererSharedNames::streamBinormal, 0x20 },
	{ &RendererSharedNames::streamBoneIndice, 0x800 }, { &RendererSharedNames::streamBoneWeight, 0x1000 },
};
// clang-format on

void ReleaseBlob( ID3DBlob *&blob ) {
	if ( blob != nullptr ) {
		blob->Release();
		blob = nullptr;
	}
}

// A log line that names the function it is given rather than the one it is written in.
#define REN_LOG_AS( level, function, format, ... ) \
	::VGE::LogWrite( ( level ), ::VGE::FormatLogLine( u"%s:%d %s " format, ShadersSource, __LINE__, (function)__VA_OPT__(, ) __VA_ARGS__ ) )

} // namespace

const DX11_Shader::StageInfo &DX11_Shader::GetStageInfo( Stage stage ) {
	assert( stage < Stage_Count );
	// Where asserts are compiled out, a stage out of range reads the vertex row instead of memory
	// past the table.
	return kStages[stage < Stage_Count ? stage : Stage_Vertex];
}

void DX11_Shader::GetProfile( Stage stage, char ( &profile )[24] ) {
	std::snprintf( profile, sizeof( profile ), "%s%s", GetStageInfo( stage ).profilePrefix, kBuildLevel.profileSuffix );
}

// Picks the class from the shader's type. A resource that is null, not a shader or of another type
// gives an empty reference, and a failed allocation gives a null pointer instead of an exception.
VStrongRef<VRenderingObj> DX11_NewShaderStage( VGeneralObj *resource ) {
	VShaderObj *shader = dynamic_cast<VShaderObj *>( resource );
	if ( shader == nullptr ) {
		return VStrongRef<VRenderingObj>();
	}
	switch ( shader->GetShaderType() ) {
	case VShaderObj::Type_HLSL_VS:
		return VStrongRef<VRenderingObj>( new ( std::nothrow ) DX11_VertexShader() );
	case VShaderObj::Type_HLSL_HS:
		return VStrongRef<VRenderingObj>( new ( std::nothrow ) DX11_HullShader() );
	case VShaderObj::Type_HLSL_DS:
		return VStrongRef<VRenderingObj>( new ( std::nothrow ) DX11_DomainShader() );
	case VShaderObj::Type_HLSL_GS:
		return VStrongRef<VRenderingObj>( new ( std::nothrow ) DX11_GeometryShader() );
	case VShaderObj::Type_HLSL_FS:
		return VStrongRef<VRenderingObj>( new ( std::nothrow ) DX11_FragmentShader() );
	default:
		return VStrongRef<VRenderingObj>();
	}
}

DX11_Shader::DX11_Shader( Stage stage ) : stage( stage ) {
	assert( stage < Stage_Count );
}

DX11_Shader::~DX11_Shader() {
	ReleaseBlob( activeBytecode );
	ReleaseBlob( pendingBytecode );
}

void DX11_Shader::GetFunctionName( const char *operation, char ( &name )[128] ) const {
	std::snprintf( name, sizeof( name ), "%s::%s::%s", NamespaceName, GetStageInfo( stage ).className, operation );
}

// Replaces whatever blob *bytecode holds, so on failure the caller is left with null, not with its
// earlier code. Messages can be set on success too, as warnings; when the compiler reports nothing
// they keep their old value.
bool DX11_Shader::Compile(
	VRenderingContext *context, const char *profile, const VString &source, const VString &name, ID3DBlob **bytecode, VString &messages ) {
	if ( bytecode == nullptr ) {
		return false;
	}
	ReleaseBlob( *bytecode );
	const DX11_DeviceOwner *owner = DX11_DeviceOf( context );
	const bool multisampled = owner != nullptr && owner->GetSampleCount() > 1;
	// The compiler reads the list up to the pair of nulls. The sample count is taken from the
	// device at this moment, so the macro reflects the setting at compile time, and a context
	// without a device owner counts as not multisampled.
	const D3D_SHADER_MACRO macros[] = { { "SHADER_LIGHTSINFO_SIZE", kLightsInfoSize.data() }, { "DUSE_MSAA", multisampled ? "1" : "0" },
		{ nullptr, nullptr } };
	// Must outlive the D3DCompile call, since data points into it; the same holds for sourceName
	// and named.
	const VSharedArray<char> text = source.ToUtf8();
	const char *data = source.IsEmpty() || text.IsEmpty() ? nullptr : text.Get();
	const SIZE_T length = data != nullptr ? std::strlen( data ) : 0;
	// the compiler's messages name the source as "<name>(line,column)"
	const VSharedArray<char> sourceName = name.ToUtf8();
	const char *named = name.IsEmpty() || sourceName.IsEmpty() ? nullptr : sourceName.Get();
	ID3DBlob *errors = nullptr;
	// The entry point has to be called "main". No include handler is given, so a source with an
	// #include directive does not compile.
	const HRESULT result =
		D3DCompile( data, length, named, macros, nullptr, "main", profile, D3DCOMPILE_ENABLE_STRICTNESS, 0, bytecode, &errors );
	if ( errors != nullptr ) {
		// the message blob's text need not end in a zero
		const char *begin = static_cast<const char *>( errors->GetBufferPointer() );
		const SIZE_T size = errors->GetBufferSize();
		// The size is checked before it is narrowed to 32 bits. A message of 5 bytes gets 6
		// elements, the last for the zero; one too large is dropped and messages stays as it was.
		VSharedArray<char> copy =
			size + 1 < VSharedArray<char>::kMaxElements ? VSharedArray<char>::Allocate( uint32_t( size + 1 ) ) : VSharedArray<char>();
		if ( !copy.IsEmpty() ) {
			std::memcpy( copy.Get(), begin, size );
			copy.Get()[size] = 0;
			messages.AssignUtf8( copy.Get() );
		}
		errors->Release();
	}
	if ( FAILED( result ) ) {
		ReleaseBlob( *bytecode );
		return false;
	}
	return *bytecode != nullptr;
}

// Registration compiles through this step, while CompileShader calls Compile directly, so a change
// here does not reach CompileShader.
bool DX11_Shader::RunCompiler(
	VRenderingContext *context, const char *profile, const VString &source, const VString &name, ID3DBlob **bytecode, VString &messages ) {
	return Compile( context, profile, source, name, bytecode, messages );
}

// Compiles straight into activeBytecode, past the pending blob, and creates no stage object.
// Nothing is logged: the compiler's messages go back to the caller.
bool DX11_Shader::CompileShader( ContextRef context, VGeneralObj *resource, VString &messages ) {
	VShaderObj *shader = dynamic_cast<VShaderObj *>( resource );
	if ( DX11_DeviceOf( context.Get() ) == nullptr || shader == nullptr ) {
		return false;
	}
	char profile[24];
	GetProfile( stage, profile );
	return Compile( context.Get(), profile, shader->GetSource(), SourceName( *shader ), &activeBytecode, messages );
}

// Copies the code into a blob of its own, so the caller's array need not outlive the call. On
// failure pendingBytecode is null.
bool DX11_Shader::MakePendingFrom( const uint8_t *code, uint32_t size ) {
	ReleaseBlob( pendingBytecode );
	if ( FAILED( D3DCreateBlob( size, &pendingBytecode ) ) || pendingBytecode == nullptr ) {
		pendingBytecode = nullptr;
		return false;
	}
	std::memcpy( pendingBytecode->GetBufferPointer(), code, size );
	return true;
}

// The shader object runs the compile protocol: its stored code when a compile has settled, "try
// again" while another stage compiles, else this stage compiles. Stored code this stage cannot
// use is compiled again from the source, and the new code is not stored over it.
int DX11_Shader::OnPreRegister( ContextRef context, VGeneralObj *resource ) {
	VShaderObj *shader = dynamic_cast<VShaderObj *>( resource );
	if ( DX11_DeviceOf( context.Get() ) == nullptr || shader == nullptr ) {
		return StepFailed;
	}
	// The build step takes a blob that is already pending for a fresh compile, so one left from an
	// earlier registration must go first or it would be used in place of the stored code.
	ReleaseBlob( pendingBytecode );
	// Both steps hold this function's context by reference, so they must run before it returns.
	const VShaderObj::CompileStep compile( [this, &context, shader]( VString, VShaderObj::Code &code, uint32_t &size ) {
		if ( !OnCompileShader( context, shader ) ) {
			return false;
		}
		// the copy that the shader object stores and writes into its pack
		const SIZE_T bytes = pendingBytecode->GetBufferSize();
		// Empty code, or code at or over the limit, fails the step; the check also comes before
		// the size is narrowed to 32 bits.
		code = bytes < VShaderObj::kMaxCodeBytes ? VShaderObj::Code::Allocate( uint32_t( bytes ) ) : VShaderObj::Code();
		if ( code.IsEmpty() ) {
			return false;
		}
		std::memcpy( code.Get(), pendingBytecode->GetBufferPointer(), bytes );
		size = uint32_t( bytes );
		return true;
	} );
	const VShaderObj::BuildStep build( [this, &context]( VShaderObj::Code code, uint32_t size ) {
		// a fresh compile left its blob pending already
		if ( pendingBytecode == nullptr && !MakePendingFrom( code.Get(), size ) ) {
			return false;
		}
		if ( !OnReflectShader( context ) ) {
			// The rejected blob must not stay pending, or a later build step would reflect it
			// again instead of the code it is given.
			ReleaseBlob( pendingBytecode );
			return false;
		}
		return true;
	} );
	const int prepared = shader->PrepareStage( compile, build );
	// The blob is kept only when the stage is ready, for OnRegister to take; a stage told to try
	// again starts with none.
	if ( prepared != VShaderObj::Stage_Ready ) {
		ReleaseBlob( pendingBytecode );
	}
	return prepared == VShaderObj::Stage_Ready ? StepDone : prepared == VShaderObj::Stage_NotReady ? StepAgain : StepFailed;
}

bool DX11_Shader::OnCompileShader( ContextRef context, VShaderObj *shader ) {
	VString messages;
	char profile[24];
	GetProfile( stage, profile );
	const VString entryName = SourceName( *shader );
	// A failure is logged at level 3, a compile with warnings at 1 and one without messages at 0;
	// only the first makes the step fail.
	const bool compiled = RunCompiler( context.Get(), profile, shader->GetSource(), entryName, &pendingBytecode, messages );
	const VString packPath = shader->GetPackPath();
	char function[128];
	GetFunctionName( "OnCompileShader", function );
	const char *word = GetStageInfo( stage ).word;
	if ( !compiled ) {
		REN_LOG_AS( 3, function, "%S Shader %s#%s:\n%s", word, packPath, entryName, messages );
		return false;
	}
	if ( !messages.IsEmpty() ) {
		REN_LOG_AS( 1, function, "%S Shader %s#%s:\n%s", word, packPath, entryName, messages );
	} else {
		REN_LOG_AS( 0, function, "%S Shader %s#%s Ok!", word, packPath, entryName );
	}
	return true;
}

// Stages with nothing to learn from their bytecode accept it as it is; DX11_VertexShader has its
// own version.
bool DX11_Shader::OnReflectShader( ContextRef context ) {
	context.Release();
	return true;
}

int DX11_Shader::OnRegister( ContextRef context, VGeneralObj *resource ) {
	DX11_DeviceOwner *owner = DX11_DeviceOf( context.Get() );
	if ( owner == nullptr || owner->GetDevice() == nullptr || dynamic_cast<VShaderObj *>( resource ) == nullptr ) {
		return StepFailed;
	}
	// The old stage object and its code go before the new ones are in place, so a failure from
	// here on leaves the stage without an object. The checks above return earlier and leave both
	// untouched.
	ReleaseStageObject();
	ReleaseBlob( activeBytecode );
	activeBytecode = pendingBytecode;
	// Ownership moves without an added reference: were this pointer kept, both members would
	// release the same blob.
	pendingBytecode = nullptr;
	if ( activeBytecode == nullptr ) {
		return StepFailed;
	}
	if ( !CreateStageObject( owner->GetDevice(), activeBytecode ) ) {
		char function[128];
		GetFunctionName( "OnRegister", function );
		REN_LOG_AS( 3, function, "Error creating %S shader!", GetStageInfo( stage ).lowerWord );
		return StepFailed;
	}
	return StepRegistered;
}

// An update leaves the stage as it is; new code arrives through OnPreRegister and OnRegister.
void DX11_Shader::OnUpdate( ContextRef context, VGeneralObj * ) {
	context.Release();
}

// The pending blob stays: the next pre-registration replaces it.
void DX11_Shader::OnUnregister( ContextRef context ) {
	context.Release();
	ReleaseStageObject();
	ReleaseBlob( activeBytecode );
}

// Runs inside the build step, on the pending blob, so the mask is known before the stage object
// exists. Returning false makes that step drop the blob.
bool DX11_VertexShader::OnReflectShader( ContextRef context ) {
	context.Release();
	if ( pendingBytecode == nullptr ) {
		return false;
	}
	ID3D11ShaderReflection *reflection = nullptr;
	if ( FAILED( D3DReflect( pendingBytecode->GetBufferPointer(), pendingBytecode->GetBufferSize(), IID_ID3D11ShaderReflection,
			 reinterpret_cast<void **>( &reflection ) ) ) ) {
		char function[128];
		GetFunctionName( "OnReflectShader", function );
		REN_LOG_AS( 3, function, "Failed to reflect shader!" );
		return false;
	}
	// Zeroed so that a description that could not be read counts as no inputs.
	D3D11_SHADER_DESC desc = {};
	reflection->GetDesc( &desc );
	for ( uint32_t i = 0; i < desc.InputParameters; ++i ) {
		D3D11_SIGNATURE_PARAMETER_DESC parameter = {};
		if ( FAILED( reflection->GetInputParameterDesc( i, &parameter ) ) || parameter.SemanticName == nullptr ) {
			continue;
		}
		const VString semantic( parameter.SemanticName );
		for ( const InputBit &input : kInputBits ) {
			// Direct3D reports the name without its index, so inputs that differ only by index,
			// such as TEXCOORD0 and TEXCOORD1, count as one semantic. A name not in the table sets
			// no bit.
			if ( semantic == *input.semantic ) {
				inputMask |= input.bit;
			}
		}
	}
	reflection->Release();
	return true;
}

void DX11_VertexShader::OnUnregister( ContextRef context ) {
	DX11_Shader::OnUnregister( std::move( context ) );
	// Reflection only adds bits, so the mask is cleared here for the next shader to start from
	// none.
	inputMask = 0;
}

} // namespace REN_NAMESPACE
