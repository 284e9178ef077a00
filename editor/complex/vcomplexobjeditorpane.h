#pragma once
// The editor's second page, "ComplexObj Editor": reusable models (complex objects) edited in a
// lit preview. Seven docking windows surround the preview view: the tree of model files with
// each loaded model's scene tree, the model grid, the scene-object grid, the animation panel,
// a menu tool bar and the view-mode tool bar (normal: the model itself; procedural: an instance
// rebuilt from it). Choosing a model or one of its objects in the tree loads and shows it; the
// tree, the view's selection and the grids follow each other. The pane also follows the
// models' world events, keeps every model left with unsaved changes loaded, and answers the
// frame's close questions. While it lives, every reference object of the editor world follows
// the model it shows.
//
// Callbacks handed to the engine (load completions, world events) hold the pane's liveness
// token and do nothing once the pane is gone. Main thread only.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/weakref.h>

#include "editor/complex/vcomplexobjanimationpanel.h"
#include "editor/complex/vcomplexobjeditorviewwnd.h"
#include "editor/grids/vobjectproperties.h"
#include "editor/shell/veditorpanes.h"
#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor/views/vmapobjectselector.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vrefobj_cochangelistener.h"
#include "vcore/refs/vspecialtracked.h"
#include "vcore/tasks/vprogressinterface.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {

