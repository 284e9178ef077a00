// Stage-to-stage values are matched by register in D3D, where a pixel shader may declare a
// float3 for what the vertex shader writes as a float4; GL matches by location and insists on
// identical types. Every user varying is therefore widened to a 4-component vector of its own
// scalar type: writes pad with zeros, reads take the leading components.
#define SPV_ENABLE_UTILITY_CODE
#include <spirv.h>

#include <map>
#include <set>

#include "shader/compiler.h"
#include "shader/spirv_editor.h"
#include "shader/spirv_module.h"

namespace d3dgl {
namespace {

using spv::Instruction;
using spv::MakeInstruction;
using spv::TypeInfo;

// Works in three steps: collect the varyings that need widening, drop those whose uses Rewrite
// cannot handle, then rebuild the module with new pointer types while Rewrite adapts each load,
// store and access chain. Code around those instructions keeps seeing the original narrow types.
class Widener {
public:
	Widener( spv::ModuleEditor &ed, Stage stage ) : ed_( ed ), stage_( stage ) {}

	bool Run( std::string &error ) {
		spv::ModuleInfo &info = ed_.info();
		std::set<uint32_t> candidates;
		// Built-ins are skipped because GL fixes their types. Ids missing from the variables map
		// are skipped as well.
		for ( uint32_t id : info.interfaceIds ) {
			auto v = info.variables.find( id );
			if ( v == info.variables.end() || info.builtins.count( id ) )
				continue;
			uint32_t storage = v->second.second;
			if ( storage != SpvStorageClassInput && storage != SpvStorageClassOutput )
				continue;
			if ( storage == SpvStorageClassInput && stage_ == Stage::Vertex )
				continue; // attributes
			if ( storage == SpvStorageClassOutput && stage_ == Stage::Pixel )
				continue; // render targets
			// A dry run: no types are created for variables that may still be excluded below.
			uint32_t type = info.VariableType( id );
			if ( WidenedType( type, false ) != type )
				candidates.insert( id );
		}
		if ( candidates.empty() )
			return true;
		ExcludeUnsupportedUses( candidates );
		if ( candidates.empty() )
			return true;

		// tracked_ has to be filled before Rebuild starts, since Rewrite recognises a varying only
		// by finding its pointer id there.
		std::map<uint32_t, uint32_t> newPointers;
		for ( uint32_t id : candidates ) {
			uint32_t type = info.VariableType( id );
			uint32_t storage = info.variables[id].second;
			uint32_t wide = WidenedType( type, true );
			newPointers[id] = ed_.Pointer( storage, wide );
			tracked_[id] = { type, wide, storage };
		}
		return ed_.Rebuild(
			candidates, newPointers,
			[this]( Instruction &in, std::vector<Instruction> &out, std::string &e ) { return Rewrite( in, out, e ); }, error );
	}

private:
	// What a pointer refers to: oldType is the type the existing code expects, newType the type
	// now stored. The two are equal once an access chain has reached a single component.
	struct Tracked {
		uint32_t oldType, newType, storage;
	};

	// The widened form of a varying's type; `create` makes the types, otherwise an unchanged
	// id means "nothing to widen" and any other non-zero value "would widen".
	uint32_t WidenedType( uint32_t type, bool create ) {
		const TypeInfo *t = ed_.Type( type );
		if ( !t )
			return type;
		if ( t->op == SpvOpTypeArray ) {
			const TypeInfo *el = ed_.Type( t->element );
			if ( !el || el->op == SpvOpTypeArray )
				return type;
			// An array is widened through its element and keeps its length: float2[3] becomes
			// float4[3]. Arrays of arrays were already turned away above.
			uint32_t wideEl = WidenedType( t->element, create );
			if ( wideEl == t->element )
				return type;
			// type + 1 is only a marker that differs from type; it must never be used as a type
			// id.
			return create ? ed_.Array( wideEl, ed_.ArrayLengthId( type ) ) : type + 1;
		}
		uint32_t scalar = 0;
		if ( t->op == SpvOpTypeVector && t->count < 4 )
			scalar = t->element;
		if ( t->op == SpvOpTypeFloat || t->op == SpvOpTypeInt )
			scalar = type;
		// Four-component vectors, structs and matrices leave scalar at 0 and so come back
		// unchanged, as do scalars and vectors that are not 32 bits wide.
		const TypeInfo *s = scalar ? ed_.Type( scalar ) : nullptr;
		if ( !s || s->width != 32 )
			return type;
		return create ? ed_.Vector( scalar, 4 ) : type + 1;
	}

