// The Direct3D 11 rendering context made by the renderer for a view window: its device and
// fixed states on llvmpipe, the driver fallback, its constant buffers and factory, the helper
// models, the scene filters and the settings it reads.
#include <filesystem>

#include "app/vsettings.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "ren_context_test_util.h"
#include "ren_mesh.h"
#include "ren_texture.h"

namespace VGE::RenderContextTest {
namespace {

using ContextTest = ContextFixture;

// A complete context: device, every state as named, six buffers of the layout sizes, the
// orthographic camera, the keyboard focus, and the four settings written back with defaults.
TEST_F( ContextTest, InitialisesEveryStateAndTakesTheFocus ) {
	ASSERT_NE( MakeContext(), nullptr );
	EXPECT_EQ( renderer->GetContextCount(), 1u );
	EXPECT_TRUE( Lines( 3 ).empty() );
	// Level 2 holds the warnings and level 3 the errors; a device made through a fallback driver
	// would leave one line here.
	EXPECT_TRUE( Lines( 2 ).empty() ) << "llvmpipe is the hardware driver here";
	ASSERT_NE( dx->GetDevice(), nullptr );
	ASSERT_NE( dx->GetDeviceContext(), nullptr );
	ASSERT_NE( dx->GetSwapChain(), nullptr );
	EXPECT_FALSE( dx->IsLost() );
	EXPECT_EQ( dx->GetFeatureValue(), RenderBuildTest::ThisBuild().featureValue );
	EXPECT_EQ( dx->GetDevice()->GetFeatureLevel(), RenderBuildTest::ThisBuild().level );
	EXPECT_EQ( dx->GetSampleCount(), 1u );
	EXPECT_EQ( dx->GetClearColor()[2], 0.8f );
	EXPECT_EQ( dx->GetName(), "panel" );
	EXPECT_EQ( dx->GetParent(), panel );

	// Indexed by constant buffer slot. Direct3D 11 accepts constant buffer widths only in
	// multiples of 16 bytes, and each size here is one: 304 is 19 * 16 and 4032 is 252 * 16. A
	// layout that grows must stay on that grid and be changed here too.
	const uint32_t sizes[6] = { 304, 896, 4032, 80, 4096, 112 };
	for ( uint32_t slot = 0; slot < 6; ++slot ) {
		ASSERT_NE( dx->GetConstantBuffer( slot ), nullptr ) << slot;
		D3D11_BUFFER_DESC desc;
		dx->GetConstantBuffer( slot )->GetDesc( &desc );
		EXPECT_EQ( desc.ByteWidth, sizes[slot] );
		// Dynamic usage goes together with CPU write access: it lets the processor map the buffer
		// and refill it.
		EXPECT_EQ( desc.Usage, D3D11_USAGE_DYNAMIC );
		EXPECT_EQ( desc.BindFlags, UINT( D3D11_BIND_CONSTANT_BUFFER ) );
		EXPECT_EQ( desc.CPUAccessFlags, UINT( D3D11_CPU_ACCESS_WRITE ) );
	}
	// Indexed like the rasterizer states: no culling, front faces culled, back faces culled, then
	// wireframe. Index 3 repeats the mode of index 0 and differs from it by its fill mode.
	const D3D11_CULL_MODE culls[4] = { D3D11_CULL_NONE, D3D11_CULL_FRONT, D3D11_CULL_BACK, D3D11_CULL_NONE };
	for ( uint32_t index = 0; index < 4; ++index ) {
		D3D11_RASTERIZER_DESC desc;
		dx->GetRasterizerState( index )->GetDesc( &desc );
		EXPECT_EQ( desc.CullMode, culls[index] );
		EXPECT_EQ( desc.FillMode, index == 3 ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID );
		EXPECT_TRUE( desc.FrontCounterClockwise );
		// With depth clipping off, geometry in front of the near plane or behind the far plane is
		// not cut away; its depth is clamped to the viewport's range instead.
		EXPECT_FALSE( desc.DepthClipEnable );
		EXPECT_EQ( desc.SlopeScaledDepthBias, 2.0f );
	}
	for ( ID3D11DepthStencilState *state :
		{ dx->GetNormalDepthTest(), dx->GetDisabledDepthTest(), dx->GetDisabledDepthWrite(), dx->GetDisabledDepthTestAndWrite() } ) {
		ASSERT_NE( state, nullptr );
	}
	D3D11_SAMPLER_DESC sampler;
	dx->GetSampler( 1 )->GetDesc( &sampler );
	// Border addressing makes a read outside 0..1 return the border colour instead of repeating or
	// stretching the edge texels.
	EXPECT_EQ( sampler.AddressU, D3D11_TEXTURE_ADDRESS_BORDER );
	EXPECT_EQ( sampler.BorderColor[3], 1.0f );
	dx->GetSampler( 2 )->GetDesc( &sampler );
	// A comparison sampler returns the outcome of a test instead of a texel: with LESS it passes
	// where the reference value is below the stored one.
	EXPECT_EQ( sampler.ComparisonFunc, D3D11_COMPARISON_LESS );
	EXPECT_EQ( sampler.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP );

	const VStrongRef<VCameraObj> camera = dx->GetOrthoCamera();
	ASSERT_TRUE( camera.IsValid() );
	EXPECT_NE( camera->GetCameraFlags() & VCameraObj::OrthoView, 0u );
	// A range from -1 to 1 puts z = 0 in the middle, so flat objects drawn at z = 0 touch neither
	// plane.
	EXPECT_EQ( camera->GetNearDistance(), -1.0f );
	EXPECT_EQ( camera->GetFarDistance(), 1.0f );
	// Focus changes arrive through window events, so the test pumps events until the window has it
	// instead of asking once.
	EXPECT_TRUE( PumpUntil( [this]() { return wxWindow::FindFocus() == dx; } ) ) << "the window takes the keyboard focus";

	VSettings settings;
	// The fallback given to each read differs from the expected value, so a key that was not
	// written back fails the check: the width would read 0 instead of 1280, and vertical sync true
	// instead of false.
	EXPECT_EQ( settings.ReadLong( "VClientWnd/ScreenWidth", 0 ), 1280 );
	EXPECT_EQ( settings.ReadLong( "VClientWnd/ScreenHeight", 0 ), 720 );
	EXPECT_TRUE( settings.Has( "VClientWnd/IsVerticalSync" ) );
	EXPECT_FALSE( settings.ReadBool( "VClientWnd/IsVerticalSync", true ) );
	EXPECT_EQ( settings.ReadLong( "VClientWnd/ScreenRefresh", 0 ), 75 );
	// Vertical sync is off by default, and interval 0 presents without waiting for the vertical
	// blank.
	EXPECT_EQ( dx->GetSyncInterval(), 0u );
}

// Stored settings size the swap chain and choose the sync interval.
TEST_F( ContextTest, StoredSettingsSizeTheSwapChain ) {
	{
		// Written in a scope that ends before MakeContext, because the context reads these values
		// while it is being made; later writes would come too late for the swap chain's size.
		VSettings settings;
		settings.Write( "VClientWnd/ScreenWidth", 320 );
		settings.Write( "VClientWnd/ScreenHeight", 200 );
		settings.Write( "VClientWnd/IsVerticalSync", true );
		settings.Write( "VClientWnd/ScreenRefresh", 60 );
	}
	ASSERT_NE( MakeContext(), nullptr );
	DXGI_SWAP_CHAIN_DESC desc;
	ASSERT_EQ( dx->GetSwapChain()->GetDesc( &desc ), S_OK );
	EXPECT_EQ( desc.BufferDesc.Width, 320u );
	EXPECT_EQ( desc.BufferDesc.Height, 200u );
	EXPECT_EQ( desc.BufferDesc.RefreshRate.Numerator, 60u );
	EXPECT_EQ( desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM );
	EXPECT_NE( desc.OutputWindow, nullptr ) << "the render window's X11 window";
	EXPECT_EQ( dx->GetSyncInterval(), 1u );
}

// Without hardware WARP is taken with one warning; with no driver at all the context stays
// without a device, says so once, and every later operation is harmless.
TEST_F( ContextTest, DriverFallbackAndNoDriverAtAll ) {
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_HARDWARE, true );
	ASSERT_NE( MakeContext(), nullptr );
	EXPECT_NE( dx->GetDevice(), nullptr );
	const auto warnings = Lines( 2 );
	ASSERT_EQ( warnings.size(), 1u );
	EXPECT_NE( warnings[0].find( "Driver doesn't have hardware acceleration!" ), std::string::npos ) << warnings[0];
	// A reverse search limited to position 0 can match only at the start, so this checks that the
	// line begins with the source prefix.
	EXPECT_EQ( warnings[0].rfind( "src\\ren_renderingcontext:", 0 ), 0u ) << warnings[0];
	ReleaseContext();

