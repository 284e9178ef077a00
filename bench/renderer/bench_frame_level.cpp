// The feature-level frame benchmark's part of one renderer build (see bench_frame_level.h).
#include "bench_frame_level.h"

#include <wx/window.h>

#include "frame_bench_map.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {
namespace {

using namespace VGE;

constexpr uint32_t kObjects = 10000;

// Calls go Make, then any number of Frame, then Release. Make stores what the other methods use,
// and the references are dropped by hand in Release because their order matters there.
class Level : public Bench::LevelFrame {
public:
	bool Make( wxWindow *parent, const std::filesystem::path &root ) override {
		renderer.Reset( new DX11_Renderer( true ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		context = renderer->CreateRenderingContext( parent, VWeakRef<VWorld>( world ) );
		dx = dynamic_cast<DX11_RenderingContext *>( context.Get() );
		if ( dx == nullptr || dx->GetDevice() == nullptr ) {
			return false;
		}
		dx->SetScreenSize( 1280.0f, 720.0f );
		scene = Bench::BuildFrameBenchMap( world, kObjects, false );
		// The count can fall short in the first frames, so each round draws once and then drains
		// the world. The cap of 400 rounds turns a map that never completes into a false return
		// instead of an endless loop.
		for ( int round = 0; round < 400 && dx->GetObjectsDrawn() != kObjects; ++round ) {
			Frame();
			Bench::DrainWorld( *world );
		}
		return dx->GetObjectsDrawn() == kObjects;
	}
	void Frame() override {
		scene.map->UpdateWorldMatrices();
		dx->RenderFrame( scene.map, scene.camera );
	}
	// The null check covers a Level whose Make was not run or got no context; Frame has no such
	// check and needs a Make that passed the device test.
	uint64_t Drawn() const override { return dx != nullptr ? dx->GetObjectsDrawn() : 0; }
	void Release() override {
		// Teardown runs against the order of Make: the scene's references go first, then the
		// context while the renderer still exists, then the world, and the renderer last.
		scene = Bench::FrameBenchMap();
		if ( context.IsValid() ) {
			renderer->ReleaseRenderingContext( context );
		}
		context.Release();
		if ( world.IsValid() ) {
			world->StopTaskProcessors();
		}
		world.Release();
		renderer.Release();
	}

	// clang-format off
private:
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VRenderer::ContextRef	context;
	DX11_RenderingContext *	dx = nullptr;
	Bench::FrameBenchMap	scene;
};
// clang-format on

} // namespace

// The caller owns the returned object.
VGE::Bench::LevelFrame *NewLevelFrame() {
	return new Level();
}

} // namespace REN_NAMESPACE
