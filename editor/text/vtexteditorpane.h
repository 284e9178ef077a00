#pragma once
// What the tabbed text-editor pages (shaders, scripts) share: a docking layout kept in the
// settings store, a menu tool bar of drop-down tools, a notebook of text tabs and a resource
// tree beside it; the frame's close prompt (IsSaved, SaveAll) over the tabs; the tool menus,
// the View menu's tree toggle and the tab close question.
//
// Tab is the page's text tab (a VStcEditor with IsUnsaved and Save). A page builds its windows
// in its constructor, hands them to the base through the members below and calls FinishLayout.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "app/vmodalseam.h"
#include "editor/shell/veditorsubwnd.h"
#include "editor/shell/vpanelayout.h"
#include "editor/text/vstceditor.h"

namespace VGE {

// clang-format off
template <typename Tab>
class VTextEditorPane : public wxWindow, public VEditorSubWnd {
public:
	virtual wxMenu *		BuildToolMenu( int toolId ) = 0;   // built afresh each time a menu opens
	void					ShowToolMenu( const wxPoint &point, int toolId );

	Tab *					GetActiveTab() const;
	wxAuiManager &			GetLayout() { return manager; }
	wxAuiToolBar *			GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiNotebook *			GetNotebook() const { return tabNotebook.get(); }

	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					OnViewTree( wxCommandEvent &event );
	void					OnUpdateViewTree( wxUpdateUIEvent &event );
	void					OnUpdateActiveTabTool( wxUpdateUIEvent &event );
	void					OnNotebookPageClose( wxAuiNotebookEvent &event );   // asks before unsaved text goes

protected:
	// The style of the notebook that holds the text tabs.
	static constexpr long	kTabNotebookStyle = wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
												wxAUI_NB_MIDDLE_CLICK_CLOSE;

							VTextEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxPoint &position,
											 const wxSize &size, const char *layoutKey, const char *treePaneName );
							~VTextEditorPane() override;   // layout saved, child windows destroyed

	void					FinishLayout();         // applies the docked panes, then the stored layout
	// The close prompt's answers over the tabs; each page checks its world first, so that the
	// record of a missing world names the page. Without a notebook there is no tab, so nothing
	// unsaved can be lost.
	bool					TabsSaved() const;      // false while a tab has unsaved text
	void					SaveTabs();             // every tab with unsaved text, in page order
	Tab *					TabAt( size_t page ) const;

	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<wxAuiToolBar>	tabToolBar;
	wxWeakRef<wxAuiNotebook> tabNotebook;
	wxWeakRef<wxWindow>		treeWindow;

private:
	const char *			layoutKey;
	const char *			treePaneName;
};
// clang-format on

template <typename Tab>
VTextEditorPane<Tab>::VTextEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent,
	const wxPoint &position, const wxSize &size, const char *layoutKey, const char *treePaneName )
	: wxWindow( parent, wxID_ANY, position, size, 0, "panel" ), VEditorSubWnd( frame, world ), layoutKey( layoutKey ),
	  treePaneName( treePaneName ) {
	manager.SetManagedWindow( this );
}

template <typename Tab>
VTextEditorPane<Tab>::~VTextEditorPane() {
	SavePanePerspective( manager, layoutKey );
	for ( wxWindow *window :
		std::initializer_list<wxWindow *>{ treeWindow.get(), tabNotebook.get(), tabToolBar.get(), menuToolBar.get() } ) {
		if ( window != nullptr ) {
			window->Destroy();
		}
	}
	manager.UnInit();
}

template <typename Tab>
void VTextEditorPane<Tab>::FinishLayout() {
	manager.Update();
	LoadPanePerspective( manager, layoutKey );
}

template <typename Tab>
bool VTextEditorPane<Tab>::TabsSaved() const {
	for ( size_t page = 0; tabNotebook.get() != nullptr && page < tabNotebook->GetPageCount(); ++page ) {
		if ( Tab *tab = TabAt( page ); tab != nullptr && tab->IsUnsaved() ) {
			return false;
		}
	}
	return true;
}

template <typename Tab>
void VTextEditorPane<Tab>::SaveTabs() {
	for ( size_t page = 0; tabNotebook.get() != nullptr && page < tabNotebook->GetPageCount(); ++page ) {
		if ( Tab *tab = TabAt( page ); tab != nullptr && tab->IsUnsaved() ) {
			tab->Save();
		}
	}
}

template <typename Tab>
void VTextEditorPane<Tab>::ShowToolMenu( const wxPoint &point, int toolId ) {
	wxMenu *menu = BuildToolMenu( toolId );
	VPopupMenu( *this, *menu, point );
	delete menu;
}

template <typename Tab>
void VTextEditorPane<Tab>::OnToolDropDown( wxAuiToolBarEvent &event ) {
	ShowDropDownMenu( *this, event, [this]( const wxPoint &point, int id ) { ShowToolMenu( point, id ); } );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnToolClick( wxCommandEvent &event ) {
	ShowToolMenu( ScreenToClient( wxGetMousePosition() ), event.GetId() );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnViewTree( wxCommandEvent & ) {
	ToggleDockedPane( manager, treePaneName );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnUpdateViewTree( wxUpdateUIEvent &event ) {
	event.Check( IsDockedPaneShown( manager, treePaneName ) );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnUpdateActiveTabTool( wxUpdateUIEvent &event ) {
	event.Enable( GetWorld().IsValid() && GetActiveTab() != nullptr );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnNotebookPageClose( wxAuiNotebookEvent &event ) {
	const int selection = event.GetSelection();
	Tab *tab = selection != wxNOT_FOUND ? TabAt( static_cast<size_t>( selection ) ) : nullptr;
	if ( tab != nullptr && !AskToCloseTab( *tab ) ) {
		event.Veto();
	}
}

template <typename Tab>
Tab *VTextEditorPane<Tab>::TabAt( size_t page ) const {
	const wxAuiNotebook *notebook = tabNotebook.get();
	return notebook != nullptr && page < notebook->GetPageCount() ? dynamic_cast<Tab *>( notebook->GetPage( page ) ) : nullptr;
}

template <typename Tab>
Tab *VTextEditorPane<Tab>::GetActiveTab() const {
	const wxAuiNotebook *notebook = tabNotebook.get();
	return notebook != nullptr ? TabAt( static_cast<size_t>( static_cast<unsigned>( notebook->GetSelection() ) ) ) : nullptr;
}

} // namespace VGE
