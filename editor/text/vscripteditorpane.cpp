/*
 * Builds the script page from a toolbar, a tree of the world's scripts and a notebook with a tab
 * for each opened script, and carries out the commands on them. A command finds its script through
 * the tree's selection or through the active tab. Tree and tabs follow the world's events:
 * deleting a script removes its file and posts an event, and the handler of that event drops the
 * tree item and closes the tabs. Verify and Run use the world's script machine, the first with the
 * text in the tab, the second with the source stored in the script.
 */
#include "editor/text/vscripteditorpane.h"

#include <vector>

#include <wx/accel.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "compat/win32/win32_file.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "editor/shell/vpanelayout.h"
#include "editor/shell/vpickdatafile.h"
#include "editor/shell/vsavefailure.h"
#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/script/vscriptvm.h"
#include "squirrel.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vpath.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

namespace {

using namespace VEditorId;

// clang-format off
constexpr VTextPaneNames	kScriptPane = { "VScriptEditorPane/editorPaneManager", "scriptEditorTreeWnd", "scriptNotebook", kScriptEditMenu,
												 kScriptViewMenu, kViewScriptsTree, "View &Scripts Tree" };
// The four tools with their bitmap numbers: normal, disabled.
constexpr int				kTools[4][3] = { { kSaveActiveScriptTool, 55, 56 }, { kSaveAllScriptsTool, 57, 58 }, { kVerifyActiveScriptTool, 59, 60 },
											 { kRunActiveScriptTool, 61, 62 } };
// clang-format on

// The file of a root-relative path; empty when the path climbs out of the root.
VString FileBelowRoot( const VString &root, const VString &path ) {
	VStringBuffer base;
	base.AssignRange( root.GetData(), 0, root.GetLength() );
	return VString::FromBuffer( JoinRootPath( base, path ) );
}

} // namespace

// Compiles without running anything, so checking a script has none of its effects. False when the
// machine has no handle or the text does not compile.
bool CompileScriptText( VScriptVM &machine, const VString &path, const VString &source ) {
	SQVM *vm = machine.GetHandle();
	if ( vm == nullptr ) {
		return false;
	}
	const SQInteger top = sq_gettop( vm );
	// The path serves as the source name in compiler messages. SQTrue makes the compiler pass an
	// error to the machine's compiler error handler as well as return a failure.
	const bool compiled = SQ_SUCCEEDED( sq_compilebuffer( vm, source.GetData(), source.GetLength(), path.GetData(), SQTrue ) );
	// A successful compile leaves the compiled closure on the stack and a failed one does not, so
	// the top is put back to the value noted before rather than popped by a fixed count. Without
	// this each successful check would leave one more value on the machine's stack.
	sq_settop( vm, top );
	return compiled;
}

