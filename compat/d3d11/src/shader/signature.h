// Input and output signatures read from a module's entry-point interface.
#pragma once

#include <string>
#include <vector>

#include "shader/spirv_module.h"
#include "shader/translate.h"

namespace d3dgl {

// One element per interface variable, in declaration order, with the SPIR-V id of the
// variable. Locations are left at -1 (the translator assigns them).
struct SignatureVariable {
	uint32_t id = 0;
	SignatureElement element;
};

bool BuildSignatures( const spv::ModuleInfo &info, Stage stage, std::vector<SignatureVariable> &inputs,
	std::vector<SignatureVariable> &outputs, std::string &error );

// "TEXCOORD12" -> ("TEXCOORD", 12); "NORMAL" -> ("NORMAL", 0).
void SplitSemantic( const std::string &semantic, std::string &name, uint32_t &index );

} // namespace d3dgl
