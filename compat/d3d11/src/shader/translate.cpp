// SPIR-V -> GLSL 450 with D3D's bindings: semantic locations, per-stage constant-buffer and
// texture-unit ranges, D3D constant-buffer packing kept byte for byte.
#include "shader/translate.h"

#include <spirv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "d3dcommon.h"
#include "shader/compiler.h"
#include "shader/signature.h"
#include "shader/spirv_module.h"

namespace d3dgl {
namespace {

// Destroying the context also frees the parsed IR, the compiler and the strings obtained from it,
// so anything that must outlive Run has to be copied first.
struct ContextDeleter {
	void operator()( spvc_context ctx ) const { spvc_context_destroy( ctx ); }
};
using ContextPtr = std::unique_ptr<std::remove_pointer_t<spvc_context>, ContextDeleter>;

// SPIRV-Cross may report several errors for one failure, so they are joined with "; " instead of
// keeping the last one.
void CollectError( void *userdata, const char *error ) {
	std::string &out = *static_cast<std::string *>( userdata );
	if ( !out.empty() )
		out += "; ";
	out += error ? error : "unknown error";
}

// Indexed by the numeric value of Stage, so the order has to follow that enum.
const char *const kStageSuffix[kStageCount] = { "vs", "hs", "ds", "gs", "ps" };

// Used for hull and domain shaders alike. A mode the module doesn't state keeps its
// TessellationModes default, which lets a caller tell a missing domain from a declared one.
TessellationModes HullModes( const spv::ModuleInfo &info ) {
	TessellationModes t;
	for ( const auto &[mode, args] : info.executionModes ) {
		switch ( mode ) {
		case SpvExecutionModeTriangles:
			t.domain = TessellationModes::Domain::Triangles;
			break;
		case SpvExecutionModeQuads:
			t.domain = TessellationModes::Domain::Quads;
			break;
		case SpvExecutionModeIsolines:
			t.domain = TessellationModes::Domain::Isolines;
			break;
		case SpvExecutionModeSpacingEqual:
			t.spacing = TessellationModes::Spacing::Equal;
			break;
		case SpvExecutionModeSpacingFractionalEven:
			t.spacing = TessellationModes::Spacing::FractionalEven;
			break;
		case SpvExecutionModeSpacingFractionalOdd:
			t.spacing = TessellationModes::Spacing::FractionalOdd;
			break;
		case SpvExecutionModeVertexOrderCw:
			t.clockwise = true;
			break;
		case SpvExecutionModeVertexOrderCcw:
			t.clockwise = false;
			break;
		case SpvExecutionModePointMode:
			t.pointMode = true;
			break;
		case SpvExecutionModeOutputVertices:
			if ( !args.empty() )
				t.outputControlPoints = args[0];
			break;
		default:
			break;
		}
	}
	return t;
}

// One attempt at emitting GLSL; `flatten` emits every constant buffer as a vec4 array.
class Emitter {
public:
	// Keeps references only, so the blob, info, words and output must outlive the emitter.
	Emitter( const ParsedBlob &blob, const spv::ModuleInfo &info, const std::vector<uint32_t> &spirv, TranslatedShader &out )
		: blob_( blob ), info_( info ), spirv_( spirv ), out_( out ) {}

