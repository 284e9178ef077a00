// The map editor page's File menu: new, open, save, save as, reset and close of world maps below
// "/data/", the frame's save questions, the "map" option, and what goes wrong on the way.
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <wx/cmdline.h>

#include "app/velmorcoreapp.h"
#include "app/vmodalseam.h"
#include "common/filesizelimit.h"
#include "common/runcommand.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vsavefailure.h"
#include "editor_view_fixture.h"
#include "map_editor_fixture.h"
#include "scene_file_bytes.h"

namespace VGE::MapEditorTest {
namespace {

using namespace VEditorId;

// The texts of the boxes shown since the last take, each of which tells of a failure and so
// shows the error icon.
std::vector<wxString> FailuresShown() {
	std::vector<wxString> texts;
	for ( const AppTest::ShownBox &box : AppTest::TakeBoxesShown() ) {
		EXPECT_EQ( box.icon, wxICON_ERROR ) << box.message;
		texts.push_back( box.message );
	}
	return texts;
}

constexpr const char *kDefault = "/data/Maps/Default.vmap";

std::string ReadBytes( const std::filesystem::path &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// The application's command line as the program would have parsed it.
void ParseCommandLine( std::vector<const char *> arguments ) {
	arguments.insert( arguments.begin(), "Velmorx64m" );
	VelmorCoreApp *app = dynamic_cast<VelmorCoreApp *>( wxTheApp );
	wxCmdLineParser parser( static_cast<int>( arguments.size() ), const_cast<char **>( arguments.data() ) );
	app->OnInitCmdLine( parser );
	ASSERT_EQ( parser.Parse( false ), 0 );
	ASSERT_TRUE( app->OnCmdLineParsed( parser ) );
}

class MapEditorFiles : public MapEditorFixture {
protected:
	void TearDown() override {
		ParseCommandLine( {} );
		MapEditorFixture::TearDown();
	}
	// Level and text of every record since the last call, without the handlers' trace records.
	std::vector<std::pair<int, std::string>> Records() {
		std::vector<std::pair<int, std::string>> records;
		for ( const AppTest::LogLine &line : AppTest::TakeLog() ) {
			// "file:line function " alone is a handler's trace record
			if ( !line.text.empty() && line.text.back() == ' ' ) {
				continue;
			}
			records.emplace_back( line.level, line.text );
		}
		return records;
	}
	static bool Has( const std::vector<std::pair<int, std::string>> &records, int level, const std::string &text ) {
		for ( const auto &[recordLevel, recordText] : records ) {
			if ( recordLevel == level && recordText.size() >= text.size() &&
				 recordText.compare( recordText.size() - text.size(), text.size(), text ) == 0 ) {
				return true;
			}
		}
		return false;
	}
	std::string Dump( const char *path ) {
		std::string output;
		VGE::Test::RunCommand( std::string( VMAPDUMP ) + " " + File( path ).string() + " 2>&1", output );
		return output;
	}
	VStrongRef<VWorldMap> Current() { return pane->GetCurrentWorldMap(); }
	// Save and the frame's SaveAll each ask the question, and its No leaves the file's bytes and
	// the page's changed mark (tab is the page's path).
	void ExpectEachNoKeepsTheFile(
		const wxString &question, const std::filesystem::path &file, const std::string &bytes, const std::string &tab ) {
		AppTest::QueueMessageAnswer( wxNO );
		Command( kFileSave );
		Settle();
		EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ question } );
		EXPECT_EQ( ReadBytes( file ), bytes );
		EXPECT_EQ( TabText( 0 ), "*" + tab );
		AppTest::QueueMessageAnswer( wxNO );
		pane->SaveAll();
		EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ question } );
		EXPECT_EQ( ReadBytes( file ), bytes );
		EXPECT_FALSE( pane->IsSaved() );
	}
	// Save asks the question and its Yes saves.
	void SaveAnsweringYes( const wxString &question ) {
		AppTest::QueueMessageAnswer( wxYES );
		Command( kFileSave );
		Settle();
		EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ question } );
		EXPECT_TRUE( pane->IsSaved() );
	}
	// The command with its question answered: the boxes it showed.
	std::vector<wxString> Answered( int answer, int command ) {
		AppTest::QueueMessageAnswer( answer );
		Command( command );
		Settle();
		return AppTest::TakeMessagesShown();
	}
	// The file the last save put in place is the map's own: the next save asks nothing.
	void ExpectTheNextSaveAsksNothing( const VStrongRef<VWorldMap> &map ) {
		map->MarkModified();
		Command( kFileSave );
		Settle();
		EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
		EXPECT_TRUE( pane->IsSaved() );
	}
};

TEST_F( MapEditorFiles, NewOpensAPageOnceTheWorkerStepRanAndSaveWritesTheFile ) {
	MakePane();
	AnswerPicker( kDefault );
	Command( kFileNew );
	EXPECT_EQ( PageCount(), 0u ) << "the page waits for the registry's step";
	Settle();
	ASSERT_EQ( PageCount(), 1u );
	EXPECT_EQ( TabText( 0 ), kDefault );
	const VStrongRef<VWorldMap> map = Current();
	ASSERT_TRUE( map.IsValid() );
	EXPECT_EQ( pane->GetMapObjectsTree()->GetWorldMap().GetCounts(), map.GetCounts() );
	EXPECT_EQ( pane->GetCurrentMapView(), pane->GetMapExplorer()->GetPage( 0 ) );
	EXPECT_FALSE( std::filesystem::exists( File( kDefault ) ) );
	EXPECT_TRUE( Has( Records(), 0, "World map loaded." ) );

	map->MarkModified();
	Idle();
	EXPECT_EQ( TabText( 0 ), std::string( "*" ) + kDefault );
	Command( kFileSave );
	ASSERT_TRUE( std::filesystem::exists( File( kDefault ) ) );
	EXPECT_NE( Dump( kDefault ).find( "VWorldMap" ), std::string::npos ) << Dump( kDefault );
	Idle();
	EXPECT_EQ( TabText( 0 ), kDefault );

	// The open map's path again: no second page, nothing said.
	EXPECT_EQ( OpenMap( kDefault ), 1u );
	EXPECT_EQ( NewMap( kDefault ), 1u );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	EXPECT_FALSE( Has( Records(), 0, "World map loaded." ) );
}