// The child windows are made first, then docked as panes of the manager, and the layout is
// finished once each pane has been added. Keys, command handlers and world events are connected
// after that.
VScriptEditorPane::VScriptEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxSize &size )
	: VTextEditorPane( frame, world, parent, wxPoint( 0, 0 ), size, kScriptPane ), VSpecialTracked<VScriptEditorPane>( this ) {
	MakeMenuToolBar();

	wxAuiToolBar *toolBar = new wxAuiToolBar( this, kScriptToolBar, wxDefaultPosition, wxDefaultSize, wxAUI_TB_GRIPPER );
	for ( const auto &tool : kTools ) {
		toolBar->AddTool(
			tool[0], wxString(), GetEditorBitmap( tool[1] ), GetEditorBitmap( tool[2] ), wxITEM_NORMAL, wxString(), wxString(), nullptr );
	}
	// Realize works out the toolbar's layout from the tools it holds, so it comes after the loop
	// that adds them.
	toolBar->Realize();
	tabToolBar = toolBar;

	scriptNotebook = new wxAuiNotebook( this, kScriptNotebook, wxDefaultPosition, wxDefaultSize, kTabNotebookStyle );
	scriptEditorTreeWnd = new VScriptObjectsTreeWnd( frame, world, this, kScriptObjectsTree );
	treeWindow = scriptEditorTreeWnd.get();

	parent->AddPage( this, "Script Editor", true );

	DockMenuToolBar();
	// A higher layer lies farther from the centre, so the toolbar in layer 9 runs above both the
	// notebook in layer 0 and the tree in layer 1. DestroyOnClose( false ) makes the close button
	// only hide the window, which keeps the pointer in tabToolBar usable and lets the pane be
	// shown again.
	manager.AddPane( toolBar, wxAuiPaneInfo()
								  .Name( "scriptToolBar" )
								  .Caption( "Script Control" )
								  .ToolbarPane()
								  .Top()
								  .Layer( 9 )
								  .Position( 0 )
								  .Floatable( true )
								  .CloseButton( true )
								  .DestroyOnClose( false ) );
	manager.AddPane( scriptNotebook.get(),
		wxAuiPaneInfo().Name( "scriptNotebook" ).CenterPane().Layer( 0 ).CaptionVisible( false ).CloseButton( false ) );
	// The centre pane does not depend on the tree: without a tree window the page still has its
	// tabs, and the handlers that need the tree test for it.
	if ( scriptEditorTreeWnd.get() != nullptr ) {
		manager.AddPane( scriptEditorTreeWnd.get(), wxAuiPaneInfo()
														.Name( "scriptEditorTreeWnd" )
														.Caption( "Script objects" )
														.Right()
														.Layer( 1 )
														.CaptionVisible( true )
														.CloseButton( true )
														.DestroyOnClose( false )
														.MinSize( 250, 300 ) );
	}
	FinishLayout();

	// Ctrl+Delete stays with the text tabs, which delete a word with it.
	wxAcceleratorEntry keys[3];
	// The keys send the menu ids, not the toolbar ids. Ctrl+S, for one, arrives as
	// kSaveActiveScript and needs the Bind of that id below.
	keys[0].Set( wxACCEL_CTRL, 'N', kNewScript );
	keys[1].Set( wxACCEL_CTRL, 'S', kSaveActiveScript );
	keys[2].Set( wxACCEL_CTRL, 'R', kVerifyActiveScript );
	VSetMenuKeys( *this, wxAcceleratorTable( 3, keys ) );

	// Toolbar and menu use separate ids. Saving and verifying the active script can come from
	// either, so each of the two is bound twice to one handler; a change of handler has to be made
	// in both places.
	Bind( wxEVT_MENU, &VScriptEditorPane::OnSaveActiveScript, this, kSaveActiveScriptTool );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnSaveAll, this, kSaveAllScriptsTool );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnVerifyActiveScript, this, kVerifyActiveScriptTool );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnRunActiveScript, this, kRunActiveScriptTool );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnNewScript, this, kNewScript );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnOpenScript, this, kOpenScript );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnSaveScript, this, kSaveScript );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnSaveActiveScript, this, kSaveActiveScript );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnVerifyActiveScript, this, kVerifyActiveScript );
	Bind( wxEVT_MENU, &VScriptEditorPane::OnDeleteScript, this, kDeleteScript );
	for ( const auto &tool : kTools ) {
		Bind( wxEVT_UPDATE_UI, &VScriptEditorPane::OnUpdateActiveScriptTool, this, tool[0] );
	}
	Bind( wxEVT_AUINOTEBOOK_PAGE_CLOSE, &VScriptEditorPane::OnNotebookPageClose, this, kScriptNotebook );
	Bind( wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED, &VScriptEditorPane::OnOpenScriptObject, this, kScriptObjectsTree );
	Bind( wxEVT_SCRIPTOBJECTS_ITEM_MENU, &VScriptEditorPane::OnTreeItemMenu, this, kScriptObjectsTree );

	// Connected last, when the tree and the notebook that the two callbacks work on have been
	// made. Without a world the page is still built, but follows no additions or removals.
	if ( world.IsValid() ) {
		const VStrongRef<VEventHandler> handler( world );
		const VSpecialTrackedRef<VScriptEditorPane> self = GetRef();
		ConnectWorldEvent( handler, VScriptObj::EventWorldAdd, VEventCallback::FromMethod( &VScriptEditorPane::OnWorldScriptAdd, self ) );
		ConnectWorldEvent(
			handler, VScriptObj::EventWorldRemove, VEventCallback::FromMethod( &VScriptEditorPane::OnWorldScriptRemove, self ) );
	}
}

// ---------------------------------------------------------------------------------------------
// The frame's close prompt

