// The six constant buffers as shaders read them: a test shader declares b0-b5 the way the
// shader packs do and copies every register it reads into a float target, one texel a register,
// so each field is checked at its byte offset against the engine values it came from. Skinning
// is checked by drawing a mesh bound to one bone.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "ren_constantbuffers.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {
namespace {

using GeometryTest::MakeArray;
using WorldTest::Utf8;
using CB = DX11_ConstantBuffers;

// The buffers as the shader packs declare them; integer fields leave through (float), a 32-bit
// one in two 16-bit halves, since a float target would flush their bit patterns.
const char *const kDumpShader = R"(
cbuffer Global : register(b0) {
	row_major float4x4 g_projection;
	row_major float4x4 g_view;
	row_major float4x4 g_world;
	row_major float4x4 g_worldInverse;
	float3 g_eye;
	float4 g_pickColor;
	float4 g_tessellation;
};
cbuffer Material : register(b1) {
	float4 m_ambient;
	float4 m_diffuse;
	float4 m_specular;
	float m_parallax;
	float m_displace;
	row_major float4x4 m_transforms[13];
};
struct LightRecord {
	float4 kindPosition;
	float4 rangeDirection;
	float4 spotAttenuation;
	float4 diffuse;
	float4 specular;
};
cbuffer Lights : register(b2) {
	uint l_count;
	uint l_shadowIndex;
	float4 l_ambient;
	LightRecord l_records[50];
};
cbuffer Shadows : register(b3) {
	float s_bias;
	float s_width;
	float s_height;
	row_major float4x4 s_matrix;
};
cbuffer Bones : register(b4) {
	row_major float4x4 b_bones[64];
};
cbuffer ScreenInfo : register(b5) {
	float si_frame;
	float si_time;
	float si_width;
	float si_height;
	float si_hdrBrightThreshold;
	float si_hdrBrightOffset;
	float si_hdrMiddleGray;
	float si_hdrLumWhite;
	float si_hdrBloomScale;
	float si_dofDistance;
	float si_dofFalloff;
	float si_three;
	row_major float4x4 si_inverseProjection;
};
float4 Split(uint value) { return float4((float)(value >> 16), (float)(value & 0xFFFF), 0, 0); }
float4 main(float4 pos : SV_Position) : SV_Target {
	int i = int(pos.x);
	if (i < 4) return g_projection[i]; i -= 4;
	if (i < 4) return g_view[i]; i -= 4;
	if (i < 4) return g_world[i]; i -= 4;
	if (i < 4) return g_worldInverse[i]; i -= 4;
	if (i == 0) return float4(g_eye, 0);
	if (i == 1) return g_pickColor;
	if (i == 2) return g_tessellation; i -= 3;
	if (i == 0) return m_ambient;
	if (i == 1) return m_diffuse;
	if (i == 2) return m_specular;
	if (i == 3) return float4(m_parallax, m_displace, 0, 0); i -= 4;
	if (i < 52) return m_transforms[i / 4][i % 4]; i -= 52;
	if (i == 0) return float4((float)l_count, Split(l_shadowIndex).xy, 0);
	if (i == 1) return l_ambient; i -= 2;
	if (i < 250) {
		LightRecord r = l_records[i / 5];
		int f = i % 5;
		if (f == 0) return float4((float)asuint(r.kindPosition.x), r.kindPosition.yzw);
		if (f == 1) return r.rangeDirection;
		if (f == 2) return r.spotAttenuation;
		if (f == 3) return r.diffuse;
		return r.specular;
	}
	i -= 250;
	if (i == 0) return float4(Split(asuint(s_bias)).xy, s_width, s_height); i -= 1;
	if (i < 4) return s_matrix[i]; i -= 4;
	if (i < 256) return b_bones[i / 4][i % 4]; i -= 256;
	if (i == 0) return float4(si_frame, si_time, si_width, si_height);
	if (i == 1) return float4(si_hdrBrightThreshold, si_hdrBrightOffset, si_hdrMiddleGray, si_hdrLumWhite);
	if (i == 2) return float4(si_hdrBloomScale, si_dofDistance, si_dofFalloff, si_three); i -= 3;
	if (i < 4) return si_inverseProjection[i];
	return float4(0, 0, 0, 0);
}
)";

// Where each buffer's registers start among the dumped texels.
constexpr int kGlobalAt = 0, kMaterialAt = 19, kLightsAt = 75, kShadowsAt = 327, kBonesAt = 332, kScreenAt = 588, kTexels = 595;

// Marks a component the test does not compare. NaN never equals anything, itself included, so it
// has to be recognised with isnan and not with ==.
const float kUnchecked = std::numeric_limits<float>::quiet_NaN();

// One register as the dump returns it. The struct must stay exactly four floats (16 bytes),
// because Dump copies the target's bytes straight into an array of it. The defaults leave a fresh
// expected table unchecked until Put or PutRows fills it.
struct Texel {
	float v[4] = { kUnchecked, kUnchecked, kUnchecked, kUnchecked };
};

// A matrix that tells rows from columns: no two elements equal, invertible.
VMatrixT4nrf Asymmetric( float seed ) {
	VMatrixT4nrf m;
	const float values[16] = { 2, 0.5f, -0.25f, 0, -0.3f, 1.5f, 0.2f, 0, 0.1f, -0.6f, 3, 0, 4, 5, 6, 1 };
	for ( int i = 0; i < 16; ++i ) {
		// Indices 0, 5, 10 and 15 are the diagonal and take the whole seed, the others a small
		// share that grows with their index. With seed 1, element 0 is 2 + 1 = 3, element 1 is 0.5
		// + 0.01 = 0.51 and element 4 is -0.3 + 0.04 = -0.26, so a transposed upload shows.
		m.m[i] = values[i] + ( i % 5 == 0 ? seed : seed * 0.01f * float( i ) );
	}
	return m;
}

// The same with the last column of a world matrix (0, 0, 0, 1).
VMatrixT4nrf Affine( float seed ) {
	VMatrixT4nrf m = Asymmetric( seed );
	// Elements 3, 7 and 11 are the fourth column of the first three rows, where Asymmetric leaves
	// a share of the seed.
	m.m[3] = m.m[7] = m.m[11] = 0.0f;
	m.m[15] = 1.0f;
	return m;
}

// Sets just the fourth row, where row vectors keep the translation. The rest relies on a
// default-constructed matrix being the identity.
VMatrixT4nrf Translation( float x, float y, float z ) {
	VMatrixT4nrf m;
	m.m[12] = x;
	m.m[13] = y;
	m.m[14] = z;
	return m;
}