TEST_F( MapEditorFiles, OpenCloseOpenReadsTheFileAgainIntoANewPage ) {
	WriteMap( "/data/Maps/a.vmap", { "A", "B" } );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	const std::vector<std::string> labels = TreeLabels();
	EXPECT_NE( std::find( labels.begin(), labels.end(), "A" ), labels.end() );
	EXPECT_NE( std::find( labels.begin(), labels.end(), "B" ), labels.end() );
	const VWeakRef<VWorldMap> first( Current() );

	Command( kFileClose );
	Settle();
	EXPECT_EQ( PageCount(), 0u );
	EXPECT_TRUE( first.IsExpired() ) << "the page's view held the only reference";
	WriteMap( "/data/Maps/a.vmap", { "C" } );
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	const std::vector<std::string> again = TreeLabels();
	EXPECT_NE( std::find( again.begin(), again.end(), "C" ), again.end() );
	EXPECT_EQ( std::find( again.begin(), again.end(), "A" ), again.end() );
}

TEST_F( MapEditorFiles, PickerCancelBadFileAndCommandsWithoutAMap ) {
	MakePane();
	Records();
	for ( const int command : { kFileNew, kFileOpen } ) {
		AnswerPicker( "" );
		Command( command );
		const auto records = Records();
		ASSERT_EQ( records.size(), 1u );
		EXPECT_EQ( records[0].first, 0 );
		EXPECT_TRUE( Has( records, 0, "User canceled." ) );
	}
	AppTest::QueueMessageAnswer( wxOK );
	AnswerPicker( "/tmp/elsewhere.vmap", true );
	Command( kFileOpen );
	EXPECT_TRUE( Has( Records(), 3, "Bad file picked." ) );
	EXPECT_EQ(
		FailuresShown(), std::vector<wxString>{ "File is required to be in the DATA directory (" + File( "/data/" ).string() + ")!" } );

	// Without a page the commands say so in the log only (their menu items are disabled, the
	// keys are not).
	for ( const int command : { kFileSave, kFileSaveAs, kFileReset, kFileClose, kEditUndo, kEditRedo } ) {
		SCOPED_TRACE( command );
		Command( command );
		const auto records = Records();
		ASSERT_EQ( records.size(), 1u );
		EXPECT_TRUE( Has( records, 3, "No active map present." ) );
	}
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	Settle();
	EXPECT_EQ( PageCount(), 0u );
}

TEST_F( MapEditorFiles, DamagedOrMissingFileOpensNoPage ) {
	{
		std::ofstream bad( File( "/data/Maps/bad.vmap" ), std::ios::binary );
		bad << "VL.MAP" << std::string( 40, '\x7f' );
	}
	MakePane();
	Records();
	AppTest::QueueMessageAnswer( wxOK );
	EXPECT_EQ( OpenMap( "/data/Maps/bad.vmap" ), 0u );
	const std::string badText =
		"Failed to load world map /data/Maps/bad.vmap (" + File( "/data/Maps/bad.vmap" ).string() + ": wrong signature).";
	EXPECT_TRUE( Has( Records(), 3, badText ) );
	EXPECT_EQ( FailuresShown(), std::vector<wxString>{ badText } );
	EXPECT_EQ( ReadBytes( File( "/data/Maps/bad.vmap" ) ).size(), 46u ) << "the damaged file is left as it is";

	// A map the editor saved, with its second chunk head's size 16 bytes larger: read from there
	// on the heads are out of place, so nothing of it opens (once the whole map but its root did).
	WriteMap( "/data/Maps/heads.vmap", { "A", "B" } );
	std::string heads = ReadBytes( File( "/data/Maps/heads.vmap" ) );
	uint64_t size = 0;
	ASSERT_GT( heads.size(), 62u );
	std::memcpy( &size, &heads[54 + 8], 8 );
	size += 16;
	std::memcpy( &heads[54 + 8], &size, 8 );
	std::ofstream( File( "/data/Maps/heads.vmap" ), std::ios::binary | std::ios::trunc ) << heads;
	Settle();
	world->GetRegistry<VWorldMap>().RemoveExpired();
	Records();
	AppTest::QueueMessageAnswer( wxOK );
	EXPECT_EQ( OpenMap( "/data/Maps/heads.vmap" ), 0u );
	const std::string headsText = "Failed to load world map /data/Maps/heads.vmap (" + File( "/data/Maps/heads.vmap" ).string() +
								  ": end chunk with a size at offset 90).";
	EXPECT_TRUE( Has( Records(), 3, headsText ) );
	EXPECT_EQ( FailuresShown(), std::vector<wxString>{ headsText } );
	EXPECT_EQ( ReadBytes( File( "/data/Maps/heads.vmap" ) ), heads ) << "the damaged file is left as it is";

	// A good file at the path later opens normally: the flag belongs to the failed load only.
	WriteMap( "/data/Maps/bad.vmap", { "A" } );
	Settle();
	world->GetRegistry<VWorldMap>().RemoveExpired();
	EXPECT_EQ( OpenMap( "/data/Maps/bad.vmap" ), 1u );
	EXPECT_FALSE( Current()->HasLoadFailed() );
}

// A map that does not load is named in its box and its record with its file on disk (where a
// program started from another folder looks for it) and the reason: the system's words for a file
// that would not open, what the reader found for one that is no map.
TEST_F( MapEditorFiles, ALoadFailureNamesTheFileOnDiskAndWhy ) {
	std::filesystem::create_directories( File( "/data/Maps" ) );
	std::ofstream( File( "/data/Maps/plain.vmap" ), std::ios::binary ) << "plain";
	std::ofstream( File( "/data/Maps/foreign.vmap" ), std::ios::binary ) << std::string( "\x89PNG\r\n\x1a\n" ) + std::string( 200, 'x' );
	struct Case {
		const char *path;
		const char *reason;
		bool opens; // the file opened, and its reader refused it
	};
	const Case cases[] = {
		{ "/data/Maps/missing.vmap", "No such file or directory", false },
		{ "/data/NoFolder/x.vmap", "No such file or directory", false },
		{ "/data/Maps/plain.vmap/x.vmap", "Not a directory", false },
		{ "/data/Maps/foreign.vmap", "wrong signature", true },
	};
	MakePane();
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.path );
		Records();
		AppTest::QueueMessageAnswer( wxOK );
		EXPECT_EQ( OpenMap( c.path ), 0u );
		const std::string place = " (" + File( c.path ).string() + ": " + c.reason + ")";
		const std::string text = "Failed to load world map " + std::string( c.path ) + place + ".";
		const auto records = Records();
		EXPECT_TRUE( Has( records, 3, text ) );
		EXPECT_EQ( Has( records, 3, "Failed to open file " + std::string( c.path ) + " for reading" + place + "." ), !c.opens );
		EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ wxString::FromUTF8( text ) } );
	}
}

