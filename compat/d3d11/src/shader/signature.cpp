/*
 * Turns the entry-point interface of a SPIR-V module into D3D signature elements. BuildSignatures
 * walks the interface ids in order, takes each variable's semantic, splits off its index, looks up
 * the system value, and lets Describe derive rows, mask and component type from the SPIR-V type.
 * Registers are handed out along the way, so the order of the ids decides the numbering.
 */
#include "shader/signature.h"

#include <spirv.h>

#include <cctype>
#include <cstring>

#include "d3dcommon.h"

namespace d3dgl {
namespace {

// The match is exact, so the name must be in upper case and already without its index:
// "SV_TARGET3" has to arrive as "SV_TARGET". BuildSignatures recognises tessellation factors by
// the two values given here, so both places must change together.
uint32_t SystemValueOf( const std::string &name ) {
	static const struct {
		const char *name;
		uint32_t value;
	} kValues[] = {
		{ "SV_POSITION", D3D_NAME_POSITION },
		{ "SV_CLIPDISTANCE", D3D_NAME_CLIP_DISTANCE },
		{ "SV_CULLDISTANCE", D3D_NAME_CULL_DISTANCE },
		{ "SV_RENDERTARGETARRAYINDEX", D3D_NAME_RENDER_TARGET_ARRAY_INDEX },
		{ "SV_VIEWPORTARRAYINDEX", D3D_NAME_VIEWPORT_ARRAY_INDEX },
		{ "SV_VERTEXID", D3D_NAME_VERTEX_ID },
		{ "SV_PRIMITIVEID", D3D_NAME_PRIMITIVE_ID },
		{ "SV_INSTANCEID", D3D_NAME_INSTANCE_ID },
		{ "SV_ISFRONTFACE", D3D_NAME_IS_FRONT_FACE },
		{ "SV_SAMPLEINDEX", D3D_NAME_SAMPLE_INDEX },
		{ "SV_TESSFACTOR", D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR },
		{ "SV_INSIDETESSFACTOR", D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR },
		{ "SV_TARGET", D3D_NAME_TARGET },
		{ "SV_DEPTH", D3D_NAME_DEPTH },
		{ "SV_COVERAGE", D3D_NAME_COVERAGE },
	};
	for ( const auto &v : kValues )
		if ( name == v.name )
			return v.value;
	return D3D_NAME_UNDEFINED;
}

// Inputs that D3D keeps out of signatures (they live in special registers).
bool OutsideSignature( const std::string &name ) {
	return name == "SV_DOMAINLOCATION" || name == "SV_OUTPUTCONTROLPOINTID" || name == "SV_GSINSTANCEID";
}

// A D3D signature has 32 registers; anything beyond is a damaged program.
constexpr uint32_t kMaxRows = 64;

// Tells whether the outermost array of a variable runs over vertices or control points instead of
// being part of the declared parameter. Domain and geometry shaders see several vertices on input
// but write one at a time.
bool PerVertexArray( Stage stage, bool input, bool patch ) {
	if ( patch )
		return false;
	switch ( stage ) {
	case Stage::Hull:
		return true; // inputs and per-control-point outputs
	case Stage::Domain:
		return input;
	case Stage::Geometry:
		return input;
	default:
		return false;
	}
}

bool Describe( const spv::ModuleInfo &info, uint32_t typeId, SignatureElement &e, std::string &error ) {
	auto find = [&]( uint32_t id ) -> const spv::TypeInfo * {
		auto t = info.types.find( id );
		return t == info.types.end() ? nullptr : &t->second;
	};
	uint64_t locations = 1;
	const spv::TypeInfo *t = find( typeId );
	// Nested arrays multiply: [2][3] takes 6 locations. The depth limit ends the walk even if a
	// damaged module has an array type that contains itself, and the row limit stops the product
	// early.
	for ( int depth = 0; t && t->op == SpvOpTypeArray && depth < 4 && locations <= kMaxRows; ++depth ) {
		locations *= t->count ? t->count : 1;
		t = find( t->element );
	}
	uint32_t components = 1;
	if ( t && t->op == SpvOpTypeMatrix ) {
		// Each column vector of a SPIR-V matrix takes one location, so four columns of three
		// components give 4 rows with mask 0x7.
		locations *= t->count;
		const spv::TypeInfo *col = find( t->element );
		components = col ? col->count : 4;
		t = col ? find( col->element ) : nullptr;
	} else if ( t && t->op == SpvOpTypeVector ) {
		components = t->count;
		t = find( t->element );
	}
	// A missing element or column type leaves t null and ends here too.
	if ( !t || locations > kMaxRows || components == 0 ) {
		error = "shader interface variable of an unknown or oversized type";
		return false;
	}
	e.rows = static_cast<uint32_t>( locations );
	e.mask = components >= 4 ? 0xF : ( 1u << components ) - 1;
	if ( t->op == SpvOpTypeFloat )
		e.componentType = D3D_REGISTER_COMPONENT_FLOAT32;
	else if ( t->op == SpvOpTypeInt )
		e.componentType = t->isSigned ? D3D_REGISTER_COMPONENT_SINT32 : D3D_REGISTER_COMPONENT_UINT32;
	else if ( t->op == SpvOpTypeBool )
		e.componentType = D3D_REGISTER_COMPONENT_UINT32;
	else
		e.componentType = D3D_REGISTER_COMPONENT_UNKNOWN;
	return true;
}

} // namespace

void SplitSemantic( const std::string &semantic, std::string &name, uint32_t &index ) {
	size_t end = semantic.size();
	while ( end > 0 && std::isdigit( static_cast<unsigned char>( semantic[end - 1] ) ) )
		--end;
	name = semantic.substr( 0, end );
	index = 0;
	// Nine digits always fit in 32 bits, so std::stoul cannot throw. A longer run of digits is
	// still cut from the name, but the index stays 0.
	if ( end < semantic.size() && semantic.size() - end <= 9 )
		index = static_cast<uint32_t>( std::stoul( semantic.substr( end ) ) );
}

// On failure the lists may already hold the elements before the bad one, so callers should use
// them only when this returns true.
bool BuildSignatures( const spv::ModuleInfo &info, Stage stage, std::vector<SignatureVariable> &inputs,
	std::vector<SignatureVariable> &outputs, std::string &error ) {
	inputs.clear();
	outputs.clear();
	// Inputs and outputs are numbered separately, each from 0.
	uint32_t nextRegister[2] = { 0, 0 };
	for ( uint32_t id : info.interfaceIds ) {
		auto var = info.variables.find( id );
		if ( var == info.variables.end() )
			continue;
		uint32_t storage = var->second.second;
		if ( storage != SpvStorageClassInput && storage != SpvStorageClassOutput )
			continue;
		bool input = storage == SpvStorageClassInput;
		SignatureVariable sv;
		sv.id = id;
		SignatureElement &e = sv.element;
		auto sem = info.semantics.find( id );
		std::string semantic;
		if ( sem != info.semantics.end() ) {
			semantic = sem->second;
		} else {
			// Without a recorded semantic the variable's name stands in, raised to upper case
			// because the system value lookup compares that way.
			auto n = info.names.find( id );
			semantic = n == info.names.end() ? "" : n->second;
			for ( char &c : semantic )
				c = static_cast<char>( std::toupper( static_cast<unsigned char>( c ) ) );
		}
		SplitSemantic( semantic, e.semanticName, e.semanticIndex );
		if ( OutsideSignature( e.semanticName ) )
			continue;
		e.builtin = info.builtins.count( id ) != 0;
		e.systemValue = SystemValueOf( e.semanticName );
		e.patchConstant = info.patch.count( id ) != 0;
		uint32_t type = info.VariableType( id );
		// Tessellation factors count as patch data even without the Patch decoration. Otherwise a
		// float[3] of edge factors would lose its array and be listed as one row instead of three.
		bool tessFactor = e.systemValue == D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR || e.systemValue == D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR;
		if ( PerVertexArray( stage, input, e.patchConstant || tessFactor ) ) {
			auto t = info.types.find( type );
			// Only one level is removed: two float4 per vertex for three vertices is [3][2], which
			// becomes 2 rows, not 6.
			if ( t != info.types.end() && t->second.op == SpvOpTypeArray )
				type = t->second.element;
		}
		if ( !Describe( info, type, e, error ) )
			return false;
		// A render target's register is its semantic index, so SV_Target2 gets 2 whatever comes
		// before it. Depth and coverage have no register.
		if ( e.systemValue == D3D_NAME_TARGET )
			e.registerIndex = e.semanticIndex;
		else if ( e.systemValue == D3D_NAME_DEPTH || e.systemValue == D3D_NAME_COVERAGE )
			e.registerIndex = 0xFFFFFFFFu;
		else
			e.registerIndex = nextRegister[input ? 0 : 1];
		// A four-row matrix at register 1 moves the next parameter to 5. Targets and parameters
		// without a register leave the counter alone.
		if ( e.systemValue != D3D_NAME_TARGET && e.registerIndex != 0xFFFFFFFFu )
			nextRegister[input ? 0 : 1] += e.rows;
		( input ? inputs : outputs ).push_back( std::move( sv ) );
	}
	return true;
}

} // namespace d3dgl
