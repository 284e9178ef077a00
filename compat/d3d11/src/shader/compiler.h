// HLSL -> SPIR-V for the layer, and the SPIR-V passes that fit D3D programs to GL (constant-buffer
// packing and types, stage varyings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shader/blob.h"
#include "shader/translate.h"

namespace d3dgl {

// Stored code is validated once per process (the compiler's own output never); this forgets
// what was validated, so that the next parse validates again (benchmarks of the cold path).
void ForgetValidatedPrograms();

// Stage of a profile ("vs_5_0", "ps_4_0_level_9_3", ...). Profiles for stages that the feature
// level lacks (hs/ds before 5.0, hs/ds/gs on level 9) and unknown ones are refused.
bool ProfileStage( const std::string &profile, Stage &stage, std::string &error );

// Bounds on the shape of a source text that the compiler's recursion and its macro expansion
// can take on a worker thread's stack and in memory.
constexpr size_t kMaxNestingDepth = 256;				 // brackets, conditionals, unbraced statements, unary runs
constexpr size_t kMaxExpressionTerms = 1024;			 // binary operators in one statement
constexpr size_t kMaxExpandedTokens = size_t{ 1 } << 20; // tokens of the text with its macros expanded
constexpr size_t kMaxMacroDepth = 256;					 // expansions inside expansions
constexpr uint64_t kMaxUnrolledSteps = 1024;			 // steps of [unroll] loops, nested ones multiplied

// Whether the text, its macros and `defines` expanded, stays within the bounds above; else
// `messages` gets one "<sourceName>(line,column): error: ..." line. Linear in the text.
bool CheckSourceBounds( const std::string &source, const std::vector<std::pair<std::string, std::string>> &defines,
	const std::string &sourceName, std::string &messages );

// Compiles c.source for c.stage/c.profile/c.entryPoint/c.macros into c.spirv (D3D constant
// buffer packing applied). `messages` gets the warnings and errors in the form
// "<sourceName>(line,column): error: text", one per line. Thread-safe.
bool CompileHlsl( BlobContents &c, const std::string &sourceName, std::string &messages );

// The input and output signatures as the entry point declares them, inputs the code never
// reads included (the compiled program drops those).
bool DeclaredSignature(
	const BlobContents &c, std::vector<SignatureElement> &inputs, std::vector<SignatureElement> &outputs, std::string &error );

// Rewrites the Offset/ArrayStride/MatrixStride decorations of every uniform block to D3D's
// constant-buffer packing (16-byte registers, no straddling, structs and array elements on
// register boundaries, the last array element and matrix column unpadded).
bool ApplyD3DPacking( std::vector<uint32_t> &spirv, std::string &error );

// Whether every uniform block of a program is laid out as D3D packing can lay it out (what the
// GLSL translation relies on). Stored code that fails this is refused.
bool CheckD3DLayout( const std::vector<uint32_t> &spirv, std::string &error );

// Retypes the integer members of every uniform block to float and turns each read of them into
// a float read plus a bit cast, so that blocks can be emitted as a single vec4 array. Loads of
// whole structs or arrays from a block become member-wise loads.
bool RetypeUniformIntsToFloat( std::vector<uint32_t> &spirv, std::string &error );

// Widens every stage-to-stage varying (not vertex attributes, not render-target outputs) to a
// 4-component vector of its scalar type, so that stages declaring fewer components for the
// same semantic (legal in D3D) still link in GL.
bool WidenVaryings( std::vector<uint32_t> &spirv, Stage stage, std::string &error );

} // namespace d3dgl
