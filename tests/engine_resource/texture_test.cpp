/*
 * Checks texture loading with real image files: each test writes encoded bytes below the fixture's
 * root, loads them and compares the texture's size, the log and the objects made for the GPU.
 * Loads go either through the world's registry, as Request does, or straight through a
 * VTextureObj, where the result of Load itself can be checked. In a world, successful and failed
 * loads alike must leave two objects, one for each context. These are settled before the texture
 * is let go, and the last test follows the release to the removal event.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>

#include "engine/base/vevent_worldremove.h"
#include "engine/resource/vtextureobj.h"
#include "engine_image/image_fixtures.h"
#include "resource_test_util.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::ResourceTest;

namespace {

using TextureCompletion = VWorld_Object<VTextureObj>::Completion;

class Textures : public ResourceFixture {
protected:
	void Put( const std::string &relative, const std::vector<uint8_t> &bytes ) {
		std::filesystem::create_directories( std::filesystem::path( RootPath( relative ) ).parent_path() );
		FilesTest::WriteAll( RootPath( relative ), bytes );
	}
	VStrongRef<VTextureObj> Request( const std::string &path ) {
		return world->GetRegistry<VTextureObj>().Load( VString( path.c_str() ), LoadFlag_KeepPresent, TextureCompletion() );
	}
	size_t Errors() { return log.Count( 3, "" ); }
};

// Each of the six extensions reaches its reader; the extension is tested in lower case while
// the file is opened by the name as given. Every load hands the texture to both contexts.
TEST_F( Textures, TheExtensionChoosesTheReader ) {
	// Four pixels of three bytes; the BMP below needs 16 bytes instead, because each 6-byte row is
	// padded to 8.
	const std::vector<uint8_t> rgb12( 12, 0x40 );
	const std::vector<uint8_t> hdrPixels( 16, 0x80 );
	const struct {
		const char *name;
		std::vector<uint8_t> bytes;
		uint32_t width;
		// 0 skips the channel check, as for the DDS file. The PNG is written as RGB yet has to
		// report four channels.
		uint32_t channels;
	} cases[] = {
		{ "/data/Textures/a.bmp", ImageTest::Bmp( 2, 2, 24, std::vector<uint8_t>( 16, 0x10 ) ), 2, 3 },
		{ "/data/Textures/b.TGA", ImageTest::Tga( 2, 2, 24, rgb12 ), 2, 3 },
		{ "/data/Textures/c.jpg", ImageTest::WriteJpeg( 2, 2, 3, rgb12 ), 2, 3 },
		{ "/data/Textures/D.PNG", ImageTest::WritePng( ImageTest::Png( 2, 2, PNG_COLOR_TYPE_RGB, 8 ), rgb12 ), 2, 4 },
		{ "/data/Textures/e.hdr", ImageTest::Hdr( 2, 2, hdrPixels ), 2, 3 },
		{ "/data/Textures/f.dds", ImageTest::Dds( 4, 4, ImageTest::FourCC( "DXT1" ), 1, std::vector<uint8_t>( 8, 0 ) ), 4, 0 },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.name );
		Put( c.name, c.bytes );
		const VStrongRef<VTextureObj> texture = Request( c.name );
		ASSERT_TRUE( texture.IsValid() );
		EXPECT_EQ( texture->GetWidth(), c.width );
		if ( c.channels != 0 ) {
			EXPECT_EQ( texture->GetChannels(), c.channels );
		}
		EXPECT_EQ( Utf8( texture->GetName() ), c.name );
		EXPECT_EQ( Objects( *texture ).size(), 2u );
		EXPECT_TRUE( SettleAll( *texture ) );
	}
	EXPECT_EQ( Errors(), 0u );
}

TEST_F( Textures, FailuresAreLoggedAndStillHandedOver ) {
	const std::vector<uint8_t> png = ImageTest::WritePng( ImageTest::Png( 1, 1, PNG_COLOR_TYPE_RGB, 8 ), { 1, 2, 3 } );
	// a render target: nothing opened, nothing logged, handed over
	{
		const VStrongRef<VTextureObj> target(
			new VTextureObj( VWeakRef<VWorld>( world ), VString( "/data/Helpers/st/colorRenderTexture.t##" ) ) );
		EXPECT_TRUE( target->Load() );
		EXPECT_EQ( Errors(), 0u );
		EXPECT_EQ( target->GetWidth(), 0u );
		EXPECT_EQ( Objects( *target ).size(), 2u );
		EXPECT_TRUE( SettleAll( *target ) );
	}
	const struct {
		const char *name;
		bool present;
		// The complete set of level 3 records: a file that can't be opened leaves one, while a
		// refused extension or content leaves a second one from the load itself.
		std::vector<std::string> records;
	} cases[] = {
		{ "/data/Textures/a.jpeg", true,
			{ "Unsupported texture extension type for file /data/Textures/a.jpeg .", "Failed to load texture /data/Textures/a.jpeg ." } },
		{ "/data/Textures/missing.png", false, { "Failed to open texture file " + RootPath( "/data/Textures/missing.png" ) + " ." } },
		{ "png", true, { "Unsupported texture extension type for file png .", "Failed to load texture png ." } }, // shorter than ".png"
		{ "/data/Textures/bad.png", true, { "Couldn't load a PNG image", "Failed to load texture /data/Textures/bad.png ." } },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.name );
		// The log keeps growing across the cases, so only the difference belongs to this one.
		const size_t before = Errors();
		if ( c.present ) {
			// Each path is written with exactly one leading slash, so the bare name png lands at
			// /png. The cut to 20 bytes leaves the 8-byte signature, the 8-byte chunk header and 4
			// of the 13 data bytes, so the image ends inside its first chunk.
			Put( std::string( "/" ) + ( c.name[0] == '/' ? c.name + 1 : c.name ),
				std::string( c.name ).ends_with( "bad.png" ) ? std::vector<uint8_t>( png.begin(), png.begin() + 20 ) : png );
		}
		const VStrongRef<VTextureObj> texture( new VTextureObj( VWeakRef<VWorld>( world ), VString( c.name ) ) );
		EXPECT_FALSE( texture->Load() );
		for ( const std::string &record : c.records ) {
			EXPECT_EQ( log.Count( 3, record ), 1u ) << record;
		}
		EXPECT_EQ( Errors() - before, c.records.size() );
		EXPECT_EQ( texture->GetWidth(), 0u );
		EXPECT_EQ( Objects( *texture ).size(), 2u );
		EXPECT_TRUE( SettleAll( *texture ) );
	}
	// without a world nothing is opened, not even below the file-system root
	VTextureObj orphan( VWeakRef<VWorld>(), VString( "/data/Textures/a.jpeg" ) );
	EXPECT_FALSE( orphan.Load() );
	// The path is empty, hence the two spaces. The file itself exists, written by the first case
	// above, so the failure comes from the missing world alone.
	EXPECT_EQ( log.Count( 3, "Failed to open texture file  ." ), 1u );
}

// Two requests share one load and both complete; the texture's end is announced once and both
// contexts release their GPU objects.
TEST_F( Textures, TheRegistryLoadsOnceAndTheEndReleasesTheGpuObjects ) {
	Put( "/data/Textures/corrupt.png", { 0x89, 'P', 'N', 'G', 1, 2, 3 } ); // each load leaves one record
	std::vector<std::string> removed;
	world->Connect( VTextureObj::EventWorldRemove, VEventCallback( [&]( VStrongRef<VEventData> data ) {
		VStrongRef<VEvent_WorldRemove<VTextureObj>> e( data );
		removed.push_back( Utf8( e->GetKey() ) );
	} ) );
	std::latch done( 2 );
	std::atomic<VTextureObj *> seen[2] = { nullptr, nullptr };
	for ( int i = 0; i < 2; ++i ) {
		world->GetRegistry<VTextureObj>().LoadAsync(
			VString( "/data/Textures/corrupt.png" ), LoadFlag_KeepPresent, TextureCompletion( [&, i]( VStrongRef<VTextureObj> t ) {
				// Stored before the count goes down, so that both pointers are visible once the
				// wait returns.
				seen[i] = t.Get();
				done.count_down();
			} ) );
	}
	done.wait();
	ASSERT_NE( seen[0].load(), nullptr );
	EXPECT_EQ( seen[0].load(), seen[1].load() );
	EXPECT_EQ( log.Count( 3, "Failed to load texture /data/Textures/corrupt.png ." ), 1u );

	VStrongRef<VTextureObj> texture = Request( "/data/Textures/corrupt.png" );
	ASSERT_EQ( texture.Get(), seen[0].load() );
	ASSERT_TRUE( SettleAll( *texture ) );
	// Drops the steps recorded so far, so the counts below cover only what follows the release.
	steps.Take();
	texture.Release();
	ASSERT_TRUE( RunUntil( [&] { return steps.Count( "Unregister ctx1" ) == 1 && steps.Count( "Unregister ctx2" ) == 1; } ) );
	// The removal event is delivered by an update; comparing the whole list catches a second
	// announcement as well.
	world->Update();
	EXPECT_EQ( removed, std::vector<std::string>{ "/data/Textures/corrupt.png" } );
}

} // namespace
