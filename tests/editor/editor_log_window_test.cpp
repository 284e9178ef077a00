// The log window: rows from records of any thread, the row cap, level icons, copying, and a
// writer that goes on while the window is destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"
#include "common/strictskip.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vlogwindow.h"
#include "vcore/vcore.h"
#include "vcore/vlog.h"
#include "vcore/vlogmanager.h"

namespace VGE {
namespace {

class LogWindow : public testing::Test {
protected:
	void SetUp() override {
		LoadEditorBitmaps( VString::FromUtf8( VELMOR_EDITOR_BITMAPS ) );
		frame = new wxFrame( nullptr, wxID_ANY, "Log", wxPoint( 0, 0 ), wxSize( 600, 400 ) );
		window = new VLogWindow( frame );
		frame->Show();
		AppTest::PumpUntilQuiet();
	}
	void TearDown() override {
		if ( frame.get() != nullptr ) {
			frame->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
		ClearEditorBitmaps();
	}

	bool PumpUntilRow( const std::string &fragment ) {
		return AppTest::PumpUntil( [&] {
			const int rows = window->GetItemCount();
			return rows > 0 && window->GetItemText( rows - 1 ).utf8_string().find( fragment ) != std::string::npos;
		} );
	}
	std::string Row( long row ) { return window->GetItemText( row ).utf8_string(); }
	int Image( long row ) {
		wxListItem item;
		item.SetId( row );
		item.SetMask( wxLIST_MASK_IMAGE );
		window->GetItem( item );
		return item.GetImage();
	}

	wxWeakRef<wxFrame>		frame;
	wxWeakRef<VLogWindow>	window;
};

TEST_F( LogWindow, RowCapKeeps1001RowsDroppingTheOldestAndShowsTheLast ) {
	EXPECT_EQ( window->GetColumnCount(), 1 );
	for ( int i = 0; i < 1002; ++i ) {
		VLOG( 1, "record %d.", i );
	}
	ASSERT_TRUE( PumpUntilRow( "record 1001." ) );
	EXPECT_EQ( window->GetItemCount(), 1001 );
	EXPECT_NE( Row( 0 ).find( "record 1." ), std::string::npos ) << Row( 0 );
	// the row text is the record as the log manager formats it: place first, then the message
	EXPECT_NE( Row( 1000 ).find( "editor_log_window_test.cpp:" ), std::string::npos ) << Row( 1000 );
	EXPECT_TRUE( window->IsVisible( 1000 ) );
	EXPECT_FALSE( window->IsVisible( 0 ) );
}

TEST_F( LogWindow, LevelsZeroToThreeShowTheirIconsOthersNone ) {
	for ( int level : { 0, 1, 2, 3, 7 } ) {
		LogWrite( static_cast<uint8_t>( level ), VString( "level line" ) );
	}
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return window->GetItemCount() == 5; } ) );
	EXPECT_EQ( Image( 0 ), 0 );
	EXPECT_EQ( Image( 1 ), 1 );
	EXPECT_EQ( Image( 2 ), 2 );
	EXPECT_EQ( Image( 3 ), 3 );
	EXPECT_EQ( Image( 4 ), -1 );
	wxImageList *images = window->GetImageList( wxIMAGE_LIST_SMALL );
	ASSERT_NE( images, nullptr );
	EXPECT_EQ( images->GetImageCount(), 4 );
}

TEST_F( LogWindow, RecordsOfFourWorkerThreadsKeepEachThreadsOrder ) {
	constexpr int kThreads = 4;
	constexpr int kRecords = 200;
	std::vector<std::thread> writers;
	for ( int t = 0; t < kThreads; ++t ) {
		writers.emplace_back( [t] {
			GetLogManager()->OpenThreadLog( ( "Writer " + std::to_string( t ) ).c_str() );
			for ( int i = 0; i < kRecords; ++i ) {
				VLOG( 0, "writer %d record %d.", t, i );
			}
			GetLogManager()->CloseThreadLog();
		} );
	}
	for ( std::thread &writer : writers ) {
		writer.join();
	}
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return window->GetItemCount() >= kThreads * kRecords; } ) );
	int next[kThreads] = {};
	for ( long row = 0; row < window->GetItemCount(); ++row ) {
		int t = -1, i = -1;
		const std::string text = Row( row );
		const size_t at = text.find( "writer " );
		if ( at == std::string::npos || sscanf( text.c_str() + at, "writer %d record %d.", &t, &i ) != 2 ) {
			continue;
		}
		ASSERT_GE( t, 0 );
		ASSERT_LT( t, kThreads );
		EXPECT_EQ( i, next[t] ) << text;
		next[t] = i + 1;
	}
	for ( int t = 0; t < kThreads; ++t ) {
		EXPECT_EQ( next[t], kRecords ) << t;
	}
}

wxString ClipboardText() {
	wxTextDataObject data;
	if ( !wxTheClipboard->Open() ) {
		return "(closed)";
	}
	const bool read = wxTheClipboard->GetData( data );
	wxTheClipboard->Close();
	return read ? data.GetText() : wxString( "(none)" );
}

