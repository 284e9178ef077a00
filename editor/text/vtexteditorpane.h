#pragma once
// What the tabbed text-editor pages (shaders, scripts) share: a docking layout kept in the
// settings store, a menu tool bar of Edit and View drop-down tools, a notebook of text tabs and
// a resource tree beside it; the frame's close prompt (IsSaved, SaveAll) and the Save tools over
// the tabs; the tool menus, the View menu's tree toggle and the tab close question.
//
// Tab is the page's text tab (a VStcEditor with IsUnsaved, MaySave and Save). A page builds its windows
// in its constructor, hands them to the base through the members below and calls FinishLayout.
// Its own handlers pass their place to the shared work, so that the records of a missing world
// or notebook name the page's handler.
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
#include "editor/shell/vpickdatafile.h"
#include "editor/shell/vsavefailure.h"
#include "editor/text/vstceditor.h"

namespace VGE {

// clang-format off
// What tells one text page from the other in the code they share.
struct VTextPaneNames {
	const char *			layoutKey;       // the settings key of the docking layout
	const char *			treePaneName;    // the docked tree's pane
	const char *			notebookName;    // the tab notebook, as the handlers' records name it
	int						editMenuId;      // the drop-down tools
	int						viewMenuId;
	int						viewTreeId;      // the View menu's tree toggle ...
	const char *			viewTreeLabel;   // ... and its label
};

template <typename Tab>
class VTextEditorPane : public wxWindow, public VEditorSubWnd {
public:
	virtual bool			IsSaved() = 0;          // false while a tab has unsaved text, or without a world
	// Every tab with unsaved text, in page order; a failure is logged, and shown when asked.
	virtual void			SaveAll( bool showBox = false ) = 0;

	// Menus, built afresh each time they open: the View menu's tree toggle, else the page's Edit
	// menu.
	wxMenu *				BuildToolMenu( int toolId );
	virtual void			FillEditMenu( wxMenu &menu ) = 0;
	void					ShowToolMenu( const wxPoint &point, int toolId );

	Tab *					GetActiveTab() const;
	// clang-format on
	wxAuiManager &GetLayout() { return manager; }
	wxAuiToolBar *GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiNotebook *GetNotebook() const { return tabNotebook.get(); }

	// clang-format off
	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					OnViewTree( wxCommandEvent &event );
	void					OnUpdateViewTree( wxUpdateUIEvent &event );
	void					OnUpdateActiveTabTool( wxUpdateUIEvent &event );
	void					OnNotebookPageClose( wxAuiNotebookEvent &event );   // asks before unsaved text goes
	void					OnTreeItemMenu( wxCommandEvent &event );            // the Edit menu at the pointer
	void					OnSaveAll( wxCommandEvent &event );

protected:
	// The style of the notebook that holds the text tabs.
	static constexpr long	kTabNotebookStyle = wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
												wxAUI_NB_MIDDLE_CLICK_CLOSE;

							VTextEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxPoint &position,
											 const wxSize &size, const VTextPaneNames &names );
							~VTextEditorPane() override;   // layout saved, child windows destroyed

	void					MakeMenuToolBar();      // the Edit and View drop-down tools and the tree toggle, bound
	void					DockMenuToolBar();      // on top, before the other tool bars
	void					FinishLayout();         // applies the docked panes, then the stored layout
	// The close prompt's answers and the Save tools' work over the tabs, for the handler at
	// place. Without a notebook there is no tab, so nothing unsaved can be lost.
	bool					TabsSaved( const VHandlerPlace &place );     // false also without a world
	void					SaveTabs( const VHandlerPlace &place, bool showBox );
	void					SaveActiveTab( const VHandlerPlace &place ); // needs the notebook
	bool					SaveTab( Tab &tab, bool showBox );            // a failure is logged, and shown when asked
	Tab *					TabAt( size_t page ) const;

	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<wxAuiToolBar>	tabToolBar;
	wxWeakRef<wxAuiNotebook> tabNotebook;
	wxWeakRef<wxWindow>		treeWindow;

private:
	VStrongRef<VWorld>		LockWorld( const VHandlerPlace &place ) const;

	const VTextPaneNames	names;
};
// clang-format on

template <typename Tab>
VTextEditorPane<Tab>::VTextEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent,
	const wxPoint &position, const wxSize &size, const VTextPaneNames &names )
	: wxWindow( parent, wxID_ANY, position, size, 0, "panel" ), VEditorSubWnd( frame, world ), names( names ) {
	manager.SetManagedWindow( this );
	MarkKeyboardPane( manager );
}

template <typename Tab>
VTextEditorPane<Tab>::~VTextEditorPane() {
	SavePanePerspective( manager, names.layoutKey );
	for ( wxWindow *window :
		std::initializer_list<wxWindow *>{ treeWindow.get(), tabNotebook.get(), tabToolBar.get(), menuToolBar.get() } ) {
		if ( window != nullptr ) {
			window->Destroy();
		}
	}
	manager.UnInit();
}

