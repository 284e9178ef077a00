#include <gtest/gtest.h>

#include <cstring>

#include "app/vprogramnames.h"

namespace {

// The 32-bit build keeps its logs and its settings apart from the 64-bit one.
TEST( ProgramNames, EachBuildHasItsOwnLogFolderAndSettingsName ) {
	if ( sizeof( void * ) == 4 ) {
		EXPECT_STREQ( VGE::kProgramLogFolder, "/bin/Logs/" );
		EXPECT_STREQ( VGE::kProgramAppName, "Velmor Game Enginex86m" );
	} else {
		EXPECT_STREQ( VGE::kProgramLogFolder, "/bin64/Logs/" );
		EXPECT_STREQ( VGE::kProgramAppName, "Velmor Game Enginex64m" );
	}
	EXPECT_STREQ( VGE::kProgramVendor, "The Quenthari" );
}

} // namespace
