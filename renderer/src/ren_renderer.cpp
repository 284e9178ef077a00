#include "ren_renderer.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <string>

#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/world/vworld.h"
#include "ren_renderingcontext.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const RendererSource = "src\\ren_renderer";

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

const char *const kVariantFlagNames[DX11_Renderer::kVariantFlagCount] = { "DO_BILLBOARD", "DO_BILLBOARD_UP", "DO_GS_PARTICLES",
	"DO_TESSELLATE", "DO_SKINNING", "HAS_NORMALS", "DO_VERTEX_COLOR", "PS_DIFFUSE", "PS_ALPHA_TEST", "DO_LIGHTS", "DO_LIGHTS_IB",
	"PS_SPECULAR", "DO_TERRAIN", "DO_SHADOWS", "DO_BUMP", "DO_PACKED_NORMALS", "DO_PARALLAX", "DO_DISPLACE", "DO_PMA" };

// The stages in the order a pass composes them, with the words of their messages.
enum Stage : int32_t {
	Stage_Vertex,
	Stage_Hull,
	Stage_Domain,
	Stage_Geometry,
	Stage_Fragment
};
const char16_t *const kStageWords[kShaderKindCount] = { u"vertex", u"hull", u"domain", u"geometry", u"fragment" };

// The headers of the variant keys composed in this process. The header is a function of the
// record, so the cache is never invalidated; the workers composing at once share it.
// clang-format off
struct HeaderCache {
	VMutex							lock;
	VObjBTree<uint64_t, VString, 8>	headers;
};
// clang-format on

HeaderCache &GetHeaderCache() {
	static HeaderCache cache;
	return cache;
}

// The composed entries' renderer part: this build's short name.
const VString &GetRendererName() {
	static const VString name( kBuildLevel.shortName );
	return name;
}

VString FormatKey( uint64_t key ) {
	VString name;
	name.FormatWide( u"%llu", static_cast<unsigned long long>( key ) );
	return name;
}

bool EndsWithDds( const VString &path ) {
	const uint32_t length = path.GetLength();
	if ( length < 3 ) {
		return false;
	}
	const char16_t *tail = path.GetData() + length - 3;
	const auto lower = []( char16_t c ) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>( c - u'A' + u'a' ) : c; };
	return lower( tail[0] ) == u'd' && lower( tail[1] ) == u'd' && lower( tail[2] ) == u's';
}

} // namespace

DX11_Renderer::DX11_Renderer( bool mainContext ) : VRenderer( mainContext ) {
}

DX11_Renderer::~DX11_Renderer() = default;

VString DX11_Renderer::GetName() {
	return GetRendererName();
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
		REN_LOG( 3, RendererSource, "No %S rendering context can be made without a parent window.", kBuildLevel.messageTag );
		return ContextRef();
	}
	return ContextRef( new DX11_RenderingContext( static_cast<wxWindow *>( parentWindow ), IsMainContextRenderer(), world.Lock() ) );
}

void DX11_Renderer::ReleaseObject( ContextRef context ) {
	context.Release();
}

// --- shader variants -----------------------------------------------------------------------

const char *DX11_Renderer::GetVariantFlagName( int32_t index ) {
	return index >= 0 && index < kVariantFlagCount ? kVariantFlagNames[index] : nullptr;
}

