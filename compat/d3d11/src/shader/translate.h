// Internal interface between the shader compiler half of the layer (HLSL -> our blob -> GLSL)
// and the runtime half (Create*Shader, input layouts, program linking, draws).
//
// Everything here is thread-safe: compile and reflect run on worker threads, translation on the
// main thread. Nothing here touches GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dgl {

// Pipeline stage; the value is k in the binding formulas below.
enum class Stage : uint32_t {
	Vertex = 0,
	Hull = 1,
	Domain = 2,
	Geometry = 3,
	Pixel = 4
};
constexpr uint32_t kStageCount = 5;

// Constant buffers: register bS of stage k is GL uniform-buffer binding k * 6 + S. Only b0-b5
// exist per stage; a shader that declares a higher register is refused at translation.
constexpr uint32_t kCBufferSlotsPerStage = 6;
constexpr uint32_t CBufferGlBinding( Stage stage, uint32_t slot ) {
	return static_cast<uint32_t>( stage ) * kCBufferSlotsPerStage + slot;
}

// Textures and samplers: every (tN, sM) pair a shader uses is one combined sampler on texture
// unit StageUnitBase(stage) + N * 4 + M, with M = 3 for a texture read without a sampler
// (Load, GetDimensions). Sampler registers s0-s2 are supported; textures t0-t12 on the pixel,
// hull and domain stages, t0-t3 on the vertex and geometry stages. The ranges never overlap and
// all units stay below 188 (GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS is 192 on Mesa). A shader outside
// these ranges is refused at translation.
constexpr uint32_t kUnitsPerTexture = 4;
// clang-format off
constexpr int kNoSamplerSlot = 3;  // the unit offset used by Load
// clang-format on
constexpr uint32_t kMaxSamplerSlot = 2;
constexpr uint32_t StageUnitBase( Stage stage ) {
	switch ( stage ) {
	case Stage::Pixel:
		return 0;
	case Stage::Hull:
		return 52;
	case Stage::Domain:
		return 104;
	case Stage::Vertex:
		return 156;
	case Stage::Geometry:
		return 172;
	}
	return 0;
}
constexpr uint32_t StageTextureSlots( Stage stage ) {
	return ( stage == Stage::Vertex || stage == Stage::Geometry ) ? 4u : 13u;
}
constexpr uint32_t TextureUnit( Stage stage, uint32_t texSlot, int samplerSlot ) {
	return StageUnitBase( stage ) + texSlot * kUnitsPerTexture + static_cast<uint32_t>( samplerSlot < 0 ? kNoSamplerSlot : samplerSlot );
}

// Vertex inputs get fixed attribute locations by semantic: VERTEX 0, NORMAL 1, TVERTEX 2,
// CVERTEX 3, TANGENT 4, BINORMAL 5, BONE_INDICE 6, BONE_WEIGHT 7 (semantic index 0). Any other
// vertex-input semantic gets a location from 8 upwards out of a process-wide table (the same
// semantic always gets the same location in one process). `count` consecutive indices (a
// matrix input takes one per row, as the input layout's elements do) get consecutive
// locations. Returns -1 when the table is full (GL has 16 attributes). The name is compared as
// the compiler reports it (upper case).
int VertexAttribLocation( const std::string &semanticName, uint32_t semanticIndex, uint32_t count = 1 );

// Stage-to-stage varyings: one process-wide table from (semantic name, index) to a location,
// so that any vertex shader links with any pixel shader without rewriting. `count` consecutive
// indices (a matrix or an array takes one per row/element, as in D3D) get consecutive
// locations. Returns -1 when the semantics cannot get consecutive locations or the table is
// beyond the location limit.
int VaryingLocation( const std::string &semanticName, uint32_t semanticIndex, uint32_t count = 1 );
constexpr uint32_t kMaxVaryingLocations = 32;

// One element of an input or output signature, in D3D's terms plus the GL location.
// clang-format off
struct SignatureElement {
  std::string semanticName;    // upper case, without the trailing index ("TEXCOORD", "SV_POSITION")
  uint32_t semanticIndex = 0;  // trailing digits of the semantic (0 when there are none)
  uint32_t systemValue = 0;    // D3D_NAME value: 0 for user semantics, e.g. 6 for SV_VertexID
  bool builtin = false;        // a GL built-in variable (gl_VertexID, gl_Position, ...): no location
  int location = -1;           // GL location (attribute, varying or fragment output); -1 for built-ins
  uint32_t registerIndex = 0;  // D3D register: position in the signature
  uint32_t mask = 0;           // components: 0x1 scalar, 0x3 two, 0x7 three, 0xF four
  uint32_t componentType = 0;  // D3D_REGISTER_COMPONENT_TYPE: 1 uint, 2 int, 3 float
  uint32_t rows = 1;           // locations taken (a float4x4 varying takes 4)
  bool patchConstant = false;  // a per-patch value of a hull/domain shader
};

