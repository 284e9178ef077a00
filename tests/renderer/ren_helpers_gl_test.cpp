// The helper data the build writes (vhelpers), written here into a temporary root: every shader
// of the helper pack compiles with its stage's profile and makes its stage on a device; every
// helper material names its own group, whose pass shaders are in the pack; and the deferred
// light helpers light a hand-made G-buffer as the forward lighting does.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "engine/base/renderersharednames.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"
#include "ren_gpu_test_util.h"
#include "vhelperdata.h"

namespace VGE::RenderGpuTest {
namespace {

using WorldTest::Utf8;

class HelperData : public GpuFixture {
protected:
	void SetUp() override {
		GpuFixture::SetUp();
		ASSERT_TRUE( VGE::HelperData::WriteHelperData( VELMOR_SHADER_DIR, data.Path() ) );
		reader.Reset( new VWorld( VString( data.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		shaders = reader->LoadShaderObjPack( RendererSharedNames::helpersShaderPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		materials =
			reader->LoadMaterialObjPack( RendererSharedNames::helpersMaterialPack, LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( shaders.IsValid() );
		ASSERT_TRUE( materials.IsValid() );
	}
	void TearDown() override {
		if ( shaders.IsValid() ) {
			shaders->Close();
		}
		if ( materials.IsValid() ) {
			materials->Close();
		}
		shaders.Release();
		materials.Release();
		if ( reader.IsValid() ) {
			reader->StopTaskProcessors();
		}
		reader.Release();
		GpuFixture::TearDown();
	}
	std::set<std::string> ShaderNames() {
		std::set<std::string> names;
		shaders->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>(
			[&names]( VStrongRef<VATDataPackFile> node ) { names.insert( Utf8( node->GetName() ) ); } ) );
		names.erase( "" );
		return names;
	}
	VStrongRef<VShaderObj> Shader( const std::string &name ) {
		return VStrongRef<VShaderObj>( shaders->FindEntryObject( VString::FromUtf8( name.c_str() ), VStrongRef<VATDataPackVFile>() ) );
	}
	// Code of a pack entry compiled with its stage's profile, as the stage objects compile it;
	// `refused`: the compile is expected to fail on the profile instead.
	ID3DBlob *CompileEntry( const std::string &name, bool refused = false ) {
		const VStrongRef<VShaderObj> shader = Shader( name );
		if ( !shader.IsValid() ) {
			ADD_FAILURE() << name << " is not in the pack";
			return nullptr;
		}
		const int32_t type = shader->GetShaderType();
		if ( type < VShaderObj::Type_HLSL_VS || type > VShaderObj::Type_HLSL_VS + 4 ) {
			ADD_FAILURE() << name << " has the type code " << type;
			return nullptr;
		}
		char profile[24];
		DX11_Shader::GetProfile( DX11_Shader::Stage( type - VShaderObj::Type_HLSL_VS ), profile );
		ID3DBlob *code = nullptr;
		VString messages;
		const bool compiled = DX11_Shader::Compile( context.Get(), profile, shader->GetSource(), VString( name.c_str() ), &code, messages );
		if ( refused ) {
			EXPECT_FALSE( compiled ) << name;
			EXPECT_NE( Utf8( messages ).find( RenderBuildTest::RefusedProfileMessage( profile ) ), std::string::npos ) << name << "\n"
																													   << Utf8( messages );
		} else {
			EXPECT_TRUE( compiled ) << name << "\n" << Utf8( messages );
		}
		return code;
	}

	// clang-format off
	VGE::Test::TempFolder	data{ "velmor-helper-data" };
	VStrongRef<VWorld>		reader;
	VStrongRef<VShaderObjPack> shaders;
	VStrongRef<VMaterialObjPack> materials;
};
// clang-format on

// The pack holds every entry under the short name of each build (hull and domain for "dx11"
// only); this build's entries compile with its profiles and make their stages, except the
// geometry entries where the geometry profile is refused.
TEST_F( HelperData, EveryShaderCompilesAndMakesItsStage ) {
	const std::set<std::string> names = ShaderNames();
	EXPECT_EQ( names.size(), 35u + 21u + 21u + 3 * 46u ) << "the three builds' entries";
	const RenderBuildTest::Expectation &build = RenderBuildTest::ThisBuild();
	const std::string own = std::string( "_" ) + build.shortName + "_";
	const std::string generic = "generic" + own;
	size_t helpers = 0, generics = 0;
	for ( const std::string &name : names ) {
		const size_t at = name.find( own );
		if ( at == std::string::npos || name.find( '_', at + own.size() ) != std::string::npos ) {
			continue; // another build's entry
		}
		( name.rfind( generic, 0 ) == 0 ? generics : helpers ) += 1;
		const int32_t stage = Shader( name )->GetShaderType() - VShaderObj::Type_HLSL_VS;
		if ( stage == 3 && !build.geometryStage ) {
			EXPECT_EQ( CompileEntry( name, true ), nullptr );
			continue;
		}
		ID3DBlob *code = CompileEntry( name );
		if ( code == nullptr ) {
			continue;
		}
		ID3D11DeviceChild *made = nullptr;
		HRESULT result = E_FAIL;
		switch ( stage ) {
		case 0:
			result = device->CreateVertexShader(
				code->GetBufferPointer(), code->GetBufferSize(), nullptr, reinterpret_cast<ID3D11VertexShader **>( &made ) );
			break;
		case 1:
			result = device->CreateHullShader(
				code->GetBufferPointer(), code->GetBufferSize(), nullptr, reinterpret_cast<ID3D11HullShader **>( &made ) );
			break;
		case 2:
			result = device->CreateDomainShader(
				code->GetBufferPointer(), code->GetBufferSize(), nullptr, reinterpret_cast<ID3D11DomainShader **>( &made ) );
			break;
		case 3:
			result = device->CreateGeometryShader(
				code->GetBufferPointer(), code->GetBufferSize(), nullptr, reinterpret_cast<ID3D11GeometryShader **>( &made ) );
			break;
		default:
			result = device->CreatePixelShader(
				code->GetBufferPointer(), code->GetBufferSize(), nullptr, reinterpret_cast<ID3D11PixelShader **>( &made ) );
			break;
		}
		EXPECT_EQ( result, S_OK ) << name << ": " << d3dgl::LastErrorMessage();
		if ( made != nullptr ) {
			made->Release();
		}
		code->Release();
	}
	EXPECT_EQ( generics, build.tessellates ? 35u : 21u ) << "7 pass names x 5 stages (3 without tessellation) of generic shaders";
	EXPECT_EQ( helpers, 46u ) << "a vertex and a fragment shader for each pass a helper material draws in, and for each of the "
								 "14 groups of the post effects' materials";
}

// Each material's group is its own name in the helper shader pack, with the shaders of the
// passes it is drawn in; none asks for generated shaders, and the light helpers read the
// targets their shaders expect at the slots they expect them.
TEST_F( HelperData, EveryMaterialNamesItsOwnGroupAndTheTargetsItReads ) {
	namespace Names = RendererSharedNames;
	for ( const char *name : VGE::HelperData::kMaterialNames ) {
		const VStrongRef<VMaterialObj> material( materials->FindEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
		ASSERT_TRUE( material.IsValid() ) << name;
		EXPECT_EQ( *material->GetFlags() & VMaterialObj::Flag_GeneratedShader, 0u ) << name;
		const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
		ASSERT_TRUE( group.IsValid() ) << name;
		EXPECT_EQ( Utf8( group->GetShaderPackPath() ), "/data/Helpers/Helpers.shp" ) << name;
		EXPECT_EQ( Utf8( group->GetShaderName() ), name );
		const bool pathfinding = std::string( name ) == "pathfinding_object";
		for ( const char *pass :
			pathfinding ? std::vector<const char *>{ "simplified", "colorpick" } : std::vector<const char *>{ "mesh" } ) {
			for ( const char *stage : { "vs", "fs" } ) {
				for ( const RenderBuildTest::Expectation &build : RenderBuildTest::kBuilds ) {
					const std::string entry = RenderBuildTest::EntryNameOf( build, name, pass, stage );
					EXPECT_TRUE( Shader( entry ).IsValid() ) << entry;
				}
			}
		}
	}
	const auto slot = [this]( const char *name, int32_t index ) {
		const VStrongRef<VMaterialObj> material( materials->FindEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
		return material.IsValid() ? material->GetTexturePath( index ) : VString();
	};
	for ( const char *name : { "DefOmniLight", "DefSpotLight", "DefDirectionalLight", "DefAmbientLight", "DefLightProcess" } ) {
		for ( int32_t index = 0; index < 4; ++index ) {
			EXPECT_EQ( Utf8( slot( name, index ) ), Utf8( Names::defGBufferTexture[index] ) ) << name << " slot " << index;
		}
	}
	EXPECT_EQ( Utf8( slot( "DefLightProcess", 4 ) ), Utf8( Names::defLightAccDiffTexture ) );
	EXPECT_EQ( Utf8( slot( "DefLightProcess", 5 ) ), Utf8( Names::defLightAccSpecTexture ) );
	EXPECT_EQ( Utf8( slot( "shadowHelper", 0 ) ), Utf8( Names::shadowMap0 ) );
	// the post effects' materials: groups in the helper pack, shared by the materials that compute
	// the same thing, each slot naming the target its shader reads at that register
	const auto group = [this]( const char *name ) {
		const VStrongRef<VMaterialObj> material( materials->FindEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
		const VStrongRef<VShaderGroupObj> shaders = material.IsValid() ? material->GetShaderGroup() : VStrongRef<VShaderGroupObj>();
		return shaders.IsValid() ? Utf8( shaders->GetShaderPackPath() ) + "|" + Utf8( shaders->GetShaderName() ) : std::string();
	};
	for ( const char *name : VGE::HelperData::kEffectMaterialNames ) {
		const std::string pathAndGroup = group( name );
		ASSERT_EQ( pathAndGroup.rfind( "/data/Helpers/Helpers.shp|", 0 ), 0u ) << name << ": " << pathAndGroup;
		const std::string base = pathAndGroup.substr( pathAndGroup.find( '|' ) + 1 );
		for ( const RenderBuildTest::Expectation &build : RenderBuildTest::kBuilds ) {
			const std::string vertex = RenderBuildTest::EntryNameOf( build, base, "mesh", "vs" );
			const std::string fragment = RenderBuildTest::EntryNameOf( build, base, "mesh", "fs" );
			ASSERT_TRUE( Shader( vertex ).IsValid() && Shader( fragment ).IsValid() ) << name << ": " << vertex;
			EXPECT_EQ( Utf8( Shader( vertex )->GetSource() ),
				Utf8( Shader( RenderBuildTest::EntryNameOf( build, "DefLightProcess", "mesh", "vs" ) )->GetSource() ) )
				<< name << " draws its quad with the quad's vertex stage";
		}
	}
	for ( const char *name : { "computeLuminance6", "PrintScreen" } ) {
		EXPECT_EQ( group( name ), group( "computeLuminance5" ) ) << name << " copies its input as level 5 does";
	}
	EXPECT_EQ( group( "computeLuminance2" ), group( "computeLuminance1" ) );
	EXPECT_NE( group( "computeLuminance3" ), group( "computeLuminance1" ) ) << "level 3 turns the mean log into a luminance";
	const std::vector<std::pair<const char *, std::vector<VString>>> reads = {
		{ "SSAO", { Names::depthRenderTexture, Names::normalMapTexture } },
		{ "ssaoBlurX", { Names::ssaoRenderTexture } },
		{ "ssaoBlurY", { Names::ssaoBlurXRenderTexture, Names::lastColorRenderTexture } },
		{ "DepthOfField", { Names::lastColorRenderTexture, Names::depthRenderTexture } },
		{ "computeLuminance0", { Names::hdrRenderTexture } },
		{ "computeLuminance4", { Names::computeLuminanceTexture[3], Names::computeLuminanceTexture[6] } },
		{ "computeLuminance6", { Names::computeLuminanceTexture[5] } },
		{ "supressLDR", { Names::hdrRenderTexture, Names::computeLuminanceTexture[6] } },
		{ "blurX", { Names::supressLDRRenderTexture } },
		{ "blurY", { Names::blurXRenderTexture } },
		{ "hdr", { Names::hdrRenderTexture, Names::computeLuminanceTexture[6], Names::blurYRenderTexture } },
		{ "PrintScreen", { Names::lastColorRenderTexture } },
		{ "DebugScreen",
			{ Names::lastColorRenderTexture, Names::depthRenderTexture, Names::defGBufferTexture[1], Names::defGBufferTexture[2],
				Names::defLightAccDiffTexture, Names::defLightAccSpecTexture, Names::shadowMap0, Names::ssaoRenderTexture } },
	};
	for ( const auto &[name, targets] : reads ) {
		for ( size_t index = 0; index <= targets.size(); ++index ) {
			EXPECT_EQ( Utf8( slot( name, int32_t( index ) ) ), index < targets.size() ? Utf8( targets[index] ) : std::string() )
				<< name << " slot " << index;
		}
	}
	const VStrongRef<VMaterialObj> box( materials->FindEntryObject( VString( "BoundingBox" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( box.IsValid() );
	EXPECT_EQ( *box->GetFlags(), uint32_t( VMaterialObj::Flag_Transparent | VMaterialObj::Flag_NoDepthWrite ) );
	EXPECT_LT( box->GetDiffuseColor()[3], 1.0f ) << "a translucent tint";
}

// The deferred light helpers on a G-buffer of two texels, the first a lit surface and the second
// never written, drawn straight through the layer: the omni light's volume shader accumulates
// what the forward lighting gives that point, and the light process composes the accumulated
// light with the albedo, or shows the clear colour where nothing was written.
class DeferredHelpers : public HelperData {
protected:
	struct Texel {
		float r, g, b, a;
	};
	using Texels = std::vector<Texel>; // two texels, left to right

	ID3D11Texture2D *Texture( const Texels &texels, bool target, ID3D11ShaderResourceView **view, ID3D11RenderTargetView **rtv ) {
		const D3D11_TEXTURE2D_DESC desc = { 2, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT,
			D3D11_BIND_SHADER_RESOURCE | ( target ? (UINT)D3D11_BIND_RENDER_TARGET : 0u ), 0, 0 };
		const D3D11_SUBRESOURCE_DATA init = { texels.data(), 32, 0 };
		ID3D11Texture2D *texture = nullptr;
		EXPECT_EQ( device->CreateTexture2D( &desc, &init, &texture ), S_OK );
		if ( texture != nullptr && view != nullptr ) {
			EXPECT_EQ( device->CreateShaderResourceView( texture, nullptr, view ), S_OK );
		}
		if ( texture != nullptr && rtv != nullptr ) {
			EXPECT_EQ( device->CreateRenderTargetView( texture, nullptr, rtv ), S_OK );
		}
		return texture;
	}
	ID3D11Buffer *Constants( const std::vector<float> &values ) {
		const D3D11_BUFFER_DESC desc = { UINT( values.size() * 4 ), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0 };
		const D3D11_SUBRESOURCE_DATA init = { values.data(), 0, 0 };
		ID3D11Buffer *buffer = nullptr;
		EXPECT_EQ( device->CreateBuffer( &desc, &init, &buffer ), S_OK );
		return buffer;
	}
	Texels Read( ID3D11Texture2D *texture ) {
		const std::vector<uint8_t> bytes = ReadTextureLevel( device, immediate, texture, 0, 32, 1 );
		Texels texels( 2 );
		if ( bytes.size() == 32 ) {
			std::memcpy( texels.data(), bytes.data(), 32 );
		}
		return texels;
	}
	// Draws the helper's pass-0 shaders over both texels into `targets`, with b0, b1, b2, the
	// shader resources t0... and, when given, b5.
	void Draw( const char *helper, std::vector<ID3D11RenderTargetView *> targets, ID3D11Buffer *const ( &buffers )[3],
		std::vector<ID3D11ShaderResourceView *> resources, ID3D11Buffer *screenInfo = nullptr ) {
		ID3DBlob *vsCode = CompileEntry( RenderBuildTest::EntryName( helper, "mesh", "vs" ) );
		ID3DBlob *psCode = CompileEntry( RenderBuildTest::EntryName( helper, "mesh", "fs" ) );
		ASSERT_NE( vsCode, nullptr );
		ASSERT_NE( psCode, nullptr );
		ID3D11VertexShader *vs = nullptr;
		ID3D11PixelShader *ps = nullptr;
		ID3D11InputLayout *layout = nullptr;
		ID3D11Buffer *vertices = nullptr;
		// positions only: the first element of the quad's or the box's vertices; clip space through identity matrices
		const D3D11_INPUT_ELEMENT_DESC elements[] = { { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
			{ "TVERTEX", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0 } };
		const float triangle[] = { -1, -1, 0.5f, 0, 1, -1, 3, 0.5f, 0, -1, 3, -1, 0.5f, 2, 1 };
		const D3D11_BUFFER_DESC vbDesc = { sizeof( triangle ), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 };
		const D3D11_SUBRESOURCE_DATA vbData = { triangle, 0, 0 };
		ASSERT_EQ( device->CreateVertexShader( vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vs ), S_OK );
		ASSERT_EQ( device->CreatePixelShader( psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &ps ), S_OK );
		const bool quad = std::string( helper ) != "DefOmniLight";
		ASSERT_EQ(
			device->CreateInputLayout( elements, quad ? 2 : 1, vsCode->GetBufferPointer(), vsCode->GetBufferSize(), &layout ), S_OK );
		ASSERT_EQ( device->CreateBuffer( &vbDesc, &vbData, &vertices ), S_OK );
		const D3D11_RASTERIZER_DESC solid = { D3D11_FILL_SOLID, D3D11_CULL_NONE, TRUE, 0, 0, 0, FALSE, FALSE, FALSE, FALSE };
		ID3D11RasterizerState *rasterizer = nullptr;
		ASSERT_EQ( device->CreateRasterizerState( &solid, &rasterizer ), S_OK );
		immediate->RSSetState( rasterizer );
		const UINT stride = 20, offset = 0;
		immediate->IASetVertexBuffers( 0, 1, &vertices, &stride, &offset );
		immediate->IASetInputLayout( layout );
		immediate->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		immediate->VSSetShader( vs, nullptr, 0 );
		immediate->PSSetShader( ps, nullptr, 0 );
		immediate->VSSetConstantBuffers( 0, 3, buffers );
		immediate->PSSetConstantBuffers( 0, 3, buffers );
		if ( screenInfo != nullptr ) {
			immediate->PSSetConstantBuffers( 5, 1, &screenInfo );
		}
		immediate->PSSetShaderResources( 0, UINT( resources.size() ), resources.data() );
		immediate->OMSetRenderTargets( UINT( targets.size() ), targets.data(), nullptr );
		const D3D11_VIEWPORT viewport = { 0, 0, 2, 1, 0, 1 };
		immediate->RSSetViewports( 1, &viewport );
		immediate->Draw( 3, 0 );
		immediate->ClearState();
		for ( IUnknown *object : std::initializer_list<IUnknown *>{ vs, ps, layout, vertices, rasterizer, vsCode, psCode } ) {
			object->Release();
		}
	}
};

TEST_F( DeferredHelpers, AnOmniLightAccumulatesItsForwardLightAndTheLightProcessComposesIt ) {
	// the surface 7.5 below an omni light of range 10, its normal tilted towards the eye
	const float eye[3] = { 1, 2, 3 }, offset[3] = { 0.5f, -4, -6 };
	const float world[3] = { eye[0] + offset[0], eye[1] + offset[1], eye[2] + offset[2] };
	const float light[3] = { world[0], world[1], world[2] + 7.5f };
	const float n[3] = { 0, 0.6f, 0.8f };
	const Texel albedo = { 0.8f, 0.6f, 0.4f, 1 }, specularColor = { 0.5f, 0.25f, 1, 0.3f };
	ID3D11ShaderResourceView *gViews[4] = {};
	ID3D11Texture2D *gBuffer[4] = { Texture( { { offset[0], offset[1], offset[2], 1 }, {} }, false, &gViews[0], nullptr ),
		Texture( { { n[0], n[1], n[2], 1 }, {} }, false, &gViews[1], nullptr ), Texture( { albedo, {} }, false, &gViews[2], nullptr ),
		Texture( { specularColor, {} }, false, &gViews[3], nullptr ) };
	// b0: identity matrices (the triangle is in clip space) and the eye; b2: one omni record
	std::vector<float> b0( 76, 0.0f ), b1( 224, 0.0f ), b2( 1008, 0.0f );
	for ( int m = 0; m < 4; ++m ) {
		for ( int k = 0; k < 4; ++k ) {
			b0[m * 16 + k * 5] = 1;
		}
	}
	std::copy( eye, eye + 3, b0.begin() + 64 );
	const uint32_t count = 1, noShadow = 0xFFFFFFFFu, omni = 1;
	std::memcpy( &b2[0], &count, 4 );
	std::memcpy( &b2[1], &noShadow, 4 );
	std::memcpy( &b2[8], &omni, 4 );
	const float record[] = { light[0], light[1], light[2], 10, 0, 0, 0, 0, 1, 0, 0, 1, 0.5f, 0.25f, 1, 0.5f, 0.5f, 0.5f, 1 };
	std::copy( std::begin( record ), std::end( record ), b2.begin() + 9 );
	const float clear[4] = { 0.4f, 0.4f, 0.8f, 0.5f };
	std::copy( clear, clear + 4, b1.begin() + 4 ); // DefLightProcess's "Diffuse Color"
	ID3D11Buffer *buffers[3] = { Constants( b0 ), Constants( b1 ), Constants( b2 ) };

	ID3D11RenderTargetView *accTargets[2] = {};
	ID3D11ShaderResourceView *accViews[2] = {};
	ID3D11Texture2D *acc[2] = { Texture( { {}, {} }, true, &accViews[0], &accTargets[0] ),
		Texture( { {}, {} }, true, &accViews[1], &accTargets[1] ) };
	Draw( "DefOmniLight", { accTargets[0], accTargets[1] }, buffers, { gViews[0], gViews[1], gViews[2], gViews[3] } );
	const Texels diffuse = Read( acc[0] ), specular = Read( acc[1] );

	// the forward terms: the falloff (attenuation 1, 0, 0, faded towards the range as
	// (1 - (d / range)^4)^2 at d = 7.5 of 10), N.L, and (N.H)^32
	const float reach = 7.5f / 10.0f;
	const float fade = ( 1 - reach * reach * reach * reach ) * ( 1 - reach * reach * reach * reach );
	const float l[3] = { 0, 0, 1 };
	const float nl = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
	float toEye[3] = { -offset[0], -offset[1], -offset[2] };
	const float eyeLength = std::sqrt( toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2] );
	float h[3] = { l[0] + toEye[0] / eyeLength, l[1] + toEye[1] / eyeLength, l[2] + toEye[2] / eyeLength };
	const float hLength = std::sqrt( h[0] * h[0] + h[1] * h[1] + h[2] * h[2] );
	const float spec = std::pow( ( n[0] * h[0] + n[1] * h[1] + n[2] * h[2] ) / hLength, 32.0f ) * nl * fade;
	EXPECT_NEAR( diffuse[0].r, nl * fade * 1.0f, 1e-4 );
	EXPECT_NEAR( diffuse[0].g, nl * fade * 0.5f, 1e-4 );
	EXPECT_NEAR( diffuse[0].b, nl * fade * 0.25f, 1e-4 );
	EXPECT_NEAR( specular[0].r, spec * 0.5f, 1e-4 );
	EXPECT_GT( specular[0].r, 0.0f );
	EXPECT_EQ( diffuse[1].r + diffuse[1].g + diffuse[1].b + specular[1].r, 0.0f ) << "nothing written, nothing lit";

	// beyond the range the light adds nothing
	b2[12] = 7.5f;
	buffers[2]->Release();
	buffers[2] = Constants( b2 );
	const float zero[4] = {};
	immediate->ClearRenderTargetView( accTargets[0], zero );
	Draw( "DefOmniLight", { accTargets[0], accTargets[1] }, buffers, { gViews[0], gViews[1], gViews[2], gViews[3] } );
	EXPECT_EQ( Read( acc[0] )[0].r, 0.0f ) << "attenuation 0 from the range on";

	// the light process: albedo x (ambient mean + diffuse) + specular colour x specular; the clear colour elsewhere
	ID3D11RenderTargetView *sceneTarget = nullptr;
	ID3D11Texture2D *scene = Texture( { {}, {} }, true, nullptr, &sceneTarget );
	ID3D11ShaderResourceView *litView = nullptr;
	ID3D11Texture2D *lit = Texture( { { 0.5f, 0.25f, 0.125f, 0 }, {} }, false, &litView, nullptr );
	ID3D11ShaderResourceView *litSpecularView = nullptr;
	ID3D11Texture2D *litSpecular = Texture( { { 0.2f, 0.4f, 0.6f, 0 }, {} }, false, &litSpecularView, nullptr );
	Draw( "DefLightProcess", { sceneTarget }, buffers, { gViews[0], gViews[1], gViews[2], gViews[3], litView, litSpecularView } );
	const Texels composed = Read( scene );
	EXPECT_NEAR( composed[0].r, albedo.r * ( 0.3f + 0.5f ) + specularColor.r * 0.2f, 1e-4 );
	EXPECT_NEAR( composed[0].g, albedo.g * ( 0.3f + 0.25f ) + specularColor.g * 0.4f, 1e-4 );
	EXPECT_NEAR( composed[0].b, albedo.b * ( 0.3f + 0.125f ) + specularColor.b * 0.6f, 1e-4 );
	EXPECT_NEAR( composed[1].r, clear[0], 1e-6 );
	EXPECT_NEAR( composed[1].g, clear[1], 1e-6 );
	EXPECT_NEAR( composed[1].b, clear[2], 1e-6 );

	for ( IUnknown *object : std::initializer_list<IUnknown *>{ gBuffer[0], gBuffer[1], gBuffer[2], gBuffer[3], gViews[0], gViews[1],
			  gViews[2], gViews[3], buffers[0], buffers[1], buffers[2], accTargets[0], accTargets[1], acc[0], acc[1], accViews[1],
			  sceneTarget, scene, lit, accViews[0], litView, litSpecularView, litSpecular } ) {
		object->Release();
	}
}

// The HDR chain's single-texel steps on hand-made inputs, drawn straight through the layer with
// b5 (frame seconds at 0, the HDR values at 16-28, the adaptation rate at 44).
class HdrHelpers : public DeferredHelpers {
protected:
	void SetUp() override {
		DeferredHelpers::SetUp();
		std::vector<float> b0( 76, 0.0f );
		for ( int m = 0; m < 4; ++m ) {
			for ( int k = 0; k < 4; ++k ) {
				b0[m * 16 + k * 5] = 1;
			}
		}
		buffers[0] = Constants( b0 );
		buffers[1] = Constants( std::vector<float>( 224, 0.0f ) );
		buffers[2] = Constants( std::vector<float>( 1008, 0.0f ) );
	}
	void TearDown() override {
		for ( ID3D11Buffer *buffer : buffers ) {
			if ( buffer != nullptr ) {
				buffer->Release();
			}
		}
		DeferredHelpers::TearDown();
	}
	// b5 with frame seconds, bright threshold, bright offset, middle gray and the rate at 44.
	ID3D11Buffer *ScreenInfo( float seconds, float threshold, float offset, float middleGray, float rate ) {
		std::vector<float> b5( 28, 0.0f );
		b5[0] = seconds;
		b5[4] = threshold;
		b5[5] = offset;
		b5[6] = middleGray;
		b5[7] = 1.0f;
		b5[11] = rate;
		return Constants( b5 );
	}
	// The helper over a 2 x 1 target whose inputs t0, t1 are 2 x 1 textures of the texels.
	Texels Run( const char *helper, const std::vector<Texels> &inputs, ID3D11Buffer *screenInfo ) {
		std::vector<ID3D11Texture2D *> textures;
		std::vector<ID3D11ShaderResourceView *> views;
		for ( const Texels &texels : inputs ) {
			ID3D11ShaderResourceView *view = nullptr;
			textures.push_back( Texture( texels, false, &view, nullptr ) );
			views.push_back( view );
		}
		ID3D11RenderTargetView *targetView = nullptr;
		ID3D11Texture2D *target = Texture( { {}, {} }, true, nullptr, &targetView );
		Draw( helper, { targetView }, buffers, views, screenInfo );
		const Texels out = Read( target );
		for ( IUnknown *object : std::initializer_list<IUnknown *>{ target, targetView, screenInfo } ) {
			object->Release();
		}
		for ( size_t index = 0; index < textures.size(); ++index ) {
			textures[index]->Release();
			views[index]->Release();
		}
		return out;
	}

	ID3D11Buffer *buffers[3] = {};
};

// computeLuminance4 moves the last adapted value P towards the scene's luminance L by
// 1 - exp(-r dt), r read from b5 (not a constant of the shader); it takes L as it is whenever P
// is no value it wrote: alpha other than 1, not positive, not finite.
TEST_F( HdrHelpers, AdaptationStartsFromTheLastValueOnlyWhenItIsOne ) {
	const float L = 0.8f, dt = 0.25f;
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		Texel previous;
		float rate;
		float expected;
	};
	const Case cases[] = {
		{ { 0.2f, 0.2f, 0.2f, 1 }, 3.0f, 0.2f + ( L - 0.2f ) * ( 1 - std::exp( -3.0f * dt ) ) },
		{ { 0.2f, 0.2f, 0.2f, 1 }, 1.5f, 0.2f + ( L - 0.2f ) * ( 1 - std::exp( -1.5f * dt ) ) },
		{ { 0.4f, 0.4f, 0.8f, 0.5f }, 3.0f, L }, // the clear colour
		{ { 0, 0, 0, 0 }, 3.0f, L },			 // a new target
		{ { 0, 0, 0, 1 }, 3.0f, L },
		{ { -0.5f, -0.5f, -0.5f, 1 }, 3.0f, L },
		{ { inf, inf, inf, 1 }, 3.0f, L },
		{ { nan, nan, nan, 1 }, 3.0f, L },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "previous " << c.previous.r << " alpha " << c.previous.a << " rate " << c.rate );
		const Texels out = Run(
			"computeLuminance4", { { { L, L, L, 1 }, { L, L, L, 1 } }, { c.previous, c.previous } }, ScreenInfo( dt, 0, 0, 0, c.rate ) );
		EXPECT_NEAR( out[0].r, c.expected, 1e-5 );
		EXPECT_EQ( out[0].a, 1.0f ) << "the level marks its value as adapted";
	}
	// no time passed: the last value stays
	EXPECT_NEAR( Run( "computeLuminance4", { { { L, L, L, 1 }, {} }, { { 0.3f, 0.3f, 0.3f, 1 }, {} } }, ScreenInfo( 0, 0, 0, 0, 3 ) )[0].r,
		0.3f, 1e-6 );
}

// supressLDR keeps, per channel, max(s - threshold, 0) / (offset + max(s - threshold, 0)) of the
// exposed colour s = colour x Middle Gray / A (A from slot 1), and 0 where nothing passes the
// threshold, also with an offset of 0.
TEST_F( HdrHelpers, BrightPassKeepsWhatExceedsTheThreshold ) {
	const Texels adapted = { { 2, 2, 2, 1 }, { 2, 2, 2, 1 } };
	const Texels out = Run( "supressLDR", { { { 6, 1, 2, 1 }, { 1, 1, 1, 1 } }, adapted }, ScreenInfo( 0, 0.75f, 1.0f, 0.5f, 3 ) );
	// s = (1.5, 0.25, 0.5) and (0.25, 0.25, 0.25)
	EXPECT_NEAR( out[0].r, 0.75f / 1.75f, 1e-5 );
	EXPECT_EQ( out[0].g, 0.0f );
	EXPECT_EQ( out[0].b, 0.0f );
	EXPECT_EQ( out[1].r, 0.0f );
	const Texels noOffset = Run( "supressLDR", { { { 6, 1, 2, 1 }, { 1, 1, 1, 1 } }, adapted }, ScreenInfo( 0, 0.75f, 0.0f, 0.5f, 3 ) );
	EXPECT_NEAR( noOffset[0].r, 1.0f, 1e-5 );
	EXPECT_EQ( noOffset[0].g, 0.0f ) << "0, not 0 / 0";
	EXPECT_EQ( noOffset[1].b, 0.0f );
}

} // namespace
} // namespace VGE::RenderGpuTest
