#pragma once
// Fixture of the rendering-layer tests: the recording back end of the mesh tests on a world
// whose queues only the test runs (no worker threads), so each step runs when the test says and
// on the thread it chooses; a resource of any kind that nothing draws; a gate that holds a step
// while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/waituntil.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::RenderTest {

using GeometryTest::RecordingContext;
using GeometryTest::RecordingObj;
using GeometryTest::RecordingRenderer;
using GeometryTest::StepLog;

class TestResource : public VRenderingInterface<TestResource> {
public:
	TestResource( VWeakRef<VWorld> world, uint32_t kind ) : VWorld_Keeper( world ), VRenderingInterface<TestResource>( world, kind ) {}
};

// Holds the step it is installed in until opened; one use.
class StepGate {
public:
	std::function<void()> Hook() {
		return [this] {
			entered.set_value();
			opened.wait_for( std::chrono::seconds( 30 ) );
		};
	}
	bool WaitEntered() { return enteredFuture.wait_for( std::chrono::seconds( 30 ) ) == std::future_status::ready; }
	void Open() { open.set_value(); }

private:
	std::promise<void> entered, open;
	std::future<void> enteredFuture = entered.get_future();
	std::shared_future<void> opened = open.get_future().share();
};

class QueueFixture : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		RecordingObj::mainThread = std::this_thread::get_id();
		renderer.Reset( new RecordingRenderer( &steps ) );
		world = NewWorld();
	}
	void TearDown() override {
		world.Release();
		renderer.Release();
		CoreLogFixture::TearDown();
	}
	VStrongRef<VWorld> NewWorld() {
		return VStrongRef<VWorld>(
			new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
	}
	VStrongRef<RecordingContext> MakeContext( bool mainContext, const VStrongRef<VWorld> &on = VStrongRef<VWorld>() ) {
		renderer->nextIsMain = mainContext;
		return VStrongRef<RecordingContext>( renderer->CreateRenderingContext( nullptr, VWeakRef<VWorld>( on.IsValid() ? on : world ) ) );
	}
	VStrongRef<TestResource> NewResource( uint32_t kind = RenderingKind_Texture ) {
		return VStrongRef<TestResource>( new TestResource( VWeakRef<VWorld>( world ), kind ) );
	}
	// The first word of each step the back end logged since the last call.
	std::vector<std::string> StepNames() {
		std::vector<std::string> names;
		for ( const std::string &step : steps.Take() ) {
			names.push_back( step.substr( 0, step.find( ' ' ) ) );
		}
		return names;
	}

	VGE::Test::TempFolder root{ "velmor-render" };
	StepLog steps;
	VStrongRef<RecordingRenderer> renderer;
	VStrongRef<VWorld> world;
};

} // namespace VGE::RenderTest
