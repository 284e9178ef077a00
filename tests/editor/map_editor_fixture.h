#pragma once
// The map editor page's rig: a world without renderer (views make no context and draw nothing)
// on this process's temporary root with the build's helper models, the generated editor
// bitmaps, and a frame whose AUI notebook holds the pane under test. Map loads run through the
// world's queues (Drain), world events through VWorld::Update (Deliver); file pickers, message
// boxes and popup menus are answered through the seams.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/frame.h>

#include "app/app_test_rig.h"
#include "editor/map/vmapeditorpane.h"
#include "engine/world/vworld.h"

namespace VGE::MapEditorTest {

// clang-format off
std::string					Utf8( const VString &text );
std::string					Utf8( const wxString &text );

class MapEditorFixture : public testing::Test {
protected:
	void					SetUp() override;
	void					TearDown() override;

	void					MakePane();                 // in the notebook, shown, settled
	void					DestroyPane();              // its page deleted
	// A map of a camera "Camera" (active) and boxes below the root, saved under path.
	void					WriteMap( const char *path, std::initializer_list<const char *> boxes );
	void					Drain();                    // worker and main-thread tasks until none is left
	void					Deliver();                  // queued world events
	void					Settle();                   // pumps the toolkit, drains and delivers until quiet
	static void				Pump();
	static void				Idle();                     // every window's idle handlers, once

	// The next file picker answers OK with the root-relative path (joined to the root), or with
	// the absolute path as it stands when absolute is set; an empty path cancels.
	void					AnswerPicker( const std::string &path, bool absolute = false );
	void					Command( int id );          // a menu command sent to the pane
	// New or Open with the picker answered, then settled; the page count afterwards.
	size_t					NewMap( const char *path );
	size_t					OpenMap( const char *path );
	// The object of the map at the name path, or empty.
	static VStrongRef<VBasicObj> Child( const VStrongRef<VBasicObj> &root, const char *path );
	std::vector<std::string> TreeLabels() const;        // the scene tree's items in order, by label
	std::vector<std::string> SelectionNames() const;
	std::string				TabText( size_t page ) const;
	size_t					PageCount() const;
	std::filesystem::path	File( const char *path ) const; // the root-relative path on disk

	std::filesystem::path	root;
	VStrongRef<VWorld>		world;
	wxFrame *				frame = nullptr;
	wxAuiNotebook *			notebook = nullptr;
	VMapEditorPane *		pane = nullptr;
};
// clang-format on

} // namespace VGE::MapEditorTest