TEST_F( MapEditorFiles, TheMapOptionOpensItsMapAtStartAndAMissingOrRefusedOneOpensNothing ) {
	WriteMap( "/data/Maps/start.vmap", { "A" } );
	ParseCommandLine( { "-editor", "-map", "/data/Maps/start.vmap" } );
	MakePane();
	ASSERT_EQ( PageCount(), 1u );
	EXPECT_EQ( TabText( 0 ), "/data/Maps/start.vmap" );
	EXPECT_EQ( pane->GetEditorModId(), -1 );
	ASSERT_NE( pane->GetCurrentMapView(), nullptr );
	EXPECT_TRUE( pane->GetCurrentMapView()->GetActiveMod().IsValid() );
	DestroyPane();

	ParseCommandLine( { "-editor", "-map", "/data/Maps/missing.vmap" } );
	AppTest::QueueMessageAnswer( wxOK );
	MakePane();
	EXPECT_EQ( PageCount(), 0u );
	EXPECT_EQ( AppTest::TakeMessagesShown(),
		std::vector<wxString>{ "Failed to load world map /data/Maps/missing.vmap (" + File( "/data/Maps/missing.vmap" ).string() +
							   ": No such file or directory)." } );
	DestroyPane();

	// the file is there, but the path does not name it below /data/: the box says how to
	ParseCommandLine( { "-editor", "-map", "Maps/start.vmap" } );
	AppTest::QueueMessageAnswer( wxOK );
	MakePane();
	EXPECT_EQ( PageCount(), 0u );
	EXPECT_EQ( AppTest::TakeMessagesShown(),
		std::vector<wxString>{ "Failed to load world map Maps/start.vmap.\nA map is named by its path below /data/, without \"..\": for "
							   "example /data/Maps/Default.vmap." } );
	DestroyPane();

	// a backslash the engine would read as a folder separator: the map it names is not the one
	// opened, even where the folder it would name holds one
	std::filesystem::create_directories( File( "/data/Maps/sub" ) );
	WriteMap( "/data/Maps/sub/start.vmap", { "B" } );
	ParseCommandLine( { "-editor", "-map", "/data/Maps/sub\\start.vmap" } );
	AppTest::QueueMessageAnswer( wxOK );
	MakePane();
	EXPECT_EQ( PageCount(), 0u );
	EXPECT_EQ( AppTest::TakeMessagesShown(),
		std::vector<wxString>{ "Failed to load world map /data/Maps/sub\\start.vmap.\nThe engine reads a \\ in a path as a "
							   "folder separator and would use another file: name the map with '/' between its parts, for example "
							   "/data/Maps/Default.vmap." } );
}

// Reset throws the map's objects and its history away, so a map with objects or unsaved changes
// is reset only when the user says so, in a question that names the map: No leaves its objects,
// history, selection and mark as they were; Yes empties it and its history. The file stays as it
// was until a save, so the emptied map counts as changed: its tab is marked and closing it asks.
// An empty map without changes is reset at once.
TEST_F( MapEditorFiles, ResetAsksBeforeEmptyingAMapWhichThenCountsAsChanged ) {
	WriteMap( "/data/Maps/a.vmap", { "A", "B" } );
	WriteMap( "/data/Maps/b.vmap", { "C" } );
	const std::string bytes = ReadBytes( File( "/data/Maps/a.vmap" ) );
	const std::string unchangedBytes = ReadBytes( File( "/data/Maps/b.vmap" ) );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	map->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	VMapObjectSelector::ObjList chosen;
	chosen.PushBack( Child( VStrongRef<VBasicObj>( map ), "A" ) );
	pane->SetSelection( map, chosen, nullptr );
	ASSERT_EQ( SelectionNames(), std::vector<std::string>{ "A" } );
	VMapViewWnd *view = pane->GetCurrentMapView();
	Idle();
	ASSERT_EQ( TabText( 0 ), "*/data/Maps/a.vmap" );
	const std::vector<std::string> rows = TreeLabels();
	const std::vector<wxString> question = {
		"Reset removes every object from /data/Maps/a.vmap and discards its unsaved changes; undo cannot bring them back. Reset?"
	};

	EXPECT_EQ( Answered( wxNO, kFileReset ), question );
	EXPECT_TRUE( Child( VStrongRef<VBasicObj>( map ), "B" ).IsValid() );
	EXPECT_TRUE( map->CanUndo() );
	EXPECT_EQ( TreeLabels(), rows );
	EXPECT_EQ( SelectionNames(), std::vector<std::string>{ "A" } );
	EXPECT_EQ( TabText( 0 ), "*/data/Maps/a.vmap" );
	EXPECT_FALSE( pane->IsSaved() );

	EXPECT_EQ( Answered( wxYES, kFileReset ), question );
	EXPECT_FALSE( Child( VStrongRef<VBasicObj>( map ), "A" ).IsValid() );
	EXPECT_FALSE( map->CanUndo() );
	EXPECT_EQ( TreeLabels().size(), 1u ) << "the root item alone";
	EXPECT_TRUE( SelectionNames().empty() );
	EXPECT_EQ( pane->GetCurrentMapView(), view );
	EXPECT_TRUE( view->GetActiveMod().IsValid() ) << "the tool is bound to the view again";
	EXPECT_EQ( ReadBytes( File( "/data/Maps/a.vmap" ) ), bytes );
	EXPECT_FALSE( pane->IsSaved() ) << "the emptied map differs from its file";

	// A map without changes but with objects asks too; once emptied, its tab is marked and its
	// close asks, and a save of the empty map makes a second reset ask nothing.
	ASSERT_EQ( OpenMap( "/data/Maps/b.vmap" ), 2u );
	const VStrongRef<VWorldMap> unchanged = Current();
	ASSERT_TRUE( Child( VStrongRef<VBasicObj>( unchanged ), "C" ).IsValid() );
	Idle();
	ASSERT_EQ( TabText( 1 ), "/data/Maps/b.vmap" );
	const std::vector<wxString> objectsQuestion = {
		"Reset removes every object from /data/Maps/b.vmap; undo cannot bring them back. Reset?"
	};
	EXPECT_EQ( Answered( wxNO, kFileReset ), objectsQuestion );
	EXPECT_TRUE( Child( VStrongRef<VBasicObj>( unchanged ), "C" ).IsValid() );
	EXPECT_FALSE( unchanged->IsModified() );
	EXPECT_EQ( Answered( wxYES, kFileReset ), objectsQuestion );
	EXPECT_FALSE( Child( VStrongRef<VBasicObj>( unchanged ), "C" ).IsValid() );
	Idle();
	EXPECT_EQ( TabText( 1 ), "*/data/Maps/b.vmap" );
	EXPECT_EQ( ReadBytes( File( "/data/Maps/b.vmap" ) ), unchangedBytes );
	EXPECT_EQ(
		Answered( wxCANCEL, kFileClose ), std::vector<wxString>{ "The map has unsaved changes. Do you want to save it before closing?" } );
	EXPECT_EQ( PageCount(), 2u );
	Command( kFileSave );
	Settle();
	EXPECT_FALSE( unchanged->IsModified() );
	EXPECT_NE( ReadBytes( File( "/data/Maps/b.vmap" ) ), unchangedBytes ) << "the save wrote the empty map";
	Command( kFileReset );
	Settle();
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() ) << "an empty map without changes is reset at once";
}

