#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <latch>

#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine_image/image_fixtures.h"
#include "resource_test_util.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::ResourceTest;
using FilesTest::Cat;
using FilesTest::Head;

namespace {

using MaterialEvents = PackEvents<VMaterialObjPack, VMaterialObjFile>;

class MaterialPacks : public ResourceFixture {
protected:
	VStrongRef<VMaterialObjPack> NewPack( const char *path = "/data/Materials/test.mtp" ) {
		std::filesystem::create_directories( std::filesystem::path( RootPath( path ) ).parent_path() );
		return world->CreateMaterialObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	}
	VStrongRef<VMaterialObjPack> OpenPack( const char *path = "/data/Materials/test.mtp" ) {
		return world->LoadMaterialObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	}
	VStrongRef<VMaterialObj> NewMaterial( const VStrongRef<VMaterialObjPack> &pack, const char *name ) {
		return VStrongRef<VMaterialObj>( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
	}
	void Put( const std::string &relative, const std::vector<uint8_t> &bytes ) {
		std::filesystem::create_directories( std::filesystem::path( RootPath( relative ) ).parent_path() );
		FilesTest::WriteAll( RootPath( relative ), bytes );
	}
	bool Settled() {
		return RunUntil( [&] { return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0; } );
	}
	// The entry's bytes as they stand in the pack file.
	std::vector<uint8_t> StoredEntry( const VStrongRef<VATDataPackFile> &node, const char *path = "/data/Materials/test.mtp" ) {
		const std::vector<uint8_t> file = FilesTest::ReadAll( RootPath( path ) );
		const uint64_t at = node->GetDataOffset(), size = node->GetDataSize();
		if ( size == 0 || at + size > file.size() ) {
			return {};
		}
		return std::vector<uint8_t>( file.begin() + at, file.begin() + at + size );
	}
};

// A pack path below "/data/" is a file below the world's root; without a world it is nothing.
TEST_F( MaterialPacks, PackPathsResolveBelowTheRoot ) {
	std::filesystem::create_directories( RootPath( "/data/Helpers" ) );
	VStrongRef<VMaterialObjPack> pack = NewPack( "/data/Helpers/Helpers.mtp" );
	ASSERT_TRUE( pack.IsValid() );
	EXPECT_TRUE( std::filesystem::exists( RootPath( "/data/Helpers/Helpers.mtp" ) ) );
	EXPECT_EQ( std::filesystem::file_size( RootPath( "/data/Helpers/Helpers.mtp" ) ), 22u );
	EXPECT_EQ( Utf8( pack->ResolvePath( VString( "/data/Helpers/Helpers.mtp" ) ) ), RootPath( "/data/Helpers/Helpers.mtp" ) );
	pack.Release();
	pack = OpenPack( "/data/Helpers/Helpers.mtp" );
	ASSERT_TRUE( pack.IsValid() );
	EXPECT_TRUE( pack->IsOpen() );

	VMaterialObjPack lone( VWeakRef<VWorld>(), VString( "/data/Helpers/Helpers.mtp" ) );
	EXPECT_EQ( Utf8( lone.ResolvePath( VString( "/data/Helpers/Helpers.mtp" ) ) ), "" );
	EXPECT_FALSE( lone.Open( VString( "/data/Helpers/Helpers.mtp" ) ) );
}

// Added entries name their folder (none at the top); a rename and a removal post one event each,
// and the pack's own end is announced while the world lives.
TEST_F( MaterialPacks, PacksAnnounceTheirEntriesAndTheirEnd ) {
	MaterialEvents events;
	events.Connect( *world );
	VStrongRef<VMaterialObjPack> pack = NewPack();
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VATDataPackFile> folder = pack->AddEntry( VString( "folder" ), VStrongRef<VATDataPackFile>() );
	ASSERT_TRUE( NewMaterial( pack, "stone" ).IsValid() );
	const VStrongRef<VATDataPackFile> inner = pack->AddEntry( VString( "wood" ), folder );
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "pack added /data/Materials/test.mtp", "add /data/Materials/test.mtp - folder",
								"add /data/Materials/test.mtp - stone", "add /data/Materials/test.mtp folder wood" } ) );
	events.seen.clear();

	pack->RenameEntry( inner, VString( "oak" ) );
	pack->RemoveEntry( inner );
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "rename oak", "remove oak" } ) );
	events.seen.clear();

	pack.Release();
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "pack removed /data/Materials/test.mtp" } ) );
	EXPECT_EQ( log.Count( 3, "still opened" ), 0u );
}

