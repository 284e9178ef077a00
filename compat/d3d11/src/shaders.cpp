// Shader stages, linked programs and input layouts.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>

#include "objects.h"

namespace d3dgl {
namespace {

using ProgramKey = std::array<uint64_t, kStageCount>;

// Never destroyed: shaders released during static destruction still reach it.
std::map<ProgramKey, std::unique_ptr<Program>> &Programs() {
	// Only the pointer is static, so exit runs no destructor on the map. Entries leave it only
	// through ForgetShaderPrograms.
	static auto *programs = new std::map<ProgramKey, std::unique_ptr<Program>>;
	return *programs;
}

GLenum GlShaderType( Stage stage ) {
	switch ( stage ) {
	case Stage::Vertex:
		return GL_VERTEX_SHADER;
	case Stage::Hull:
		return GL_TESS_CONTROL_SHADER;
	case Stage::Domain:
		return GL_TESS_EVALUATION_SHADER;
	case Stage::Geometry:
		return GL_GEOMETRY_SHADER;
	case Stage::Pixel:
		return GL_FRAGMENT_SHADER;
	}
	return GL_VERTEX_SHADER;
}

// The table is indexed by the numeric value of the stage, so its order has to follow the
// enumerators of Stage.
const char *StageName( Stage stage ) {
	static const char *names[] = { "vertex", "hull", "domain", "geometry", "pixel" };
	return names[static_cast<uint32_t>( stage )];
}

// Returns a shader the caller must delete, or 0 with the driver's log in error. On success error
// is left untouched.
GLuint CompileGlsl( Stage stage, const std::string &glsl, std::string &error ) {
	GLuint shader = glCreateShader( GlShaderType( stage ) );
	const char *text = glsl.c_str();
	glShaderSource( shader, 1, &text, nullptr );
	glCompileShader( shader );
	GLint ok = GL_FALSE;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &ok );
	if ( ok )
		return shader;
	GLint length = 0;
	glGetShaderiv( shader, GL_INFO_LOG_LENGTH, &length );
	// The reported length counts the terminator and is 0 when there is no log, so at least one
	// byte is kept. Appending through c_str() below drops the padding.
	std::string log( static_cast<size_t>( std::max( length, 1 ) ), '\0' );
	glGetShaderInfoLog( shader, length, nullptr, log.data() );
	glDeleteShader( shader );
	error = std::string( "GL rejected the translated " ) + StageName( stage ) + " shader: " + log.c_str();
	return 0;
}

// How one DXGI vertex format is described to GL. The integer flag picks the attribute call in
// CreateInputLayout, and bytes moves the running offset for appended elements.
struct ElementFormat {
	DXGI_FORMAT format;
	GLint components;
	GLenum type;
	bool normalized;
	bool integer;
	uint32_t bytes;
};

// A format missing here is refused for vertex input. The two R8G8B8A8 rows differ only in their
// flags: a byte of 255 reaches the shader as 1.0 through UNORM and as the integer 255 through
// UINT.
constexpr ElementFormat kElementFormats[] = {
	{ DXGI_FORMAT_R32G32B32A32_FLOAT, 4, GL_FLOAT, false, false, 16 },
	{ DXGI_FORMAT_R32G32B32A32_UINT, 4, GL_UNSIGNED_INT, false, true, 16 },
	{ DXGI_FORMAT_R32G32B32A32_SINT, 4, GL_INT, false, true, 16 },
	{ DXGI_FORMAT_R32G32B32_FLOAT, 3, GL_FLOAT, false, false, 12 },
	{ DXGI_FORMAT_R32G32B32_UINT, 3, GL_UNSIGNED_INT, false, true, 12 },
	{ DXGI_FORMAT_R32G32_FLOAT, 2, GL_FLOAT, false, false, 8 },
	{ DXGI_FORMAT_R32G32_UINT, 2, GL_UNSIGNED_INT, false, true, 8 },
	{ DXGI_FORMAT_R32_FLOAT, 1, GL_FLOAT, false, false, 4 },
	{ DXGI_FORMAT_R32_UINT, 1, GL_UNSIGNED_INT, false, true, 4 },
	{ DXGI_FORMAT_R16G16B16A16_FLOAT, 4, GL_HALF_FLOAT, false, false, 8 },
	{ DXGI_FORMAT_R16G16_FLOAT, 2, GL_HALF_FLOAT, false, false, 4 },
	{ DXGI_FORMAT_R8G8B8A8_UNORM, 4, GL_UNSIGNED_BYTE, true, false, 4 },
	{ DXGI_FORMAT_R8G8B8A8_UINT, 4, GL_UNSIGNED_BYTE, false, true, 4 },
};

const ElementFormat *FindElementFormat( DXGI_FORMAT format ) {
	for ( const ElementFormat &f : kElementFormats )
		if ( f.format == format )
			return &f;
	return nullptr;
}

// D3D compares semantic names without regard to case, so they are folded before matching. The cast
// to unsigned char matters because toupper is undefined for negative values other than EOF.
std::string Upper( const char *text ) {
	std::string s( text );
	for ( char &c : s )
		c = static_cast<char>( std::toupper( static_cast<unsigned char>( c ) ) );
	return s;
}

HRESULT Invalid( const std::string &why ) {
	SetLastError( why );
	return E_INVALIDARG;
}

} // namespace