TEST_F( MapEditorFiles, SaveAsMovesTheMapAndRefusesAnotherOpenMapsPath ) {
	WriteMap( "/data/Maps/a.vmap", { "A" } );
	WriteMap( "/data/Maps/b.vmap", { "B" } );
	const std::string bBytes = ReadBytes( File( "/data/Maps/b.vmap" ) );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/b.vmap" ), 1u );
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 2u );
	const VStrongRef<VWorldMap> a = Current();
	ASSERT_EQ( Utf8( a->GetMapPath() ), "/data/Maps/a.vmap" );

	AnswerPicker( "/data/Maps/c.vmap" );
	Command( kFileSaveAs );
	Settle();
	EXPECT_EQ( Utf8( a->GetMapPath() ), "/data/Maps/c.vmap" );
	EXPECT_NE( Dump( "/data/Maps/c.vmap" ).find( "A" ), std::string::npos );
	EXPECT_EQ( TabText( 1 ), "/data/Maps/c.vmap" );
	EXPECT_EQ( world->GetRegistry<VWorldMap>().FindLoaded( VString( "/data/Maps/c.vmap" ) ).GetCounts(), a.GetCounts() );

	// Onto the other open map's path: the failure's message and nothing else.
	Records();
	AppTest::QueueMessageAnswer( wxOK );
	AnswerPicker( "/data/Maps/b.vmap" );
	Command( kFileSaveAs );
	Settle();
	EXPECT_TRUE( Has( Records(), 3, "Failed to save map /data/Maps/b.vmap." ) );
	EXPECT_EQ( FailuresShown(), std::vector<wxString>{ "Failed to save map /data/Maps/b.vmap!" } );
	EXPECT_EQ( Utf8( a->GetMapPath() ), "/data/Maps/c.vmap" );
	EXPECT_EQ( ReadBytes( File( "/data/Maps/b.vmap" ) ), bBytes );
	EXPECT_EQ( TabText( 0 ), "/data/Maps/b.vmap" );

	// Onto its own path: a plain save.
	a->MarkModified();
	std::filesystem::remove( File( "/data/Maps/c.vmap" ) );
	AnswerPicker( "/data/Maps/c.vmap" );
	Command( kFileSaveAs );
	Settle();
	EXPECT_TRUE( std::filesystem::exists( File( "/data/Maps/c.vmap" ) ) );
	EXPECT_FALSE( a->IsModified() );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
}

// A chosen name that holds a backslash is refused by name, in Save As as in Open: the engine
// would read the backslash as a folder separator and write over, or open, the file of that
// folder, which the user never chose and was never asked about.
TEST_F( MapEditorFiles, AChosenNameWithABackslashNamesNoOtherFile ) {
	WriteMap( "/data/Maps/a.vmap", { "A" } );
	std::filesystem::create_directories( File( "/data/Maps/sub" ) );
	std::filesystem::create_directories( File( "/data/Maps/q\"uo'te" ) );
	WriteMap( "/data/Maps/sub/victim.vmap", { "V" } );
	WriteMap( "/data/Maps/q\"uo'te/back.vmap", { "Q" } );
	const std::string victim = ReadBytes( File( "/data/Maps/sub/victim.vmap" ) );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	Current()->MarkModified();
	struct Case {
		int command;
		const char *chosen;
	};
	for ( const Case &c : { Case{ kFileSaveAs, "/data/Maps/sub\\victim.vmap" }, Case{ kFileOpen, "/data/Maps/q\"uo'te\\back.vmap" } } ) {
		SCOPED_TRACE( c.chosen );
		Records();
		AppTest::QueueMessageAnswer( wxOK );
		AnswerPicker( c.chosen );
		Command( c.command );
		Settle();
		const std::vector<wxString> shown = AppTest::TakeMessagesShown();
		ASSERT_EQ( shown.size(), 1u );
		EXPECT_TRUE( shown[0].StartsWith( "The file " + wxString::FromUTF8( File( c.chosen ).string() ) + " cannot be used" ) ) << shown[0];
		EXPECT_EQ( PageCount(), 1u );
		EXPECT_EQ( Utf8( Current()->GetMapPath() ), "/data/Maps/a.vmap" );
		EXPECT_TRUE( Current()->IsModified() );
		EXPECT_EQ( ReadBytes( File( "/data/Maps/sub/victim.vmap" ) ), victim );
		EXPECT_FALSE( world->GetRegistry<VWorldMap>().FindLoaded( VString( "/data/Maps/q\"uo'te/back.vmap" ) ).IsValid() );
	}
}

