#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <latch>
#include <thread>

#include "engine/resource/vmaterialobj.h"
#include "engine_image/image_fixtures.h"
#include "resource_test_util.h"
#include "vcore/files/vdatablock.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::ResourceTest;

namespace {

using TextureCompletion = VWorld_Object<VTextureObj>::Completion;

constexpr float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

// Chunks as the data-block convention lays them out, for hand-made and inspected entries.
struct Chunk {
	uint64_t id;
	std::vector<uint8_t> payload;
};

std::vector<uint8_t> Bytes( const std::vector<Chunk> &chunks ) {
	std::vector<uint8_t> out;
	for ( const Chunk &chunk : chunks ) {
		const uint64_t head[2] = { chunk.id, chunk.payload.size() };
		out.insert( out.end(), reinterpret_cast<const uint8_t *>( head ), reinterpret_cast<const uint8_t *>( head ) + 16 );
		out.insert( out.end(), chunk.payload.begin(), chunk.payload.end() );
	}
	return out;
}

template <typename T>
std::vector<uint8_t> Raw( const T &value ) {
	const uint8_t *p = reinterpret_cast<const uint8_t *>( &value );
	return std::vector<uint8_t>( p, p + sizeof( T ) );
}

// The top-level chunks of an entry; stops at the end chunk.
std::vector<Chunk> Chunks( const std::vector<uint8_t> &bytes ) {
	std::vector<Chunk> out;
	size_t at = 0;
	while ( at + 16 <= bytes.size() ) {
		uint64_t head[2];
		std::memcpy( head, bytes.data() + at, 16 );
		at += 16;
		if ( head[1] > bytes.size() - at ) {
			break;
		}
		out.push_back( { head[0], std::vector<uint8_t>( bytes.begin() + at, bytes.begin() + at + head[1] ) } );
		at += head[1];
		if ( head[0] == 0 ) {
			break;
		}
	}
	return out;
}

std::vector<uint8_t> String( const std::string &text ) {
	std::vector<uint8_t> out = Raw( static_cast<uint32_t>( text.size() ) );
	for ( const char c : text ) {
		const char16_t unit = static_cast<char16_t>( c );
		const std::vector<uint8_t> raw = Raw( unit );
		out.insert( out.end(), raw.begin(), raw.end() );
	}
	return out;
}

class Materials : public ResourceFixture {
protected:
	VStrongRef<VMaterialObj> NewMaterial( bool withWorld = true ) {
		return VStrongRef<VMaterialObj>( new VMaterialObj(
			withWorld ? VWeakRef<VWorld>( world ) : VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	}
	Dx11Renderer &Renderer() { return static_cast<Dx11Renderer &>( *renderer ); }
	void Put( const std::string &relative, const std::vector<uint8_t> &bytes ) {
		std::filesystem::create_directories( std::filesystem::path( RootPath( relative ) ).parent_path() );
		FilesTest::WriteAll( RootPath( relative ), bytes );
	}
	std::vector<uint8_t> Png() { return ImageTest::WritePng( ImageTest::Png( 1, 1, PNG_COLOR_TYPE_RGB, 8 ), { 1, 2, 3 } ); }
	// The material's entry data, written with Save.
	std::vector<uint8_t> Saved( VMaterialObj &material ) {
		FilesTest::MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem );
		EXPECT_TRUE( material.Save( file ) );
		return mem->bytes;
	}
	bool Read( VMaterialObj &material, const std::vector<uint8_t> &bytes ) {
		FilesTest::MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem, bytes );
		const bool ok = material.Load( file );
		material.OnLoaded( ok );
		return ok;
	}
	static void ExpectInitialValues( VMaterialObj &material ) {
		const float ambient[4] = { 0.1f, 0.1f, 0.1f, 0.1f };
		const float ones[4] = { 1, 1, 1, 1 };
		EXPECT_EQ( std::memcmp( material.GetAmbientColor(), ambient, 16 ), 0 );
		EXPECT_EQ( std::memcmp( material.GetDiffuseColor(), ones, 16 ), 0 );
		EXPECT_EQ( std::memcmp( material.GetSpecularColor(), ones, 16 ), 0 );
		for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
			EXPECT_TRUE( material.GetTexturePath( slot ).IsEmpty() ) << slot;
			EXPECT_FALSE( material.GetTexture( slot ).IsValid() ) << slot;
			EXPECT_EQ( std::memcmp( material.GetTextureTransform( slot ), kIdentity, 64 ), 0 ) << slot;
		}
		EXPECT_FLOAT_EQ( material.GetParallaxAmount(), 0.04f );
		EXPECT_FLOAT_EQ( material.GetDisplaceAmount(), 0.1f );
	}
};

