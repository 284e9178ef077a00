/*
 * Answers D3D's reflection queries about a compiled shader from its blob. D3DReflect parses the
 * blob, gathers facts from its SPIR-V and builds an object whose constructor works out the
 * answers, so the getters only check arguments and copy. Signature parameters come from the
 * declared elements kept in the blob, with names put back into the spelling of the kept source;
 * the SPIR-V serves only to count buffers and resources. ReflectBlob takes a shorter path and
 * hands out the declared elements without spelling or row expansion.
 */
#include <spirv.h>

#include <cctype>
#include <map>
#include <new>
#include <set>

#include "d3dcompiler.h"
#include "shader/signature.h"
#include "shader/spirv_module.h"
#include "shader/translate.h"

namespace d3dgl {
namespace {

bool ReadModule( const ParsedBlob &blob, spv::ModuleInfo &info, std::string &error ) {
	spv::Module m;
	if ( !m.Parse( blob.spirv.data(), blob.spirv.size(), error ) )
		return false;
	info.Gather( m );
	return true;
}

// The compiler reports semantics in upper case; D3D reflects them as the source spells them
// (the renderer compares them case-sensitively). Spellings are read from the source: every
// identifier after a ':' that is not part of '::'. A semantic spelled in more than one way
// keeps the upper-case form.
using Spellings = std::map<std::string, std::set<std::string>>;

// Other uses of ':' are collected too, such as "register" or the last operand of a conditional.
// They matter only if they match a semantic being looked up.
Spellings SemanticSpellings( const std::string &source ) {
	Spellings out;
	for ( size_t i = 0; i < source.size(); ++i ) {
		if ( source[i] != ':' || ( i + 1 < source.size() && source[i + 1] == ':' ) || ( i > 0 && source[i - 1] == ':' ) )
			continue;
		size_t j = i + 1;
		while ( j < source.size() && ( source[j] == ' ' || source[j] == '\t' || source[j] == '\r' || source[j] == '\n' ) )
			++j;
		size_t start = j;
		while ( j < source.size() && ( std::isalnum( static_cast<unsigned char>( source[j] ) ) || source[j] == '_' ) )
			++j;
		if ( j == start || std::isdigit( static_cast<unsigned char>( source[start] ) ) )
			continue;
		std::string word = source.substr( start, j - start );
		std::string upper = word;
		for ( char &c : upper )
			c = static_cast<char>( std::toupper( static_cast<unsigned char>( c ) ) );
		out[upper].insert( word );
	}
	return out;
}

// The source's spelling of a semantic name (without its index), or the name as it is.
std::string Spelled( const Spellings &spellings, const std::string &name, uint32_t index ) {
	// With index 0 the source may say "TexCoord0" or "TexCoord", so both keys are tried; cutting
	// the word to the length of the name turns either into "TexCoord". If "Normal" and "NORMAL"
	// both occur, the set holds two words and the name stays as it was.
	std::set<std::string> found;
	for ( const std::string &key : { name + std::to_string( index ), index == 0 ? name : std::string() } ) {
		auto it = key.empty() ? spellings.end() : spellings.find( key );
		if ( it == spellings.end() )
			continue;
		for ( const std::string &word : it->second )
			found.insert( word.substr( 0, name.size() ) );
	}
	return found.size() == 1 ? *found.begin() : name;
}

uint32_t VersionOf( const ParsedBlob &blob ) {
	// Indexed by the numeric value of the stage, so the order here has to follow the Stage enum.
	static const uint32_t kKinds[] = { D3D11_SHVER_VERTEX_SHADER, D3D11_SHVER_HULL_SHADER, D3D11_SHVER_DOMAIN_SHADER,
		D3D11_SHVER_GEOMETRY_SHADER, D3D11_SHVER_PIXEL_SHADER };
	uint32_t major = 4, minor = 0;
	// The digits sit at positions 3 and 5: "vs_5_0" gives major 5, minor 0 and the version
	// 0x10050. A shorter profile is reported as 4.0.
	if ( blob.profile.size() >= 6 ) {
		major = static_cast<uint32_t>( blob.profile[3] - '0' ) & 0xf;
		minor = static_cast<uint32_t>( blob.profile[5] - '0' ) & 0xf;
	}
	return kKinds[static_cast<uint32_t>( blob.stage )] << 16 | major << 4 | minor;
}

class ShaderReflection final : public ID3D11ShaderReflection {
public:
	ShaderReflection( const ParsedBlob &blob, const spv::ModuleInfo &info ) {
		const std::vector<SignatureElement> &in = blob.declaredInputs;
		const std::vector<SignatureElement> &out = blob.declaredOutputs;
		desc_ = D3D11_SHADER_DESC{};
		desc_.Version = VersionOf( blob );
		desc_.Creator = "Velmor HLSL compiler";
		const Spellings spellings = SemanticSpellings( blob.source );
		Expand( in, spellings, inputs_ );
		Expand( out, spellings, outputs_ );
		for ( const SignatureElement &e : in )
			desc_.PatchConstantParameters += e.patchConstant ? 1u : 0u;
		for ( const SignatureElement &e : out )
			desc_.PatchConstantParameters += e.patchConstant ? 1u : 0u;
		// Counted after expansion, so a four-row matrix adds four and indices below these counts
		// are valid for the getters.
		desc_.InputParameters = static_cast<UINT>( inputs_.size() );
		desc_.OutputParameters = static_cast<UINT>( outputs_.size() );
		for ( const auto &[id, var] : info.variables ) {
			if ( var.second == SpvStorageClassUniform )
				++desc_.ConstantBuffers;
			if ( var.second == SpvStorageClassUniformConstant )
				++desc_.BoundResources;
		}
		// Constant buffers are bound resources as well: two of them and three UniformConstant
		// variables give five.
		desc_.BoundResources += desc_.ConstantBuffers;
	}

