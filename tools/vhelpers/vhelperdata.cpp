#include "vhelperdata.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/world/vworld.h"
#include "vcore/files/vffile.h"
#include "vhelperpack.h"

namespace VGE::HelperData {
namespace {

namespace fs = std::filesystem;
namespace Names = RendererSharedNames;

// The renderer builds' short names: every entry is written once for each, from the same text;
// hull and domain stages only for the build that tessellates. The geometry entries are written
// for every build, so that where the geometry profile is refused a particle variant fails to
// compile instead of drawing without its geometry stage.
// clang-format off
struct RendererName {
	const char *			name;
	bool					tessellation;
};
// clang-format on
const RendererName kRendererNames[] = { { "dx11", true }, { "dx10", false }, { "dx9.3", false } };
constexpr int32_t kHullKind = 1, kDomainKind = 2;
const char kShaderPackPath[] = "/data/Helpers/Helpers.shp";
const char kMaterialPackPath[] = "/data/Helpers/Helpers.mtp";
const char kBoxModelPath[] = "/data/Helpers/bounding_box.mdl";
const char kQuadModelPath[] = "/data/Helpers/render_target_yup.mdl";
const char kGeneratedPackPath[] = "data/Generated/Shaders.shp";
const char kConstantBuffers[] = "buffers.hlsl"; // first in every text

using Files = std::vector<const char *>;

// The generic shaders' shared text after the buffers, by stage (vs, hs, ds, gs, fs).
const Files kStageLibraries[kShaderKindCount] = { { "common.hlsl", "vertex.hlsl" }, { "common.hlsl", "tessellation.hlsl" },
	{ "common.hlsl", "tessellation.hlsl" }, { "common.hlsl", "particles.hlsl" }, { "common.hlsl", "lighting.hlsl", "surface.hlsl" } };

constexpr int32_t kPassMesh = 0, kPassSimplified = 16, kPassColorPick = 18;
constexpr int32_t kVertex = 0, kFragment = 4;

// One shader of a helper material's own group: "<base>_<short name>_<pass name>.<stage>".
// clang-format off
struct HelperShader {
	const char *			base;
	int32_t					pass;
	int32_t					kind;
	Files					files;
};
// clang-format on

const Files kVolumeVS = { "helpers/helper.hlsl", "helpers/volume.vs.hlsl" };
const Files kQuadVS = { "helpers/helper.hlsl", "helpers/quad.vs.hlsl" };
const Files kNavMeshVS = { "helpers/helper.hlsl", "helpers/navmesh.vs.hlsl" };
const Files kLightFS = { "lighting.hlsl", "helpers/helper.hlsl", "helpers/gbuffer.hlsl", "helpers/light.fs.hlsl" };

// The post effects' screen passes: one group per computation, every one on the quad's vertex
// stage; the fragment stage's own file after the shared effect code.
// clang-format off
struct EffectGroup {
	const char *			group;
	const char *			file;
};
// clang-format on
const EffectGroup kEffectGroups[] = {
	{ "SSAO", "helpers/ssao.fs.hlsl" },
	{ "ssaoBlurX", "helpers/ssaoblurx.fs.hlsl" },
	{ "ssaoBlurY", "helpers/ssaoblury.fs.hlsl" },
	{ "DepthOfField", "helpers/dof.fs.hlsl" },
	{ "computeLuminance0", "helpers/luminance.fs.hlsl" },
	{ "luminanceAverage", "helpers/luminanceaverage.fs.hlsl" },
	{ "computeLuminance3", "helpers/luminancefinal.fs.hlsl" },
	{ "computeLuminance4", "helpers/luminanceadapt.fs.hlsl" },
	{ "screenCopy", "helpers/copy.fs.hlsl" },
	{ "supressLDR", "helpers/supressldr.fs.hlsl" },
	{ "blurX", "helpers/blurx.fs.hlsl" },
	{ "blurY", "helpers/blury.fs.hlsl" },
	{ "hdr", "helpers/hdr.fs.hlsl" },
	{ "DebugScreen", "helpers/debug.fs.hlsl" },
};

const std::vector<HelperShader> kHelperShaders = {
	{ "DefOmniLight", kPassMesh, kVertex, kVolumeVS },
	{ "DefOmniLight", kPassMesh, kFragment, kLightFS },
	{ "DefSpotLight", kPassMesh, kVertex, kVolumeVS },
	{ "DefSpotLight", kPassMesh, kFragment, kLightFS },
	{ "DefDirectionalLight", kPassMesh, kVertex, kQuadVS },
	{ "DefDirectionalLight", kPassMesh, kFragment, kLightFS },
	{ "DefAmbientLight", kPassMesh, kVertex, kQuadVS },
	{ "DefAmbientLight", kPassMesh, kFragment, { "helpers/helper.hlsl", "helpers/gbuffer.hlsl", "helpers/ambient.fs.hlsl" } },
	{ "DefLightProcess", kPassMesh, kVertex, kQuadVS },
	{ "DefLightProcess", kPassMesh, kFragment, { "helpers/helper.hlsl", "helpers/gbuffer.hlsl", "helpers/lightprocess.fs.hlsl" } },
	{ "shadowHelper", kPassMesh, kVertex, kQuadVS },
	{ "shadowHelper", kPassMesh, kFragment, { "helpers/helper.hlsl", "helpers/shadowview.fs.hlsl" } },
	{ "BoundingBox", kPassMesh, kVertex, kVolumeVS },
	{ "BoundingBox", kPassMesh, kFragment, { "helpers/helper.hlsl", "helpers/flat.fs.hlsl" } },
	{ "pathfinding_object", kPassSimplified, kVertex, kNavMeshVS },
	{ "pathfinding_object", kPassSimplified, kFragment, { "helpers/helper.hlsl", "helpers/simplified.fs.hlsl" } },
	{ "pathfinding_object", kPassColorPick, kVertex, kNavMeshVS },
	{ "pathfinding_object", kPassColorPick, kFragment, { "helpers/helper.hlsl", "helpers/colorpick.fs.hlsl" } },
};

// One helper material: flags, "Diffuse Color" and the render targets its slots 0, 1, ... read.
// Its shader group in the helper shader pack is its own name unless `group` names a shared one;
// "Generated Shader" stays clear.
// clang-format off
struct HelperMaterial {
	const char *			name;
	uint32_t				flags;
	float					diffuse[4];
	std::vector<VString>	slots;
	const char *			group = nullptr;
};
// clang-format on

std::vector<HelperMaterial> HelperMaterials() {
	const std::vector<VString> gBuffer( std::begin( Names::defGBufferTexture ), std::end( Names::defGBufferTexture ) );
	std::vector<VString> lightProcess = gBuffer;
	lightProcess.push_back( Names::defLightAccDiffTexture );
	lightProcess.push_back( Names::defLightAccSpecTexture );
	const uint32_t seeThrough = VMaterialObj::Flag_Transparent | VMaterialObj::Flag_NoDepthWrite;
	return {
		{ "DefOmniLight", 0, { 1, 1, 1, 1 }, gBuffer },
		{ "DefSpotLight", 0, { 1, 1, 1, 1 }, gBuffer },
		{ "DefDirectionalLight", 0, { 1, 1, 1, 1 }, gBuffer },
		{ "DefAmbientLight", 0, { 1, 1, 1, 1 }, gBuffer },
		// where no surface was written the composed image takes the context's clear colour
		{ "DefLightProcess", 0, { 0.4f, 0.4f, 0.8f, 0.5f }, lightProcess },
		{ "shadowHelper", 0, { 1, 1, 1, 1 }, { Names::shadowMap0 } },
		{ "BoundingBox", seeThrough, { 0.35f, 0.65f, 1.0f, 0.25f }, {} },
		{ "pathfinding_object", seeThrough, { 0.2f, 0.85f, 0.35f, 0.6f }, {} },
		// the post effects' screen passes (opaque, no blending: each writes its whole target)
		{ "SSAO", 0, { 1, 1, 1, 1 }, { Names::depthRenderTexture, Names::normalMapTexture } },
		{ "ssaoBlurX", 0, { 1, 1, 1, 1 }, { Names::ssaoRenderTexture } },
		{ "ssaoBlurY", 0, { 1, 1, 1, 1 }, { Names::ssaoBlurXRenderTexture, Names::lastColorRenderTexture } },
		{ "DepthOfField", 0, { 1, 1, 1, 1 }, { Names::lastColorRenderTexture, Names::depthRenderTexture } },
		{ "computeLuminance0", 0, { 1, 1, 1, 1 }, { Names::hdrRenderTexture } },
		{ "computeLuminance1", 0, { 1, 1, 1, 1 }, { Names::computeLuminanceTexture[0] }, "luminanceAverage" },
		{ "computeLuminance2", 0, { 1, 1, 1, 1 }, { Names::computeLuminanceTexture[1] }, "luminanceAverage" },
		{ "computeLuminance3", 0, { 1, 1, 1, 1 }, { Names::computeLuminanceTexture[2] } },
		{ "computeLuminance4", 0, { 1, 1, 1, 1 }, { Names::computeLuminanceTexture[3], Names::computeLuminanceTexture[6] } },
		{ "computeLuminance5", 0, { 1, 1, 1, 1 }, { Names::computeLuminanceTexture[4] }, "screenCopy" },
		{ "computeLuminance6", 0, { 1, 1, 1, 1 }, { Names::computeLuminanceTexture[5] }, "screenCopy" },
		{ "supressLDR", 0, { 1, 1, 1, 1 }, { Names::hdrRenderTexture, Names::computeLuminanceTexture[6] } },
		{ "blurX", 0, { 1, 1, 1, 1 }, { Names::supressLDRRenderTexture } },
		{ "blurY", 0, { 1, 1, 1, 1 }, { Names::blurXRenderTexture } },
		{ "hdr", 0, { 1, 1, 1, 1 }, { Names::hdrRenderTexture, Names::computeLuminanceTexture[6], Names::blurYRenderTexture } },
		{ "PrintScreen", 0, { 1, 1, 1, 1 }, { Names::lastColorRenderTexture }, "screenCopy" },
		{ "DebugScreen", 0, { 1, 1, 1, 1 },
			{ Names::lastColorRenderTexture, Names::depthRenderTexture, Names::defGBufferTexture[1], Names::defGBufferTexture[2],
				Names::defLightAccDiffTexture, Names::defLightAccSpecTexture, Names::shadowMap0, Names::ssaoRenderTexture } },
	};
}

bool ReadText( const fs::path &path, std::string &text ) {
	std::ifstream in( path, std::ios::binary );
	if ( !in ) {
		fprintf( stderr, "vhelpers: cannot read %s\n", path.c_str() );
		return false;
	}
	text.assign( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	return true;
}

// The constant buffers, then each file in order.
bool JoinTexts( const fs::path &folder, const Files &files, std::string &text ) {
	if ( !ReadText( folder / kConstantBuffers, text ) ) {
		return false;
	}
	for ( const char *file : files ) {
		std::string part;
		if ( !ReadText( folder / file, part ) ) {
			return false;
		}
		text += part;
	}
	return true;
}

// Every pass name once, in the order of the passes that first have it.
std::vector<int32_t> PassesWithOwnNames() {
	std::vector<int32_t> passes;
	std::vector<std::string> seen;
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		const VSharedArray<char> name = GetShaderPassName( pass ).ToUtf8();
		const std::string text = name.IsEmpty() ? std::string() : std::string( name.Get() );
		bool known = false;
		for ( const std::string &other : seen ) {
			known = known || other == text;
		}
		if ( !known ) {
			seen.push_back( text );
			passes.push_back( pass );
		}
	}
	return passes;
}

bool AddShader( const VStrongRef<VShaderObjPack> &pack, const VString &entryName, int32_t kind, const std::string &text ) {
	const VSharedArray<char> entryUtf8 = entryName.ToUtf8();
	const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( entryName, VStrongRef<VATDataPackVFile>() ) );
	if ( !shader.IsValid() ) {
		fprintf( stderr, "vhelpers: cannot add %s\n", entryUtf8.Get() );
		return false;
	}
	shader->SetSource( VString::FromUtf8( text.c_str() ) );
	shader->SetShaderType( VShaderObj::Type_HLSL_VS + kind );
	if ( !shader->SaveToPack() ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", entryUtf8.Get() );
		return false;
	}
	return true;
}

bool WriteShaders( const VStrongRef<VShaderObjPack> &pack, const fs::path &folder ) {
	for ( const int32_t pass : PassesWithOwnNames() ) {
		for ( int32_t kind = 0; kind < kShaderKindCount; ++kind ) {
			std::string text;
			for ( const RendererName &renderer : kRendererNames ) {
				if ( ( kind == kHullKind || kind == kDomainKind ) && !renderer.tessellation ) {
					continue;
				}
				const std::string generic = MakeShaderFilePrefix( VString( "generic" ), VString( renderer.name ) );
				const VString entryName = FormatShaderFileName( generic, pass, kind );
				if ( text.empty() ) {
					const std::string baseName = std::string( entryName.ToUtf8().Get() ).substr( generic.size() ); // "<pass>.<stage>"
					Files files = kStageLibraries[kind];
					const std::string own = baseName + ".hlsl";
					files.push_back( own.c_str() );
					if ( !JoinTexts( folder, files, text ) ) {
						return false;
					}
				}
				if ( !AddShader( pack, entryName, kind, text ) ) {
					return false;
				}
			}
		}
	}
	for ( const HelperShader &helper : kHelperShaders ) {
		std::string text;
		if ( !JoinTexts( folder, helper.files, text ) ) {
			return false;
		}
		for ( const RendererName &renderer : kRendererNames ) {
			const std::string prefix = MakeShaderFilePrefix( VString( helper.base ), VString( renderer.name ) );
			if ( !AddShader( pack, FormatShaderFileName( prefix, helper.pass, helper.kind ), helper.kind, text ) ) {
				return false;
			}
		}
	}
	for ( const EffectGroup &effect : kEffectGroups ) {
		std::string vertex, fragment;
		if ( !JoinTexts( folder, kQuadVS, vertex ) ||
			 !JoinTexts( folder, { "helpers/helper.hlsl", "helpers/effect.hlsl", effect.file }, fragment ) ) {
			return false;
		}
		for ( const RendererName &renderer : kRendererNames ) {
			const std::string prefix = MakeShaderFilePrefix( VString( effect.group ), VString( renderer.name ) );
			if ( !AddShader( pack, FormatShaderFileName( prefix, kPassMesh, kVertex ), kVertex, vertex ) ||
				 !AddShader( pack, FormatShaderFileName( prefix, kPassMesh, kFragment ), kFragment, fragment ) ) {
				return false;
			}
		}
	}
	return pack->Compact();
}

bool WriteMaterials( const VStrongRef<VMaterialObjPack> &pack ) {
	for ( const HelperMaterial &look : HelperMaterials() ) {
		const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( look.name ), VStrongRef<VATDataPackVFile>() ) );
		if ( !material.IsValid() ) {
			fprintf( stderr, "vhelpers: cannot add the material %s\n", look.name );
			return false;
		}
		material->SetFlags( look.flags );
		material->SetDiffuseColor( look.diffuse[0], look.diffuse[1], look.diffuse[2], look.diffuse[3] );
		for ( size_t slot = 0; slot < look.slots.size(); ++slot ) {
			material->SetTexturePath( int32_t( slot ), look.slots[slot] );
		}
		const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
		if ( !group.IsValid() ) {
			fprintf( stderr, "vhelpers: the material %s has no shader group\n", look.name );
			return false;
		}
		group->SetShaderPackPathAndName( Names::helpersShaderPack, VString( look.group != nullptr ? look.group : look.name ) );
		if ( !material->SaveToPack() ) {
			fprintf( stderr, "vhelpers: cannot write the material %s\n", look.name );
			return false;
		}
	}
	return pack->Compact();
}