// Save As onto a file the world holds as something other than a map (a script open in its tab,
// a model, a shader or material pack) would put the map's bytes under it: refused as onto another
// open map, with the save's box; the file keeps its bytes, the page its path and changed mark.
TEST_F( MapEditorFiles, SaveAsOntoAFileTheWorldHoldsWritesNothing ) {
	std::filesystem::create_directories( File( "/data/Scripts" ) );
	std::ofstream( File( "/data/Scripts/hello.scr" ), std::ios::binary ) << "print(\"hello\");";
	WriteMap( "/data/Maps/a.vmap", { "A" } );
	const VStrongRef<VScriptObj> script = world->LoadScriptObj( VString( "/data/Scripts/hello.scr" ), 0 );
	const VStrongRef<VComplexObj> model =
		world->LoadComplexObj( VString( "/data/Helpers/bounding_box.mdl" ), 0, VWorld::ComplexCompletion() );
	const VStrongRef<VShaderObjPack> shaders =
		world->LoadShaderObjPack( VString( "/data/Helpers/Helpers.shp" ), 0, VWorld::ShaderPackCompletion() );
	const VStrongRef<VMaterialObjPack> materials =
		world->LoadMaterialObjPack( VString( "/data/Helpers/Helpers.mtp" ), 0, VWorld::MaterialPackCompletion() );
	ASSERT_TRUE( script.IsValid() && model.IsValid() && shaders.IsValid() && materials.IsValid() );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	Current()->MarkModified();
	for ( const char *held :
		{ "/data/Scripts/hello.scr", "/data/Helpers/bounding_box.mdl", "/data/Helpers/Helpers.shp", "/data/Helpers/Helpers.mtp" } ) {
		SCOPED_TRACE( held );
		const std::string bytes = ReadBytes( File( held ) );
		Records();
		AppTest::QueueMessageAnswer( wxOK );
		AnswerPicker( held );
		Command( kFileSaveAs );
		Settle();
		EXPECT_TRUE( Has( Records(), 3, "Failed to save map " + std::string( held ) + "." ) );
		EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "Failed to save map " + std::string( held ) + "!" } );
		EXPECT_EQ( ReadBytes( File( held ) ), bytes );
		EXPECT_FALSE( std::filesystem::exists( File( held ).string() + ".tmp" ) );
		EXPECT_EQ( Utf8( Current()->GetMapPath() ), "/data/Maps/a.vmap" );
		EXPECT_EQ( TabText( 0 ), "*/data/Maps/a.vmap" );
		EXPECT_TRUE( Current()->IsModified() );
	}
}

// A map file another program changed since the map was read (copied over in place, or a file
// renamed into its place) is saved over only when the user says so, on Save as on the frame's
// SaveAll: No keeps the other program's bytes and the page's changed mark, Yes saves. The file
// the save put in place is the map's again: the next save asks nothing, and keeps the file's
// permission bits.
TEST_F( MapEditorFiles, SaveAsksBeforeReplacingAFileAnotherProgramChanged ) {
	WriteMap( "/data/Maps/work.vmap", { "Mine" } );
	WriteMap( "/data/Maps/boids.vmap", { "Theirs", "More" } );
	const std::filesystem::path work = File( "/data/Maps/work.vmap" ), boids = File( "/data/Maps/boids.vmap" );
	const wxString question = "/data/Maps/work.vmap was changed by another program since it was opened. Save over it?";
	struct Case {
		const char *name;
		std::function<void()> change;
	};
	const Case cases[] = {
		{ "copied over", [&] { std::filesystem::copy_file( boids, work, std::filesystem::copy_options::overwrite_existing ); } },
		{ "renamed into its place",
			[&] {
				std::filesystem::copy_file( boids, work.string() + ".new" );
				std::filesystem::rename( work.string() + ".new", work );
			} },
	};
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/work.vmap" ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		map->MarkModified();
		c.change();
		const std::string theirs = ReadBytes( work );
		ASSERT_NE( Dump( "/data/Maps/work.vmap" ).find( "Theirs" ), std::string::npos );

		ExpectEachNoKeepsTheFile( question, work, theirs, "/data/Maps/work.vmap" );

		std::filesystem::permissions( work, std::filesystem::perms( 0660 ) );
		SaveAnsweringYes( question );
		const std::string dump = Dump( "/data/Maps/work.vmap" );
		EXPECT_NE( dump.find( "Mine" ), std::string::npos );
		EXPECT_EQ( dump.find( "Theirs" ), std::string::npos );

		ExpectTheNextSaveAsksNothing( map );
		EXPECT_EQ( std::filesystem::status( work ).permissions(), std::filesystem::perms( 0660 ) );
	}
}

