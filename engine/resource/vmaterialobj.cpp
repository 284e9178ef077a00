#include "engine/resource/vmaterialobj.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vdatablock.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

constexpr float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
constexpr size_t kTransformFloats = size_t( VMaterialObj::kTextureCount ) * 16;

// Every slot's identity, slot after slot: what a material without a table of its own reads.
struct IdentityTable {
	float values[kTransformFloats];
	constexpr IdentityTable() : values() {
		for ( size_t i = 0; i < kTransformFloats; ++i ) {
			values[i] = kIdentity[i % 16];
		}
	}
};
constexpr IdentityTable kIdentityTable;

const char *const kTextureLabels[13] = { "Diffuse Texture", "Specular Texture", "Normal Texture", "Height Texture", "Shadow Texture",
	"Tex5 Texture", "Tex6 Texture", "Tex7 Texture", "Tex8 Texture", "Tex9 Texture", "TexA Texture", "TexB Texture", "TexC Texture" };

void SetColor( float *color, float r, float g, float b, float a ) {
	color[0] = r;
	color[1] = g;
	color[2] = b;
	color[3] = a;
}

} // namespace

// The line names the operation that was called.
#define VGE_CHECK_INDEX( index, failed ) \
	if ( ( index ) < 0 || ( index ) >= kTextureCount ) { \
		VLOG( 3, "Bad texture index %i", ( index ) ); \
		failed; \
	}

const char *VMaterialObj::GetFlagLabel( uint32_t bit ) {
	switch ( bit ) {
	case Flag_GeneratedShader:
		return "Generated Shader";
	case Flag_Transparent:
		return "Transparent";
	case Flag_AlphaTest:
		return "Alpha Test";
	case Flag_NoDepthTest:
		return "No Depth Test";
	case Flag_NoDepthWrite:
		return "No Depth Write";
	case Flag_Bump:
		return "Bump";
	case Flag_Parallax:
		return "Parallax";
	case Flag_Tessellate:
		return "Tessellate";
	case Flag_Displace:
		return "Displace";
	case Flag_IgnoreLights:
		return "Ignore Lights";
	case Flag_Terrain:
		return "Terrain";
	default:
		return nullptr;
	}
}

const char *VMaterialObj::GetTextureLabel( int32_t index ) {
	return index >= 0 && index < kTextureCount ? kTextureLabels[index] : nullptr;
}

VMaterialObj::VMaterialObj( VWeakRef<VWorld> world, VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry )
	: VATDataPackVFile( std::move( pack ), std::move( entry ) ), world( std::move( world ) ),
	  shaderGroup( new ( std::nothrow ) VShaderGroupObj( this->world ) ) {
	ResetValues();
}

// The textures are let go first. No completion reaches a dying material and nothing else can
// hold it, so no lock is needed and the paths and values go with the members. A shader group
// that others hold too is reset; one that ends with the material drops its GPU objects in its
// own destructor, where a reset first would only drop them twice. The layout cache goes with its
// base.
VMaterialObj::~VMaterialObj() {
	for ( TextureRef &texture : textures ) {
		if ( texture.IsValid() ) {
			texture.Release();
		}
	}
	const VWeakRef<VShaderGroupObj> group( shaderGroup );
	shaderGroup.Release();
	if ( const VStrongRef<VShaderGroupObj> shared = group.Lock(); shared.IsValid() ) {
		shared->Reset();
	}
}

void VMaterialObj::ResetValues() {
	SetColor( ambient, 0.1f, 0.1f, 0.1f, 0.1f );
	SetColor( diffuse, 1.0f, 1.0f, 1.0f, 1.0f );
	SetColor( specular, 1.0f, 1.0f, 1.0f, 1.0f );
	if ( transforms ) {
		std::memcpy( transforms.get(), kIdentityTable.values, sizeof( kIdentityTable.values ) );
	}
	parallaxAmount = 0.04f;
	displaceAmount = 0.1f;
}

void VMaterialObj::Reset() {
	ClearSlots();
	ResetValues();
	if ( shaderGroup.IsValid() ) {
		shaderGroup->Reset();
	}
}

// The textures are released after the lock: a texture's end announces itself and drops GPU objects.
void VMaterialObj::ClearSlots() {
	TextureRef released[kTextureCount];
	VMutexLock hold( slotLock );
	for ( int32_t i = 0; i < kTextureCount; ++i ) {
		if ( !texturePaths[i].IsEmpty() ) {
			texturePaths[i] = VString();
		}
		if ( textures[i].IsValid() ) {
			released[i] = std::move( textures[i] );
		}
		++slotRequests[i];
	}
	hold.Release();
}

