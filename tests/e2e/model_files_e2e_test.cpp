// Model files in the editor as a user meets them: the staged program in editor mode under openbox
// on an X server of its own, driven through XTest on the "ComplexObj Editor" page, judged by the
// windows the X server shows, by the files' MD5 sums and modes and by the program's logs.
//
// Places inside the editor frame are offsets from its client area's corner in the default
// layout (the frame's default size, no stored layout: every run has settings of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/editor_e2e_fixture.h"
#include "e2e/program_harness.h"
#include "editor/scene_file_bytes.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;

// The default layout of the frame's client area; the tree of model files is the resource tree.
constexpr Offset kComplexTab{ 150, 14 };
constexpr Offset kComplexObjectsMenu{ 140, 48 };							// the "Complex Objects" menu tool
constexpr int kFirstRowY = 99;												// the tree's first row, "Characters"
constexpr int kFileLabelX = 1130;											// the labels of the files in "Characters/butterfly" ...
constexpr int kFileExpanderX = 1072;										// ... and their expanders
constexpr Offset kPreview{ 261, 127 };										// inside the preview view, below its tool bars ...
constexpr Offset kPreviewSize{ 500, 380 };									// ... and its size
constexpr uint64_t kModelTreeChunk = 41, kMeshChunk = 51, kBoundsChunk = 1; // a model's tree, a geometry's mesh, a mesh's bounds

// The file with its second chunk head's size 16 bytes larger, in a file of its own.
bool DamageSecondHead( const std::filesystem::path &file ) {
	const std::string bytes = DamagedSceneFile( file );
	if ( bytes.empty() ) {
		return false;
	}
	std::ofstream( file, std::ios::binary | std::ios::trunc ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
	return true;
}

class ModelFiles : public EditorEndToEnd {
protected:
	// Opens a folder by one click on its expander and waits until the row below it changes.
	bool OpenRow( Offset expander ) {
		return OpenInTree(
			expander, Inside( { kResourceTree.x, expander.y + kTreeRowHeight / 2 }, { kResourceTreeSize.x, kTreeRowHeight } ) );
	}
	void ExpectCtrlSToAskFirstOver( size_t ( *head )( const std::string &bytes ) );
};

// A damaged model chosen in the tree names its file in a box and opens nothing; Ctrl+S on the
// page and the Yes of the close question leave its file as it was, while the close question
// saves another model's change.
TEST_F( ModelFiles, ADamagedModelIsRefusedAndNoSaveWritesIt ) {
	const std::filesystem::path folder = program.Root() / "data" / "Characters" / "butterfly";
	const std::filesystem::path damaged = folder / "butterfly_a.mdl";
	ASSERT_TRUE( DamageSecondHead( damaged ) );
	const FileAsItIs before = Look( damaged );
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kComplexTab ) ) << "the page did not open";
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the tree did not settle";
	ASSERT_TRUE( OpenRow( { 1042, kFirstRowY } ) ) << "Characters did not open";
	ASSERT_TRUE( OpenRow( { 1057, kFirstRowY + kTreeRowHeight } ) ) << "butterfly did not open";

	// The folder's three models in the order the folder scan found them: each chosen in turn
	// until a good one is shown, the damaged one answering with its box.
	const Picture empty = program.Grab( Inside( kPreview, kPreviewSize ) );
	const auto rowY = []( int row ) { return kFirstRowY + ( 2 + row ) * kTreeRowHeight; };
	int damagedRow = -1, goodRow = -1;
	for ( int row = 0; row < 3 && goodRow < 0; ++row ) {
		bool drawn = false;
		ASSERT_TRUE( ClickAndWait(
			{ kFileLabelX, rowY( row ) },
			[&] {
			drawn = Difference( program.Grab( Inside( kPreview, kPreviewSize ) ), empty ) > 1.0;
			return drawn || program.HasWindow( kProgramTitle );
			} ) )
			<< "the model of row " << row << " was neither shown nor refused";
		if ( drawn ) {
			goodRow = row;
		} else {
			damagedRow = row;
			const unsigned long box = program.WaitForWindow( kProgramTitle, kReactLimit );
			ASSERT_NE( box, 0ul );
			AnswerBox( box, ".box.png" );
		}
	}
	ASSERT_GE( goodRow, 0 ) << "no model of the folder was shown";
	// "Update Bounding Info", the first item of the "Complex Objects" menu, changes the shown model
	const std::filesystem::path others[] = { folder / "butterfly_b.mdl", folder / "butterfly_c.mdl" };
	const std::filesystem::file_time_type staged[] = { std::filesystem::last_write_time( others[0] ),
		std::filesystem::last_write_time( others[1] ) };
	const Area below = Inside( { kComplexObjectsMenu.x, kComplexObjectsMenu.y + 20 }, { 200, 120 } );
	const Picture closed = program.Grab( below );
	ASSERT_TRUE( ClickAndWait( kComplexObjectsMenu, [&] { return program.Grab( below ).rgb != closed.rgb; } ) ) << "the menu did not open";
	program.Key( "Down" );
	program.Key( "Return" );
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( below ).rgb == closed.rgb; }, kReactLimit ) ) << "the menu did not close";
	// the shown model's objects, listed below its file, fold away again
	ASSERT_TRUE( OpenRow( { kFileExpanderX, rowY( goodRow ) } ) ) << "the shown model's objects did not fold";

	// the damaged one chosen: again when it came before the good one, else the rows after that
	unsigned long box = 0;
	for ( int row = damagedRow >= 0 ? damagedRow : goodRow + 1; row < 3 && box == 0; ++row ) {
		ClickAt( { kFileLabelX, rowY( row ) } );
		box = program.WaitForWindow( kProgramTitle, kReactLimit );
		if ( box == 0 ) {
			ASSERT_TRUE( OpenRow( { kFileExpanderX, rowY( row ) } ) ) << "row " << row << " showed no box and no objects to fold";
		}
	}
	ASSERT_NE( box, 0ul ) << "the damaged model showed no box";
	AnswerBox( box, ".box.png" );
	EXPECT_TRUE( program.WaitForLog( "Failed to load complex object /data/Characters/butterfly/butterfly_a.mdl (" +
										 ( program.Root() / "data" / "Characters" / "butterfly" / "butterfly_a.mdl" ).string() + ": ",
		kReactLimit, 3 ) );

	program.Key( "ctrl+s" );
	program.Key( "alt+F4" );
	const unsigned long question = program.WaitForWindow( kProgramTitle, kReactLimit );
	ASSERT_NE( question, 0ul ) << "the editor closed without its question";
	AnswerBox( question, ".question.png" );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kStartLimit ) );
	EXPECT_EQ( Look( damaged ), before ) << "the damaged model's file changed";
	std::cout << "the damaged model before and after: " << before << "\n";
	EXPECT_FALSE( std::filesystem::exists( damaged.string() + ".tmp" ) );
	EXPECT_NE(
		( std::filesystem::last_write_time( others[0] ) != staged[0] ) + ( std::filesystem::last_write_time( others[1] ) != staged[1] ), 0 )
		<< "the changed model was not saved";
	for ( const std::string &error : UnexpectedErrors( program ) ) {
		EXPECT_NE( error.find( "butterfly_a.mdl" ), std::string::npos ) << error;
	}
}

