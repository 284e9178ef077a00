/*
 * Turns HLSL source into SPIR-V with shaderc, and stored shader blobs back into usable programs.
 * D3DCompile checks its arguments, fills a BlobContents, passes it to CompileHlsl and translates
 * the written blob to GLSL as a trial before handing it out. ParseBlob goes the other way: it
 * reads a blob, rebuilds it from its source when the format version differs, and validates
 * programs whose hash is not yet known. Both paths share one process-wide set of hashes, which
 * CompileHlsl also feeds. Compilers and validators are per thread; the hash set and the rebuilt
 * blobs are shared under mutexes.
 */
#include <shaderc/shaderc.h>
#include <spirv-tools/libspirv.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "d3dcompiler.h"
#include "shader/blob.h"
#include "shader/compiler.h"
#include "shader/signature.h"
#include "shader/spirv_module.h"

namespace d3dgl {
namespace {

// One shaderc compiler per thread: compiles on worker threads never wait for each other.
struct ThreadCompiler {
	shaderc_compiler_t compiler = shaderc_compiler_initialize();
	~ThreadCompiler() {
		// Initialization can fail and leave null; CompileHlsl tests for that and reports it.
		if ( compiler )
			shaderc_compiler_release( compiler );
	}
};

shaderc_compiler_t CompilerForThisThread() {
	// Created on a thread's first compile and released when that thread ends, so the returned
	// handle must not be passed to another thread or released by the caller.
	thread_local ThreadCompiler tc;
	return tc.compiler;
}

shaderc_shader_kind KindOf( Stage s ) {
	switch ( s ) {
	case Stage::Vertex:
		return shaderc_vertex_shader;
	case Stage::Hull:
		return shaderc_tess_control_shader;
	case Stage::Domain:
		return shaderc_tess_evaluation_shader;
	case Stage::Geometry:
		return shaderc_geometry_shader;
	case Stage::Pixel:
		return shaderc_fragment_shader;
	}
	// Reached only by a value outside the cases above; it keeps the function returning a defined
	// kind.
	return shaderc_vertex_shader;
}

// The text of 1-based line `line` of `source`.
std::string SourceLine( const std::string &source, long line ) {
	size_t pos = 0;
	for ( long l = 1; l < line; ++l ) {
		pos = source.find( '\n', pos );
		// Fewer lines than asked for: the empty result makes FormatMessages fall back to column 1.
		if ( pos == std::string::npos )
			return {};
		++pos;
	}
	size_t end = source.find( '\n', pos );
	// The newline is left out, but a '\r' before it stays; FormatMessages skips it when it looks
	// for the first non-blank character.
	return source.substr( pos, end == std::string::npos ? std::string::npos : end - pos );
}

// glslang reports "name:LINE: error: 'token' : text" without a column. The column is taken
// from where the quoted token first appears on that line, else the line's first non-blank
// character.
std::string FormatMessages( const std::string &raw, const std::string &source, const std::string &sourceName ) {
	std::ostringstream out;
	std::istringstream in( raw );
	std::string line;
	const std::string prefix = sourceName + ":";
	while ( std::getline( in, line ) ) {
		if ( line.empty() )
			continue;
		// Summary lines ("2 errors generated.") repeat what the lines above say.
		if ( std::isdigit( static_cast<unsigned char>( line[0] ) ) && line.find( "generated" ) != std::string::npos )
			continue;
		std::string rest = line;
		// The name goes first because it may itself contain a colon (a drive letter, say), which
		// would mislead the search for the colon after the line number.
		if ( rest.compare( 0, prefix.size(), prefix ) == 0 )
			rest = rest.substr( prefix.size() );
		while ( !rest.empty() && rest[0] == ' ' )
			rest.erase( 0, 1 );
		// The parser's summary line: "name(LINE): error at column C, text".
		const std::string summary = sourceName + "(";
		if ( rest.compare( 0, summary.size(), summary ) == 0 ) {
			// "a.hlsl(7): error at column 12, text" becomes "a.hlsl(7,12): error: text". If the
			// line number, the column phrase or the comma is missing, the message falls through to
			// the general handling below.
			long lineNo = std::strtol( rest.c_str() + summary.size(), nullptr, 10 );
			size_t at = rest.find( "error at column " );
			size_t comma = at == std::string::npos ? std::string::npos : rest.find( ", ", at );
			if ( lineNo > 0 && comma != std::string::npos ) {
				// 16 is the length of "error at column ", so the parse starts at the first digit.
				long column = std::strtol( rest.c_str() + at + 16, nullptr, 10 );
				out << sourceName << "(" << lineNo << "," << column << "): error: " << rest.substr( comma + 2 ) << "\n";
				continue;
			}
		}
		size_t colon = rest.find( ':' );
		long lineNo = 0;
		// The first non-digit being the colon means that everything before it is a number; other
		// text before a colon is part of the message and stays.
		if ( colon != std::string::npos && colon > 0 && rest.find_first_not_of( "0123456789" ) == colon ) {
			lineNo = std::strtol( rest.c_str(), nullptr, 10 );
			rest = rest.substr( colon + 1 );
		}
		while ( !rest.empty() && rest[0] == ' ' )
			rest.erase( 0, 1 );
		// No line number to point at: the message keeps its text and gets just the source name in
		// front.
		if ( lineNo <= 0 ) {
			out << sourceName << ": " << rest << "\n";
			continue;
		}
		std::string text = SourceLine( source, lineNo );
		long column = 0;
		size_t q1 = rest.find( '\'' );
		size_t q2 = q1 == std::string::npos ? std::string::npos : rest.find( '\'', q1 + 1 );
		// An empty pair of quotes is passed over, since an empty token would match at index 0 of
		// any line.
		if ( q2 != std::string::npos && q2 > q1 + 1 ) {
			size_t at = text.find( rest.substr( q1 + 1, q2 - q1 - 1 ) );
			if ( at != std::string::npos )
				column = static_cast<long>( at ) + 1;
		}
		// 0 means "not found", as real columns start at 1. A blank or absent line gives column 1.
		if ( column == 0 ) {
			size_t first = text.find_first_not_of( " \t\r" );
			column = first == std::string::npos ? 1 : static_cast<long>( first ) + 1;
		}
		out << sourceName << "(" << lineNo << "," << column << "): " << rest << "\n";
	}
	return out.str();
}

// Stored code comes from files: the checksum catches damage, this catches programs that are
// not valid SPIR-V at all, which the GLSL translator must never see.
bool ValidSpirv( const std::vector<uint32_t> &words, std::string &error ) {
	struct Validator {
		spv_context context = spvContextCreate( SPV_ENV_VULKAN_1_0 );
		spv_validator_options options = spvValidatorOptionsCreate();
		Validator() {
			// D3D constant-buffer offsets are not Vulkan's.
			spvValidatorOptionsSetSkipBlockLayout( options, true );
		}
		~Validator() {
			spvValidatorOptionsDestroy( options );
			spvContextDestroy( context );
		}
	};
	// Creating a context is costly next to reusing one, and a context per thread needs no lock.
	thread_local Validator v;
	spv_const_binary_t binary{ words.data(), words.size() };
	spv_diagnostic diagnostic = nullptr;
	spv_result_t result = spvValidateWithOptions( v.context, v.options, &binary, &diagnostic );
	if ( result != SPV_SUCCESS ) {
		error = std::string( "compiled shader code holds an invalid program" ) +
				( diagnostic && diagnostic->error ? std::string( ": " ) + diagnostic->error : "" );
	}
	// Must come after the text has been copied into `error`, because the diagnostic owns it. On
	// success the pointer may still be null, which the call accepts.
	spvDiagnosticDestroy( diagnostic );
	return result == SPV_SUCCESS;
}

// Programs known to be sound: the compiler's own output, and stored code validated once. The
// validation costs about as much as the translation, and the same code is parsed by reflection
// and by every device that creates the shader.
class KnownPrograms {
public:
	// Mixes whole 32-bit words, not bytes, and folds the word count in at the end. ParseBlob also
	// uses it to key rebuilt blobs, so both uses change together.
	static uint64_t Hash( const std::vector<uint32_t> &words ) {
		uint64_t h = 14695981039346656037ull;
		for ( uint32_t w : words ) {
			h ^= w;
			h *= 1099511628211ull;
		}
		return h ^ words.size();
	}
	void Remember( uint64_t hash ) {
		std::lock_guard<std::mutex> guard( lock_ );
		// A full set is emptied instead of evicting single entries. Losing a hash costs one more
		// validation at the next parse, not a wrong result.
		if ( known_.size() >= kMaxEntries )
			known_.clear();
		known_.insert( hash );
	}
	bool Known( uint64_t hash ) {
		std::lock_guard<std::mutex> guard( lock_ );
		return known_.count( hash ) != 0;
	}
	void Forget() {
		std::lock_guard<std::mutex> guard( lock_ );
		known_.clear();
	}

private:
	static constexpr size_t kMaxEntries = 16384;
	std::mutex lock_;
	std::unordered_set<uint64_t> known_;
};

KnownPrograms &Known() {
	// A function-local static is initialized once even when several threads arrive together; after
	// that the lock inside the object guards it.
	static KnownPrograms known;
	return known;
}

} // namespace

void ForgetValidatedPrograms() {
	Known().Forget();
}

// Splits the profile into a three-character stage prefix and a model: "vs_4_0_level_9_1" gives
// Vertex and "4_0_level_9_1". The model must match a table entry exactly. `stage` is written only
// on success, `error` only on failure.
bool ProfileStage( const std::string &profile, Stage &stage, std::string &error ) {
	static const struct {
		const char *prefix;
		Stage stage;
	} kStages[] = { { "vs_", Stage::Vertex }, { "hs_", Stage::Hull }, { "ds_", Stage::Domain }, { "gs_", Stage::Geometry },
		{ "ps_", Stage::Pixel } };
	static const char *kModels[] = { "5_0", "4_1", "4_0", "4_0_level_9_3", "4_0_level_9_1" };
	for ( const auto &s : kStages ) {
		if ( profile.compare( 0, 3, s.prefix ) != 0 )
			continue;
		std::string model = profile.substr( 3 );
		bool known = false;
		for ( const char *m : kModels )
			known = known || model == m;
		bool tess = s.stage == Stage::Hull || s.stage == Stage::Domain;
		bool level9 = model.find( "level_9" ) != std::string::npos;
		// "hs_5_0" passes, "hs_4_1" does not.
		if ( known && tess && model != "5_0" )
			known = false;
		// Leaves "vs_" and "ps_" for level 9; "gs_4_0_level_9_3" is refused here although its
		// model is in the table.
		if ( known && level9 && s.stage != Stage::Vertex && s.stage != Stage::Pixel )
			known = false;
		// The prefixes are distinct, so no later row could match; leave the loop for the common
		// error.
		if ( !known )
			break;
		stage = s.stage;
		return true;
	}
	error = "error: invalid target profile '" + profile + "'";
	return false;
}

bool CompileHlsl( BlobContents &c, const std::string &sourceName, std::string &messages ) {
	// A false return leaves c.spirv empty on every path. A true return may still come with
	// warnings in `messages`.
	c.spirv.clear();
	messages.clear();
	// the compiler would overflow the stack or take gigabytes on these before it says a word
	if ( !CheckSourceBounds( c.source, c.macros, sourceName, messages ) )
		return false;
	shaderc_compiler_t compiler = CompilerForThisThread();
	if ( !compiler ) {
		messages = sourceName + ": error: the HLSL compiler could not be started\n";
		return false;
	}
	std::unique_ptr<std::remove_pointer_t<shaderc_compile_options_t>, void ( * )( shaderc_compile_options_t )> opts(
		shaderc_compile_options_initialize(), shaderc_compile_options_release );
	// The release function is not reached for a null pointer, so this test is enough for cleanup
	// as well.
	if ( !opts ) {
		messages = sourceName + ": error: out of memory\n";
		return false;
	}
	shaderc_compile_options_t o = opts.get();
	shaderc_compile_options_set_source_language( o, shaderc_source_language_hlsl );
	shaderc_compile_options_set_target_env( o, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_0 );
	shaderc_compile_options_set_hlsl_io_mapping( o, true );
	shaderc_compile_options_set_hlsl_functionality1( o, true );
	shaderc_compile_options_set_auto_map_locations( o, true );
	shaderc_compile_options_set_auto_bind_uniforms( o, true );
	// Higher levels strip the names that reflection and the constant-buffer rewrite rely on.
	shaderc_compile_options_set_optimization_level( o, shaderc_optimization_level_zero );
	if ( c.flags & D3DCOMPILE_WARNINGS_ARE_ERRORS )
		shaderc_compile_options_set_warnings_as_errors( o );
	for ( const auto &m : c.macros )
		shaderc_compile_options_add_macro_definition( o, m.first.data(), m.first.size(), m.second.data(), m.second.size() );

	std::unique_ptr<std::remove_pointer_t<shaderc_compilation_result_t>, void ( * )( shaderc_compilation_result_t )> result(
		shaderc_compile_into_spv(
			compiler, c.source.data(), c.source.size(), KindOf( c.stage ), sourceName.c_str(), c.entryPoint.c_str(), o ),
		shaderc_result_release );
	if ( !result ) {
		messages = sourceName + ": error: out of memory\n";
		return false;
	}
	const char *raw = shaderc_result_get_error_message( result.get() );
	// Formatted before the status is looked at, so that warnings of a successful compile reach the
	// caller too.
	messages = FormatMessages( raw ? raw : "", c.source, sourceName );
	if ( shaderc_result_get_compilation_status( result.get() ) != shaderc_compilation_status_success ) {
		if ( messages.empty() )
			messages = sourceName + ": error: compilation failed\n";
		return false;
	}
	size_t bytes = shaderc_result_get_length( result.get() );
	// shaderc reports bytes while c.spirv holds 32-bit words, so the length must divide evenly.
	if ( bytes % 4 != 0 || bytes == 0 ) {
		messages += sourceName + ": error: the compiler produced no code\n";
		return false;
	}
	c.spirv.resize( bytes / 4 );
	std::memcpy( c.spirv.data(), shaderc_result_get_bytes( result.get() ), bytes );
	// Explicit packoffset() placements are kept as written; everything else follows D3D packing.
	if ( c.source.find( "packoffset" ) == std::string::npos ) {
		std::string error;
		if ( !ApplyD3DPacking( c.spirv, error ) ) {
			messages += sourceName + ": error: " + error + "\n";
			// Drops the program so that a partly rewritten one cannot be taken for a result.
			c.spirv.clear();
			return false;
		}
	}
	// Hashed after the packing pass, because these final words are what gets stored and what
	// ParseBlob hashes later.
	Known().Remember( KnownPrograms::Hash( c.spirv ) );
	// Separate from `messages`: a signature failure does not fail the compile.
	std::string error;
	if ( !DeclaredSignature( c, c.declaredInputs, c.declaredOutputs, error ) ) {
		// Cannot happen for a program shaderc accepted; the compiled interface is the next best.
		spv::Module m;
		spv::ModuleInfo info;
		std::vector<SignatureVariable> in, out;
		if ( m.Parse( c.spirv.data(), c.spirv.size(), error ) )
			info.Gather( m );
		BuildSignatures( info, c.stage, in, out, error );
		for ( SignatureVariable &v : in )
			c.declaredInputs.push_back( std::move( v.element ) );
		for ( SignatureVariable &v : out )
			c.declaredOutputs.push_back( std::move( v.element ) );
	}
	return true;
}

bool ParseBlob( const void *code, size_t size, ParsedBlob &out, std::string &error ) {
	// Cleared first so that nothing from an earlier parse survives a failure. The contents are
	// built in `c` and moved to `out` at the very end.
	out = ParsedBlob{};
	BlobContents c;
	uint32_t version = 0;
	if ( !ReadBlob( code, size, c, version, error ) )
		return false;
	Stage profileStage;
	// The profile text and the stored stage must agree, since a rebuild compiles for c.stage.
	if ( !ProfileStage( c.profile, profileStage, error ) || profileStage != c.stage ) {
		error = "compiled shader code names an invalid profile";
		return false;
	}
	if ( version != kBlobFormatVersion ) {
		// Stored code of an older format is reflected and created many times (every device, every
		// run of reflection); it is rebuilt once per process.
		static std::mutex lock;
		static std::map<uint64_t, BlobContents> rebuilt;
		// The key covers the whole blob, not just its program. Sizes round up to words with zero
		// padding: 10 bytes take 3 words, the last two bytes zero.
		std::vector<uint32_t> bytesAsKey( ( size + 3 ) / 4, 0 );
		std::memcpy( bytesAsKey.data(), code, size );
		const uint64_t key = KnownPrograms::Hash( bytesAsKey );
		bool found = false;
		{
			// The lock covers the lookup and the insertion but not the compile, so a slow rebuild
			// does not hold up other threads. Two threads may rebuild the same blob at once;
			// emplace then keeps the first result.
			std::lock_guard<std::mutex> guard( lock );
			auto it = rebuilt.find( key );
			if ( it != rebuilt.end() ) {
				// Copied, not moved: the entry must stay whole for later parses, while `c` is
				// moved from below.
				c = it->second;
				found = true;
			}
		}
		if ( !found ) {
			std::string messages;
			if ( !CompileHlsl( c, "none", messages ) ) {
				error = "compiled shader code of an older format could not be rebuilt from its source:\n" + messages;
				return false;
			}
			std::lock_guard<std::mutex> guard( lock );
			// Bounds the memory held; blobs dropped here are compiled again when next parsed.
			if ( rebuilt.size() >= 256 )
				rebuilt.clear();
			rebuilt.emplace( key, c );
		}
		out.recompiled = true;
	}
	if ( c.spirv.empty() ) {
		error = "compiled shader code holds no program";
		return false;
	}
	const uint64_t hash = KnownPrograms::Hash( c.spirv );
	// A program just rebuilt above was remembered by CompileHlsl and normally skips this.
	if ( !Known().Known( hash ) ) {
		// The order matters: the layout check parses the module, so it runs only on words that
		// passed validation.
		if ( !ValidSpirv( c.spirv, error ) || !CheckD3DLayout( c.spirv, error ) )
			return false;
		Known().Remember( hash );
	}
	out.stage = c.stage;
	out.profile = std::move( c.profile );
	out.macros = std::move( c.macros );
	out.source = std::move( c.source );
	out.spirv = std::move( c.spirv );
	out.declaredInputs = std::move( c.declaredInputs );
	out.declaredOutputs = std::move( c.declaredOutputs );
	return true;
}

} // namespace d3dgl

