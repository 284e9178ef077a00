/*
 * Joins the shader tree, the text tabs and the world's shader packs. Commands act either on the
 * tree's selection or on the active tab, and opening goes through OpenShaderTab, which keeps one
 * tab per shader. Commands that add or delete pack entries leave the tree to the world's events:
 * the OnWorld handlers add, rename and remove its items and close the tabs of what has gone. Tabs
 * are found by walking the notebook's pages, so there is no second list to keep in step.
 */
#include "editor/text/vshadereditorpane.h"

#include <vector>

#include <wx/accel.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "editor/shell/vpanelayout.h"
#include "editor/shell/vpickdatafile.h"
#include "editor/shell/vsavefailure.h"
#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/render/vrenderer.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"

namespace VGE {

namespace {

using namespace VEditorId;

// clang-format off
constexpr VTextPaneNames	kShaderPane = { "VShaderEditorPane/editorPaneManager", "shaderEditorTreeWnd", "shaderNotebook", kShaderEditMenu,
												 kShaderViewMenu, kViewShadersTree, "View &Shaders Tree" };
// Bitmap numbers of the three tools: normal, disabled.
constexpr int				kToolBitmaps[3][2] = { { 49, 50 }, { 51, 52 }, { 53, 54 } };
// clang-format on

using PackAdd = VEvent_WorldAdd<VShaderObjPack>;
using PackRemove = VEvent_WorldRemove<VShaderObjPack>;
using EntryAdd = VEvent_WorldChildAdd<VShaderObjPack, VShaderObjFile>;
using EntryChange = VEvent_WorldChildChange<VShaderObjPack, VShaderObjFile>;

// These names come from the same GetShaderTypeName that VShaderEditor::SetShaderTypeName compares
// against, so a chosen string leads back to its code by exact match. A code listed here but absent
// from that editor's table would be turned into "NONE" when chosen.
wxArrayString ShaderTypeNames() {
	wxArrayString names;
	for ( const int32_t code : { 0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14 } ) {
		names.Add( ToWxString( GetShaderTypeName( code ) ) );
	}
	return names;
}

} // namespace

// The callback given to unsavedTabs captures this pane and walks its notebook when called, so its
// answer reflects the tabs of that moment. It must not be called once the pane is gone.
VShaderEditorPane::VShaderEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent )
	: VTextEditorPane( frame, world, parent, wxDefaultPosition, wxDefaultSize, kShaderPane ), VSpecialTracked<VShaderEditorPane>( this ),
	  unsavedTabs( [this]( std::vector<VStrongRef<VATDataPackFile>> &entries ) { ListUnsavedTabEntries( entries ); } ) {
	MakeMenuToolBar();

	wxAuiToolBar *toolBar = new wxAuiToolBar( this, kShaderToolBar, wxDefaultPosition, wxDefaultSize, wxAUI_TB_GRIPPER );
	const int tools[3] = { kSaveActiveShaderTool, kSaveAllShadersTool, kVerifyActiveShaderTool };
	// The ids and kToolBitmaps run in parallel: tool i takes row i. Save all, at index 1, gets
	// bitmap 51 when enabled and 52 when disabled, so a new tool needs an entry at the same place
	// in both arrays.
	for ( int i = 0; i < 3; ++i ) {
		toolBar->AddTool( tools[i], wxString(), GetEditorBitmap( kToolBitmaps[i][0] ), GetEditorBitmap( kToolBitmaps[i][1] ), wxITEM_NORMAL,
			wxString(), wxString(), nullptr );
	}
	toolBar->AddSeparator();
	// A read-only drop-down of the toolkit's own height: the simple list style exists only on
	// Windows.
	wxComboBox *typeChoice = new wxComboBox( toolBar, kShaderTypeCombo, "NONE", wxDefaultPosition, wxSize( 100, -1 ), ShaderTypeNames(),
		wxCB_DROPDOWN | wxCB_READONLY, wxDefaultValidator, "comboBox" );
	// Selected explicitly so the drop-down agrees with a pane that has no tab yet;
	// OnNotebookPageChanged replaces it once a tab is shown.
	typeChoice->SetStringSelection( "NONE" );
	toolBar->AddControl( typeChoice, wxString() );
	toolBar->Realize();
	tabToolBar = toolBar;
	shaderTypeCB = typeChoice;

	// The notebook is a child window of the pane, so wxWidgets destroys it together with the pane
	// and nothing here deletes it.
	shaderNotebook = new wxAuiNotebook( this, kShaderNotebook, wxDefaultPosition, wxDefaultSize, kTabNotebookStyle );
	shaderEditorTreeWnd = new VShaderObjectsTreeWnd( frame, world, this );
	treeWindow = shaderEditorTreeWnd.get();

	parent->AddPage( this, "Shader Editor", true );

	DockMenuToolBar();
	// In wxAUI a higher layer lies further from the centre, so at layer 10 the tool bar runs above
	// the tree at layer 1 as well as above the notebook in the centre.
	manager.AddPane( toolBar, wxAuiPaneInfo()
								  .Name( "shaderToolBar" )
								  .Caption( "Shader Control" )
								  .ToolbarPane()
								  .Top()
								  .Layer( 10 )
								  .Position( 1 )
								  .Floatable( true )
								  .DestroyOnClose( false ) );
	manager.AddPane( shaderNotebook.get(),
		wxAuiPaneInfo().Name( "shaderNotebook" ).CenterPane().Layer( 0 ).CaptionVisible( false ).CloseButton( false ) );
	if ( shaderEditorTreeWnd.get() != nullptr ) {
		// With DestroyOnClose off, the close button only hides the tree. The window and its items
		// survive, so it can be shown again and the event handlers can go on updating it
		// meanwhile.
		manager.AddPane( shaderEditorTreeWnd.get(), wxAuiPaneInfo()
														.Name( "shaderEditorTreeWnd" )
														.Caption( "Shader objects" )
														.Right()
														.Layer( 1 )
														.CaptionVisible( true )
														.CloseButton( true )
														.DestroyOnClose( false )
														.MinSize( 250, 300 ) );
	}
	FinishLayout();

	SetupAccelerators();
	// From here on world events can reach the handlers, which use the tree and the notebook, so
	// both have to exist by now.
	ConnectWorld( world );

	Bind( wxEVT_AUINOTEBOOK_PAGE_CHANGED, &VShaderEditorPane::OnNotebookPageChanged, this, kShaderNotebook );
	Bind( wxEVT_AUINOTEBOOK_PAGE_CLOSE, &VShaderEditorPane::OnNotebookPageClose, this, kShaderNotebook );
	Bind( wxEVT_SHADEROBJECTS_ITEM_ACTIVATED, &VShaderEditorPane::OnOpenShaderObject, this, kShaderObjectsTree );
	Bind( wxEVT_SHADEROBJECTS_ITEM_MENU, &VShaderEditorPane::OnTreeItemMenu, this, kShaderObjectsTree );
	// A tool and the menu entry for the same command have different ids, so saving and verifying
	// the active shader are each bound twice, here for the tools and further down for the menu.
	Bind( wxEVT_MENU, &VShaderEditorPane::OnSaveActiveShader, this, kSaveActiveShaderTool );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnSaveAll, this, kSaveAllShadersTool );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnVerifyActiveShader, this, kVerifyActiveShaderTool );
	Bind( wxEVT_COMBOBOX, &VShaderEditorPane::OnShaderType, this, kShaderTypeCombo );
	// One handler decides for all four controls whether they are enabled. Each id needs a binding
	// of its own, and a control added to the tool bar must be listed here to follow the active
	// tab.
	for ( const int id : { kSaveActiveShaderTool, kSaveAllShadersTool, kVerifyActiveShaderTool, kShaderTypeCombo } ) {
		Bind( wxEVT_UPDATE_UI, &VShaderEditorPane::OnUpdateActiveShaderTool, this, id );
	}
	Bind( wxEVT_MENU, &VShaderEditorPane::OnNewShaderPack, this, kNewShaderPack );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnOptimizeShaderPack, this, kOptimizeShaderPack );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnDeleteShaderPack, this, kDeleteShaderPack );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnNewShader, this, kNewShader );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnOpenShader, this, kOpenShader );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnSaveShader, this, kSaveShader );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnSaveActiveShader, this, kSaveActiveShader );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnVerifyActiveShader, this, kVerifyActiveShader );
	Bind( wxEVT_MENU, &VShaderEditorPane::OnDeleteShader, this, kDeleteShader );
}

