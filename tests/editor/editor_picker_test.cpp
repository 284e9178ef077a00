// The data-folder file picker: the decision behind the dialog, the dialog it opens and the
// callers' reaction to its three kinds of answer.
#include <gtest/gtest.h>

#include <wx/filedlg.h>

#include "app/app_test_rig.h"
#include "app/vmodalseam.h"
#include "editor/shell/vpickdatafile.h"

namespace VGE {
namespace {

TEST( PickDataFile, DecisionKeepsOnlyFilesBelowTheStartFolder ) {
	struct Case {
		const char *chosen;
		const char *result;
	};
	const Case cases[] = {
		{ "/r/data/Maps/Default.vmap", "/data/Maps/Default.vmap" },
		{ "/r/data/x", "/data/x" },
		{ "/r/other/x", "" },
		{ "/r/data2/x", "" },
		{ "/r/data/../other/x", "" },
		{ "/elsewhere/data/x", "" },
		{ "/r/data/q\"uo't e/back.vmap", "/data/q\"uo't e/back.vmap" },
		// a backslash would be read as a folder separator, and another file used
		{ "\\r\\data\\Maps\\a.vmap", "$\\" },
		{ "/r/data/Maps/sub\\victim.vmap", "$\\" },
		{ "/r/data/q\"uo'te\\back.vmap", "$\\" },
	};
	for ( const char *root : { "/r", "/r/" } ) {
		for ( const Case &c : cases ) {
			EXPECT_EQ( DecidePickedFile( VString( c.chosen ), VString( root ), VString( "/data/" ) ), VString( c.result ) )
				<< root << " " << c.chosen;
		}
	}
	// A pane's own folder below "/data/" refuses the rest of the data folder.
	EXPECT_EQ( DecidePickedFile( VString( "/r/data/Shaders/s.vsp" ), VString( "/r" ), VString( "/data/Shaders/" ) ),
		VString( "/data/Shaders/s.vsp" ) );
	EXPECT_EQ( DecidePickedFile( VString( "/r/data/Maps/m.vmap" ), VString( "/r" ), VString( "/data/Shaders/" ) ), VString() );
}

class Picker : public testing::Test {
protected:
	void TearDown() override { SetFileAnswerer( {} ); }
};

TEST_F( Picker, OpensTheDialogInTheStartFolderAndAnswersRootRelative ) {
	wxString folder, wildcard, title, file;
	long style = 0;
	SetFileAnswerer( [&]( wxFileDialog &dialog, wxString &path ) {
		folder = dialog.GetDirectory();
		wildcard = dialog.GetWildcard();
		title = dialog.GetMessage();
		file = dialog.GetFilename();
		style = dialog.GetWindowStyle();
		path = "/r/data/Maps/Default.vmap";
		return static_cast<int>( wxID_OK );
	} );
	const VString picked =
		PickDataFile( nullptr, VString( "/r" ), VString( "/data/" ), "Default.vmap", "Open map", "Map files (*.vmap)|*.vmap", false );
	EXPECT_EQ( picked, VString( "/data/Maps/Default.vmap" ) );
	EXPECT_EQ( folder, "/r/data/" );
	EXPECT_EQ( wildcard, "Map files (*.vmap)|*.vmap|All files (*.*)|*.*" );
	EXPECT_EQ( title, "Open map" );
	EXPECT_EQ( file, "Default.vmap" );
	EXPECT_EQ( style & ( wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_SAVE | wxFD_OVERWRITE_PROMPT ), wxFD_OPEN | wxFD_FILE_MUST_EXIST );

	// Save mode asks before an existing file is replaced.
	PickDataFile( nullptr, VString( "/r/" ), VString( "/data/" ), "", "Save map", "Map files (*.vmap)|*.vmap", true );
	EXPECT_EQ( style & ( wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_SAVE | wxFD_OVERWRITE_PROMPT ), wxFD_SAVE | wxFD_OVERWRITE_PROMPT );
	EXPECT_EQ( folder, "/r/data/" );
}

TEST_F( Picker, CancelGivesTheMarkerAndCallersReactToEachAnswer ) {
	SetFileAnswerer( []( wxFileDialog &, wxString &path ) {
		path = "/r/data/x.vmap"; // ignored: the dialog was cancelled
		return static_cast<int>( wxID_CANCEL );
	} );
	const VString cancelled = PickDataFile( nullptr, VString( "/r" ), VString( "/data/" ), "", "Open", "Map files (*.vmap)|*.vmap", false );
	EXPECT_EQ( cancelled, VString( "$$" ) );
	EXPECT_EQ( &GetPickCancelMarker(), &GetPickCancelMarker() );

	AppTest::ClearLog();
	AppTest::TakeMessagesShown();
	EXPECT_FALSE( VEDITOR_CHECK_PICKED( cancelled, PickFolderOnDisk( VString( "/r" ), VString( "/data/" ) ) ) );
	std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( log.size(), 1u );
	EXPECT_EQ( log[0].level, 0 );
	EXPECT_NE( log[0].text.find( "User canceled." ), std::string::npos );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );

