/*
 * Splits a stream of SPIR-V words into instructions, joins them back, and collects the entry
 * point, decorations, types and integer constants into maps keyed by id. Module::Parse fills the
 * instruction list that ModuleInfo::Gather walks, and the type queries then read only the gathered
 * maps. Gather depends on declarations preceding their uses, as when an array looks up its length
 * constant. Parse checks instruction lengths but not operand counts; Instruction::Word yields 0
 * past the end.
 */
#include "shader/spirv_module.h"

#include <algorithm>

#include <spirv.h>

namespace d3dgl::spv {

// Characters are packed four to a word, lowest byte first. "main" at word 3 fills that word, the
// zero in word 4 ends it, and `next` becomes 5. Without a terminator the string runs to the end of
// the instruction and `next` is the word count.
std::string LiteralString( const Instruction &in, size_t first, size_t *next ) {
	std::string out;
	size_t i = first;
	for ( ; i < in.words.size(); ++i ) {
		uint32_t w = in.words[i];
		bool ended = false;
		for ( int b = 0; b < 4; ++b ) {
			char c = static_cast<char>( ( w >> ( 8 * b ) ) & 0xffu );
			if ( c == '\0' ) {
				ended = true;
				break;
			}
			out.push_back( c );
		}
		if ( ended ) {
			++i;
			break;
		}
	}
	if ( next )
		*next = i;
	return out;
}

void AppendLiteralString( std::vector<uint32_t> &words, const std::string &text ) {
	// Counting the terminator gives "main" (5 bytes) a second, all-zero word, while "abc" (4
	// bytes) fits in one.
	size_t n = text.size() + 1; // with the terminating zero
	for ( size_t i = 0; i < n; i += 4 ) {
		uint32_t w = 0;
		for ( size_t b = 0; b < 4 && i + b < text.size(); ++b )
			w |= static_cast<uint32_t>( static_cast<unsigned char>( text[i + b] ) ) << ( 8 * b );
		words.push_back( w );
	}
}

// The word count includes the header, so three operands give 4 << 16 | opcode. The count has 16
// bits, which limits operands to 65534.
Instruction MakeInstruction( uint32_t opcode, std::vector<uint32_t> operands ) {
	Instruction in;
	in.words.reserve( operands.size() + 1 );
	in.words.push_back( static_cast<uint32_t>( operands.size() + 1 ) << 16 | opcode );
	in.words.insert( in.words.end(), operands.begin(), operands.end() );
	return in;
}

bool Module::Parse( const uint32_t *words, size_t count, std::string &error ) {
	insts.clear();
	if ( !words || count < 5 ) {
		error = "SPIR-V module is shorter than its header";
		return false;
	}
	if ( words[0] != SpvMagicNumber ) {
		error = "SPIR-V module has a wrong magic number";
		return false;
	}
	for ( int i = 0; i < 5; ++i )
		header[i] = words[i];
	// The bound is one above the highest id in use, and NewId hands it out and increments it, so a
	// wrong bound would produce clashing ids.
	if ( header[3] == 0 || header[3] > ( 1u << 22 ) ) {
		error = "SPIR-V module has an absurd id bound";
		return false;
	}
	size_t pos = 5;
	while ( pos < count ) {
		uint32_t wc = words[pos] >> 16;
		// A zero length would keep `pos` in place forever, and a length past the end would read
		// beyond the input.
		if ( wc == 0 || pos + wc > count ) {
			error = "SPIR-V module has a truncated instruction";
			insts.clear();
			return false;
		}
		Instruction in;
		in.words.assign( words + pos, words + pos + wc );
		insts.push_back( std::move( in ) );
		pos += wc;
	}
	return true;
}

std::vector<uint32_t> Module::Serialize() const {
	std::vector<uint32_t> out( header, header + 5 );
	for ( const Instruction &in : insts )
		out.insert( out.end(), in.words.begin(), in.words.end() );
	return out;
}

// Results are added to whatever the maps already hold, so start from a fresh ModuleInfo for each
// module.
void ModuleInfo::Gather( const Module &module ) {
	for ( const Instruction &in : module.insts ) {
		switch ( in.Opcode() ) {
		case SpvOpEntryPoint: {
			if ( entryId != 0 )
				break; // the HLSL front end makes exactly one
			executionModel = in.Word( 1 );
			entryId = in.Word( 2 );
			// The entry point's name has variable length, so the interface ids start wherever the
			// string ends.
			size_t next = 0;
			LiteralString( in, 3, &next );
			interfaceIds.assign( in.words.begin() + static_cast<std::ptrdiff_t>( std::min( next, in.words.size() ) ), in.words.end() );
			break;
		}
		case SpvOpExecutionMode:
			if ( in.Word( 1 ) == entryId || entryId == 0 )
				executionModes.emplace_back(
					in.Word( 2 ), std::vector<uint32_t>( in.words.begin() + std::min<size_t>( 3, in.words.size() ), in.words.end() ) );
			break;
		case SpvOpName:
			names[in.Word( 1 )] = LiteralString( in, 2 );
			break;
		case SpvOpDecorate:
			switch ( in.Word( 2 ) ) {
			case SpvDecorationLocation:
				locations[in.Word( 1 )] = in.Word( 3 );
				break;
			case SpvDecorationBuiltIn:
				builtins[in.Word( 1 )] = in.Word( 3 );
				break;
			case SpvDecorationBinding:
				bindings[in.Word( 1 )] = in.Word( 3 );
				break;
			case SpvDecorationPatch:
				patch[in.Word( 1 )] = true;
				break;
			case SpvDecorationFlat:
				flat[in.Word( 1 )] = true;
				break;
			case SpvDecorationBlock:
				blocks[in.Word( 1 )] = true;
				break;
			case SpvDecorationArrayStride:
				arrayStrides[in.Word( 1 )] = in.Word( 3 );
				break;
			default:
				break;
			}
			break;
		case SpvOpMemberDecorate:
			if ( in.Word( 3 ) == SpvDecorationOffset )
				memberOffsets[{ in.Word( 1 ), in.Word( 2 ) }] = in.Word( 4 );
			break;
		case SpvOpDecorateString:
			if ( in.Word( 2 ) == SpvDecorationUserSemantic )
				semantics[in.Word( 1 )] = LiteralString( in, 3 );
			break;
		case SpvOpTypeBool:
			types[in.Word( 1 )].op = SpvOpTypeBool;
			break;
		case SpvOpTypeFloat: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = SpvOpTypeFloat;
			t.width = in.Word( 2 );
			break;
		}
		case SpvOpTypeInt: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = SpvOpTypeInt;
			t.width = in.Word( 2 );
			t.isSigned = in.Word( 3 ) != 0;
			break;
		}
		case SpvOpTypeVector:
		case SpvOpTypeMatrix: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = in.Opcode();
			t.element = in.Word( 2 );
			t.count = in.Word( 3 );
			break;
		}
		case SpvOpTypeArray: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = SpvOpTypeArray;
			t.element = in.Word( 2 );
			// Only plain OpConstant lengths are recorded, so an array sized by a specialization
			// constant gets count 0.
			auto c = constants.find( in.Word( 3 ) );
			t.count = c == constants.end() ? 0 : c->second;
			break;
		}
		case SpvOpTypeRuntimeArray: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = SpvOpTypeRuntimeArray;
			t.element = in.Word( 2 );
			break;
		}
		case SpvOpTypeStruct: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = SpvOpTypeStruct;
			t.members.assign( in.words.begin() + 2, in.words.end() );
			break;
		}
		case SpvOpTypePointer: {
			TypeInfo &t = types[in.Word( 1 )];
			t.op = SpvOpTypePointer;
			t.storage = in.Word( 2 );
			t.element = in.Word( 3 );
			break;
		}
		case SpvOpTypeImage:
		case SpvOpTypeSampler:
		case SpvOpTypeSampledImage:
			types[in.Word( 1 )].op = in.Opcode();
			break;
		case SpvOpConstant: {
			auto t = types.find( in.Word( 1 ) );
			// Float constants are skipped. For integers wider than 32 bits only the low word is
			// kept.
			if ( t != types.end() && t->second.op == SpvOpTypeInt && in.words.size() >= 4 )
				constants[in.Word( 2 )] = in.Word( 3 );
			break;
		}
		case SpvOpVariable:
			variables[in.Word( 2 )] = { in.Word( 1 ), in.Word( 3 ) };
			break;
		default:
			break;
		}
	}
}

// Id 0 is never valid in SPIR-V, so it can stand for an unknown variable or a type that is not a
// pointer.
uint32_t ModuleInfo::VariableType( uint32_t varId ) const {
	auto v = variables.find( varId );
	if ( v == variables.end() )
		return 0;
	auto p = types.find( v->second.first );
	if ( p == types.end() || p->second.op != SpvOpTypePointer )
		return 0;
	return p->second.element;
}

// An array of float4x4 goes array, matrix, vector, float. A struct ends the walk and its own id is
// returned. The depth limit makes a malformed type that contains itself return 0 instead of
// looping.
uint32_t ModuleInfo::ScalarOf( uint32_t typeId ) const {
	for ( int depth = 0; depth < 16; ++depth ) {
		auto t = types.find( typeId );
		if ( t == types.end() )
			return 0;
		switch ( t->second.op ) {
		case SpvOpTypeVector:
		case SpvOpTypeMatrix:
		case SpvOpTypeArray:
		case SpvOpTypeRuntimeArray:
			typeId = t->second.element;
			break;
		default:
			return typeId;
		}
	}
	return 0;
}

} // namespace d3dgl::spv