// Domain shaders have glShader 0 and own one compiled variant per hull shader instead, so both
// kinds of storage are released here.
ShaderCore::~ShaderCore() {
	if ( glShader )
		glDeleteShader( glShader );
	for ( auto &entry : domainPerHull )
		glDeleteShader( entry.second );
}

// Shared body of the five Create*Shader methods. Translation, the stage check and compilation all
// come before the look at out, so a call with a null out still validates the bytecode.
template <class Iface>
HRESULT Device::CreateShader( Stage stage, const void *code, SIZE_T size, Iface **out ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::Shader ) ) {
		if ( out )
			*out = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !code || size == 0 )
		return Invalid( "Create*Shader: no bytecode" );
	TranslatedShader info;
	std::string error;
	if ( !TranslateToGlsl( code, size, info, error ) )
		return Invalid( "Create*Shader: " + error );
	// The stage comes from the bytecode itself, which catches, say, a pixel shader handed to
	// CreateVertexShader.
	if ( info.stage != stage )
		return Invalid( std::string( "Create*Shader: the bytecode is not a " ) + StageName( stage ) + " shader" );
	GLuint glShader = 0;
	// The final GLSL of a domain shader depends on the hull shader it is paired with, so
	// FindOrLinkProgram compiles it. A GL error in one therefore shows up at link time, not here.
	if ( stage != Stage::Domain ) {
		glShader = CompileGlsl( stage, info.glsl, error );
		if ( !glShader ) {
			SetLastError( error );
			return E_FAIL;
		}
	}
	// A null out asks for validation only: S_FALSE means the shader would have been created, and
	// the compiled object is dropped.
	if ( !out ) {
		if ( glShader )
			glDeleteShader( glShader );
		return S_FALSE;
	}
	auto *shader = new Shader<Iface>( this );
	shader->core.info = std::move( info );
	shader->core.glShader = glShader;
	// The bytecode is copied because the caller's buffer need not outlive the call.
	const auto *bytes = static_cast<const uint8_t *>( code );
	shader->core.code.assign( bytes, bytes + size );
	*out = shader;
	return S_OK;
}

// The class linkage argument is ignored, here and in the four methods below.
HRESULT Device::CreateVertexShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11VertexShader **pp ) {
	return CreateShader( Stage::Vertex, code, size, pp );
}
HRESULT Device::CreateHullShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11HullShader **pp ) {
	return CreateShader( Stage::Hull, code, size, pp );
}
HRESULT Device::CreateDomainShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11DomainShader **pp ) {
	return CreateShader( Stage::Domain, code, size, pp );
}
HRESULT Device::CreateGeometryShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11GeometryShader **pp ) {
	return CreateShader( Stage::Geometry, code, size, pp );
}
HRESULT Device::CreatePixelShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11PixelShader **pp ) {
	return CreateShader( Stage::Pixel, code, size, pp );
}