// The three butterflies with a chunk of their trees under an id no reader knows (as a newer
// version's chunk): the first one chosen opens without it and says so in a level-3 line; Ctrl+S
// asks before it drops the chunk: No keeps every file's MD5 sum, Yes saves it.
void ModelFiles::ExpectCtrlSToAskFirstOver( size_t ( *head )( const std::string &bytes ) ) {
	const std::filesystem::path folder = program.Root() / "data" / "Characters" / "butterfly";
	const std::filesystem::path models[] = { folder / "butterfly_a.mdl", folder / "butterfly_b.mdl", folder / "butterfly_c.mdl" };
	std::vector<FileAsItIs> before;
	for ( const std::filesystem::path &model : models ) {
		std::ifstream in( model, std::ios::binary );
		std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		const size_t at = head( bytes );
		ASSERT_NE( at, std::string::npos ) << model;
		EditorTest::ComplementChunkId( bytes, at );
		std::ofstream( model, std::ios::binary | std::ios::trunc ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
		before.push_back( Look( model ) );
	}
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kComplexTab ) ) << "the page did not open";
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the tree did not settle";
	ASSERT_TRUE( OpenRow( { 1042, kFirstRowY } ) ) << "Characters did not open";
	ASSERT_TRUE( OpenRow( { 1057, kFirstRowY + kTreeRowHeight } ) ) << "butterfly did not open";
	const std::string passedOver = ".mdl holds chunks this build does not read whole";
	ASSERT_TRUE(
		ClickAndWait( { kFileLabelX, kFirstRowY + 2 * kTreeRowHeight }, [&] { return program.WaitForLog( passedOver, 0ms, 3 ); } ) )
		<< "the first model was not read, or not said to hold chunks this build does not read";

	const unsigned long question = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( question, 0ul ) << "Ctrl+S asked nothing";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( question, ".question.png", "alt+n" ) );
	EXPECT_TRUE( program.WaitForLog( ".mdl was not saved over.", kReactLimit, 3 ) );
	for ( size_t i = 0; i < 3; ++i ) {
		EXPECT_EQ( Look( models[i] ), before[i] ) << "No changed " << models[i];
		std::cout << models[i].filename().string() << " before and after No: " << before[i] << "\n";
	}

	const unsigned long again = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( again, 0ul ) << "the second Ctrl+S asked nothing";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( again, ".again.png", "alt+y" ) );
	ASSERT_TRUE( program.WaitFor(
		[&] {
		int changed = 0;
		for ( size_t i = 0; i < 3; ++i ) {
			changed += Look( models[i] ).md5 != before[i].md5;
		}
		return changed == 1;
		},
		kReactLimit ) )
		<< "Yes saved no model";
	for ( size_t i = 0; i < 3; ++i ) {
		std::cout << models[i].filename().string() << " after Yes: " << Look( models[i] ) << "\n";
	}
	for ( const std::string &error : UnexpectedErrors( program ) ) {
		EXPECT_NE( error.find( "butterfly_" ), std::string::npos ) << error;
	}
}

// the first mesh of each tree
TEST_F( ModelFiles, CtrlSOverAModelWithAChunkTheEditorCannotReadAsksFirst ) {
	ExpectCtrlSToAskFirstOver(
		[]( const std::string &bytes ) { return EditorTest::TreeObjectChunkHead( bytes, kModelTreeChunk, kMeshChunk ); } );
}

// the bounds of that mesh, in the sequence nested in its chunk: the mesh's own reader passes over
// it
TEST_F( ModelFiles, CtrlSOverAModelWithANestedChunkTheEditorCannotReadAsksFirst ) {
	ExpectCtrlSToAskFirstOver( []( const std::string &bytes ) {
		return EditorTest::NestedChunkHead( bytes, EditorTest::TreeObjectChunkHead( bytes, kModelTreeChunk, kMeshChunk ), kBoundsChunk );
	} );
}

} // namespace
} // namespace VGE::E2E
