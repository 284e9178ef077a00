#pragma once
// Fixture of the "Boids" module and frame tests: a running core, a world without renderer or
// physics on a scratch root that vboidsassets has filled, a view that records what the module
// asks of it, and bounded pumps of the world's queues and the toolkit's events. The GUI toolkit
// runs on the test command's X server (boids_test_main.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/recordingview.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"
#include "engine_world/world_test_util.h"

namespace VModBoids::Test {

using namespace VGE;

using VGE::Test::RecordingView;

// clang-format off
class BoidsFixture : public WorldTest::CoreLogFixture {
protected:
	void					SetUp() override;
	void					TearDown() override;

	void					WriteAssets();                                // vboidsassets into the root
	// world updates (and the main-thread tasks before each) until the condition holds; false at the limit
	bool					RunWorldUntil( const std::function<bool()> &condition,
										   std::chrono::milliseconds limit = std::chrono::seconds( 20 ) );
	void					RunWorldTasks();                              // the queued worker tasks, here
	static bool				PumpUntil( const std::function<bool()> &condition,
									   std::chrono::milliseconds limit = std::chrono::seconds( 5 ) );
	// the map's reference objects named as the flock names them
	static size_t			CountButterflies( const VStrongRef<VWorldMap> &map );
	static VMsgHandler::Source SourceOf( VRenderingContext *context );

	WorldTest::ScratchFolder root;
	VStrongRef<VWorld>		world;
	uint64_t				clock = 0;                                     // the world's milliseconds, advanced by hand
};
// clang-format on

} // namespace VModBoids::Test