// Takes one entry per stage, indexed by Stage, null where nothing is bound. The program returned
// belongs to the cache and stays valid until ForgetShaderPrograms is called for one of its
// shaders; callers must not delete it. On failure the result is null and error says why.
Program *FindOrLinkProgram( ShaderCore *const stages[kStageCount], std::string &error ) {
	// Serials in stage order form the key, with 0 for an empty stage: vertex serial 7 and pixel
	// serial 9 give {7, 0, 0, 0, 9}. A real shader must therefore never have serial 0.
	ProgramKey key{};
	for ( uint32_t k = 0; k < kStageCount; ++k )
		key[k] = stages[k] ? stages[k]->serial : 0;
	auto &programs = Programs();
	auto it = programs.find( key );
	// An entry whose name is 0 records an earlier failure. The full driver log is given only on
	// the first attempt; later ones get this short text.
	if ( it != programs.end() ) {
		if ( !it->second->name )
			error = "the stage combination failed to link earlier";
		return it->second->name ? it->second.get() : nullptr;
	}
	auto program = std::make_unique<Program>();
	GLuint name = glCreateProgram();
	std::vector<GLuint> attached;
	bool ok = true;
	for ( uint32_t k = 0; k < kStageCount && ok; ++k ) {
		ShaderCore *s = stages[k];
		if ( !s )
			continue;
		GLuint glShader = s->glShader;
		if ( k == static_cast<uint32_t>( Stage::Domain ) ) {
			// GL takes the tessellation modes from the evaluation stage, D3D from the hull shader.
			ShaderCore *hull = stages[static_cast<uint32_t>( Stage::Hull )];
			// Variants are cached under the hull's serial, with 0 standing for no hull, so one
			// domain shader used with two hulls is compiled twice, and reused when only the vertex
			// or pixel stage changes.
			const uint64_t hullSerial = hull ? hull->serial : 0;
			auto found = s->domainPerHull.find( hullSerial );
			if ( found != s->domainPerHull.end() ) {
				glShader = found->second;
			} else {
				const std::string glsl = hull ? DomainGlslForHull( s->info, hull->info.tess ) : s->info.glsl;
				glShader = CompileGlsl( Stage::Domain, glsl, error );
				// Only a successful compile is stored, and the domain shader then owns it. A
				// failed one is remembered through the program cache instead.
				if ( glShader )
					s->domainPerHull.emplace( hullSerial, glShader );
			}
		}
		// CompileGlsl has already filled error for a failed domain variant, so linking is skipped
		// and the cleanup below runs.
		if ( !glShader ) {
			ok = false;
			break;
		}
		glAttachShader( name, glShader );
		attached.push_back( glShader );
	}
	if ( ok ) {
		glLinkProgram( name );
		GLint linked = GL_FALSE;
		glGetProgramiv( name, GL_LINK_STATUS, &linked );
		if ( !linked ) {
			GLint length = 0;
			glGetProgramiv( name, GL_INFO_LOG_LENGTH, &length );
			std::string log( static_cast<size_t>( std::max( length, 1 ) ), '\0' );
			glGetProgramInfoLog( name, length, nullptr, log.data() );
			error = std::string( "the shader stages do not link: " ) + log.c_str();
			ok = false;
		}
	}
	// A linked program keeps its executable without the shader objects. Detaching lets a later
	// glDeleteShader free them at once instead of waiting for the program to go.
	for ( GLuint shader : attached )
		glDetachShader( name, shader );
	// The cached entry keeps its initial name, which the lookup above has to read as 0 to
	// recognise the failure.
	if ( !ok ) {
		glDeleteProgram( name );
		programs.emplace( key, std::move( program ) ); // remembered, so a bad combination is not relinked per draw
		return nullptr;
	}
	program->name = name;
	// Bindings of all bound stages are flattened into one list per kind, each entry tagged with
	// its stage index. The sampler slot is narrowed to a signed type, so a negative value stays
	// negative.
	for ( uint32_t k = 0; k < kStageCount; ++k ) {
		if ( !stages[k] )
			continue;
		for ( const CBufferBinding &cb : stages[k]->info.cbuffers )
			program->cbuffers.push_back(
				{ static_cast<uint8_t>( k ), static_cast<uint8_t>( cb.slot ), static_cast<uint8_t>( cb.glBinding ), cb.size } );
		for ( const SamplerBinding &sb : stages[k]->info.samplers )
			program->samplers.push_back( { static_cast<uint8_t>( k ), static_cast<uint8_t>( sb.texSlot ),
				static_cast<int8_t>( sb.samplerSlot ), static_cast<uint8_t>( sb.unit ), sb.multisampled } );
	}
	// The pointer is taken before the move empties program; the object itself stays where it is on
	// the heap.
	Program *result = program.get();
	programs.emplace( key, std::move( program ) );
	return result;
}

// Drops every cached combination that has this serial in any stage. Passing 0 would match each
// combination with an empty stage, so only a real shader's serial belongs here.
void ForgetShaderPrograms( uint64_t serial ) {
	auto &programs = Programs();
	for ( auto it = programs.begin(); it != programs.end(); ) {
		if ( std::find( it->first.begin(), it->first.end(), serial ) != it->first.end() ) {
			// Remembered failures have no GL program to delete. For the others ForgetProgram runs
			// first, since GL may hand the freed name to a new program.
			if ( it->second->name ) {
				ForgetProgram( it->second->name );
				glDeleteProgram( it->second->name );
			}
			// Erasing invalidates the iterator, so the loop continues from the one erase returns
			// and advances by hand otherwise.
			it = programs.erase( it );
		} else {
			++it;
		}
	}
}

// ---------------------------------------------------------------------------------------------
InputLayout::InputLayout( Device *device ) : Child( device ) {
	glCreateVertexArrays( 1, &vao );
}

InputLayout::~InputLayout() {
	ForgetVertexArray( vao );
	glDeleteVertexArrays( 1, &vao );
}

