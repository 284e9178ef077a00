#pragma once
// The editor notebook's "Material Editor" page: the material packs below "/data/" in a tree,
// the material being edited on a helper model (cube, sphere or teapot) in a lit preview, and
// its properties in the material grid. Users create packs, add, open, rename, delete, save and
// optimize materials, and undo and redo those changes: the pane keeps no history of its own,
// Undo and Redo step through the previewed entry's history (grid edits) or, with no entry
// previewed, the pack's (new materials, deletions, renames).
//
// The pane follows the world's material-pack events to keep the tree, the preview and the grid
// current; the callbacks hold the pane's liveness token and do nothing once it is gone. The
// frame's close prompt asks the preview (IsSaved, SaveAll), which covers every pack this page
// changed: the pane remembers in the preview the pack of each command and entry event that
// changes one, and keeps each material that leaves the preview with unsaved changes alive, so
// that saving its pack still writes them. Main thread only.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "editor/grids/vmaterialproperties.h"
#include "editor/material/vmaterialviewwnd.h"
#include "editor/shell/veditorpanes.h"
#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

class VMaterialObjPack;

class VMaterialEditorPane : public wxWindow, public VSpecialTracked<VMaterialEditorPane>, public VEditorSubWnd {
public:
	static constexpr const char *kLayoutKey = "VMaterialEditorPane/editorPaneManager";
	static constexpr const char *kPageCaption = "Material Editor";

	VMaterialEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxSize &size );
	~VMaterialEditorPane() override; // layout saved, child windows destroyed

	// clang-format off
	// The frame table's maker of the page: its saved query and save command ask the preview.
	static VEditorPane		Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

	// Menus, built afresh each time they open; the caller owns a built menu.
	wxMenu *				BuildToolMenu( int toolId );         // empty for an id that is no drop-down tool
	void					AppendMaterialMenuItems( wxMenu &menu ); // the tree selection's commands between two separators
	void					AppendDisplayedObjectMenuItems( wxMenu &menu );
	void					ShowToolMenu( const wxPoint &point, int toolId );

	void					UpdateMaterialProperties();          // the grid shows the previewed material, or nothing

	// clang-format on
	wxAuiManager &GetLayout() { return manager; }
	wxAuiToolBar *GetMenuToolBar() const { return menuToolBar.get(); }
	VMaterialViewWnd *GetMaterialView() const { return materialEditorMapWnd.get(); }
	VMaterialObjectsTreeWnd *GetTree() const { return materialEditorTreeWnd.get(); }
	VMaterialProperties *GetPropertyGrid() const { return materialProperties.get(); }
	int GetDisplayedObject() const { return displayedObject; } // -1 before the first choice
	const VList<VStrongRef<VMaterialObj>> &GetEditedMaterials() const { return edited; }

	// clang-format off
	// Toolkit events.
	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClicked( wxCommandEvent &event );
	void					OnTreeMenu( wxCommandEvent &event );
	void					OnViewPane( wxCommandEvent &event );
	void					OnUpdateViewPane( wxUpdateUIEvent &event );
	void					OnEditUndo( wxCommandEvent &event );
	void					OnUpdateEditUndo( wxUpdateUIEvent &event );
	void					OnEditRedo( wxCommandEvent &event );
	void					OnUpdateEditRedo( wxUpdateUIEvent &event );
	void					OnOpenMaterialObject( wxCommandEvent &event );
	void					OnOpenMaterial( wxCommandEvent &event );
	void					OnSaveMaterial( wxCommandEvent &event );
	void					OnSaveActiveMaterial( wxCommandEvent &event );
	void					SaveMaterial( const VStrongRef<VMaterialObj> &material ); // into its entry, asking first when the entry held parts its read passed over
	void					OnSaveAllMaterials( wxCommandEvent &event );
	void					OnUpdateActiveMaterial( wxUpdateUIEvent &event );
	void					OnNewMaterialPack( wxCommandEvent &event );
	void					OnOptimizeMaterialPack( wxCommandEvent &event );
	void					OnDeleteMaterialPack( wxCommandEvent &event ); // offered disabled: nothing yet
	void					OnNewMaterial( wxCommandEvent &event );
	void					OnDeleteMaterial( wxCommandEvent &event );
	void					OnDisplayedObject( wxCommandEvent &event );
	void					OnUpdateDisplayedObject( wxUpdateUIEvent &event );

	// World events.
	void					OnMaterialPackAdded( VStrongRef<VEventData> data );
	void					OnMaterialPackRemoved( VStrongRef<VEventData> data );
	void					OnMaterialFileAdded( VStrongRef<VEventData> data );
	void					OnMaterialFileChanged( VStrongRef<VEventData> data );
	void					OnMaterialFileRemoved( VStrongRef<VEventData> data );

private:
	void					AddDockingPanes();
	void					SetupAccelerators();
	void					BindToolkitEvents();
	void					ConnectWorld( const VStrongRef<VWorld> &world );
	void					OpenSelectedMaterial();
	// Whose history Undo and Redo step through: the previewed entry, else the previewed or the
	// selected pack; empty when there is none.
	VStrongRef<VATDataPackFile>	GetUndoTarget() const;
	void					StepHistory( bool back );
	void					RememberChangedPack( const VStrongRef<VMaterialObjPack> &pack );
	void					KeepEditedMaterial();                 // the previewed material, when it has unsaved changes

	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<VMaterialViewWnd> materialEditorMapWnd;
	wxWeakRef<VMaterialObjectsTreeWnd> materialEditorTreeWnd;
	wxWeakRef<VMaterialProperties> materialProperties;
	int						displayedObject = -1;
	// Materials with unsaved changes that left the preview: a pack saves only living materials.
	VList<VStrongRef<VMaterialObj>> edited;
};
// clang-format on

} // namespace VGE
