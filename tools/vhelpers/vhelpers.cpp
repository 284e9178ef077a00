// vhelpers: writes the renderer's helper data below an installation root. For now that is the
// helper shader pack "<root>/data/Helpers/Helpers.shp": one entry "generic_dx11_<pass>.<stage>"
// at the root for every pass name and stage, its text the shared declarations (common.hlsl),
// then the shared code of its stage (vertex.hlsl, tessellation.hlsl, particles.hlsl or
// surface.hlsl), then "<pass>.<stage>.hlsl"; its type code HLSL_VS to HLSL_FS by stage, and no
// compiled code. Shader text cannot include other files at run time, hence the text is joined here.
//
// The generated pack "<root>/data/Generated/Shaders.shp" is deleted: its variants are composed
// once from the helper texts and never again, so they would keep the old text.
//
// The pack is written as "Helpers.shp.tmp" and renamed over the old one once it is complete.
// Then come the editor's helper models (veditorhelpers.h) and the pathfinding test tool's marker
// (vhelpers_pathfinding.h).
//
//   vhelpers shader-folder root
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/world/vworld.h"
#include "vcore/vcore.h"
#include "veditorhelpers.h"
#include "vhelpers_pathfinding.h"

using namespace VGE;

namespace {

namespace fs = std::filesystem;

const char *const kRendererName = "dx11";
const char *const kPackPath = "/data/Helpers/Helpers.shp";
const char *const kPackTempPath = "/data/Helpers/Helpers.shp.tmp";
const char *const kGeneratedPackPath = "data/Generated/Shaders.shp";
// the shared code written in front of each stage's texts, by stage (vs, hs, ds, gs, fs)
const char *const kStageLibraries[kShaderKindCount] = { "vertex.hlsl", "tessellation.hlsl", "tessellation.hlsl", "particles.hlsl",
														"surface.hlsl" };

bool ReadText( const fs::path &path, std::string &text ) {
	std::ifstream in( path, std::ios::binary );
	if ( !in ) {
		fprintf( stderr, "vhelpers: cannot read %s\n", path.c_str() );
		return false;
	}
	text.assign( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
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

bool WriteGenericShaders( const VStrongRef<VShaderObjPack> &pack, const fs::path &folder ) {
	std::string common;
	if ( !ReadText( folder / "common.hlsl", common ) ) {
		return false;
	}
	const std::string prefix = MakeShaderFilePrefix( VString( "generic" ), VString( kRendererName ) );
	for ( const int32_t pass : PassesWithOwnNames() ) {
		for ( int32_t stage = 0; stage < kShaderKindCount; ++stage ) {
			const VString entryName = FormatShaderFileName( prefix, pass, stage );
			const VSharedArray<char> entryUtf8 = entryName.ToUtf8();
			const std::string baseName = std::string( entryUtf8.Get() ).substr( prefix.size() );   // "<pass>.<stage>"
			std::string library;
			std::string own;
			if ( !ReadText( folder / kStageLibraries[stage], library ) || !ReadText( folder / ( baseName + ".hlsl" ), own ) ) {
				return false;
			}
			const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( entryName, VStrongRef<VATDataPackVFile>() ) );
			if ( !shader.IsValid() ) {
				fprintf( stderr, "vhelpers: cannot add %s\n", entryUtf8.Get() );
				return false;
			}
			shader->SetSource( VString::FromUtf8( ( common + library + own ).c_str() ) );
			shader->SetShaderType( VShaderObj::Type_HLSL_VS + stage );
			if ( !shader->SaveToPack() ) {
				fprintf( stderr, "vhelpers: cannot write %s\n", entryUtf8.Get() );
				return false;
			}
		}
	}
	return pack->Compact();
}

bool WriteHelperPack( const fs::path &folder, const fs::path &root ) {
	std::error_code error;
	fs::create_directories( root / "data/Helpers", error );
	bool ok = false;
	{
		const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( root.c_str() ), {}, {} ) );
		VStrongRef<VShaderObjPack> pack = world->CreateShaderObjPack( VString( kPackTempPath ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		if ( !pack.IsValid() ) {
			fprintf( stderr, "vhelpers: cannot create %s%s\n", root.c_str(), kPackTempPath );
			return false;
		}
		ok = WriteGenericShaders( pack, folder );
		pack->Close();
	}
	const fs::path temporary = root / ( kPackTempPath + 1 );
	if ( !ok ) {
		fs::remove( temporary, error );
		return false;
	}
	fs::rename( temporary, root / ( kPackPath + 1 ), error );
	if ( error ) {
		fprintf( stderr, "vhelpers: cannot replace %s%s: %s\n", root.c_str(), kPackPath, error.message().c_str() );
		fs::remove( temporary, error );
		return false;
	}
	return true;
}

} // namespace

int main( int argc, char **argv ) {
	if ( argc != 3 ) {
		fprintf( stderr, "usage: vhelpers shader-folder root\n" );
		return 2;
	}
	const fs::path folder( argv[1] );
	const fs::path root( argv[2] );
	StartCore();
	const bool ok = WriteHelperPack( folder, root ) && EditorHelpers::WriteEditorHelpers( root ) &&
					 PathfindingHelpers::WritePathfindingHelpers( root );
	StopCore();
	if ( !ok ) {
		return 1;
	}
	std::error_code error;
	fs::remove( root / kGeneratedPackPath, error );
	if ( error ) {
		fprintf( stderr, "vhelpers: cannot delete %s/%s: %s\n", root.c_str(), kGeneratedPackPath, error.message().c_str() );
		return 1;
	}
	return 0;
}