// A new material holds the initial values; its key is all bits set until a renderer answers.
TEST_F( Materials, ANewMaterialHoldsTheInitialValues ) {
	const VStrongRef<VMaterialObj> lone = NewMaterial( false );
	EXPECT_EQ( *lone->GetFlags(), 0u );
	ExpectInitialValues( *lone );
	EXPECT_EQ( lone->GetMaterialKey(), -1 );
	lone->UpdateMaterialKey();
	EXPECT_EQ( lone->GetMaterialKey(), -1 );
	ASSERT_TRUE( lone->GetShaderGroup().IsValid() );
	EXPECT_TRUE( lone->GetShaderGroup()->GetShaderPackPath().IsEmpty() );

	const VStrongRef<VMaterialObj> material = NewMaterial();
	EXPECT_EQ( material->GetMaterialKey(), -1 );
	material->UpdateMaterialKey();
	EXPECT_NE( material->GetMaterialKey(), -1 );
	EXPECT_EQ( Renderer().materialKeys.load(), 1 );
	EXPECT_EQ( log.Count( 3, "" ), 0u );
}

// A material's end resets its shader group when someone else still holds the group.
TEST_F( Materials, AMaterialsEndResetsAGroupHeldElsewhere ) {
	VStrongRef<VMaterialObj> material = NewMaterial();
	const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
	group->SetShaderPackPathAndName( VString( "/data/Shaders/s.shp" ), VString( "rock" ) );
	material.Release();
	EXPECT_TRUE( group->GetShaderPackPath().IsEmpty() );
	EXPECT_TRUE( group->GetShaderName().IsEmpty() );
}

// The base renderer keeps no variant caches: every material's key is all bits set.
TEST_F( Materials, TheBaseRendererAnswersAllBitsSet ) {
	const VStrongRef<VMaterialObj> material = NewMaterial();
	EXPECT_EQ( renderer->VRenderer::GetMaterialKey( material ), VRenderer::kNoMaterialKey );
}

// Each slot operation checks its index: the record names the operation, and the results are
// empty, slot 0's transform, or nothing changed; a given texture is released.
TEST_F( Materials, ABadSlotIndexIsLoggedAndChangesNothing ) {
	Put( "/data/Textures/a.png", Png() );
	const VStrongRef<VMaterialObj> material = NewMaterial();
	material->SetTexturePath( 0, VString( "/data/Textures/a.png" ) );
	const int64_t key = ( material->UpdateMaterialKey(), material->GetMaterialKey() );
	const VStrongRef<VTextureObj> texture =
		world->GetRegistry<VTextureObj>().Load( VString( "/data/Textures/a.png" ), LoadFlag_KeepPresent, TextureCompletion() );
	ASSERT_TRUE( texture.IsValid() );
	for ( const int32_t index : { -1, 13 } ) {
		SCOPED_TRACE( index );
		log.Take();
		EXPECT_TRUE( material->GetTexturePath( index ).IsEmpty() );
		material->SetTexturePath( index, VString( "/data/Textures/b.png" ) );
		EXPECT_FALSE( material->GetTexture( index ).IsValid() );
		VWeakRef<VTextureObj> given;
		{
			VStrongRef<VTextureObj> made( new VTextureObj( VWeakRef<VWorld>( world ), VString( "/data/Textures/c.png" ) ) );
			given = made;
			material->SetTexture( index, std::move( made ) );
		}
		material->LocateTexture( index );
		EXPECT_EQ( material->GetTextureTransform( index ), material->GetTextureTransform( 0 ) );
		const auto lines = log.Take();
		const char *operations[] = { "GetTexturePath", "SetTexturePath", "GetTexture ", "SetTexture ", "LocateTexture",
			"GetTextureTransform" };
		ASSERT_EQ( lines.size(), 6u );
		for ( size_t i = 0; i < 6; ++i ) {
			EXPECT_EQ( lines[i].first, 3 );
			EXPECT_NE( lines[i].second.find( "vmaterialobj" ), std::string::npos ) << lines[i].second;
			EXPECT_NE( lines[i].second.find( std::string( "VGE::VMaterialObj::" ) + operations[i] ), std::string::npos ) << lines[i].second;
			EXPECT_NE( lines[i].second.find( "Bad texture index " + std::to_string( index ) ), std::string::npos ) << lines[i].second;
		}
		EXPECT_FALSE( given.Lock().IsValid() ) << "the texture handed in is released";
	}
	EXPECT_EQ( Utf8( material->GetTexturePath( 0 ) ), "/data/Textures/a.png" );
	EXPECT_FALSE( material->GetTexture( 0 ).IsValid() );
	EXPECT_EQ( material->GetMaterialKey(), key );
	EXPECT_EQ( world->GetRegistry<VTextureObj>().GetEntryCount(), 1u );
}