	HRESULT STDMETHODCALLTYPE GetDesc( D3D11_SHADER_DESC *pDesc ) override {
		if ( !pDesc )
			return E_INVALIDARG;
		*pDesc = desc_;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetInputParameterDesc( UINT i, D3D11_SIGNATURE_PARAMETER_DESC *pDesc ) override {
		return Get( inputs_, i, pDesc );
	}
	HRESULT STDMETHODCALLTYPE GetOutputParameterDesc( UINT i, D3D11_SIGNATURE_PARAMETER_DESC *pDesc ) override {
		return Get( outputs_, i, pDesc );
	}

private:
	// The string owns the characters that desc.SemanticName points to. A short string may keep
	// them inside itself, so moving a Param can leave that pointer dangling.
	struct Param {
		std::string name;
		D3D11_SIGNATURE_PARAMETER_DESC desc;
	};

	// D3D lists each row of a matrix (and each element of an array) as its own parameter with
	// consecutive semantic indices; patch constants have their own signature.
	static void Expand( const std::vector<SignatureElement> &elements, const Spellings &spellings, std::vector<Param> &params ) {
		for ( const SignatureElement &e : elements ) {
			if ( e.patchConstant )
				continue;
			for ( uint32_t r = 0; r < e.rows; ++r ) {
				Param p;
				// The source spells only the first index, so each row looks up that one, not its
				// own.
				p.name = Spelled( spellings, e.semanticName, e.semanticIndex );
				p.desc = D3D11_SIGNATURE_PARAMETER_DESC{};
				p.desc.SemanticIndex = e.semanticIndex + r;
				// 0xFFFFFFFF means no register and must not be counted up, or it would wrap to 0.
				// Otherwise a matrix at register 2 with four rows takes 2 to 5.
				p.desc.Register = e.registerIndex == 0xFFFFFFFFu ? e.registerIndex : e.registerIndex + r;
				p.desc.SystemValueType = static_cast<D3D_NAME>( e.systemValue );
				p.desc.ComponentType = static_cast<D3D_REGISTER_COMPONENT_TYPE>( e.componentType );
				p.desc.Mask = static_cast<BYTE>( e.mask );
				p.desc.ReadWriteMask = static_cast<BYTE>( e.mask );
				params.push_back( std::move( p ) );
			}
		}
		// Names are pointed to only once the vector no longer moves.
		for ( Param &p : params )
			p.desc.SemanticName = p.name.c_str();
	}

	// The copied description still points to the name held in this object, so the caller may use
	// SemanticName only while the reflection object lives.
	static HRESULT Get( const std::vector<Param> &params, UINT i, D3D11_SIGNATURE_PARAMETER_DESC *pDesc ) {
		if ( !pDesc || i >= params.size() )
			return E_INVALIDARG;
		*pDesc = params[i].desc;
		return S_OK;
	}

	D3D11_SHADER_DESC desc_;
	std::vector<Param> inputs_, outputs_;
};

} // namespace

// Both lists are cleared first, so a blob that fails to parse leaves them empty.
bool ReflectBlob(
	const void *code, size_t size, std::vector<SignatureElement> &inputs, std::vector<SignatureElement> &outputs, std::string &error ) {
	inputs.clear();
	outputs.clear();
	ParsedBlob blob;
	if ( !ParseBlob( code, size, blob, error ) )
		return false;
	inputs = std::move( blob.declaredInputs );
	outputs = std::move( blob.declaredOutputs );
	return true;
}

} // namespace d3dgl

HRESULT WINAPI D3DReflect( LPCVOID pSrcData, SIZE_T SrcDataSize, REFIID pInterface, void **ppReflector ) {
	using namespace d3dgl;
	if ( !ppReflector )
		return E_INVALIDARG;
	*ppReflector = nullptr;
	// The output is already null here, so a caller that ignores the result finds no stale pointer.
	if ( pInterface != IID_ID3D11ShaderReflection )
		return E_NOINTERFACE;
	ParsedBlob blob;
	std::string error;
	if ( !ParseBlob( pSrcData, SrcDataSize, blob, error ) )
		return E_INVALIDARG;
	spv::ModuleInfo info;
	if ( !ReadModule( blob, info, error ) )
		return E_FAIL;
	auto *r = new ( std::nothrow ) ShaderReflection( blob, info );
	if ( !r )
		return E_OUTOFMEMORY;
	*ppReflector = static_cast<ID3D11ShaderReflection *>( r );
	return S_OK;
}
