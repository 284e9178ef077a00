// Writes the material pack the vpackls case decodes: "<root>/data/Materials/decode.mtp", made
// through a world rooted at <root> with the engine's own save code. A folder "Rocks" holds
// "granite" (named and unnamed flag bits, changed colours and amounts, two texture paths, a
// shader group); "plain" at the top level keeps the initial values. With --huge-chunk the first
// chunk of "granite" then claims far more bytes than the file holds.
//
//   write_material_pack root [--huge-chunk]
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/resource/vmaterialobjpack.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

bool Write( const VStrongRef<VWorld> &world, uint64_t &graniteOffset ) {
	const VStrongRef<VMaterialObjPack> pack =
		world->CreateMaterialObjPack( VString( "/data/Materials/decode.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	if ( !pack.IsValid() ) {
		return false;
	}
	const VStrongRef<VATDataPackFile> rocks = pack->AddEntry( VString( "Rocks" ), VStrongRef<VATDataPackFile>() );
	const VStrongRef<VATDataPackFile> node = pack->AddEntry( VString( "granite" ), rocks );
	const VStrongRef<VMaterialObj> granite( node.IsValid() ? node->GetObjectOrInit( false ) : VStrongRef<VATDataPackVFile>() );
	const VStrongRef<VMaterialObj> plain( pack->CreateEntryObject( VString( "plain" ), VStrongRef<VATDataPackVFile>() ) );
	if ( !rocks.IsValid() || !granite.IsValid() || !plain.IsValid() ) {
		return false;
	}
	granite->SetFlags( VMaterialObj::Flag_GeneratedShader | VMaterialObj::Flag_Bump | VMaterialObj::Flag_Terrain | 0x4000 );
	granite->SetAmbientColor( 0.25f, 0.5f, 0.75f, 1.0f );
	granite->SetSpecularColor( 0.5f, 0.5f, 0.5f, 8.0f );
	granite->SetParallaxAmount( 0.125f );
	granite->SetDisplaceAmount( 0.5f );
	granite->SetTexturePath( 0, VString( "/data/Textures/granite.png" ) );
	granite->SetTexturePath( 2, VString( "/data/Textures/granite_n.tga" ) );
	granite->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/Rocks.shp" ), VString( "granite" ) );
	if ( !granite->SaveToPack() || !pack->Compact() ) {
		return false;
	}
	graniteOffset = node->GetDataOffset();
	return true;
}

// The size field of the chunk at offset set to 2^62.
bool BreakChunkSize( const std::filesystem::path &file, uint64_t offset ) {
	FILE *f = fopen( file.c_str(), "r+b" );
	if ( f == nullptr ) {
		return false;
	}
	const uint64_t huge = uint64_t( 1 ) << 62;
	const bool ok = fseek( f, long( offset + 8 ), SEEK_SET ) == 0 && fwrite( &huge, 8, 1, f ) == 1;
	return fclose( f ) == 0 && ok;
}

} // namespace

int main( int argc, char **argv ) {
	const bool hugeChunk = argc == 3 && std::string( argv[2] ) == "--huge-chunk";
	if ( argc != 2 && !hugeChunk ) {
		fprintf( stderr, "usage: write_material_pack root [--huge-chunk]\n" );
		return 2;
	}
	std::error_code error;
	std::filesystem::remove_all( std::filesystem::path( argv[1] ) / "data", error );
	std::filesystem::create_directories( std::filesystem::path( argv[1] ) / "data/Materials", error );
	StartCore();
	bool ok = false;
	uint64_t graniteOffset = 0;
	{
		const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( argv[1] ), {}, {} ) );
		ok = Write( world, graniteOffset );
	}
	StopCore();
	if ( ok && hugeChunk ) {
		ok = BreakChunkSize( std::filesystem::path( argv[1] ) / "data/Materials/decode.mtp", graniteOffset );
	}
	if ( !ok ) {
		fprintf( stderr, "write_material_pack: the pack could not be written\n" );
	}
	return ok ? 0 : 1;
}