// Each rule reads the flags decided before it. Particle meshes (0x80) stand in for the streams
// lighting and texturing would otherwise ask for: their geometry stage makes them.
void DX11_Renderer::DecideVariantFlags(
	int32_t pass, uint32_t drawFlags, uint32_t materialFlags, uint32_t filledSlots, bool packedNormals, VariantRecord &record ) {
	assert( pass >= 0 && pass < kShaderPassCount );
	const auto draws = [drawFlags]( uint32_t bits ) { return ( drawFlags & bits ) == bits; };
	const auto filled = [filledSlots]( int32_t slot ) { return ( filledSlots & ( 1u << slot ) ) != 0; };
	const bool particles = draws( VMeshObj::Stream_Dynamic );
	const bool terrain = ( materialFlags & VMaterialObj::Flag_Terrain ) != 0;
	const bool texCoords = particles || draws( VMeshObj::Stream_TexCoords );
	if ( pass <= RenderPass_NormalWireframe || pass >= RenderPass_Pathfinding ) {
		uint8_t *f = record;
		f[Variant_Billboard] = draws( Draw_Billboard ) && !draws( Draw_BillboardUp );
		f[Variant_BillboardUp] = draws( Draw_BillboardUp );
		f[Variant_GSParticles] = particles;
		f[Variant_Tessellate] = kBuildLevel.tessellation && !particles && ( materialFlags & VMaterialObj::Flag_Tessellate ) != 0;
		f[Variant_Skinning] = draws( VMeshObj::Stream_BoneIndices | VMeshObj::Stream_BoneWeights );
		f[Variant_HasNormals] = draws( VMeshObj::Stream_Normals );
		f[Variant_VertexColor] = draws( VMeshObj::Stream_Colors );
		f[Variant_PSDiffuse] = filled( 0 ) && texCoords && !terrain;
		f[Variant_PSAlphaTest] = f[Variant_PSDiffuse] && ( materialFlags & VMaterialObj::Flag_AlphaTest ) != 0;
		f[Variant_Lights] = ( materialFlags & VMaterialObj::Flag_IgnoreLights ) == 0 && ( particles || draws( VMeshObj::Stream_Normals ) );
		f[Variant_LightsIB] = f[Variant_Lights] && draws( Draw_LightIB );
		f[Variant_PSSpecular] = f[Variant_Lights] && filled( 1 ) && texCoords && !terrain;
		f[Variant_Terrain] = !particles && terrain && draws( VMeshObj::Stream_TexCoords ) && ( filledSlots & 0xFF ) == 0xFF;
		f[Variant_Shadows] = texCoords && draws( Draw_ReceivesShadows ) && filled( terrain ? 10 : 4 );
		f[Variant_Bump] = ( materialFlags & VMaterialObj::Flag_Bump ) != 0 && !terrain && f[Variant_Lights] && filled( 2 ) &&
						  ( particles || draws( VMeshObj::Stream_Normals | VMeshObj::Stream_TexCoords | VMeshObj::Stream_Tangents |
												VMeshObj::Stream_Binormals ) );
		f[Variant_PackedNormals] = !terrain && filled( 2 ) && packedNormals;
		f[Variant_Parallax] = f[Variant_Bump] && ( materialFlags & VMaterialObj::Flag_Parallax ) != 0 && filled( 3 );
		f[Variant_Displace] = f[Variant_Tessellate] && ( materialFlags & VMaterialObj::Flag_Displace ) != 0 && !terrain && filled( 3 ) &&
							  ( particles || draws( VMeshObj::Stream_Normals | VMeshObj::Stream_TexCoords ) );
		// displacement keeps tessellation and excludes parallax; parallax alone turns tessellation off
		if ( f[Variant_Displace] ) {
			f[Variant_Parallax] = 0;
		} else if ( f[Variant_Parallax] ) {
			f[Variant_Tessellate] = 0;
		}
		f[Variant_PMA] = 0;
	}
	// the SSAO normals need neither bump nor parallax
	if ( pass == RenderPass_Normal || pass == RenderPass_NormalWireframe ) {
		record[Variant_Parallax] = 0;
		record[Variant_Bump] = 0;
	}
}

void DX11_Renderer::GetVariantFlags( int32_t pass, VStrongRef<VMaterialObj> material, uint32_t drawFlags, VariantRecord &record ) {
	assert( material.IsValid() );
	uint32_t filledSlots = 0;
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		if ( !material->GetTexturePath( slot ).IsEmpty() ) {
			filledSlots |= 1u << slot;
		}
	}
	const bool packedNormals = EndsWithDds( material->GetTexturePath( 2 ) );
	DecideVariantFlags( pass, drawFlags, *material->GetFlags(), filledSlots, packedNormals, record );
	material.Release();
}

