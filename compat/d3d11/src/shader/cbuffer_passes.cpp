// SPIR-V passes over constant buffers (uniform blocks):
//  * ApplyD3DPacking: the HLSL front end gets member offsets right but sizes structs and pads
//    arrays and matrices the std140 way, which moves every member after a struct, an array or
//    a matrix away from where D3D puts it. The pass recomputes all offsets and strides.
//  * RetypeUniformIntsToFloat: lets a block be emitted as one vec4 array (the only form GLSL
//    can express for every D3D layout) by turning its integer members into floats that are bit
//    cast back after each read.
#define SPV_ENABLE_UTILITY_CODE
#include <spirv.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "shader/compiler.h"
#include "shader/spirv_editor.h"
#include "shader/spirv_module.h"

namespace d3dgl {
namespace {

using spv::Instruction;
using spv::IsAnnotation;
using spv::MakeInstruction;
using spv::Module;
using spv::ModuleInfo;
using spv::TypeInfo;

// Rounds up to the next 16-byte register: 20 becomes 32, while 16 stays 16.
constexpr uint32_t RoundUp16( uint32_t v ) {
	return ( v + 15u ) & ~15u;
}

// Uniform-block variables (Uniform storage, pointee decorated Block) and their struct types.
std::vector<uint32_t> BlockVariables( const Module &m, const ModuleInfo &info ) {
	// Block is also used on structs in other storage classes, so the decorated structs are
	// collected first and then matched against variables in Uniform storage only.
	std::set<uint32_t> blockStructs;
	for ( const Instruction &in : m.insts )
		if ( in.Opcode() == SpvOpDecorate && in.Word( 2 ) == SpvDecorationBlock )
			blockStructs.insert( in.Word( 1 ) );
	std::vector<uint32_t> vars;
	for ( const auto &[id, v] : info.variables ) {
		if ( v.second != SpvStorageClassUniform )
			continue;
		if ( blockStructs.count( info.VariableType( id ) ) )
			vars.push_back( id );
	}
	return vars;
}

// ---------------------------------------------------------------------------------------------
// D3D packing
// ---------------------------------------------------------------------------------------------
class Packer {
public:
	// Records where each layout decoration sits in the instruction list, so that the setters can
	// patch its literal in place. LayoutStruct is then called for each block, and Finish once at
	// the end adds the offsets that had no decoration to patch.
	Packer( Module &m, const ModuleInfo &info ) : m_( m ), info_( info ) {
		for ( size_t i = 0; i < m.insts.size(); ++i ) {
			const Instruction &in = m.insts[i];
			if ( in.Opcode() == SpvOpMemberDecorate ) {
				uint32_t key = in.Word( 3 );
				if ( key == SpvDecorationOffset )
					offsetInst_[{ in.Word( 1 ), in.Word( 2 ) }] = i;
				if ( key == SpvDecorationMatrixStride )
					matrixStrideInst_[{ in.Word( 1 ), in.Word( 2 ) }] = i;
				if ( key == SpvDecorationRowMajor )
					rowMajor_.insert( { in.Word( 1 ), in.Word( 2 ) } );
			} else if ( in.Opcode() == SpvOpDecorate && in.Word( 2 ) == SpvDecorationArrayStride ) {
				arrayStrideInst_[in.Word( 1 )] = i;
			}
		}
	}