bool VScriptEditorPane::IsSaved() {
	return TabsSaved( VEDITOR_HANDLER_PLACE() );
}

void VScriptEditorPane::SaveAll( bool showBox ) {
	SaveTabs( VEDITOR_HANDLER_PLACE(), showBox );
}

// ---------------------------------------------------------------------------------------------
// Menus

void VScriptEditorPane::FillEditMenu( wxMenu &menu ) {
	menu.Append( kNewScript, "&New Script", wxString() );
	// Opening and deleting act on the tree's selection, so they are offered only while a script is
	// selected. New Script needs no selection.
	if ( scriptEditorTreeWnd.get() != nullptr && scriptEditorTreeWnd->GetSelectedScriptObj().IsValid() ) {
		menu.Append( kOpenScript, "&Open Script", wxString() );
		menu.Append( kDeleteScript, "&Delete Script", wxString() );
	}
	menu.AppendSeparator();
}

// ---------------------------------------------------------------------------------------------
// Commands

// A script the world has open is opened in its tab, never created again over itself: that
// would empty it under its open tab. A script whose file could not be created opens no tab: the
// box names the file.
void VScriptEditorPane::OnNewScript( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() ) {
		return;
	}
	const wxString folder = scriptEditorTreeWnd.get() != nullptr ? scriptEditorTreeWnd->GetSelectedFolderPath() : wxString();
	// The picker starts in the folder selected in the tree: "ai" gives "/data/ai", and an empty
	// folder, as when there is no tree, gives "/data/".
	const VString below = FromWxString( "/data/" + folder );
	const VString path = PickDataFile(
		this, world->GetRootDirectory(), below, "Default.scr", "Create new script file.", "Script files (*.scr)|*.scr", true );
	if ( !VEDITOR_CHECK_PICKED( path, PickFolderOnDisk( world->GetRootDirectory(), below ) ) ) {
		return;
	}
	if ( const VStrongRef<VScriptObj> open = world->GetRegistry<VScriptObj>().FindLoaded( path ); open.IsValid() ) {
		OpenScriptTab( open );
		return;
	}
	// The completion may run after the page has been closed, so it holds a tracked reference and
	// its own copy of the path instead of this, and does nothing once the pane is gone.
	const VSpecialTrackedRef<VScriptEditorPane> self = GetRef();
	world->GetRegistry<VScriptObj>().LoadAsync( path, LoadFlag_MainThread,
		VWorld::ScriptCompletion( [self, path]( VStrongRef<VScriptObj> script ) {
			VScriptEditorPane *pane = self.GetIfAlive();
			if ( pane == nullptr ) {
				return;
			}
			if ( script.IsValid() ) {
				pane->OpenScriptTab( script );
			} else {
				// An invalid script means the creation failed. The world is asked from the pane
				// here rather than captured, so a pending load holds no strong reference to it
				// through this completion.
				const VStrongRef<VWorld> world = pane->GetWorld();
				const VString reason = world.IsValid() ? SaveFailureReason( world->GetRootDirectory(), path ) : VString();
				ReportSaveFailure( VString( u"Failed to create script " ).Append( path ).Append( reason ), true );
			}
		} ),
		&VScriptObj::CreateStep );
}

void VScriptEditorPane::OpenSelectedScript() {
	// The tree is used without a test: both callers check scriptEditorTreeWnd first, and a new
	// caller has to do the same.
	if ( const VStrongRef<VScriptObj> script = scriptEditorTreeWnd->GetSelectedScriptObj(); script.IsValid() ) {
		OpenScriptTab( script );
	}
}

void VScriptEditorPane::OnOpenScript( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( scriptEditorTreeWnd ) ) {
		OpenSelectedScript();
	}
}

void VScriptEditorPane::OnOpenScriptObject( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( scriptEditorTreeWnd ) ) {
		OpenSelectedScript();
	}
}

void VScriptEditorPane::OnSaveScript( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( scriptEditorTreeWnd ) ) {
		return;
	}
	// Unsaved text exists only in tabs, so a selected script without a tab has nothing to write
	// and the command does nothing. No selection ends the same way, since FindScriptTab returns
	// null for an invalid script.
	if ( VScriptEditor *tab = FindScriptTab( scriptEditorTreeWnd->GetSelectedScriptObj() ) ) {
		SaveTab( *tab, true );
	}
}