	// Locations, bindings and names are set on the compiler before it runs, because they are read
	// while GLSL is emitted. The two text edits come afterwards, since they work on the finished
	// source.
	bool Run( bool flatten, std::string &error ) {
		spvc_context raw = nullptr;
		if ( spvc_context_create( &raw ) != SPVC_SUCCESS ) {
			error = "out of memory";
			return false;
		}
		ContextPtr ctx( raw );
		std::string spvcError;
		spvc_context_set_error_callback( raw, CollectError, &spvcError );
		// Returns false so that callers can store the message and leave in one statement. It reads
		// spvcError when called, picking up whatever the callback collected by then.
		auto failed = [&]( const char *what ) {
			error = std::string( what ) + ( spvcError.empty() ? "" : ": " + spvcError );
			return false;
		};
		spvc_parsed_ir ir = nullptr;
		if ( spvc_context_parse_spirv( raw, spirv_.data(), spirv_.size(), &ir ) != SPVC_SUCCESS )
			return failed( "the compiled program is malformed" );
		spvc_compiler comp = nullptr;
		if ( spvc_context_create_compiler( raw, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp ) != SPVC_SUCCESS )
			return failed( "the compiled program cannot be translated" );
		spvc_compiler_options opts = nullptr;
		spvc_compiler_create_compiler_options( comp, &opts );
		spvc_compiler_options_set_uint( opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 450 );
		spvc_compiler_options_set_bool( opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE );
		spvc_compiler_options_set_bool( opts, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE );
		// D3D's SV_InstanceID does not include the start instance.
		spvc_compiler_options_set_bool( opts, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE, SPVC_FALSE );
		spvc_compiler_options_set_bool( opts, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_FALSE );
		spvc_compiler_install_compiler_options( comp, opts );

		if ( !AssignLocations( comp, error ) )
			return false;
		if ( !BindConstantBuffers( comp, flatten, error ) )
			return false;
		if ( !BindSamplers( comp, error ) )
			return false;

		const char *source = nullptr;
		// TranslateToGlsl searches for "cannot be expressed" in this message to choose which error
		// to report, so the two texts must change together.
		if ( spvc_compiler_compile( comp, &source ) != SPVC_SUCCESS || !source )
			return failed( "the program cannot be expressed in GLSL" );
		// The source belongs to the context, which is destroyed when Run returns, so it is copied
		// here.
		out_.glsl = source;
		if ( flatten && !WrapFlattenedBlocks( error ) )
			return false;
		if ( blob_.stage == Stage::Pixel )
			UseD3DPositionW();
		return true;
	}

private:
	// Built-ins get no location but are still listed in the output signature. The other variables
	// are decorated by the id BuildSignatures reports, so that id must exist in the SPIR-V words
	// being compiled.
	bool AssignLocations( spvc_compiler comp, std::string &error ) {
		std::vector<SignatureVariable> inputs, outputs;
		if ( !BuildSignatures( info_, blob_.stage, inputs, outputs, error ) )
			return false;
		out_.inputs.clear();
		out_.outputs.clear();
		for ( int dir = 0; dir < 2; ++dir ) {
			bool input = dir == 0;
			for ( SignatureVariable &v : input ? inputs : outputs ) {
				SignatureElement &e = v.element;
				if ( !e.builtin ) {
					int loc = -1;
					// Index 0 is left out of messages: TEXCOORD with index 0 prints as "TEXCOORD",
					// with index 3 as "TEXCOORD3".
					std::string what = e.semanticName + ( e.semanticIndex ? std::to_string( e.semanticIndex ) : "" );
					if ( input && blob_.stage == Stage::Vertex ) {
						loc = VertexAttribLocation( e.semanticName, e.semanticIndex, e.rows );
						if ( loc < 0 ) {
							error = "vertex input " + what + " cannot get an attribute location (16 at most)";
							return false;
						}
					} else if ( !input && blob_.stage == Stage::Pixel ) {
						// The comparison is case-sensitive, so the semantic name has to arrive in
						// upper case. The index becomes the location directly: SV_Target2 writes
						// colour output 2.
						if ( e.semanticName != "SV_TARGET" || e.semanticIndex > 7 ) {
							error = "pixel shader output " + what + " is not SV_Target0-7";
							return false;
						}
						loc = static_cast<int>( e.semanticIndex );
					} else {
						// No stage is passed, only the semantic and its row count, so the writing
						// and the reading stage ask with the same arguments when their
						// declarations match.
						loc = VaryingLocation( e.semanticName, e.semanticIndex, e.rows );
						if ( loc < 0 ) {
							error = "varying " + what + " cannot get a location (too many distinct semantics in this process)";
							return false;
						}
					}
					e.location = loc;
					spvc_compiler_set_decoration( comp, v.id, SpvDecorationLocation, static_cast<unsigned>( loc ) );
				}
				( input ? out_.inputs : out_.outputs ).push_back( e );
			}
		}
		return true;
	}