template <typename Tab>
void VTextEditorPane<Tab>::MakeMenuToolBar() {
	wxAuiToolBar *menuBar = new wxAuiToolBar( this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT );
	menuBar->AddTool( names.editMenuId, "Edit", LabelOnlyToolBitmap(), "Edit" );
	menuBar->AddTool( names.viewMenuId, "View", LabelOnlyToolBitmap(), "View" );
	menuBar->SetToolDropDown( names.editMenuId, true );
	menuBar->SetToolDropDown( names.viewMenuId, true );
	menuBar->Realize();
	menuToolBar = menuBar;
	for ( const int id : { names.editMenuId, names.viewMenuId } ) {
		Bind( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &VTextEditorPane::OnToolDropDown, this, id );
		Bind( wxEVT_MENU, &VTextEditorPane::OnToolClick, this, id );
	}
	Bind( wxEVT_MENU, &VTextEditorPane::OnViewTree, this, names.viewTreeId );
	Bind( wxEVT_UPDATE_UI, &VTextEditorPane::OnUpdateViewTree, this, names.viewTreeId );
}

template <typename Tab>
void VTextEditorPane<Tab>::DockMenuToolBar() {
	manager.AddPane( menuToolBar.get(), wxAuiPaneInfo()
											.Name( "menuToolBar" )
											.Caption( "Menu" )
											.ToolbarPane()
											.Top()
											.Layer( 10 )
											.Position( 0 )
											.Floatable( true )
											.CloseButton( false ) );
}

template <typename Tab>
void VTextEditorPane<Tab>::FinishLayout() {
	manager.Update();
	LoadPanePerspective( manager, names.layoutKey );
}

template <typename Tab>
VStrongRef<VWorld> VTextEditorPane<Tab>::LockWorld( const VHandlerPlace &place ) const {
	return LockHandlerWorld( *this, place.file, place.line, place.function.text );
}

template <typename Tab>
bool VTextEditorPane<Tab>::TabsSaved( const VHandlerPlace &place ) {
	if ( !LockWorld( place ).IsValid() ) {
		return false;
	}
	for ( size_t page = 0; tabNotebook.get() != nullptr && page < tabNotebook->GetPageCount(); ++page ) {
		if ( Tab *tab = TabAt( page ); tab != nullptr && tab->IsUnsaved() ) {
			return false;
		}
	}
	return true;
}

template <typename Tab>
void VTextEditorPane<Tab>::SaveTabs( const VHandlerPlace &place, bool showBox ) {
	if ( !LockWorld( place ).IsValid() ) {
		return;
	}
	for ( size_t page = 0; tabNotebook.get() != nullptr && page < tabNotebook->GetPageCount(); ++page ) {
		if ( Tab *tab = TabAt( page ); tab != nullptr && tab->IsUnsaved() ) {
			SaveTab( *tab, showBox );
		}
	}
}

template <typename Tab>
void VTextEditorPane<Tab>::SaveActiveTab( const VHandlerPlace &place ) {
	if ( !LockWorld( place ).IsValid() ) {
		return;
	}
	if ( tabNotebook.get() == nullptr ) {
		LogWrite( 3, FormatLogLine( u"%s:%d %s %S is NULL.", place.file, place.line, place.function.text, names.notebookName ) );
		return;
	}
	if ( Tab *tab = GetActiveTab() ) {
		SaveTab( *tab, true );
	}
}

// The frame's close prompt saves without a box of its own: it asks again when something stayed
// unsaved. The Save All tool has no such second chance, so its failures get their boxes. A save
// the user declined is no failure to report.
template <typename Tab>
bool VTextEditorPane<Tab>::SaveTab( Tab &tab, bool showBox ) {
	if ( !tab.MaySave() ) {
		return false;
	}
	if ( tab.Save() ) {
		return true;
	}
	ReportSaveFailure( tab.DescribeSaveFailure(), showBox );
	return false;
}

template <typename Tab>
wxMenu *VTextEditorPane<Tab>::BuildToolMenu( int toolId ) {
	wxMenu *menu = new wxMenu();
	if ( toolId == names.viewMenuId ) {
		menu->AppendCheckItem( names.viewTreeId, names.viewTreeLabel, wxString() );
	} else {
		FillEditMenu( *menu );
	}
	return menu;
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
void VTextEditorPane<Tab>::OnTreeItemMenu( wxCommandEvent & ) {
	ShowToolMenu( ScreenToClient( wxGetMousePosition() ), names.editMenuId );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnSaveAll( wxCommandEvent & ) {
	SaveAll( true );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnViewTree( wxCommandEvent & ) {
	ToggleDockedPane( manager, names.treePaneName );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnUpdateViewTree( wxUpdateUIEvent &event ) {
	event.Check( IsDockedPaneShown( manager, names.treePaneName ) );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnUpdateActiveTabTool( wxUpdateUIEvent &event ) {
	event.Enable( GetWorld().IsValid() && GetActiveTab() != nullptr );
}

template <typename Tab>
void VTextEditorPane<Tab>::OnNotebookPageClose( wxAuiNotebookEvent &event ) {
	const int selection = event.GetSelection();
	Tab *tab = selection != wxNOT_FOUND ? TabAt( static_cast<size_t>( selection ) ) : nullptr;
	if ( tab != nullptr && !AskToCloseTabText( tab->GetPlainCaption(), tab->IsUnsaved(), [this, tab] { return SaveTab( *tab, true ); } ) ) {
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