void VMaterialObj::SetFlags( uint32_t bits ) {
	flags |= bits;
	UpdateMaterialKey();
}

void VMaterialObj::ClearFlags( uint32_t bits ) {
	flags &= ~bits;
	UpdateMaterialKey();
}

void VMaterialObj::SetAmbientColor( float r, float g, float b, float a ) {
	SetColor( ambient, r, g, b, a );
	UpdateMaterialKey();
}

void VMaterialObj::SetDiffuseColor( float r, float g, float b, float a ) {
	SetColor( diffuse, r, g, b, a );
	UpdateMaterialKey();
}

void VMaterialObj::SetSpecularColor( float r, float g, float b, float a ) {
	SetColor( specular, r, g, b, a );
	UpdateMaterialKey();
}

void VMaterialObj::SetParallaxAmount( float amount ) {
	parallaxAmount = amount;
	UpdateMaterialKey();
}

void VMaterialObj::SetDisplaceAmount( float amount ) {
	displaceAmount = amount;
	UpdateMaterialKey();
}

VString VMaterialObj::GetTexturePath( int32_t index ) {
	VGE_CHECK_INDEX( index, return VString() )
	VMutexLock hold( slotLock );
	return texturePaths[index];
}

void VMaterialObj::GetTexturePathHashes( uint64_t ( &hashes )[kTextureCount] ) {
	VMutexLock hold( slotLock );
	for ( int32_t slot = 0; slot < kTextureCount; ++slot ) {
		hashes[slot] = texturePaths[slot].GetHash();
	}
}

void VMaterialObj::GetTexturePaths( VString ( &paths )[kTextureCount] ) {
	VMutexLock hold( slotLock );
	for ( int32_t slot = 0; slot < kTextureCount; ++slot ) {
		paths[slot] = texturePaths[slot];
	}
}

void VMaterialObj::SetTexturePath( int32_t index, const VString &path ) {
	VGE_CHECK_INDEX( index, return ) {
		VMutexLock hold( slotLock );
		if ( texturePaths[index] != path ) {
			texturePaths[index] = path;
			++slotRequests[index]; // a load still running was for the old path
		}
	}
	UpdateMaterialKey();
}

VMaterialObj::TextureRef VMaterialObj::GetTexture( int32_t index ) {
	VGE_CHECK_INDEX( index, return TextureRef() )
	VMutexLock hold( slotLock );
	return textures[index];
}

// The old texture is released after the lock.
void VMaterialObj::SetTexture( int32_t index, TextureRef texture ) {
	VGE_CHECK_INDEX( index, return )
	VMutexLock hold( slotLock );
	std::swap( textures[index], texture );
	++slotRequests[index];
}

const float *VMaterialObj::GetTextureTransforms() const {
	return transforms ? transforms.get() : kIdentityTable.values;
}

const float *VMaterialObj::GetTextureTransform( int32_t index ) const {
	VGE_CHECK_INDEX( index, return GetTextureTransforms() )
	return GetTextureTransforms() + size_t( index ) * 16;
}

// A table is made for the first matrix that is not the identity; the values stay as they were
// when there is no memory for it.
void VMaterialObj::StoreTransforms( const float *matrices ) {
	if ( !transforms ) {
		if ( std::memcmp( matrices, kIdentityTable.values, sizeof( kIdentityTable.values ) ) == 0 ) {
			return;
		}
		transforms.reset( new ( std::nothrow ) float[kTransformFloats] );
		if ( !transforms ) {
			VLOG( 3, "No memory for the texture transforms of a material!" );
			return;
		}
	}
	std::memcpy( transforms.get(), matrices, sizeof( kIdentityTable.values ) );
}

void VMaterialObj::SetTextureTransform( int32_t index, const float *matrix ) {
	assert( matrix != nullptr );
	VGE_CHECK_INDEX( index, return )
	float matrices[kTransformFloats];
	std::memcpy( matrices, GetTextureTransforms(), sizeof( matrices ) );
	std::memcpy( matrices + size_t( index ) * 16, matrix, sizeof( kIdentity ) );
	StoreTransforms( matrices );
	UpdateMaterialKey();
}

