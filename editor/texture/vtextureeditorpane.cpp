/*
 * Builds a notebook page from three docked panes, a toolbar, a thumbnail browser and a tree, and
 * keeps the wiring between them. The constructor creates the child windows, registers them with
 * the docking manager, loads the stored layout and then binds the handlers; the destructor undoes
 * this in reverse. A selection event from the tree leads to the browser being updated, and the
 * "View" menu toggles the tree pane. The children are held by weak references, which read null
 * once a window is destroyed.
 */
#include "editor/texture/vtextureeditorpane.h"

#include <cstring>

#include "app/vmodalseam.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vpanelayout.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "editor/views/vtexturebrowserwnd.h"

namespace VGE {
namespace {

// clang-format off
const char					kMenuToolBarPane[] = "menuToolBar";
// Panes are identified by these names: the tree's handlers look theirs up with GetPane, and a
// wxAUI layout string matches panes by name.
const char					kBrowserPane[] = "textureBrowserWnd";
const char					kTreePane[] = "textureBrowserTree";
// clang-format on

// The "View" tool shows only its label: its bitmap is fully transparent.
wxBitmap BlankToolBitmap() {
	wxImage image( 16, 16 );
	image.InitAlpha();
	// The alpha plane has one byte per pixel, so 16 * 16 = 256 bytes are set to 0, fully
	// transparent.
	memset( image.GetAlpha(), 0, 16 * 16 );
	return wxBitmap( image );
}

} // namespace

VTextureEditorPane::VTextureEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size )
	: wxWindow( &notebook, wxID_ANY, wxPoint( 0, 0 ), size, 0, "panel" ), VEditorSubWnd( frame, world ) {
	manager.SetManagedWindow( this );
	MarkKeyboardPane( manager );
	manager.SetFlags( wxAUI_MGR_DEFAULT );

	menuToolBar = new wxAuiToolBar( this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT );
	menuToolBar->AddTool( VEditorId::kTextureViewTool, "View", BlankToolBitmap(), "View" );
	menuToolBar->SetToolDropDown( VEditorId::kTextureViewTool, true );
	menuToolBar->Realize();

	browser = new VTextureBrowserWnd( frame, world, this );
	tree = new VTextureBrowserTreeWnd( frame, world, this, VEditorId::kTextureTree );

	notebook.AddPage( this, "Texture Editor", true );

	if ( menuToolBar ) {
		manager.AddPane( menuToolBar.get(), wxAuiPaneInfo()
												.Name( kMenuToolBarPane )
												.Caption( "Menu" )
												.CloseButton( false )
												.ToolbarPane()
												.Top()
												.Layer( 10 )
												.Position( 0 )
												.Floatable( true ) );
	}
	if ( browser ) {
		manager.AddPane(
			browser.get(), wxAuiPaneInfo().Name( kBrowserPane ).CloseButton( false ).CaptionVisible( false ).Center().Layer( 0 ) );
	}
	if ( tree ) {
		// Closing the pane only hides the tree, because DestroyOnClose is false, so the "View"
		// menu can show it again.
		manager.AddPane( tree.get(), wxAuiPaneInfo()
										 .Name( kTreePane )
										 .Caption( "Texture objects" )
										 .CloseButton( true )
										 .DestroyOnClose( false )
										 .CaptionVisible( true )
										 .MinSize( 250, 300 )
										 .Right()
										 .Layer( 1 ) );
	}
	manager.Update();

	// The panes must be registered by now, since a wxAUI layout applies only to panes the manager
	// already knows.
	LoadPanePerspective( manager, kPerspectiveKey );

	Bind( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &VTextureEditorPane::OnToolDropDown, this, VEditorId::kTextureViewTool );
	// wxAUI reports a click on a tool as a menu command carrying the tool's id.
	Bind( wxEVT_MENU, &VTextureEditorPane::OnToolClick, this, VEditorId::kTextureViewTool );
	Bind( wxEVT_MENU, &VTextureEditorPane::OnViewTexturesTree, this, VEditorId::kTextureViewTexturesTree );
	Bind( wxEVT_UPDATE_UI, &VTextureEditorPane::OnUpdateViewTexturesTree, this, VEditorId::kTextureViewTexturesTree );
	Bind( wxEVT_TEXTUREBROWSER_SEL_CHANGED, &VTextureEditorPane::OnTreeSelChanged, this, VEditorId::kTextureTree );
}