// The keys send the ids of the menu commands, so they run the same handlers as the menu.
// Ctrl+Delete is put on the tree instead of the pane, because the pane also holds the text tabs,
// where that key belongs to text editing.
void VShaderEditorPane::SetupAccelerators() {
	wxAcceleratorEntry pane[2];
	pane[0].Set( wxACCEL_CTRL, 'S', kSaveActiveShader );
	pane[1].Set( wxACCEL_CTRL, 'R', kVerifyActiveShader );
	VSetMenuKeys( *this, wxAcceleratorTable( 2, pane ) );
	if ( VShaderObjectsTreeWnd *tree = shaderEditorTreeWnd.get() ) {
		wxAcceleratorEntry remove( wxACCEL_CTRL, WXK_DELETE, kDeleteShader );
		VSetMenuKeys( *tree, wxAcceleratorTable( 1, &remove ) );
	}
}

// Without a world nothing is connected, and the tree and tabs then get no updates. The callbacks
// are given the tracked reference from GetRef, not a bare pointer to the pane.
void VShaderEditorPane::ConnectWorld( const VStrongRef<VWorld> &world ) {
	if ( !world.IsValid() ) {
		return;
	}
	const VStrongRef<VEventHandler> handler( world );
	const VSpecialTrackedRef<VShaderEditorPane> self = GetRef();
	ConnectWorldEvent(
		handler, VShaderObjPack::EventWorldAdd, VEventCallback::FromMethod( &VShaderEditorPane::OnWorldShaderPackAdd, self ) );
	ConnectWorldEvent(
		handler, VShaderObjPack::EventWorldRemove, VEventCallback::FromMethod( &VShaderEditorPane::OnWorldShaderPackRemove, self ) );
	ConnectWorldEvent(
		handler, VShaderObjPack::EventEntryAdd, VEventCallback::FromMethod( &VShaderEditorPane::OnWorldShaderFileAdd, self ) );
	ConnectWorldEvent(
		handler, VShaderObjPack::EventEntryRename, VEventCallback::FromMethod( &VShaderEditorPane::OnWorldShaderFileChange, self ) );
	ConnectWorldEvent(
		handler, VShaderObjPack::EventEntryRemove, VEventCallback::FromMethod( &VShaderEditorPane::OnWorldShaderFileRemove, self ) );
}

