#include "editor/shell/veditorwnd.h"

#include <optional>

#include <wx/aui/floatpane.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include "app/velmorcoreapp.h"
#include "app/vmodalseam.h"
#include "app/vprogramicon.h"
#include "app/vscreenfit.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "editor/shell/vsavefailure.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// clang-format off
constexpr char				kKeyX[] = "VEditorWnd/x";
constexpr char				kKeyY[] = "VEditorWnd/y";
constexpr char				kKeyWidth[] = "VEditorWnd/width";
constexpr char				kKeyHeight[] = "VEditorWnd/height";
constexpr char				kKeyMaximize[] = "VEditorWnd/maximize";

constexpr long				kNotebookStyle = wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_EXTERNAL_MOVE |
										 wxAUI_NB_SCROLL_BUTTONS;
// clang-format on

// Above its siblings, the keyboard left where it is: the toolkit's Raise of a top-level window
// also makes it the active one.
void StackOnTop( wxWindow &window ) {
	GtkWidget *widget = static_cast<GtkWidget *>( window.GetHandle() );
	if ( GdkWindow *shown = widget != nullptr ? gtk_widget_get_window( widget ) : nullptr ) {
		gdk_window_raise( shown );
	}
}

VelmorCoreApp *App() {
	return dynamic_cast<VelmorCoreApp *>( wxTheApp );
}

VString RootDirectory() {
	VelmorCoreApp *app = App();
	return app != nullptr ? app->GetRootDirectory() : VString();
}

VString AppDirectory() {
	VelmorCoreApp *app = App();
	return app != nullptr ? app->GetAppDirectory() : VString();
}

} // namespace

VEditorWnd::VEditorWnd( const wxString &title, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics )
	: wxFrame( nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame" ) {
	const VString root = RootDirectory();
	SetProgramIcon( *this, root );
	SetCursor( wxCursor( wxCURSOR_ARROW ) );
	LoadEditorBitmaps( GetEditorBitmapFolder( AppDirectory() ) );
	// Visible while the world is built.
	Show();
	Update();

	world.Reset( new ( std::nothrow ) VWorld( root, std::move( renderer ), std::move( physics ) ) );
	if ( world.IsValid() ) {
		world->CreateTaskProcessors();
		// The loop sleeps until input comes; what a worker queues for it wakes it instead, so a
		// change a worker made reaches the trees and the view without waiting for a key. What the
		// main thread queues is seen by the step that runs next, or by the editor timer's.
		world->SetMainWaker( VTask( [] {
			if ( !wxThread::IsMain() ) {
				wxWakeUpIdle();
			}
		} ) );
		const wxSize client = GetClientSize();
		notebook = new wxAuiNotebook(
			this, VEditorId::kPaneNotebook, wxPoint( 1, 0 ), wxSize( client.GetWidth(), client.GetHeight() - 1 ), kNotebookStyle );
		MakePanes();
		// A key that comes to the tabs (which a tab click gives the keyboard) or to the frame is
		// the shown page's, and Tab and F6 move the keyboard through that page's panes.
		VSetPageBook( *this, *notebook );
	}
	RestorePlacement();
	if ( !world.IsValid() ) {
		return;
	}
	Bind(
		wxEVT_AUINOTEBOOK_PAGE_CHANGING, []( wxAuiNotebookEvent &event ) { event.Skip(); }, VEditorId::kPaneNotebook );
	Bind(
		wxEVT_AUINOTEBOOK_PAGE_CHANGED, []( wxAuiNotebookEvent &event ) { event.Skip(); }, VEditorId::kPaneNotebook );
	Bind( wxEVT_SIZE, &VEditorWnd::OnSize, this );
	Bind( wxEVT_MOVE, &VEditorWnd::OnMove, this );
	Bind( wxEVT_IDLE, &VEditorWnd::OnIdle, this );
	Bind( wxEVT_CLOSE_WINDOW, &VEditorWnd::OnClose, this );
	Bind( wxEVT_ACTIVATE, &VEditorWnd::OnActivate, this );
}

// The panes go with the notebook before the workers stop, and the workers are joined before
// the world's last reference goes. The bitmap table is emptied last: no toolkit object may
// outlive the toolkit.
VEditorWnd::~VEditorWnd() {
	hold.reset(); // its window is the frame's child
	SavePlacement();
	if ( wxAuiNotebook *pages = notebook.get() ) {
		pages->Destroy();
	}
	for ( PaneSlot &pane : panes ) {
		pane.isSaved = VDelegate<bool()>();
		pane.saveAll = VDelegate<void()>();
	}
	if ( world.IsValid() ) {
		world->SetMainWaker( VTask() );
		world->StopTaskProcessors();
		world.Release();
	}
	ClearEditorBitmaps();
}

void VEditorWnd::MakePanes() {
	const VEditorPaneMakers &makers = GetEditorPaneMakers();
	for ( int slot = 0; slot < EditorPane_Count; ++slot ) {
		if ( makers[slot] == nullptr ) {
			continue;
		}
		VEditorPane made = makers[slot]( *this, world, *notebook, notebook->GetClientSize() );
		panes[slot].window = made.window;
		panes[slot].isSaved = std::move( made.isSaved );
		panes[slot].saveAll = std::move( made.saveAll );
	}
	if ( notebook->GetPageCount() > 0 ) {
		notebook->SetSelection( 0 );
		notebook->GetPage( 0 )->SetFocus();
	}
}

