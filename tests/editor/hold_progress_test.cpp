// The editor frame while the world delivers a backlog of events on the main thread (a big map's
// objects announcing themselves): once the delivery has held the loop for the window delay a
// progress window stands with a gauge that moves, the frame takes no input meanwhile, and the
// window is gone when the delivery ends; the scene tree holds every new object, in order, with
// no input given. A short backlog shows no window at all. The gauge never moves back as the
// backlog grows, the window stands over the middle of the frame, a key after the hold reaches
// the window that had the keyboard before it with no click, and a step left by an exception
// ends its hold whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/progdlg.h>
#include <wx/treectrl.h>

#include "app/app_test_rig.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorwnd.h"
#include "editor/shell/vprogressdialog.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor_frame_fixture.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "grid_user.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr char kMapPath[] = "/data/Maps/Hold.vmap";

// While it lives, a hold's window comes at the first report and takes every report after it.
class AtOnce {
public:
	AtOnce() : delay( VHoldProgress::SetWindowDelayMs( 0 ) ), update( VHoldProgress::SetUpdateMs( 0 ) ) {}
	~AtOnce() {
		VHoldProgress::SetWindowDelayMs( delay );
		VHoldProgress::SetUpdateMs( update );
	}
	AtOnce( const AtOnce & ) = delete;
	AtOnce &operator=( const AtOnce & ) = delete;

private:
	const int delay;
	const int update;
};

wxGenericProgressDialog *ShownProgressWindow() {
	for ( wxWindow *window : wxTopLevelWindows ) {
		auto *dialog = dynamic_cast<wxGenericProgressDialog *>( window );
		if ( dialog != nullptr && dialog->IsShown() ) {
			return dialog;
		}
	}
	return nullptr;
}

// What a step queued among the events saw when the delivery reached it.
struct Probe {
	bool window = false;
	std::string title;
	int value = -1;
	bool frameTakesInput = true;
	wxRect place; // the window's on the screen
};