// ---------------------------------------------------------------------------------------------
// The frame's close prompt

bool VShaderEditorPane::IsSaved() {
	return TabsSaved( VEDITOR_HANDLER_PLACE() );
}

void VShaderEditorPane::SaveAll( bool showBox ) {
	SaveTabs( VEDITOR_HANDLER_PLACE(), showBox );
}

// ---------------------------------------------------------------------------------------------
// Menus

void VShaderEditorPane::FillEditMenu( wxMenu &menu ) {
	// The selection decides between three menus: no pack gives only the new-package command, a
	// shader entry gives the shader commands, and a pack by itself gives the package commands.
	// With no tree, or with an entry whose pack can no longer be locked, pack stays invalid and
	// the first applies.
	VStrongRef<VShaderObjFile> entry;
	VStrongRef<VShaderObjPack> pack;
	VShaderEditor *tab = nullptr;
	if ( const VShaderObjectsTreeWnd *tree = shaderEditorTreeWnd.get() ) {
		entry = tree->GetSelectedFile();
		if ( entry.IsValid() ) {
			pack = VStrongRef<VShaderObjPack>( entry->LockPack() );
			// Asks for the cached object, where opening a tab uses GetObject. If nothing is
			// cached, the search is for a null shader and finds no tab, since OpenShaderTab
			// refuses to make a tab without a shader.
			tab = FindShaderTab( VStrongRef<VShaderObj>( entry->GetCachedObject() ) );
		} else {
			pack = tree->GetSelectedPack();
		}
	}
	menu.AppendSeparator();
	if ( !pack.IsValid() ) {
		menu.Append( kNewShaderPack, "&New Shader Package", wxString() );
	} else if ( entry.IsValid() ) {
		menu.Append( kOpenShader, "&Open Shader", wxString() );
		// Saving is offered only for an entry that is open in a tab with changes, because the
		// edited text exists only in the tab.
		if ( tab != nullptr && tab->IsUnsaved() ) {
			menu.Append( kSaveShader, "&Save Shader", wxString() );
		}
		menu.Append( kDeleteShader, "&Delete Shader", wxString() );
	} else {
		menu.Append( kOptimizeShaderPack, "&Optimize Package", wxString() );
		// What deleting a whole pack should do is not decided: offered, never enabled.
		menu.Append( kDeleteShaderPack, "&Delete Shader Package", wxString() );
		menu.Enable( kDeleteShaderPack, false );
		menu.AppendSeparator();
		menu.Append( kNewShader, "&New Shader", wxString() );
	}
	menu.AppendSeparator();
}