void VScriptEditorPane::OnSaveActiveScript( wxCommandEvent & ) {
	SaveActiveTab( VEDITOR_HANDLER_PLACE() );
}

void VScriptEditorPane::OnVerifyActiveScript( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( scriptNotebook ) ) {
		return;
	}
	if ( VScriptEditor *tab = GetActiveTab() ) {
		VerifyScript( tab->GetScript(), FromWxString( tab->GetText() ) );
	}
}

void VScriptEditorPane::OnRunActiveScript( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( scriptNotebook ) ) {
		return;
	}
	if ( VScriptEditor *tab = GetActiveTab() ) {
		RunScript( tab->GetScript() );
	}
}

// The item and the tab go when the world delivers the removal; a file that could not be
// removed leaves both.
void VScriptEditorPane::OnDeleteScript( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( scriptEditorTreeWnd ) ) {
		return;
	}
	const VStrongRef<VScriptObj> script = scriptEditorTreeWnd->GetSelectedScriptObj();
	if ( !script.IsValid() ) {
		return;
	}
	if ( !VAskBeforeDestroying( "Are you sure you want to delete the selected script?" ) ) {
		return;
	}
	// The path is what the removal event carries, and the tree item and the tabs are later found
	// by it.
	const VString path = script->GetPath();
	const VString file = FileBelowRoot( world->GetRootDirectory(), path );
	// By the path's own units: a name that is not UTF-8 carries its bytes, which the toolkit's
	// text would lose.
	if ( file.IsEmpty() || _wremove( file.GetData() ) != 0 ) {
		VLOG( 3, "Failed to remove %s.", file.IsEmpty() ? path : file );
		return;
	}
	// Posted only after the file is gone. Posting it earlier would close the tab, with any unsaved
	// text, even when the removal then failed.
	PostWorldEvent( VScriptObj::EventWorldRemove, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldRemove<VScriptObj>( path ) ) );
}

// ---------------------------------------------------------------------------------------------
// Scripts on the world's machine

// The text checked is the one the user sees in the tab, saved or not: a check of the last saved
// text would answer for another text than the shown one.
void VScriptEditorPane::VerifyScript( const VStrongRef<VScriptObj> &script, const VString &shown ) {
	const VStrongRef<VWorld> world = GetWorld();
	const VStrongRef<VScriptVM> machine = world.IsValid() ? world->GetScriptVM() : VStrongRef<VScriptVM>();
	if ( machine.IsValid() && script.IsValid() ) {
		// The result is not used; what is wrong with the text is told by the machine's compiler
		// error handler, if one is set.
		CompileScriptText( *machine, script->GetPath(), shown );
	}
}

void VScriptEditorPane::RunScript( const VStrongRef<VScriptObj> &script ) {
	const VStrongRef<VWorld> world = GetWorld();
	const VStrongRef<VScriptVM> machine = world.IsValid() ? world->GetScriptVM() : VStrongRef<VScriptVM>();
	if ( machine.IsValid() && script.IsValid() ) {
		// Runs the source stored in the script, not the text in the tab. Edits reach that source
		// when the tab's Save stores them, so text typed since then does not run.
		machine->Run( script->GetPath(), script->GetSource() );
	}
}

// ---------------------------------------------------------------------------------------------
// Tabs

VScriptEditor *VScriptEditorPane::FindScriptTab( const VStrongRef<VScriptObj> &script ) const {
	// Tabs are matched by script object, not by path: two objects with the same path count as
	// different here, which is why CloseScriptTabsOfPath compares paths itself. An invalid script
	// finds no tab, because the loop's condition fails at once.
	const wxAuiNotebook *notebook = scriptNotebook.get();
	for ( size_t page = 0; script.IsValid() && notebook != nullptr && page < notebook->GetPageCount(); ++page ) {
		if ( VScriptEditor *tab = TabAt( page ); tab != nullptr && tab->GetScript().Get() == script.Get() ) {
			return tab;
		}
	}
	return nullptr;
}