	bool BindConstantBuffers( spvc_compiler comp, bool flatten, std::string &error ) {
		spvc_resources res = nullptr;
		if ( spvc_compiler_create_shader_resources( comp, &res ) != SPVC_SUCCESS ) {
			error = "the program's resources cannot be read";
			return false;
		}
		const spvc_reflected_resource *list = nullptr;
		size_t count = 0;
		spvc_resources_get_resource_list_for_type( res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count );
		out_.cbuffers.clear();
		std::set<uint32_t> slots;
		for ( size_t i = 0; i < count; ++i ) {
			CBufferBinding b;
			// The HLSL register has to be read before the Binding decoration is overwritten with
			// the GL binding further down.
			b.slot = spvc_compiler_get_decoration( comp, list[i].id, SpvDecorationBinding );
			const char *name = spvc_compiler_get_name( comp, list[i].base_type_id );
			b.name = name ? name : "";
			// The message spells out b0-b5, so it must be kept in step with kCBufferSlotsPerStage.
			if ( b.slot >= kCBufferSlotsPerStage ) {
				error = "constant buffer " + b.name + " uses register b" + std::to_string( b.slot ) + "; this layer supports b0-b5";
				return false;
			}
			if ( !slots.insert( b.slot ).second ) {
				error = "two constant buffers share register b" + std::to_string( b.slot );
				return false;
			}
			b.glBinding = CBufferGlBinding( blob_.stage, b.slot );
			size_t declared = 0;
			spvc_compiler_get_declared_struct_size( comp, spvc_compiler_get_type_handle( comp, list[i].base_type_id ), &declared );
			// Rounds up to whole 16-byte registers: 20 declared bytes become 32, and 16 stay 16.
			b.size = static_cast<uint32_t>( ( declared + 15 ) & ~size_t{ 15 } );
			b.flattened = flatten;
			// OpenGL GLSL has bindings but no descriptor sets.
			spvc_compiler_unset_decoration( comp, list[i].id, SpvDecorationDescriptorSet );
			spvc_compiler_set_decoration( comp, list[i].id, SpvDecorationBinding, b.glBinding );
			// Block names are matched across the stages of a GL program, and every stage declares
			// its own b0-b5 at its own binding: the stage goes into the name.
			std::string glName = "cb" + std::to_string( b.slot ) + "_" + kStageSuffix[static_cast<uint32_t>( blob_.stage )] + "_" + b.name;
			// Slot 2 of a pixel shader's buffer Lights becomes "cb2_ps_Lights".
			spvc_compiler_set_name( comp, list[i].base_type_id, glName.c_str() );
			if ( flatten ) {
				if ( spvc_compiler_flatten_buffer_block( comp, list[i].id ) != SPVC_SUCCESS ) {
					error = "constant buffer " + b.name + " cannot be flattened";
					return false;
				}
				// Variable and block type share this one name, and WrapFlattenedBlocks finds the
				// emitted array by it, so the recorded name must match exactly.
				spvc_compiler_set_name( comp, list[i].id, glName.c_str() );
				flattenedNames_.emplace_back( glName, b.glBinding );
			}
			out_.cbuffers.push_back( std::move( b ) );
		}
		return true;
	}