// a x b, written out (row vectors: a applies first).
VMatrixT4nrf Product( const VMatrixT4nrf &a, const VMatrixT4nrf &b ) {
	VMatrixT4nrf out;
	for ( int r = 0; r < 4; ++r ) {
		for ( int c = 0; c < 4; ++c ) {
			float sum = 0.0f;
			for ( int k = 0; k < 4; ++k ) {
				// ExpectTexels compares these sums exactly with what the writer uploaded, so the
				// order of the additions matters: a different order could round differently in the
				// last bit.
				sum += a.m[4 * r + k] * b.m[4 * k + c];
			}
			out.m[4 * r + c] = sum;
		}
	}
	return out;
}

// Row r of the matrix goes to texel at + r, the way the dump shader returns a row_major matrix one
// row a texel. The table must already have at + 3 as a valid index.
void PutRows( std::vector<Texel> &texels, int at, const float *matrix ) {
	for ( int r = 0; r < 4; ++r ) {
		for ( int c = 0; c < 4; ++c ) {
			texels[at + r].v[c] = matrix[4 * r + c];
		}
	}
}

// Replaces the whole texel, so passing kUnchecked also takes back a check that was set there
// before.
void Put( std::vector<Texel> &texels, int at, float x, float y, float z, float w ) {
	texels[at] = Texel{ { x, y, z, w } };
}

// Gives each test one real buffer per slot, a writer, and a rig with a skin below it. A test fills
// buffers through the writer, builds a table of expected texels from the engine values, and lets
// the dump shader read the buffers back for the comparison.
class ConstantBufferTest : public GpuFixture {
protected:
	void SetUp() override {
		GpuFixture::SetUp();
		// Dynamic usage with CPU write access is what Direct3D 11 asks of a buffer that is mapped
		// with discard. A failed assertion ends SetUp early and leaves the remaining pointers
		// null, which TearDown allows for.
		for ( uint32_t i = 0; i < CB::SlotCount; ++i ) {
			ASSERT_TRUE( context->CreateBuffer(
				&buffers[i], D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, CB::kSizes[i], nullptr, false ) );
		}
		rig.Reset( new VComplexObj( VWeakRef<VWorld>( world ) ) );
		// The name becomes the first part of each bone's path: a child "arm" is bound on the skin
		// as "Rig/arm".
		rig->SetName( VString( "Rig" ) );
		skin = MakeSkin();
	}
	void TearDown() override {
		// The scene objects and buffers go before the base fixture's own teardown, since they were
		// made from the world and context it provides.
		skin.Release();
		rig.Release();
		for ( ID3D11Buffer *buffer : buffers ) {
			// TearDown also runs after a SetUp that stopped half way, when some slots were never
			// filled.
			if ( buffer != nullptr ) {
				buffer->Release();
			}
		}
		GpuFixture::TearDown();
	}
	// The skin is a child of the rig, beside the bones it names. One test calls this a second time
	// to get a mesh without any bindings.
	VStrongRef<VMGeometryObj> MakeSkin() {
		return VStrongRef<VMGeometryObj>( rig->CreateChildObj( VString( "Skin" ), VMGeometryObj::ClassId() ) );
	}

	// Draws the dump shader over one row of texels and returns them.
	std::vector<Texel> Dump() {
		// The target is kTexels wide and one high, and the shader takes its register index from
		// the pixel's x: position 20.5 truncates to 20, the material's diffuse colour. Slot
		// numbers are used as register numbers, so the six buffers land on b0-b5. Each call draws
		// again and sees the buffers as they are at that moment.
		const std::vector<uint8_t> bytes =
			DrawFullTarget( kDumpShader, kTexels, 1, -7.0f, [&]() { immediate->PSSetConstantBuffers( 0, CB::SlotCount, buffers ); } );
		// A target of R32G32B32A32 floats has 16 bytes a texel. Callers check the resulting size
		// before they index into it.
		std::vector<Texel> out( bytes.size() / 16 );
		std::memcpy( out.data(), bytes.data(), out.size() * 16 );
		return out;
	}

	// Every checked component of the expected texels against the dump.
	void ExpectTexels( const std::vector<Texel> &expected, int from, int to ) {
		// Compares the half-open range from..to, and exactly, without a tolerance; values that may
		// round differently have to be left out of the range. The size assertion leaves this
		// helper alone, not the test that called it.
		const std::vector<Texel> dump = Dump();
		ASSERT_EQ( dump.size(), size_t( kTexels ) );
		for ( int i = from; i < to; ++i ) {
			for ( int c = 0; c < 4; ++c ) {
				if ( !std::isnan( expected[i].v[c] ) ) {
					EXPECT_EQ( dump[i].v[c], expected[i].v[c] ) << "texel " << i << " component " << c;
				}
			}
		}
	}

	// Works for any light class that is built from a world and has diffuse and specular colours,
	// which leaves out the ambient lights here.
	template <typename T>
	VStrongRef<T> MakeLight( const VMatrixT4nrf &transform, const VVector4nrf &diffuse, const VVector4nrf &specular ) {
		VStrongRef<T> light( new T( VWeakRef<VWorld>( world ) ) );
		light->SetTransformMatrix( transform );
		// The light hangs in no tree that a later update would walk, so its world matrix is
		// refreshed here, after the transform is set. The expected positions and directions are
		// read from it.
		light->UpdateWorldMatrices();
		light->SetDiffuseColor( diffuse );
		light->SetSpecularColor( specular );
		return light;
	}

	// The bindings' names in walk order.
	std::vector<VString> WalkOrder() {
		// The tests ask the skin for the order and do not assume the order in which bones were
		// added, because the entries of b4 follow this walk.
		std::vector<VString> names;
		skin->ForEachBoneBinding( VMeshObj::BoneVisitor( [&]( const VString &name, const VBoneBinding & ) { names.push_back( name ); } ) );
		return names;
	}

	// Adds a bone with its own world matrix and an offset matrix for it on the skin.
	VStrongRef<VBasicObj> AddBone( const std::string &name, float seed ) {
		VStrongRef<VBasicObj> bone = rig->CreateChildObj( VString( name.c_str() ), VBoneObj::ClassId() );
		static_cast<VTransformObj *>( bone.Get() )->SetTransformMatrix( Asymmetric( seed ) );
		// The child is created under its short name, but the skin's key is the path with the rig's
		// name in front. The caller still has to update the world matrices and bind the bones
		// afterwards. Seed 1 gives the offset (1, -1, 2), different from the bone's own matrix.
		skin->SetBoneOffset( VString( ( "Rig/" + name ).c_str() ), Translation( seed, -seed, 2 * seed ) );
		return bone;
	}

