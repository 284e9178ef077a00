/*
 * Runs the rendering-context tests' process and gives each case a fresh window, renderer, world
 * and message recorder. main starts the toolkit once and points settingsFolder at a folder it
 * owns, which SetUp then empties for each case. A case makes its context through the renderer,
 * pumps toolkit events until a condition holds, and reads back what the recorder stored from the
 * world's messages. TearDown undoes this with the context first, because releasing it goes through
 * the renderer.
 */
#include "ren_context_test_util.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/vdisplaysettings.h"
#include "app/vsettings.h"
#include "common/failureshot.h"
#include "common/wxpump.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/scene/vcomplexobj.h"

namespace VGE::RenderContextTest {

namespace {

// clang-format off
VGE::Test::TempFolder *		settingsFolder = nullptr;
// clang-format on

std::string Point( VMsgPoint point ) {
	return std::to_string( point.x ) + "," + std::to_string( point.y );
}

// Toolkit errors and warnings fail the running test.
class FailingLog : public wxLog {
protected:
	void DoLogTextAtLevel( wxLogLevel level, const wxString &message ) override {
		// wxWidgets numbers graver levels lower, so this catches fatal errors, errors and warnings
		// and drops messages, info and debug text.
		if ( level <= wxLOG_Warning ) {
			ADD_FAILURE() << "toolkit log: " << message.utf8_string();
		}
	}
};

} // namespace

void MessageRecorder::OnMouseMove( Source, VMsgPoint at, VMsgPoint origin, VMsgPoint size ) {
	lines.push_back( "move " + Point( at ) );
	lastPointer = at;
	lastOrigin = origin;
	lastSize = size;
}

void MessageRecorder::OnRender( Source source, const VString &frameStats, float seconds ) {
	++renders;
	lastStats = WorldTest::Utf8( frameStats );
	lastSeconds = seconds;
	// Cleared first, so a source that is gone or is another kind of object leaves false and not
	// the previous frame's answer.
	lastHadTarget = false;
	VStrongRef<VGeneralObj> sender;
	if ( source.Lock( sender ) ) {
		if ( DX11_RenderingContext *dx = dynamic_cast<DX11_RenderingContext *>( sender.Get() ); dx != nullptr ) {
			lastHadTarget = dx->GetBoundColorTarget().IsValid() &&
							dx->GetBoundColorTarget().Get() == static_cast<DX11_ColorTarget *>( dx->GetMainTarget().Get() );
		}
	}
}

void MessageRecorder::Mouse( const char *what, int32_t button, VMsgPoint at, VMsgPoint origin, VMsgPoint size ) {
	lines.push_back( std::string( what ) + " " + std::to_string( button ) + " " + Point( at ) );
	lastPointer = at;
	lastOrigin = origin;
	lastSize = size;
}

std::vector<std::string> MessageRecorder::Without( const std::string &prefix ) const {
	std::vector<std::string> out;
	for ( const std::string &line : lines ) {
		// A search from position 0 matches only at the start: "down" finds "down 0 12,30" but not
		// "keydown 65". An empty prefix matches every line, so the result is empty.
		if ( line.rfind( prefix, 0 ) != 0 ) {
			out.push_back( line );
		}
	}
	return out;
}

size_t MessageRecorder::Count( const std::string &prefix ) const {
	// With "move 5,6", "down 0 5,6" and "up 0 5,6" recorded, Count( "up" ) is 3 - 2 = 1.
	return lines.size() - Without( prefix ).size();
}

bool PumpUntil( const std::function<bool()> &condition, std::chrono::milliseconds limit ) {
	return Test::PumpToolkitUntil( condition, limit );
}

void PumpFor( std::chrono::milliseconds span ) {
	const auto until = std::chrono::steady_clock::now() + span;
	// The limit lies a second beyond the span so that the clock condition normally ends the wait,
	// not the timeout.
	PumpUntil( [until]() { return std::chrono::steady_clock::now() >= until; }, span + std::chrono::seconds( 1 ) );
}

void ContextFixture::SetUp() {
	CoreLogFixture::SetUp();
	SetDisplaySettingsSource( &ReadStoredDisplaySettings ); // as the program does before it makes a renderer
	VSettings::DeleteConfig();
	std::filesystem::remove_all( settingsFolder->Path() );
	std::filesystem::create_directories( settingsFolder->Path() );
	frame = new wxFrame( nullptr, wxID_ANY, "view", wxPoint( 0, 0 ), wxSize( 640, 480 ) );
	panel = new wxPanel( frame, wxID_ANY );
	frame->Show();
	// A failure here leaves SetUp with no renderer or world; GoogleTest still calls TearDown,
	// which therefore has to cope with empty references.
	ASSERT_TRUE( PumpUntil( [this]() { return frame->IsShownOnScreen() && panel->GetClientSize().x > 0; } ) );
	renderer.Reset( new DX11_Renderer( true ) );
	world.Reset(
		new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
	recorder.Reset( new MessageRecorder() );
	world->AddMsgHandler( VWeakRef<VMsgHandler>( recorder ) );
}

void ContextFixture::TearDown() {
	// These switches live outside the fixture, so one left set by a case would carry over into the
	// next.
	d3dgl::SetCallLogForTest( false );
	d3dgl::ClearCreateFailuresForTest();
	for ( D3D_DRIVER_TYPE type : { D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE } ) {
		d3dgl::SetDriverFailureForTest( type, false );
	}
	if ( wxWindow::GetCapture() != nullptr ) {
		wxWindow::GetCapture()->ReleaseMouse();
	}
	ReleaseContext();
	world.Release();
	recorder.Release();
	renderer.Release();
	if ( frame != nullptr ) {
		// A top-level window is deleted later by the event loop, not inside Destroy, hence the
		// short pump.
		frame->Destroy();
		PumpFor( std::chrono::milliseconds( 20 ) );
	}
	VSettings::DeleteConfig();
	CoreLogFixture::TearDown();
}

DX11_RenderingContext *ContextFixture::MakeContext() {
	context = renderer->CreateRenderingContext( panel, VWeakRef<VWorld>( world ) );
	// dx is a plain pointer into the object context holds: it keeps nothing alive and must be
	// nulled whenever context is released.
	dx = dynamic_cast<DX11_RenderingContext *>( context.Get() );
	return dx;
}

// The context's destruction releases every object it made on its device: the device dies with
// the last reference the test keeps.
void ContextFixture::ReleaseContext() {
	if ( !context.IsValid() ) {
		return;
	}
	ID3D11Device *device = dx != nullptr ? dx->GetDevice() : nullptr;
	if ( device != nullptr ) {
		// This extra reference keeps the device valid past the context, so the count from Release
		// below can be read: 0 means the test held the last one, 1 that something else still holds
		// it.
		device->AddRef();
	}
	renderer->ReleaseRenderingContext( context );
	context.Release();
	dx = nullptr;
	if ( device != nullptr ) {
		EXPECT_EQ( device->Release(), 0u ) << "the context left objects of its device alive";
	}
}

void ContextFixture::WriteHelperModels() {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	for ( const char *path : { "/data/Helpers/bounding_box.mdl", "/data/Helpers/render_target_yup.mdl" } ) {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		model->CreateChildObj( VString( "Quad" ), VMGeometryObj::ClassId() );
		// The qualified name calls this base's Save directly, bypassing any override. A failed
		// assertion returns from this helper only; the calling test goes on.
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
}

void ContextFixture::Drain() {
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 10 );
	// Both counts are checked again after each round, since a task that runs may queue another on
	// either side. The deadline stops queues that keep refilling.
	while ( world->GetMainTaskCount() != 0 || world->GetWorkerTaskCount() != 0 ) {
		if ( std::chrono::steady_clock::now() > deadline ) {
			ADD_FAILURE() << "the world's queues did not drain";
			return;
		}
		while ( world->RunWorkerTask() ) {
		}
		world->RunMainTasks();
	}
}

std::vector<std::string> ContextFixture::Lines( uint8_t level ) {
	std::vector<std::string> out;
	for ( const auto &line : log.Take() ) {
		if ( line.first == level ) {
			out.push_back( line.second );
		}
	}
	return out;
}

} // namespace VGE::RenderContextTest

// The toolkit runs on the X server of the test command with GDK's X11 back end, as the program
// forces it; listing the cases (CTest's discovery) needs no X server.
int main( int argc, char **argv ) {
	testing::InitGoogleTest( &argc, argv );
	if ( testing::GTEST_FLAG( list_tests ) ) {
		return RUN_ALL_TESTS();
	}
	VGE::Test::TakeScreenshotsOnFailure( argv[0] );
	// The environment has to be complete before wxEntryStart, when GTK reads it.
	setenv( "GDK_BACKEND", "x11", 1 );
	setenv( "LC_ALL", "C", 1 );
	setlocale( LC_ALL, "C" );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "the rendering-context tests open real windows: run them under xvfb-run (DISPLAY is not set)\n" );
		return 1;
	}
	VGE::Test::TempFolder settings( "velmor-context-settings" );
	VGE::RenderContextTest::settingsFolder = &settings;
	setenv( "HOME", settings.Path().c_str(), 1 );
	setenv( "XDG_CONFIG_HOME", settings.Path().c_str(), 1 );
	wxApp::SetInstance( new wxApp() );
	// The toolkit gets just the program name, so it never parses the test's own arguments.
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start\n" );
		return 1;
	}
	wxTheApp->SetAppName( "VelmorContextTests" );
	wxTheApp->SetVendorName( "The Quenthari" );
	// GTK sets the locale from the environment as it starts; numbers must keep a dot as decimal
	// point.
	setlocale( LC_NUMERIC, "C" );
	// SetActiveTarget hands back the previous target, which the caller then owns and deletes.
	delete wxLog::SetActiveTarget( new VGE::RenderContextTest::FailingLog() );
	const int result = RUN_ALL_TESTS();
	// Done while the toolkit is still up and the settings folder, a local of main, still exists.
	VGE::VSettings::DeleteConfig();
	wxEntryCleanup();
	return result;
}
