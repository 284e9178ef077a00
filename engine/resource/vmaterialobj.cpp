#include "engine/resource/vmaterialobj.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/world/vworld.h"
#include "vcore/vdatablock.h"
#include "vcore/vlog.h"
#include "vcore/vmutexlock.h"

namespace VGE {

namespace {

enum : uint64_t {
	Chunk_End = 0, Chunk_Flags = 1, Chunk_Colors = 2, Chunk_Paths = 3, Chunk_Transforms = 4,
	Chunk_Parallax = 5, Chunk_Displace = 6, Chunk_ShaderGroup = 7
};

constexpr float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

const char *const kTextureLabels[13] = { "Diffuse Texture", "Specular Texture", "Normal Texture", "Height Texture", "Shadow Texture",
										 "Tex5 Texture", "Tex6 Texture", "Tex7 Texture", "Tex8 Texture", "Tex9 Texture",
										 "TexA Texture", "TexB Texture", "TexC Texture" };

void SetColor( float *color, float r, float g, float b, float a ) {
	color[0] = r;
	color[1] = g;
	color[2] = b;
	color[3] = a;
}

} // namespace

// The line names the operation that was called.
#define VGE_CHECK_INDEX( index, failed )                   \
	if ( ( index ) < 0 || ( index ) >= kTextureCount ) {   \
		VLOG( 3, "Bad texture index %i", ( index ) );      \
		failed;                                            \
	}

const char *VMaterialObj::GetFlagLabel( uint32_t bit ) {
	switch ( bit ) {
	case Flag_GeneratedShader: return "Generated Shader";
	case Flag_Transparent: return "Transparent";
	case Flag_AlphaTest: return "Alpha Test";
	case Flag_NoDepthTest: return "No Depth Test";
	case Flag_NoDepthWrite: return "No Depth Write";
	case Flag_Bump: return "Bump";
	case Flag_Parallax: return "Parallax";
	case Flag_Tessellate: return "Tessellate";
	case Flag_Displace: return "Displace";
	case Flag_IgnoreLights: return "Ignore Lights";
	case Flag_Terrain: return "Terrain";
	default: return nullptr;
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

VStrongRef<VWorld> VMaterialObj::GetWorld() const {
	return world.Lock();
}

void VMaterialObj::ResetValues() {
	SetColor( ambient, 0.1f, 0.1f, 0.1f, 0.1f );
	SetColor( diffuse, 1.0f, 1.0f, 1.0f, 1.0f );
	SetColor( specular, 1.0f, 1.0f, 1.0f, 1.0f );
	for ( float *transform : transforms ) {
		std::memcpy( transform, kIdentity, sizeof( kIdentity ) );
	}
	parallaxAmount = 0.04f;
	displaceAmount = 0.1f;
}

void VMaterialObj::Reset() {
	ResetSlotsAndValues();
	if ( shaderGroup.IsValid() ) {
		shaderGroup->Reset();
	}
}

// The textures are released after the lock: a texture's end announces itself and drops GPU objects.
void VMaterialObj::ResetSlotsAndValues() {
	TextureRef released[kTextureCount];
	VMutexLock hold( slotLock );
	for ( int32_t i = 0; i < kTextureCount; ++i ) {
		if ( !texturePaths[i].IsEmpty() ) {
			texturePaths[i] = VString();
		}
		if ( textures[i].IsValid() ) {
			released[i] = std::move( textures[i] );
		}
	}
	ResetValues();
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

void VMaterialObj::SetTexturePath( int32_t index, const VString &path ) {
	VGE_CHECK_INDEX( index, return )
	{
		VMutexLock hold( slotLock );
		texturePaths[index] = path;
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
}

const float *VMaterialObj::GetTextureTransform( int32_t index ) const {
	VGE_CHECK_INDEX( index, return transforms[0] )
	return transforms[index];
}

void VMaterialObj::SetTextureTransform( int32_t index, const float *matrix ) {
	assert( matrix != nullptr );
	VGE_CHECK_INDEX( index, return )
	std::memcpy( transforms[index], matrix, sizeof( transforms[index] ) );
	UpdateMaterialKey();
}

void VMaterialObj::LocateTexture( int32_t index ) {
	VGE_CHECK_INDEX( index, return )
	TextureRef released;
	VString path;
	{
		VMutexLock hold( slotLock );
		released = std::move( textures[index] );
		path = texturePaths[index];
	}
	released.Release();
	if ( path.IsEmpty() ) {
		return;
	}
	const VStrongRef<VWorld> owner = world.Lock();
	if ( owner.IsValid() ) {
		RequestTexture( *owner, VWeakRef<VMaterialObj>( LockSelfAs( this ) ), index, path );
	}
}

// The registry calls the completion at once for a loaded texture, on a worker after a load, or
// behind a running load; it reaches the material weakly, so a material gone meanwhile is not
// touched.
void VMaterialObj::RequestTexture( VWorld &owner, const VWeakRef<VMaterialObj> &self, int32_t index, const VString &path ) {
	owner.GetRegistry<VTextureObj>().LoadAsync( path, LoadFlag_KeepPresent,
												VWorld_Object<VTextureObj>::Completion( [self, index]( TextureRef texture ) {
													OnTextureLoaded( self, index, std::move( texture ) );
												} ) );
}

void VMaterialObj::OnTextureLoaded( VWeakRef<VMaterialObj> material, int32_t index, TextureRef texture ) {
	const VStrongRef<VMaterialObj> alive = material.Lock();
	if ( alive.IsValid() ) {
		alive->SetTexture( index, std::move( texture ) );
	}
}

#undef VGE_CHECK_INDEX

// A material no strong reference owns yet (being built, or dying) has no key.
void VMaterialObj::UpdateMaterialKey() {
	const VStrongRef<VWorld> owner = world.Lock();
	const VStrongRef<VRenderer> renderer = owner.IsValid() ? owner->GetRenderer() : VStrongRef<VRenderer>();
	int64_t key = kNoMaterialKey;
	if ( renderer.IsValid() ) {
		VStrongRef<VMaterialObj> self = LockSelfAs( this );
		if ( self.IsValid() ) {
			key = static_cast<int64_t>( renderer->GetMaterialKey( std::move( self ) ) );
		}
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
	block.WriteRaw( transforms, sizeof( transforms ) );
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

// The material's own values are reset first; the shader group resets itself when its chunk is
// read, and is reset at the end when the entry holds none. The paths are stored together, then
// each slot with a path has its texture requested (the others were emptied by the reset); a cut
// chunk of paths keeps the paths read before the cut. Unknown chunks and the rest of over-long
// ones are skipped.
bool VMaterialObj::Load( const VStrongRef<VFile> &file ) {
	ResetSlotsAndValues();
	bool groupRead = false;
	VDataBlock block( file );
	const bool ok = file.IsValid() && block.ReadChunks( [this, &groupRead]( uint64_t id, VDataBlock &in ) {
		switch ( id ) {
		case Chunk_Flags:
			in.ReadU32( flags );
			return true;
		case Chunk_Colors:
			in.ReadRaw( ambient, sizeof( ambient ) ) && in.ReadRaw( diffuse, sizeof( diffuse ) ) && in.ReadRaw( specular, sizeof( specular ) );
			return true;
		case Chunk_Paths:
			ReadPaths( in );
			return true;
		case Chunk_Transforms:
			// whole matrices up to a cut; a chunk that holds all of them is read in one go
			if ( in.GetChunkSize() >= sizeof( transforms ) ) {
				in.ReadRaw( transforms, sizeof( transforms ) );
				return true;
			}
			for ( float *transform : transforms ) {
				if ( !in.ReadRaw( transform, sizeof( kIdentity ) ) ) {
					break;
				}
			}
			return true;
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
	if ( !groupRead && shaderGroup.IsValid() ) {
		shaderGroup->Reset();
	}
	return ok;
}

// A texture the registry holds loaded goes into its slot together with the path, as the
// request's immediate completion would put it there; the others are requested.
void VMaterialObj::ReadPaths( VDataBlock &in ) {
	VString read[kTextureCount];
	int32_t count = 0;
	while ( count < kTextureCount && in.ReadString( read[count] ) ) {
		++count;
	}
	const VStrongRef<VWorld> owner = world.Lock();
	TextureRef found[kTextureCount];
	if ( owner.IsValid() ) {
		for ( int32_t i = 0; i < count; ++i ) {
			if ( !read[i].IsEmpty() ) {
				found[i] = owner->GetRegistry<VTextureObj>().FindLoaded( read[i] );
			}
		}
	}
	bool placed[kTextureCount] = {};
	{
		VMutexLock hold( slotLock );
		for ( int32_t i = 0; i < count; ++i ) {
			if ( found[i].IsValid() ) {
				texturePaths[i] = std::move( read[i] );  // a placed texture's path is not asked for
				std::swap( textures[i], found[i] );     // the slot's old texture is released after the lock
				placed[i] = true;
			} else if ( !read[i].IsEmpty() || !texturePaths[i].IsEmpty() ) {
				texturePaths[i] = read[i];
			}
		}
	}
	if ( !owner.IsValid() ) {
		return;
	}
	VWeakRef<VMaterialObj> self;
	bool selfMade = false;
	for ( int32_t i = 0; i < count; ++i ) {
		if ( !read[i].IsEmpty() && !placed[i] ) {
			if ( !selfMade ) {
				self = VWeakRef<VMaterialObj>( LockSelfAs( this ) );
				selfMade = true;
			}
			RequestTexture( *owner, self, i, read[i] );
		}
	}
}

} // namespace VGE