	// The hardware failure set above is still in force, so with these two all three driver types
	// fail.
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_WARP, true );
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_REFERENCE, true );
	// The context object is returned even when no driver works; the failure shows in its null
	// getters, so callers cannot rely on a non-null context alone.
	ASSERT_NE( MakeContext(), nullptr );
	const auto errors = Lines( 3 );
	ASSERT_EQ( errors.size(), 1u );
	EXPECT_NE( errors[0].find( "Failed to create device and swap chain!" ), std::string::npos ) << errors[0];
	EXPECT_EQ( dx->GetDevice(), nullptr );
	EXPECT_EQ( dx->GetSwapChain(), nullptr );
	EXPECT_EQ( dx->GetConstantBuffer( 0 ), nullptr );
	EXPECT_FALSE( dx->GetOrthoCamera().IsValid() );
	// From here on the calls run against a context without device, swap chain or buffers. The ones
	// that return nothing pass by not crashing; the ones that report a result must report false.
	dx->AllocateScreenTargets();
	dx->ResizeRenderTargets();
	dx->SetRenderTargets( DX11_RenderingContext::ColorTargetRef( dx->GetMainTarget() ), DX11_RenderingContext::DepthTargetRef() );
	const float colour[4] = { 1, 1, 1, 1 };
	dx->ClearTarget( dx->GetMainTarget(), colour );
	EXPECT_FALSE( dx->BindGBufferTargets() );
	dx->BindConstantBuffers();
	dx->SetBlendState( nullptr );
	EXPECT_FALSE( dx->Present() );
	ID3D11Buffer *buffer = nullptr;
	// 16 is a valid width and an out pointer is given, so it is the absent device that makes this
	// fail.
	EXPECT_FALSE( dx->CreateBuffer( &buffer, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 16, nullptr, false ) );
	// The result is dropped: whatever the calls above logged is not part of the check.
	Lines( 3 );
}