// A script whose file did not read whole opens no tab, so no save of the pane can write the
// empty text over the file; the box names the file.
void VScriptEditorPane::OpenScriptTab( const VStrongRef<VScriptObj> &script ) {
	wxAuiNotebook *notebook = scriptNotebook.get();
	if ( notebook == nullptr || !script.IsValid() ) {
		return;
	}
	if ( script->HasLoadFailed() ) {
		const VStrongRef<VWorld> world = GetWorld();
		const VString place = world.IsValid() ? LoadFailurePlace( world->GetRootDirectory(), script->GetPath() ) : VString();
		VMessageBox( wxString::Format( "Failed to load script %s%s.", ToWxString( script->GetPath() ), ToWxString( place ) ), "Message",
			kFailureBoxStyle, nullptr );
		return;
	}
	// A script that already has a tab gets that tab selected instead of a second one. Two tabs
	// would each hold their own copy of the text, and the later save would overwrite the earlier.
	if ( VScriptEditor *tab = FindScriptTab( script ) ) {
		notebook->SetSelection( static_cast<size_t>( notebook->GetPageIndex( tab ) ) );
		return;
	}
	VScriptEditor *tab = new VScriptEditor( script, wxString(), notebook );
	notebook->AddPage( tab, tab->GetCaption(), true );
}

void VScriptEditorPane::CloseScriptTab( const VStrongRef<VScriptObj> &script ) {
	// A tab that was found proves that the notebook exists, so it is not tested again. DeletePage
	// destroys the tab along with any unsaved text, and nothing is asked here; a caller that wants
	// a question has to ask it first.
	if ( VScriptEditor *tab = FindScriptTab( script ) ) {
		scriptNotebook->DeletePage( static_cast<size_t>( scriptNotebook->GetPageIndex( tab ) ) );
	}
}

void VScriptEditorPane::CloseScriptTabsOfPath( const VString &path ) {
	if ( !VEDITOR_NEED_WINDOW( scriptNotebook ) ) {
		return;
	}
	// The scripts are gathered before any tab is closed, because deleting a page moves the later
	// ones down. With matches on pages 1 and 2, closing page 1 inside the loop would move the
	// second match to page 1 while the loop went on to page 2 and missed it. The strong references
	// also keep each script alive while its tab is destroyed.
	std::vector<VStrongRef<VScriptObj>> scripts;
	for ( size_t page = 0; page < scriptNotebook->GetPageCount(); ++page ) {
		if ( VScriptEditor *tab = TabAt( page ); tab != nullptr && tab->GetScript().IsValid() && tab->GetScript()->GetPath() == path ) {
			scripts.push_back( tab->GetScript() );
		}
	}
	for ( const VStrongRef<VScriptObj> &script : scripts ) {
		CloseScriptTab( script );
	}
}

// ---------------------------------------------------------------------------------------------
// World events

void VScriptEditorPane::OnWorldScriptAdd( VStrongRef<VEventData> data ) {
	// Only the tree follows an added script. The tab of a newly created one is opened by the
	// completion in OnNewScript.
	const VStrongRef<VEvent_WorldAdd<VScriptObj>> add( data );
	if ( add.IsValid() && scriptEditorTreeWnd.get() != nullptr ) {
		scriptEditorTreeWnd->AddScriptItem( add->GetKey(), add->GetObject().Lock() );
	}
}

void VScriptEditorPane::OnWorldScriptRemove( VStrongRef<VEventData> data ) {
	const VStrongRef<VEvent_WorldRemove<VScriptObj>> removed( data );
	if ( !removed.IsValid() ) {
		return;
	}
	// Tree and notebook are tested separately, so the absence of one does not stop the other from
	// following the removal. The key is the script's path, as OnDeleteScript posts it.
	if ( scriptEditorTreeWnd.get() != nullptr ) {
		scriptEditorTreeWnd->RemoveScriptItem( removed->GetKey() );
	}
	CloseScriptTabsOfPath( removed->GetKey() );
}

VEditorPane MakeScriptEditorPane( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size ) {
	// The constructor adds the pane to the notebook as a page, so the notebook owns the window and
	// destroys it; the bare pointer must not be deleted here.
	VScriptEditorPane *pane = new VScriptEditorPane( wxWeakRef<VEditorWnd>( &frame ), std::move( world ), &notebook, size );
	return DescribePane( pane );
}

} // namespace VGE
