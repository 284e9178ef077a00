#include "app/vclientwnd.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/accel.h>
#include <wx/display.h>
#include <wx/log.h>

#include "app/velmorcoreapp.h"
#include "app/vmodalseam.h"
#include "app/vprogramicon.h"
#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "engine/scene/vworldmap.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// clang-format off
constexpr long				kFrameStyle = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN;
// clang-format on

std::span<const VModuleEntry> moduleTable = GetModuleTable();
// clang-format off
VDisplays *					displaysInUse = nullptr;
// clang-format on

// The names are quoted: the lookup is exact, so "demo" is not "Demo".
wxString NoSuchModuleText( std::span<const VModuleEntry> table, const VString &name ) {
	wxString names;
	for ( size_t i = 0; i < table.size(); ++i ) {
		if ( i > 0 ) {
			names += i + 1 == table.size() ? " and " : ", ";
		}
		names += wxString::Format( "\"%s\"", table[i].name );
	}
	if ( table.empty() ) {
		return wxString::Format( "There is no game module \"%s\": the program has none.", ToWxString( name ) );
	}
	return wxString::Format( "There is no game module \"%s\". The game modules are %s.", ToWxString( name ), names );
}

// A windowed frame opens in the middle of the screen's free area along each side where it fits,
// and at that side's start where it does not (as large as the screen or larger), so that its
// title bar and the top left of its view are always on the screen.
wxPoint PlaceOnScreen( const wxSize &frame, const wxRect &area ) {
	const auto start = []( int origin, int room, int length ) { return origin + std::max( 0, ( room - length ) / 2 ); };
	return wxPoint( start( area.x, area.width, frame.x ), start( area.y, area.height, frame.y ) );
}

// The toolkit moves a frame only to a place other than the one it believes the frame holds, and
// a frame the window manager has not placed yet it believes at (0, 0): a frame as large as the
// screen was never moved there, and openbox left it where it had centred the tiny window GTK
// maps first, three quarters off the screen. The move goes to GTK itself.
void MoveFrame( wxTopLevelWindow &frame, const wxPoint &at ) {
	gtk_window_move( GTK_WINDOW( frame.GetHandle() ), at.x, at.y );
}

VString RootDirectory() {
	const VelmorCoreApp *app = dynamic_cast<VelmorCoreApp *>( wxTheApp );
	return app != nullptr ? app->GetRootDirectory() : VString();
}

} // namespace

void VClientWnd::SetModuleTable( std::span<const VModuleEntry> table ) {
	moduleTable = table;
}

void VClientWnd::SetDisplays( VDisplays *displays ) {
	displaysInUse = displays;
}