// Every setter refreshes the key; a changed key drops the layout cache, an unchanged one keeps it.
TEST_F( Materials, FlagChangesRefreshTheKeyAndDropTheLayoutCache ) {
	const VStrongRef<VMaterialObj> material = NewMaterial();
	material->SetFlags( 0x1 );
	const VStrongRef<VGeneralObj> layout( new VGeneralObj() );
	material->AddLayout( layout );
	const int before = Renderer().materialKeys.load();
	const int64_t keyOf1 = material->GetMaterialKey();
	material->SetFlags( 0x40 );
	EXPECT_EQ( *material->GetFlags(), 0x41u );
	EXPECT_EQ( Renderer().materialKeys.load(), before + 1 );
	EXPECT_NE( material->GetMaterialKey(), keyOf1 );
	EXPECT_EQ( material->GetLayoutCount(), 0u );

	material->AddLayout( layout );
	material->ClearFlags( 0x1 );
	EXPECT_EQ( *material->GetFlags(), 0x40u );
	EXPECT_EQ( Renderer().materialKeys.load(), before + 2 );
	EXPECT_EQ( material->GetLayoutCount(), 0u );

	// colours and amounts refresh the key too, but the double's key does not follow them
	material->AddLayout( layout );
	material->SetAmbientColor( 0.5f, 0.25f, 0.125f, 1.0f );
	material->SetDiffuseColor( 0, 0, 0, 0 );
	material->SetSpecularColor( 1, 0, 1, 0 );
	material->SetParallaxAmount( 0.5f );
	material->SetDisplaceAmount( 2.0f );
	EXPECT_EQ( Renderer().materialKeys.load(), before + 7 );
	EXPECT_TRUE( material->HasLayout( layout ) );
	EXPECT_FLOAT_EQ( material->GetAmbientColor()[1], 0.25f );
	EXPECT_FLOAT_EQ( material->GetDisplaceAmount(), 2.0f );

	material->SetTexturePath( 3, VString( "/data/Textures/n.png" ) );
	EXPECT_EQ( material->GetLayoutCount(), 0u ) << "a path is part of the key";
	EXPECT_EQ( world->GetRegistry<VTextureObj>().GetEntryCount(), 0u ) << "setting a path loads nothing";
}