	// D3D binds textures and samplers separately, while GL samples through one combined object.
	// SPIRV-Cross creates a combined variable for each texture and sampler pair the program uses,
	// and each gets a texture unit and a name built from its two registers.
	bool BindSamplers( spvc_compiler comp, std::string &error ) {
		// The combined list gives only the image's id, so image types are noted here to answer the
		// multisample question later.
		std::map<spvc_variable_id, spvc_type_id> imageTypes;
		spvc_resources res = nullptr;
		if ( spvc_compiler_create_shader_resources( comp, &res ) == SPVC_SUCCESS ) {
			const spvc_reflected_resource *images = nullptr;
			size_t imageCount = 0;
			spvc_resources_get_resource_list_for_type( res, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &images, &imageCount );
			for ( size_t i = 0; i < imageCount; ++i )
				imageTypes[images[i].id] = images[i].type_id;
		}
		spvc_variable_id dummy = 0;
		// Loads use a texture without a sampler but still need something to combine with. The
		// dummy must exist before the pairs are built, and its id stays 0 when no load needs it.
		spvc_compiler_build_dummy_sampler_for_combined_images( comp, &dummy );
		if ( spvc_compiler_build_combined_image_samplers( comp ) != SPVC_SUCCESS ) {
			error = "textures and samplers cannot be combined";
			return false;
		}
		const spvc_combined_image_sampler *list = nullptr;
		size_t count = 0;
		spvc_compiler_get_combined_image_samplers( comp, &list, &count );
		out_.samplers.clear();
		std::set<uint32_t> units;
		for ( size_t i = 0; i < count; ++i ) {
			SamplerBinding s;
			s.texSlot = static_cast<int>( spvc_compiler_get_decoration( comp, list[i].image_id, SpvDecorationBinding ) );
			s.samplerSlot = list[i].sampler_id == dummy && dummy != 0
								? -1
								: static_cast<int>( spvc_compiler_get_decoration( comp, list[i].sampler_id, SpvDecorationBinding ) );
			// The unsigned cast makes a negative slot fail this same test.
			if ( static_cast<uint32_t>( s.texSlot ) >= StageTextureSlots( blob_.stage ) ) {
				error = "texture register t" + std::to_string( s.texSlot ) + " is beyond t" +
						std::to_string( StageTextureSlots( blob_.stage ) - 1 ) + " for this stage";
				return false;
			}
			// The -1 of a texture used without a sampler passes this check.
			if ( s.samplerSlot > static_cast<int>( kMaxSamplerSlot ) ) {
				error = "sampler register s" + std::to_string( s.samplerSlot ) + " is beyond s" + std::to_string( kMaxSamplerSlot );
				return false;
			}
			s.unit = TextureUnit( blob_.stage, static_cast<uint32_t>( s.texSlot ), s.samplerSlot );
			// Texture 3 with sampler 1 is called "t3_s1", and texture 3 used only by loads
			// "t3_load".
			s.glName = "t" + std::to_string( s.texSlot ) + ( s.samplerSlot < 0 ? "_load" : "_s" + std::to_string( s.samplerSlot ) );
			// Uniqueness is tested on the unit, which is derived from both registers, not on the
			// texture register alone.
			if ( !units.insert( s.unit ).second ) {
				error = "two textures share register t" + std::to_string( s.texSlot );
				return false;
			}
			auto imageType = imageTypes.find( list[i].image_id );
			spvc_type type = imageType == imageTypes.end() ? nullptr : spvc_compiler_get_type_handle( comp, imageType->second );
			s.multisampled = type && spvc_type_get_image_multisampled( type );
			spvc_compiler_unset_decoration( comp, list[i].combined_id, SpvDecorationDescriptorSet );
			spvc_compiler_set_decoration( comp, list[i].combined_id, SpvDecorationBinding, s.unit );
			spvc_compiler_set_name( comp, list[i].combined_id, s.glName.c_str() );
			out_.samplers.push_back( std::move( s ) );
		}
		return true;
	}