// Works in two passes: the first checks that the elements satisfy the vertex shader's input
// signature, the second records all named elements in a vertex array, including those the shader
// does not read.
HRESULT Device::CreateInputLayout(
	const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *code, SIZE_T size, ID3D11InputLayout **ppInputLayout ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::InputLayout ) ) {
		if ( ppInputLayout )
			*ppInputLayout = nullptr;
		return E_OUTOFMEMORY;
	}
	// A count of 0 is valid, even with null elements, for a vertex shader that takes no user
	// inputs.
	if ( count > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT || ( count && !elements ) )
		return Invalid( "CreateInputLayout: bad element count" );
	std::vector<SignatureElement> inputs, outputs;
	std::string error;
	if ( !code || !ReflectBlob( code, size, inputs, outputs, error ) )
		return Invalid( "CreateInputLayout: " + error );

	// Every user input of the vertex shader must be fed by an element of a matching kind.
	for ( const SignatureElement &in : inputs ) {
		if ( in.systemValue != 0 || in.builtin )
			continue;
		const D3D11_INPUT_ELEMENT_DESC *match = nullptr;
		// The first matching element wins. Only the element's name is folded, so the signature's
		// name must already be upper case: "texcoord" with index 1 matches TEXCOORD 1.
		for ( UINT i = 0; i < count && !match; ++i )
			if ( elements[i].SemanticName && Upper( elements[i].SemanticName ) == in.semanticName &&
				 elements[i].SemanticIndex == in.semanticIndex )
				match = &elements[i];
		if ( !match )
			return Invalid( "CreateInputLayout: the vertex shader reads " + in.semanticName + std::to_string( in.semanticIndex ) +
							", which no element supplies" );
		const ElementFormat *f = FindElementFormat( match->Format );
		if ( !f )
			return Invalid( "CreateInputLayout: unsupported element format " + std::to_string( match->Format ) );
		// Component types 1 and 2 count as integer. Normalized formats count as float, so
		// R8G8B8A8_UNORM may feed a float input but R8G8B8A8_UINT may not.
		const bool wantsInteger = in.componentType == 1 || in.componentType == 2;
		if ( wantsInteger != f->integer )
			return Invalid( "CreateInputLayout: element " + in.semanticName + " mixes integer and float data" );
	}
	if ( !ppInputLayout )
		return S_FALSE;

	// From here on an error return has to release the layout, or its vertex array leaks.
	auto *layout = new InputLayout( this );
	uint32_t nextOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
	uint32_t usedLocations = 0;
	for ( UINT i = 0; i < count; ++i ) {
		const D3D11_INPUT_ELEMENT_DESC &e = elements[i];
		const ElementFormat *f = FindElementFormat( e.Format );
		if ( !e.SemanticName || !*e.SemanticName )
			continue; // a placeholder entry feeds nothing
		// Tested after the placeholder check, so a placeholder entry may carry any format or slot.
		if ( !f || e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ) {
			layout->Release();
			return Invalid( "CreateInputLayout: bad element format or slot" );
		}
		const int location = VertexAttribLocation( Upper( e.SemanticName ), e.SemanticIndex );
		// Each location may be used once. The bound of 32 also keeps the shift within the mask.
		if ( location < 0 || location >= 32 || ( usedLocations & ( 1u << location ) ) ) {
			layout->Release();
			return Invalid( std::string( "CreateInputLayout: no attribute location for " ) + e.SemanticName );
		}
		usedLocations |= 1u << location;
		// Appended elements follow the previous one in the same slot. Three of them, float3,
		// float3 and float2, land at 0, 12 and 24, and the next would start at 32. An explicit
		// offset also moves the point from which later ones append.
		const uint32_t offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
		nextOffset[e.InputSlot] = offset + f->bytes;
		const GLuint loc = static_cast<GLuint>( location );
		glEnableVertexArrayAttrib( layout->vao, loc );
		if ( f->integer )
			glVertexArrayAttribIFormat( layout->vao, loc, f->components, f->type, offset );
		else
			glVertexArrayAttribFormat( layout->vao, loc, f->components, f->type, f->normalized ? GL_TRUE : GL_FALSE, offset );
		// A D3D input slot maps to the GL binding point of the same number. The divisor below
		// belongs to that binding point, so elements sharing a slot share one step rate.
		glVertexArrayAttribBinding( layout->vao, loc, e.InputSlot );
		if ( e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA )
			glVertexArrayBindingDivisor( layout->vao, e.InputSlot, e.InstanceDataStepRate );
		layout->slotMask |= 1u << e.InputSlot;
	}
	*ppInputLayout = layout;
	return S_OK;
}

} // namespace d3dgl