void VMaterialObj::LocateTexture( int32_t index ) {
	VGE_CHECK_INDEX( index, return )
	TextureRef released;
	VString path;
	uint32_t request = 0;
	{
		VMutexLock hold( slotLock );
		released = std::move( textures[index] );
		path = texturePaths[index];
		request = ++slotRequests[index];
	}
	released.Release();
	if ( path.IsEmpty() ) {
		return;
	}
	const VStrongRef<VWorld_Services> owner = VWorld_Services::Of( world );
	if ( owner.IsValid() ) {
		RequestTexture( *owner, VWeakRef<VMaterialObj>( LockSelfAs( this ) ), index, request, path );
	}
}

// The registry calls the completion at once for a loaded texture, on a worker after a load, or
// behind a running load; it reaches the material weakly, so a material gone meanwhile is not
// touched.
void VMaterialObj::RequestTexture(
	VWorld_Services &owner, const VWeakRef<VMaterialObj> &self, int32_t index, uint32_t request, const VString &path ) {
	owner.GetRegistry<VTextureObj>().LoadAsync( path, LoadFlag_KeepPresent,
		VWorld_Object<VTextureObj>::Completion(
			[self, index, request]( TextureRef texture ) { OnTextureLoaded( self, index, request, std::move( texture ) ); } ) );
}

// A completion that comes after a later request (loads end in any order) would put the texture
// of a path the slot no longer names in it; it is dropped.
void VMaterialObj::OnTextureLoaded( VWeakRef<VMaterialObj> material, int32_t index, uint32_t request, TextureRef texture ) {
	const VStrongRef<VMaterialObj> alive = material.Lock();
	if ( !alive.IsValid() || index < 0 || index >= kTextureCount ) {
		return;
	}
	VMutexLock hold( alive->slotLock );
	if ( alive->slotRequests[index] == request ) {
		std::swap( alive->textures[index], texture );
	}
	hold.Release(); // the old texture is released after the lock
}

#undef VGE_CHECK_INDEX

// A material no strong reference owns yet (being built, or dying) has no key.
void VMaterialObj::UpdateMaterialKey() {
	const VStrongRef<VWorld_Services> owner = VWorld_Services::Of( world );
	const VStrongRef<VRenderer> renderer = owner.IsValid() ? owner->GetRenderer() : VStrongRef<VRenderer>();
	int64_t key = kNoMaterialKey;
	if ( renderer.IsValid() ) {
		VStrongRef<VMaterialObj> self = LockSelfAs( this );
		if ( self.IsValid() ) {
			key = static_cast<int64_t>( renderer->GetMaterialKey( std::move( self ) ) );
		}
	}
	if ( materialKey.load( std::memory_order_acquire ) == key ) {
		return;
	}
	const int64_t old = materialKey.exchange( key, std::memory_order_acq_rel );
	if ( old != key ) {
		DropLayouts();
	}
}

bool VMaterialObj::SaveDefault( const VStrongRef<VFile> &file ) {
	Reset();
	return Save( file );
}

void VMaterialObj::OnLoaded( bool ) {
	UpdateMaterialKey();
}

// Chunks 1 to 7, then the end chunk; the sticky state of the block begins no chunk after a failure.
bool VMaterialObj::Save( const VStrongRef<VFile> &file ) {
	if ( !file.IsValid() ) {
		return false;
	}
	VDataBlock block( file );
	block.BeginChunk( Chunk_Flags );
	block.WriteU32( flags );
	block.EndChunk();
	block.BeginChunk( Chunk_Colors );
	block.WriteRaw( ambient, sizeof( ambient ) );
	block.WriteRaw( diffuse, sizeof( diffuse ) );
	block.WriteRaw( specular, sizeof( specular ) );
	block.EndChunk();
	if ( block.BeginChunk( Chunk_Paths ) ) {
		VMutexLock hold( slotLock );
		for ( const VString &path : texturePaths ) {
			block.WriteString( path );
		}
	}
	block.EndChunk();
	block.BeginChunk( Chunk_Transforms );
	block.WriteRaw( GetTextureTransforms(), sizeof( kIdentityTable.values ) );
	block.EndChunk();
	block.BeginChunk( Chunk_Parallax );
	block.WriteF32( parallaxAmount );
	block.EndChunk();
	block.BeginChunk( Chunk_Displace );
	block.WriteF32( displaceAmount );
	block.EndChunk();
	if ( block.BeginChunk( Chunk_ShaderGroup ) && ( !shaderGroup.IsValid() || !shaderGroup->WriteBlocks( file ) ) ) {
		block.Fail();
	}
	block.EndChunk();
	block.BeginChunk( Chunk_End );
	block.EndChunk();
	return block.IsOk();
}