// A material pack that notes, as it posts each removal, how many events that queued and whether
// the node could still be found in its folder.
class WatchedPack : public VMaterialObjPack {
public:
	using VMaterialObjPack::VMaterialObjPack;
	void OnEntryRemoved( const VStrongRef<VATDataPackFile> &node ) override {
		const VStrongRef<VWorld> world = GetWorld();
		const uint64_t queued = world->GetQueuedEventCount();
		VMaterialObjPack::OnEntryRemoved( node );
		posted.push_back( world->GetQueuedEventCount() - queued );
		stillInFolder.push_back( FindEntry( node->GetName(), folder ).Get() == node.Get() );
	}
	VStrongRef<VATDataPackFile> folder;
	std::vector<uint64_t> posted;
	std::vector<bool> stillInFolder;
};

// The removal notice is posted before the node leaves the tree, and delivered after it left.
TEST_F( MaterialPacks, ARemovalIsPostedWhileTheNodeIsStillInTheTree ) {
	MaterialEvents events;
	events.Connect( *world );
	std::filesystem::create_directories( RootPath( "/data/Materials" ) );
	const VStrongRef<WatchedPack> pack( new WatchedPack( VWeakRef<VWorld>( world ), VString( "/data/Materials/watched.mtp" ) ) );
	ASSERT_TRUE( pack->Create( VString( "/data/Materials/watched.mtp" ) ) );
	pack->folder = pack->AddEntry( VString( "folder" ), VStrongRef<VATDataPackFile>() );
	const VStrongRef<VATDataPackFile> node = pack->AddEntry( VString( "stone" ), pack->folder );
	world->Update();
	events.seen.clear();

	pack->RemoveEntry( node );
	EXPECT_EQ( pack->posted, ( std::vector<uint64_t>{ 1 } ) );
	EXPECT_EQ( pack->stillInFolder, ( std::vector<bool>{ true } ) );
	EXPECT_FALSE( pack->FindEntry( VString( "stone" ), pack->folder ).IsValid() );
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "remove stone" } ) );
	pack->folder.Release();
}

// A pack that outlives its world announces nothing and still closes its file.
TEST_F( MaterialPacks, APackOutlivingItsWorldAnnouncesNothingAndClosesItsFile ) {
	VStrongRef<VMaterialObjPack> pack = NewPack();
	ASSERT_TRUE( pack->IsOpen() );
	TearDown();
	EXPECT_EQ( Utf8( pack->ResolvePath( VString( "/data/Materials/test.mtp" ) ) ), "" );
	WorldTest::CoreLogFixture::SetUp();
	pack.Release();
	EXPECT_EQ( log.Count( 3, "still opened" ), 0u );
	RebuildForTearDown();
}

// Missing packs and other pack kinds give nothing and are not kept; the next request tries again.
TEST_F( MaterialPacks, TheRegistryKeepsOnlyPacksThatOpened ) {
	std::filesystem::create_directories( RootPath( "/data/Materials" ) );
	std::atomic<int> emptyCompletions{ 0 };
	const VWorld::MaterialPackCompletion note( [&]( VStrongRef<VMaterialObjPack> pack ) { emptyCompletions += !pack.IsValid(); } );
	EXPECT_FALSE( world->LoadMaterialObjPack( VString( "/data/Materials/late.mtp" ), LoadFlag_KeepPresent, note ).IsValid() );
	EXPECT_EQ( emptyCompletions.load(), 1 );
	EXPECT_EQ( world->GetRegistry<VMaterialObjPack>().GetEntryCount(), 0u );

	FilesTest::WriteAll( RootPath( "/data/Materials/other.mtp" ), Cat( { { 'V', 'L', '.', 'S', 'P' }, Head( 21, 21 ) } ) );
	EXPECT_FALSE( OpenPack( "/data/Materials/other.mtp" ).IsValid() );
	EXPECT_EQ( world->GetRegistry<VMaterialObjPack>().GetEntryCount(), 0u );

	ASSERT_TRUE( NewPack( "/data/Materials/made.mtp" ).IsValid() );
	std::filesystem::rename( RootPath( "/data/Materials/made.mtp" ), RootPath( "/data/Materials/late.mtp" ) );
	const VStrongRef<VMaterialObjPack> pack =
		world->LoadMaterialObjPack( VString( "/data/Materials/late.mtp" ), LoadFlag_KeepPresent, note );
	ASSERT_TRUE( pack.IsValid() );
	EXPECT_TRUE( pack->IsOpen() );
	EXPECT_EQ( emptyCompletions.load(), 1 );
	EXPECT_EQ( OpenPack( "/data/Materials/late.mtp" ).Get(), pack.Get() );
	EXPECT_FALSE( OpenPack( "/data/../x.mtp" ).IsValid() );
}