struct CBufferBinding {
  std::string name;      // the cbuffer's name in HLSL
  uint32_t slot = 0;     // register bN
  uint32_t glBinding = 0;  // CBufferGlBinding(stage, slot)
  uint32_t size = 0;     // D3D size in bytes (a multiple of 16)
  bool flattened = false;  // emitted as a std140 vec4 array (layout GLSL cannot express)
};

struct SamplerBinding {
  std::string glName;    // the combined sampler's name in the GLSL ("t3_s1", "t0_load")
  int texSlot = 0;       // register tN
  int samplerSlot = -1;  // register sM; -1 when the texture is read without a sampler
  uint32_t unit = 0;     // TextureUnit(stage, texSlot, samplerSlot)
  bool multisampled = false;  // Texture2DMS
};

// Tessellation modes as a hull shader declares them; a domain shader must run with its hull
// shader's modes (GL takes them from the evaluation stage, D3D from the hull shader).
struct TessellationModes {
  enum class Domain : uint8_t { None, Triangles, Quads, Isolines } domain = Domain::None;
  enum class Spacing : uint8_t { Equal, FractionalEven, FractionalOdd } spacing = Spacing::Equal;
  bool clockwise = false;     // D3D "triangle_cw" (emitted as GL's "ccw", see DomainGlslForHull)
  bool pointMode = false;     // D3D "point"
  uint32_t outputControlPoints = 0;
};

struct TranslatedShader {
  Stage stage = Stage::Vertex;
  // GLSL 450 core source, ready for glShaderSource. Constant buffers are named
  // "cb<slot>_<stage>_<name>" (block names must differ between the stages of a program), user
  // varyings are 4-component vectors of their scalar type, SV_Position.w in a pixel shader is
  // the clip-space w as in D3D.
  std::string glsl;
  std::vector<SignatureElement> inputs, outputs;  // the variables the GLSL declares, with locations
  std::vector<CBufferBinding> cbuffers;
  std::vector<SamplerBinding> samplers;
  TessellationModes tess;  // hull: the declared modes; domain: the modes its GLSL was emitted with
  uint32_t inputControlPoints = 0;  // hull: patch size read per invocation
};

// Contents of a blob in our format.
struct ParsedBlob {
  Stage stage = Stage::Vertex;
  std::string profile;  // "vs_5_0", "ps_4_0_level_9_3", ...
  std::vector<std::pair<std::string, std::string>> macros;
  std::string source;  // the HLSL text the blob was compiled from
  std::vector<uint32_t> spirv;
  // The signatures as declared, inputs the program never reads included (what D3D reflects).
  std::vector<SignatureElement> declaredInputs, declaredOutputs;
  bool recompiled = false;  // the blob had an older format version and was rebuilt from its source
};
// clang-format on

// Reads our blob format. A blob of an older format version is compiled again from its embedded
// source. DXBC, anything else that is not ours, damaged code (checksum, SPIR-V validation,
// constant-buffer layout) is refused with a message in `error`.
bool ParseBlob( const void *code, size_t size, ParsedBlob &out, std::string &error );

// Input and output signatures of a blob as declared (D3DReflect's view: declaration order,
// unread inputs included; locations are not set). Names are upper case here; D3DReflect
// reports them as the source spells them.
bool ReflectBlob(
	const void *code, size_t size, std::vector<SignatureElement> &inputs, std::vector<SignatureElement> &outputs, std::string &error );

// Turns a blob into GLSL 450 with the bindings above. For a domain shader, `hullForDomain`
// gives the modes of the hull shader it will run with (without it, the GLSL uses GL's defaults
// until DomainGlslForHull supplies them).
bool TranslateToGlsl(
	const void *code, size_t size, TranslatedShader &out, std::string &error, const TranslatedShader *hullForDomain = nullptr );

// The domain shader's GLSL rewritten for the modes of a hull shader: use at program-link time,
// when the hull/domain pair is known. Cheap (a text edit of one layout line).
std::string DomainGlslForHull( const TranslatedShader &domain, const TessellationModes &hullModes );

} // namespace d3dgl
