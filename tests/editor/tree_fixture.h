#pragma once
// The trees' rig: a world on this process's temporary root (files written with the engine's own
// save code), the editor's bitmaps from the staged root, a frame that hosts the tree under test, a recorder of the command events
// that reach the frame, and the pages' part of the scene events (the object events the world
// posts, handed to the trees).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"
#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/trees/vcommontreectrl.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/events/veventconnector.h"

namespace VGE::TreeTest {

// A posted command event as the frame received it, and whether it arrived while the test was
// still inside the handler that posted it.
// clang-format off
struct Heard {
	wxEventType				type;
	int						id;
	bool					duringHandler;
};
// clang-format on

class TreeFixture : public testing::Test {
protected:
	void SetUp() override {
		root = AppTest::TempRoot();
		std::filesystem::remove_all( root / "data" );
		std::filesystem::create_directories( root / "data" );
		world.Reset( new VWorld( VString( root.string().c_str() ), {}, {} ) );
		LoadEditorBitmaps( VString( VELMOR_EDITOR_BITMAPS ) );
		frame = new wxFrame( nullptr, wxID_ANY, "trees", wxPoint( 0, 0 ), wxSize( 400, 700 ) );
		for ( const wxEventTypeTag<wxCommandEvent> &type :
			{ wxEVT_REFOBJECTS_SEL_CHANGED, wxEVT_REFOBJECTS_ITEM_MENU, wxEVT_COMPLEXOBJECTS_SEL_CHANGED, wxEVT_COMPLEXOBJECTS_ITEM_MENU,
				wxEVT_TEXTUREBROWSER_SEL_CHANGED, wxEVT_TEXTUREBROWSER_ITEM_ACTIVATED, wxEVT_SCRIPTOBJECTS_SEL_CHANGED,
				wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED, wxEVT_SCRIPTOBJECTS_ITEM_MENU, wxEVT_MATERIALOBJECTS_SEL_CHANGED,
				wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED, wxEVT_MATERIALOBJECTS_ITEM_MENU, wxEVT_SHADEROBJECTS_SEL_CHANGED,
				wxEVT_SHADEROBJECTS_ITEM_ACTIVATED, wxEVT_SHADEROBJECTS_ITEM_MENU } ) {
			frame->Bind( type, [this]( wxCommandEvent &event ) { heard.push_back( { event.GetEventType(), event.GetId(), inHandler } ); } );
		}
	}
	void TearDown() override {
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds( 5 ) );
		DisconnectScene();
		world.Release();
		ClearEditorBitmaps();
	}

	// Shows the frame with the tree filling it and lets the control lay its items out.
	void Show( wxWindow *tree ) {
		tree->SetSize( frame->GetClientSize() );
		frame->Show();
		frame->Raise();
		AppTest::PumpUntil( [&] { return tree->IsShownOnScreen(); }, std::chrono::seconds( 5 ) );
		Pump();
	}
	static void Pump() { AppTest::PumpUntilQuiet(); }