	// SPIRV-Cross emits a flattened block as a plain "uniform vec4 X[N];", which GL would place in
	// the default block; wrap it into a std140 block at the constant buffer's binding, whose
	// 16-byte array stride is exactly D3D's register layout.
	bool WrapFlattenedBlocks( std::string &error ) {
		for ( const auto &[name, binding] : flattenedNames_ ) {
			// The trailing bracket keeps "cb0_ps_A" from matching the declaration of "cb0_ps_AB".
			std::string pattern = "uniform vec4 " + name + "[";
			size_t at = out_.glsl.find( pattern );
			if ( at == std::string::npos )
				continue; // declared but never read: nothing emitted
			size_t lineStart = out_.glsl.rfind( '\n', at );
			lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
			size_t end = out_.glsl.find( ";", at );
			if ( end == std::string::npos ) {
				error = "unexpected GLSL for constant buffer " + name;
				return false;
			}
			// Drops "uniform " and leaves, for example, "vec4 cb0_ps_A[4]" as the block's only
			// member. The block has no instance name, so the shader body can go on using
			// cb0_ps_A[i] unchanged.
			std::string decl = out_.glsl.substr( at + std::string( "uniform " ).size(), end - at - std::string( "uniform " ).size() );
			std::string block = "layout(binding = " + std::to_string( binding ) + ", std140) uniform " + name + "_block { " + decl + "; }";
			// Replacing from the start of the line also removes any qualifier before "uniform".
			// The original semicolon lies outside the range and ends the new block.
			out_.glsl.replace( lineStart, end - lineStart, block );
		}
		return true;
	}

	// D3D's SV_Position.w in a pixel shader is the clip-space w; gl_FragCoord.w is its reciprocal.
	void UseD3DPositionW() {
		// The replacement contains the searched name, so the result is built in a second string
		// and the search resumes in the untouched source. Replacing in place would match its own
		// output again. With gl_FragCoord.w at 0.25 the shader sees 4.
		static const std::string kName = "gl_FragCoord";
		static const std::string kD3D = "vec4(gl_FragCoord.xyz, 1.0 / gl_FragCoord.w)";
		std::string result;
		size_t from = 0;
		for ( size_t at = out_.glsl.find( kName ); at != std::string::npos; at = out_.glsl.find( kName, from ) ) {
			result.append( out_.glsl, from, at - from );
			// A redeclaration such as "in vec4 gl_FragCoord;" must keep the bare name, since an
			// expression there would not compile. The 8 is the length of "in vec4 ".
			bool declaration = at >= 8 && out_.glsl.compare( at - 8, 8, "in vec4 " ) == 0;
			result += declaration ? kName : kD3D;
			from = at + kName.size();
		}
		result.append( out_.glsl, from, std::string::npos );
		out_.glsl = std::move( result );
	}

