// A small reader/editor of SPIR-V modules: enough to read the entry point's interface, the
// decorations the HLSL front end leaves (semantics, locations, built-ins, bindings) and the
// types, and to rewrite a module instruction by instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d3dgl::spv {

// One instruction, header word included (words[0] = word count << 16 | opcode).
struct Instruction {
	std::vector<uint32_t> words;
	uint32_t Opcode() const { return words[0] & 0xffffu; }
	uint32_t Word( size_t i ) const { return i < words.size() ? words[i] : 0; }
};

// A literal string starting at word `first`; `next` gets the index of the word after it.
std::string LiteralString( const Instruction &in, size_t first, size_t *next = nullptr );
void AppendLiteralString( std::vector<uint32_t> &words, const std::string &text );
Instruction MakeInstruction( uint32_t opcode, std::vector<uint32_t> operands );

struct Module {
	uint32_t header[5] = {};
	std::vector<Instruction> insts;

	// Checks magic, sizes and instruction lengths; false with a message on anything malformed.
	bool Parse( const uint32_t *words, size_t count, std::string &error );
	std::vector<uint32_t> Serialize() const;
	uint32_t Bound() const { return header[3]; }
	uint32_t NewId() { return header[3]++; }
};

// clang-format off
struct TypeInfo {
  uint32_t op = 0;          // SpvOpTypeFloat, SpvOpTypeInt, SpvOpTypeVector, ...
  uint32_t width = 0;       // scalars
  bool isSigned = false;    // ints
  uint32_t element = 0;     // vector component, matrix column, array element, pointer pointee
  uint32_t count = 0;       // vector components, matrix columns, array length (0: unknown)
  uint32_t storage = 0;     // pointers
  std::vector<uint32_t> members;  // structs
};

// What the HLSL front end leaves in a module, gathered in one pass.
struct ModuleInfo {
  uint32_t executionModel = 0;
  uint32_t entryId = 0;
  std::vector<uint32_t> interfaceIds;  // in declaration order
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> executionModes;  // mode, literals
  std::map<uint32_t, std::string> names;
  std::map<uint32_t, std::string> semantics;  // UserSemantic strings
  std::map<uint32_t, uint32_t> locations, builtins, bindings;
  std::map<uint32_t, bool> patch, flat, blocks;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> memberOffsets;  // (struct, member) -> Offset
  std::map<uint32_t, uint32_t> arrayStrides;
  std::map<uint32_t, TypeInfo> types;
  std::map<uint32_t, uint32_t> constants;  // 32-bit integer constants: id -> value
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> variables;  // id -> (pointer type, storage)

  void Gather(const Module& module);
  // Pointee of a variable's pointer type; 0 when unknown.
  uint32_t VariableType(uint32_t varId) const;
  // Scalar type under vectors/matrices/arrays (not through structs).
  uint32_t ScalarOf(uint32_t typeId) const;
};
// clang-format on

} // namespace d3dgl::spv