// A failing buffer is named and the rest are made; a failing state ends the initialisation
// there: no later states, no camera, no focus.
TEST_F( ContextTest, CreationFailuresAreNamed ) {
	struct Case {
		d3dgl::CreateKind kind;
		const char *message;
		bool complete; // the initialisation went on to the camera
	};
	const Case cases[] = {
		{ d3dgl::CreateKind::Buffer, "Failed to create global constant buffer!", true },
		{ d3dgl::CreateKind::RasterizerState, "Failed to create rasterizer state!", false },
		{ d3dgl::CreateKind::DepthStencilState, "Failed to normalDepthTest stencil state!", false },
		{ d3dgl::CreateKind::BlendState, "Failed to create blend state!", false },
		{ d3dgl::CreateKind::SamplerState, "Failed to create sampler state!", false },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.message );
		// Only the next creation of this kind fails. For buffers that is slot 0, which is why slot
		// 1 is expected to exist below.
		d3dgl::FailNextCreateForTest( c.kind );
		ASSERT_NE( MakeContext(), nullptr );
		const auto lines = Lines( 3 );
		ASSERT_FALSE( lines.empty() );
		// Only the last error line is compared, so other errors before it do not fail the case.
		EXPECT_NE( lines.back().find( c.message ), std::string::npos ) << lines.back();
		EXPECT_EQ( dx->GetOrthoCamera().IsValid(), c.complete );
		if ( c.kind == d3dgl::CreateKind::Buffer ) {
			EXPECT_EQ( dx->GetConstantBuffer( 0 ), nullptr );
			EXPECT_NE( dx->GetConstantBuffer( 1 ), nullptr ) << "the next buffer is made all the same";
			// Sampler 2 stands for the end of the chain of states: it exists if the chain ran
			// through, and is null if a state before it failed.
			EXPECT_NE( dx->GetSampler( 2 ), nullptr );
		} else {
			EXPECT_EQ( dx->GetSampler( 2 ), nullptr ) << "later states are not made";
		}
		ReleaseContext();
		// Disarms a failure that was not used up, so that it cannot hit the context of the next
		// case.
		d3dgl::ClearCreateFailuresForTest();
	}
}