// A node's material is made on demand, shared while held, and read again once nobody holds it.
TEST_F( MaterialPacks, ANodesMaterialIsMadeOnDemand ) {
	const VStrongRef<VMaterialObjPack> pack = NewPack();
	VStrongRef<VMaterialObj> material = NewMaterial( pack, "stone" );
	ASSERT_TRUE( material.IsValid() );
	const VStrongRef<VATDataPackFile> node = material->GetEntry();
	EXPECT_EQ( material->GetMaterialKey(), -1 ) << "the recording renderer answers only after a change";
	material->SetFlags( 0x22 );
	material->SetTexturePath( 1, VString( "/data/Textures/s.png" ) );
	ASSERT_TRUE( material->SaveToPack() );
	EXPECT_EQ( VStrongRef<VMaterialObj>( node->GetObject() ).Get(), material.Get() );
	material->SetFlags( 0x100 ); // not saved: lost with the object

	const VWeakRef<VMaterialObj> first( material );
	material.Release();
	EXPECT_FALSE( first.Lock().IsValid() );
	const VStrongRef<VMaterialObj> again( node->GetObject() );
	ASSERT_TRUE( again.IsValid() );
	EXPECT_EQ( *again->GetFlags(), 0x22u );
	EXPECT_EQ( Utf8( again->GetTexturePath( 1 ) ), "/data/Textures/s.png" );
	EXPECT_NE( again->GetMaterialKey(), -1 ) << "the key follows the read";
}

