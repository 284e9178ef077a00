// The resource trees' image lists, filled from the generated editor bitmaps.
#include <gtest/gtest.h>

#include <vector>

#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include "app/app_test_rig.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/trees/vtreeimagelist.h"

namespace VGE {
namespace {

class TreeImageList : public ::testing::Test {
protected:
	// Entry 0 has no file: its empty bitmap's pixels are whatever the toolkit left there, so the
	// fallback gets a known picture here.
	void SetUp() override {
		LoadEditorBitmaps( VString::FromUtf8( VELMOR_EDITOR_BITMAPS ) );
		wxImage solid( 24, 24 );
		solid.SetRGB( wxRect( 0, 0, 24, 24 ), 200, 30, 60 );
		GetEditorBitmapEntry( 0 ).bitmap = wxBitmap( solid );
	}
	void TearDown() override { ClearEditorBitmaps(); }
};

// The pictures alone: a bitmap's mask would paint its hidden pixels in the mask colour.
bool SamePixels( wxBitmap a, const wxBitmap &b ) {
	a.SetMask( nullptr );
	const wxImage x = a.ConvertToImage();
	const wxImage y = b.ConvertToImage();
	return x.GetWidth() == y.GetWidth() && x.GetHeight() == y.GetHeight() &&
		   memcmp( x.GetData(), y.GetData(), static_cast<size_t>( x.GetWidth() * x.GetHeight() * 3 ) ) == 0;
}

VTreeIconEntry Entry( int32_t a, int32_t b, int32_t c, int32_t d ) {
	return VTreeIconEntry{ { { a, -7 }, { b, -7 }, { c, -7 }, { d, -7 } } };
}

TEST_F( TreeImageList, TwentyEntriesGiveEightyImagesInTableOrder ) {
	// The tree ids (0 and 5 to 28) with two ids the bitmap table does not have.
	std::vector<int32_t> ids;
	for ( int32_t i = 0; i < 80; ++i ) {
		ids.push_back( i % 25 == 0 ? 0 : 4 + i % 25 );
	}
	ids[17] = 999;
	ids[63] = -3;
	std::vector<VTreeIconEntry> table;
	for ( size_t e = 0; e < 20; ++e ) {
		table.push_back( Entry( ids[e * 4], ids[e * 4 + 1], ids[e * 4 + 2], ids[e * 4 + 3] ) );
	}
	wxImageList list;
	FillTreeImageList( table.size(), table.data(), list );
	ASSERT_EQ( list.GetImageCount(), 80 );
	EXPECT_EQ( list.GetSize(), wxSize( 24, 24 ) );
	for ( size_t i = 0; i < 80; ++i ) {
		SCOPED_TRACE( i );
		const VTreeIconState &state = table[i / 4].states[i % 4];
		EXPECT_EQ( state.iconId, ids[i] );
		ASSERT_EQ( state.imageIndex, static_cast<int32_t>( i ) );
		// Unknown ids show the fallback entry's picture.
		const int32_t shown = ids[i] == 999 || ids[i] == -3 ? 0 : ids[i];
		EXPECT_TRUE( SamePixels( list.GetBitmap( state.imageIndex ), GetEditorBitmap( shown ) ) );
	}
	EXPECT_TRUE( list.GetBitmap( 17 ).GetMask() != nullptr );
}

TEST_F( TreeImageList, NothingToFillGivesTheEmptyListAndWritesNothing ) {
	VTreeIconEntry table[1] = { Entry( 5, 6, 7, 8 ) };
	wxImageList list;
	FillTreeImageList( 0, table, list );
	EXPECT_EQ( list.GetImageCount(), 0 );
	EXPECT_EQ( list.GetSize(), wxSize( 24, 24 ) );
	for ( const VTreeIconState &state : table[0].states ) {
		EXPECT_EQ( state.imageIndex, -7 );
	}
	FillTreeImageList( 3, nullptr, list );
	EXPECT_EQ( list.GetImageCount(), 0 );
	// A list filled before is filled again from the start.
	FillTreeImageList( 1, table, list );
	FillTreeImageList( 1, table, list );
	EXPECT_EQ( list.GetImageCount(), 4 );
	EXPECT_EQ( table[0].states[3].imageIndex, 3 );
}

// Drawn over a coloured background, an image shows the background exactly where its mask is
// black and its own pixels everywhere else.
TEST_F( TreeImageList, DrawnImageShowsTheBackgroundWhereTheMaskHides ) {
	VTreeIconEntry table[1] = { Entry( 6, 999, 12, 21 ) };
	wxImageList list;
	FillTreeImageList( 1, table, list );
	ASSERT_EQ( list.GetImageCount(), 4 );
	const wxColour background( 40, 200, 90 );
	for ( int s = 0; s < 4; ++s ) {
		SCOPED_TRACE( s );
		const EditorBitmap &entry = GetEditorBitmapEntry( table[0].states[s].iconId );
		wxBitmap canvas( 24, 24, 24 );
		{
			wxMemoryDC dc( canvas );
			dc.SetBackground( wxBrush( background ) );
			dc.Clear();
			ASSERT_TRUE( list.Draw( table[0].states[s].imageIndex, dc, 0, 0, wxIMAGELIST_DRAW_TRANSPARENT ) );
		}
		const wxImage drawn = canvas.ConvertToImage();
		const wxImage picture = entry.bitmap.ConvertToImage();
		const wxImage mask = entry.mask.ConvertToImage();
		int hidden = 0;
		for ( int y = 0; y < 24; ++y ) {
			for ( int x = 0; x < 24; ++x ) {
				const bool shows = mask.GetRed( x, y ) != 0;
				const wxColour expected =
					shows ? wxColour( picture.GetRed( x, y ), picture.GetGreen( x, y ), picture.GetBlue( x, y ) ) : background;
				const wxColour got( drawn.GetRed( x, y ), drawn.GetGreen( x, y ), drawn.GetBlue( x, y ) );
				ASSERT_EQ( got.GetRGB(), expected.GetRGB() ) << x << "," << y << " shows " << shows;
				hidden += shows ? 0 : 1;
			}
		}
		// The round and shaped icons hide some of their square; the fallback hides nothing.
		if ( s == 1 ) {
			EXPECT_EQ( hidden, 0 );
		} else {
			EXPECT_GT( hidden, 0 );
			EXPECT_LT( hidden, 24 * 24 );
		}
	}
}

} // namespace
} // namespace VGE