// CreateBuffer wants multiples of 16 unless it may round up.
TEST_F( ContextTest, BufferWidthsAreMultiplesOfSixteen ) {
	ASSERT_NE( MakeContext(), nullptr );
	// Throws away what making the context logged, so the count of one below covers just the
	// refused buffer.
	Lines( 3 );
	ID3D11Buffer *buffer = nullptr;
	// 100 is 6 * 16 + 4, and the last argument forbids rounding, so the call fails and leaves the
	// pointer null.
	EXPECT_FALSE(
		dx->CreateBuffer( &buffer, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 100, nullptr, false ) );
	EXPECT_EQ( buffer, nullptr );
	const auto lines = Lines( 3 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].find( "Constant buffer size needs to be a multiple of 16!" ), std::string::npos ) << lines[0];
	ASSERT_TRUE( dx->CreateBuffer( &buffer, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 100, nullptr, true ) );
	D3D11_BUFFER_DESC desc;
	buffer->GetDesc( &desc );
	// Rounded up to the next multiple of 16: 100 becomes 7 * 16 = 112.
	EXPECT_EQ( desc.ByteWidth, 112u );
	// The buffer comes back as a raw COM pointer whose reference the caller owns, so the test has
	// to release it.
	buffer->Release();
	EXPECT_FALSE( dx->CreateBuffer( nullptr, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 16, nullptr, false ) );
	EXPECT_TRUE( Lines( 3 ).empty() ) << "no out pointer: false, nothing said";
}

// Kinds 0 and 1 make the GPU mesh and texture, owned and with their self-reference; other
// kinds and a missing resource make nothing.
TEST_F( ContextTest, FactoryMakesMeshesAndTextures ) {
	ASSERT_NE( MakeContext(), nullptr );
	// The world serves as the resource simply because it is an object at hand; the kind alone
	// decides which class is made.
	VGeneralObj *resource = world.Get();
	const VStrongRef<VRenderingObj> mesh = dx->CreateRenderingObj( RenderingKind_Mesh, resource );
	const VStrongRef<VRenderingObj> texture = dx->CreateRenderingObj( RenderingKind_Texture, resource );
	ASSERT_TRUE( mesh.IsValid() && texture.IsValid() );
	EXPECT_NE( dynamic_cast<DX11_Mesh *>( mesh.Get() ), nullptr );
	EXPECT_NE( dynamic_cast<DX11_Texture *>( texture.Get() ), nullptr );
	EXPECT_TRUE( GetSelfRef<VRenderingObj>( mesh.Get() ) == mesh );
	EXPECT_FALSE( dx->CreateRenderingObj( 3, resource ).IsValid() );
	EXPECT_FALSE( dx->CreateRenderingObj( 7, resource ).IsValid() );
	EXPECT_FALSE( dx->CreateRenderingObj( RenderingKind_Mesh, nullptr ).IsValid() );
}

// A context whose world is gone has its states and buffers, but no camera, no helpers and no
// focus.
TEST_F( ContextTest, WithoutAWorldOnlyTheDeviceSideIsMade ) {
	// Made by hand instead of through MakeContext, because the weak world reference has to be
	// empty; dx must then be set here as well.
	context = renderer->CreateRenderingContext( panel, VWeakRef<VWorld>() );
	dx = dynamic_cast<DX11_RenderingContext *>( context.Get() );
	ASSERT_NE( dx, nullptr );
	const auto lines = Lines( 3 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].find( "Failed to lock the world pointer!" ), std::string::npos ) << lines[0];
	EXPECT_NE( dx->GetSampler( 2 ), nullptr );
	EXPECT_NE( dx->GetConstantBuffer( 5 ), nullptr );
	EXPECT_FALSE( dx->GetOrthoCamera().IsValid() );
	// Something that must not happen cannot be waited for, so pending focus events get 50 ms to
	// arrive before the check.
	PumpFor( std::chrono::milliseconds( 50 ) );
	EXPECT_NE( wxWindow::FindFocus(), static_cast<wxWindow *>( dx ) );
	EXPECT_EQ( world->GetWorkerTaskCount(), 0u ) << "no helper model was asked for";
}

// Classes of a game's own, derived from mesh and from pathfinding geometry, each with an id of
// its own: the filters know them by what they derive from, not by their id.
class GameMeshObj : public VMGeometryObj {
public:
	// VWorld_Keeper is a virtual base, so the most derived class must initialise it itself; the
	// initialiser in VMGeometryObj is skipped when a GameMeshObj is built.
	explicit GameMeshObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VMGeometryObj( world ) {}
	VGE_CLASS_ID( GameMeshObj )
};
class GamePathObj : public VPathfindingGeometryObj {
public:
	explicit GamePathObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VPathfindingGeometryObj( world ) {}
	VGE_CLASS_ID( GamePathObj )
};