void VShaderEditorPane::OnNotebookPageChanged( wxAuiNotebookEvent &event ) {
	const int selection = event.GetSelection();
	// There may be no page to show, and the check must come before the cast: wxNOT_FOUND is -1 and
	// would become a huge page index as size_t.
	if ( selection == wxNOT_FOUND ) {
		return;
	}
	VShaderEditor *tab = TabAt( static_cast<size_t>( selection ) );
	if ( tab != nullptr && shaderTypeCB.get() != nullptr ) {
		// wxWidgets sends no combo box event for a selection made by code, so this does not come
		// back through OnShaderType and cannot change the tab's type.
		shaderTypeCB->SetStringSelection( tab->GetShaderTypeName() );
	}
}

// ---------------------------------------------------------------------------------------------
// Commands

void VShaderEditorPane::OpenSelectedShader() {
	if ( VShaderObjectsTreeWnd *tree = shaderEditorTreeWnd.get() ) {
		if ( const VStrongRef<VShaderObjFile> entry = tree->GetSelectedFile(); entry.IsValid() ) {
			OpenShaderFileTab( entry );
		}
	}
}

void VShaderEditorPane::OnOpenShaderObject( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( shaderEditorTreeWnd ) ) {
		OpenSelectedShader();
	}
}

void VShaderEditorPane::OnOpenShader( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( shaderEditorTreeWnd ) ) {
		OpenSelectedShader();
	}
}

void VShaderEditorPane::OnSaveShader( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( shaderEditorTreeWnd ) ) {
		return;
	}
	// Works on the shader selected in the tree, which need not be the active tab. An entry that is
	// not open in a tab has no edits, so nothing happens.
	if ( const VStrongRef<VShaderObjFile> entry = shaderEditorTreeWnd->GetSelectedFile(); entry.IsValid() ) {
		if ( VShaderEditor *tab = FindShaderTab( VStrongRef<VShaderObj>( entry->GetCachedObject() ) ) ) {
			SaveTab( *tab, true );
		}
	}
}

void VShaderEditorPane::OnSaveActiveShader( wxCommandEvent & ) {
	SaveActiveTab( VEDITOR_HANDLER_PLACE() );
}

void VShaderEditorPane::OnVerifyActiveShader( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( shaderNotebook ) ) {
		return;
	}
	if ( VShaderEditor *tab = GetActiveTab() ) {
		VerifyShader( *tab );
	}
}