	// Lays out a struct; returns its D3D size (a multiple of 16).
	bool LayoutStruct( uint32_t structId, uint32_t &size, std::string &error, int depth = 0 ) {
		// A struct shared by several blocks or members is laid out once; later uses take the
		// stored size.
		auto done = structSize_.find( structId );
		if ( done != structSize_.end() ) {
			size = done->second;
			return true;
		}
		// Bounds the recursion between LayoutStruct and Measure, so a type that contains itself
		// ends in an error.
		if ( depth > 32 ) {
			error = "constant buffer nests structures too deeply";
			return false;
		}
		const TypeInfo *st = Type( structId );
		if ( !st || st->op != SpvOpTypeStruct ) {
			error = "constant buffer has a malformed structure";
			return false;
		}
		uint32_t offset = 0;
		for ( uint32_t i = 0; i < st->members.size(); ++i ) {
			Extent e;
			if ( !Measure( st->members[i], rowMajor_.count( { structId, i } ) != 0, e, error, depth ) )
				return false;
			// A member moves to the next register if it must start one or would cross a boundary.
			// After a float3 (12 bytes), a float2 would end at 20 and goes to 16; after a float, a
			// float3 ends exactly at 16 and stays at 4.
			if ( e.startsRegister || ( offset % 16 ) + e.size > 16 )
				offset = RoundUp16( offset );
			SetOffset( structId, i, offset );
			if ( e.isMatrix )
				SetMatrixStride( structId, i );
			offset += e.size;
		}
		// The rounded size is what an enclosing struct or array sees, so the member after a nested
		// struct starts on a new register.
		size = RoundUp16( offset );
		structSize_[structId] = size;
		return true;
	}

	// Call it after all LayoutStruct calls and before the module is serialised. The insertion
	// point is recomputed each time, so each new decoration lands behind the previous one and
	// still inside the annotation section.
	void Finish() {
		for ( auto &[key, value] : newMemberDecorations_ )
			m_.insts.insert( m_.insts.begin() + static_cast<std::ptrdiff_t>( AnnotationEnd() ),
				MakeInstruction( SpvOpMemberDecorate, { key.first, key.second, value.first, value.second } ) );
	}

private:
	// What LayoutStruct needs to place one member. `size` is not rounded up, so that a small
	// member can follow in the rest of the last register.
	struct Extent {
		uint32_t size = 0;
		bool startsRegister = false;
		bool isMatrix = false;
	};

	const TypeInfo *Type( uint32_t id ) const {
		auto t = info_.types.find( id );
		return t == info_.types.end() ? nullptr : &t->second;
	}

	// Computes a member's extent and, on the way down, sets the strides of arrays and lays out
	// nested structs. `rowMajor` comes from the struct member, because SPIR-V puts that decoration
	// on the member and not on the matrix type.
	bool Measure( uint32_t typeId, bool rowMajor, Extent &e, std::string &error, int depth ) {
		const TypeInfo *t = Type( typeId );
		if ( !t ) {
			error = "constant buffer member has an unknown type";
			return false;
		}
		switch ( t->op ) {
		case SpvOpTypeFloat:
		case SpvOpTypeInt:
			// Types narrower than 32 bits still take a full 4-byte component.
			e.size = std::max( 4u, t->width / 8 );
			return true;
		case SpvOpTypeBool:
			e.size = 4;
			return true;
		case SpvOpTypeVector: {
			const TypeInfo *c = Type( t->element );
			e.size = t->count * std::max( 4u, c ? c->width / 8 : 4u );
			return true;
		}
		case SpvOpTypeMatrix: {
			// Column-major storage keeps each SPIR-V column in a register, row-major each row.
			const TypeInfo *col = Type( t->element );
			uint32_t rows = col ? col->count : 4;
			// With 4 columns of 3 rows, column-major storage uses 4 registers of 3 components, 16
			// * 3 + 12 = 60 bytes, so a float can follow at 60. Row-major uses 3 registers of 4
			// components, 48 bytes.
			uint32_t regs = rowMajor ? rows : t->count;
			uint32_t comps = rowMajor ? t->count : rows;
			e.size = 16 * ( regs - 1 ) + 4 * comps;
			e.startsRegister = true;
			e.isMatrix = true;
			return true;
		}
		case SpvOpTypeArray: {
			if ( t->count == 0 ) {
				error = "constant buffer array has no constant length";
				return false;
			}
			Extent el;
			if ( !Measure( t->element, rowMajor, el, error, depth + 1 ) )
				return false;
			uint32_t stride = RoundUp16( el.size );
			SetArrayStride( typeId, stride );
			// The last element is not padded to the stride. A float[3] has stride 16 and size 16 *
			// 2 + 4 = 36, so a following float goes to offset 36.
			e.size = stride * ( t->count - 1 ) + el.size;
			e.startsRegister = true;
			// Passed up through arrays because the matrix stride is also a decoration of the
			// struct member, even for an array of matrices.
			e.isMatrix = el.isMatrix;
			return true;
		}
		case SpvOpTypeStruct: {
			uint32_t size = 0;
			if ( !LayoutStruct( typeId, size, error, depth + 1 ) )
				return false;
			e.size = size;
			e.startsRegister = true;
			return true;
		}
		default:
			error = "constant buffer member has a type with no constant-buffer layout";
			return false;
		}
	}

