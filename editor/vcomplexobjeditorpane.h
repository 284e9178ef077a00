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
#include <type_traits>   // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/aui.h>
#include <wx/aui/auibook.h>
#include <wx/weakref.h>

#include "editor/vcomplexobjanimationpanel.h"
#include "editor/vcomplexobjeditorviewwnd.h"
#include "editor/vcomplexobjectstreewnd.h"
#include "editor/veditorpanes.h"
#include "editor/veditorsubwnd.h"
#include "editor/veditorviewcameramod.h"
#include "editor/vmapobjectselector.h"
#include "editor/vobjectproperties.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vrefobj_cochangelistener.h"
#include "vcore/vspecialtracked.h"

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
							~VComplexObjEditorPane() override;  // layout saved, child windows destroyed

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

	int						GetViewMode() const { return viewMode; }
	VStrongRef<VEditorViewCameraMod> GetActiveTool() const { return activeTool; }
	wxAuiManager &			GetDockingManager() { return manager; }
	wxAuiToolBar *			GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiToolBar *			GetViewModeToolBar() const { return viewModeToolBar.get(); }
	VComplexObjEditorViewWnd *GetView() const { return view.get(); }
	VComplexObjectsTreeWnd *GetTree() const { return tree.get(); }
	VComplexObjectsProperties *GetComplexGrid() const { return complexGrid.get(); }
	VBasicObjectsProperties *GetBasicGrid() const { return basicGrid.get(); }
	VComplexObjAnimationPanel *GetAnimationPanel() const { return animationPanel.get(); }
	const VList<VStrongRef<VComplexObj>> &GetEditedObjects() const { return edited; }

private:
	void					BuildMenuToolBar();
	void					BuildViewModeToolBar();
	void					AddDockingPanes();
	void					RestoreLayout();
	void					ConnectWindowEvents();
	void					ConnectWorldEvents();
	void					SetAccelerators();
	// A world-event handler that reaches the pane only while it lives.
	template <typename Payload>
	void					ConnectPaneEvent( const VStrongRef<VEventHandler> &handler, uint64_t eventId,
											  void ( VComplexObjEditorPane::*method )( const Payload & ) );
	void					KeepEdited( const VStrongRef<VComplexObj> &object ); // when it has work to save
	void					PurgeRegistries( const VStrongRef<VWorld> &world );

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
	VStrongRef<VEditorViewCameraMod> activeTool;
	wxWeakRef<VComplexObjEditorViewWnd> view;
	VList<VStrongRef<VComplexObj>> edited;
	wxWeakRef<VComplexObjectsTreeWnd> tree;
	wxWeakRef<VComplexObjectsProperties> complexGrid;
	wxWeakRef<VBasicObjectsProperties> basicGrid;
	wxWeakRef<VComplexObjAnimationPanel> animationPanel;
};

} // namespace VGE
