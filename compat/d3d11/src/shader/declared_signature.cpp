// The signature a shader declares. The HLSL front end of shaderc legalises the program, which
// drops entry-point inputs the code never reads; D3D's signature lists every declared
// parameter (an unused NORMAL input still has to be in the input layout), so the declaration
// is read from glslang's unoptimised output instead.
#define ENABLE_HLSL 1
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <mutex>

#include "shader/compiler.h"
#include "shader/signature.h"
#include "shader/spirv_module.h"

// The resource limits shaderc compiles with (from the same static library); using them keeps
// both parses of a shader under the same limits.
namespace shaderc_util {
extern const TBuiltInResource kDefaultTBuiltInResource;
}

namespace d3dgl {
namespace {

EShLanguage LanguageOf( Stage s ) {
	switch ( s ) {
	case Stage::Vertex:
		return EShLangVertex;
	case Stage::Hull:
		return EShLangTessControl;
	case Stage::Domain:
		return EShLangTessEvaluation;
	case Stage::Geometry:
		return EShLangGeometry;
	case Stage::Pixel:
		return EShLangFragment;
	}
	return EShLangVertex;
}

} // namespace

// glslang is built without RTTI: this file is compiled without the sanitizer's dynamic-type
// checks (see the library's CMakeLists), which would need glslang's type information.
bool DeclaredSignature(
	const BlobContents &c, std::vector<SignatureElement> &inputs, std::vector<SignatureElement> &outputs, std::string &error ) {
	static std::once_flag once;
	std::call_once( once, [] { glslang::InitializeProcess(); } );
	inputs.clear();
	outputs.clear();

	std::string preamble;
	for ( const auto &m : c.macros )
		preamble += "#define " + m.first + " " + m.second + "\n";
	EShLanguage lang = LanguageOf( c.stage );
	glslang::TShader shader( lang );
	const char *text = c.source.c_str();
	const int length = static_cast<int>( c.source.size() );
	const char *name = "none";
	shader.setStringsWithLengthsAndNames( &text, &length, &name, 1 );
	shader.setPreamble( preamble.c_str() );
	shader.setEntryPoint( c.entryPoint.c_str() );
	shader.setSourceEntryPoint( c.entryPoint.c_str() );
	shader.setEnvInput( glslang::EShSourceHlsl, lang, glslang::EShClientVulkan, 100 );
	shader.setEnvClient( glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0 );
	shader.setEnvTarget( glslang::EShTargetSpv, glslang::EShTargetSpv_1_0 );
	shader.setHlslIoMapping( true );
	shader.setEnvTargetHlslFunctionality1();
	shader.setAutoMapLocations( true );
	shader.setAutoMapBindings( true );
	const EShMessages messages = static_cast<EShMessages>( EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets );
	if ( !shader.parse( &shaderc_util::kDefaultTBuiltInResource, 100, false, messages ) ) {
		error = shader.getInfoLog();
		return false;
	}
	glslang::TProgram program;
	program.addShader( &shader );
	if ( !program.link( messages ) || !program.getIntermediate( lang ) ) {
		error = program.getInfoLog();
		return false;
	}
	std::vector<unsigned int> spirv;
	glslang::SpvOptions options;
	options.disableOptimizer = true;
	glslang::GlslangToSpv( *program.getIntermediate( lang ), spirv, &options );

	spv::Module module;
	if ( !module.Parse( spirv.data(), spirv.size(), error ) )
		return false;
	spv::ModuleInfo info;
	info.Gather( module );
	std::vector<SignatureVariable> in, out;
	if ( !BuildSignatures( info, c.stage, in, out, error ) )
		return false;
	for ( SignatureVariable &v : in )
		inputs.push_back( std::move( v.element ) );
	for ( SignatureVariable &v : out )
		outputs.push_back( std::move( v.element ) );
	return true;
}

} // namespace d3dgl
