// The editor shell's small services: event types, the sub-window base, the bitmap table, the
// timer that wakes a quiet loop and the guard that keeps editing keys with the focused text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "app/app_test_rig.h"
#include "common/tempfolder.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorsubwnd.h"
#include "editor/shell/veditortimer.h"
#include "editor/shell/vmenukeys.h"
#include "vcore/logs/vlog.h"

namespace VGE {
namespace {

TEST( EditorEventTypes, SixteenDistinctMadeOnceIncreasingInTableOrder ) {
	std::vector<wxEventType> first;
	for ( int i = 0; i < static_cast<int>( VEditorEvent::Count ); ++i ) {
		first.push_back( GetEditorEventType( static_cast<VEditorEvent>( i ) ) );
	}
	ASSERT_EQ( first.size(), 16u );
	for ( size_t i = 1; i < first.size(); ++i ) {
		EXPECT_GT( first[i], first[i - 1] ) << i;
	}
	// Asking again hands out no new numbers; the toolkit's counter is past all sixteen.
	for ( int i = 0; i < static_cast<int>( VEditorEvent::Count ); ++i ) {
		EXPECT_EQ( GetEditorEventType( static_cast<VEditorEvent>( i ) ), first[static_cast<size_t>( i )] );
	}
	EXPECT_GT( wxNewEventType(), first.back() );
	EXPECT_EQ( static_cast<wxEventType>( GetEditorEventTag( VEditorEvent::LogLine ) ), first[0] );
}

// A window of the editor with one handler that changes the world.
class SubWindow : public wxWindow, public VEditorSubWnd {
public:
	SubWindow( wxWindow *parent, wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world )
		: wxWindow( parent, wxID_ANY ), VEditorSubWnd( frame, std::move( world ) ) {}

	bool AddTask() {
		const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
		if ( !world.IsValid() ) {
			return false;
		}
		world->QueueMainTask( VTask( [] {} ) );
		return true;
	}
};

VStrongRef<VWorld> MakeWorld() {
	return VStrongRef<VWorld>( new VWorld( VString( AppTest::TempRoot().c_str() ), {}, {} ) );
}

TEST( EditorSubWindow, HoldsTheWorldWeaklyAndHandlersFailWithoutIt ) {
	VStrongRef<VWorld> world = MakeWorld();
	wxFrame *parent = new wxFrame( nullptr, wxID_ANY, "parent" );
	SubWindow *window = new SubWindow( parent, wxWeakRef<VEditorWnd>(), world );
	EXPECT_EQ( window->GetEditorFrame(), nullptr );
	EXPECT_TRUE( window->GetWorld().IsValid() );

	AppTest::ClearLog();
	EXPECT_TRUE( window->AddTask() );
	EXPECT_EQ( world->GetMainTaskCount(), 1u );
	std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( log.size(), 1u );
	EXPECT_EQ( log[0].level, 0 );
	EXPECT_NE( log[0].text.find( "SubWindow::AddTask" ), std::string::npos ) << log[0].text;

	// The window never kept the world alive: the last strong reference ends it.
	VWeakRef<VWorld> watch( world );
	world.Release();
	EXPECT_FALSE( watch.Lock().IsValid() );
	EXPECT_FALSE( window->AddTask() );
	log = AppTest::TakeLog();
	ASSERT_EQ( log.size(), 2u );
	EXPECT_EQ( log[1].level, 3 );
	EXPECT_NE( log[1].text.find( "SubWindow::AddTask World is NULL." ), std::string::npos ) << log[1].text;
	parent->Destroy();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return wxTopLevelWindows.IsEmpty(); } ) );
}