// The entry's byte image: chunks 1 to 7 of their sizes, the nested group sequence, the end chunk.
TEST_F( Materials, TheEntryIsTheSevenChunksAndTheEndChunk ) {
	const VStrongRef<VMaterialObj> material = NewMaterial( false );
	material->SetFlags( 0x1021 );
	material->SetTexturePath( 2, VString( "/data/Textures/n.png" ) );
	material->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/s.shp" ), VString( "rock" ) );
	const std::vector<uint8_t> bytes = Saved( *material );
	const std::vector<Chunk> chunks = Chunks( bytes );
	ASSERT_EQ( chunks.size(), 8u );
	for ( uint64_t i = 0; i < 7; ++i ) {
		EXPECT_EQ( chunks[i].id, i + 1 );
	}
	EXPECT_EQ( chunks[7].id, 0u );
	EXPECT_TRUE( chunks[7].payload.empty() );
	EXPECT_EQ( chunks[0].payload, Raw( uint32_t( 0x1021 ) ) );
	EXPECT_EQ( chunks[1].payload.size(), 48u );
	std::vector<uint8_t> paths;
	for ( int32_t slot = 0; slot < 13; ++slot ) {
		const std::vector<uint8_t> one = String( slot == 2 ? "/data/Textures/n.png" : "" );
		paths.insert( paths.end(), one.begin(), one.end() );
	}
	EXPECT_EQ( chunks[2].payload, paths );
	ASSERT_EQ( chunks[3].payload.size(), 832u );
	EXPECT_EQ( std::memcmp( chunks[3].payload.data() + 64 * 12, kIdentity, 64 ), 0 );
	EXPECT_EQ( chunks[4].payload, Raw( 0.04f ) );
	EXPECT_EQ( chunks[5].payload, Raw( 0.1f ) );
	std::vector<uint8_t> names = String( "/data/Shaders/s.shp" );
	const std::vector<uint8_t> base = String( "rock" );
	names.insert( names.end(), base.begin(), base.end() );
	EXPECT_EQ( chunks[6].payload, Bytes( { { 1, names }, { 0, {} } } ) );
	EXPECT_EQ( bytes.size(), Bytes( chunks ).size() );
	EXPECT_FALSE( material->Save( VStrongRef<VFile>() ) );

	// a write that fails part-way reports it
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	mem->writeBudget = 100;
	EXPECT_FALSE( material->Save( file ) );
}

// InitData read back gives the initial values, the flag word kept; so does an entry of only the
// end chunk. What is read replaces every value.
TEST_F( Materials, ReadingBackTheInitialEntryKeepsTheFlagWord ) {
	const float moved[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1 };
	const VStrongRef<VMaterialObj> writer = NewMaterial( false );
	writer->SetFlags( 0x45 );
	writer->SetAmbientColor( 1, 2, 3, 4 );
	writer->SetTexturePath( 0, VString( "/data/Textures/a.png" ) );
	writer->SetTextureTransform( 7, moved );
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	ASSERT_TRUE( writer->SaveDefault( file ) );
	EXPECT_EQ( *writer->GetFlags(), 0x45u );
	ExpectInitialValues( *writer );

	const VStrongRef<VMaterialObj> reader = NewMaterial( false );
	reader->SetFlags( 0x2 );
	reader->SetDiffuseColor( 0, 0, 0, 0 );
	reader->SetTextureTransform( 3, moved );
	ASSERT_TRUE( Read( *reader, mem->bytes ) );
	EXPECT_EQ( *reader->GetFlags(), 0x45u );
	ExpectInitialValues( *reader );

	const VStrongRef<VMaterialObj> bare = NewMaterial( false );
	bare->SetFlags( 0x200 );
	bare->SetParallaxAmount( 9 );
	bare->SetTexturePath( 4, VString( "/data/Textures/s.png" ) );
	bare->GetShaderGroup()->SetShaderPackPathAndName( VString( "/data/Shaders/s.shp" ), VString( "rock" ) );
	EXPECT_TRUE( Read( *bare, Bytes( { { 0, {} } } ) ) );
	EXPECT_EQ( *bare->GetFlags(), 0x200u );
	ExpectInitialValues( *bare );
	EXPECT_TRUE( bare->GetShaderGroup()->GetShaderPackPath().IsEmpty() ) << "an entry without a group chunk resets the group";
	EXPECT_TRUE( bare->GetShaderGroup()->GetShaderName().IsEmpty() );

	// a full round trip of changed values gives the same bytes again
	writer->SetSpecularColor( 0.5f, 0.5f, 0.25f, 1 );
	writer->SetDisplaceAmount( 3 );
	writer->SetTexturePath( 12, VString( "/data/Textures/c.png" ) );
	writer->SetTextureTransform( 7, moved );
	const std::vector<uint8_t> changed = Saved( *writer );
	const VStrongRef<VMaterialObj> again = NewMaterial( false );
	ASSERT_TRUE( Read( *again, changed ) );
	EXPECT_EQ( Saved( *again ), changed );
	EXPECT_FLOAT_EQ( again->GetDisplaceAmount(), 3 );
	EXPECT_EQ( std::memcmp( again->GetTextureTransform( 7 ), moved, 64 ), 0 );
	EXPECT_EQ( std::memcmp( again->GetTextureTransforms() + 16 * 7, moved, 64 ), 0 );
	EXPECT_EQ( std::memcmp( again->GetTextureTransform( 6 ), kIdentity, 64 ), 0 );

	// data cut inside the second matrix of the transforms keeps the first; the rest read as identities
	std::vector<uint8_t> cut = Raw( moved );
	cut.insert( cut.end(), 40, 0 );
	EXPECT_FALSE( Read( *again, Bytes( { { 4, cut } } ) ) );
	EXPECT_EQ( std::memcmp( again->GetTextureTransform( 0 ), moved, 64 ), 0 );
	for ( int32_t slot = 1; slot < VMaterialObj::kTextureCount; ++slot ) {
		EXPECT_EQ( std::memcmp( again->GetTextureTransform( slot ), kIdentity, 64 ), 0 ) << slot;
	}
}

