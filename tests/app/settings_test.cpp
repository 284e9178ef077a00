// The settings store: XDG file, keys ending in '/', defaults written back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <wx/fileconf.h>

#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "common/filesizelimit.h"

namespace VGE {
namespace {

std::string FileText( const std::filesystem::path &path ) {
	std::ifstream in( path );
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

TEST( Settings, FolderKeysAreStoredUnderAMappedNameAndReadBackUnderTheirOwn ) {
	AppTest::FreshStore();
	{
		VSettings settings;
		ASSERT_TRUE( settings.IsValid() );
		EXPECT_TRUE( settings.Write( VSettingKey::kRenderer, "DirectX 11 FS 10" ) );
		EXPECT_TRUE( settings.Write( VSettingKey::kScreenWidth, 1600 ) );
		EXPECT_TRUE( settings.Write( VSettingKey::kFullScreen, true ) );
		EXPECT_EQ( settings.ReadString( VSettingKey::kRenderer, "" ), "DirectX 11 FS 10" );
	}
	VSettings::DeleteConfig();

	// The XDG place, and a file the toolkit's own store can read again.
	ASSERT_TRUE( std::filesystem::exists( AppTest::ConfigFile() ) ) << AppTest::ConfigFile();
	const std::string text = FileText( AppTest::ConfigFile() );
	EXPECT_NE( text.find( "[VelmorCoreApp/Renderer]" ), std::string::npos ) << text;
	EXPECT_EQ( VSettings::MapKey( "VelmorCoreApp/Renderer/" ), "VelmorCoreApp/Renderer/(default)" );
	EXPECT_EQ( VSettings::MapKey( "VClientWnd/ScreenWidth" ), "VClientWnd/ScreenWidth" );

	VSettings fresh;
	EXPECT_EQ( fresh.ReadString( VSettingKey::kRenderer, "" ), "DirectX 11 FS 10" );
	EXPECT_EQ( fresh.ReadLong( VSettingKey::kScreenWidth, 0 ), 1600 );
	EXPECT_TRUE( fresh.ReadBool( VSettingKey::kFullScreen, false ) );
	EXPECT_TRUE( fresh.Has( VSettingKey::kRenderer ) );
	EXPECT_FALSE( fresh.Has( VSettingKey::kPhysics ) );
	AppTest::FreshStore();
}

TEST( Settings, ReadsWithADefaultWriteItBackWhileRecording ) {
	AppTest::FreshStore();
	VSettings settings;
	EXPECT_EQ( settings.ReadString( VSettingKey::kPhysics, "PhysX" ), "PhysX" );
	EXPECT_FALSE( settings.Has( VSettingKey::kPhysics ) );
	VSettings::GetConfig()->SetRecordDefaults( true );
	EXPECT_EQ( settings.ReadString( VSettingKey::kPhysics, "PhysX" ), "PhysX" );
	EXPECT_EQ( settings.ReadLong( VSettingKey::kScreenDepth, 32 ), 32 );
	EXPECT_TRUE( settings.Has( VSettingKey::kPhysics ) );
	EXPECT_TRUE( settings.Has( VSettingKey::kScreenDepth ) );
	EXPECT_TRUE( settings.DeleteAll() );
	EXPECT_FALSE( settings.Has( VSettingKey::kPhysics ) );
	AppTest::FreshStore();
}

// What a store that cannot be written at its end drops (the editor's layout at exit) is a
// level-3 line that names the file and the system's reason.
TEST( Settings, AStoreThatCannotBeWrittenAtTheEndSaysWhyInTheLog ) {
	AppTest::FreshStore();
	VSettings().Write( "VEditorWnd/width", 900 );
	AppTest::ClearLog();
	{
		const VGE::Test::FileSizeLimit full( 0 );
		ASSERT_TRUE( full.IsSet() );
		VSettings::DeleteConfig();
	}
	const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( log.size(), 1u ) << testing::PrintToString( AppTest::Texts( log ) );
	EXPECT_EQ( log[0].level, 3 );
	EXPECT_NE(
		log[0].text.find( "The settings were not saved to " + AppTest::ConfigFile().string() + ": File too large." ), std::string::npos )
		<< log[0].text;
	EXPECT_FALSE( std::filesystem::exists( AppTest::ConfigFile() ) );
	AppTest::FreshStore();
}

// What stands beside the store is another's: a temporary file another running program may still
// be writing (its own "<file>.tmp", the toolkit writer's empty ones), a link at "<file>.tmp" to a
// file elsewhere, a hard link there to another file. Opening the store removes none of them, and
// a write of the store goes through none of them: each keeps its bytes, the link stays a link.
TEST( Settings, FilesBesideTheStoreAreLeftAloneWhenItOpensAndSaves ) {
	namespace fs = std::filesystem;
	AppTest::FreshStore();
	const std::string store = AppTest::ConfigFile().string();
	const fs::path victim = fs::path( store ).parent_path() / "victim.txt", other = fs::path( store ).parent_path() / "other.conf";
	std::ofstream( victim ) << "victim";
	std::ofstream( other ) << "[Other]\ny=2\n";
	struct Case {
		const char *name;
		std::function<void( const std::string &beside )> place;
	};
	const Case cases[] = {
		{ "a temporary file of another program", []( const std::string &beside ) { std::ofstream( beside ) << "[VEditorWnd]\nx=1\n"; } },
		{ "a link to a file elsewhere", [&]( const std::string &beside ) { fs::create_symlink( victim, beside ); } },
		{ "a hard link to another file", [&]( const std::string &beside ) { fs::create_hard_link( other, beside ); } },
	};
	const std::vector<std::string> mkstempNames = { store + "Xa9bQ2", store + "r2D2c3" };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string beside = store + ".tmp";
		c.place( beside );
		for ( const std::string &file : mkstempNames ) {
			std::ofstream( file ) << "";
		}
		const fs::file_status before = fs::symlink_status( beside );
		ASSERT_NE( VSettings::GetConfig(), nullptr );
		for ( const std::string &file : mkstempNames ) {
			EXPECT_TRUE( fs::exists( file ) ) << file;
			fs::remove( file );
		}
		VSettings().Write( "VEditorWnd/width", 901 );
		VSettings::DeleteConfig();
		EXPECT_EQ( fs::symlink_status( beside ).type(), before.type() );
		std::ifstream storeIn( store );
		const std::string stored( std::istreambuf_iterator<char>( storeIn ), {} );
		EXPECT_NE( stored.find( "width=901" ), std::string::npos ) << stored;
		EXPECT_TRUE( fs::is_regular_file( fs::symlink_status( store ) ) );
		std::ifstream victimIn( victim ), otherIn( other );
		EXPECT_EQ( std::string( std::istreambuf_iterator<char>( victimIn ), {} ), "victim" );
		EXPECT_EQ( std::string( std::istreambuf_iterator<char>( otherIn ), {} ), "[Other]\ny=2\n" );
		fs::remove( beside );
		AppTest::FreshStore();
	}
	fs::remove( victim );
	fs::remove( other );
}

// A settings file far larger than any the program writes (a tail of a quarter of a GiB) is not
// read: its keys are not seen, every read gives its default, a level-3 line names the file, and
// the file stays as it is through the end of the run (which stores what changed) until a save
// that the user asks for writes the settings over it.
TEST( Settings, AFileTooLargeToBeSettingsIsNotReadAndStaysUntilASave ) {
	AppTest::FreshStore();
	const std::filesystem::path file = AppTest::ConfigFile();
	std::filesystem::create_directories( file.parent_path() );
	std::ofstream( file ) << "[VClientWnd]\nScreenWidth=1600\n";
	const uintmax_t size = ( uintmax_t( 256 ) << 20 ) + 32;
	std::filesystem::resize_file( file, size ); // sparse: no disk is taken
	AppTest::ClearLog();
	{
		VSettings settings;
		ASSERT_TRUE( settings.IsValid() );
		VSettings::GetConfig()->SetRecordDefaults( true );
		EXPECT_EQ( settings.ReadLong( VSettingKey::kScreenWidth, 1280 ), 1280 );
		EXPECT_TRUE( settings.Write( "VEditorWnd/width", 900 ) );
	}
	const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( log.size(), 1u ) << testing::PrintToString( AppTest::Texts( log ) );
	EXPECT_EQ( log[0].level, 3 );
	EXPECT_NE( log[0].text.find( file.string() + " holds " + std::to_string( size ) + " bytes" ), std::string::npos ) << log[0].text;
	VSettings::DeleteConfig();
	EXPECT_EQ( std::filesystem::file_size( file ), size );
	std::string start( 12, ' ' );
	std::ifstream( file ).read( start.data(), 12 );
	EXPECT_EQ( start, "[VClientWnd]" );

	// the user's save: the settings replace it
	VSettings().Write( VSettingKey::kScreenWidth, 1024 );
	wxString stored, reason;
	EXPECT_TRUE( VSettings().Store( stored, reason ) ) << reason;
	EXPECT_LT( std::filesystem::file_size( file ), 4096u );
	VSettings::DeleteConfig();
	EXPECT_EQ( VSettings().ReadLong( VSettingKey::kScreenWidth, 1280 ), 1024 );
	AppTest::FreshStore();
}

TEST( Settings, WithoutAConfigurationObjectNothingIsReadOrWritten ) {
	VSettings none( nullptr );
	EXPECT_FALSE( none.IsValid() );
	EXPECT_EQ( none.ReadString( VSettingKey::kPhysics, "PhysX" ), "PhysX" );
	EXPECT_EQ( none.ReadLong( VSettingKey::kScreenWidth, 1280 ), 1280 );
	EXPECT_FALSE( none.Write( VSettingKey::kPhysics, "x" ) );
	EXPECT_FALSE( none.DeleteAll() );
}

} // namespace
} // namespace VGE