TEST( EditorSubWindow, DestroyedWindowLeavesNoWorldEventConnection ) {
	const VStrongRef<VWorld> world = MakeWorld();
	constexpr uint64_t kEvent = 0x7E57'0001;
	int calls = 0;
	const auto post = [&]( uint64_t id ) { world->DispatchEvent( id, VStrongRef<VEventData>( new VEventData() ) ); };
	wxFrame *parent = new wxFrame( nullptr, wxID_ANY, "parent" );
	SubWindow *window = new SubWindow( parent, wxWeakRef<VEditorWnd>(), world );
	ASSERT_TRUE( window->ConnectWorldEvent(
		VStrongRef<VEventHandler>( world ), kEvent, VEventCallback( [&]( VStrongRef<VEventData> ) { ++calls; } ) ) );
	post( kEvent );
	world->Update();
	EXPECT_EQ( calls, 1 );

	window->Destroy();
	post( kEvent );
	world->Update();
	EXPECT_EQ( calls, 1 );
	parent->Destroy();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return wxTopLevelWindows.IsEmpty(); } ) );
}

// Not a window: deleting through either base pointer runs the whole object's destructor once
// (the address sanitizer sees a double or partial delete).
class Counted : public VEditorSubWnd {
public:
	Counted( VStrongRef<VWorld> world, int &destroyed )
		: VEditorSubWnd( wxWeakRef<VEditorWnd>(), std::move( world ) ), destroyed( destroyed ) {}
	~Counted() override { ++destroyed; }
	int &destroyed;
};

TEST( EditorSubWindow, DeletingThroughEitherBaseDestroysOnce ) {
	const VStrongRef<VWorld> world = MakeWorld();
	int destroyed = 0;
	VWorld_Keeper *keeper = new Counted( world, destroyed );
	delete keeper;
	EXPECT_EQ( destroyed, 1 );
	VEventConnector *connector = new Counted( world, destroyed );
	delete connector;
	EXPECT_EQ( destroyed, 2 );
}

std::string GeneratedFolder() {
	return VELMOR_EDITOR_BITMAPS;
}

TEST( EditorBitmaps, GeneratedSetLoadsAtTheTableSizesWithOneBitMasks ) {
	LoadEditorBitmaps( VString::FromUtf8( GeneratedFolder().c_str() ) );
	for ( int32_t id = 0; id < kEditorBitmapCount; ++id ) {
		SCOPED_TRACE( id );
		const EditorBitmap &entry = GetEditorBitmapEntry( id );
		ASSERT_EQ( entry.id, id );
		const int size = id >= 1 && id <= 4 ? 16 : 24;
		ASSERT_TRUE( entry.bitmap.IsOk() );
		EXPECT_EQ( entry.bitmap.GetWidth(), size );
		EXPECT_EQ( entry.bitmap.GetHeight(), size );
		ASSERT_TRUE( entry.mask.IsOk() );
		EXPECT_EQ( entry.mask.GetDepth(), 1 );
		EXPECT_EQ( entry.mask.GetWidth(), size );
	}
	// The two panes' copies of "save.bmp" are the same picture.
	const wxImage shader = GetEditorBitmap( 49 ).ConvertToImage();
	const wxImage script = GetEditorBitmap( 55 ).ConvertToImage();
	ASSERT_EQ( shader.GetWidth() * shader.GetHeight(), script.GetWidth() * script.GetHeight() );
	EXPECT_EQ( memcmp( shader.GetData(), script.GetData(), static_cast<size_t>( shader.GetWidth() * shader.GetHeight() * 3 ) ), 0 );
	// A mask hides the picture where its file is black: the corner of the round world map.
	wxBitmap masked = GetEditorBitmap( 6 );
	masked.SetMask( new wxMask( GetEditorBitmapEntry( 6 ).mask ) );
	const wxImage withMask = masked.ConvertToImage();
	ASSERT_TRUE( withMask.HasMask() );
	EXPECT_TRUE( withMask.IsTransparent( 0, 0 ) );
	EXPECT_FALSE( withMask.IsTransparent( 12, 12 ) );
	// The level icons are told apart by colour.
	std::set<unsigned long> colours;
	for ( int32_t id = 1; id <= 4; ++id ) {
		const wxImage icon = GetEditorBitmap( id ).ConvertToImage();
		colours.insert(
			( static_cast<unsigned long>( icon.GetRed( 8, 8 ) ) << 16 ) | ( icon.GetGreen( 8, 8 ) << 8 ) | icon.GetBlue( 8, 8 ) );
	}
	EXPECT_EQ( colours.size(), 4u );
	ClearEditorBitmaps();
	EXPECT_FALSE( GetEditorBitmap( 6 ).IsOk() );
}