VClientWnd::VClientWnd( wxString title, VString moduleName, bool fullScreen, wxString mapPath, VStrongRef<VRenderer> renderer,
	VStrongRef<VPhysicsInterface> physics )
	: wxFrame( nullptr, wxID_ANY, title, wxDefaultPosition, wxSize( 1280, 720 ), kFrameStyle, "frame" ), VSpecialTracked<VClientWnd>(
																											 this ) {
	Bind( wxEVT_SIZE, &VClientWnd::OnSize, this );
	Bind( wxEVT_IDLE, &VClientWnd::OnIdle, this );
	Bind( wxEVT_MENU, &VClientWnd::OnExitCommand, this, kExitCommand );
	Bind( wxEVT_CLOSE_WINDOW, &VClientWnd::OnClose, this );

	const VString root = RootDirectory();
	SetProgramIcon( *this, root );
	wxSetCursor( wxCursor( wxCURSOR_ARROW ) );
	wxAcceleratorEntry exitKey( wxACCEL_ALT, WXK_F4, kExitCommand );
	SetAcceleratorTable( wxAcceleratorTable( 1, &exitKey ) );

	wxSize viewSize = GetClientSize();
	bool windowed = false;
	VSettings settings( VSettings::GetConfig() );
	if ( settings.IsValid() ) {
		const bool fullScreenKey = settings.ReadBool( VSettingKey::kFullScreen, false );
		VDisplayModeRequest request;
		request.adapterName = settings.ReadString( VSettingKey::kAdapterName, wxString() );
		request.width = static_cast<int>( settings.ReadLong( VSettingKey::kScreenWidth, VSettingKey::kDefaultScreenWidth ) );
		request.height = static_cast<int>( settings.ReadLong( VSettingKey::kScreenHeight, VSettingKey::kDefaultScreenHeight ) );
		request.depth = static_cast<int>( settings.ReadLong( VSettingKey::kScreenDepth, VSettingKey::kDefaultScreenDepth ) );
		request.refresh = static_cast<int>( settings.ReadLong( VSettingKey::kScreenRefresh, VSettingKey::kDefaultScreenRefresh ) );
		if ( fullScreenKey || fullScreen ) {
			VDisplays &displays = displaysInUse != nullptr ? *displaysInUse : GetToolkitDisplays();
			if ( !SwitchDisplayMode( displays, display, request ) ) {
				VLOG( 3, "Failed to switch to full screen resolution %d:%d:%dx%d on adapter %s.", request.width, request.height,
					request.depth, request.refresh, FromWxString( request.adapterName ) );
				Fail( "Failed to change full screen resolution.\nPlease use the configuration utility and specify a resolution "
					  "that is supported by your pc." );
				return;
			}
			ShowFullScreen( true, wxFULLSCREEN_ALL );
			// A full-screen frame has no decoration: its size is its client size. The toolkit
			// would take the window manager's title bar and border off a frame size, and a frame
			// that cannot be resized keeps that smaller size as its fixed size, which the window
			// manager honours even in full screen.
			SetClientSize( request.width, request.height );
		} else {
			SetSize( request.width, request.height );
		}
		viewSize = wxSize( request.width, request.height );
		windowed = !fullScreenKey && !fullScreen;
	}
	// The frame opens on the screen, not partly off it where a window manager may put it. It is
	// placed once shown: when the window manager reports its frame extents, the toolkit maps the
	// frame later, at the position it was created at, and a position set before is lost.
	if ( windowed ) {
		windowedSize = GetSize();
		awaitingShow = true;
		Bind( wxEVT_SHOW, &VClientWnd::OnShow, this );
	}
	Show();
	Update();

	world.Reset( new ( std::nothrow ) VWorld( root, std::move( renderer ), std::move( physics ) ) );
	if ( !world.IsValid() ) {
		VLOG( 3, "Failed to create world." );
		Destroy();
		return;
	}
	world->CreateTaskProcessors();
	const VString mapKey = FromWxString( mapPath.empty() ? wxString( kDefaultMapPath ) : mapPath );

	// The callback reaches the frame only while it lives.
	const VSpecialTrackedRef<VClientWnd> self = GetRef();
	VEventConnector::Connect(
		VStrongRef<VEventHandler>( world ), EventId_WorldMapLoaded, VEventCallback( [self]( VStrongRef<VEventData> data ) {
			if ( VClientWnd *frame = self.GetIfAlive() ) {
				frame->WorldMap_OnLoad( std::move( data ) );
			}
		} ) );

	if ( IsMapPathMisread( mapKey ) ) {
		const wxString text = MapLoadFailureText( root, mapKey );
		VLOG( 3, "%s", FromWxString( text ) );
		FailOnceShown( text );
		return;
	}

	// A mistyped name would leave a frame that draws nothing and answers no key: the user is told
	// which modules there are, and the frame goes when the box is answered.
	moduleCreate = FindModule( moduleTable, moduleName );
	if ( moduleCreate == nullptr ) {
		const wxString text = NoSuchModuleText( moduleTable, moduleName );
		VLOG( 3, "%s", FromWxString( text ) );
		FailOnceShown( text );
		return;
	}
	module.Reset( moduleCreate( VWeakRef<VWorld>( world ) ) );
	if ( module.IsValid() ) {
		module->Start();
	}

	ClientViewWnd *made = new ( std::nothrow ) ClientViewWnd( this, world );
	view = made;
	if ( made == nullptr ) {
		VLOG( 3, "Failed to create rendering surface." );
		Fail( "Failed to create rendering surface." );
		return;
	}
	made->SetSize( viewSize );
	if ( module.IsValid() ) {
		module->AttachView( made->GetRenderingContext() );
		module->LoadMap( mapKey );
	}
}