// A map file with a chunk no reader of this build knows (in its own sequence, or nested in its
// physics scene's) opens without it, and says so; a save over it asks first, on Save as on the
// frame's SaveAll: No writes nothing and keeps the page changed, Yes saves and the next save asks
// nothing. The chunk that would be the object tree opens no page: the map would be empty.
TEST_F( MapEditorFiles, SaveAsksBeforeDroppingChunksTheMapDidNotRead ) {
	WriteMap( "/data/Maps/tree.vmap", { "A" } );
	std::string tree = ReadBytes( File( "/data/Maps/tree.vmap" ) );
	ASSERT_NE( EditorTest::TopChunkHead( tree, VWorldMap::ChunkTree ), std::string::npos );
	EditorTest::ComplementChunkId( tree, EditorTest::TopChunkHead( tree, VWorldMap::ChunkTree ) );
	std::ofstream( File( "/data/Maps/tree.vmap" ), std::ios::binary | std::ios::trunc ) << tree;
	struct Case {
		const char *path;
		size_t ( *head )( const std::string &bytes ); // of the chunk given an id no reader knows
	};
	const Case cases[] = {
		{ "/data/Maps/parts.vmap", []( const std::string &bytes ) { return EditorTest::TopChunkHead( bytes, VWorldMap::ChunkCamera ); } },
		{ "/data/Maps/nested.vmap",
			[]( const std::string &bytes ) {
		return EditorTest::NestedChunkHead( bytes, EditorTest::TopChunkHead( bytes, VWorldMap::ChunkPhysicsScene ), 1 );
			} },
	};
	std::vector<std::string> damaged;
	std::vector<size_t> heads;
	for ( const Case &c : cases ) {
		WriteMap( c.path, { "A" } );
		std::string bytes = ReadBytes( File( c.path ) );
		heads.push_back( c.head( bytes ) );
		ASSERT_NE( heads.back(), std::string::npos ) << c.path;
		EditorTest::ComplementChunkId( bytes, heads.back() );
		std::ofstream( File( c.path ), std::ios::binary | std::ios::trunc ) << bytes;
		damaged.push_back( bytes );
	}
	MakePane();
	Records();

	AppTest::QueueMessageAnswer( wxOK );
	EXPECT_EQ( OpenMap( "/data/Maps/tree.vmap" ), 0u );
	const std::vector<wxString> treeBoxes = AppTest::TakeMessagesShown();
	ASSERT_EQ( treeBoxes.size(), 1u );
	EXPECT_TRUE(
		treeBoxes[0].StartsWith( "Failed to load world map /data/Maps/tree.vmap (" + File( "/data/Maps/tree.vmap" ).string() + ": " ) )
		<< treeBoxes[0];
	EXPECT_EQ( ReadBytes( File( "/data/Maps/tree.vmap" ) ), tree );

	for ( size_t i = 0; i < std::size( cases ); ++i ) {
		const Case &c = cases[i];
		SCOPED_TRACE( c.path );
		const std::string &bytes = damaged[i];
		Records();
		ASSERT_EQ( OpenMap( c.path ), 1u );
		EXPECT_TRUE( Has( Records(), 3,
			"holds chunks this build does not read whole (1, the first at offset " + std::to_string( heads[i] ) +
				"); they were passed over, and a save over the file drops them!" ) );
		const std::vector<std::string> labels = TreeLabels();
		EXPECT_NE( std::find( labels.begin(), labels.end(), "A" ), labels.end() );
		const VStrongRef<VWorldMap> map = Current();
		map->MarkModified();
		const wxString question = wxString( c.path ) + " holds parts this editor cannot read; saving over it drops them. Save over it?";
		ExpectEachNoKeepsTheFile( question, File( c.path ), bytes, c.path );

		SaveAnsweringYes( question );
		EXPECT_NE( c.head( ReadBytes( File( c.path ) ) ), std::string::npos ) << "the save wrote the chunk the map holds";
		EXPECT_NE( Dump( c.path ).find( "\"A\"" ), std::string::npos );
		ExpectTheNextSaveAsksNothing( map );
		Command( kFileClose );
	}
}