TEST( EditorBitmaps, EmptyFolderGivesEmptyBitmapsOfTheEntrySizesQuietly ) {
	VGE::Test::TempFolder empty( "velmor-bitmaps" );
	AppTest::ClearLog();
	LoadEditorBitmaps( VString::FromUtf8( ( empty.Path().string() + "/" ).c_str() ) );
	for ( int32_t id = 0; id < kEditorBitmapCount; ++id ) {
		const int size = id >= 1 && id <= 4 ? 16 : 24;
		const EditorBitmap &entry = GetEditorBitmapEntry( id );
		EXPECT_EQ( entry.bitmap.GetWidth(), size ) << id;
		EXPECT_EQ( entry.bitmap.GetHeight(), size ) << id;
		EXPECT_EQ( entry.mask.GetDepth(), 1 ) << id;
		// a missing mask shows the whole picture
		wxBitmap masked = entry.bitmap;
		masked.SetMask( new wxMask( entry.mask ) );
		EXPECT_FALSE( masked.ConvertToImage().IsTransparent( size / 2, size / 2 ) ) << id;
	}
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "" ), 0u );
	// Lookups past the table give the fallback entry's 24 by 24 bitmap.
	EXPECT_EQ( &GetEditorBitmap( 63 ), &GetEditorBitmap( 0 ) );
	EXPECT_EQ( &GetEditorBitmap( -1 ), &GetEditorBitmap( 0 ) );
	EXPECT_EQ( GetEditorBitmap( -1 ).GetWidth(), 24 );
	EXPECT_EQ( GetEditorBitmapFolder( VString( "/opt/v" ) ), VString( "/opt/v/bin/UI/Editor/" ) );
	ClearEditorBitmaps();
}

// Idle events a quiet loop sees in one second (the frame's handler never asks for more).
int IdleEventsInOneSecond( int timerPeriodMs ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "quiet" );
	int idles = 0;
	frame->Bind( wxEVT_IDLE, [&]( wxIdleEvent &event ) {
		++idles;
		event.Skip();
	} );
	frame->Show();
	AppTest::PumpUntilQuiet();
	VEditorTimer timer( frame, wxID_ANY );
	if ( timerPeriodMs > 0 ) {
		timer.Start( timerPeriodMs );
	}
	wxGUIEventLoop loop;
	wxTimer stop;
	stop.Bind( wxEVT_TIMER, [&]( wxTimerEvent & ) { loop.Exit(); } );
	const auto start = std::chrono::steady_clock::now();
	stop.StartOnce( 1000 );
	idles = 0;
	loop.Run();
	const double seconds = std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count();
	timer.Stop();
	frame->Destroy();
	AppTest::PumpUntil( [&] { return wxTopLevelWindows.IsEmpty(); } );
	return static_cast<int>( idles / seconds + 0.5 );
}

TEST( EditorTimer, WakesAQuietLoopEachPeriod ) {
	const int quiet = IdleEventsInOneSecond( 0 );
	const int woken = IdleEventsInOneSecond( 100 );
	EXPECT_LE( quiet, 3 );
	EXPECT_GE( woken, 7 );
	EXPECT_LE( woken, 25 );
}

wxKeyEvent KeyPress( int code, int modifiers ) {
	wxKeyEvent event( wxEVT_CHAR_HOOK );
	event.m_keyCode = code;
	event.SetControlDown( ( modifiers & wxMOD_CONTROL ) != 0 );
	event.SetShiftDown( ( modifiers & wxMOD_SHIFT ) != 0 );
	return event;
}