	const ParsedBlob &blob_;
	const spv::ModuleInfo &info_;
	const std::vector<uint32_t> &spirv_;
	TranslatedShader &out_;
	std::vector<std::pair<std::string, uint32_t>> flattenedNames_;
};

// Whether GLSL can declare a struct at its D3D offsets as a std140 block (explicit offsets
// allowed): every member aligned as std140 wants and none inside the std140 extent of the one
// before. Spares a failed emission for the common layouts that cannot.
bool FitsStd140( const spv::ModuleInfo &info, uint32_t structId, int depth = 0 ) {
	// A false answer, also for unknown types and deep nesting, only sends the program to the
	// flattened path, so doubtful cases can be refused.
	auto st = info.types.find( structId );
	if ( st == info.types.end() || depth > 16 )
		return false;
	uint32_t prevEnd = 0;
	for ( uint32_t i = 0; i < st->second.members.size(); ++i ) {
		auto off = info.memberOffsets.find( { structId, i } );
		if ( off == info.memberOffsets.end() )
			return false;
		uint32_t offset = off->second;
		uint32_t type = st->second.members[i];
		auto t = info.types.find( type );
		if ( t == info.types.end() )
			return false;
		// Scalars keep these defaults.
		uint32_t align = 4, size = 4;
		switch ( t->second.op ) {
		case SpvOpTypeVector:
			// In std140 a vec2 aligns to 8 while vec3 and vec4 align to 16. A float2 at offset 4
			// therefore fails, but a float at 12 after a float3 at 0 fits, as the float3 ends at
			// 12.
			align = t->second.count == 2 ? 8 : 16;
			size = 4 * t->second.count;
			break;
		case SpvOpTypeMatrix:
			align = 16;
			size = 64; // the largest a matrix takes; a tighter neighbour just means flattening
			break;
		case SpvOpTypeArray: {
			auto stride = info.arrayStrides.find( type );
			// std140 rounds array strides up to 16 bytes, so any other stride cannot be declared.
			if ( stride == info.arrayStrides.end() || stride->second % 16 != 0 )
				return false;
			auto el = info.types.find( t->second.element );
			if ( el != info.types.end() && el->second.op == SpvOpTypeStruct && !FitsStd140( info, t->second.element, depth + 1 ) )
				return false;
			if ( el != info.types.end() && el->second.op == SpvOpTypeArray )
				return false;
			align = 16;
			// The last element counts with its full stride. After float a[4] at offset 0 with
			// stride 16, D3D can place a float at 52, but the extent here ends at 64, so that
			// layout is flattened.
			size = stride->second * t->second.count;
			break;
		}
		case SpvOpTypeStruct:
			if ( !FitsStd140( info, type, depth + 1 ) )
				return false;
			align = 16;
			size = 0;
			for ( uint32_t m = 0; m < t->second.members.size(); ++m ) {
				auto mo = info.memberOffsets.find( { type, m } );
				if ( mo != info.memberOffsets.end() )
					size = std::max( size, mo->second + 16 );
			}
			size = ( size + 15 ) & ~15u;
			break;
		default:
			break;
		}
		// The second test also rejects members whose offsets are not in ascending order.
		if ( offset % align != 0 || offset < prevEnd )
			return false;
		prevEnd = offset + size;
	}
	return true;
}

// Run flattens all constant buffers or none, so a single block that doesn't fit decides for the
// whole program. Uniform variables whose type isn't decorated as a block are ignored.
bool AllBlocksFitStd140( const spv::ModuleInfo &info ) {
	for ( const auto &[id, v] : info.variables ) {
		if ( v.second != SpvStorageClassUniform )
			continue;
		uint32_t type = info.VariableType( id );
		if ( info.blocks.count( type ) && !FitsStd140( info, type ) )
			return false;
	}
	return true;
}

const char *DomainKeyword( TessellationModes::Domain d ) {
	switch ( d ) {
	case TessellationModes::Domain::Quads:
		return "quads";
	case TessellationModes::Domain::Isolines:
		return "isolines";
	default:
		return "triangles";
	}
}

} // namespace

// D3D states spacing and winding in the hull shader, but GL reads them from the evaluation shader,
// so the domain's input layout is rewritten for the hull it is paired with. A domain declared by
// the domain shader wins over the hull's. Triangles with fractional odd spacing and clockwise
// output give "layout(triangles, fractional_odd_spacing, ccw) in;".
std::string DomainGlslForHull( const TranslatedShader &domain, const TessellationModes &hull ) {
	std::string glsl = domain.glsl;
	TessellationModes::Domain d = domain.tess.domain != TessellationModes::Domain::None ? domain.tess.domain : hull.domain;
	std::string line = std::string( "layout(" ) + DomainKeyword( d ) + ", " +
					   ( hull.spacing == TessellationModes::Spacing::FractionalEven	   ? "fractional_even_spacing"
						   : hull.spacing == TessellationModes::Spacing::FractionalOdd ? "fractional_odd_spacing"
																					   : "equal_spacing" ) +
					   // GL orders the generated triangles in a (u,v,w) space of the opposite
					   // handedness to D3D's: D3D's clockwise output is GL's "ccw".
					   ", " + ( hull.clockwise ? "ccw" : "cw" ) + ( hull.pointMode ? ", point_mode" : "" ) + ") in;";
	// The emitted layout starts with one of these keywords. If none is found, the source is
	// returned unchanged.
	for ( const char *kw : { "layout(triangles", "layout(quads", "layout(isolines" } ) {
		size_t at = glsl.find( kw );
		if ( at == std::string::npos )
			continue;
		size_t end = glsl.find( ") in;", at );
		if ( end == std::string::npos )
			break;
		// `end` points at the closing parenthesis, and the 5 covers ") in;", which the new line
		// brings itself.
		glsl.replace( at, end + 5 - at, line );
		return glsl;
	}
	return glsl;
}

// Parses the blob, gathers its reflection data, adapts the varyings and emits GLSL, with a second
// attempt using flattened buffers. `out` is reset first and filled along the way, so its contents
// count only when true is returned.
bool TranslateToGlsl( const void *code, size_t size, TranslatedShader &out, std::string &error, const TranslatedShader *hullForDomain ) {
	out = TranslatedShader{};
	ParsedBlob blob;
	if ( !ParseBlob( code, size, blob, error ) )
		return false;
	out.stage = blob.stage;
	spv::Module module;
	if ( !module.Parse( blob.spirv.data(), blob.spirv.size(), error ) )
		return false;
	spv::ModuleInfo info;
	info.Gather( module );
	if ( blob.stage == Stage::Hull || blob.stage == Stage::Domain ) {
		out.tess = HullModes( info );
		if ( blob.stage == Stage::Hull ) {
			// A hull shader's per-control-point inputs are arrays over the patch, so the length of
			// the first array input is the control point count: 3 for a three-point patch.
			for ( uint32_t id : info.interfaceIds ) {
				auto v = info.variables.find( id );
				if ( v == info.variables.end() || v->second.second != SpvStorageClassInput )
					continue;
				auto t = info.types.find( info.VariableType( id ) );
				if ( t != info.types.end() && t->second.op == SpvOpTypeArray ) {
					out.inputControlPoints = t->second.count;
					break;
				}
			}
		}
	}

	// Constant buffers are emitted as ordinary std140 blocks when their D3D layout fits GLSL, and
	// otherwise (a float2 at offset 4, a float3 after a float, ...) as vec4 arrays.
	std::vector<uint32_t> spirv = blob.spirv;
	// Works on a copy of the blob's words, and `info` isn't gathered again. The emitter applies
	// ids from `info` to the changed words, so this pass must keep the ids of interface variables.
	if ( !WidenVaryings( spirv, blob.stage, error ) ) {
		error = "stage varyings cannot be laid out for GL: " + error;
		return false;
	}
	std::string firstError;
	// When a block doesn't fit, no emission is tried and firstError stays empty, which the error
	// report below relies on.
	bool emitted = AllBlocksFitStd140( info ) && Emitter( blob, info, spirv, out ).Run( false, firstError );
	if ( !emitted ) {
		std::vector<uint32_t> floats = spirv;
		// SPIRV-Cross flattens a block only if its members share one basic type, so integer
		// members are made float first. The ordinary path keeps them as integers, hence the
		// separate copy.
		if ( !RetypeUniformIntsToFloat( floats, error ) ) {
			error = "constant buffers cannot be laid out for GL: " + error;
			return false;
		}
		// A new emitter starts with no flattened names, and its steps clear the lists an earlier
		// attempt may have left in `out`.
		if ( !Emitter( blob, info, floats, out ).Run( true, error ) ) {
			// When both attempts fail for different reasons, both messages are reported. If the
			// second says the program cannot be expressed in GLSL, that one stands alone.
			if ( error.find( "cannot be expressed" ) == std::string::npos && !firstError.empty() && firstError != error )
				error = firstError + " (and as flattened constant buffers: " + error + ")";
			return false;
		}
	}
	if ( blob.stage == Stage::Domain && hullForDomain ) {
		TessellationModes own = out.tess;
		// Has to run before out.tess is overwritten, because it reads the domain shader's own
		// domain from there. Afterwards the hull's modes are taken over and a domain declared here
		// is put back.
		out.glsl = DomainGlslForHull( out, hullForDomain->tess );
		out.tess = hullForDomain->tess;
		if ( own.domain != TessellationModes::Domain::None )
			out.tess.domain = own.domain;
	}
	return true;
}

} // namespace d3dgl