// A new map never read its file, so a file another program makes at its path before the first
// save is saved over only when the user says so: No, on Save as on the frame's SaveAll, keeps
// that file and the page's changed mark; Yes saves, and the file it put in place is the map's.
TEST_F( MapEditorFiles, ANewMapsFirstSaveAsksBeforeReplacingAFileMadeMeanwhile ) {
	WriteMap( "/data/Maps/theirs.vmap", { "Theirs" } );
	MakePane();
	ASSERT_EQ( NewMap( "/data/Maps/New1.vmap" ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	map->MarkModified();
	const std::filesystem::path file = File( "/data/Maps/New1.vmap" );
	std::filesystem::copy_file( File( "/data/Maps/theirs.vmap" ), file );
	const wxString question = "/data/Maps/New1.vmap was changed by another program since it was opened. Save over it?";

	ExpectEachNoKeepsTheFile( question, file, ReadBytes( file ), "/data/Maps/New1.vmap" );
	SaveAnsweringYes( question );
	EXPECT_EQ( Dump( "/data/Maps/New1.vmap" ).find( "Theirs" ), std::string::npos );
	ExpectTheNextSaveAsksNothing( map );
}

TEST_F( MapEditorFiles, AFailedSaveShowsItsBoxAndKeepsTheChangedMark ) {
	MakePane();
	ASSERT_EQ( NewMap( kDefault ), 1u );
	Current()->MarkModified();
	// A full disk (a file-size limit of nothing) makes every save fail.
	std::optional<VGE::Test::FileSizeLimit> full;
	ASSERT_TRUE( full.emplace( 0 ).IsSet() );
	Records();
	AppTest::QueueMessageAnswer( wxOK );
	Command( kFileSave );
	Idle();
	EXPECT_TRUE( Has( Records(), 3, "Failed to save map /data/Maps/Default.vmap: File too large." ) );
	EXPECT_EQ( FailuresShown(), std::vector<wxString>{ "Failed to save map /data/Maps/Default.vmap: File too large!" } );
	EXPECT_EQ( TabText( 0 ), std::string( "*" ) + kDefault );
	EXPECT_FALSE( pane->IsSaved() );
	pane->SaveAll();
	full.reset();
	EXPECT_TRUE( Has( Records(), 3, "Failed to save map /data/Maps/Default.vmap: File too large." ) );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() ) << "SaveAll shows nothing; the frame asks again";
}

// Save All with one map it cannot save: that map's record names it, and so does what the frame
// gathers for its box; every tab's mark follows its own map at the next idle, not only the
// selected one's.
TEST_F( MapEditorFiles, SaveAllNamesEachMapItCouldNotSaveAndEveryTabFollowsItsMap ) {
	const char *const paths[] = { "/data/Maps/a.vmap", "/data/Maps/b.vmap", "/data/Maps/c.vmap", "/data/Maps/d.vmap" };
	for ( const char *path : paths ) {
		WriteMap( path, { "A" } );
	}
	MakePane();
	for ( size_t i = 0; i < std::size( paths ); ++i ) {
		ASSERT_EQ( OpenMap( paths[i] ), i + 1 );
	}
	for ( const char *path : paths ) {
		const VStrongRef<VWorldMap> map = world->GetRegistry<VWorldMap>().FindLoaded( VString( path ) );
		ASSERT_TRUE( map.IsValid() ) << path;
		map->MarkModified();
	}
	Idle();
	for ( size_t i = 0; i < std::size( paths ); ++i ) {
		EXPECT_EQ( TabText( i ), std::string( "*" ) + paths[i] ) << "a map changed behind the selected page";
	}
	// A folder in b's place: its new file cannot take that place.
	std::filesystem::remove( File( "/data/Maps/b.vmap" ) );
	std::filesystem::create_directories( File( "/data/Maps/b.vmap" ) );
	Records();
	std::vector<VString> gathered;
	{
		const VSaveFailureGathering failures;
		pane->SaveAll();
		gathered = failures.GetTexts();
	}
	EXPECT_TRUE( Has( Records(), 3, "Failed to save map /data/Maps/b.vmap: Is a directory." ) );
	EXPECT_EQ( gathered, std::vector<VString>{ VString( "Failed to save map /data/Maps/b.vmap: Is a directory" ) } );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	Idle();
	EXPECT_EQ( TabText( 0 ), "/data/Maps/a.vmap" );
	EXPECT_EQ( TabText( 1 ), "*/data/Maps/b.vmap" );
	EXPECT_EQ( TabText( 2 ), "/data/Maps/c.vmap" );
	EXPECT_EQ( TabText( 3 ), "/data/Maps/d.vmap" );
	EXPECT_FALSE( pane->IsSaved() );
}

// A full disk (a file-size limit, as a full disk refuses the bytes) fails every save of the map:
// Save, Save As, Close's save and the frame's SaveAll each say why in their record, and those the
// user asked for in their box too. Nothing is written and the page keeps its changed mark.
TEST_F( MapEditorFiles, ASaveOnAFullDiskSaysWhy ) {
	const std::string failure = "Failed to save map /data/Maps/Default.vmap: File too large";
	const std::string failureAs = "Failed to save map /data/Maps/Other.vmap: File too large";
	const wxString closing = "The map has unsaved changes. Do you want to save it before closing?";
	struct Case {
		const char *name;
		std::function<void()> save;
		std::vector<wxString> boxes;
		std::string record;
	};
	const Case cases[] = {
		{ "Save",
			[&] {
				AppTest::QueueMessageAnswer( wxOK );
				Command( kFileSave );
			},
			{ failure + "!" }, failure + "." },
		{ "Save As",
			[&] {
				AppTest::QueueMessageAnswer( wxOK );
				AnswerPicker( "/data/Maps/Other.vmap" );
				Command( kFileSaveAs );
			},
			{ failureAs + "!" }, failureAs + "." },
		{ "Close, saving first",
			[&] {
				AppTest::QueueMessageAnswer( wxYES );
				AppTest::QueueMessageAnswer( wxOK );
				Command( kFileClose );
			},
			{ closing, failure + "!" }, failure + "." },
		{ "the frame's Save All", [&] { pane->SaveAll(); }, {}, failure + "." },
	};
	MakePane();
	ASSERT_EQ( NewMap( kDefault ), 1u );
	const VStrongRef<VWorldMap> map = Current();
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		map->MarkModified();
		Records();
		AppTest::TakeMessagesShown();
		{
			const VGE::Test::FileSizeLimit full( 64 );
			ASSERT_TRUE( full.IsSet() );
			c.save();
			Settle();
		}
		EXPECT_EQ( AppTest::TakeMessagesShown(), c.boxes );
		EXPECT_TRUE( Has( Records(), 3, c.record ) );
		EXPECT_EQ( PageCount(), 1u );
		EXPECT_EQ( TabText( 0 ), std::string( "*" ) + kDefault );
		EXPECT_EQ( Utf8( map->GetMapPath() ), kDefault );
		for ( const char *path : { kDefault, "/data/Maps/Other.vmap" } ) {
			EXPECT_FALSE( std::filesystem::exists( File( path ) ) ) << path;
			EXPECT_FALSE( std::filesystem::exists( File( path ).string() + ".tmp" ) ) << path;
		}
	}
}

// A read-only map file is saved over neither by Save nor by Save As, also when the editor runs as
// root: the save's box, the file's bytes and mode as they were, no temporary file, and the
// page still changed.
TEST_F( MapEditorFiles, SaveAndSaveAsLeaveAReadOnlyMapAsItWas ) {
	WriteMap( "/data/Maps/ro.vmap", { "A" } );
	WriteMap( "/data/Maps/other.vmap", { "B" } );
	for ( const char *path : { "/data/Maps/ro.vmap", "/data/Maps/other.vmap" } ) {
		std::filesystem::permissions( File( path ), std::filesystem::perms( 0444 ) );
	}
	const std::string bytes = ReadBytes( File( "/data/Maps/ro.vmap" ) );
	const std::string otherBytes = ReadBytes( File( "/data/Maps/other.vmap" ) );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/ro.vmap" ), 1u );
	Current()->MarkModified();
	Records();

	AppTest::QueueMessageAnswer( wxOK );
	Command( kFileSave );
	AppTest::QueueMessageAnswer( wxOK );
	AnswerPicker( "/data/Maps/other.vmap" );
	Command( kFileSaveAs );
	Settle();
	const auto records = Records();
	EXPECT_TRUE( Has( records, 3, "Failed to save map /data/Maps/ro.vmap: Permission denied." ) );
	EXPECT_TRUE( Has( records, 3, "Failed to save map /data/Maps/other.vmap: Permission denied." ) );
	EXPECT_EQ( AppTest::TakeMessagesShown(), ( std::vector<wxString>{ "Failed to save map /data/Maps/ro.vmap: Permission denied!",
												 "Failed to save map /data/Maps/other.vmap: Permission denied!" } ) );
	EXPECT_EQ( TabText( 0 ), "*/data/Maps/ro.vmap" );
	EXPECT_EQ( Utf8( Current()->GetMapPath() ), "/data/Maps/ro.vmap" );
	EXPECT_EQ( ReadBytes( File( "/data/Maps/ro.vmap" ) ), bytes );
	EXPECT_EQ( ReadBytes( File( "/data/Maps/other.vmap" ) ), otherBytes );
	for ( const char *path : { "/data/Maps/ro.vmap", "/data/Maps/other.vmap" } ) {
		EXPECT_EQ( std::filesystem::status( File( path ) ).permissions(), std::filesystem::perms( 0444 ) ) << path;
		EXPECT_FALSE( std::filesystem::exists( File( path ).string() + ".tmp" ) ) << path;
	}
	EXPECT_FALSE( pane->IsSaved() );
}