// The material's own values are reset first; the slots are replaced together when the paths
// chunk is read (each slot with a path has its texture requested, the others are emptied) and
// emptied at the end when the entry holds none; the shader group resets itself when its chunk is
// read, and is reset at the end when the entry holds none. A cut chunk of paths keeps the paths
// read before the cut. Unknown chunks and the rest of over-long ones are skipped, and noted as
// passed over: the pack's read of the entry names them.
bool VMaterialObj::Load( const VStrongRef<VFile> &file ) {
	ResetValues();
	bool pathsRead = false;
	bool groupRead = false;
	VDataBlock block( file );
	const bool ok = file.IsValid() && block.ReadChunks( [this, &pathsRead, &groupRead]( uint64_t id, VDataBlock &in ) {
		switch ( id ) {
		case Chunk_Flags:
			in.ReadU32( flags );
			return true;
		case Chunk_Colors:
			in.ReadRaw( ambient, sizeof( ambient ) ) && in.ReadRaw( diffuse, sizeof( diffuse ) ) &&
				in.ReadRaw( specular, sizeof( specular ) );
			return true;
		case Chunk_Paths:
			ReadPaths( in );
			pathsRead = true;
			return true;
		case Chunk_Transforms: {
			// the whole matrices the chunk holds, up to a cut (a matrix cut short stays the
			// identity); a chunk that holds all of them is read in one go
			float read[kTransformFloats];
			std::memcpy( read, kIdentityTable.values, sizeof( read ) );
			if ( in.GetChunkSize() >= sizeof( read ) ) {
				in.ReadRaw( read, sizeof( read ) );
			} else {
				float matrix[16];
				const uint64_t whole = in.GetChunkSize() / sizeof( matrix ) * 16;
				for ( size_t at = 0; at < whole && in.ReadRaw( matrix, sizeof( matrix ) ); at += 16 ) {
					std::memcpy( read + at, matrix, sizeof( matrix ) );
				}
			}
			StoreTransforms( read );
			return true;
		}
		case Chunk_Parallax:
			in.ReadF32( parallaxAmount );
			return true;
		case Chunk_Displace:
			in.ReadF32( displaceAmount );
			return true;
		case Chunk_ShaderGroup:
			groupRead = true;
			if ( !shaderGroup.IsValid() || !shaderGroup->ReadBlocks( in.GetFile() ) ) {
				in.Fail();
			}
			return true;
		default:
			return false;
		}
	} );
	if ( !pathsRead ) {
		ClearSlots();
	}
	if ( !groupRead && shaderGroup.IsValid() ) {
		shaderGroup->Reset();
	}
	return ok;
}

// Every slot is replaced under one hold of the lock. A texture the registry holds loaded goes
// into its slot together with the path, as the request's immediate completion would put it
// there; the other paths are stored and requested; the slots past a cut, and those with an
// empty path, are emptied.
void VMaterialObj::ReadPaths( VDataBlock &in ) {
	VString read[kTextureCount];
	int32_t count = 0;
	bool named = false;
	while ( count < kTextureCount && in.ReadString( read[count] ) ) {
		named = named || !read[count].IsEmpty();
		++count;
	}
	const VStrongRef<VWorld_Services> owner = named ? VWorld_Services::Of( world ) : VStrongRef<VWorld_Services>();
	TextureRef held[kTextureCount]; // the loaded textures; then the slots' old ones
	if ( owner.IsValid() ) {
		owner->GetRegistry<VTextureObj>().FindLoaded( read, count, held );
	}
	bool request[kTextureCount] = {};
	uint32_t requests[kTextureCount] = {};
	{
		VMutexLock hold( slotLock );
		for ( int32_t i = 0; i < kTextureCount; ++i ) {
			std::swap( textures[i], held[i] ); // the slot's old texture is released after the lock
			requests[i] = ++slotRequests[i];
			if ( i < count && !read[i].IsEmpty() ) {
				request[i] = !textures[i].IsValid();
				if ( request[i] ) {
					texturePaths[i] = read[i];
				} else {
					texturePaths[i] = std::move( read[i] ); // a placed texture's path is not asked for
				}
			} else if ( !texturePaths[i].IsEmpty() ) {
				texturePaths[i] = VString();
			}
		}
	}
	if ( !owner.IsValid() ) {
		return;
	}
	VWeakRef<VMaterialObj> self;
	bool selfMade = false;
	for ( int32_t i = 0; i < count; ++i ) {
		if ( request[i] ) {
			if ( !selfMade ) {
				self = VWeakRef<VMaterialObj>( LockSelfAs( this ) );
				selfMade = true;
			}
			RequestTexture( *owner, self, i, requests[i], read[i] );
		}
	}
}

} // namespace VGE