template <class T>
VStrongRef<T[]> Array( const std::vector<T> &values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// A model file: a complex object holding one material geometry object with the mesh, its
// geometry flags (shadows neither cast nor received) and its material (none when empty).
bool WriteModel( const VStrongRef<VWorld> &world, const char *path, const char *child, const std::vector<float> &positions,
	const std::vector<uint32_t> &triangles, const std::vector<float> &texCoords, uint32_t geometryFlags, const char *material ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	const VStrongRef<VMGeometryObj> geometry( model->CreateChildObj( VString( child ), VMGeometryObj::ClassId() ) );
	if ( !geometry.IsValid() ) {
		fprintf( stderr, "vhelpers: cannot make the geometry of %s\n", path );
		return false;
	}
	geometry->SetVertices( positions.size() / 3, Array( positions ) );
	bool ok = geometry->SetTriangles( triangles.size() / 3, Array( triangles ) );
	if ( !texCoords.empty() ) {
		ok = ok && geometry->SetStream( VMeshObj::Stream_TexCoords, Array( texCoords ) );
	}
	geometry->ClearGeometryFlags( VGeometryObj::DefaultGeometryFlags );
	geometry->SetGeometryFlags( geometryFlags );
	if ( material != nullptr ) {
		geometry->SetMaterialPath( Names::helpersMaterialPack, VString( material ) );
	}
	if ( !ok || !model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", path );
		return false;
	}
	return true;
}

// The closed unit cube -0.5..0.5, positions only, its triangles facing inward (counter-clockwise
// seen from inside) with "Backface Cull": every pixel it covers gets exactly one face, the far
// one, whether the camera is inside or outside, so a light volume adds its light once.
bool WriteBoundingBox( const VStrongRef<VWorld> &world ) {
	std::vector<float> positions;
	for ( uint32_t corner = 0; corner < 8; ++corner ) {
		positions.insert(
			positions.end(), { ( corner & 1 ) ? 0.5f : -0.5f, ( corner & 2 ) ? 0.5f : -0.5f, ( corner & 4 ) ? 0.5f : -0.5f } );
	}
	// each face's corners counter-clockwise seen from outside, then wound the other way
	const uint32_t faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
	std::vector<uint32_t> triangles;
	for ( const auto &f : faces ) {
		triangles.insert( triangles.end(), { f[0], f[2], f[1], f[0], f[3], f[2] } );
	}
	return WriteModel( world, kBoxModelPath, "Box", positions, triangles, {}, VGeometryObj::BackfaceCull, "BoundingBox" );
}

// The unit quad -0.5..0.5 in x and y at z = 0 with texture coordinates, v = 0 at y = -0.5 (the
// top of the screen once fitted through the orthographic camera); both sides drawn.
bool WriteScreenQuad( const VStrongRef<VWorld> &world ) {
	const std::vector<float> positions = { -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f };
	const std::vector<float> texCoords = { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f };
	const std::vector<uint32_t> triangles = { 0, 1, 2, 0, 2, 3 };
	return WriteModel( world, kQuadModelPath, "Quad", positions, triangles, texCoords, 0, nullptr );
}

} // namespace