// The store records defaults, so a missing key is written with its default here.
void VEditorWnd::RestorePlacement() {
	VSettings settings( VSettings::GetConfig() );
	if ( !settings.IsValid() ) {
		restored = GetRect();
		return;
	}
	const long y = settings.ReadLong( kKeyY, 0 );
	const long x = settings.ReadLong( kKeyX, 0 );
	const long height = settings.ReadLong( kKeyHeight, 720 );
	const long width = settings.ReadLong( kKeyWidth, 1280 );
	const bool maximize = settings.ReadBool( kKeyMaximize, false );
	// A placement larger than the screen (the default on a small one, or one stored on a larger
	// screen) would put the title bar's buttons and the right pane out of reach.
	const wxRect stored( static_cast<int>( x ), static_cast<int>( y ), static_cast<int>( width ), static_cast<int>( height ) );
	const wxRect placed = VFitIntoArea( stored, VWorkAreaFor( stored ) );
	Move( placed.GetPosition() );
	SetSize( placed.GetSize() );
	restored = placed;
	maximizing = maximize;
	Maximize( maximize );
}

// A maximised frame stores its restored placement: the toolkit reports the new size of a
// restored frame only once the window manager has answered, so the frame keeps the placement
// it had when it was last not maximised.
void VEditorWnd::SavePlacement() {
	VSettings settings( VSettings::GetConfig() );
	if ( !settings.IsValid() ) {
		return;
	}
	const bool maximized = IsMaximized();
	settings.Write( kKeyMaximize, maximized );
	wxRect rect( GetPosition(), GetSize() );
	if ( maximized ) {
		Maximize( false );
		rect = restored;
	}
	settings.Write( kKeyX, static_cast<long>( rect.x ) );
	settings.Write( kKeyY, static_cast<long>( rect.y ) );
	settings.Write( kKeyWidth, static_cast<long>( rect.width ) );
	settings.Write( kKeyHeight, static_cast<long>( rect.height ) );
}

// While the window manager changes the frame's state, the toolkit may report a frame whose
// client area has collapsed to a few pixels (its decorations alone), or, before a stored
// maximised state has arrived, the frame's first placement: no placement to come back to.
void VEditorWnd::NoteRestoredPlacement() {
	constexpr int kSmallestClient = 16;
	const wxSize client = GetClientSize();
	if ( maximizing && IsMaximized() ) {
		maximizing = false; // the stored maximised state has arrived
	}
	if ( !maximizing && !IsMaximized() && !IsIconized() && !IsFullScreen() && client.GetWidth() >= kSmallestClient &&
		 client.GetHeight() >= kSmallestClient ) {
		restored = wxRect( GetPosition(), GetSize() );
	}
}

// The window manager stacks the frame it activates over the panes floated out of its pages,
// transient though those are: a grid that the stored layout floated seemed gone behind the
// maximised frame after a restart. They come back in front of the frame whenever it is active.
void VEditorWnd::OnActivate( wxActivateEvent &event ) {
	event.Skip();
	if ( !event.GetActive() ) {
		return;
	}
	for ( wxWindow *window : wxTopLevelWindows ) {
		if ( dynamic_cast<wxAuiFloatingFrame *>( window ) != nullptr && window->IsShown() &&
			 wxGetTopLevelParent( window->GetParent() ) == this ) {
			StackOnTop( *window );
		}
	}
}

// The notebook keeps a one-pixel strip on its left and bottom. The toolkit's own size handling
// would stretch a frame's only child over the whole client area, so the event stops here.
void VEditorWnd::OnSize( wxSizeEvent & ) {
	NoteRestoredPlacement();
	if ( wxAuiNotebook *pages = notebook.get() ) {
		const wxSize client = GetClientSize();
		pages->SetSize( 1, 0, client.GetWidth(), client.GetHeight() - 1 );
	}
}

void VEditorWnd::OnMove( wxMoveEvent &event ) {
	NoteRestoredPlacement();
	event.Skip();
}

// The idle step's hooks into the world point at the step's own objects, and its hold stands
// over a disabled frame: however the step is left, also by an exception from a task or a handler
// (the loop goes on after one), the hooks go with it; left by an exception, the hold ends whole
// (window gone, frame enabled, keyboard back) and the next step may run.
class VEditorWnd::IdleStepEnd {
public:
	explicit IdleStepEnd( VEditorWnd &frame ) : frame( frame ) { frame.inIdle = true; }
	~IdleStepEnd() {
		if ( world.IsValid() ) {
			world->SetMainTaskProgress( VTaskMan::Progress() );
			world->SetDeliveryProgress( VTaskMan::Progress() );
		}
		if ( !finished ) {
			frame.hold.reset();
		}
		frame.inIdle = false;
	}
	IdleStepEnd( const IdleStepEnd & ) = delete;
	IdleStepEnd &operator=( const IdleStepEnd & ) = delete;

