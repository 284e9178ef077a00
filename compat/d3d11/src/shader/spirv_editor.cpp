/*
 * Indexes the types and constants a parsed module already declares, answers find-or-create
 * requests from that index, and splices what was added into a new instruction list. Until Rebuild
 * runs, additions live only in the pending queues and in ModuleInfo, while the module's
 * instruction list stays as parsed. ModuleInfo must already be gathered from the same module when
 * the editor is built. Rebuild consumes the queues, and because it inserts the type queue only
 * after the functions are processed, its rewrite callback may still ask for types and constants.
 */
#include "shader/spirv_editor.h"

#include <spirv.h>

namespace d3dgl::spv {

bool IsAnnotation( uint32_t op ) {
	return op == SpvOpDecorate || op == SpvOpMemberDecorate || op == SpvOpDecorationGroup || op == SpvOpGroupDecorate ||
		   op == SpvOpGroupMemberDecorate || op == SpvOpDecorateId || op == SpvOpDecorateString || op == SpvOpMemberDecorateString;
}

ModuleEditor::ModuleEditor( Module &m, ModuleInfo &info ) : m_( m ), info_( info ) {
	for ( const Instruction &in : m.insts ) {
		switch ( in.Opcode() ) {
		case SpvOpTypeFloat:
			if ( in.Word( 2 ) == 32 )
				floatType_ = in.Word( 1 );
			break;
		// Signed and unsigned 32-bit ints are separate SPIR-V types. The first one declared is
		// kept, so Int() can return an unsigned type.
		case SpvOpTypeInt:
			if ( in.Word( 2 ) == 32 && !intType_ )
				intType_ = in.Word( 1 );
			break;
		case SpvOpTypeVector:
			vectorTypes_[{ in.Word( 2 ), in.Word( 3 ) }] = in.Word( 1 );
			break;
		case SpvOpTypePointer:
			pointerTypes_[{ in.Word( 2 ), in.Word( 3 ) }] = in.Word( 1 );
			break;
		case SpvOpTypeArray:
			// Arrays with decorations (strides) are distinct types; only plain ones are reused.
			arrayTypes_.emplace( std::make_pair( in.Word( 2 ), in.Word( 3 ) ), in.Word( 1 ) );
			break;
		// ModuleInfo::constants holds the low word of integer constants of any width, so this set
		// is what stops a 64-bit 5 from being reused as a 32-bit 5.
		case SpvOpConstant: {
			const TypeInfo *t = Type( in.Word( 1 ) );
			if ( t && t->op == SpvOpTypeInt && t->width == 32 )
				int32Constants_.insert( in.Word( 2 ) );
			break;
		}
		case SpvOpConstantNull:
			nullConstants_.emplace( in.Word( 1 ), in.Word( 2 ) );
			break;
		default:
			break;
		}
	}
	// Strides are known only by type id, so strided arrays are indexed first and dropped here.
	// Reusing one would bring its layout along with it.
	for ( const auto &[id, stride] : info_.arrayStrides )
		for ( auto it = arrayTypes_.begin(); it != arrayTypes_.end(); )
			it = it->second == id ? arrayTypes_.erase( it ) : std::next( it );
}

const TypeInfo *ModuleEditor::Type( uint32_t id ) const {
	auto t = info_.types.find( id );
	return t == info_.types.end() ? nullptr : &t->second;
}

// In type instructions the result id is the first operand. The TypeInfo is registered at once, so
// Type() knows the id before Rebuild has placed the declaration. Nothing is deduplicated here; the
// find-or-create callers keep the lookup maps.
uint32_t ModuleEditor::AddType( uint32_t op, const std::vector<uint32_t> &operandsAfterResult, const TypeInfo &info ) {
	uint32_t id = m_.NewId();
	std::vector<uint32_t> ops{ id };
	ops.insert( ops.end(), operandsAfterResult.begin(), operandsAfterResult.end() );
	newTypes_.push_back( MakeInstruction( op, ops ) );
	info_.types[id] = info;
	return id;
}

uint32_t ModuleEditor::Float() {
	if ( !floatType_ ) {
		TypeInfo t;
		t.op = SpvOpTypeFloat;
		t.width = 32;
		floatType_ = AddType( SpvOpTypeFloat, { 32 }, t );
	}
	return floatType_;
}

uint32_t ModuleEditor::Int() {
	if ( !intType_ ) {
		TypeInfo t;
		t.op = SpvOpTypeInt;
		t.width = 32;
		t.isSigned = true;
		intType_ = AddType( SpvOpTypeInt, { 32, 1 }, t );
	}
	return intType_;
}

uint32_t ModuleEditor::Vector( uint32_t component, uint32_t n ) {
	auto it = vectorTypes_.find( { component, n } );
	if ( it != vectorTypes_.end() )
		return it->second;
	TypeInfo t;
	t.op = SpvOpTypeVector;
	t.element = component;
	t.count = n;
	return vectorTypes_[{ component, n }] = AddType( SpvOpTypeVector, { component, n }, t );
}

uint32_t ModuleEditor::Pointer( uint32_t storage, uint32_t pointee ) {
	auto it = pointerTypes_.find( { storage, pointee } );
	if ( it != pointerTypes_.end() )
		return it->second;
	TypeInfo t;
	t.op = SpvOpTypePointer;
	t.storage = storage;
	t.element = pointee;
	return pointerTypes_[{ storage, pointee }] = AddType( SpvOpTypePointer, { storage, pointee }, t );
}

// The length is the id of a constant, as OpTypeArray requires, so two constants of equal value
// still give two array types. A length missing from info_.constants leaves the count at 0, meaning
// unknown.
uint32_t ModuleEditor::Array( uint32_t element, uint32_t lengthId ) {
	auto it = arrayTypes_.find( { element, lengthId } );
	if ( it != arrayTypes_.end() )
		return it->second;
	TypeInfo t;
	t.op = SpvOpTypeArray;
	t.element = element;
	auto c = info_.constants.find( lengthId );
	t.count = c == info_.constants.end() ? 0 : c->second;
	return arrayTypes_[{ element, lengthId }] = AddType( SpvOpTypeArray, { element, lengthId }, t );
}

uint32_t ModuleEditor::IntConstant( uint32_t value ) {
	auto it = intConstants_.find( value );
	if ( it != intConstants_.end() )
		return it->second;
	// The match is on value alone, so the returned constant may be signed or unsigned. The result
	// is cached to avoid scanning again.
	for ( const auto &[id, v] : info_.constants )
		if ( v == value && int32Constants_.count( id ) )
			return intConstants_[value] = id;
	uint32_t type = Int();
	uint32_t id = m_.NewId();
	newTypes_.push_back( MakeInstruction( SpvOpConstant, { type, id, value } ) );
	info_.constants[id] = value;
	int32Constants_.insert( id );
	return intConstants_[value] = id;
}

uint32_t ModuleEditor::NullConstant( uint32_t type ) {
	auto it = nullConstants_.find( type );
	if ( it != nullConstants_.end() )
		return it->second;
	uint32_t id = m_.NewId();
	newTypes_.push_back( MakeInstruction( SpvOpConstantNull, { type, id } ) );
	return nullConstants_[type] = id;
}

// Arrays made by this editor exist only in the queue until Rebuild, hence the second search.
// Rebuild moves instructions out of the module as it goes, so don't call this from a rewrite
// callback.
uint32_t ModuleEditor::ArrayLengthId( uint32_t arrayType ) const {
	for ( const Instruction &in : m_.insts )
		if ( in.Opcode() == SpvOpTypeArray && in.Word( 1 ) == arrayType )
			return in.Word( 3 );
	for ( const Instruction &in : newTypes_ )
		if ( in.Opcode() == SpvOpTypeArray && in.Word( 1 ) == arrayType )
			return in.Word( 3 );
	return 0;
}

// Only decorations already in the module are found, not those still queued. Names are queued apart
// because SPIR-V places debug names before annotations.
void ModuleEditor::CopyDecorations( uint32_t from, uint32_t to ) {
	for ( const Instruction &in : m_.insts ) {
		uint32_t op = in.Opcode();
		if ( ( op == SpvOpDecorate || op == SpvOpMemberDecorate || op == SpvOpName || op == SpvOpMemberName || op == SpvOpDecorateString ||
				 op == SpvOpMemberDecorateString ) &&
			 in.Word( 1 ) == from ) {
			Instruction copy = in;
			copy.words[1] = to;
			( op == SpvOpName || op == SpvOpMemberName ? newNames_ : newAnnotations_ ).push_back( std::move( copy ) );
		}
	}
}

// Instructions are moved out of the module along the way, so when `rewrite` fails the module is
// left half emptied and must be discarded.
bool ModuleEditor::Rebuild(
	const std::set<uint32_t> &moved, const std::map<uint32_t, uint32_t> &newPointers, const Rewrite &rewrite, std::string &error ) {
	std::vector<Instruction> out;
	out.reserve( m_.insts.size() + newTypes_.size() + 64 );
	std::vector<Instruction> movedVars;
	size_t typesAt = std::string::npos;
	for ( Instruction &in : m_.insts ) {
		uint32_t op = in.Opcode();
		if ( op == SpvOpFunction && typesAt == std::string::npos )
			typesAt = out.size();
		if ( typesAt == std::string::npos ) {
			// A moved variable may use a pointer type that is still queued, and SPIR-V wants a
			// type declared before its use, so these variables are held back until after the new
			// types.
			if ( op == SpvOpVariable && moved.count( in.Word( 2 ) ) ) {
				auto np = newPointers.find( in.Word( 2 ) );
				if ( np != newPointers.end() )
					in.words[1] = np->second;
				movedVars.push_back( std::move( in ) );
				continue;
			}
			out.push_back( std::move( in ) );
			continue;
		}
		if ( !rewrite( in, out, error ) )
			return false;
	}
	if ( typesAt == std::string::npos )
		typesAt = out.size();
	// Types made while rewriting the functions are in newTypes_ by now.
	for ( Instruction &v : movedVars )
		newTypes_.push_back( std::move( v ) );
	out.insert( out.begin() + static_cast<std::ptrdiff_t>( typesAt ), newTypes_.begin(), newTypes_.end() );
	newTypes_.clear();
	// Names come before annotations, so inserting at annotationEnd first leaves nameEnd valid. The
	// other order would shift it.
	size_t annotationEnd = 0, nameEnd = 0;
	for ( size_t i = 0; i < out.size(); ++i ) {
		uint32_t op = out[i].Opcode();
		if ( IsAnnotation( op ) )
			annotationEnd = i + 1;
		if ( op == SpvOpName || op == SpvOpMemberName )
			nameEnd = i + 1;
	}
	out.insert( out.begin() + static_cast<std::ptrdiff_t>( annotationEnd ), newAnnotations_.begin(), newAnnotations_.end() );
	// A module without any names has no place recorded for them, and the queued ones are dropped.
	if ( nameEnd > 0 )
		out.insert( out.begin() + static_cast<std::ptrdiff_t>( nameEnd ), newNames_.begin(), newNames_.end() );
	newAnnotations_.clear();
	newNames_.clear();
	m_.insts = std::move( out );
	return true;
}

} // namespace d3dgl::spv