	void SetOffset( uint32_t structId, uint32_t member, uint32_t offset ) {
		auto it = offsetInst_.find( { structId, member } );
		// Words 1 to 3 of OpMemberDecorate are the struct, the member and the decoration, so the
		// literal is word 4. OpDecorate has no member word, which puts an array's stride in word
		// 3.
		if ( it != offsetInst_.end() )
			m_.insts[it->second].words[4] = offset;
		else
			newMemberDecorations_[{ structId, member }] = { SpvDecorationOffset, offset };
	}
	void SetMatrixStride( uint32_t structId, uint32_t member ) {
		auto it = matrixStrideInst_.find( { structId, member } );
		if ( it != matrixStrideInst_.end() )
			m_.insts[it->second].words[4] = 16;
	}
	void SetArrayStride( uint32_t arrayId, uint32_t stride ) {
		auto it = arrayStrideInst_.find( arrayId );
		if ( it != arrayStrideInst_.end() )
			m_.insts[it->second].words[3] = stride;
	}
	size_t AnnotationEnd() const {
		size_t end = 0;
		for ( size_t i = 0; i < m_.insts.size(); ++i )
			if ( IsAnnotation( m_.insts[i].Opcode() ) )
				end = i + 1;
		return end;
	}

	Module &m_;
	const ModuleInfo &info_;
	// Keyed by struct id and member index; the values are positions in m_.insts. They hold during
	// layout because nothing is inserted before Finish.
	std::map<std::pair<uint32_t, uint32_t>, size_t> offsetInst_, matrixStrideInst_;
	std::map<uint32_t, size_t> arrayStrideInst_;
	std::set<std::pair<uint32_t, uint32_t>> rowMajor_;
	std::map<uint32_t, uint32_t> structSize_;
	// Maps struct and member to a decoration and its literal, held back until Finish so that the
	// positions above stay correct.
	std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> newMemberDecorations_;
};

// ---------------------------------------------------------------------------------------------
// Integer members to float
// ---------------------------------------------------------------------------------------------
class Retyper {
public:
	// Works in two stages: Retype builds float-only types for the blocks, then RewriteInFunction
	// follows pointers into them through the function bodies and converts each read back to the
	// type the shader expects.
	explicit Retyper( spv::ModuleEditor &editor ) : ed_( editor ) {}

	bool Run( std::string &error ) {
		std::vector<uint32_t> blockVars = BlockVariables( ed_.module(), ed_.info() );
		if ( blockVars.empty() )
			return true;
		std::map<uint32_t, uint32_t> newPointers;
		for ( uint32_t var : blockVars ) {
			uint32_t pointee = ed_.info().VariableType( var );
			uint32_t retyped = Retype( pointee, error );
			if ( !retyped )
				return false;
			// Blocks without integers are tracked as well, so the refusal of stores and of passing
			// by reference applies to them too. Only blocks whose type changed get a new pointer
			// type.
			tracked_[var] = retyped;
			if ( retyped != pointee )
				newPointers[var] = ed_.Pointer( SpvStorageClassUniform, retyped );
		}
		std::set<uint32_t> moved( blockVars.begin(), blockVars.end() );
		return ed_.Rebuild(
			moved, newPointers,
			[this]( Instruction &in, std::vector<Instruction> &out, std::string &e ) { return RewriteInFunction( in, out, e ); }, error );
	}

private:
	const TypeInfo *Type( uint32_t id ) const { return ed_.Type( id ); }

