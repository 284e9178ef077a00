#include "engine/resource/vshaderobj.h"

#include <cstring>
#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vdatablock.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

enum : uint64_t {
	ShaderChunk_End = 0,
	ShaderChunk_Type = 1,
	ShaderChunk_Source = 2,
	ShaderChunk_Code = 3
};

} // namespace

VShaderObj::VShaderObj( VWeakRef<VWorld> world, VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry )
	: VWorld_Keeper( world ),
	  VATDataPackVFile( std::move( pack ), std::move( entry ) ), VRenderingInterface<VShaderObj>( world, RenderingKind_Shader ) {
}

VShaderObj::~VShaderObj() {
	UpdateRenderingObjs();
}

void VShaderObj::ResetState() {
	compileState = 0;
	++generation;
}

void VShaderObj::ClearCode() {
	codeSize = 0;
	code.Release();
}

int32_t VShaderObj::GetShaderType() {
	VMutexLock hold( dataLock );
	return shaderType;
}

void VShaderObj::SetShaderType( int32_t type ) {
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	ResetState();
	shaderType = type;
	ClearCode();
	RefreshRenderingObjs();
}

VString VShaderObj::GetSource() {
	VMutexLock hold( dataLock );
	return source;
}

void VShaderObj::SetSource( const VString &text ) {
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	ResetState();
	if ( &text != &source ) {
		source = text;
	}
	ClearCode();
	RefreshRenderingObjs();
}

void VShaderObj::SetCompiledCode( uint32_t size, Code compiled ) {
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	codeSize = size;
	code = std::move( compiled );
}

void VShaderObj::GetCompiledCode( uint32_t &size, Code &out ) {
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	size = codeSize;
	out = code;
}

uint32_t VShaderObj::GetCompileState() {
	VMutexLock hold( objLock );
	return compileState;
}

void VShaderObj::Reset() {
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	ResetState();
	UpdateRenderingObjs();
	source = VString();
	shaderType = Type_None;
	ClearCode();
}

bool VShaderObj::SaveDefault( const VStrongRef<VFile> &file ) {
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	ResetState();
	Reset();
	return Save( file );
}

// Type, source, the code (an empty chunk when there is none), then the end chunk. The compile
// state is left as it is.
bool VShaderObj::Save( const VStrongRef<VFile> &file ) {
	if ( !file.IsValid() ) {
		return false;
	}
	VMutexLock holdObj( objLock );
	VMutexLock holdData( dataLock );
	VDataBlock block( file );
	block.BeginChunk( ShaderChunk_Type );
	block.Write( shaderType );
	block.EndChunk();
	block.BeginChunk( ShaderChunk_Source );
	block.WriteString( source );
	block.EndChunk();
	block.BeginChunk( ShaderChunk_Code );
	const bool withCode = codeSize != 0 && !code.IsEmpty();
	if ( withCode ) {
		block.WriteU32( codeSize );
		block.WriteRaw( code.Get(), codeSize );
	}
	block.EndChunk();
	block.BeginChunk( ShaderChunk_End );
	block.EndChunk();
	if ( !block.IsOk() ) {
		return false;
	}
	entryCodeSize = withCode ? codeSize : 0;
	entryCode = withCode ? code : Code();
	return true;
}

bool VShaderObj::EntryHolds( uint32_t size, const Code &candidate ) {
	return size != 0 && size == entryCodeSize && !candidate.IsEmpty() && !entryCode.IsEmpty() &&
		   std::memcmp( candidate.Get(), entryCode.Get(), size ) == 0;
}

