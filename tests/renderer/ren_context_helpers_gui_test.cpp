// The helper clones of a rendering context get their helper materials from
// "/data/Helpers/Helpers.mtp" when their models arrive, also from the helper data the build
// writes; the factory makes shader stages and layouts.
#include <filesystem>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobj.h"
#include "engine/scene/vcomplexobj.h"
#include "ren_context_test_util.h"
#include "ren_layout.h"
#include "ren_shaders.h"
#include "vhelperdata.h"

namespace VGE::RenderContextTest {
namespace {

class HelperMaterials : public ContextFixture {
protected:
	void SetUp() override {
		ContextFixture::SetUp();
		WriteHelperModels();
		pack =
			world->CreateMaterialObjPack( VString( "/data/Helpers/Helpers.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		for ( const char *name :
			{ "DefOmniLight", "DefSpotLight", "shadowHelper", "DefAmbientLight", "DefDirectionalLight", "DefLightProcess" } ) {
			ASSERT_TRUE( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ).IsValid() );
		}
		Drain();
	}
	void TearDown() override {
		pack.Release();
		ContextFixture::TearDown();
	}
	// The material of the clone's geometry child, checked against its names.
	VStrongRef<VMaterialObj> MaterialOf( const DX11_RenderingContext::TransformRef &clone, const char *name ) {
		if ( !clone.IsValid() ) {
			ADD_FAILURE() << name << ": no clone";
			return VStrongRef<VMaterialObj>();
		}
		const VStrongRef<VMGeometryObj> quad( clone->FindChildByPath( VString( "Quad" ) ) );
		if ( !quad.IsValid() ) {
			ADD_FAILURE() << name << ": no geometry in the clone";
			return VStrongRef<VMaterialObj>();
		}
		EXPECT_EQ( WorldTest::Utf8( quad->GetMaterialPackPath() ), "/data/Helpers/Helpers.mtp" );
		EXPECT_EQ( WorldTest::Utf8( quad->GetMaterialName() ), name );
		return quad->GetMaterial();
	}