	void Hooks( const VStrongRef<VWorld> &hooked ) { world = hooked; }
	void Finished() { finished = true; }

private:
	VEditorWnd &frame;
	VStrongRef<VWorld> world;
	bool finished = false;
};

// One pass of the editor's main loop. More idle events are asked for only while there is
// work (a worker task ran here, or the world changed) or the eat-CPU option is on; otherwise
// what a worker queues in the world, or the editor timer, wakes the loop. A completion's message box runs a nested loop whose idle events must not re-enter the
// step. A pass with a backlog of events or main tasks (a big map's objects announcing
// themselves and registering with the view, a layer's removal) holds the loop for seconds: it
// shows the busy cursor meanwhile, and a progress window once the hold has lasted a second.
void VEditorWnd::OnIdle( wxIdleEvent &event ) {
	event.Skip();
	if ( inIdle ) {
		return;
	}
	IdleStepEnd end( *this );
	VelmorCoreApp *app = App();
	bool more = app != nullptr && app->GetEatCpu();
	if ( world.IsValid() ) {
		const VStrongRef<VWorld> running = world;
		std::optional<wxBusyCursor> busy;
		if ( running->GetQueuedEventCount() >= kBusyEventBacklog || running->GetMainTaskCount() >= kBusyEventBacklog ) {
			busy.emplace();
		}
		// The hold counts from the step's start. Its first part is the main tasks (a big map's
		// objects registering with the view), the second the world's events; the main tasks'
		// count knows the events waiting behind them.
		if ( !hold ) {
			hold = std::make_unique<VHoldProgress>( "Updating map objects", this );
		}
		VHoldProgress *progress = hold.get();
		end.Hooks( running );
		running->SetMainTaskProgress( VTaskMan::Progress(
			[progress, &running]( uint64_t done, uint64_t total ) { progress->Step( done, total + running->GetQueuedEventCount() ); } ) );
		running->RunMainTasks();
		running->SetMainTaskProgress( VTaskMan::Progress() );
		progress->EndPart();
		if ( !running->IsCreated() ) {
			more = running->RunWorkerTask() || more;
		}
		running->SetDeliveryProgress(
			VTaskMan::Progress( [progress]( uint64_t done, uint64_t total ) { progress->Step( done, total ); } ) );
		more = running->Update() || more;
		running->SetDeliveryProgress( VTaskMan::Progress() );
		progress->EndPart();
		// A backlog left for the next steps is the same work to the user: its window stays, and
		// the next step comes at once.
		if ( running->GetQueuedEventCount() < VTaskMan::kProgressEvery && running->GetMainTaskCount() < VTaskMan::kProgressEvery ) {
			hold.reset();
		} else {
			more = true;
		}
	}
	end.Finished();
	if ( more ) {
		event.RequestMore();
	}
}

bool VEditorWnd::IsPaneSaved( const PaneSlot &pane ) const {
	if ( pane.window.get() == nullptr || !pane.isSaved.IsSet() ) {
		return true;
	}
	return pane.isSaved();
}

bool VEditorWnd::IsEverythingSaved() {
	bool saved = true;
	for ( const PaneSlot &pane : panes ) {
		saved = IsPaneSaved( pane ) && saved;
	}
	return saved;
}

// After "Yes" every pane is asked again: a save that failed keeps the editor open, so work is
// never dropped silently.
void VEditorWnd::OnClose( wxCloseEvent &event ) {
	if ( !event.CanVeto() ) {
		Destroy();
		return;
	}
	bool unsaved[EditorPane_Count] = {};
	bool saved = true;
	for ( int slot = 0; slot < EditorPane_Count; ++slot ) {
		unsaved[slot] = !IsPaneSaved( panes[slot] );
		saved = saved && !unsaved[slot];
	}
	if ( saved ) {
		Destroy();
		return;
	}
	const int answer = VMessageBox( "You have unsaved changes. Do you want to save and exit?", "", wxYES_NO | wxCANCEL, nullptr );
	switch ( answer ) {
	case wxYES: {
		VSaveFailureGathering failures;
		for ( int slot = 0; slot < EditorPane_Count; ++slot ) {
			if ( unsaved[slot] && !IsPaneSaved( panes[slot] ) && panes[slot].saveAll.IsSet() ) {
				panes[slot].saveAll();
			}
		}
		if ( !IsEverythingSaved() ) {
			VLOG( 3, "Some changes could not be saved." );
			// each failure has its line already; the box names them all
			wxString text = "Some changes could not be saved. The editor stays open.";
			for ( const VString &failure : failures.GetTexts() ) {
				text += "\n" + ToWxString( failure ) + ".";
			}
			VMessageBox( text, "Message", kFailureBoxStyle, nullptr );
			event.Veto();
			return;
		}
		Destroy();
		break;
	}
	case wxNO:
		Destroy();
		break;
	case wxCANCEL:
		event.Veto();
		break;
	default:
		break;
	}
}

wxFrame *MakeEditorFrame( const wxString &title, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics ) {
	return new VEditorWnd( title, std::move( renderer ), std::move( physics ) );
}

} // namespace VGE