void VShaderEditorPane::OnShaderType( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( shaderNotebook ) || !VEDITOR_NEED_WINDOW( shaderTypeCB ) ) {
		return;
	}
	// The drop-down belongs to the whole pane, so its value is applied to whichever tab is active.
	// This is right only because OnNotebookPageChanged loads the tab's own type into it on a
	// switch.
	if ( VShaderEditor *tab = GetActiveTab() ) {
		tab->SetShaderTypeName( shaderTypeCB->GetValue() );
	}
}

void VShaderEditorPane::OnOptimizeShaderPack( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( shaderEditorTreeWnd ) ) {
		return;
	}
	// The histories go only with a compaction that wrote everything: a refusing pack keeps its
	// edits counted as unsaved.
	if ( const VStrongRef<VShaderObjPack> pack = shaderEditorTreeWnd->GetSelectedPack(); pack.IsValid() && !pack->Compact() ) {
		ReportSaveFailure( PackWriteFailure( VString( "Failed to optimize the shader pack" ), VStrongRef<VATDataPack>( pack ) ), true );
	}
}

void VShaderEditorPane::OnDeleteShaderPack( wxCommandEvent & ) {
}

void VShaderEditorPane::OnNewShader( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( shaderEditorTreeWnd ) ) {
		return;
	}
	const VStrongRef<VShaderObjPack> pack = shaderEditorTreeWnd->GetSelectedPack();
	if ( !pack.IsValid() ) {
		return;
	}
	// "New Shader" is the wished name and "shader" the word for messages. An invalid result means
	// no entry was made, and then neither tab nor tree is touched.
	const VStrongRef<VShaderObj> shader( CreatePackEntry( VStrongRef<VATDataPack>( pack ), VString( "New Shader" ), "shader" ) );
	if ( shader.IsValid() ) {
		const VStrongRef<VShaderObjFile> entry( shader->GetEntry() );
		OpenShaderTab( entry, shader );
		// The tab can open at once, but the tree gets its item from the entry-add event, so
		// showing the item is put off until that has been announced. The weak reference keeps the
		// wait from holding the entry alive.
		shaderEditorTreeWnd->ShowNewItemOnceAnnounced( *world, VWeakRef<VShaderObjFile>( entry ) );
	}
}

void VShaderEditorPane::OnNewShaderPack( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() ) {
		// This command does not require the tree, so the pointer passed for it may be null. The
		// member function pointer tells the shared helper which kind of pack to have the world
		// create.
		CreatePickedPack( *this, world, shaderEditorTreeWnd.get(),
			VNewPackTexts{ "Default.shp", "Create new shader pack file file.", "Shader pack files (*.shp)|*.shp",
				"Failed to create a new shader pack" },
			&VWorld::CreateShaderObjPack, VEDITOR_HANDLER_PLACE() );
	}
}