// A material naming a PNG and a TGA texture and a shader group over a shader pack: both
// textures arrive, the group's slots fill, and the entry written back is byte-identical.
TEST_F( MaterialPacks, AMaterialPackOpensWithItsTexturesAndShaders ) {
	const std::vector<uint8_t> rgb12( 12, 0x40 );
	Put( "/data/Textures/d.png", ImageTest::WritePng( ImageTest::Png( 2, 2, PNG_COLOR_TYPE_RGB, 8 ), rgb12 ) );
	Put( "/data/Textures/n.tga", ImageTest::Tga( 2, 2, 24, rgb12 ) );
	std::filesystem::create_directories( RootPath( "/data/Shaders" ) );
	control.refuse = true;
	VWeakRef<VMaterialObjPack> written;
	{
		const VStrongRef<VShaderObjPack> shaders =
			world->CreateShaderObjPack( VString( "/data/Shaders/s.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		ASSERT_TRUE( shaders.IsValid() );
		for ( const char *name : { "rock_dx11_mesh.vs", "rock_dx11_shadow.fs" } ) {
			const VStrongRef<VShaderObj> shader( shaders->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
			shader->SetSource( VString( name ) );
			ASSERT_TRUE( shader->SaveToPack() );
		}
		VStrongRef<VMaterialObjPack> pack = NewPack();
		written = pack;
		const VStrongRef<VMaterialObj> material = NewMaterial( pack, "rock" );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader | VMaterialObj::Flag_Bump );
		material->SetTexturePath( 0, VString( "/data/Textures/d.png" ) );
		material->SetTexturePath( 2, VString( "/data/Textures/n.tga" ) );
		material->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/s.shp" ), VString( "rock" ) );
		ASSERT_TRUE( material->SaveToPack() );
	}
	ASSERT_FALSE( written.Lock().IsValid() ) << "the pack is read again from its file";

	const VStrongRef<VMaterialObjPack> pack = OpenPack();
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VATDataPackFile> node = pack->FindEntry( VString( "rock" ), VStrongRef<VATDataPackFile>() );
	ASSERT_TRUE( node.IsValid() );
	const std::vector<uint8_t> stored = StoredEntry( node );
	ASSERT_FALSE( stored.empty() );
	const VStrongRef<VMaterialObj> material( node->GetObject() );
	ASSERT_TRUE( material.IsValid() );
	const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
	ASSERT_TRUE( RunUntil( [&] {
		return material->GetTexture( 0 ).IsValid() && material->GetTexture( 2 ).IsValid() && group->GetShader( 0, 0 ).IsValid() &&
			   group->GetShader( 7, 4 ).IsValid();
	} ) );
	EXPECT_EQ( material->GetTexture( 2 )->GetWidth(), 2u );
	EXPECT_EQ( Utf8( group->GetShader( 7, 4 )->GetSource() ), "rock_dx11_shadow.fs" );
	EXPECT_FALSE( group->GetShader( 2, 0 ).IsValid() );
	EXPECT_EQ( *material->GetFlags(), 0x21u );

	ASSERT_TRUE( material->SaveToPack() );
	EXPECT_EQ( StoredEntry( node ), stored );
	EXPECT_TRUE( SettleAll( *group ) );
}

// An entry whose read passes over a chunk (an id no reader knows, at the top or in the material's
// shader group, or the tail of a chunk grown over the next one) still reads as the format says,
// but says so in one level-3 line naming the entry and its pack, and its object tells a save
// what it would drop: the pack's own save leaves the entry as it stands, and only a write of the
// object itself (which the editor asks about first) replaces it.
TEST_F( MaterialPacks, AnEntryWhoseReadPassesOverChunksSaysSoUntilItIsWritten ) {
	enum class Edit {
		Complement, // the chunk's id, each byte complemented
		SwallowNext // the chunk's size grown over the whole chunk after it
	};
	struct Case {
		const char *name;
		bool shader;
		std::vector<uint64_t> ids; // the chunk: the first head with each id inside the one before
		Edit edit;
		uint64_t taken; // of the chunk passed over
	};
	const Case cases[] = {
		{ "material parallax id", false, { VMaterialObj::Chunk_Parallax }, Edit::Complement, 0 },
		{ "material's shader group's first id", false, { VMaterialObj::Chunk_ShaderGroup, 0 }, Edit::Complement, 0 },
		{ "material displace grown over the shader group", false, { VMaterialObj::Chunk_Displace }, Edit::SwallowNext, 4 },
		{ "shader source id", true, { 2 }, Edit::Complement, 0 },
		{ "shader type grown over the source", true, { 1 }, Edit::SwallowNext, 4 },
	};
	std::filesystem::create_directories( RootPath( "/data/Shaders" ) );
	int serial = 0;
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string path = std::string( c.shader ? "/data/Shaders/skip" : "/data/Materials/skip" ) + std::to_string( ++serial ) +
								 ( c.shader ? ".shp" : ".mtp" );
		uint64_t at = 0, size = 0;
		{
			VStrongRef<VATDataPack> pack;
			VStrongRef<VATDataPackVFile> object;
			if ( c.shader ) {
				pack = VStrongRef<VATDataPack>(
					world->CreateShaderObjPack( VString( path.c_str() ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() ) );
				const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( VString( "entry" ), VStrongRef<VATDataPackVFile>() ) );
				ASSERT_TRUE( shader.IsValid() );
				shader->SetShaderType( VShaderObj::Type_HLSL_FS );
				shader->SetSource( VString( "float4 main() : SV_Target { return 1; }" ) );
				ASSERT_TRUE( shader->SaveToPack() );
				EXPECT_TRUE( SettleAll( *shader ) ) << "the compile writes its code into the entry";
				object = VStrongRef<VATDataPackVFile>( shader );
			} else {
				pack = VStrongRef<VATDataPack>( NewPack( path.c_str() ) );
				const VStrongRef<VMaterialObj> material = NewMaterial( VStrongRef<VMaterialObjPack>( pack ), "entry" );
				ASSERT_TRUE( material.IsValid() );
				material->SetDisplaceAmount( 2 );
				material->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/s.shp" ), VString( "Lit" ) );
				object = VStrongRef<VATDataPackVFile>( material );
			}
			ASSERT_TRUE( object->SaveToPack() );
			EXPECT_TRUE( Settled() );
			at = object->GetEntry()->GetDataOffset();
			size = object->GetEntry()->GetDataSize();
		}
		world->Update();
		std::vector<uint8_t> file = FilesTest::ReadAll( RootPath( path ) );
		// the chunk's head, the first with each id of the way in the payload of the one before
		uint64_t head = at, end = at + size;
		for ( size_t step = 0; step < c.ids.size(); ++step ) {
			const uint64_t id = c.ids[step];
			while ( head + 16 <= end ) {
				uint64_t chunk[2];
				std::memcpy( chunk, file.data() + head, 16 );
				if ( chunk[0] == id || id == 0 ) {
					break;
				}
				head += 16 + chunk[1];
			}
			ASSERT_LE( head + 16, end );
			if ( step + 1 < c.ids.size() ) {
				uint64_t chunkSize = 0;
				std::memcpy( &chunkSize, file.data() + head + 8, 8 );
				end = head + 16 + chunkSize;
				head += 16;
			}
		}
		uint64_t chunk[2], next[2];
		std::memcpy( chunk, file.data() + head, 16 );
		std::memcpy( next, file.data() + head + 16 + chunk[1], 16 );
		const uint64_t passedOverSize = c.edit == Edit::SwallowNext ? chunk[1] + 16 + next[1] : chunk[1];
		if ( c.edit == Edit::Complement ) {
			chunk[0] = ~chunk[0];
		} else {
			chunk[1] = passedOverSize;
		}
		std::memcpy( file.data() + head, chunk, 16 );
		FilesTest::WriteAll( RootPath( path ), file );

		log.Take();
		// a pack of its own, over the file as it stands now
		VStrongRef<VATDataPack> pack;
		if ( c.shader ) {
			pack = VStrongRef<VATDataPack>( new VShaderObjPack( VWeakRef<VWorld>( world ), VString( path.c_str() ) ) );
		} else {
			pack = VStrongRef<VATDataPack>( new VMaterialObjPack( VWeakRef<VWorld>( world ), VString( path.c_str() ) ) );
		}
		ASSERT_TRUE( pack->Open( VString( path.c_str() ) ) );
		const VStrongRef<VATDataPackFile> node = pack->FindEntry( VString( "entry" ), VStrongRef<VATDataPackFile>() );
		ASSERT_TRUE( node.IsValid() );
		VUnreadChunks unread;
		const VStrongRef<VATDataPackVFile> object( node->GetObject() );
		ASSERT_TRUE( object.IsValid() );
		EXPECT_TRUE( object->HasUnreadParts() );
		ASSERT_TRUE( pack->ReadEntryData( node, object, &unread ) );
		EXPECT_EQ( unread, ( VUnreadChunks{ { head, chunk[0], passedOverSize, c.taken } } ) );
		const std::string line = "Entry entry of pack " + path + " holds chunks this build does not read whole (1, the first at offset " +
								 std::to_string( head ) + "); they were passed over, and a save over the entry drops them!";
		EXPECT_EQ( log.Count( 3, line ), 2u ) << line;

		// the pack's save leaves the entry as it stands; the object's own write replaces it
		node->MarkModified();
		EXPECT_TRUE( pack->Save() );
		EXPECT_EQ( node->GetDataOffset(), at );
		const std::vector<uint8_t> saved = FilesTest::ReadAll( RootPath( path ) );
		EXPECT_TRUE( saved.size() >= at + size &&
					 std::equal( file.begin() + long( at ), file.begin() + long( at + size ), saved.begin() + long( at ) ) );
		EXPECT_TRUE( object->HasUnreadParts() );
		EXPECT_FALSE( pack->IsUnmodified() );
		ASSERT_TRUE( object->SaveToPack() );
		EXPECT_FALSE( object->HasUnreadParts() );
		log.Take();
		ASSERT_TRUE( pack->ReadEntryData( node, object, &unread ) );
		EXPECT_TRUE( unread.empty() );
		EXPECT_EQ( log.Count( 3, "" ), 0u );
		EXPECT_TRUE( Settled() );
	}
}

} // namespace
