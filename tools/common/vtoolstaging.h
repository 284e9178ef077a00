#pragma once
// What the asset tools share around the engine's save code: material packs of plain colours,
// and writing below a staging folder of the root that is renamed into place only once every
// file is whole, so that a failed run leaves no half-written asset. Header only: each tool is
// one program.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/renderersharednames.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"

namespace VGE::Tools {

// clang-format off
struct MaterialLook {
	const char *			name;
	float					r, g, b;
	const char *			texture = nullptr;      // slot 0, or none
	float					specularPower = 32.0f;
};

// The slot a generated-shader material names the shadow map in: with it (and texture
// coordinates and a geometry that receives) the surface takes the shadow-casting light's shadow.
constexpr uint32_t			kShadowTextureSlot = 4;
// clang-format on

// A new pack at packPath below the world's root with one material per look, each drawn with the
// shaders the renderer generates for it and receiving the shadow map.
inline bool WriteMaterialPack( const VStrongRef<VWorld> &world, const char *packPath, const std::vector<MaterialLook> &looks ) {
	const VStrongRef<VMaterialObjPack> pack =
		world->CreateMaterialObjPack( VString( packPath ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	if ( !pack.IsValid() ) {
		return false;
	}
	for ( const MaterialLook &look : looks ) {
		const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( look.name ), VStrongRef<VATDataPackVFile>() ) );
		if ( !material.IsValid() ) {
			return false;
		}
		material->SetFlags( VMaterialObj::Flag_GeneratedShader ); // the renderer's shader variants draw it
		material->SetAmbientColor( look.r * 0.3f, look.g * 0.3f, look.b * 0.3f, 1.0f );
		material->SetDiffuseColor( look.r, look.g, look.b, 1.0f );
		material->SetSpecularColor( 0.4f, 0.4f, 0.4f, look.specularPower );
		if ( look.texture != nullptr ) {
			material->SetTexturePath( 0, VString( look.texture ) );
		}
		material->SetTexturePath( kShadowTextureSlot, RendererSharedNames::shadowMap0 );
		if ( !material->SaveToPack() ) {
			return false;
		}
	}
	return pack->Compact();
}

// Runs write with a world rooted at "<root>/.<tool>-staging" (its own log below it), then moves
// each of files (paths below the root, "data/...") from the staging folder to the root. The
// staging folder is removed in every case. The program's exit code: 0, or 1 with a message.
inline int WriteStaged( const char *tool, const std::filesystem::path &root, const std::vector<std::string> &files,
	const std::function<bool( const VStrongRef<VWorld> &world, const std::filesystem::path &staging )> &write ) {
	namespace fs = std::filesystem;
	const fs::path staging = root / ( std::string( "." ) + tool + "-staging" );
	std::error_code error;
	fs::remove_all( staging, error );
	for ( const std::string &file : files ) {
		fs::create_directories( ( staging / file ).parent_path(), error );
	}
	if ( error ) {
		fprintf( stderr, "%s: cannot make %s: %s\n", tool, staging.c_str(), error.message().c_str() );
		return 1;
	}
	StartCore();
	bool ok = false;
	{
		const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( staging.c_str() ), {}, {} ) );
		ok = write( world, staging );
		world->StopTaskProcessors();
	}
	StopCore();
	if ( ok ) {
		for ( const std::string &file : files ) {
			if ( !error ) {
				fs::create_directories( ( root / file ).parent_path(), error );
			}
			if ( !error ) {
				fs::rename( staging / file, root / file, error );
			}
		}
	}
	std::error_code ignored;
	fs::remove_all( staging, ignored );
	if ( !ok || error ) {
		fprintf( stderr, "%s: the assets could not be written below %s%s%s\n", tool, root.c_str(), error ? ": " : "",
			error ? error.message().c_str() : "" );
		return 1;
	}
	return 0;
}

} // namespace VGE::Tools