// Unknown ids are skipped wherever they stand, and so is the rest of an over-long chunk.
TEST_F( Materials, UnknownAndOverLongChunksAreSkipped ) {
	std::vector<uint8_t> longFlags = Raw( uint32_t( 0x30 ) );
	longFlags.insert( longFlags.end(), { 9, 9, 9, 9, 9 } );
	std::vector<uint8_t> longParallax = Raw( 0.5f );
	longParallax.insert( longParallax.end(), 12, 0xEE );
	const std::vector<uint8_t> bytes = Bytes(
		{ { 99, { 1, 2, 3 } }, { 1, longFlags }, { 8, {} }, { 5, longParallax }, { 0x7FFFFFFF, { 4 } }, { 6, Raw( 0.75f ) }, { 0, {} } } );
	const VStrongRef<VMaterialObj> material = NewMaterial( false );
	ASSERT_TRUE( Read( *material, bytes ) );
	EXPECT_EQ( *material->GetFlags(), 0x30u );
	EXPECT_FLOAT_EQ( material->GetParallaxAmount(), 0.5f );
	EXPECT_FLOAT_EQ( material->GetDisplaceAmount(), 0.75f );

	// a chunk larger than what is left, and data that ends before the end chunk
	EXPECT_FALSE( Read( *material, Bytes( { { 1, Raw( uint32_t( 1 ) ) } } ) ) );
	std::vector<uint8_t> huge = Bytes( { { 2, std::vector<uint8_t>( 48, 0 ) } } );
	huge[8] = 0xFF;
	EXPECT_FALSE( Read( *material, huge ) );
	EXPECT_FALSE( Read( *material, {} ) );
}

// An entry whose paths end after the fifth keeps five paths, requests their five textures and
// fails; data cut inside the paths chunk is refused at the chunk's head, before any path.
TEST_F( Materials, AnEntryCutInThePathsKeepsWhatWasRead ) {
	const VStrongRef<VMaterialObj> writer = NewMaterial( false );
	std::vector<uint8_t> fivePaths;
	for ( int32_t slot = 0; slot < 13; ++slot ) {
		const std::string path = "/data/Textures/t" + std::to_string( slot ) + ".png";
		Put( path, Png() );
		writer->SetTexturePath( slot, VString( path.c_str() ) );
		if ( slot < 5 ) {
			const std::vector<uint8_t> one = String( path );
			fivePaths.insert( fivePaths.end(), one.begin(), one.end() );
		}
	}
	const std::vector<uint8_t> full = Saved( *writer );
	const VStrongRef<VMaterialObj> truncated = NewMaterial();
	EXPECT_FALSE( Read( *truncated, std::vector<uint8_t>( full.begin(), full.begin() + 20 + 64 + 16 + fivePaths.size() ) ) );
	EXPECT_TRUE( truncated->GetTexturePath( 0 ).IsEmpty() );
	EXPECT_EQ( world->GetRegistry<VTextureObj>().GetEntryCount(), 0u );

	const std::vector<uint8_t> cut = Bytes( { { 1, Raw( uint32_t( 4 ) ) }, { 3, fivePaths }, { 5, Raw( 0.5f ) }, { 0, {} } } );
	const VStrongRef<VMaterialObj> material = NewMaterial();
	EXPECT_FALSE( Read( *material, cut ) );
	EXPECT_EQ( *material->GetFlags(), 4u );
	EXPECT_FLOAT_EQ( material->GetParallaxAmount(), 0.04f ) << "nothing after the failed read";
	for ( int32_t slot = 0; slot < 13; ++slot ) {
		EXPECT_EQ( material->GetTexturePath( slot ).IsEmpty(), slot >= 5 ) << slot;
	}
	EXPECT_TRUE( RunUntil( [&] {
		for ( int32_t slot = 0; slot < 5; ++slot ) {
			if ( !material->GetTexture( slot ).IsValid() ) {
				return false;
			}
		}
		return true;
	} ) );
	EXPECT_EQ( world->GetRegistry<VTextureObj>().GetEntryCount(), 5u );
	EXPECT_EQ( Utf8( material->GetTexture( 4 )->GetName() ), "/data/Textures/t4.png" );
	EXPECT_FALSE( material->GetTexture( 5 ).IsValid() );
}

