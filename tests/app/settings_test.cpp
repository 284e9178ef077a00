// The settings store: XDG file, keys ending in '/', defaults written back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <wx/fileconf.h>

#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app_test_rig.h"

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