	// F2 typed into the tree with the item selected and the keyboard on it: whether the label's
	// edit box opened, as a slow second click opens it (Escape closes it again).
	bool F2OpensLabelEdit( wxTreeCtrl &tree, const wxTreeItemId &item ) {
		Show( &tree );
		tree.UnselectAll();
		tree.SelectItem( item );
		tree.SetFocus();
		if ( !AppTest::PumpUntil( [&] { return tree.HasFocus(); }, std::chrono::seconds( 5 ) ) ) {
			ADD_FAILURE() << "the tree did not get the keyboard";
			return false;
		}
		wxUIActionSimulator keys;
		keys.MouseMove( tree.GetScreenRect().GetBottomRight() - wxPoint( 10, 10 ) ); // keys go to the window under the pointer
		Pump();
		keys.Char( WXK_F2 );
		Pump();
		if ( tree.GetEditControl() == nullptr ) {
			return false;
		}
		keys.Char( WXK_ESCAPE );
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return tree.GetEditControl() == nullptr; }, std::chrono::seconds( 5 ) ) )
			<< "Escape left the edit box open";
		return true;
	}

	// Runs a handler the way the toolkit would, marking the events it posts.
	void Handle( wxWindow *window, wxEvent &event ) {
		inHandler = true;
		window->GetEventHandler()->ProcessEvent( event );
		inHandler = false;
	}
	size_t CountHeard( wxEventType type ) const {
		size_t n = 0;
		for ( const Heard &h : heard ) {
			n += h.type == type;
		}
		return n;
	}

	void WriteFile( const std::string &relative, const std::string &bytes ) const {
		std::filesystem::create_directories( ( root / relative.substr( 1 ) ).parent_path() );
		std::ofstream out( root / relative.substr( 1 ), std::ios::binary | std::ios::trunc );
		out << bytes;
	}
	// A complex object saved to its file by the engine; the registry keeps nothing of it.
	void SaveModel( const std::string &path, const std::vector<std::pair<const char *, uint64_t>> &children ) {
		std::filesystem::create_directories( ( root / path.substr( 1 ) ).parent_path() );
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path.c_str() ) ) );
		for ( const auto &[name, classId] : children ) {
			model->CreateChildObj( VString( name ), classId );
		}
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}

	// The pages' forwarding of the scene events the world posts to their trees, as the map page
	// and the complex-object page connect it: an add, a rename and a removal each reach the tree
	// (flag changes stay with the pages' own tests).
	template <typename Tree>
	void ConnectScene( Tree *tree ) {
		ConnectSceneEvents<VWorldMap>(
			VWorldMap::EventChildAdd, VWorldMap::EventChildRename, VWorldMap::EventChildRemove,
			[tree]( const auto &add ) { tree->OnWorldChildAdd( add.owner.Lock(), add.object, add.child ); },
			[tree]( const auto &change ) { tree->OnWorldChildChange( change.owner.Lock(), change.object ); },
			[tree]( const auto &removed ) { tree->OnWorldChildRemove( removed.owner.Lock(), removed.object ); } );
	}
	template <typename Tree>
	void ConnectComplexScene( Tree *tree ) {
		ConnectSceneEvents<VComplexObj>(
			VComplexObj::EventChildAdd, VComplexObj::EventChildRename, VComplexObj::EventChildRemove,
			[tree]( const auto &add ) {
			if ( const VStrongRef<VComplexObj> owner = add.owner.Lock(); owner.IsValid() && !add.child.IsExpired() ) {
				tree->OnWorldChildAdd( add.key, owner, add.object, add.child );
			}
			},
			[tree]( const auto &change ) {
			if ( !change.object.IsExpired() ) {
				tree->OnWorldChildChange( change.key, change.owner.Lock(), change.object );
			}
		},
			[tree]( const auto &removed ) { tree->OnWorldChildRemove( removed.key, removed.owner.Lock(), removed.object ); } );
	}
	template <typename Owner, typename Add, typename Change, typename Remove>
	void ConnectSceneEvents( uint64_t addId, uint64_t renameId, uint64_t removeId, Add add, Change rename, Remove remove ) {
		using AddEvent = VEvent_WorldChildAdd<Owner, VBasicObj>;
		using ChangeEvent = VEvent_WorldChildChange<Owner, VBasicObj>;
		const VStrongRef<VEventHandler> handler( world );
		connections.Connect( handler, addId, VEventCallback( [add]( VStrongRef<VEventData> data ) {
			if ( const VStrongRef<AddEvent> event( data ); event.IsValid() && event->child.GetCounts() != nullptr ) {
				add( *event );
			}
		} ) );
		connections.Connect( handler, renameId, VEventCallback( [rename]( VStrongRef<VEventData> data ) {
			if ( const VStrongRef<ChangeEvent> event( data ); event.IsValid() && event->object.GetCounts() != nullptr ) {
				rename( *event );
			}
		} ) );
		connections.Connect( handler, removeId, VEventCallback( [remove]( VStrongRef<VEventData> data ) {
			if ( const VStrongRef<ChangeEvent> event( data ); event.IsValid() && event->object.GetCounts() != nullptr ) {
				remove( *event );
			}
		} ) );
	}
	void DisconnectScene() {
		connections.DisconnectAll();
		connections.ClearConnections();
	}
	// World updates until every queued event was delivered.
	void Deliver() {
		for ( int i = 0; i < 64 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}

	// clang-format off
	std::filesystem::path	root;
	VStrongRef<VWorld>		world;
	wxFrame *				frame = nullptr;
	std::vector<Heard>		heard;
	bool					inHandler = false;
	VEventConnector			connections;
};
// clang-format on

// The labels of an item's subtree as "label{child,child{...}}", children in tree order.
inline std::string Shape( const wxTreeCtrl &tree, const wxTreeItemId &item ) {
	std::string out = tree.GetItemText( item ).utf8_string();
	wxTreeItemIdValue cookie;
	std::string children;
	for ( wxTreeItemId child = tree.GetFirstChild( item, cookie ); child.IsOk(); child = tree.GetNextChild( item, cookie ) ) {
		children += ( children.empty() ? "" : "," ) + Shape( tree, child );
	}
	return children.empty() ? out : out + "{" + children + "}";
}

// The labels of an item's children, as a set: folder scans report files in directory order.
inline std::set<std::string> ChildLabels( const wxTreeCtrl &tree, const wxTreeItemId &item ) {
	std::set<std::string> out;
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = tree.GetFirstChild( item, cookie ); child.IsOk(); child = tree.GetNextChild( item, cookie ) ) {
		out.insert( tree.GetItemText( child ).utf8_string() );
	}
	return out;
}

// The centre of an item's row on the screen, after scrolling it into view.
inline wxPoint ItemOnScreen( wxTreeCtrl &tree, const wxTreeItemId &item ) {
	tree.EnsureVisible( item );
	wxRect rect;
	tree.GetBoundingRect( item, rect, true );
	return tree.ClientToScreen( wxPoint( rect.x + rect.width / 2, rect.y + rect.height / 2 ) );
}

} // namespace VGE::TreeTest