class VComplexObjEditorPane : public wxWindow,
							  public VSpecialTracked<VComplexObjEditorPane>,
							  public VEditorSubWnd,
							  public VMapObjectSelector {
public:
	static constexpr const char *kLayoutKey = "VComplexObjEditorPane/editorPaneManager";
	static constexpr const char *kPageCaption = "ComplexObj Editor";
	// Load flags of a tree selection: a present model is used, its completion runs on the main thread.
	static constexpr uint32_t kShowLoadFlags = LoadFlag_KeepPresent | LoadFlag_MainThread;

	VComplexObjEditorPane( VEditorWnd *frame, VStrongRef<VWorld> world, wxWindow *parent, const wxSize &size );
	~VComplexObjEditorPane() override; // layout saved, child windows destroyed

	// clang-format off
	// The frame table's maker of the page.
	static VEditorPane		Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

	bool					IsSaved();                           // no edited or shown model has unsaved changes
	void					SaveAll();                           // each of them with changes, into its own file

	void					OnSelectionChanged( void *origin ) override; // grid and tree follow the view
	VStrongRef<VEditorMod>	CreateEditorMod( uint64_t id, VWeakRef<VWorld> world, VWeakRef<VWorldMap> map );
	void					RefreshFromTree( VWeakRef<VBasicObj> object ); // loads and shows the tree's model, selects its objects
	void					ShowComplexObj( VStrongRef<VComplexObj> object, bool procedural );

	// view mode
	void					OnViewMode( wxCommandEvent &event );
	void					OnViewModeUI( wxUpdateUIEvent &event );

	// menus: each built anew when it opens; the caller owns the menu
	wxMenu *				BuildMenu( int toolId );             // "Edit", "Complex Objects" or "View"; empty for another id
	void					AppendObjectMenu( wxMenu &menu );    // the tree selection's commands between two separators
	void					ShowMenu( const wxPoint &point, int toolId ); // pops the tool's menu up on the pane
	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					OnComplexObjContextMenu( wxCommandEvent &event );

	// commands on the model selected in the tree
	void					OnWindowEditUndo( wxCommandEvent &event );
	void					OnWindowEditUndoUI( wxUpdateUIEvent &event );
	void					OnWindowEditRedo( wxCommandEvent &event );
	void					OnWindowEditRedoUI( wxUpdateUIEvent &event );
	void					OnViewPane( wxCommandEvent &event );  // shows or hides a side pane or the view-mode tool bar
	void					OnViewPaneUI( wxUpdateUIEvent &event );
	void					OnComplexObj_Save( wxCommandEvent &event );
	void					OnComplexObj_UpdateBoundingInfo( wxCommandEvent &event );
	void					OnComplexObj_Compact( wxCommandEvent &event );
	void					OnComplexObj_Expand( wxCommandEvent &event );
	void					OnComplexObj_ComputeNormals( wxCommandEvent &event );
	void					OnComplexObj_ComputeTBN( wxCommandEvent &event );
	void					OnComplexObj_Delete( wxCommandEvent &event ); // one undoable step for every selected object

	// clang-format on
	// A long command's step on one object of the walk; true when it met a geometry object.
	using ObjectStep = bool ( * )( const VStrongRef<VBasicObj> &object, VProgressInterface &progress, const VStrongRef<VTaskMan> &tasks );

	int GetViewMode() const { return viewMode; }
	VStrongRef<VEditorViewCameraMod> GetActiveTool() const { return activeTool; }
	wxAuiManager &GetDockingManager() { return manager; }
	wxAuiToolBar *GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiToolBar *GetViewModeToolBar() const { return viewModeToolBar.get(); }
	VComplexObjEditorViewWnd *GetView() const { return view.get(); }
	VComplexObjectsTreeWnd *GetTree() const { return tree.get(); }
	VComplexObjectsProperties *GetComplexGrid() const { return complexGrid.get(); }
	VBasicObjectsProperties *GetBasicGrid() const { return basicGrid.get(); }
	VComplexObjAnimationPanel *GetAnimationPanel() const { return animationPanel.get(); }
	const VList<VStrongRef<VComplexObj>> &GetEditedObjects() const { return edited; }

	// clang-format off
private:
	void					BuildMenuToolBar();
	void					BuildViewModeToolBar();
	void					AddDockingPanes();
	void					RestoreLayout();
	void					ConnectWindowEvents();
	void					ConnectWorldEvents();
	void					SetAccelerators();
	void					KeepEdited( const VStrongRef<VComplexObj> &object ); // when it has work to save
	// Into the model's own file, over another program's change only when the user says so; a
	// failure's record, and its box when asked, say why.
	void					SaveModel( const VStrongRef<VComplexObj> &object, bool showBox );
	void					RefuseComplexObj( VStrongRef<VComplexObj> object, bool procedural ); // a model not read whole: a box, no view
	// One refresh for a burst of removals (a delete of many objects sends one event for each),
	// after the events of the current pass.
	void					QueueRefreshFromTree();
	void					PurgeRegistries( const VStrongRef<VWorld> &world );
	wxWindow *				ViewPaneWindow( int id ) const;      // the window a "View" item shows and hides
	// Walks the tree's model on a worker behind the progress dialog (at once without a world).
	void					RunLongCommand( const wxString &title, ObjectStep step );

	void					OnComplexObjSelected( wxCommandEvent &event );
	void					OnIdle( wxIdleEvent &event );
	void					OnComplexObjAdd( const VEvent_WorldAdd<VComplexObj> &event );
	void					OnComplexObjRemove( const VEvent_WorldRemove<VComplexObj> &event );
	void					OnComplexObjChildAdd( const VEvent_WorldChildAdd<VComplexObj, VBasicObj> &event );
	void					OnComplexObjChildFlags( const VEvent_WorldChildChange<VComplexObj, VBasicObj> &event );
	void					OnComplexObjChildRename( const VEvent_WorldChildChange<VComplexObj, VBasicObj> &event );
	void					OnComplexObjChildRemove( const VEvent_WorldChildChange<VComplexObj, VBasicObj> &event );

	VStrongRef<VRefObj_CoChangeListener> changeListener;
	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<wxAuiToolBar>	viewModeToolBar;
	int						viewMode;
	bool					refreshQueued = false;
	VStrongRef<VEditorViewCameraMod> activeTool;
	wxWeakRef<VComplexObjEditorViewWnd> view;
	VList<VStrongRef<VComplexObj>> edited;
	VStrongRef<VComplexObj> refused;                 // the chosen file's model, not read whole
	wxWeakRef<VComplexObjectsTreeWnd> tree;
	wxWeakRef<VComplexObjectsProperties> complexGrid;
	wxWeakRef<VBasicObjectsProperties> basicGrid;
	wxWeakRef<VComplexObjAnimationPanel> animationPanel;
};
// clang-format on

} // namespace VGE
