#include "editor/shell/vpanelayout.h"

#include <wx/image.h>

#include "app/vsettings.h"
#include "vcore/logs/vlog.h"

namespace VGE {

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