	// The float-only counterpart of a block type (the same id when it has no integers).
	uint32_t Retype( uint32_t typeId, std::string &error, int depth = 0 ) {
		// Reusing earlier results gives a struct that occurs in several places one counterpart. An
		// id of 0, which SPIR-V never assigns, signals failure.
		auto done = retyped_.find( typeId );
		if ( done != retyped_.end() )
			return done->second;
		const TypeInfo *t = Type( typeId );
		if ( !t || depth > 32 ) {
			error = "constant buffer has a malformed type";
			return 0;
		}
		uint32_t result = typeId;
		switch ( t->op ) {
		case SpvOpTypeFloat:
		case SpvOpTypeMatrix:
			break;
		case SpvOpTypeInt:
			// OpBitcast to a 32-bit float needs a source of the same width.
			if ( t->width != 32 ) {
				error = "constant buffer has a non-32-bit integer";
				return 0;
			}
			result = ed_.Float();
			break;
		case SpvOpTypeVector: {
			const TypeInfo *c = Type( t->element );
			if ( c && c->op == SpvOpTypeInt )
				result = ed_.Vector( ed_.Float(), t->count );
			break;
		}
		case SpvOpTypeArray: {
			uint32_t el = Retype( t->element, error, depth + 1 );
			if ( !el )
				return 0;
			if ( el != t->element ) {
				TypeInfo nt = *t;
				nt.element = el;
				// A new type of its own: it carries the block's array stride.
				result = ed_.AddType( SpvOpTypeArray, { el, ed_.ArrayLengthId( typeId ) }, nt );
				ed_.CopyDecorations( typeId, result );
			}
			break;
		}
		case SpvOpTypeStruct: {
			std::vector<uint32_t> members;
			bool changed = false;
			// Loops over a copy of the member list, since the recursive call can add types to the
			// module's tables.
			for ( uint32_t mt : std::vector<uint32_t>( t->members ) ) {
				uint32_t r = Retype( mt, error, depth + 1 );
				if ( !r )
					return 0;
				changed = changed || r != mt;
				members.push_back( r );
			}
			if ( changed ) {
				TypeInfo nt;
				nt.op = SpvOpTypeStruct;
				nt.members = members;
				result = ed_.AddType( SpvOpTypeStruct, members, nt );
				// Members keep their number and order, so decorations that name a member by index
				// still fit the new struct.
				ed_.CopyDecorations( typeId, result );
			}
			break;
		}
		default:
			error = "constant buffer has a member of a type that cannot be stored as floats";
			return 0;
		}
		retyped_[typeId] = result;
		return result;
	}