	// Varyings used in any way other than load, store and access chain stay as they are.
	void ExcludeUnsupportedUses( std::set<uint32_t> &candidates ) {
		std::map<uint32_t, uint32_t> root; // pointer -> variable
		for ( uint32_t id : candidates )
			root[id] = id;
		// Names, decorations and entry-point interfaces also mention the variables, but they come
		// before the first function and must not count as uses.
		bool inFunctions = false;
		for ( const Instruction &in : ed_.module().insts ) {
			uint32_t op = in.Opcode();
			if ( op == SpvOpFunction )
				inFunctions = true;
			if ( !inFunctions )
				continue;
			// Word positions count from the opcode word at 0. The loop below starts at 1, so
			// leaving this at 0 means the instruction may not mention a varying at all.
			size_t allowed = 0; // the operand position where a varying pointer may appear
			if ( op == SpvOpLoad || op == SpvOpAccessChain || op == SpvOpInBoundsAccessChain )
				allowed = 3;
			if ( op == SpvOpStore )
				allowed = 1;
			for ( size_t i = 1; i < in.words.size(); ++i ) {
				auto r = root.find( in.words[i] );
				if ( r == root.end() )
					continue;
				bool resultId = false;
				bool hasType = false, hasResult = false;
				SpvHasResultAndType( static_cast<SpvOp>( op ), &hasResult, &hasType );
				if ( hasResult && i == ( hasType ? 2u : 1u ) )
					resultId = true;
				if ( resultId )
					continue;
				// One bad use through a derived pointer excludes the whole variable, because its
				// type can only change for all uses together. Storing the pointer itself (word 2
				// of a store) also counts as one.
				if ( i != allowed )
					candidates.erase( r->second );
				// The chain's result joins the map so that later uses of it are checked too. One
				// pass is enough because SPIR-V places a definition before its uses here.
				if ( i == allowed && ( op == SpvOpAccessChain || op == SpvOpInBoundsAccessChain ) )
					root[in.Word( 2 )] = r->second;
			}
		}
	}

	// Appends the instructions that turn a loaded wide value back into oldType. The last one
	// defines the id passed as result, so the caller decides which id the narrow value gets.
	uint32_t Narrow( uint32_t value, uint32_t newType, uint32_t oldType, uint32_t result, std::vector<Instruction> &out ) {
		const TypeInfo *ot = ed_.Type( oldType );
		const TypeInfo *nt = ed_.Type( newType );
		if ( ot->op == SpvOpTypeArray ) {
			std::vector<uint32_t> ops{ oldType, result };
			for ( uint32_t i = 0; i < ot->count; ++i ) {
				uint32_t e = ed_.module().NewId();
				out.push_back( MakeInstruction( SpvOpCompositeExtract, { nt->element, e, value, i } ) );
				ops.push_back( Narrow( e, nt->element, ot->element, ed_.module().NewId(), out ) );
			}
			out.push_back( MakeInstruction( SpvOpCompositeConstruct, ops ) );
		} else if ( ot->op == SpvOpTypeVector ) {
			// A shuffle takes two vectors, so value is passed twice; indices below 4 select from
			// the first. For a float2 the indices are 0 and 1.
			std::vector<uint32_t> ops{ oldType, result, value, value };
			for ( uint32_t i = 0; i < ot->count; ++i )
				ops.push_back( i );
			out.push_back( MakeInstruction( SpvOpVectorShuffle, ops ) );
		} else {
			out.push_back( MakeInstruction( SpvOpCompositeExtract, { oldType, result, value, 0 } ) );
		}
		return result;
	}