// LocateTexture: an empty path requests nothing; a path outside the data folder is refused by
// the registry and the slot stays empty; a real file arrives in its slot.
TEST_F( Materials, LocateTextureFillsTheSlotFromTheRegistry ) {
	Put( "/data/Textures/a.png", Png() );
	const VStrongRef<VMaterialObj> material = NewMaterial();
	material->LocateTexture( 0 );
	EXPECT_EQ( world->GetRegistry<VTextureObj>().GetEntryCount(), 0u );

	material->SetTexturePath( 1, VString( "/data/../secret.png" ) );
	material->LocateTexture( 1 );
	EXPECT_TRUE( SettleAll( *material->GetShaderGroup() ) );
	EXPECT_FALSE( material->GetTexture( 1 ).IsValid() );
	EXPECT_GE( log.Count( 3, "" ), 1u );

	material->SetTexturePath( 2, VString( "/data/Textures/a.png" ) );
	material->LocateTexture( 2 );
	ASSERT_TRUE( RunUntil( [&] { return material->GetTexture( 2 ).IsValid(); } ) );
	EXPECT_EQ( material->GetTexture( 2 )->GetWidth(), 1u );
	// already loaded: the slot fills at once, on this thread
	material->SetTexturePath( 3, VString( "/data/Textures/a.png" ) );
	material->LocateTexture( 3 );
	EXPECT_EQ( material->GetTexture( 3 ).Get(), material->GetTexture( 2 ).Get() );

	const VStrongRef<VMaterialObj> lone = NewMaterial( false );
	lone->SetTexturePath( 0, VString( "/data/Textures/a.png" ) );
	lone->SetTexture( 0, material->GetTexture( 2 ) );
	lone->LocateTexture( 0 );
	EXPECT_FALSE( lone->GetTexture( 0 ).IsValid() ) << "without a world the slot is released";
}

std::latch *gHeldLoad = nullptr;

bool HeldLoad( VStrongRef<VTextureObj> texture ) {
	gHeldLoad->wait();
	texture->Load();
	return true;
}

// A material destroyed while its texture still loads is not touched by the completion.
TEST_F( Materials, AMaterialGoneBeforeItsTextureIsNotTouched ) {
	Put( "/data/Textures/a.png", Png() );
	std::latch release( 1 );
	gHeldLoad = &release;
	std::atomic<int> finished{ 0 };
	world->GetRegistry<VTextureObj>().LoadAsync( VString( "/data/Textures/a.png" ), LoadFlag_KeepPresent,
		TextureCompletion( [&]( VStrongRef<VTextureObj> ) { finished.fetch_add( 1 ); } ), &HeldLoad );
	VStrongRef<VMaterialObj> material = NewMaterial();
	material->SetTexturePath( 0, VString( "/data/Textures/a.png" ) );
	material->LocateTexture( 0 );
	const VWeakRef<VMaterialObj> gone( material );
	material.Release();
	EXPECT_FALSE( gone.Lock().IsValid() );
	release.count_down();
	EXPECT_TRUE( RunUntil( [&] { return finished.load() == 1 && world->GetWorkerTaskCount() == 0; } ) );
	gHeldLoad = nullptr;
}