	VStrongRef<VMaterialObjPack> pack;
};

TEST_F( HelperMaterials, EachCloneDrawsWithItsHelperMaterial ) {
	ASSERT_NE( MakeContext(), nullptr );
	Drain();
	struct Row {
		DX11_RenderingContext::TransformRef clone;
		const char *name;
	};
	const Row rows[] = {
		{ dx->GetHelper( DX11_RenderingContext::Helper_OmniLight ), "DefOmniLight" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_SpotLight ), "DefSpotLight" },
		{ dx->GetShadowHelper(), "shadowHelper" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_AmbientLight ), "DefAmbientLight" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_DirectionalLight ), "DefDirectionalLight" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_LightProcess ), "DefLightProcess" },
	};
	for ( const Row &row : rows ) {
		const VStrongRef<VMaterialObj> material = MaterialOf( row.clone, row.name );
		ASSERT_TRUE( material.IsValid() ) << row.name;
		EXPECT_EQ( material.Get(), pack->FindEntryObject( VString( row.name ), VStrongRef<VATDataPackVFile>() ).Get() ) << row.name;
	}
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// Kind 2 gives the stage of the shader's type code 10-14 and nothing for codes 0-5; kind 4 a
// layout; kind 3 nothing.
TEST_F( HelperMaterials, TheFactoryMakesStagesAndLayouts ) {
	ASSERT_NE( MakeContext(), nullptr );
	VStrongRef<VShaderObj> shader( new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	for ( int32_t type = 0; type <= 14; ++type ) {
		shader->SetShaderType( type );
		const VStrongRef<VRenderingObj> made = dx->CreateRenderingObj( RenderingKind_Shader, shader.Get() );
		const VStrongRef<DX11_Shader> stage = DynamicCastShaderStage<DX11_Shader>( made );
		if ( type >= 10 ) {
			ASSERT_TRUE( stage.IsValid() ) << type;
			EXPECT_EQ( DX11_Shader::GetStageInfo( stage->GetStage() ).typeCode, type );
		} else {
			EXPECT_FALSE( made.IsValid() ) << type;
		}
	}
	const VStrongRef<VLayoutObj> layout( new VLayoutObj( VWeakRef<VWorld>( world ), 1 ) );
	EXPECT_TRUE( DynamicCastLayout( dx->CreateRenderingObj( RenderingKind_Layout, layout.Get() ) ).IsValid() );
	EXPECT_FALSE( dx->CreateRenderingObj( RenderingKind_ShaderGroup, layout->GetShaderGroup().Get() ).IsValid() );
}

// The models and materials the build writes: the box and the quad load through the registry,
// each clone is a transform object whose geometry draws with its helper material, and each
// material finds its own shader group in the helper shader pack.
class BuiltHelperData : public ContextFixture {
protected:
	void SetUp() override {
		ContextFixture::SetUp();
		ASSERT_TRUE( VGE::HelperData::WriteHelperData( VELMOR_SHADER_DIR, root.Path() ) );
	}
};

TEST_F( BuiltHelperData, TheModelsCloneIntoTransformObjectsWithTheirHelperMaterials ) {
	ASSERT_NE( MakeContext(), nullptr );
	ASSERT_TRUE( PumpUntil( [this] {
		Drain();
		return dx->GetHelper( DX11_RenderingContext::Helper_OmniLight ).IsValid() &&
			   dx->GetHelper( DX11_RenderingContext::Helper_LightProcess ).IsValid();
	} ) );
	struct Row {
		DX11_RenderingContext::TransformRef clone;
		const char *name;
		const char *child;
	};
	const Row rows[] = {
		{ dx->GetHelper( DX11_RenderingContext::Helper_OmniLight ), "DefOmniLight", "Box" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_SpotLight ), "DefSpotLight", "Box" },
		{ dx->GetShadowHelper(), "shadowHelper", "Quad" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_AmbientLight ), "DefAmbientLight", "Quad" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_DirectionalLight ), "DefDirectionalLight", "Quad" },
		{ dx->GetHelper( DX11_RenderingContext::Helper_LightProcess ), "DefLightProcess", "Quad" },
	};
	for ( const Row &row : rows ) {
		ASSERT_TRUE( row.clone.IsValid() ) << row.name;
		const VStrongRef<VMGeometryObj> geometry( row.clone->FindChildByPath( VString( row.child ) ) );
		ASSERT_TRUE( geometry.IsValid() ) << row.name;
		EXPECT_EQ( WorldTest::Utf8( geometry->GetMaterialName() ), row.name );
		const VStrongRef<VMaterialObj> material = geometry->GetMaterial();
		ASSERT_TRUE( material.IsValid() ) << row.name;
		const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
		ASSERT_TRUE( group.IsValid() ) << row.name;
		EXPECT_EQ( WorldTest::Utf8( group->GetShaderName() ), row.name );
		const bool box = std::string( row.child ) == "Box";
		// the box: 12 triangles facing inward, positions only, its back faces culled; the quad
		// two triangles with texture coordinates, both sides drawn
		EXPECT_EQ( geometry->GetTriangleCount(), box ? 12u : 2u ) << row.name;
		EXPECT_EQ( geometry->GetStreamFlags(), box ? 0x1u : 0x5u ) << row.name;
		EXPECT_EQ( ( geometry->GetGeometryFlags() & VGeometryObj::BackfaceCull ) != 0, box ) << row.name;
		EXPECT_EQ( geometry->GetGeometryFlags() & VGeometryObj::CastsShadows, 0u ) << row.name;
	}
	// the model itself shows the selection box's material
	const VStrongRef<VComplexObj> model =
		VComplexObj::LoadFromWorld( world, VString( "/data/Helpers/bounding_box.mdl" ), LoadFlag_KeepPresent );
	ASSERT_TRUE( model.IsValid() );
	const VStrongRef<VMGeometryObj> box( model->FindChildByPath( VString( "Box" ) ) );
	ASSERT_TRUE( box.IsValid() );
	EXPECT_EQ( WorldTest::Utf8( box->GetMaterialName() ), "BoundingBox" );
	EXPECT_TRUE( Lines( 3 ).empty() );
}

} // namespace
} // namespace VGE::RenderContextTest