uint64_t DX11_Renderer::GetVariantKey( const uint8_t *record ) {
	return record != nullptr ? VString::Crc64( record, kVariantFlagCount ) : 0xFFFFFFFFFFFFFFFFull;
}

VString DX11_Renderer::BuildVariantHeader( const VariantRecord &record ) {
	std::string text;
	for ( int32_t index = 0; index < kVariantFlagCount; ++index ) {
		if ( record[index] != 0 ) {
			text += "#define ";
			text += kVariantFlagNames[index];
			text += " 1\r\n";
		}
	}
	return VString( text.c_str() );
}

VString DX11_Renderer::GetVariantHeader( uint64_t key, const VariantRecord &record ) {
	HeaderCache &cache = GetHeaderCache();
	VMutexLock hold( cache.lock );
	bool found = false;
	const VString &cached = cache.headers.FindValue( key, found );
	if ( found ) {
		return cached;
	}
	VString header = BuildVariantHeader( record );
	cache.headers.Insert( key, header );
	return header;
}

// The generic shader is looked up before the generated entry is made: an entry made without a
// generic text would stand, empty, for the variant in this run and every later one.
void DX11_Renderer::CompileShadersForPass( int32_t pass, const uint8_t *record, VStrongRef<VShaderGroupObj> group,
	VStrongRef<VShaderObjPack> helperPack, VStrongRef<VShaderObjPack> generatedPack ) {
	assert( group.IsValid() && helperPack.IsValid() && generatedPack.IsValid() );
	static const VariantRecord noFlags = {};
	const uint8_t *flags = record != nullptr ? record : noFlags;
	const uint64_t key = GetVariantKey( record );
	const VString variantName = FormatKey( key );
	const VString passName = GetShaderPassName( pass );
	const std::string variantPrefix = MakeShaderFilePrefix( variantName, GetRendererName() );
	static const std::string genericPrefix = MakeShaderFilePrefix( VString( "generic" ), GetRendererName() );

	const bool tessellate = flags[Variant_Tessellate] != 0;
	const bool geometry = flags[Variant_GSParticles] != 0;
	if ( !tessellate ) {
		group->SetShader( pass, Stage_Hull, VStrongRef<VShaderObj>() );
		group->SetShader( pass, Stage_Domain, VStrongRef<VShaderObj>() );
	}
	if ( !geometry ) {
		group->SetShader( pass, Stage_Geometry, VStrongRef<VShaderObj>() );
	}
	for ( int32_t stage = Stage_Vertex; stage <= Stage_Fragment; ++stage ) {
		if ( ( ( stage == Stage_Hull || stage == Stage_Domain ) && !tessellate ) || ( stage == Stage_Geometry && !geometry ) ) {
			continue;
		}
		const VString entryName = FormatShaderFileName( variantPrefix, pass, stage );
		VStrongRef<VShaderObj> shader;
		{
			// finding and composing an entry is one step for the workers sharing the pack: none
			// finds an entry that another has made but not filled yet
			VMutexLock hold( generatedPack->GetPackLock() );
			const VStrongRef<VATDataPackFile> entry = generatedPack->FindEntry( entryName, VStrongRef<VATDataPackFile>() );
			if ( entry.IsValid() ) {
				shader = VStrongRef<VShaderObj>( entry->GetObject() );
			} else {
				const VStrongRef<VShaderObj> generic(
					helperPack->FindEntryObject( FormatShaderFileName( genericPrefix, pass, stage ), VStrongRef<VATDataPackVFile>() ) );
				if ( !generic.IsValid() ) {
					REN_LOG( 3, RendererSource, "Failed to find helper %s shader for %s pass %s !", kStageWords[stage],
						variantName.GetData(), passName.GetData() );
					continue;
				}
				bool added = false;
				shader =
					VStrongRef<VShaderObj>( generatedPack->FindOrCreateEntryObject( entryName, added, VStrongRef<VATDataPackVFile>() ) );
				if ( shader.IsValid() ) {
					BuildVariantShader( key, *reinterpret_cast<const VariantRecord *>( flags ), generic, shader );
				}
			}
		}
		if ( !shader.IsValid() ) {
			REN_LOG( 3, RendererSource, "Failed to allocate %s shader for %s pass %s !", kStageWords[stage], variantName.GetData(),
				passName.GetData() );
			continue;
		}
		group->SetShader( pass, stage, shader );
	}
	group.Release();
	helperPack.Release();
	generatedPack.Release();
}