	// Entry k + 1 of b4 holds the k-th binding's offset x bone world matrix.
	void PutBone( std::vector<Texel> &texels, int entry, const std::string &name ) {
		// Takes the short name, without "Rig/". It reads the bone's world matrix at the moment of
		// the call, so the rig must have been updated and the bone must still be in it.
		VMatrixT4nrf offset;
		ASSERT_TRUE( skin->FindBoneOffset( VString( ( "Rig/" + name ).c_str() ), offset ) );
		const VMatrixT4nrf world = rig->FindChildByPath( VString( name.c_str() ) )->GetWorldMatrix();
		// The offset applies first, then the bone's world matrix. Entry 1 covers texels 336 to
		// 339; entry 0 at 332 is the identity, which the tests put in themselves.
		PutRows( texels, kBonesAt + 4 * entry, Product( offset, world ).m );
	}

	// clang-format off
	ID3D11Buffer *			buffers[CB::SlotCount] = {};
	// It remembers what it last uploaded to b1 and b4, so the writes within one test are not
	// independent of each other.
	CB						writer;
	VStrongRef<VComplexObj> rig;
	VStrongRef<VMGeometryObj> skin;
};
// clang-format on

// Every field of every buffer at its offset, with matrices that tell rows from columns: the
// object's constants, a material, directional lights before omni and spot lights whatever the
// list order, the first shadow caster by record, summed ambients, the shadow matrix as light
// view x light projection, three bones and the screen values.
TEST_F( ConstantBufferTest, EveryFieldReachesTheShaderAtItsOffset ) {
	std::vector<Texel> expected( kTexels );

	// b0
	const VMatrixT4nrf projection = Asymmetric( 0.5f ), view = Asymmetric( 1.5f ), objectWorld = Affine( 2.5f );
	const VVector3nrf eye( 1.25f, -2.5f, 3.75f );
	const VVector4nrf pick( 7, 0, 0, 1 ), tessellation( 2, 3, 4, 5 );
	// Projection, view and world come from different seeds, so two matrices in each other's place
	// would fail the comparison.
	writer.WriteGlobal( immediate, buffers[CB::Slot_Global], projection, eye, view, objectWorld, pick, tessellation );
	PutRows( expected, kGlobalAt, projection.m );
	PutRows( expected, kGlobalAt + 4, view.m );
	PutRows( expected, kGlobalAt + 8, objectWorld.m ); // the inverse is checked below
	// The shader fills the fourth component itself, since g_eye has three, so there is nothing of
	// the buffer to check in it.
	Put( expected, kGlobalAt + 16, eye.x, eye.y, eye.z, kUnchecked );
	Put( expected, kGlobalAt + 17, 7, 0, 0, 1 );
	Put( expected, kGlobalAt + 18, 2, 3, 4, 5 );

	// b1
	VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	material->SetAmbientColor( 0.1f, 0.2f, 0.3f, 0.4f );
	material->SetDiffuseColor( 0.5f, 0.6f, 0.7f, 0.8f );
	material->SetSpecularColor( 0.9f, 1.0f, 1.1f, 1.2f );
	material->SetParallaxAmount( 0.125f );
	material->SetDisplaceAmount( 0.375f );
	for ( int slot = 0; slot < 13; ++slot ) {
		// Each slot has its own seed, 10 to 22, which catches a shifted or repeated slot. Slot 2
		// has seed 12 and starts at texel 19 + 4 + 8 = 31.
		material->SetTextureTransform( slot, Asymmetric( float( 10 + slot ) ).m );
	}
	writer.WriteMaterial( immediate, buffers[CB::Slot_Material], *material );
	Put( expected, kMaterialAt, 0.1f, 0.2f, 0.3f, 0.4f );
	Put( expected, kMaterialAt + 1, 0.5f, 0.6f, 0.7f, 0.8f );
	Put( expected, kMaterialAt + 2, 0.9f, 1.0f, 1.1f, 1.2f );
	Put( expected, kMaterialAt + 3, 0.125f, 0.375f, kUnchecked, kUnchecked );
	for ( int slot = 0; slot < 13; ++slot ) {
		PutRows( expected, kMaterialAt + 4 + 4 * slot, Asymmetric( float( 10 + slot ) ).m );
	}

	// b2: list order ambient, omni, spot (casts), directional, ambient, directional (casts)
	VStrongRef<VAmbientLightObj> ambientA( new VAmbientLightObj( VWeakRef<VWorld>( world ) ) );
	ambientA->SetAmbientColor( VVector4nrf( 0.1f, 0.2f, 0.3f, 1.0f ) );
	VStrongRef<VAmbientLightObj> ambientB( new VAmbientLightObj( VWeakRef<VWorld>( world ) ) );
	// Differs from the first ambient light so that a sum can be told from either colour alone: red
	// must come out as 0.1 + 0.2 = 0.3 and alpha as 1 + 1 = 2.
	ambientB->SetAmbientColor( VVector4nrf( 0.2f, 0.2f, 0.2f, 1.0f ) );
	VStrongRef<VOmniLightObj> omni =
		MakeLight<VOmniLightObj>( Translation( 10, 20, 30 ), VVector4nrf( 1, 2, 3, 4 ), VVector4nrf( 5, 6, 7, 8 ) );
	omni->SetRange( 55 );
	omni->SetAttenuation( VVector3nrf( 0.5f, 0.25f, 0.125f ) );
	VStrongRef<VSpotLightObj> spot =
		MakeLight<VSpotLightObj>( Asymmetric( 3 ), VVector4nrf( 9, 10, 11, 12 ), VVector4nrf( 13, 14, 15, 16 ) );
	spot->SetRange( 66 );
	spot->SetAttenuation( VVector3nrf( 1.5f, 1.25f, 1.125f ) );
	spot->SetSpotPower( 8 );
	// This caster comes before the directional one in the list but after it among the records. The
	// expected shadow index shows that the record order decides.
	spot->SetLightFlags( VLightObj::CastsShadows );
	VStrongRef<VDirectionalLightObj> first =
		MakeLight<VDirectionalLightObj>( Asymmetric( 4 ), VVector4nrf( 17, 18, 19, 20 ), VVector4nrf( 21, 22, 23, 24 ) );
	VStrongRef<VDirectionalLightObj> second =
		MakeLight<VDirectionalLightObj>( Asymmetric( 5 ), VVector4nrf( 25, 26, 27, 28 ), VVector4nrf( 29, 30, 31, 32 ) );
	second->SetLightFlags( VLightObj::CastsShadows );
	VRenderList list;
	for ( const VStrongRef<VBasicObj> &light :
		{ VStrongRef<VBasicObj>( ambientA ), VStrongRef<VBasicObj>( omni ), VStrongRef<VBasicObj>( spot ), VStrongRef<VBasicObj>( first ),
			VStrongRef<VBasicObj>( ambientB ), VStrongRef<VBasicObj>( second ) } ) {
		list.AddLight( light );
	}
	writer.WriteLights( immediate, buffers[CB::Slot_Lights], list.lights );
	// The two ambient lights take no record, which leaves four of the six lights. The index
	// arrives as its high half 0 and its low half 1.
	Put( expected, kLightsAt, 4, 0, 1, kUnchecked ); // 4 records, the second directional light's record 1
	const int records = kLightsAt + 2;
	// Leaves position, range, spot power and attenuation unchecked. Records are five texels apart:
	// record 0 starts at 77 and record 1 at 82.
	auto putDirectional = [&]( int record, VDirectionalLightObj &light ) {
		const int at = records + 5 * record;
		const VVector3nrf direction = light.GetWorldDirection();
		const VVector4nrf diffuse = light.GetDiffuseColor(), specular = light.GetSpecularColor();
		Put( expected, at, 0, kUnchecked, kUnchecked, kUnchecked );
		Put( expected, at + 1, kUnchecked, direction.x, direction.y, direction.z );
		Put( expected, at + 3, diffuse.x, diffuse.y, diffuse.z, diffuse.w );
		Put( expected, at + 4, specular.x, specular.y, specular.z, specular.w );
	};
	// Takes omni and spot lights alike, as a spot light is also an omni light here. The direction
	// and the spot power stay unchecked and are added for the spot light further down.
	auto putPoint = [&]( int record, VOmniLightObj &light, uint32_t kind ) {
		const int at = records + 5 * record;
		const VVector4nrf position = light.GetWorldPosition();
		const VVector3nrf attenuation = light.GetAttenuation();
		const VVector4nrf diffuse = light.GetDiffuseColor(), specular = light.GetSpecularColor();
		// The shader reads the kind with asuint, so the buffer must hold it as an integer's bits:
		// 1 for an omni light and 2 for a spot light, not the floats 1.0 and 2.0.
		Put( expected, at, float( kind ), position.x, position.y, position.z );
		Put( expected, at + 1, light.GetRange(), kUnchecked, kUnchecked, kUnchecked );
		Put( expected, at + 2, kUnchecked, attenuation.x, attenuation.y, attenuation.z );
		Put( expected, at + 3, diffuse.x, diffuse.y, diffuse.z, diffuse.w );
		Put( expected, at + 4, specular.x, specular.y, specular.z, specular.w );
	};
	putDirectional( 0, *first );
	putDirectional( 1, *second );
	putPoint( 2, *omni, 1 );
	putPoint( 3, *spot, 2 );
	const VVector3nrf spotDirection = spot->GetWorldDirection();
	// Must follow putPoint, which puts kUnchecked over the direction. This replaces the whole
	// texel, so the range is given again. Record 3 starts at 77 + 15 = 92, and this is texel 93.
	Put( expected, records + 5 * 3 + 1, 66, spotDirection.x, spotDirection.y, spotDirection.z );
	// Sets the spot power alone and keeps the attenuation that putPoint stored in the same texel.
	expected[records + 5 * 3 + 2].v[0] = 8;
	EXPECT_EQ( omni->GetWorldPosition().x, 10.0f ); // the transforms reached the lights
	// A light left at its default direction would make the direction checks above pass without
	// proving that the transform counts.
	EXPECT_NE( first->GetWorldDirection().x, VDirectionalLightObj::kDefaultDirection.x );

	// b3
	VList<VRenderList::ShadowEntry> shadows;
	shadows.PushBack( VRenderList::ShadowEntry{ Asymmetric( 6 ), Asymmetric( 7 ), {} } ); // projection, view, no light
	writer.WriteShadows( immediate, buffers[CB::Slot_Shadows], shadows );
	// The bias is compared by its bit pattern 0x34617C5C, which the shader returns as the halves
	// 13409 and 31836; both are exact as floats.
	Put( expected, kShadowsAt, float( 0x3461 ), float( 0x7C5C ), 4048, 4048 );
	// The entry lists projection before view, but the product is view x projection, since the view
	// applies first to a row vector.
	PutRows( expected, kShadowsAt + 1, Product( Asymmetric( 7 ), Asymmetric( 6 ) ).m );

	// b4: three bones by walk order
	for ( int b = 0; b < 3; ++b ) {
		AddBone( "bone" + std::to_string( b ), float( b + 1 ) );
	}
	// The order matters: the bones must exist and have current world matrices, and the skin's
	// names must be bound to them, before WriteBones reads both.
	rig->UpdateWorldMatrices();
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	writer.WriteBones( immediate, buffers[CB::Slot_Bones], skin.Get() );
	// Entry 0 is no bone's and holds the identity, which is why binding k is found in entry k + 1.
	PutRows( expected, kBonesAt, VMatrixT4nrf().m );
	const std::vector<VString> order = WalkOrder();
	ASSERT_EQ( order.size(), 3u );
	for ( int k = 0; k < 3; ++k ) {
		// substr( 4 ) cuts "Rig/" from the path, as PutBone adds it again.
		PutBone( expected, k + 1, Utf8( order[k] ).substr( 4 ) );
	}

	// b5
	VStrongRef<VCameraObj> camera( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	camera->SetHDRBrightThreshold( 0.5f );
	camera->SetHDRBrightOffset( 1.5f );
	camera->SetHDRMiddleGray( 2.5f );
	camera->SetHDRLumWhite( 3.5f );
	camera->SetHDRBloomScale( 4.5f );
	camera->SetDOFDistance( 5.5f );
	camera->SetDOFFalloff( 6.5f );
	writer.WriteScreenInfo(
		immediate, buffers[CB::Slot_ScreenInfo], CB::MakeScreenInfo( 0.016f, 1234.5f, 640, 480, *camera, Asymmetric( 8 ) ) );
	Put( expected, kScreenAt, 0.016f, 1234.5f, 640, 480 );
	Put( expected, kScreenAt + 1, 0.5f, 1.5f, 2.5f, 3.5f );
	// The last 3 comes from the writer and from no camera setting.
	Put( expected, kScreenAt + 2, 4.5f, 5.5f, 6.5f, 3.0f );
	// The matrix is expected just as it was passed in: the caller hands over an inverse
	// projection, and nothing is inverted on the way.
	PutRows( expected, kScreenAt + 3, Asymmetric( 8 ).m );

	// The two ranges together leave out texel 76, the ambient sum, which is checked with a
	// tolerance below.
	ExpectTexels( expected, 0, kLightsAt + 1 );
	ExpectTexels( expected, kLightsAt + 2, kTexels );
	// the ambient sum, within the rounding of float sums
	const std::vector<Texel> dump = Dump();
	ASSERT_EQ( dump.size(), size_t( kTexels ) );
	const float ambient[4] = { 0.3f, 0.4f, 0.5f, 2.0f };
	for ( int c = 0; c < 4; ++c ) {
		EXPECT_NEAR( dump[kLightsAt + 1].v[c], ambient[c], 1e-6f ) << c;
	}
	// the world inverse matches the engine's, for an affine world matrix and for another one
	for ( const VMatrixT4nrf &matrix : { objectWorld, Asymmetric( 2.5f ) } ) {
		// Rewrites b0 alone. The second matrix has a fourth column that is not (0, 0, 0, 1), so an
		// inverse that takes the affine case for granted would fail on it.
		writer.WriteGlobal( immediate, buffers[CB::Slot_Global], projection, eye, view, matrix, pick, tessellation );
		VMatrixT4nrf inverse;
		matrix.Inverse( inverse );
		const std::vector<Texel> again = Dump();
		ASSERT_EQ( again.size(), size_t( kTexels ) );
		for ( int i = 0; i < 16; ++i ) {
			// The tolerance is 1e-5 for elements up to 1 and grows with larger ones: an element of
			// 200 may be off by 0.002.
			EXPECT_NEAR( again[kGlobalAt + 12 + i / 4].v[i % 4], inverse.m[i], 1e-5f * std::max( 1.0f, std::fabs( inverse.m[i] ) ) ) << i;
		}
	}
	EXPECT_TRUE( Lines( 2 ).empty() );
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// Fifty records at most, all of them directional when sixty directional lights come first; no
// shadow caster leaves the shadow index unset and b3 the identity. An empty light set, and the
// deferred frame's own writes: the ambient colour without records, one light volume alone.
TEST_F( ConstantBufferTest, LightRecordsStopAtFiftyAndNoShadowLightIsMarked ) {
	VRenderList list;
	// Keeps the lights at hand, since their world directions are read again when the expected
	// records are built.
	std::vector<VStrongRef<VDirectionalLightObj>> directional;
	for ( int i = 0; i < 60; ++i ) {
		// The light's number is its seed, its diffuse red and its specular green, so a record
		// shows which light it came from.
		directional.push_back( MakeLight<VDirectionalLightObj>(
			Asymmetric( float( i ) ), VVector4nrf( float( i ), 0, 0, 1 ), VVector4nrf( 0, float( i ), 0, 1 ) ) );
		list.AddLight( VStrongRef<VBasicObj>( directional.back() ) );
		// The omni light stands behind 31 directional ones. Filled in plain list order it would
		// take record 31; with directional lights first, that record belongs to directional light
		// 31 and the omni light finds no room.
		if ( i == 30 ) {
			list.AddLight( VStrongRef<VBasicObj>(
				MakeLight<VOmniLightObj>( Translation( 1, 2, 3 ), VVector4nrf( 1, 1, 1, 1 ), VVector4nrf( 1, 1, 1, 1 ) ) ) );
		}
	}
	writer.WriteLights( immediate, buffers[CB::Slot_Lights], list.lights );
	writer.WriteShadows( immediate, buffers[CB::Slot_Shadows], VList<VRenderList::ShadowEntry>() );
	std::vector<Texel> expected( kTexels );
	// An unset shadow index is 0xFFFFFFFF, which the shader returns as two halves of 65535 each.
	Put( expected, kLightsAt, 50, float( 0xFFFF ), float( 0xFFFF ), kUnchecked );
	Put( expected, kLightsAt + 1, 0, 0, 0, 0 );
	for ( int r = 0; r < 50; ++r ) {
		const int at = kLightsAt + 2 + 5 * r;
		const VVector3nrf direction = directional[r]->GetWorldDirection();
		Put( expected, at, 0, kUnchecked, kUnchecked, kUnchecked );
		Put( expected, at + 1, kUnchecked, direction.x, direction.y, direction.z );
		Put( expected, at + 3, float( r ), 0, 0, 1 );
		Put( expected, at + 4, 0, float( r ), 0, 1 );
	}
	Put( expected, kShadowsAt, float( 0x3461 ), float( 0x7C5C ), 4048, 4048 );
	PutRows( expected, kShadowsAt + 1, VMatrixT4nrf().m );
	ExpectTexels( expected, kLightsAt, kBonesAt );

	// the shadow pass's empty light set: no records, no shadow light, no ambient
	writer.WriteLights( immediate, buffers[CB::Slot_Lights], VList<VRenderList::Entry>() );
	std::vector<Texel> empty( kTexels );
	Put( empty, kLightsAt, 0, float( 0xFFFF ), float( 0xFFFF ), kUnchecked );
	Put( empty, kLightsAt + 1, 0, 0, 0, 0 );
	ExpectTexels( empty, kLightsAt, kLightsAt + 2 );

	// a light volume: the light alone in record 0, no shadow index; the ambient stays
	VStrongRef<VSpotLightObj> spot = MakeLight<VSpotLightObj>( Asymmetric( 2 ), VVector4nrf( 1, 2, 3, 4 ), VVector4nrf( 5, 6, 7, 8 ) );
	// The flag is set on purpose: even a light that casts shadows must leave the shadow index
	// unset when it is written as a light volume.
	spot->SetLightFlags( VLightObj::CastsShadows );
	spot->SetSpotPower( 4 );
	writer.WriteAmbient( immediate, buffers[CB::Slot_Lights], VVector4nrf( 0.25f, 0.5f, 0.75f, 1 ) );
	std::vector<Texel> ambientOnly( kTexels );
	Put( ambientOnly, kLightsAt, 0, float( 0xFFFF ), float( 0xFFFF ), kUnchecked );
	Put( ambientOnly, kLightsAt + 1, 0.25f, 0.5f, 0.75f, 1 );
	ExpectTexels( ambientOnly, kLightsAt, kLightsAt + 2 );
	writer.WriteLightVolume( immediate, buffers[CB::Slot_Lights], *spot );
	std::vector<Texel> volume( kTexels );
	const VVector4nrf position = spot->GetWorldPosition();
	const VVector3nrf direction = spot->GetWorldDirection();
	Put( volume, kLightsAt, 1, float( 0xFFFF ), float( 0xFFFF ), kUnchecked );
	Put( volume, kLightsAt + 2, 2, position.x, position.y, position.z );
	// The range and, in the next register, the attenuation were never set on this light, so the
	// class defaults are expected.
	Put( volume, kLightsAt + 3, VOmniLightObj::kDefaultRange, direction.x, direction.y, direction.z );
	Put( volume, kLightsAt + 4, 4, VOmniLightObj::kDefaultAttenuation.x, VOmniLightObj::kDefaultAttenuation.y,
		VOmniLightObj::kDefaultAttenuation.z );
	Put( volume, kLightsAt + 5, 1, 2, 3, 4 );
	Put( volume, kLightsAt + 6, 5, 6, 7, 8 );
	ExpectTexels( volume, kLightsAt, kLightsAt + 7 );
}

// Seventy bones: the first 63 by walk order fill entries 1-63 and each of the other seven is
// refused with a warning; a deleted bone and a target that is no bone give the identity and a
// warning, and the bones after them keep their entries.
TEST_F( ConstantBufferTest, BonesStopAtTheLimitAndMissingOnesGetTheIdentity ) {
	for ( int b = 0; b < 70; ++b ) {
		// The seeds run from 0 to 6.9, which gives each bone its own matrix and shows an entry
		// filled from the wrong one.
		AddBone( "b" + std::to_string( b ), float( b ) * 0.1f );
	}
	rig->UpdateWorldMatrices();
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	const std::vector<VString> order = WalkOrder();
	ASSERT_EQ( order.size(), 70u );
	writer.WriteBones( immediate, buffers[CB::Slot_Bones], skin.Get() );
	std::vector<Texel> expected( kTexels );
	PutRows( expected, kBonesAt, VMatrixT4nrf().m );
	// The buffer has 64 entries and the first is the identity, so 63 are left for bones: bindings
	// 0 to 62 go to entries 1 to 63.
	for ( int k = 0; k < 63; ++k ) {
		PutBone( expected, k + 1, Utf8( order[k] ).substr( 4 ) );
	}
	// 256 texels are the whole of b4, 64 entries of four rows.
	ExpectTexels( expected, kBonesAt, kBonesAt + 256 );
	const std::vector<std::string> warnings = Lines( 2 );
	ASSERT_EQ( warnings.size(), 7u );
	for ( size_t i = 0; i < 7; ++i ) {
		// The refused bones are the bindings 63 to 69, warned about one by one in walk order.
		EXPECT_NE( warnings[i].find( "Bone " + Utf8( order[63 + i] ) + " has surpassed MAX_BONES limit with 63 / 64" ), std::string::npos )
			<< warnings[i];
		EXPECT_NE( warnings[i].find( RenderBuildTest::InBuild( "DX11_RenderingContext_UpdateConstantBufferBones" ) ), std::string::npos )
			<< warnings[i];
	}

	// a new skin of five bones, two of them lost: one deleted, one resolving to a plain object
	rig->RemoveChildObj( VStrongRef<VBasicObj>( skin ) );
	skin = MakeSkin();
	for ( int b = 0; b < 4; ++b ) {
		AddBone( "m" + std::to_string( b ), float( b + 1 ) );
	}
	VStrongRef<VBasicObj> plain = rig->CreateChildObj( VString( "plain" ), VTransformObj::ClassId() );
	// The name leads to an object that exists but is no bone, unlike the deleted one, which leads
	// nowhere. Both must end in the same warning and the identity.
	skin->SetBoneOffset( VString( "Rig/plain" ), Translation( 1, 1, 1 ) );
	rig->UpdateWorldMatrices();
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	const std::vector<VString> names = WalkOrder();
	ASSERT_EQ( names.size(), 5u );
	// the deleted bone is one that has a bone after it in walk order
	std::string deleted;
	// Stops before the last name, so at least one binding follows the deleted one and can show
	// that later entries do not move up. A single name is "plain", so the search ends at index 0
	// or 1.
	for ( size_t k = 0; k + 1 < names.size() && deleted.empty(); ++k ) {
		if ( Utf8( names[k] ) != "Rig/plain" ) {
			deleted = Utf8( names[k] ).substr( 4 );
		}
	}
	VStrongRef<VBasicObj> gone = rig->FindChildByPath( VString( deleted.c_str() ) );
	rig->RemoveChildObj( gone );
	const VWeakRef<VBasicObj> watch( gone );
	gone.Release();
	// Once the test's own reference is gone the object must be destroyed. If something still held
	// it, WriteBones would find the bone and the case would prove nothing.
	ASSERT_TRUE( watch.IsExpired() );
	// Empties the log, so that the count below covers the next WriteBones and not the seven
	// warnings of the first part.
	log.Take();
	writer.WriteBones( immediate, buffers[CB::Slot_Bones], skin.Get() );
	std::vector<Texel> lost( kTexels );
	PutRows( lost, kBonesAt, VMatrixT4nrf().m );
	std::vector<std::string> missing;
	for ( int k = 0; k < 5; ++k ) {
		const std::string name = Utf8( names[k] ).substr( 4 );
		if ( name == deleted || name == "plain" ) {
			PutRows( lost, kBonesAt + 4 * ( k + 1 ), VMatrixT4nrf().m );
			// The message counts bindings from 0, while the buffer entry is one higher: the first
			// binding is reported as "(0 / 64)" and sits in entry 1.
			missing.push_back( "Bone " + Utf8( names[k] ) + " (" + std::to_string( k ) + " / 64) is missing." );
		} else {
			PutBone( lost, k + 1, name );
		}
	}
	// 24 texels are six entries: the identity at 0 and the five bindings.
	ExpectTexels( lost, kBonesAt, kBonesAt + 24 );
	const std::vector<std::string> lines = Lines( 2 );
	ASSERT_EQ( lines.size(), 2u );
	for ( size_t i = 0; i < 2; ++i ) {
		EXPECT_NE( lines[i].find( missing[i] ), std::string::npos ) << lines[i] << " / " << missing[i];
	}
}

// A buffer that cannot be mapped is skipped without a word and nothing is unmapped; without a
// context or a buffer nothing happens at all.
TEST_F( ConstantBufferTest, UnmappableBuffersAreSkippedSilently ) {
	ID3D11Buffer *fixed = nullptr;
	// A buffer of default usage without CPU access cannot be mapped, so each write to it fails at
	// Map.
	ASSERT_TRUE( context->CreateBuffer( &fixed, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 4096, nullptr, false ) );
	VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	VRenderList list;
	list.AddLight(
		VStrongRef<VBasicObj>( MakeLight<VOmniLightObj>( Translation( 1, 2, 3 ), VVector4nrf( 1, 1, 1, 1 ), VVector4nrf( 1, 1, 1, 1 ) ) ) );
	// Switched on after the buffer, the material and the light were made, so the log holds the
	// calls of the writes below.
	d3dgl::SetCallLogForTest( true );
	const VMatrixT4nrf identity;
	// Of the four pairs of context and buffer, just the one with both present gets as far as Map.
	// Seven writes in that round give seven calls.
	for ( ID3D11DeviceContext *target : { immediate, static_cast<ID3D11DeviceContext *>( nullptr ) } ) {
		for ( ID3D11Buffer *buffer : { fixed, static_cast<ID3D11Buffer *>( nullptr ) } ) {
			writer.WriteGlobal( target, buffer, identity, VVector3nrf(), identity, identity, VVector4nrf(), VVector4nrf() );
			writer.WriteMaterial( target, buffer, *material );
			writer.WriteLights( target, buffer, list.lights );
			writer.WriteLightVolume( target, buffer, *list.lights.GetFirst()->value.object );
			writer.WriteAmbient( target, buffer, VVector4nrf() );
			writer.WriteShadows( target, buffer, VList<VRenderList::ShadowEntry>() );
			writer.WriteBones( target, buffer, skin.Get() );
		}
	}
	const std::vector<std::string> calls = d3dgl::CallLogForTest();
	// The whole log is compared and not merely the number of Map calls, so an Unmap after a failed
	// Map would show up here.
	EXPECT_EQ( calls, std::vector<std::string>( 7, "Map" ) );
	EXPECT_TRUE( Lines( 2 ).empty() );
	EXPECT_TRUE( Lines( 3 ).empty() );
	fixed->Release();
}

// b1 and b4 are mapped only when the bytes differ from what that buffer was last given: a change
// of the values, another buffer, a forgotten upload or a map that failed each map again, and the
// shader then reads the new values.
TEST_F( ConstantBufferTest, MaterialAndBonesAreUploadedOnlyWhenTheirBytesChange ) {
	VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	VStrongRef<VBasicObj> bone = AddBone( "arm", 2.0f );
	rig->UpdateWorldMatrices();
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	ID3D11Buffer *const materialBuffer = buffers[CB::Slot_Material];
	ID3D11Buffer *const boneBuffer = buffers[CB::Slot_Bones];
	ID3D11Buffer *const otherBuffer = buffers[CB::Slot_Lights]; // large enough for either
	const auto material1 = [&]( ID3D11Buffer *buffer ) { writer.WriteMaterial( immediate, buffer, *material ); };
	// A null mesh stands for an object without bones and is still written to b4.
	const auto bones = [&]( VMeshObj *mesh ) { writer.WriteBones( immediate, boneBuffer, mesh ); };
	// A step does its work in run and states how many Map calls that must cause. A Map that fails
	// is counted as well, since the call was made.
	struct Step {
		const char *what;
		std::function<void()> run;
		size_t maps;
	};
	// The steps build on each other: each count depends on the bytes and the buffer that the
	// writer remembers from the steps before, so they cannot be reordered or dropped one by one.
	const Step steps[] = {
		{ "first material", [&] { material1( materialBuffer ); }, 1 },
		{ "same material again", [&] { material1( materialBuffer ); }, 0 },
		{ "diffuse changed", [&] { material->SetDiffuseColor( 0.25f, 0.5f, 0.75f, 1.0f ); material1( materialBuffer ); }, 1 },
		{ "same bytes, another buffer", [&] { material1( otherBuffer ); }, 1 },
		{ "back to the first buffer: only the last one is known", [&] { material1( materialBuffer ); }, 1 },
		{ "same bytes there again", [&] { material1( materialBuffer ); }, 0 },
		{ "forgotten", [&] { writer.ForgetUploads(); material1( materialBuffer ); }, 1 },
		{ "changed, and the map fails", [&] {
			 // The colour changes first, otherwise the writer would skip the upload and the
			 // failure set up for the next Map would hit a later step. The step after this one
			 // shows that bytes from a failed map do not count as uploaded.
			 material->SetDiffuseColor( 0.5f, 0.25f, 0.125f, 1.0f );
			 d3dgl::FailNextMapForTest( D3D11_MAP_WRITE_DISCARD );
			 material1( materialBuffer );
		 }, 1 },
		{ "the same bytes after the failed map", [&] { material1( materialBuffer ); }, 1 },
		{ "and once more", [&] { material1( materialBuffer ); }, 0 },
		{ "no bones", [&] { bones( nullptr ); }, 1 },
		{ "no bones again", [&] { bones( nullptr ); }, 0 },
		{ "one bone", [&] { bones( skin.Get() ); }, 1 },
		{ "one bone again", [&] { bones( skin.Get() ); }, 0 },
		{ "the bone moved", [&] {
			 static_cast<VTransformObj *>( bone.Get() )->SetTransformMatrix( Asymmetric( 5.0f ) );
			 // Without this update the bone's world matrix would stay as it was, the bytes would
			 // be the same and no Map would follow.
			 rig->UpdateWorldMatrices();
			 bones( skin.Get() );
		 }, 1 },
	};
	for ( const Step &step : steps ) {
		d3dgl::SetCallLogForTest( true );
		step.run();
		const std::vector<std::string> calls = d3dgl::CallLogForTest();
		d3dgl::SetCallLogForTest( false );
		// Counts the Map calls by name, because the log holds other calls too, such as the Unmap
		// after a successful write.
		EXPECT_EQ( size_t( std::count( calls.begin(), calls.end(), "Map" ) ), step.maps ) << step.what;
	}
	std::vector<Texel> expected( kTexels );
	// This is the colour whose first upload failed, so the later retry must have brought it to the
	// shader.
	Put( expected, kMaterialAt + 1, 0.5f, 0.25f, 0.125f, 1.0f );
	PutRows( expected, kBonesAt, VMatrixT4nrf().m );
	// Reads the bone's present world matrix, the one after the move, so the entry must not hold
	// the first upload.
	PutBone( expected, 1, "arm" );
	ExpectTexels( expected, kMaterialAt + 1, kMaterialAt + 2 );
	ExpectTexels( expected, kBonesAt, kBonesAt + 8 );
}

// A mesh bound to one bone (index 1, weight 1) drawn by a skinning shader moves with its bone.
TEST_F( ConstantBufferTest, ASkinnedMeshFollowsItsBone ) {
	VStrongRef<VBasicObj> bone = rig->CreateChildObj( VString( "arm" ), VBoneObj::ClassId() );
	// With an identity offset the strip moves by the bone's world matrix alone.
	skin->SetBoneOffset( VString( "Rig/arm" ), VMatrixT4nrf() );
	// a column strip x in [-1, -0.5] of clip space, wound clockwise: texels 0 and 1 of an 8 x 1 target
	skin->SetVertices( 4, MakeArray<float>( { -1, -1, 0, -0.5f, -1, 0, -0.5f, 1, 0, -1, 1, 0 } ) );
	ASSERT_TRUE( skin->SetTriangles( 2, MakeArray<uint32_t>( { 0, 2, 1, 0, 3, 2 } ) ) );
	ASSERT_TRUE(
		skin->SetIndexStream( VMeshObj::Stream_BoneIndices, MakeArray<uint32_t>( { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 } ) ) );
	ASSERT_TRUE( skin->SetStream( VMeshObj::Stream_BoneWeights, MakeArray<float>( { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 } ) ) );
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	VStrongRef<VRenderingObj> held = context->CreateRenderingObjFor( VStrongRef<VMeshObj>( skin ) );
	ASSERT_TRUE( held.IsValid() );
	// The vertex buffer and elements read below exist once the rendering object's pending work has
	// been drained.
	ASSERT_TRUE( Drain( held.Get() ) );
	// A borrowed pointer: held keeps the mesh alive until the end of the test.
	DX11_Mesh *mesh = static_cast<DX11_Mesh *>( held.Get() );
	ASSERT_NE( mesh->GetVertexBuffer(), nullptr );

	// The position stands on the left of mul, in keeping with row_major matrices and a translation
	// in the fourth row.
	const std::vector<uint8_t> vsCode = Compile( R"(
cbuffer Bones : register(b4) { row_major float4x4 bones[64]; };
struct Vertex { float3 pos : VERTEX; uint4 index : BONE_INDICE; float4 weight : BONE_WEIGHT; };
float4 main(Vertex v) : SV_Position {
	float4 p = float4(v.pos, 1.0);
	return mul(p, bones[v.index.x]) * v.weight.x + mul(p, bones[v.index.y]) * v.weight.y
		 + mul(p, bones[v.index.z]) * v.weight.z + mul(p, bones[v.index.w]) * v.weight.w;
})",
		"vs_5_0" );
	const std::vector<uint8_t> psCode =
		Compile( "float4 main(float4 pos : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }", "ps_5_0" );
	ASSERT_FALSE( vsCode.empty() || psCode.empty() );
	ID3D11VertexShader *vs = nullptr;
	ID3D11PixelShader *ps = nullptr;
	ID3D11InputLayout *layout = nullptr;
	ASSERT_EQ( device->CreateVertexShader( vsCode.data(), vsCode.size(), nullptr, &vs ), S_OK ) << d3dgl::LastErrorMessage();
	ASSERT_EQ( device->CreatePixelShader( psCode.data(), psCode.size(), nullptr, &ps ), S_OK );
	// Built from the elements the mesh reports and checked by Direct3D against the vertex shader's
	// inputs, so semantics that do not match fail here and not in the drawing.
	ASSERT_EQ( device->CreateInputLayout( mesh->GetElements(), mesh->GetElementCount(), vsCode.data(), vsCode.size(), &layout ), S_OK )
		<< d3dgl::LastErrorMessage();
	const D3D11_TEXTURE2D_DESC targetDesc = { 8, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_RENDER_TARGET, 0, 0 };
	ID3D11Texture2D *target = nullptr;
	ID3D11RenderTargetView *rtv = nullptr;
	ASSERT_EQ( device->CreateTexture2D( &targetDesc, nullptr, &target ), S_OK );
	ASSERT_EQ( device->CreateRenderTargetView( target, nullptr, &rtv ), S_OK );

	// the texels covered after drawing with the bone where it stands
	auto covered = [&]() {
		rig->UpdateWorldMatrices();
		// The world matrices are updated just before, so b4 gets the bone's place as it is at this
		// call.
		writer.WriteBones( immediate, buffers[CB::Slot_Bones], skin.Get() );
		const float clear[4] = { 0, 0, 0, 0 };
		const D3D11_VIEWPORT viewport = { 0, 0, 8, 1, 0, 1 };
		immediate->ClearRenderTargetView( rtv, clear );
		immediate->OMSetRenderTargets( 1, &rtv, nullptr );
		immediate->RSSetViewports( 1, &viewport );
		immediate->IASetInputLayout( layout );
		immediate->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		immediate->VSSetShader( vs, nullptr, 0 );
		immediate->PSSetShader( ps, nullptr, 0 );
		// The dump binds the buffers to the pixel stage; skinning reads b4 in the vertex stage,
		// which has its own bindings.
		immediate->VSSetConstantBuffers( 0, CB::SlotCount, buffers );
		mesh->Draw( VRenderingObj::ContextRef( context ) );
		const std::vector<uint8_t> bytes = ReadLevel( target, 0, 8 * 16, 1 );
		std::string out;
		for ( size_t x = 0; x < bytes.size() / 16; ++x ) {
			float red;
			std::memcpy( &red, &bytes[x * 16], 4 );
			// The pixel shader writes 1 and the target was cleared to 0, so one '#' stands for one
			// covered texel.
			out += red == 1.0f ? '#' : '.';
		}
		return out;
	};
	EXPECT_EQ( covered(), "##......" );
	// Clip space is 2 wide over 8 texels, so moving by 1 shifts the strip by 4 texels, from 0-1 to
	// 4-5.
	static_cast<VTransformObj *>( bone.Get() )->SetTransformMatrix( Translation( 1, 0, 0 ) );
	EXPECT_EQ( covered(), "....##.." );
	// SetTransformMatrix replaces the transform and does not add to it: 0.5 gives 2 texels from
	// the start, so 2-3 and not 6-7.
	static_cast<VTransformObj *>( bone.Get() )->SetTransformMatrix( Translation( 0.5f, 0, 0 ) );
	EXPECT_EQ( covered(), "..##...." );
	EXPECT_TRUE( Lines( 2 ).empty() );

	// Unbinds the shaders, layout and target, so the context no longer holds references to them
	// when the test gives up its own.
	immediate->ClearState();
	for ( IUnknown *object : std::initializer_list<IUnknown *>{ rtv, target, layout, ps, vs } ) {
		object->Release();
	}
}

} // namespace
} // namespace VGE::RenderGpuTest