// A load that ends after the slot was asked for another path, or given a texture, leaves the
// slot as the later request left it: the slot never shows a path's texture it no longer names.
TEST_F( Materials, ALoadThatEndsAfterALaterRequestLeavesTheSlotAlone ) {
	Put( "/data/Textures/b.png", Png() );
	enum class Later {
		MissingPath,
		PlacedTexture,
		LoadedPath
	};
	for ( const Later later : { Later::MissingPath, Later::PlacedTexture, Later::LoadedPath } ) {
		SCOPED_TRACE( int( later ) );
		// a file of its own each time: a loaded one would come at once
		const VString first( ( "/data/Textures/a" + std::to_string( int( later ) ) + ".png" ).c_str() );
		Put( Utf8( first ), Png() );
		std::latch release( 1 );
		gHeldLoad = &release;
		std::atomic<int> finished{ 0 };
		// the first file's load is held; the material's request for it waits behind that load
		world->GetRegistry<VTextureObj>().LoadAsync(
			first, LoadFlag_KeepPresent, TextureCompletion( [&]( VStrongRef<VTextureObj> ) { finished.fetch_add( 1 ); } ), &HeldLoad );
		const VStrongRef<VMaterialObj> material = NewMaterial();
		material->SetTexturePath( 0, first );
		material->LocateTexture( 0 );
		VStrongRef<VTextureObj> placed;
		if ( later == Later::MissingPath ) {
			// a file that is not there: its request ends (the slot then holds what that gave)
			// before the first file's load does
			const VString none( "/data/Textures/none.png" );
			material->SetTexturePath( 0, none );
			material->LocateTexture( 0 );
			ASSERT_TRUE( RunUntil( [&] { return ( world->GetRegistry<VTextureObj>().GetEntryState( none ) & 1u ) == 0; } ) );
		} else if ( later == Later::PlacedTexture ) {
			placed = VStrongRef<VTextureObj>( new VTextureObj( VWeakRef<VWorld>( world ), VString( "/data/Textures/placed.png" ) ) );
			material->SetTexture( 0, placed );
		} else {
			material->SetTexturePath( 0, VString( "/data/Textures/b.png" ) );
			material->LocateTexture( 0 );
			ASSERT_TRUE( RunUntil( [&] { return material->GetTexture( 0 ).IsValid(); } ) );
		}
		release.count_down();
		EXPECT_TRUE( RunUntil( [&] { return finished.load() == 1 && world->GetWorkerTaskCount() == 0; } ) );
		world->RunMainTasks();
		const VStrongRef<VTextureObj> shown = material->GetTexture( 0 );
		switch ( later ) {
		case Later::MissingPath:
			if ( shown.IsValid() ) {
				EXPECT_EQ( Utf8( shown->GetName() ), "/data/Textures/none.png" );
			}
			break;
		case Later::PlacedTexture:
			EXPECT_EQ( shown.Get(), placed.Get() );
			break;
		case Later::LoadedPath:
			ASSERT_TRUE( shown.IsValid() );
			EXPECT_EQ( Utf8( shown->GetName() ), "/data/Textures/b.png" );
			break;
		}
		gHeldLoad = nullptr;
	}
}

// Textures arrive on workers while this thread reads and re-requests the slots.
TEST_F( Materials, TexturesArriveWhileTheSlotsAreRead ) {
	const VStrongRef<VMaterialObj> material = NewMaterial();
	for ( int32_t slot = 0; slot < 13; ++slot ) {
		const std::string path = "/data/Textures/r" + std::to_string( slot ) + ".png";
		Put( path, Png() );
		material->SetTexturePath( slot, VString( path.c_str() ) );
	}
	for ( int round = 0; round < 20; ++round ) {
		for ( int32_t slot = 0; slot < 13; ++slot ) {
			material->LocateTexture( slot );
		}
		for ( int32_t slot = 0; slot < 13; ++slot ) {
			const VStrongRef<VTextureObj> texture = material->GetTexture( slot );
			if ( texture.IsValid() ) {
				EXPECT_EQ( Utf8( texture->GetName() ), "/data/Textures/r" + std::to_string( slot ) + ".png" );
			}
			EXPECT_FALSE( material->GetTexturePath( slot ).IsEmpty() );
		}
	}
	EXPECT_TRUE( RunUntil( [&] {
		for ( int32_t slot = 0; slot < 13; ++slot ) {
			if ( !material->GetTexture( slot ).IsValid() ) {
				return false;
			}
		}
		return world->GetWorkerTaskCount() == 0;
	} ) );
}

} // namespace