	// Loads `oldType` from a pointer to its float counterpart `newType`, member by member for
	// aggregates, bit casting integer leaves back. Returns the id holding the old-typed value.
	uint32_t ConvertLoad( uint32_t ptr, uint32_t oldType, uint32_t newType, uint32_t resultId, std::vector<Instruction> &out,
		std::string &error, int depth = 0 ) {
		const TypeInfo *ot = Type( oldType );
		const TypeInfo *nt = Type( newType );
		if ( !ot || !nt || depth > 32 ) {
			error = "constant-buffer read of an unknown type";
			return 0;
		}
		if ( ot->op == SpvOpTypeStruct || ot->op == SpvOpTypeArray ) {
			size_t n = ot->op == SpvOpTypeStruct ? ot->members.size() : ot->count;
			// Also catches an array whose length is not known, which could not be read element by
			// element.
			if ( n == 0 || ( ot->op == SpvOpTypeStruct && nt->members.size() != n ) ) {
				error = "constant-buffer read of a malformed aggregate";
				return 0;
			}
			std::vector<uint32_t> parts;
			// For a struct of a float3 and an int, this emits an access chain and a load for the
			// float3, then an access chain, a float load and a bit cast for the int. The composite
			// built at the end joins the two.
			for ( uint32_t i = 0; i < n; ++i ) {
				uint32_t oldMember = ot->op == SpvOpTypeStruct ? ot->members[i] : ot->element;
				uint32_t newMember = ot->op == SpvOpTypeStruct ? nt->members[i] : nt->element;
				uint32_t ac = ed_.module().NewId();
				out.push_back( MakeInstruction(
					SpvOpAccessChain, { ed_.Pointer( SpvStorageClassUniform, newMember ), ac, ptr, ed_.IntConstant( i ) } ) );
				uint32_t v = ConvertLoad( ac, oldMember, newMember, ed_.module().NewId(), out, error, depth + 1 );
				if ( !v )
					return 0;
				parts.push_back( v );
			}
			// The composite takes the id of the original load, so later uses of that value need no
			// change.
			std::vector<uint32_t> ops{ oldType, resultId };
			ops.insert( ops.end(), parts.begin(), parts.end() );
			out.push_back( MakeInstruction( SpvOpCompositeConstruct, ops ) );
			return resultId;
		}
		if ( oldType == newType ) {
			out.push_back( MakeInstruction( SpvOpLoad, { oldType, resultId, ptr } ) );
			return resultId;
		}
		// The float value gets a temporary id, and the bit cast takes over the expected one.
		uint32_t tmp = ed_.module().NewId();
		out.push_back( MakeInstruction( SpvOpLoad, { newType, tmp, ptr } ) );
		out.push_back( MakeInstruction( SpvOpBitcast, { oldType, resultId, tmp } ) );
		return resultId;
	}

	// Pointee of an access chain from a tracked pointer, walking the float types.
	uint32_t Walk( uint32_t type, const Instruction &in, size_t firstIndex, std::string &error ) {
		for ( size_t i = firstIndex; i < in.words.size(); ++i ) {
			const TypeInfo *t = Type( type );
			if ( !t )
				break;
			if ( t->op == SpvOpTypeStruct ) {
				// Struct members differ in type, so the index must be a known constant to tell
				// which one is reached. The elements of an array, vector or matrix share one type,
				// so any index will do there.
				auto c = ed_.info().constants.find( in.words[i] );
				if ( c == ed_.info().constants.end() || c->second >= t->members.size() ) {
					error = "constant-buffer access with a non-constant member index";
					return 0;
				}
				type = t->members[c->second];
			} else if ( t->op == SpvOpTypeArray || t->op == SpvOpTypeVector || t->op == SpvOpTypeMatrix ) {
				type = t->element;
			} else {
				error = "constant-buffer access goes below a scalar";
				return 0;
			}
		}
		return type;
	}