// Which objects each filter takes, and the subtree that 0x200 hides.
TEST_F( ContextTest, SceneFiltersTakeTheirObjects ) {
	const VWeakRef<VWorld> owner( world );
	const auto make = [this]( uint64_t classId ) { return VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( classId ) ); };
	const VStrongRef<VBasicObj> mesh = make( VMGeometryObj::ClassId() );
	const VStrongRef<VBasicObj> path = make( VPathfindingGeometryObj::ClassId() );
	const VStrongRef<VBasicObj> omni = make( VOmniLightObj::ClassId() );
	const VStrongRef<VBasicObj> spot = make( VSpotLightObj::ClassId() );
	const VStrongRef<VBasicObj> ambient = make( VAmbientLightObj::ClassId() );
	const VStrongRef<VBasicObj> plain = make( VBasicObj::ClassId() );
	const VStrongRef<VBasicObj> gameMesh( new GameMeshObj( owner ) );
	const VStrongRef<VBasicObj> gamePath( new GamePathObj( owner ) );
	for ( const VStrongRef<VBasicObj> &object : { mesh, path, omni, spot, ambient, plain, gameMesh, gamePath } ) {
		ASSERT_TRUE( object.IsValid() );
	}
	for ( const VStrongRef<VBasicObj> &light : { omni, spot, ambient } ) {
		// The shadow caster filter asks for this flag, as the checks after the table show. With it
		// set on all three lights, the spot light's refusal in the table comes from its type, not
		// from a missing flag.
		VStrongRef<VLightObj>( light )->SetLightFlags( VLightObj::CastsShadows );
	}
	using Filter = bool ( * )( bool *, VStrongRef<VBasicObj>, const VMatrixT4nrf * );
	// The order must match the columns of Case::taken. A filter returns whether it takes the
	// object and reports through its first argument whether the walk should go on to the children.
	const Filter filters[4] = { &DX11_RenderingContext_FilterScene, &DX11_RenderingContext_FilterPathfinding,
		&DX11_RenderingContext_FilterOrthographic, &DX11_RenderingContext_FilterShadowCasters };
	struct Case {
		const char *name;
		VStrongRef<VBasicObj> object;
		// 0x1 marks an orthographic object, 0x100 hides the object but still lets its children be
		// visited, and 0x200 hides it together with its subtree.
		uint32_t flags;
		bool taken[4]; // scene, pathfinding, orthographic, shadow casters
		bool descend;
	};
	// The plain mesh is taken by the scene and shadow caster filters, the derived mesh by the
	// scene filter alone. In the last row 0x201 combines 0x1 and 0x200: the orthographic filter
	// would take the mesh for 0x1, but the hidden subtree wins.
	const Case cases[] = {
		{ "mesh", mesh, 0, { true, false, false, true }, true },
		{ "pathfinding", path, 0, { false, true, false, false }, true },
		{ "omni light", omni, 0, { true, false, false, true }, true },
		{ "spot light", spot, 0, { true, false, false, false }, true },
		{ "ambient light", ambient, 0, { true, false, false, true }, true },
		{ "plain", plain, 0, { true, false, false, false }, true },
		{ "derived mesh", gameMesh, 0, { true, false, false, false }, true },
		{ "derived pathfinding", gamePath, 0, { false, true, false, false }, true },
		{ "orthographic mesh", mesh, 0x1, { false, false, true, false }, true },
		{ "orthographic pathfinding", path, 0x1, { false, false, false, false }, true },
		{ "hidden", mesh, 0x100, { false, false, false, false }, true },
		{ "hidden subtree", mesh, 0x200, { false, false, false, false }, false },
		{ "hidden orthographic subtree", mesh, 0x201, { false, false, false, false }, false },
	};
	for ( const Case &c : cases ) {
		// 0x301 is 0x1 + 0x100 + 0x200, every bit the rows use. Several rows share the same mesh,
		// so bits left from one row would change the result of the next.
		c.object->ClearFlags( 0x301 );
		c.object->SetFlags( c.flags );
		for ( int f = 0; f < 4; ++f ) {
			// Starts as true, so a row that expects no descent passes only if the filter itself
			// clears it.
			bool descend = true;
			EXPECT_EQ( filters[f]( &descend, c.object, nullptr ), c.taken[f] ) << c.name << ", filter " << f;
			EXPECT_EQ( descend, c.descend ) << c.name << ", filter " << f;
		}
		// The last row leaves 0x201 on the mesh. Without this the mesh check after the loop would
		// see a hidden object and pass for the wrong reason.
		c.object->ClearFlags( 0x301 );
	}
	// a mesh that casts no shadow, a light that casts none
	VStrongRef<VMGeometryObj>( mesh )->ClearGeometryFlags( VGeometryObj::CastsShadows );
	VStrongRef<VLightObj>( omni )->ClearLightFlags( VLightObj::CastsShadows );
	bool descend = true;
	EXPECT_FALSE( DX11_RenderingContext_FilterShadowCasters( &descend, mesh, nullptr ) );
	EXPECT_FALSE( DX11_RenderingContext_FilterShadowCasters( &descend, omni, nullptr ) );
	// An empty reference is refused, not dereferenced.
	EXPECT_FALSE( DX11_RenderingContext_FilterScene( &descend, VStrongRef<VBasicObj>(), nullptr ) );
	bool done = false;
	DX11_RenderingContext_SetDoneFlag( &done );
	EXPECT_TRUE( done );
}

