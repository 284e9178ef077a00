#pragma once
// The complex-object editor's rig: the real renderer on Mesa, a world on this process's
// temporary root with the build's helper models and two models written with the engine's own
// save code ("first": a layer holding three boxes; "second": one box), and a frame whose AUI
// notebook holds the pane under test with its real tree, grids and view. Loads run through the
// world's queues (Drain), world events through VWorld::Update (Deliver).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wx/aui/auibook.h>
#include <wx/frame.h>

#include "app/app_test_rig.h"
#include "editor/complex/vcomplexobjeditorpane.h"
#include "engine/render/vrenderer.h"
#include "engine/world/vworld.h"

namespace VGE::ComplexEditorTest {

inline const char *const kFirstPath = "/data/Models/first.mdl";
inline const char *const kSecondPath = "/data/Models/second.mdl";

class ComplexEditorFixture : public testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// clang-format off
	void					MakePane();                 // in the notebook, shown
	void					DestroyPane();
	// A model of the given boxes below a layer "Layer" (or directly below the root), saved.
	void					WriteModel( const char *path, const char *rootName, std::initializer_list<const char *> boxes, bool layer );
	void					Drain();                    // worker and main-thread tasks until none is left
	void					Deliver();                  // queued world events
	void					Settle();                   // pumps the toolkit, drains and delivers until quiet
	wxTreeItemId			FileItem( const char *path ) const;
	wxTreeItemId			ObjItem( const VStrongRef<VBasicObj> &object ) const;
	void					Choose( const wxTreeItemId &item ); // a user's click on the item alone
	void					ChooseModel( const char *path );    // and waits until the view shows it

	// clang-format on
	VStrongRef<VComplexObj> Shown() const { return pane->GetView()->GetComplexObj(); }
	// clang-format off
	VStrongRef<VBasicObj>	Child( const VStrongRef<VBasicObj> &root, const char *path ) const;
	std::string				SelectionNames() const;
	void					Command( int id );          // a tool command sent to the pane
	static void				Pump();

	VStrongRef<VRenderer>	renderer;
	VStrongRef<VWorld>		world;
	wxFrame *				frame = nullptr;
	wxAuiNotebook *			notebook = nullptr;
	VComplexObjEditorPane *	pane = nullptr;
};

std::string					Utf8( const VString &text );
// clang-format on

} // namespace VGE::ComplexEditorTest