TEST_F( MapEditorFiles, CloseOfAChangedMapAsksFirst ) {
	MakePane();
	ASSERT_EQ( NewMap( kDefault ), 1u );
	Current()->MarkModified();
	struct Asked {
		wxString message;
		wxString caption;
		long style;
	};
	std::vector<Asked> asked;
	std::deque<int> answers = { wxCANCEL, wxYES, wxOK, wxNO, wxYES };
	SetMessageAnswerer( [&]( const wxString &message, const wxString &caption, long style ) {
		asked.push_back( { message, caption, style } );
		const int answer = answers.front();
		answers.pop_front();
		return answer;
	} );
	Command( kFileClose );
	ASSERT_EQ( asked.size(), 1u );
	EXPECT_EQ( asked[0].message, "The map has unsaved changes. Do you want to save it before closing?" );
	EXPECT_EQ( asked[0].caption, "Question!" );
	EXPECT_EQ( asked[0].style, wxYES_NO | wxCANCEL | wxICON_QUESTION );
	EXPECT_EQ( PageCount(), 1u ) << "Cancel keeps the page";

	// Yes with a save that fails (a full disk): its box, and the page stays.
	{
		const VGE::Test::FileSizeLimit full( 0 );
		ASSERT_TRUE( full.IsSet() );
		Command( kFileClose );
	}
	ASSERT_EQ( asked.size(), 3u );
	EXPECT_EQ( asked[2].message, "Failed to save map /data/Maps/Default.vmap: File too large!" );
	EXPECT_EQ( PageCount(), 1u );

	Command( kFileClose );
	EXPECT_EQ( PageCount(), 0u ) << "No closes unsaved";
	EXPECT_FALSE( std::filesystem::exists( File( kDefault ) ) );

	Settle();
	ASSERT_EQ( NewMap( kDefault ), 1u );
	Current()->MarkModified();
	Command( kFileClose );
	EXPECT_EQ( PageCount(), 0u ) << "Yes saves and closes";
	EXPECT_TRUE( std::filesystem::exists( File( kDefault ) ) );
	EXPECT_TRUE( answers.empty() );
	AppTest::RestoreRig();
}

TEST_F( MapEditorFiles, ClosingTheLastPageEmptiesTreeAndSelectionAndAnotherPageTakesOver ) {
	WriteMap( "/data/Maps/a.vmap", { "A" } );
	WriteMap( "/data/Maps/b.vmap", { "B" } );
	MakePane();
	ASSERT_EQ( OpenMap( "/data/Maps/a.vmap" ), 1u );
	ASSERT_EQ( OpenMap( "/data/Maps/b.vmap" ), 2u );
	const VStrongRef<VWorldMap> b = Current();
	VMapObjectSelector::ObjList chosen;
	chosen.PushBack( Child( VStrongRef<VBasicObj>( b ), "B" ) );
	pane->SetSelection( b, chosen, nullptr );

	Command( kFileClose );
	Settle();
	ASSERT_EQ( PageCount(), 1u );
	ASSERT_NE( pane->GetCurrentMapView(), nullptr );
	EXPECT_EQ( Utf8( Current()->GetMapPath() ), "/data/Maps/a.vmap" );
	EXPECT_EQ( pane->GetMapObjectsTree()->GetWorldMap().GetCounts(), Current().GetCounts() );
	EXPECT_TRUE( SelectionNames().empty() );
	EXPECT_TRUE( pane->GetCurrentMapView()->GetActiveMod().IsValid() );

	Command( kFileClose );
	Settle();
	EXPECT_EQ( PageCount(), 0u );
	EXPECT_FALSE( pane->GetMapObjectsTree()->GetWorldMap().IsValid() );
	EXPECT_TRUE( SelectionNames().empty() );
	EXPECT_FALSE( pane->GetSelectionMap().IsValid() );
	std::unique_ptr<wxMenu> menu( pane->BuildMenu( kFileMenu ) );
	for ( const int id : { kFileSave, kFileSaveAs, kFileReset, kFileClose } ) {
		EXPECT_FALSE( menu->IsEnabled( id ) );
	}
}

TEST_F( MapEditorFiles, IsSavedAndSaveAllLookAtEveryPage ) {
	MakePane();
	EXPECT_TRUE( pane->IsSaved() );
	ASSERT_EQ( NewMap( "/data/Maps/one.vmap" ), 1u );
	ASSERT_EQ( NewMap( "/data/Maps/two.vmap" ), 2u );
	ASSERT_EQ( NewMap( "/data/Maps/three.vmap" ), 3u );
	EXPECT_TRUE( pane->IsSaved() );
	VMapViewWnd *second = dynamic_cast<VMapViewWnd *>( pane->GetMapExplorer()->GetPage( 1 ) );
	second->GetWorldMap()->MarkModified();
	EXPECT_FALSE( pane->IsSaved() );
	pane->SaveAll();
	EXPECT_TRUE( pane->IsSaved() );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/Maps/one.vmap" ) ) );
	EXPECT_TRUE( std::filesystem::exists( File( "/data/Maps/two.vmap" ) ) );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/Maps/three.vmap" ) ) );
}

TEST_F( MapEditorFiles, ACompletionAfterThePaneWentAddsAndLogsNothing ) {
	WriteMap( "/data/Maps/a.vmap", { "A" } );
	MakePane();
	AnswerPicker( "/data/Maps/a.vmap" );
	Command( kFileOpen );
	// The load and its completion are still queued: the pane goes first.
	ASSERT_NE( world->GetWorkerTaskCount(), 0u );
	DestroyPane();
	Records();
	Drain();
	Deliver();
	EXPECT_FALSE( Has( Records(), 0, "World map loaded." ) );
	EXPECT_FALSE( Has( Records(), 3, "Failed to load world map /data/Maps/a.vmap." ) );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	EXPECT_EQ( notebook->GetPageCount(), 0u );
}

} // namespace
} // namespace VGE::MapEditorTest