// The helper models load on a worker; their completions run in the main-thread queue and clone
// them; a context released before that is never called.
class HelperModels : public ContextFixture {
protected:
	void SetUp() override {
		ContextFixture::SetUp();
		// The files have to exist before a test makes its context, since that is what queues the
		// loads.
		WriteHelperModels();
		Drain();
	}
};

TEST_F( HelperModels, CompletionsCloneTheModelsOnTheMainThread ) {
	ASSERT_NE( MakeContext(), nullptr );
	// Runs the queued loads on the test's own thread until none is left. This separates the
	// worker's half from the main thread's half, so the state between the two can be checked
	// without a race.
	while ( world->RunWorkerTask() ) {
	}
	for ( uint32_t helper = 0; helper < DX11_RenderingContext::Helper_Count; ++helper ) {
		EXPECT_FALSE( dx->GetHelper( DX11_RenderingContext::Helper( helper ) ).IsValid() ) << "not before the main thread runs";
	}
	// Runs the completions waiting in the main-thread queue; only now do the clones appear.
	Drain();
	for ( uint32_t helper = 0; helper < DX11_RenderingContext::Helper_Count; ++helper ) {
		const DX11_RenderingContext::TransformRef clone = dx->GetHelper( DX11_RenderingContext::Helper( helper ) );
		ASSERT_TRUE( clone.IsValid() ) << helper;
		EXPECT_EQ( clone->GetChildCount(), 1u );
	}
	ASSERT_TRUE( dx->GetShadowHelper().IsValid() );
	EXPECT_FALSE(
		dx->GetHelper( DX11_RenderingContext::Helper_AmbientLight ) == dx->GetHelper( DX11_RenderingContext::Helper_LightProcess ) )
		<< "each helper is its own clone";
	EXPECT_TRUE( Lines( 3 ).empty() );
}

TEST_F( HelperModels, NoCompletionReachesAReleasedContext ) {
	ASSERT_NE( MakeContext(), nullptr );
	// A weak reference, because a strong one would keep the context alive and defeat the release
	// below.
	const VWeakRef<VRenderingContext> gone( context );
	while ( world->RunWorkerTask() ) {
	}
	// Released after the loads have finished but before their completions run, which is the moment
	// when a completion could still reach a dead context.
	ReleaseContext();
	EXPECT_FALSE( gone.Lock().IsValid() );
	Drain();
	// The queue is empty, so the completions were run and dropped, not left waiting.
	EXPECT_EQ( world->GetMainTaskCount(), 0u );
}

// This fixture's name stands for plain ContextFixture, so the SetUp that writes the helper models
// does not run here.
TEST_F( ContextTest, MissingHelperModelsLeaveTheHelpersEmpty ) {
	ASSERT_NE( MakeContext(), nullptr );
	Drain();
	EXPECT_FALSE( dx->GetHelper( DX11_RenderingContext::Helper_OmniLight ).IsValid() );
	EXPECT_FALSE( dx->GetShadowHelper().IsValid() );
}

} // namespace
} // namespace VGE::RenderContextTest
