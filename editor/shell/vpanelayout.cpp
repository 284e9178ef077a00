#include "editor/shell/vpanelayout.h"

#include <memory>
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/dockart.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "app/vsettings.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

bool HoldsKeyboard( const wxAuiPaneInfo &pane ) {
	wxWindow *focus = wxWindow::FindFocus();
	return focus != nullptr && pane.window != nullptr && ( focus == pane.window || pane.window->IsDescendant( focus ) );
}

// Which pane holds the keyboard is asked as its frame is drawn, so the mark cannot go stale.
class KeyboardPaneArt : public wxAuiDefaultDockArt {
public:
	void DrawCaption( wxDC &dc, wxWindow *window, const wxString &text, const wxRect &rect, wxAuiPaneInfo &pane ) override {
		wxAuiPaneInfo shown = pane;
		shown.SetFlag( wxAuiPaneInfo::optionActive, HoldsKeyboard( pane ) );
		wxAuiDefaultDockArt::DrawCaption( dc, window, text, rect, shown );
	}
	void DrawBorder( wxDC &dc, wxWindow *window, const wxRect &rect, wxAuiPaneInfo &pane ) override {
		if ( !HoldsKeyboard( pane ) ) {
			wxAuiDefaultDockArt::DrawBorder( dc, window, rect, pane );
			return;
		}
		const wxColour border = GetColour( wxAUI_DOCKART_BORDER_COLOUR );
		SetColour( wxAUI_DOCKART_BORDER_COLOUR, GetColour( wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR ) );
		wxAuiDefaultDockArt::DrawBorder( dc, window, rect, pane );
		SetColour( wxAUI_DOCKART_BORDER_COLOUR, border );
	}
};

// Only the frames around the docked panes are drawn again: the panes themselves (a 3D view of a
// big map among them) are left as they are.
void RedrawPaneFrames( wxAuiManager &manager ) {
	wxWindow *managed = manager.GetManagedWindow();
	wxAuiDockArt *art = manager.GetArtProvider();
	if ( managed == nullptr || art == nullptr ) {
		return;
	}
	const int border = art->GetMetric( wxAUI_DOCKART_PANE_BORDER_SIZE );
	const wxAuiPaneInfoArray &panes = manager.GetAllPanes();
	for ( size_t i = 0; i < panes.GetCount(); ++i ) {
		const wxAuiPaneInfo &pane = panes.Item( i );
		if ( pane.window == nullptr || !pane.IsShown() || pane.IsFloating() || pane.IsToolbar() ) {
			continue;
		}
		const wxRect inner = pane.window->GetRect();
		const int top = border + ( pane.HasCaption() ? art->GetMetric( wxAUI_DOCKART_CAPTION_SIZE ) : 0 );
		managed->RefreshRect( wxRect( inner.x - border, inner.y - top, inner.width + 2 * border, top ), false );
		managed->RefreshRect( wxRect( inner.x - border, inner.GetBottom() + 1, inner.width + 2 * border, border ), false );
		managed->RefreshRect( wxRect( inner.x - border, inner.y, border, inner.height ), false );
		managed->RefreshRect( wxRect( inner.GetRight() + 1, inner.y, border, inner.height ), false );
	}
}

} // namespace

// Every change of the keyboard's place in the frame (into another pane, to the page tabs, to
// another page) redraws the frames: it is seen as the focus comes (a child's focus climbs to the
// frame) and, for a focus that comes without telling the frame, at the frame's next idle time.
// The manager is looked up afresh, so a page that has gone takes nothing with it.
void MarkKeyboardPane( wxAuiManager &manager ) {
	wxWindow *managed = manager.GetManagedWindow();
	wxWindow *top = managed != nullptr ? wxGetTopLevelParent( managed ) : nullptr;
	if ( top == nullptr ) {
		return;
	}
	manager.SetArtProvider( new KeyboardPaneArt() );
	const wxWeakRef<wxWindow> page( managed );
	const auto redraw = [page] {
		if ( wxWindow *window = page.get() ) {
			if ( wxAuiManager *live = wxAuiManager::GetManager( window ) ) {
				RedrawPaneFrames( *live );
			}
		}
	};
	top->Bind( wxEVT_CHILD_FOCUS, [redraw]( wxChildFocusEvent &event ) {
		event.Skip();
		redraw();
	} );
	auto drawnFor = std::make_shared<wxWeakRef<wxWindow>>();
	top->Bind( wxEVT_IDLE, [redraw, drawnFor]( wxIdleEvent &event ) {
		event.Skip();
		wxWindow *focus = wxWindow::FindFocus();
		if ( drawnFor->get() != focus ) {
			*drawnFor = focus;
			redraw();
		}
	} );
}