// Source and type change under the shader's object lock, so the stage preparations their
// notices start see the composed shader whole. The save runs after it: the pack takes its own
// locks before a shader's, as it does when it makes an entry.
void DX11_Renderer::BuildVariantShader(
	uint64_t key, const VariantRecord &record, VStrongRef<VShaderObj> genericShader, VStrongRef<VShaderObj> newShader ) {
	assert( genericShader.IsValid() && newShader.IsValid() );
	const VString text = GetVariantHeader( key, record ).Append( genericShader->GetSource() );
	const int32_t type = genericShader->GetShaderType();
	{
		VMutexLock hold( newShader->GetObjLock() );
		newShader->SetSource( text );
		newShader->SetShaderType( type );
	}
	if ( newShader->GetEntry().IsValid() ) {
		newShader->SaveToPack();
	}
	genericShader.Release();
	newShader.Release();
}

void DX11_Renderer::KeepShaderPack( VStrongRef<VShaderObjPack> pack ) {
	VMutexLock hold( keptPacksLock );
	for ( const VStrongRef<VShaderObjPack> &kept : keptPacks ) {
		if ( kept.Get() == pack.Get() ) {
			return;
		}
	}
	keptPacks.push_back( std::move( pack ) );
}

void DX11_Renderer::CompileShaderVariants( VWeakRef<VMaterialObj> materialRef, uint32_t drawFlags, VWeakRef<VShaderGroupObj> groupRef ) {
	const VStrongRef<VMaterialObj> material = materialRef.Lock();
	materialRef.Release();
	const VStrongRef<VShaderGroupObj> group = groupRef.Lock();
	groupRef.Release();
	if ( !material.IsValid() || !group.IsValid() ) {
		return;
	}
	const VStrongRef<VWorld> world = material->GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	const VStrongRef<VShaderObjPack> helperPack =
		world->LoadShaderObjPack( RendererSharedNames::helpersShaderPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	if ( !helperPack.IsValid() || !helperPack->IsOpen() ) {
		return;
	}
	VStrongRef<VShaderObjPack> generatedPack;
	uint32_t flags = LoadFlag_KeepPresent;
	world->GetRegistry<VShaderObjPack>().LoadAndWait( generatedPack, &VShaderObjPack::OpenOrCreateFile,
		RendererSharedNames::generatedShadersPack, flags, VWorld::ShaderPackCompletion() );
	// a pack another loader opened (the editor lists every shader pack) is taken as it is, damaged too
	if ( !generatedPack.IsValid() || !generatedPack->IsOpen() ||
		 ( generatedPack->IsDamaged() && !VShaderObjPack::ReplaceDamagedFile( generatedPack ) ) ) {
		return;
	}
	if ( DX11_Renderer *renderer = dynamic_cast<DX11_Renderer *>( world->GetRenderer().Get() ) ) {
		renderer->KeepShaderPack( helperPack );
		renderer->KeepShaderPack( generatedPack );
	}
	if ( ( drawFlags & VMeshObj::Stream_Positions ) == 0 ) {
		return;
	}
	// passes 10-15 keep the record of pass 9
	VariantRecord record = {};
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		GetVariantFlags( pass, material, drawFlags, record );
		CompileShadersForPass( pass, record, group, helperPack, generatedPack );
	}
}

} // namespace REN_NAMESPACE