TEST_F( LogWindow, CtrlCCopiesTheSelectedRowsOneLineEach ) {
	for ( int i = 0; i < 7; ++i ) {
		window->AddLine( 0, wxString::Format( "text%d", i ) );
	}
	window->SetItemState( 2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED );
	window->SetItemState( 5, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED );
	frame->Raise();
	window->SetFocus();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == window.get(); }, std::chrono::seconds( 5 ) ) );
	{
		wxUIActionSimulator keys;
		keys.Char( 'c', wxMOD_CONTROL );
	}
	EXPECT_TRUE( AppTest::PumpUntil( [] { return ClipboardText() == "text2\ntext5\n"; }, std::chrono::seconds( 5 ) ) ) << ClipboardText();

	window->SetItemState( 2, 0, wxLIST_STATE_SELECTED );
	window->SetItemState( 5, 0, wxLIST_STATE_SELECTED );
	wxCommandEvent copy( wxEVT_MENU, VEditorId::kLogCopy );
	window->GetEventHandler()->ProcessEvent( copy );
	EXPECT_EQ( ClipboardText(), "" );
}

TEST_F( LogWindow, ScreenshotShowsEachLevelsIconColoursAtItsRow ) {
	if ( wxDisplayDepth() < 24 ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the icons' colours need a 24-bit screen (tests/with_display.sh gives one)";
	}
	for ( int level = 0; level <= 3; ++level ) {
		LogWrite( static_cast<uint8_t>( level ), VString::FromUtf8( ( "level " + std::to_string( level ) ).c_str() ) );
	}
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return window->GetItemCount() == 4; } ) );
	window->Refresh();
	window->Update();
	// the screen x of the level's icon at its row's left end, on its middle line; -1 when absent
	const auto iconAt = [&]( const wxImage &screen, int level ) {
		wxRect row;
		if ( !window->GetItemRect( level, row, wxLIST_RECT_BOUNDS ) ) {
			return -1;
		}
		const wxPoint left = window->ClientToScreen( wxPoint( row.x, row.y + row.height / 2 ) );
		const wxImage expected = GetEditorBitmap( level + 1 ).ConvertToImage();
		const int er = expected.GetRed( 8, 8 ), eg = expected.GetGreen( 8, 8 ), eb = expected.GetBlue( 8, 8 );
		for ( int x = std::max( left.x, 0 ); x < std::min( left.x + 32, screen.GetWidth() ); ++x ) {
			for ( int dy = -2; dy <= 2; ++dy ) {
				const int y = left.y + dy;
				if ( y >= 0 && y < screen.GetHeight() && std::abs( screen.GetRed( x, y ) - er ) <= 8 &&
					 std::abs( screen.GetGreen( x, y ) - eg ) <= 8 && std::abs( screen.GetBlue( x, y ) - eb ) <= 8 ) {
					return x;
				}
			}
		}
		return -1;
	};
	const std::filesystem::path file = AppTest::TempRoot() / "log-window.png";
	const wxImage screen = AppTest::ScreenUntil( file, [&]( const wxImage &shown ) {
		for ( int level = 0; level <= 3; ++level ) {
			if ( iconAt( shown, level ) < 0 ) {
				return false;
			}
		}
		return true;
	} );
	ASSERT_TRUE( screen.IsOk() ) << "no screenshot";
	if ( const char *keep = getenv( "VELMOR_KEEP_SCREENSHOTS" ) ) {
		std::filesystem::copy_file( file, std::filesystem::path( keep ) / "log-window.png", std::filesystem::copy_options::overwrite_existing );
	}
	for ( int level = 0; level <= 3; ++level ) {
		EXPECT_GE( iconAt( screen, level ), 0 ) << "row " << level << " lacks its icon's colour";
	}
}

// A worker writes all the while; the window leaves the listeners before its destruction begins
// (the thread sanitizer sees any call that reaches it afterwards). The main thread hands the
// writer a few records at a time: a thread that never stops queuing would keep the main
// thread's event processing busy for good.
TEST_F( LogWindow, WriterDuringDestructionReachesNothing ) {
	std::atomic<bool> stop{ false };
	std::atomic<int> written{ 0 };
	std::atomic<int> allowed{ 0 };
	std::thread writer( [&] {
		GetLogManager()->OpenThreadLog( "Writer" );
		while ( !stop.load() ) {
			if ( written.load() < allowed.load() ) {
				VLOG( 0, "busy %d.", written.load() );
				++written;
			} else {
				std::this_thread::yield();
			}
		}
		GetLogManager()->CloseThreadLog();
	} );
	const auto grant = [&] { allowed = written.load() + 20; };
	ASSERT_TRUE( AppTest::PumpUntil( [&] {
		grant();
		return window->GetItemCount() > 10;
	} ) );
	window->Destroy();
	const int atDestruction = written.load();
	ASSERT_TRUE( AppTest::PumpUntil( [&] {
		grant();
		return written.load() > atDestruction + 200;
	} ) );
	stop = true;
	writer.join();
	EXPECT_EQ( window.get(), nullptr );
}

} // namespace
} // namespace VGE