HRESULT WINAPI D3DCompile( LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO *pDefines,
	ID3DInclude *pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT /*Flags2*/, ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs ) {
	using namespace d3dgl;
	// Both outputs are nulled before any return, so a caller can test or release them after every
	// failure.
	if ( ppCode )
		*ppCode = nullptr;
	if ( ppErrorMsgs )
		*ppErrorMsgs = nullptr;
	const std::string sourceName = pSourceName ? pSourceName : "none";
	// Reports a failure with its text when the caller asked for messages; the code is returned
	// either way.
	auto fail = [&]( HRESULT hr, const std::string &text ) {
		if ( ppErrorMsgs && !text.empty() )
			*ppErrorMsgs = NewBlob( text.data(), text.size() );
		return hr;
	};
	if ( !ppCode || !pTarget || ( !pSrcData && SrcDataSize != 0 ) )
		return E_INVALIDARG;
	if ( pInclude )
		return fail( E_NOTIMPL, sourceName + ": error: include handlers are not supported\n" );

	BlobContents c;
	std::string error;
	if ( !ProfileStage( pTarget, c.stage, error ) )
		return fail( E_FAIL, sourceName + ": " + error + "\n" );
	// Tested before the text is copied into c.source.
	if ( SrcDataSize > kMaxSourceBytes )
		return fail( E_FAIL, sourceName + ": error: the source text is too large\n" );
	c.profile = pTarget;
	// Null and empty entry point names both mean "main".
	c.entryPoint = pEntrypoint && *pEntrypoint ? pEntrypoint : "main";
	c.flags = Flags1;
	if ( SrcDataSize )
		c.source.assign( static_cast<const char *>( pSrcData ), SrcDataSize );
	// The array ends at the first null Name, and a null Definition defines the macro as empty.
	for ( const D3D_SHADER_MACRO *m = pDefines; m && m->Name; ++m )
		c.macros.emplace_back( m->Name, m->Definition ? m->Definition : "" );

	std::string messages;
	bool ok = CompileHlsl( c, sourceName, messages );
	if ( ok ) {
		// A shader this layer cannot run on GL is reported here, where the author sees messages.
		std::vector<uint8_t> bytes = WriteBlob( c );
		// The translation itself is thrown away; only its success counts. It reads the serialized
		// bytes, so it tests exactly what the caller will receive.
		TranslatedShader probe;
		std::string why;
		if ( !TranslateToGlsl( bytes.data(), bytes.size(), probe, why ) ) {
			messages += sourceName + ": error: " + why + "\n";
			ok = false;
		} else {
			*ppCode = NewBlob( bytes.data(), bytes.size() );
			if ( !*ppCode )
				return E_OUTOFMEMORY;
		}
	}
	// Runs on success as well, to deliver warnings. After a failed trial translation it carries
	// the reason, and *ppCode is still null.
	if ( ppErrorMsgs && !messages.empty() )
		*ppErrorMsgs = NewBlob( messages.data(), messages.size() );
	return ok ? S_OK : E_FAIL;
}