class HoldProgress : public EditorFrameFixture {
public:
	// A map of a camera and an empty layer "Layer", written by the engine's own code; then the
	// editor frame with the map page alone, the map open.
	void SetUp() override {
		EditorFrameFixture::SetUp();
		const fs::path root = AppTest::TempRoot();
		fs::remove_all( root / "data" );
		fs::create_directories( root / "data" / "Maps" );
		{
			const VStrongRef<VWorld> world( new VWorld( VString( root.string().c_str() ), {}, {} ) );
			const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( kMapPath ) ) );
			const VStrongRef<VCameraObj> camera( map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
			map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
			ASSERT_TRUE( VStrongRef<VBasicObj>( map->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() ) ).IsValid() );
			ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
			world->ClearQueues();
		}
		GetEditorPaneMakers() = VEditorPaneMakers();
		GetEditorPaneMakers()[EditorPane_Map] = GetDefaultEditorPaneMakers()[EditorPane_Map];
		frame = new VEditorWnd( "Editor", {}, {} );
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, seconds( 5 ) ) );
		pane = dynamic_cast<VMapEditorPane *>( frame->GetPane( EditorPane_Map ) );
		ASSERT_NE( pane, nullptr );
		pane->DOFileOpen( VString( kMapPath ) );
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return LayerItem().IsOk(); }, seconds( 20 ) ) ) << "the map did not open";
		AppTest::PumpUntilQuiet();
	}

	// the layer's item (below the map's), the first so labelled in the tree's order
	wxTreeItemId LayerItem() const {
		const VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
		const std::function<wxTreeItemId( wxTreeItemId )> find = [&]( wxTreeItemId at ) -> wxTreeItemId {
			if ( tree->GetItemText( at ) == "Layer" ) {
				return at;
			}
			wxTreeItemIdValue cookie;
			for ( wxTreeItemId item = tree->GetFirstChild( at, cookie ); item.IsOk(); item = tree->GetNextChild( at, cookie ) ) {
				if ( const wxTreeItemId found = find( item ); found.IsOk() ) {
					return found;
				}
			}
			return {};
		};
		const wxTreeItemId root = tree->GetRootItem();
		return root.IsOk() ? find( root ) : wxTreeItemId();
	}
	std::vector<std::string> LayerLabels() const {
		std::vector<std::string> labels;
		const VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
		const wxTreeItemId layer = LayerItem();
		wxTreeItemIdValue cookie;
		for ( wxTreeItemId item = tree->GetFirstChild( layer, cookie ); item.IsOk(); item = tree->GetNextChild( layer, cookie ) ) {
			labels.push_back( tree->GetItemText( item ).utf8_string() );
		}
		return labels;
	}

	// count objects made in the layer at once, as a map's reader makes them (their announcements
	// gathered), a probe step queued after every thousand and after the last; the loop then runs by itself until
	// the tree holds them all. The probes' findings, in delivery order.
	std::vector<Probe> AddAndWait( int count ) {
		const VStrongRef<VWorld> world = frame->GetWorld();
		const VStrongRef<VBasicObj> layer( pane->GetCurrentWorldMap()->FindChildByPath( VString( "Layer" ) ) );
		EXPECT_TRUE( layer.IsValid() );
		std::vector<Probe> probes;
		const auto probe = [this, &probes]( VWeakRef<VEventHandler> & ) {
			probes.push_back( Look() );
			return true;
		};
		for ( int i = 0; i < count && layer.IsValid(); ++i ) {
			{
				const VBasicObj::GatherEvents gather;
				layer->CreateChildObj( VString( ( "Box" + std::to_string( i ) ).c_str() ), VTransformObj::ClassId() );
			}
			if ( ( i + 1 ) % 1000 == 0 || i + 1 == count ) {
				world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( probe ) );
			}
		}
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return LayerLabels().size() >= size_t( count ); }, seconds( 60 ) ) )
			<< "the tree holds " << LayerLabels().size() << " of " << count;
		AppTest::PumpUntilQuiet();
		return probes;
	}

	Probe Look() const {
		Probe seen;
		seen.frameTakesInput = frame->IsEnabled();
		if ( wxGenericProgressDialog *dialog = ShownProgressWindow() ) {
			seen.window = true;
			seen.title = dialog->GetTitle().utf8_string();
			seen.value = dialog->GetValue();
			seen.place = dialog->GetScreenRect();
		}
		return seen;
	}
	// Every probe saw the window stand over the frame, its gauge higher each time.
	static void ExpectMovingGauge( const std::vector<Probe> &probes ) {
		int last = -1;
		for ( size_t i = 0; i < probes.size(); ++i ) {
			SCOPED_TRACE( "after " + std::to_string( ( i + 1 ) * 1000 ) );
			EXPECT_TRUE( probes[i].window ) << "no progress window";
			EXPECT_EQ( probes[i].title, "Updating map objects" );
			EXPECT_GT( probes[i].value, last ) << "the gauge did not move";
			EXPECT_FALSE( probes[i].frameTakesInput ) << "the frame took input in the hold";
			last = probes[i].value;
		}
	}

	// count main tasks in one idle step, a probe after every thousand; true once all have run
	// and the hold's window is gone.
	bool HoldFor( int count, std::vector<Probe> &probes ) {
		const VStrongRef<VWorld> world = frame->GetWorld();
		int ran = 0;
		for ( int i = 1; i <= count; ++i ) {
			world->QueueMainTask( VTask( [&ran] { ++ran; } ) );
			if ( i % 1000 == 0 ) {
				world->QueueMainTask( VTask( [this, &probes] { probes.push_back( Look() ); } ) );
			}
		}
		return AppTest::PumpUntil( [&] { return ran == count && ShownProgressWindow() == nullptr; }, seconds( 60 ) );
	}

	VMapEditorPane *pane = nullptr;
};

