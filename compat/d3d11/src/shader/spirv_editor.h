// Adding types, constants and instructions to a parsed SPIR-V module, for the passes that
// retype variables (constant-buffer members, stage varyings).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shader/spirv_module.h"

namespace d3dgl::spv {

class ModuleEditor {
public:
	ModuleEditor( Module &m, ModuleInfo &info );

	const TypeInfo *Type( uint32_t id ) const;

	// Find-or-create; new declarations are placed before the first function by Rebuild.
	uint32_t Float();
	uint32_t Int();
	uint32_t Vector( uint32_t component, uint32_t n );
	uint32_t Pointer( uint32_t storage, uint32_t pointee );
	uint32_t Array( uint32_t element, uint32_t lengthId );
	uint32_t IntConstant( uint32_t value );
	uint32_t NullConstant( uint32_t type );
	uint32_t AddType( uint32_t op, const std::vector<uint32_t> &operandsAfterResult, const TypeInfo &info );
	// Length operand (a constant id) of an array type.
	uint32_t ArrayLengthId( uint32_t arrayType ) const;
	// Copies the decorations and names of `from` to `to`.
	void CopyDecorations( uint32_t from, uint32_t to );

	// Rebuilds the module: the global section without `moved` variables, then every new type and
	// constant, then the moved variables (their pointer types replaced from `newPointers`), then
	// the functions with each instruction passed through `rewrite` (which appends its result).
	using Rewrite = std::function<bool( Instruction &, std::vector<Instruction> &, std::string & )>;
	bool Rebuild(
		const std::set<uint32_t> &moved, const std::map<uint32_t, uint32_t> &newPointers, const Rewrite &rewrite, std::string &error );

	Module &module() { return m_; }
	ModuleInfo &info() { return info_; }

private:
	Module &m_;
	ModuleInfo &info_;
	uint32_t floatType_ = 0, intType_ = 0;
	std::map<std::pair<uint32_t, uint32_t>, uint32_t> vectorTypes_, pointerTypes_, arrayTypes_;
	std::map<uint32_t, uint32_t> intConstants_, nullConstants_;
	std::set<uint32_t> int32Constants_;
	std::vector<Instruction> newTypes_, newAnnotations_, newNames_;
};

bool IsAnnotation( uint32_t opcode );

} // namespace d3dgl::spv