	// Cases that `break` go on to the end, where the instruction is recorded and emitted; cases
	// that return true have already emitted their replacement. This relies on SPIR-V placing a
	// dominating definition ahead of its uses, so that a base pointer is already in tracked_ when
	// it is used.
	bool RewriteInFunction( Instruction &in, std::vector<Instruction> &out, std::string &error ) {
		uint32_t op = in.Opcode();
		switch ( op ) {
		case SpvOpAccessChain:
		case SpvOpInBoundsAccessChain: {
			auto base = tracked_.find( in.Word( 3 ) );
			if ( base == tracked_.end() )
				break;
			// Word 1 is the result type, 2 the result id and 3 the base, so the indices start at
			// word 4.
			uint32_t pointee = Walk( base->second, in, 4, error );
			if ( !pointee )
				return false;
			tracked_[in.Word( 2 )] = pointee;
			in.words[1] = ed_.Pointer( SpvStorageClassUniform, pointee );
			break;
		}
		case SpvOpCopyObject: {
			auto base = tracked_.find( in.Word( 3 ) );
			if ( base == tracked_.end() )
				break;
			tracked_[in.Word( 2 )] = base->second;
			in.words[1] = ed_.Pointer( SpvStorageClassUniform, base->second );
			break;
		}
		case SpvOpLoad: {
			auto base = tracked_.find( in.Word( 3 ) );
			if ( base == tracked_.end() )
				break;
			uint32_t oldType = in.Word( 1 );
			const TypeInfo *ot = Type( oldType );
			// Structs and arrays are always read member by member, even when they hold no
			// integers. A scalar, vector or matrix of unchanged type keeps its plain load.
			bool aggregate = ot && ( ot->op == SpvOpTypeStruct || ot->op == SpvOpTypeArray );
			if ( !aggregate && oldType == base->second )
				break;
			return ConvertLoad( in.Word( 3 ), oldType, base->second, in.Word( 2 ), out, error ) != 0;
		}
		case SpvOpCopyMemory: {
			auto base = tracked_.find( in.Word( 2 ) );
			if ( base == tracked_.end() )
				break;
			auto target = resultTypes_.find( in.Word( 1 ) );
			const TypeInfo *pt = target == resultTypes_.end() ? nullptr : Type( target->second );
			if ( !pt || pt->op != SpvOpTypePointer ) {
				error = "constant-buffer copy into an unknown place";
				return false;
			}
			// A memory copy needs matching types on both sides, which no longer holds for a
			// retyped source. It becomes a converted load of the target's type and a store.
			uint32_t value = ed_.module().NewId();
			if ( !ConvertLoad( in.Word( 2 ), pt->element, base->second, value, out, error ) )
				return false;
			out.push_back( MakeInstruction( SpvOpStore, { in.Word( 1 ), value } ) );
			return true;
		}
		case SpvOpStore:
			if ( tracked_.count( in.Word( 1 ) ) ) {
				error = "a constant buffer is written to";
				return false;
			}
			break;
		case SpvOpPhi:
		case SpvOpSelect:
		case SpvOpFunctionCall:
		case SpvOpPtrAccessChain:
		case SpvOpReturnValue:
			// Block pointers cannot be rewritten through these.
			for ( size_t i = 1; i < in.words.size(); ++i )
				if ( tracked_.count( in.words[i] ) ) {
					error = "a constant-buffer member is passed by reference; copy it to a local first";
					return false;
				}
			break;
		default:
			break;
		}
		bool hasType = false, hasResult = false;
		SpvHasResultAndType( static_cast<SpvOp>( op ), &hasResult, &hasType );
		// Remembered so that OpCopyMemory can look up the type its target pointer refers to.
		if ( hasType && hasResult )
			resultTypes_[in.Word( 2 )] = in.Word( 1 );
		out.push_back( std::move( in ) );
		return true;
	}