// The name is taken by making an empty file there, exclusively and without following a link:
// a name only checked could be taken by a link before the pack is written through it.
std::string UnusedPackPath( const fs::path &root, const char *path ) {
	std::random_device random;
	for ( int tries = 0; tries < 64; ++tries ) {
		std::string name = std::string( path ) + "-";
		for ( int i = 0; i < 8; ++i ) {
			name.push_back( char( 'a' + random() % 26 ) );
		}
		name += ".tmp";
		VFFile reserved;
		errno = 0;
		if ( reserved.OpenNew( VString::FromUtf8( ( root / ( name.c_str() + 1 ) ).c_str() ), 0 ) ) {
			return name;
		}
		if ( errno != EEXIST ) {
			break;
		}
	}
	return std::string();
}

bool WriteHelperData( const fs::path &shaderFolder, const fs::path &root ) {
	std::error_code error;
	fs::create_directories( root / "data/Helpers", error );
	bool ok = false;
	{
		const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( root.c_str() ), {}, {} ) );
		ok = WritePack<VShaderObjPack>( world, root, kShaderPackPath, &VWorld::CreateShaderObjPack,
				 [&]( const VStrongRef<VShaderObjPack> &pack ) { return WriteShaders( pack, shaderFolder ); } ) &&
			 WritePack<VMaterialObjPack>( world, root, kMaterialPackPath, &VWorld::CreateMaterialObjPack, WriteMaterials ) &&
			 WriteBoundingBox( world ) && WriteScreenQuad( world );
		world->StopTaskProcessors();
	}
	if ( !ok ) {
		return false;
	}
	fs::remove( root / kGeneratedPackPath, error );
	if ( error ) {
		fprintf( stderr, "vhelpers: cannot delete %s/%s: %s\n", root.c_str(), kGeneratedPackPath, error.message().c_str() );
		return false;
	}
	return true;
}

} // namespace VGE::HelperData