VClientWnd::~VClientWnd() {
	Shutdown();
	module.Release();
	view = nullptr;
	world.Release();
	RestoreDisplayMode( display );
	DisconnectAll();
	ClearConnections();
}

void VClientWnd::Fail( const wxString &message ) {
	VMessageBox( message, "Message", kFailureBoxStyle, this );
	Destroy();
}

// A box raised while the window manager has not yet mapped the frame would go where the frame
// was not yet, and the frame would then cover it: the box waits until the frame is on screen
// and placed, and comes from the event loop.
void VClientWnd::FailOnceShown( const wxString &message ) {
	if ( awaitingShow ) {
		failureOnceShown = message;
		return;
	}
	CallAfter( [this, message] { Fail( message ); } );
}

// The toolkit may report the size the frame was created at until the window manager has sized
// it, so the frame is placed at the size it was asked for.
void VClientWnd::OnShow( wxShowEvent &event ) {
	event.Skip();
	if ( event.IsShown() ) {
		Unbind( wxEVT_SHOW, &VClientWnd::OnShow, this );
		const wxDisplay screen( this );
		MoveFrame( *this, PlaceOnScreen( windowedSize, screen.GetClientArea() ) );
		awaitingShow = false;
		if ( !failureOnceShown.empty() ) {
			FailOnceShown( failureOnceShown );
		}
	}
}

void VClientWnd::OnSize( wxSizeEvent & ) {
	if ( ClientViewWnd *window = view.get() ) {
		window->SetSize( GetClientSize() );
	}
}

// One pass of the main loop. A message box opened inside the world's update (a failed load)
// runs a nested event loop whose idle events must not update the world again.
void VClientWnd::OnIdle( wxIdleEvent &event ) {
	if ( inIdle ) {
		return;
	}
	inIdle = true;
	if ( world.IsValid() ) {
		const VStrongRef<VWorld> running = world;
		running->RunMainTasks();
		if ( !running->IsCreated() ) {
			running->RunWorkerTask();
		}
		running->Update();
	}
	if ( module.IsValid() ) {
		const VStrongRef<VModInterface> stepping = module;
		if ( !stepping->Update() ) {
			Close( true );
		}
	}
	inIdle = false;
	event.RequestMore( true );
}

void VClientWnd::OnExitCommand( wxCommandEvent & ) {
	Close( true );
}

void VClientWnd::OnClose( wxCloseEvent &event ) {
	Shutdown();
	event.Skip();
}

// The workers are joined before the world's last reference goes, and the view hands its
// context back while the world and its renderer still live.
void VClientWnd::Shutdown() {
	if ( module.IsValid() ) {
		module->Stop();
		module.Release();
	}
	moduleCreate = nullptr;
	if ( ClientViewWnd *window = view.get() ) {
		window->Destroy();
		view = nullptr;
	}
	if ( world.IsValid() ) {
		world->StopTaskProcessors();
		world.Release();
	}
	RestoreDisplayMode( display );
}

// A load that ends without a usable map ends the client. The world's registry announces a map
// whose file was missing, cut short or foreign like any other, flagged as failed, and a path it
// refused with no map.
void VClientWnd::WorldMap_OnLoad( VStrongRef<VEventData> data ) {
	const VEvent_WorldLoad<VWorldMap> *loaded = dynamic_cast<const VEvent_WorldLoad<VWorldMap> *>( data.Get() );
	if ( loaded == nullptr ) {
		return;
	}
	const VStrongRef<VWorldMap> &map = loaded->GetMap();
	if ( map.IsValid() && !map->HasLoadFailed() ) {
		return;
	}
	const wxString text = MapLoadFailureText( world.IsValid() ? world->GetRootDirectory() : RootDirectory(), loaded->GetKey() );
	VLOG( 3, "%s", FromWxString( text ) );
	// a refused path is answered in the first update, possibly before the frame is on screen
	if ( awaitingShow ) {
		FailOnceShown( text );
		return;
	}
	Fail( text );
}

wxFrame *MakeClientFrame( const wxString &title, const VString &moduleName, bool fullScreen, const wxString &mapPath,
	VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics ) {
	return new VClientWnd( title, moduleName, fullScreen, mapPath, std::move( renderer ), std::move( physics ) );
}

} // namespace VGE
