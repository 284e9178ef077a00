#pragma once
// The editor mode's top-level window. It owns the editor's one world and its four worker
// threads, runs the world from its idle step, hosts the notebook of the six editor panes,
// remembers its placement in the settings store and, on close, asks before unsaved work is
// lost. The application makes it through the shell's editor hook (MakeEditorFrame).
#include <memory>
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "editor/shell/veditorpanes.h"
#include "editor/shell/vprogressdialog.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/world/vworld.h"

namespace VGE {

class VEditorWnd : public wxFrame {
public:
	VEditorWnd( const wxString &title, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics );
	~VEditorWnd() override; // placement, notebook, workers, then the world

	const VStrongRef<VWorld> &GetWorld() const { return world; }
	wxAuiNotebook *GetNotebook() const { return notebook.get(); }
	wxWindow *GetPane( VEditorPaneSlot slot ) const { return panes[slot].window.get(); }
	// clang-format off
	bool					IsEverythingSaved();

	void					OnSize( wxSizeEvent &event );
	void					OnMove( wxMoveEvent &event );
	void					OnIdle( wxIdleEvent &event );
	void					OnActivate( wxActivateEvent &event );  // the floated panes come back in front
	void					OnClose( wxCloseEvent &event );

	// A pass of the idle step that starts with this many events or main tasks queued shows the
	// busy cursor: the trees and the view take them at some thousands a second.
	static constexpr uint64_t kBusyEventBacklog = 5000;

private:
	class IdleStepEnd;
	struct PaneSlot {
		wxWeakRef<wxWindow>	window;
		VDelegate<bool()>	isSaved;
		VDelegate<void()>	saveAll;
	};

	bool					IsPaneSaved( const PaneSlot &pane ) const;
	void					MakePanes();
	void					RestorePlacement();
	void					SavePlacement();
	void					NoteRestoredPlacement();

	VStrongRef<VWorld>		world;
	wxWeakRef<wxAuiNotebook> notebook;
	PaneSlot				panes[EditorPane_Count];
	wxRect					restored;               // the placement the frame has when not maximised
	bool					maximizing = false;     // the stored maximised state is asked for, not yet shown
	bool					inIdle = false;         // a nested loop's idle event does not re-enter the step
	std::unique_ptr<VHoldProgress> hold;            // the idle steps' delivery of a backlog, while one lasts
};

wxFrame *					MakeEditorFrame( const wxString &title, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics );
// clang-format on

} // namespace VGE
