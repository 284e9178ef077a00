#include "ren_renderer.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshadergroupobj.h"
#include "ren_renderingcontext.h"
#include "vcore/vlog.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const SourceName = "src\\ren_renderer";

// The key's integers are little-endian, as every platform the engine builds for stores them.
static_assert( std::endian::native == std::endian::little );

uint8_t *Put( uint8_t *at, const void *value, size_t size ) {
	std::memcpy( at, value, size );
	return at + size;
}

uint8_t *PutHash( uint8_t *at, const VString &text ) {
	const uint64_t hash = text.GetHash();
	return Put( at, &hash, sizeof( hash ) );
}

} // namespace

DX11_Renderer::DX11_Renderer( bool mainContext ) : VRenderer( mainContext ) {
}

VString DX11_Renderer::GetName() {
	static const VString name( kBuildLevel.shortName );
	return name;
}

// The key follows what selects a shader variant: the flag word, each texture slot's path and
// transform, and for a generated shader the group's pack and base name. Colours and amounts
// are constants of the shader and stay out of it.
void DX11_Renderer::GatherMaterialKeyBytes( VMaterialObj &material, uint8_t ( &bytes )[kMaterialKeyBytes] ) {
	uint8_t *at = bytes;
	const uint32_t flags = *material.GetFlags();
	at = Put( at, &flags, sizeof( flags ) );
	uint64_t pathHashes[VMaterialObj::kTextureCount];
	material.GetTexturePathHashes( pathHashes );
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		at = Put( at, &pathHashes[slot], sizeof( uint64_t ) );
		at = Put( at, material.GetTextureTransform( slot ), 16 * sizeof( float ) );
	}
	const VStrongRef<VShaderGroupObj> group = material.GetShaderGroup();
	if ( ( flags & VMaterialObj::Flag_GeneratedShader ) != 0 && group.IsValid() ) {
		at = PutHash( at, group->GetShaderPackPath() );
		at = PutHash( at, group->GetShaderName() );
	} else if ( ( flags & VMaterialObj::Flag_GeneratedShader ) != 0 ) {
		// a material without its group keys like one whose group names nothing
		at = PutHash( at, VString() );
		at = PutHash( at, VString() );
	} else {
		std::memset( at, 0xFF, 16 );
		at += 16;
	}
	assert( at == bytes + kMaterialKeyBytes );
}

uint64_t DX11_Renderer::GetMaterialKey( VStrongRef<VMaterialObj> material ) {
	if ( !material.IsValid() ) {
		return kNoMaterialKey;
	}
	uint8_t bytes[kMaterialKeyBytes];
	GatherMaterialKeyBytes( *material, bytes );
	material.Release();
	return VString::Crc64( bytes, sizeof( bytes ) );
}

// The context is a child window of the view's window: without one there is nothing to draw into.
VRenderer::ContextRef DX11_Renderer::NewRenderingContext( void *parentWindow, VWeakRef<VWorld> world ) {
	if ( parentWindow == nullptr ) {
		world.Release();
		REN_LOG( 3, SourceName, "No %S rendering context can be made without a parent window.", kBuildLevel.messageTag );
		return ContextRef();
	}
	return ContextRef( new DX11_RenderingContext( static_cast<wxWindow *>( parentWindow ), IsMainContextRenderer(), world.Lock() ) );
}

void DX11_Renderer::ReleaseObject( ContextRef context ) {
	context.Release();
}

} // namespace REN_NAMESPACE