// Which focused window keeps which key from the page's accelerators. Ctrl+Z and Ctrl+Y stay with
// a text only while it has a step of its own to undo or redo: a styled text with a history keeps
// them, one without gives them to the page, and so does a grid whose cell Return has committed
// (the grid holds the focus, its editor still open), which keeps the keys that edit the cell's
// text, the copy, cut and paste of Insert and Delete among them. A grid without an open editor
// and a plain window keep nothing.
TEST( TextKeyGuard, TextKeepsUndoOnlyWithAStepOfItsOwn ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "guard" );
	wxStyledTextCtrl *fresh = new wxStyledTextCtrl( frame, wxID_ANY );
	wxStyledTextCtrl *typed = new wxStyledTextCtrl( frame, wxID_ANY );
	typed->AddText( "typed" );
	wxStyledTextCtrl *undone = new wxStyledTextCtrl( frame, wxID_ANY );
	undone->AddText( "typed" );
	undone->Undo();
	wxPropertyGrid *open = new wxPropertyGrid( frame, wxID_ANY );
	wxPGProperty *position = open->Append( new wxStringProperty( "Position", wxPG_LABEL, "0; 0; 0" ) );
	wxPropertyGrid *closed = new wxPropertyGrid( frame, wxID_ANY );
	closed->Append( new wxStringProperty( "Name", wxPG_LABEL, "Crate" ) );
	wxWindow *plain = new wxWindow( frame, wxID_ANY );
	frame->Show();
	AppTest::PumpUntilQuiet();
	ASSERT_TRUE( open->SelectProperty( position, false ) );
	ASSERT_NE( dynamic_cast<wxTextCtrl *>( open->GetEditorControl() ), nullptr ) << "the cell's editor did not open";

	const struct {
		const char *window;
		wxWindow *focus;
		int code;
		int modifiers;
		bool kept;
	} cases[] = {
		{ "fresh text", fresh, 'Z', wxMOD_CONTROL, false },
		{ "fresh text", fresh, 'Y', wxMOD_CONTROL, false },
		{ "fresh text", fresh, 'A', wxMOD_CONTROL, true },
		{ "fresh text", fresh, WXK_RETURN, wxMOD_NONE, true },
		{ "typed text", typed, 'Z', wxMOD_CONTROL, true },
		{ "typed text", typed, 'Y', wxMOD_CONTROL, false },
		{ "typed text", typed, 'Z', wxMOD_CONTROL | wxMOD_SHIFT, false },
		{ "undone text", undone, 'Y', wxMOD_CONTROL, true },
		{ "committed cell", open, 'Z', wxMOD_CONTROL, false },
		{ "committed cell", open, 'Y', wxMOD_CONTROL, false },
		{ "committed cell", open, 'A', wxMOD_CONTROL, true },
		{ "committed cell", open, 'C', wxMOD_CONTROL, true },
		{ "committed cell", open, 'V', wxMOD_CONTROL, true },
		{ "committed cell", open, 'X', wxMOD_CONTROL, true },
		{ "committed cell", open, WXK_DELETE, wxMOD_NONE, true },
		{ "committed cell", open, WXK_DELETE, wxMOD_SHIFT, true },	 // cuts
		{ "committed cell", open, WXK_DELETE, wxMOD_CONTROL, true }, // deletes a word
		{ "committed cell", open, WXK_INSERT, wxMOD_CONTROL, true }, // copies
		{ "committed cell", open, WXK_INSERT, wxMOD_SHIFT, true },	 // pastes
		{ "plain window", plain, WXK_INSERT, wxMOD_CONTROL, false },
		{ "grid without editor", closed, 'A', wxMOD_CONTROL, false },
		{ "grid without editor", closed, 'Z', wxMOD_CONTROL, false },
		{ "plain window", plain, 'A', wxMOD_CONTROL, false },
		{ "plain window", plain, 'Z', wxMOD_CONTROL, false },
		{ "no focus", nullptr, 'Z', wxMOD_CONTROL, false },
	};
	for ( const auto &press : cases ) {
		EXPECT_EQ( VTextControlTakesKey( press.focus, KeyPress( press.code, press.modifiers ) ), press.kept )
			<< press.window << ", key " << press.code << " with modifiers " << press.modifiers;
	}
	frame->Destroy();
	AppTest::PumpUntil( [&] { return wxTopLevelWindows.IsEmpty(); } );
}

} // namespace
} // namespace VGE