	spv::ModuleEditor &ed_;
	// Original type id to float counterpart, equal when nothing had to change.
	std::map<uint32_t, uint32_t> retyped_;
	std::map<uint32_t, uint32_t> tracked_; // pointer id -> pointee in float types
	std::map<uint32_t, uint32_t> resultTypes_;
};

} // namespace

namespace {

// Whether a block member of `type` at `offset` sits where D3D packing can put it: 4-byte
// steps, vectors inside one register, matrices, arrays and structures on register boundaries
// with 16-byte strides, all within a 64 KiB buffer.
bool D3DPlacementValid( const ModuleInfo &info, uint32_t type, uint32_t offset, int depth ) {
	// Offsets are relative to the enclosing struct or array element. The depth limit ends the
	// recursion on types that contain themselves.
	auto t = info.types.find( type );
	if ( t == info.types.end() || depth > 16 || offset % 4 != 0 || offset >= 65536 )
		return false;
	const TypeInfo &ti = t->second;
	switch ( ti.op ) {
	case SpvOpTypeFloat:
	case SpvOpTypeInt:
	case SpvOpTypeBool:
		return true;
	case SpvOpTypeVector:
		// A three-component vector fits at offset 4 (4 + 12 = 16) but not at 8, where it would end
		// at 20.
		return ti.count >= 2 && ti.count <= 4 && ( offset % 16 ) + 4 * ti.count <= 16;
	case SpvOpTypeMatrix:
		return offset % 16 == 0 && ti.count >= 2 && ti.count <= 4;
	case SpvOpTypeArray: {
		auto stride = info.arrayStrides.find( type );
		// The product is taken in 64 bits so that a huge stride cannot wrap around to a small one.
		// 4096 elements with stride 16 make exactly 65536 and pass.
		if ( offset % 16 != 0 || stride == info.arrayStrides.end() || stride->second == 0 || stride->second % 16 != 0 || ti.count == 0 ||
			 ti.count > 4096 || uint64_t{ stride->second } * ti.count > 65536 )
			return false;
		// One element checked at offset 0 stands for all of them, because a stride that is a
		// multiple of 16 gives each the same position within a register.
		return D3DPlacementValid( info, ti.element, 0, depth + 1 );
	}
	case SpvOpTypeStruct:
		if ( offset % 16 != 0 || ti.members.empty() )
			return false;
		for ( uint32_t i = 0; i < ti.members.size(); ++i ) {
			auto off = info.memberOffsets.find( { type, i } );
			if ( off == info.memberOffsets.end() || !D3DPlacementValid( info, ti.members[i], off->second, depth + 1 ) )
				return false;
		}
		return true;
	default:
		return false;
	}
}

} // namespace

bool CheckD3DLayout( const std::vector<uint32_t> &spirv, std::string &error ) {
	Module m;
	if ( !m.Parse( spirv.data(), spirv.size(), error ) )
		return false;
	ModuleInfo info;
	info.Gather( m );
	// Only inspects the module and changes nothing. Each block is checked as a struct at offset 0,
	// and the first misplaced one fails the whole shader.
	for ( uint32_t var : BlockVariables( m, info ) )
		if ( !D3DPlacementValid( info, info.VariableType( var ), 0, 0 ) ) {
			error = "compiled shader code has a constant buffer laid out against D3D's packing rules";
			return false;
		}
	return true;
}

// The edits are made on a parsed copy, so `spirv` keeps its old words when any block cannot be
// laid out.
bool ApplyD3DPacking( std::vector<uint32_t> &spirv, std::string &error ) {
	Module m;
	if ( !m.Parse( spirv.data(), spirv.size(), error ) )
		return false;
	ModuleInfo info;
	info.Gather( m );
	Packer packer( m, info );
	for ( uint32_t var : BlockVariables( m, info ) ) {
		uint32_t size = 0;
		if ( !packer.LayoutStruct( info.VariableType( var ), size, error ) )
			return false;
	}
	// Has to come before Serialize, or members that had no offset decoration would be written
	// without one.
	packer.Finish();
	spirv = m.Serialize();
	return true;
}

// As in ApplyD3DPacking, `spirv` is replaced only after the whole rewrite has succeeded. The
// editor works directly on `m`, which is why `m` is what gets serialised.
bool RetypeUniformIntsToFloat( std::vector<uint32_t> &spirv, std::string &error ) {
	Module m;
	if ( !m.Parse( spirv.data(), spirv.size(), error ) )
		return false;
	ModuleInfo info;
	info.Gather( m );
	spv::ModuleEditor editor( m, info );
	Retyper r( editor );
	if ( !r.Run( error ) )
		return false;
	spirv = m.Serialize();
	return true;
}

} // namespace d3dgl