std::vector<std::string> BoxLabels( int count ) {
	std::vector<std::string> labels;
	for ( int i = 0; i < count; ++i ) {
		labels.push_back( "Box" + std::to_string( i ) );
	}
	return labels;
}

TEST_F( HoldProgress, ALongDeliveryShowsAMovingGaugeAndTheTreeTakesEveryObject ) {
	const AtOnce atOnce;
	constexpr int kCount = 6000;
	const std::vector<Probe> probes = AddAndWait( kCount );
	ASSERT_EQ( probes.size(), size_t( kCount / 1000 ) ) << "every probe once";
	ExpectMovingGauge( probes );
	EXPECT_EQ( ShownProgressWindow(), nullptr ) << "the window outlived the delivery";
	EXPECT_TRUE( frame->IsEnabled() );
	EXPECT_EQ( LayerLabels(), BoxLabels( kCount ) );
}

// A big map's objects register with the view as main tasks, thousands in one idle step: the
// window stands over them too, and goes with them.
TEST_F( HoldProgress, ThousandsOfMainTasksShowTheWindowToo ) {
	const AtOnce atOnce;
	const VStrongRef<VWorld> world = frame->GetWorld();
	std::vector<Probe> probes;
	int ran = 0;
	for ( int i = 1; i <= 3000; ++i ) {
		world->QueueMainTask( VTask( [&ran] { ++ran; } ) );
		if ( i % 1000 == 0 ) {
			world->QueueMainTask( VTask( [this, &probes] { probes.push_back( Look() ); } ) );
		}
	}
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return probes.size() == 3; }, seconds( 60 ) ) );
	AppTest::PumpUntilQuiet();
	EXPECT_EQ( ran, 3000 );
	ExpectMovingGauge( probes );
	EXPECT_EQ( ShownProgressWindow(), nullptr ) << "the window outlived the tasks";
	EXPECT_TRUE( frame->IsEnabled() );
}

// A map still being read adds to the backlog while it is delivered: the total grows, and the
// gauge stays where it was rather than moving back. The window stands over the frame's middle,
// not at the screen's corner over the page tabs.
TEST_F( HoldProgress, TheGaugeNeverMovesBackAsTheBacklogGrowsAndTheWindowStandsOverTheFrame ) {
	const AtOnce atOnce;
	const VStrongRef<VWorld> world = frame->GetWorld();
	std::vector<Probe> probes;
	int ran = 0;
	const auto work = [&ran] { ++ran; };
	const std::function<void( int )> queue = [&]( int count ) {
		for ( int i = 1; i <= count; ++i ) {
			world->QueueMainTask( VTask( work ) );
			if ( i % 1000 == 0 ) {
				world->QueueMainTask( VTask( [this, &probes] { probes.push_back( Look() ); } ) );
			}
		}
	};
	queue( 2000 );
	// at the end of the first step the reader has queued ten times as much again: the next step's
	// total is the larger
	world->QueueMainTask( VTask( [&] { queue( 20000 ); } ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return ran == 22000 && ShownProgressWindow() == nullptr; }, seconds( 60 ) ) );
	ASSERT_GE( probes.size(), 4u );
	int highest = -1;
	for ( size_t i = 0; i < probes.size(); ++i ) {
		SCOPED_TRACE( "probe " + std::to_string( i ) );
		if ( !probes[i].window ) {
			ADD_FAILURE() << "no progress window";
			continue;
		}
		EXPECT_GE( probes[i].value, highest ) << "the gauge moved back";
		highest = std::max( highest, probes[i].value );
		const wxPoint middle( probes[i].place.x + probes[i].place.width / 2, probes[i].place.y + probes[i].place.height / 2 );
		const wxRect over = frame->GetScreenRect();
		const wxPoint frameMiddle( over.x + over.width / 2, over.y + over.height / 2 );
		EXPECT_LE( std::abs( middle.x - frameMiddle.x ), 4 ) << "the window is not over the frame's middle";
		EXPECT_LE( std::abs( middle.y - frameMiddle.y ), 4 ) << "the window is not over the frame's middle";
	}
}