VTextureEditorPane::~VTextureEditorPane() {
	// The layout is saved first, while the panes are still attached and can be described.
	SavePanePerspective( manager, kPerspectiveKey );
	for ( wxWindow *window : { static_cast<wxWindow *>( tree.get() ), static_cast<wxWindow *>( browser.get() ),
			  static_cast<wxWindow *>( menuToolBar.get() ) } ) {
		if ( window != nullptr ) {
			manager.DetachPane( window );
			window->Destroy();
		}
	}
	// The manager must let go of this window here, as it is a member and is gone before the
	// wxWindow base is destroyed.
	manager.UnInit();
	tree.Release();
	browser.Release();
	menuToolBar.Release();
}

VEditorPane VTextureEditorPane::Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size ) {
	VEditorPane pane;
	pane.window = new VTextureEditorPane( wxWeakRef<VEditorWnd>( &frame ), std::move( world ), notebook, size );
	return pane;
}

wxMenu *VTextureEditorPane::MakeViewMenu() const {
	wxMenu *menu = new wxMenu;
	menu->AppendCheckItem( VEditorId::kTextureViewTexturesTree, "View &Textures Tree" );
	return menu;
}

void VTextureEditorPane::OnToolDropDown( wxAuiToolBarEvent &event ) {
	// Skipping a click outside the arrow lets the toolbar go on to its normal click, which ends in
	// OnToolClick.
	if ( !event.IsDropDownClicked() || !menuToolBar ) {
		event.Skip();
		return;
	}
	wxAuiToolBar *bar = menuToolBar.get();
	bar->SetToolSticky( event.GetId(), true );
	const wxRect rect = bar->GetToolRect( event.GetId() );
	// The tool's rectangle is in toolbar coordinates and the menu needs this window's, hence the
	// trip through the screen. With y = 2 and height = 22 the menu opens at row 23, the tool's
	// last.
	const wxPoint corner = ScreenToClient( bar->ClientToScreen( wxPoint( rect.x, rect.y + rect.height - 1 ) ) );
	const std::unique_ptr<wxMenu> menu( MakeViewMenu() );
	VPopupMenu( *this, *menu, corner );
	// The reference is tested again because the toolbar may have been destroyed while the menu was
	// up.
	if ( menuToolBar ) {
		menuToolBar->SetToolSticky( event.GetId(), false );
	}
}

void VTextureEditorPane::OnToolClick( wxCommandEvent & ) {
	const std::unique_ptr<wxMenu> menu( MakeViewMenu() );
	VPopupMenu( *this, *menu );
}

void VTextureEditorPane::OnViewTexturesTree( wxCommandEvent & ) {
	wxAuiPaneInfo &pane = manager.GetPane( kTreePane );
	// GetPane returns an invalid entry for an unknown name, and Show only changes the entry until
	// Update lays the panes out.
	if ( pane.IsOk() ) {
		pane.Show( !pane.IsShown() );
		manager.Update();
	}
}

void VTextureEditorPane::OnUpdateViewTexturesTree( wxUpdateUIEvent &event ) {
	const wxAuiPaneInfo &pane = manager.GetPane( kTreePane );
	event.Check( pane.IsOk() && pane.IsShown() );
}

void VTextureEditorPane::OnTreeSelChanged( wxCommandEvent & ) {
	ShowTreeSelection( tree.get(), browser.get() );
}

} // namespace VGE