void VShaderEditorPane::OnDeleteShader( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( shaderEditorTreeWnd ) ) {
		return;
	}
	const VStrongRef<VShaderObjPack> pack = shaderEditorTreeWnd->GetSelectedPack();
	if ( !pack.IsValid() ) {
		return;
	}
	const VList<VStrongRef<VShaderObj>> shaders = shaderEditorTreeWnd->GetSelectedShaders();
	if ( shaders.GetCount() == 0 ) {
		return;
	}
	// The user confirms first, so a refusal here ends the command before MaySaveIntoPack can raise
	// questions of its own about the pack.
	if ( !VAskBeforeDestroying( "Are you sure you want to delete the selected shaders?" ) ) {
		return;
	}
	// The entries are collected as strong references before the first removal. Each removal raises
	// an event that takes an item out of the tree, so the loop must not depend on the tree's
	// selection, and the entry's name is still needed for the report afterwards.
	const std::vector<VStrongRef<VATDataPackFile>> deleting = EntriesOf( shaders );
	if ( !MaySaveIntoPack( "shader", VStrongRef<VATDataPack>( pack ), deleting, VPackWrite::Delete ) ) {
		return;
	}
	// Tabs and items go with the entry-removed events that follow; an entry the pack could not
	// remove from its file stays, and the user hears why. One the other program deleted as well
	// left the pack as its file was read again.
	for ( const VStrongRef<VATDataPackFile> &entry : deleting ) {
		if ( entry->LockPack().IsValid() ) {
			ReportPackEntryChange( pack->RemoveEntry( entry ), "delete", "shader", entry->GetName(), VStrongRef<VATDataPack>( pack ) );
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Tabs

VShaderEditor *VShaderEditorPane::FindShaderTab( const VStrongRef<VShaderObj> &shader ) const {
	// Compares object identity, not paths or names, so a tab is still found after its entry was
	// renamed. A missing notebook ends the loop before the first page and gives null.
	const wxAuiNotebook *notebook = shaderNotebook.get();
	for ( size_t page = 0; notebook != nullptr && page < notebook->GetPageCount(); ++page ) {
		if ( VShaderEditor *tab = TabAt( page ); tab != nullptr && tab->GetShader().Get() == shader.Get() ) {
			return tab;
		}
	}
	return nullptr;
}

// Appends to the caller's list without clearing it. A tab that has no pack entry is passed over,
// as there would be nothing to list for it.
void VShaderEditorPane::ListUnsavedTabEntries( std::vector<VStrongRef<VATDataPackFile>> &entries ) const {
	const wxAuiNotebook *notebook = shaderNotebook.get();
	for ( size_t page = 0; notebook != nullptr && page < notebook->GetPageCount(); ++page ) {
		if ( VShaderEditor *tab = TabAt( page ); tab != nullptr && tab->IsUnsaved() && tab->GetFile().IsValid() ) {
			entries.emplace_back( tab->GetFile() );
		}
	}
}

// The entry events carry the entry and not the shader made from it, so their handlers need this
// lookup beside FindShaderTab.
VShaderEditor *VShaderEditorPane::FindShaderTabByFile( const VStrongRef<VShaderObjFile> &entry ) const {
	const wxAuiNotebook *notebook = shaderNotebook.get();
	for ( size_t page = 0; notebook != nullptr && page < notebook->GetPageCount(); ++page ) {
		if ( VShaderEditor *tab = TabAt( page ); tab != nullptr && tab->GetFile().Get() == entry.Get() ) {
			return tab;
		}
	}
	return nullptr;
}

void VShaderEditorPane::OpenShaderFileTab( const VStrongRef<VShaderObjFile> &entry ) {
	if ( !entry.IsValid() ) {
		return;
	}
	// GetObject is asked for the shader itself, and if it yields none no tab is opened and nothing
	// is reported here.
	const VStrongRef<VShaderObj> shader( entry->GetObject() );
	if ( shader.IsValid() ) {
		OpenShaderTab( entry, shader );
	}
}

void VShaderEditorPane::OpenShaderTab( const VStrongRef<VShaderObjFile> &entry, const VStrongRef<VShaderObj> &shader ) {
	wxAuiNotebook *notebook = shaderNotebook.get();
	if ( notebook == nullptr || !shader.IsValid() ) {
		return;
	}
	// A shader that is already open only has its tab brought to the front. Two tabs on one shader
	// would hold separate texts, and the later save would overwrite the earlier one.
	if ( VShaderEditor *tab = FindShaderTab( shader ) ) {
		notebook->SetSelection( static_cast<size_t>( notebook->GetPageIndex( tab ) ) );
		return;
	}
	VShaderEditor *tab = new VShaderEditor( entry, shader, wxString(), notebook );
	// The notebook takes over the editor with AddPage and deletes it along with the page. The page
	// text comes from GetCaption, as the editor was constructed with an empty name.
	notebook->AddPage( tab, tab->GetCaption(), true );
}

void VShaderEditorPane::RefreshShaderTabCaption( const VStrongRef<VShaderObjFile> &entry ) {
	if ( VShaderEditor *tab = FindShaderTabByFile( entry ) ) {
		// Uses GetCaption rather than GetPlainCaption so that a tab with unsaved changes keeps its
		// star through a rename. The lookup has just found the tab in this notebook, so the page
		// index is valid for the cast.
		shaderNotebook->SetPageText( static_cast<size_t>( shaderNotebook->GetPageIndex( tab ) ), tab->GetCaption() );
	}
}

void VShaderEditorPane::CloseShaderTab( const VStrongRef<VShaderObj> &shader ) {
	if ( VShaderEditor *tab = FindShaderTab( shader ) ) {
		// DeletePage also destroys the editor window, so the tab pointer must not be used after
		// this call.
		shaderNotebook->DeletePage( static_cast<size_t>( shaderNotebook->GetPageIndex( tab ) ) );
	}
}

void VShaderEditorPane::CloseShaderTabByFile( const VStrongRef<VShaderObjFile> &entry ) {
	if ( VShaderEditor *tab = FindShaderTabByFile( entry ) ) {
		shaderNotebook->DeletePage( static_cast<size_t>( shaderNotebook->GetPageIndex( tab ) ) );
	}
}

void VShaderEditorPane::CloseShaderTabsOfPack( const VString &path, const VWeakRef<VShaderObjPack> &removed ) {
	const wxAuiNotebook *notebook = shaderNotebook.get();
	// Matching shaders are gathered first and their tabs closed afterwards, because closing a page
	// shifts the later ones down. With pages 0, 1 and 2, where 1 and 2 belong to the pack,
	// deleting 1 during the walk would move 2 to index 1 and the loop would step past it. The
	// strong references keep the shaders valid until the second loop has used them.
	std::vector<VStrongRef<VShaderObj>> shaders;
	for ( size_t page = 0; notebook != nullptr && page < notebook->GetPageCount(); ++page ) {
		VShaderEditor *tab = TabAt( page );
		const VStrongRef<VShaderObj> shader = tab != nullptr ? tab->GetShader() : VStrongRef<VShaderObj>();
		if ( shader.IsValid() && IsRemovalOf( path, removed, shader->GetPackPath(), shader->GetPack().GetCounts() ) ) {
			shaders.push_back( shader );
		}
	}
	for ( const VStrongRef<VShaderObj> &shader : shaders ) {
		CloseShaderTab( shader );
	}
}

// What the tab shows is compiled, on a shader of no pack and no world: the saved shader, its
// stored code and its rendering objects stay as they are. A shader of the world would announce
// each change to the views, which would register it and compile it on a worker as well, there
// perhaps before its text is set, and log a failed compile of a shader without a name.
void VShaderEditorPane::VerifyShader( VShaderEditor &tab ) {
	const VStrongRef<VWorld> world = GetWorld();
	const VStrongRef<VShaderObj> shown = tab.GetShader();
	if ( !world.IsValid() || !shown.IsValid() ) {
		return;
	}
	VString text;
	// Stays false when there is no renderer, so that message gets the failure style of box as
	// well.
	bool compiled = false;
	const VStrongRef<VRenderer> renderer = world->GetRenderer();
	if ( !renderer.IsValid() ) {
		text = VString( "No renderer present to verify shader!" );
	} else {
		const VStrongRef<VShaderObj> probe(
			new ( std::nothrow ) VShaderObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		// The nothrow allocation gives null when memory runs out; the check then ends the command
		// without a message box.
		if ( !probe.IsValid() ) {
			return;
		}
		// The text comes from the tab, since edits are not in the shader before a save. The type
		// can come from the shader, since SetShaderTypeName puts a choice there at once. Both must
		// be set on the probe before it is compiled.
		const int32_t type = shown->GetShaderType();
		probe->SetShaderType( type );
		probe->SetSource( FromWxString( tab.GetText() ) );
		compiled = renderer->VerifyShader( probe, text );
		// The renderer's own text is shown if it gave one. Otherwise success gets a fixed
		// sentence, and failure names the shader type, so the box is never empty.
		if ( text.IsEmpty() ) {
			text = compiled ? VString( "Shader compiled without errors." )
							: FromWxString(
								  wxString::Format( "Shader type %s could not be verified.", ToWxString( GetShaderTypeName( type ) ) ) );
		}
	}
	VMessageBox( ToWxString( text ), "Message", compiled ? wxOK | wxCENTRE | wxICON_INFORMATION : kFailureBoxStyle, nullptr );
}

// ---------------------------------------------------------------------------------------------
// World events

void VShaderEditorPane::OnWorldShaderPackAdd( VStrongRef<VEventData> data ) {
	const VStrongRef<PackAdd> add( data );
	// An invalid reference after the conversion means the data is not of this event's type, and it
	// is ignored. The other handlers below check in the same way.
	if ( add.IsValid() && shaderEditorTreeWnd.get() != nullptr ) {
		shaderEditorTreeWnd->AddPackItem( add->GetKey(), add->GetObject().Lock() );
	}
}

void VShaderEditorPane::OnWorldShaderPackRemove( VStrongRef<VEventData> data ) {
	const VStrongRef<PackRemove> removed( data );
	if ( !removed.IsValid() ) {
		return;
	}
	// The pack's reference is handed on without locking it, unlike in the add handler, since the
	// pack may already be gone when its removal is announced. Closing the tabs does not depend on
	// the tree, so it comes before the check for one.
	CloseShaderTabsOfPack( removed->GetKey(), removed->GetObject() );
	if ( shaderEditorTreeWnd.get() != nullptr ) {
		shaderEditorTreeWnd->RemovePackItem( removed->GetKey(), removed->GetObject() );
	}
}

void VShaderEditorPane::OnWorldShaderFileAdd( VStrongRef<VEventData> data ) {
	const VStrongRef<EntryAdd> add( data );
	if ( add.IsValid() && shaderEditorTreeWnd.get() != nullptr ) {
		shaderEditorTreeWnd->AddShaderItem( add->key, add->owner.Lock(), add->child );
	}
}

void VShaderEditorPane::OnWorldShaderFileChange( VStrongRef<VEventData> data ) {
	const VStrongRef<EntryChange> change( data );
	if ( !change.IsValid() ) {
		return;
	}
	// The tab is looked up by the entry object, which stays the same through a rename, and its
	// caption is built again from the entry's present name.
	RefreshShaderTabCaption( change->object.Lock() );
	if ( shaderEditorTreeWnd.get() != nullptr ) {
		shaderEditorTreeWnd->UpdateShaderItem( change->key, change->owner.Lock(), change->object );
	}
}

void VShaderEditorPane::OnWorldShaderFileRemove( VStrongRef<VEventData> data ) {
	// Removal arrives in the same data type as a rename, so only the event this handler was
	// connected to in ConnectWorld tells the two apart.
	const VStrongRef<EntryChange> removed( data );
	if ( !removed.IsValid() ) {
		return;
	}
	// An open tab holds a strong reference to its entry, so the entry can still be locked here
	// even when the pack has let go of it.
	CloseShaderTabByFile( removed->object.Lock() );
	if ( shaderEditorTreeWnd.get() != nullptr ) {
		shaderEditorTreeWnd->RemoveShaderItem( removed->key, removed->owner.Lock(), removed->object );
	}
}

// The size is not used: the pane starts with the default size. Its constructor adds it as a page
// of the notebook, which then owns it, so the plain new needs no matching delete here.
VEditorPane MakeShaderEditorPane( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize & ) {
	VShaderEditorPane *pane = new VShaderEditorPane( wxWeakRef<VEditorWnd>( &frame ), std::move( world ), &notebook );
	return DescribePane( pane );
}

} // namespace VGE