// The disabled frame lost the keyboard: without a click F1 did nothing after the window went.
// The window that had the keyboard when the window came has it again, and F1 shows the About box.
TEST_F( HoldProgress, AKeyAfterTheHoldReachesTheWindowThatHadTheKeyboardWithNoClick ) {
	const AtOnce atOnce;
	wxWindow *tree = pane->GetMapObjectsTree();
	tree->SetFocus();
	EditorTest::PointInto( *tree );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == tree; } ) );
	std::vector<Probe> probes;
	ASSERT_TRUE( HoldFor( 3000, probes ) );
	ASSERT_FALSE( probes.empty() );
	ASSERT_TRUE( probes.back().window ) << "no hold's window came";
	EXPECT_TRUE( frame->IsEnabled() );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == tree; } ) ) << "the keyboard did not come back";
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxID_OK );
	EditorTest::PointInto( *tree );
	ASSERT_TRUE( EditorTest::TypeChordsAhead( { "F1" } ) ) << "F1 reached no window";
	ASSERT_TRUE( AppTest::PumpUntil( [] { return !AppTest::TakeMessagesShown().empty(); } ) ) << "F1 showed no box";
}

// A task that throws in the middle of a hold leaves the idle step by an exception (the loop goes
// on after one): the window goes, the frame takes input again, the world's hooks into the step
// are gone, and the next step runs the tasks queued after it.
TEST_F( HoldProgress, AStepLeftByAnExceptionEndsItsHoldWhole ) {
	const AtOnce atOnce;
	const VStrongRef<VWorld> world = frame->GetWorld();
	AppTest::PumpUntilQuiet();
	std::vector<Probe> probes;
	for ( int i = 1; i <= 2000; ++i ) {
		world->QueueMainTask( VTask() );
		if ( i % 1000 == 0 ) {
			world->QueueMainTask( VTask( [this, &probes] { probes.push_back( Look() ); } ) );
		}
	}
	world->QueueMainTask( VTask( [] { throw std::runtime_error( "a task failed" ); } ) );
	wxIdleEvent step;
	EXPECT_THROW( frame->OnIdle( step ), std::runtime_error );
	ASSERT_EQ( probes.size(), 2u );
	EXPECT_TRUE( probes.back().window ) << "the hold had no window";
	EXPECT_EQ( ShownProgressWindow(), nullptr ) << "the window outlived the step";
	EXPECT_TRUE( frame->IsEnabled() ) << "the frame stays disabled";
	// The next hold is a step's of its own, with hooks of its own.
	probes.clear();
	ASSERT_TRUE( HoldFor( 3000, probes ) ) << "the next steps did not run";
	ASSERT_FALSE( probes.empty() );
	EXPECT_TRUE( probes.back().window );
}

// A delivery that crosses the hook's report interval, so that the hold is asked whether its
// window is due, but ends well within the real window delay: no window shows at the report nor
// at the end, and the frame keeps its input.
TEST_F( HoldProgress, AShortDeliveryShowsNoWindow ) {
	// the program's own delay, which no earlier case may have left changed
	ASSERT_EQ( VHoldProgress::SetWindowDelayMs( VHoldProgress::kWindowDelayMs ), VHoldProgress::kWindowDelayMs );
	constexpr int kCount = int( VTaskMan::kProgressEvery ) * 3 / 2;
	const std::vector<Probe> probes = AddAndWait( kCount );
	ASSERT_EQ( probes.size(), 2u ) << "a probe at the report and one at the end";
	for ( const Probe &probe : probes ) {
		EXPECT_FALSE( probe.window ) << "a window came within the delay";
		EXPECT_TRUE( probe.frameTakesInput );
	}
	EXPECT_EQ( LayerLabels(), BoxLabels( kCount ) );
}

} // namespace
} // namespace VGE
