// The renderer table entry's test on this machine: each of the four libraries failing through
// the layer's seam, and the device of the build's feature level on Mesa's llvmpipe.
#include <gtest/gtest.h>

#include <d3dgl.h>

#include "engine_world/world_test_util.h"
#include "ren_build_expect.h"
#include "ren_dx11.h"

namespace VGE {
namespace {

using namespace REN_NAMESPACE;

const char16_t *const kLibraries[4] = { u"dxgi.dll", u"d3d11.dll", u"d3dx11_43.dll", u"d3dcompiler_43.dll" };

class RendererTest : public WorldTest::CoreLogFixture {
protected:
	void TearDown() override {
		for ( const char16_t *library : kLibraries ) {
			d3dgl::SetLibraryFailureForTest( library, false );
		}
		CoreLogFixture::TearDown();
	}
};

// Each library that fails gives its own line and false; the libraries before it loaded and are
// not asked again, even when they would fail now; one that failed is asked again next time.
TEST_F( RendererTest, EachFailingLibraryIsNamedAndLoadedOnesAreNotAskedAgain ) {
	const char *const names[4] = { "dxgi", "d3d11", "d3dx11", "d3dcompiler" };
	for ( int failing = 0; failing < 4; ++failing ) {
		SCOPED_TRACE( names[failing] );
		for ( int i = 0; i < 4; ++i ) {
			d3dgl::SetLibraryFailureForTest( kLibraries[i], i >= failing );
		}
		EXPECT_FALSE( TestRInterface() );
		const auto lines = log.Take();
		ASSERT_EQ( lines.size(), 1u );
		EXPECT_EQ( lines[0].first, 3 );
		EXPECT_EQ( lines[0].second.rfind( "src\\ren_dx11:", 0 ), 0u ) << lines[0].second;
		const std::string expected =
			" " + RenderBuildTest::InBuild( "TestRInterface" ) + " Failed loading " + std::string( names[failing] );
		ASSERT_GE( lines[0].second.size(), expected.size() );
		EXPECT_EQ( lines[0].second.substr( lines[0].second.size() - expected.size() ), expected );
	}
	for ( int i = 0; i < 3; ++i ) {
		d3dgl::SetLibraryFailureForTest( kLibraries[i], true );
	}
	d3dgl::SetLibraryFailureForTest( kLibraries[3], false );
	EXPECT_TRUE( TestRInterface() ) << "the three loaded libraries are not asked again";
	d3dgl::SetLibraryFailureForTest( kLibraries[3], true );
	EXPECT_TRUE( TestRInterface() );
	EXPECT_TRUE( log.Take().empty() );
}

// Mesa's llvmpipe offers the hardware driver type at every level: the test makes one device of
// exactly the build's level each time.
TEST_F( RendererTest, TheHardwareDeviceOfThisLevelPasses ) {
	d3dgl::SetDeviceLevelLogForTest( true );
	EXPECT_TRUE( TestRInterface() );
	EXPECT_TRUE( TestRInterface() );
	EXPECT_EQ( d3dgl::DeviceLevelsForTest(), std::vector<D3D_FEATURE_LEVEL>( 2, RenderBuildTest::ThisBuild().level ) );
	d3dgl::SetDeviceLevelLogForTest( false );
	EXPECT_TRUE( log.Take().empty() );
}

// Only the hardware driver type is tried: when it fails the test answers false with the adapter
// line, however well the software drivers would do; it passes again once the hardware returns.
TEST_F( RendererTest, NoHardwareDeviceNamesTheMissingFeatures ) {
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_HARDWARE, true );
	EXPECT_FALSE( TestRInterface() );
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_HARDWARE, false );
	const auto lines = log.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 3 );
	const std::string expected = " " + RenderBuildTest::InBuild( "TestRInterface" ) + " Failed to find any adapters that support " +
								 RenderBuildTest::ThisBuild().tag + " features!";
	ASSERT_GE( lines[0].second.size(), expected.size() );
	EXPECT_EQ( lines[0].second.substr( lines[0].second.size() - expected.size() ), expected );
	EXPECT_TRUE( TestRInterface() );
	EXPECT_TRUE( log.Take().empty() );
}

} // namespace
} // namespace VGE