// Chunks in any order; a later chunk of an id overwrites an earlier one, unknown ids are
// skipped and noted as passed over. A code chunk that cannot be taken whole leaves the shader without code.
bool VShaderObj::ReadChunks( const VStrongRef<VFile> &file ) {
	VDataBlock block( file );
	return block.ReadChunks( [this]( uint64_t id, VDataBlock &in ) {
		switch ( id ) {
		case ShaderChunk_Type:
			in.Read( shaderType );
			return true;
		case ShaderChunk_Source:
			in.ReadString( source );
			return true;
		case ShaderChunk_Code: {
			// an empty chunk is a shader saved without code
			uint32_t n = 0;
			if ( in.GetChunkSize() != 0 && !in.ReadU32( n ) ) {
				return true;
			}
			ClearCode();
			if ( n == 0 ) {
				return true;
			}
			const uint64_t left = in.GetChunkEnd() - in.GetFile()->Tell();
			Code bytes = n < kMaxCodeBytes && n <= left ? Code::Allocate( n ) : Code();
			if ( bytes.IsEmpty() || !in.ReadRaw( bytes.Get(), n ) ) {
				in.Fail();
				return true;
			}
			codeSize = n;
			code = std::move( bytes );
			return true;
		}
		default:
			return false;
		}
	} );
}

bool VShaderObj::Load( const VStrongRef<VFile> &file ) {
	VMutexLock holdObj( objLock );
	ResetState();
	VMutexLock holdData( dataLock );
	Reset();
	const bool ok = file.IsValid() && ReadChunks( file );
	entryCodeSize = codeSize;
	entryCode = code;
	RefreshRenderingObjs();
	return ok;
}

void VShaderObj::RefreshRenderingObjs() {
	VWorld_Services::RunRendererWalk( GetWorldServices(), VStrongRef<VShaderObj>( LockSelf() ), &VRenderer::UpdateShaderRenderingObjs );
}

// The entry is written after the object lock is released: a pack save takes the pack lock and
// then each living shader's object lock, so writing under it could deadlock against a save. A
// change of type or source while this stage compiled starts a new generation; the result then
// belongs to the old source and is neither marked finished nor cached (the change's notice has
// asked every stage to prepare again).
int VShaderObj::PrepareStage( const CompileStep &compile, const BuildStep &build ) {
	uint64_t started = 0;
	{
		VMutexLock hold( objLock );
		if ( ( compileState & Compile_Finished ) != 0 ) {
			uint32_t size = 0;
			Code cached;
			{
				VMutexLock holdData( dataLock );
				size = codeSize;
				cached = code;
			}
			hold.Release();
			return !cached.IsEmpty() && size != 0 && build( cached, size ) ? Stage_Ready : Stage_Failed;
		}
		if ( ( compileState & Compile_Running ) != 0 ) {
			return Stage_NotReady;
		}
		compileState |= Compile_Running;
		started = generation;
	}
	uint32_t size = 0;
	Code cached;
	GetCompiledCode( size, cached );
	const bool hadCache = !cached.IsEmpty() && size != 0;
	bool built = hadCache && build( cached, size );
	bool fresh = false;
	Code compiled;
	uint32_t compiledSize = 0;
	if ( !built ) {
		built =
			compile( GetSource(), compiled, compiledSize ) && !compiled.IsEmpty() && compiledSize != 0 && build( compiled, compiledSize );
		fresh = built;
	}
	VMutexLock hold( objLock );
	if ( generation != started ) {
		return built ? Stage_Ready : Stage_Failed;
	}
	compileState = ( compileState & ~Compile_Running ) | Compile_Finished;
	if ( !built ) {
		return Stage_Failed;
	}
	if ( fresh && !hadCache && compiledSize < kMaxCodeBytes ) {
		// A change that kept the source (the same text set again) compiles to the code the entry
		// holds; writing it again would only move the entry to the pack's end. An entry that held
		// parts its read passed over is written only by a save the user was asked about.
		bool known = HasUnreadParts();
		if ( !known ) {
			VMutexLock holdData( dataLock );
			known = EntryHolds( compiledSize, compiled );
		}
		SetCompiledCode( compiledSize, std::move( compiled ) );
		hold.Release();
		if ( !known ) {
			SaveToPack();
		}
	}
	return Stage_Ready;
}

} // namespace VGE
