#pragma once
// The vocabulary of shader entry names: render-pass names, shader-kind names and type names,
// and the entry name "<base>_<renderer>_<pass>.<kind>" under which a shader group, and the
// renderer for the shaders it generates, find a shader in its pack.
#include <cstdint>
#include <string>

#include "vcore/vstring.h"

namespace VGE {

constexpr int32_t kShaderPassCount = 19;    // render passes 0-18
constexpr int32_t kShaderKindCount = 5;     // vertex, hull, domain, geometry, fragment

VString						GetShaderPassName( int32_t pass );     // "mesh" for passes without a name of their own
VString						GetShaderKindName( int32_t kind );     // "vs" for unknown kinds
VString						GetShaderTypeName( int32_t code );     // "NONE" for unknown codes
VString						FormatShaderFileName( const VString &baseName, const VString &rendererName, int32_t pass, int32_t kind );
// The same in two steps, for callers that name many entries of one base and renderer: the
// UTF-8 prefix "<base>_<renderer>_", then each pass and kind.
std::string					MakeShaderFilePrefix( const VString &baseName, const VString &rendererName );
VString						FormatShaderFileName( const std::string &prefix, int32_t pass, int32_t kind );
VString						ParseShaderFileName( const VString &name ); // the base name of an entry name

} // namespace VGE