	AppTest::QueueMessageAnswer( wxOK );
	EXPECT_FALSE( VEDITOR_CHECK_PICKED( VString(), PickFolderOnDisk( VString( "/r" ), VString( "/data/" ) ) ) );
	log = AppTest::TakeLog();
	ASSERT_EQ( log.size(), 1u );
	EXPECT_EQ( log[0].level, 3 );
	EXPECT_NE( log[0].text.find( "Bad file picked." ), std::string::npos );
	// the box names the folder on disk, where a program started elsewhere has it
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "File is required to be in the DATA directory (/r/data/)!" } );

	EXPECT_TRUE( VEDITOR_CHECK_PICKED( VString( "/data/x.vmap" ), VString( "/r/data/" ) ) );
	EXPECT_TRUE( AppTest::TakeLog().empty() );
}

// A chosen file whose name holds a backslash is refused by name in a box, in save and in open
// mode alike: the engine would save or read the file the backslash's folder names instead. The
// caller's check then ends the command without another box or record.
TEST_F( Picker, ANameWithABackslashIsRefusedByName ) {
	const char *const chosen = "/r/data/Maps/sub\\victim.vmap";
	SetFileAnswerer( [&]( wxFileDialog &, wxString &path ) {
		path = wxString::FromUTF8( chosen );
		return static_cast<int>( wxID_OK );
	} );
	for ( const bool save : { true, false } ) {
		SCOPED_TRACE( save ? "save" : "open" );
		AppTest::ClearLog();
		AppTest::TakeMessagesShown();
		AppTest::QueueMessageAnswer( wxOK );
		const VString picked = PickDataFile( nullptr, VString( "/r" ), VString( "/data/" ), "", "Map", "Map files (*.vmap)|*.vmap", save );
		EXPECT_EQ( picked, GetPickRefusedMarker() );
		const std::vector<wxString> shown = AppTest::TakeMessagesShown();
		ASSERT_EQ( shown.size(), 1u );
		EXPECT_TRUE( shown[0].StartsWith( wxString( "The file " ) + wxString::FromUTF8( chosen ) + " cannot be used" ) ) << shown[0];
		std::vector<AppTest::LogLine> log = AppTest::TakeLog();
		ASSERT_EQ( log.size(), 1u );
		EXPECT_EQ( log[0].level, 3 );
		EXPECT_NE( log[0].text.find( std::string( "Refused file " ) + chosen ), std::string::npos ) << log[0].text;

		EXPECT_FALSE( VEDITOR_CHECK_PICKED( picked, PickFolderOnDisk( VString( "/r" ), VString( "/data/" ) ) ) );
		EXPECT_TRUE( AppTest::TakeLog().empty() );
		EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	}
}

} // namespace
} // namespace VGE
