// The editor under a window manager (openbox on an X server of its own, see tests/with_display.sh --wm):
// a maximised frame's placement.
#include <gtest/gtest.h>

#include "app/app_test_rig.h"
#include "app/vsettings.h"
#include "editor/shell/veditorwnd.h"

namespace VGE {
namespace {

// The window manager may keep a mapped frame where it placed it rather than where the frame
// asked to go (50, 60), and the toolkit learns the final position only later: the stored
// position is the one asked for or the one the toolkit reported before the frame was maximised.
bool StoredAt( const VSettings &settings, const wxPoint &reported ) {
	const wxPoint stored( settings.ReadLong( "VEditorWnd/x", -1 ), settings.ReadLong( "VEditorWnd/y", -1 ) );
	if ( stored == reported || stored == wxPoint( 50, 60 ) ) {
		return true;
	}
	ADD_FAILURE() << "stored at " << stored.x << "," << stored.y << ", reported " << reported.x << "," << reported.y;
	return false;
}

class Managed : public testing::Test {
protected:
	void SetUp() override { AppTest::FreshStore(); }
	void TearDown() override {
		if ( frame.get() != nullptr ) {
			frame->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
		AppTest::FreshStore();
	}
	void Close() {
		frame->Close();
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame.get() == nullptr; } ) );
	}
	wxWeakRef<VEditorWnd> frame;
};

TEST_F( Managed, MaximisedFrameStoresMaximiseAndItsRestoredPlacement ) {
	{
		VSettings settings;
		settings.Write( "VEditorWnd/x", 50 );
		settings.Write( "VEditorWnd/y", 60 );
		settings.Write( "VEditorWnd/width", 800 );
		settings.Write( "VEditorWnd/height", 600 );
		settings.Write( "VEditorWnd/maximize", false );
	}
	frame = new VEditorWnd( "Editor", {}, {} );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->GetSize() == wxSize( 800, 600 ); }, std::chrono::seconds( 5 ) ) );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	// where the window manager put the frame (it may keep it clear of its own panels)
	const wxPoint placed = frame->GetPosition();
	frame->Maximize( true );
	ASSERT_TRUE(
		AppTest::PumpUntil( [this] { return frame->IsMaximized() && frame->GetSize().GetWidth() > 1000; }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	Close();
	{
		VSettings settings;
		EXPECT_TRUE( settings.ReadBool( "VEditorWnd/maximize", false ) );
		EXPECT_TRUE( StoredAt( settings, placed ) );
		EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 800 );
		EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 600 );
	}
	// The next frame opens maximised and keeps the restored placement for the run after it.
	frame = new VEditorWnd( "Editor", {}, {} );
	EXPECT_TRUE( AppTest::PumpUntil( [this] { return frame->IsMaximized(); }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	Close();
	VSettings settings;
	EXPECT_TRUE( settings.ReadBool( "VEditorWnd/maximize", false ) );
	EXPECT_TRUE( StoredAt( settings, placed ) );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 800 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 600 );
}

} // namespace
} // namespace VGE