	// Inverse of Narrow, but it allocates the result id itself and returns it. Array elements are
	// widened one by one, and their instructions precede the construct that gathers them.
	uint32_t Widen( uint32_t value, uint32_t oldType, uint32_t newType, std::vector<Instruction> &out ) {
		const TypeInfo *ot = ed_.Type( oldType );
		const TypeInfo *nt = ed_.Type( newType );
		uint32_t result = ed_.module().NewId();
		std::vector<uint32_t> ops{ newType, result };
		if ( ot->op == SpvOpTypeArray ) {
			for ( uint32_t i = 0; i < ot->count; ++i ) {
				uint32_t e = ed_.module().NewId();
				out.push_back( MakeInstruction( SpvOpCompositeExtract, { ot->element, e, value, i } ) );
				ops.push_back( Widen( e, ot->element, nt->element, out ) );
			}
		} else {
			// A vector may be built from a smaller vector plus scalars: a float3 gives value and
			// one zero, a lone float gives value and three zeros.
			uint32_t have = ot->op == SpvOpTypeVector ? ot->count : 1;
			ops.push_back( value );
			for ( uint32_t i = have; i < 4; ++i )
				ops.push_back( ed_.NullConstant( nt->element ) );
		}
		out.push_back( MakeInstruction( SpvOpCompositeConstruct, ops ) );
		return result;
	}

	// Appends either the replacement instructions or the original one to out. Returning false with
	// error set stops the pass.
	bool Rewrite( Instruction &in, std::vector<Instruction> &out, std::string &error ) {
		switch ( in.Opcode() ) {
		case SpvOpAccessChain:
		case SpvOpInBoundsAccessChain: {
			auto base = tracked_.find( in.Word( 3 ) );
			if ( base == tracked_.end() )
				break;
			// Walks the old and new types in step, one level per index. For float2 uv[3], uv[i]
			// ends at float2 against float4 and still needs conversion, while uv[i][1] ends at
			// float on both sides.
			Tracked t = base->second;
			for ( size_t i = 4; i < in.words.size(); ++i ) {
				const TypeInfo *ot = ed_.Type( t.oldType );
				const TypeInfo *nt = ed_.Type( t.newType );
				// A scalar varying has no level to index in its old type, so a chain into it is
				// refused.
				if ( !ot || !nt || ( ot->op != SpvOpTypeArray && ot->op != SpvOpTypeVector ) ) {
					error = "unexpected access to a stage varying";
					return false;
				}
				t.oldType = ot->element;
				t.newType = nt->element;
			}
			// The chain keeps its result id and indices; only its pointer type changes, to match
			// the widened variable.
			in.words[1] = ed_.Pointer( t.storage, t.newType );
			tracked_[in.Word( 2 )] = t;
			break;
		}
		case SpvOpLoad: {
			auto base = tracked_.find( in.Word( 3 ) );
			// With equal types the access already reads one component, so the load passes through
			// unchanged.
			if ( base == tracked_.end() || base->second.oldType == base->second.newType )
				break;
			uint32_t tmp = ed_.module().NewId();
			out.push_back( MakeInstruction( SpvOpLoad, { base->second.newType, tmp, in.Word( 3 ) } ) );
			// Reusing the load's own result id keeps every later use of the value valid without
			// touching it.
			Narrow( tmp, base->second.newType, base->second.oldType, in.Word( 2 ), out );
			return true;
		}
		case SpvOpStore: {
			auto base = tracked_.find( in.Word( 1 ) );
			if ( base == tracked_.end() || base->second.oldType == base->second.newType )
				break;
			uint32_t wide = Widen( in.Word( 2 ), base->second.oldType, base->second.newType, out );
			out.push_back( MakeInstruction( SpvOpStore, { in.Word( 1 ), wide } ) );
			return true;
		}
		default:
			break;
		}
		out.push_back( std::move( in ) );
		return true;
	}

	spv::ModuleEditor &ed_;
	Stage stage_;
	std::map<uint32_t, Tracked> tracked_;
};

} // namespace

bool WidenVaryings( std::vector<uint32_t> &spirv, Stage stage, std::string &error ) {
	spv::Module m;
	if ( !m.Parse( spirv.data(), spirv.size(), error ) )
		return false;
	spv::ModuleInfo info;
	info.Gather( m );
	spv::ModuleEditor editor( m, info );
	if ( !Widener( editor, stage ).Run( error ) )
		return false;
	// The caller's words are replaced only after parsing and widening have succeeded, so a failure
	// leaves spirv unassigned. With nothing to widen, the module is still serialized again.
	spirv = m.Serialize();
	return true;
}

} // namespace d3dgl