wxBitmap LabelOnlyToolBitmap() {
	wxImage image( 1, 1 );
	image.InitAlpha();
	image.SetAlpha( 0, 0, 0 );
	return wxBitmap( image );
}

// The toolkit takes any text that starts with its version tag and hides every pane the text
// does not name: a stored layout is used only when it places each of the pane's windows.
static bool DescribesEveryPane( wxAuiManager &manager, const wxString &perspective ) {
	if ( !perspective.StartsWith( "layout2|" ) ) {
		return false;
	}
	const wxAuiPaneInfoArray &panes = manager.GetAllPanes();
	for ( size_t i = 0; i < panes.GetCount(); ++i ) {
		if ( !perspective.Contains( "|name=" + panes[i].name + ";" ) ) {
			return false;
		}
	}
	return true;
}

void LoadPanePerspective( wxAuiManager &manager, const char *key ) {
	VSettings settings( VSettings::GetConfig() );
	if ( !settings.IsValid() ) {
		return;
	}
	const wxString perspective = settings.ReadString( key, wxString() );
	if ( perspective.empty() ) {
		return;
	}
	if ( !DescribesEveryPane( manager, perspective ) || !manager.LoadPerspective( perspective, true ) ) {
		VLOG( 3, "The stored layout %S is not one of this pane: the default layout stays.", key );
	}
}

void SavePanePerspective( wxAuiManager &manager, const char *key ) {
	VSettings settings( VSettings::GetConfig() );
	if ( settings.IsValid() ) {
		settings.Write( key, manager.SavePerspective() );
	}
}

void ShowDropDownMenu( wxWindow &pane, wxAuiToolBarEvent &event, const std::function<void( const wxPoint &, int )> &show ) {
	wxAuiToolBar *bar = dynamic_cast<wxAuiToolBar *>( event.GetEventObject() );
	if ( bar == nullptr ) {
		return;
	}
	const bool arrow = event.IsDropDownClicked();
	if ( arrow ) {
		bar->SetToolSticky( event.GetId(), true );
	}
	const wxRect rect = event.GetItemRect();
	show( pane.ScreenToClient( bar->ClientToScreen( wxPoint( rect.x, rect.y + rect.height - 1 ) ) ), event.GetId() );
	if ( arrow ) {
		bar->SetToolSticky( event.GetId(), false );
	}
}

wxAuiPaneInfo SidePaneInfo( const char *name, const char *caption, const wxSize &minimum ) {
	return wxAuiPaneInfo()
		.Name( name )
		.Caption( caption )
		.Layer( 1 )
		.MinSize( minimum )
		.CaptionVisible( true )
		.CloseButton( true )
		.Dockable( true )
		.Floatable( true )
		.Movable( true )
		.Resizable( true )
		.DestroyOnClose( false );
}

wxAuiPaneInfo ToolBarPaneInfo( const char *name, const char *caption, int layer, int position ) {
	return wxAuiPaneInfo()
		.Name( name )
		.Caption( caption )
		.ToolbarPane()
		.Top()
		.Layer( layer )
		.Position( position )
		.Gripper( true )
		.CaptionVisible( false )
		.CloseButton( true )
		.Resizable( false )
		.Dockable( true )
		.Floatable( true )
		.Movable( true )
		.DestroyOnClose( false );
}

void ToggleDockedPane( wxAuiManager &manager, const char *name ) {
	wxAuiPaneInfo &pane = manager.GetPane( name );
	if ( pane.IsOk() ) {
		pane.Show( !pane.IsShown() );
		manager.Update();
	}
}

bool IsDockedPaneShown( wxAuiManager &manager, const char *name ) {
	const wxAuiPaneInfo &pane = manager.GetPane( name );
	return pane.IsOk() && pane.IsShown();
}

} // namespace VGE
