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
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"
#include "vcore/logs/vlogmanager.h"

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

	// clang-format off
	wxWeakRef<wxFrame>		frame;
	wxWeakRef<VLogWindow>	window;
};
// clang-format on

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
		std::filesystem::copy_file(
			file, std::filesystem::path( keep ) / "log-window.png", std::filesystem::copy_options::overwrite_existing );
	}
	for ( int level = 0; level <= 3; ++level ) {
		EXPECT_GE( iconAt( screen, level ), 0 ) << "row " << level << " lacks its icon's colour";
	}
}

// A row wider than the pane gives it a horizontal scroll bar that stays on the screen, below the
// rows, rather than one that shows only while the pointer moves over the pane; the rows then
// scroll sideways, so the end of a long record can be read.
TEST_F( LogWindow, ARowWiderThanThePaneShowsAHorizontalScrollBar ) {
	if ( wxDisplayDepth() < 24 ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the scroll bar's colours need a 24-bit screen (tests/with_display.sh gives one)";
	}
	// the share of the pane's bottom pixel rows, where a scroll bar goes, that is not the white of the rows
	const auto barShare = [&]( const wxImage &screen ) {
		const wxPoint corner = window->GetScreenPosition();
		const wxSize size = window->GetSize();
		int marked = 0;
		int all = 0;
		for ( int y = corner.y + size.y - 8; y < corner.y + size.y - 2; ++y ) {
			for ( int x = corner.x + 2; x < corner.x + size.x - 2; ++x ) {
				if ( x < 0 || y < 0 || x >= screen.GetWidth() || y >= screen.GetHeight() ) {
					continue;
				}
				++all;
				marked += screen.GetRed( x, y ) < 240 || screen.GetGreen( x, y ) < 240 || screen.GetBlue( x, y ) < 240 ? 1 : 0;
			}
		}
		return all > 0 ? double( marked ) / all : 0.0;
	};
	const std::filesystem::path file = AppTest::TempRoot() / "log-window-scroll.png";
	// the short row's text on the screen: some dark pixels in its rectangle
	const auto rowDrawn = [&]( const wxImage &screen ) {
		wxRect row;
		if ( !window->GetItemRect( 0, row, wxLIST_RECT_LABEL ) ) {
			return false;
		}
		const wxPoint corner = window->ClientToScreen( row.GetTopLeft() );
		for ( int y = std::max( corner.y, 0 ); y < std::min( corner.y + row.height, screen.GetHeight() ); ++y ) {
			for ( int x = std::max( corner.x, 0 ); x < std::min( corner.x + row.width, screen.GetWidth() ); ++x ) {
				if ( screen.GetRed( x, y ) < 100 && screen.GetGreen( x, y ) < 100 && screen.GetBlue( x, y ) < 100 ) {
					return true;
				}
			}
		}
		return false;
	};
	window->AddLine( 1, "short row" );
	const wxImage shortRows = AppTest::ScreenUntil( file, rowDrawn );
	ASSERT_TRUE( rowDrawn( shortRows ) ) << "the short row never showed";
	EXPECT_LT( barShare( shortRows ), 0.05 ) << "a bar under rows that fit";
	const wxString longRow = "long row " + wxString( 'x', 400 ) + " end";
	window->AddLine( 1, longRow );
	const wxImage screen = AppTest::ScreenUntil( file, [&]( const wxImage &shown ) { return barShare( shown ) > 0.5; } );
	ASSERT_TRUE( screen.IsOk() ) << "no screenshot";
	EXPECT_GT( barShare( screen ), 0.5 ) << "no horizontal scroll bar under a long row";
	if ( const char *keep = getenv( "VELMOR_KEEP_SCREENSHOTS" ) ) {
		std::filesystem::copy_file(
			file, std::filesystem::path( keep ) / "log-window-scroll.png", std::filesystem::copy_options::overwrite_existing );
	}
	// scrolled to its far end, as the bar does, the long row's end shows inside the pane
	window->Scroll( window->GetScrollRange( wxHORIZONTAL ), -1 );
	ASSERT_TRUE( AppTest::PumpUntilQuiet() );
	wxRect row;
	ASSERT_TRUE( window->GetItemRect( 1, row, wxLIST_RECT_LABEL ) );
	EXPECT_LT( row.x, 0 );
	EXPECT_LE( row.x + window->GetTextExtent( longRow ).GetWidth(), window->GetClientSize().GetWidth() );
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
