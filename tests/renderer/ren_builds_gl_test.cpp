// The three builds of the renderer in one program, as the application links them: each entry's
// test passes here with a device of its own feature level, fails with its own line when the
// compiler library is missing, and makes a renderer of its own short name.
#include <gtest/gtest.h>

#include <d3dgl.h>

#include <string>

#include "app/vrendererbuilds.h"
#include "engine/render/vrenderer.h"
#include "engine_world/world_test_util.h"

namespace VGE {
namespace {

// clang-format off
struct Build {
	const char *			nameSpace;
	bool					( *test )();
	VRenderer *				( *create )( bool mainContext );
	D3D_FEATURE_LEVEL		level;
	const char *			shortName;
};
// clang-format on

const Build kBuilds[] = {
	{ "Ren_Dx11_FS11", Ren_Dx11_FS11::TestRInterface, Ren_Dx11_FS11::CreateRInterface, D3D_FEATURE_LEVEL_11_0, "dx11" },
	{ "Ren_Dx11_FS10", Ren_Dx11_FS10::TestRInterface, Ren_Dx11_FS10::CreateRInterface, D3D_FEATURE_LEVEL_10_0, "dx10" },
	{ "Ren_Dx11_FS9_3", Ren_Dx11_FS9_3::TestRInterface, Ren_Dx11_FS9_3::CreateRInterface, D3D_FEATURE_LEVEL_9_3, "dx9.3" },
};

class RendererBuilds : public WorldTest::CoreLogFixture {
protected:
	void TearDown() override {
		d3dgl::SetLibraryFailureForTest( u"d3dcompiler_43.dll", false );
		d3dgl::SetDeviceLevelLogForTest( false );
		CoreLogFixture::TearDown();
	}
};

// The compiler library fails first (each build has not loaded it yet, so each asks), then each
// test passes with one device of exactly its level; the renderers carry their short names, one
// name object per build.
TEST_F( RendererBuilds, EachBuildTestsItsOwnLevelAndNamesItself ) {
	d3dgl::SetLibraryFailureForTest( u"d3dcompiler_43.dll", true );
	for ( const Build &build : kBuilds ) {
		SCOPED_TRACE( build.nameSpace );
		EXPECT_FALSE( build.test() );
		const auto lines = log.Take();
		ASSERT_EQ( lines.size(), 1u );
		EXPECT_EQ( lines[0].first, 3 );
		EXPECT_EQ( lines[0].second.rfind( "src\\ren_dx11:", 0 ), 0u ) << lines[0].second;
		const std::string expected = std::string( " " ) + build.nameSpace + "::TestRInterface Failed loading d3dcompiler";
		ASSERT_GE( lines[0].second.size(), expected.size() ) << lines[0].second;
		EXPECT_EQ( lines[0].second.substr( lines[0].second.size() - expected.size() ), expected );
	}
	d3dgl::SetLibraryFailureForTest( u"d3dcompiler_43.dll", false );

	for ( const Build &build : kBuilds ) {
		SCOPED_TRACE( build.nameSpace );
		d3dgl::SetDeviceLevelLogForTest( true );
		EXPECT_TRUE( build.test() );
		EXPECT_EQ( d3dgl::DeviceLevelsForTest(), std::vector<D3D_FEATURE_LEVEL>{ build.level } );
		d3dgl::SetDeviceLevelLogForTest( false );
		EXPECT_TRUE( log.Take().empty() );
		for ( const bool mainContext : { true, false } ) {
			const VStrongRef<VRenderer> renderer( build.create( mainContext ) );
			ASSERT_TRUE( renderer.IsValid() );
			EXPECT_EQ( renderer->IsMainContextRenderer(), mainContext );
			EXPECT_EQ( WorldTest::Utf8( renderer->GetName() ), build.shortName );
		}
	}
}

} // namespace
} // namespace VGE
