// The texture page: which files a folder page lists and how, when pages are rebuilt, the image
// page a thumbnail click opens, file names that HTML or URLs give a meaning, what the screen
// shows, and the pane's layout, View menu and tree.
#include "tree_fixture.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <wx/aui/auibook.h>
#include <wx/html/htmlcell.h>
#include <wx/image.h>

#include "app/vmodalseam.h"
#include "app/vsettings.h"
#include "editor/shell/veditorids.h"
#include "editor/texture/vtextureeditorpane.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "editor/views/vtexturebrowserwnd.h"

namespace VGE::TreeTest {
namespace {

std::string Text( const wxString &text ) {
	return text.utf8_string();
}

class TexturePages : public TreeFixture {
protected:
	void SetUp() override {
		TreeFixture::SetUp();
		AppTest::FreshStore();
		if ( wxImage::FindHandler( wxBITMAP_TYPE_PNG ) == nullptr ) {
			wxImage::AddHandler( new wxPNGHandler() );
		}
	}
	void TearDown() override {
		SetPopupAnswerer( {} );
		TreeFixture::TearDown();
		AppTest::FreshStore();
	}

	// An 8 x 8 PNG of one colour.
	void WritePng( const std::string &relative, unsigned char r, unsigned char g, unsigned char b ) const {
		std::filesystem::create_directories( ( root / relative.substr( 1 ) ).parent_path() );
		wxImage image( 8, 8 );
		image.SetRGB( wxRect( 0, 0, 8, 8 ), r, g, b );
		ASSERT_TRUE( image.SaveFile( ( root / relative.substr( 1 ) ).string(), wxBITMAP_TYPE_PNG ) );
	}
	std::string Absolute( const std::string &relative ) const { return ( root / relative.substr( 1 ) ).string(); }
	// The folder page's line for one image, as the page must hold it.
	std::string Thumbnail( const std::string &link, const std::string &url, const std::string &alt ) const {
		return "<a href='" + link + "' target='_self'><img border=1 src='" + url + "' width=256 height=256 alt='" + alt +
			   "' /></a>&nbsp;\n";
	}
	static std::string Page( const std::string &body ) {
		return "<html>\n\t<head>\n\t\t<title>Textures</title>\n\t</head>\n\t<body>\n" + body + "\t</body>\n</html>\n";
	}

	// The laid-out image cells (leaves) of the page that carry a link, in page order.
	static void LinkedCells( wxHtmlCell *cell, std::vector<wxHtmlCell *> &out ) {
		for ( ; cell != nullptr; cell = cell->GetNext() ) {
			if ( cell->GetFirstChild() == nullptr && cell->GetLink() != nullptr && cell->GetWidth() >= 200 ) {
				out.push_back( cell );
			}
			LinkedCells( cell->GetFirstChild(), out );
		}
	}
	static wxPoint CellCentreOnScreen( wxHtmlWindow &browser, wxHtmlCell *cell ) {
		const wxPoint abs = cell->GetAbsPos();
		wxPoint client;
		int unitX = 1, unitY = 1;
		browser.GetScrollPixelsPerUnit( &unitX, &unitY );
		int startX = 0, startY = 0;
		browser.GetViewStart( &startX, &startY );
		client = wxPoint( abs.x - startX * unitX + cell->GetWidth() / 2, abs.y - startY * unitY + cell->GetHeight() / 2 );
		return browser.ClientToScreen( client );
	}
};

TEST_F( TexturePages, ImageFileNamesEndInAnImageExtensionOfExactCase ) {
	const std::vector<std::pair<const char *, bool>> cases = {
		{ "a.png", true },
		{ "a.PNG", false },
		{ "a.jpeg", true },
		{ "a.jpg", true },
		{ ".png", true },
		{ "a.gif", false },
		{ "a.t##", false },
		{ "a.bmp", true },
		{ "a.tga", true },
		{ "a.hdr", true },
		{ "a.dds", true },
		{ "a.png.txt", false },
		{ "png", false },
		{ "", false },
		{ "a.Dds", false },
	};
	for ( const auto &[name, image] : cases ) {
		EXPECT_EQ( VTextureBrowserWnd::IsImageFileName( VString( name ) ), image ) << name;
	}
}

// Only the folder's own images, sorted, each line exactly as the page holds it; the page is
// rebuilt only for another path and stays once the world is gone.
TEST_F( TexturePages, FolderPageListsTheFoldersOwnImagesAndIsRebuiltOnlyForAnotherPath ) {
	for ( const char *path : { "/data/T/b.png", "/data/T/a.jpg", "/data/T/sub/inner.png" } ) {
		WritePng( path, 10, 20, 30 );
	}
	WriteFile( "/data/T/c.PNG", "x" );
	WriteFile( "/data/T/d.gif", "x" );
	WriteFile( "/data/top.png", "x" );

	VTextureBrowserWnd *browser = new VTextureBrowserWnd( wxWeakRef<VEditorWnd>(), world, frame );
	EXPECT_EQ( Text( browser->GetShownPath() ), "/data/" );
	EXPECT_NE( Text( browser->GetPageText() ).find( "/data/top.png" ), std::string::npos );
	EXPECT_EQ( browser->GetWindowStyle() & ( wxHW_SCROLLBAR_AUTO | wxHW_NO_SELECTION ), wxHW_SCROLLBAR_AUTO | wxHW_NO_SELECTION );

	browser->ShowFolder( "/data/T/" );
	const std::string a = Absolute( "/data/T/a.jpg" ), b = Absolute( "/data/T/b.png" );
	EXPECT_EQ( Text( browser->GetPageText() ),
		Page( Thumbnail( "/data/T/a.jpg", "file://" + a, a ) + Thumbnail( "/data/T/b.png", "file://" + b, b ) ) );
	EXPECT_EQ( Text( browser->GetShownPath() ), "/data/T/" );

	// The same folder again keeps the page it has, although a new image arrived meanwhile.
	WritePng( "/data/T/0.png", 1, 2, 3 );
	browser->ShowFolder( "/data/T/" );
	EXPECT_EQ( Text( browser->GetPageText() ).find( "0.png" ), std::string::npos );
	browser->ShowFolder( "/data/" );
	browser->ShowFolder( "/data/T/" );
	EXPECT_NE( Text( browser->GetPageText() ).find( "/data/T/0.png" ), std::string::npos );

	browser->ShowImage( "/data/T/b.png" );
	EXPECT_EQ( Text( browser->GetPageText() ), Page( "<img border=1 src='file://" + b + "' alt='" + b + "' />\n" ) );

	// With the world gone nothing changes.
	const std::string before = Text( browser->GetPageText() );
	DisconnectScene();
	world.Release();
	browser->ShowFolder( "/data/T/" );
	browser->ShowImage( "/data/T/a.jpg" );
	EXPECT_EQ( Text( browser->GetShownPath() ), "/data/T/b.png" );
	EXPECT_EQ( Text( browser->GetPageText() ), before );
}

// Names with a quote, '#' and a space keep the page whole: their thumbnails show the images'
// own colours on the screen, and clicking one opens the page of exactly that image.
// A thumbnail keeps its image's aspect and fits in 256 x 256, whatever the image's size; a file
// that is no picture is the placeholder, which keeps the whole square.
TEST_F( TexturePages, ThumbnailsKeepTheirAspect ) {
	const struct {
		const char *name;
		int width, height;
		const char *size;
	} cases[] = {
		{ "/data/Shapes/wide.png", 64, 16, "width=256 height=64" },
		{ "/data/Shapes/tall.png", 10, 40, "width=64 height=256" },
		{ "/data/Shapes/small.png", 8, 8, "width=256 height=256" },
		{ "/data/Shapes/big.png", 1024, 512, "width=256 height=128" },
	};
	for ( const auto &c : cases ) {
		std::filesystem::create_directories( ( root / std::string( c.name ).substr( 1 ) ).parent_path() );
		wxImage image( c.width, c.height );
		ASSERT_TRUE( image.SaveFile( Absolute( c.name ), wxBITMAP_TYPE_PNG ) );
	}
	{
		std::ofstream broken( Absolute( "/data/Shapes/broken.png" ), std::ios::binary );
		broken << "not a picture";
	}
	VTextureBrowserWnd *browser = new VTextureBrowserWnd( wxWeakRef<VEditorWnd>(), world, frame );
	browser->ShowFolder( "/data/Shapes/" );
	const std::string page = Text( browser->GetPageText() );
	for ( const auto &c : cases ) {
		const std::string file = std::string( c.name ).substr( std::string( "/data/Shapes/" ).size() );
		EXPECT_NE( page.find( file + "' " + c.size + " alt=" ), std::string::npos ) << c.name << "\n" << page;
	}
	EXPECT_NE( page.find( "velmor-texture-placeholder.bmp' width=256 height=256 alt='" + Absolute( "/data/Shapes/broken.png" ) ),
		std::string::npos )
		<< page;
}

// What the toolkit is never given: a pipe named like a picture (opening it would wait for a
// writer), whose folder scan passes over it, and a picture whose header gives a size past the
// limit of every reader (16000 x 16000: 1 GB decoded), a file that is no picture and a picture
// no engine reader takes, each shown as the placeholder with a line naming it. Their links stay,
// and the image page of one shows the placeholder too.
TEST_F( TexturePages, NoFileAndPicturesPastTheLimitNeverReachTheToolkit ) {
	WritePng( "/data/Big/small.png", 1, 2, 3 );
	std::filesystem::create_directories( root / "data" / "Big" );
	ASSERT_EQ( mkfifo( Absolute( "/data/Big/fifo.png" ).c_str(), 0644 ), 0 );
	const std::string ihdr = std::string( "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x3e\x80\0\0\x3e\x80\x08\x02\0\0\0", 29 );
	WriteFile( "/data/Big/huge.png", ihdr + std::string( 64, '\0' ) );
	WriteFile( "/data/Big/text.png", "not a picture" );
	WriteFile( "/data/Big/gif.png", "GIF89a\x10\0\x10\0" );
	AppTest::ClearLog();

	VTextureBrowserWnd *browser = new VTextureBrowserWnd( wxWeakRef<VEditorWnd>(), world, frame );
	browser->ShowFolder( "/data/Big/" );
	const std::string page = Text( browser->GetPageText() );
	EXPECT_EQ( page.find( "fifo.png" ), std::string::npos ) << page;
	const std::string placeholder = "memory:velmor-texture-placeholder.bmp";
	for ( const char *name : { "huge.png", "text.png", "gif.png" } ) {
		const std::string relative = std::string( "/data/Big/" ) + name;
		EXPECT_NE( page.find( Thumbnail( relative, placeholder, Absolute( relative ) ) ), std::string::npos ) << name << "\n" << page;
	}
	EXPECT_NE(
		page.find( Thumbnail( "/data/Big/small.png", "file://" + Absolute( "/data/Big/small.png" ), Absolute( "/data/Big/small.png" ) ) ),
		std::string::npos )
		<< page;
	const std::vector<AppTest::LogLine> lines = AppTest::TakeLog();
	EXPECT_EQ( AppTest::CountLog( lines, "PNG file " + Absolute( "/data/Big/huge.png" ) + ": a picture of 16000 x 16000 comes to" ), 1u );
	EXPECT_EQ( AppTest::CountLog( lines, Absolute( "/data/Big/huge.png" ) + " is too large to show; a placeholder stands for it" ), 1u );
	EXPECT_EQ( AppTest::CountLog( lines, Absolute( "/data/Big/text.png" ) + " is no picture the engine reads" ), 1u );
	EXPECT_EQ( AppTest::CountLog( lines, Absolute( "/data/Big/gif.png" ) + " is no picture the engine reads" ), 1u );

	browser->ShowImage( "/data/Big/huge.png" );
	EXPECT_EQ( Text( browser->GetPageText() ),
		Page( "<img border=1 src='" + placeholder + "' alt='" + Absolute( "/data/Big/huge.png" ) + "' />\n" ) );
	EXPECT_TRUE( std::filesystem::is_fifo( Absolute( "/data/Big/fifo.png" ) ) );
}

TEST_F( TexturePages, NamesWithQuotesHashesAndSpacesShowTheirImagesAndLinkBack ) {
	WritePng( "/data/Odd/a b.png", 255, 0, 0 );
	WritePng( "/data/Odd/a#1.png", 0, 255, 0 );
	WritePng( "/data/Odd/it's.png", 0, 0, 255 );
	WritePng( "/data/Odd/a.png", 255, 255, 0 ); // would be loaded for "a#1.png" cut at the '#'

	frame->SetSize( wxSize( 1000, 420 ) );
	VTextureBrowserWnd *browser = new VTextureBrowserWnd( wxWeakRef<VEditorWnd>(), world, frame );
	Show( browser );
	browser->ShowFolder( "/data/Odd/" );
	const std::string page = Text( browser->GetPageText() );
	const std::string dir = Absolute( "/data/Odd/" );
	EXPECT_NE( page.find( "<a href='/data/Odd/a%20b.png' target='_self'><img border=1 src='file://" + dir +
						  "a%20b.png' width=256 height=256 alt='" + dir + "a b.png' />" ),
		std::string::npos )
		<< page;
	EXPECT_NE(
		page.find( "<a href='/data/Odd/a%231.png' target='_self'><img border=1 src='file://" + dir + "a%231.png'" ), std::string::npos )
		<< page;
	EXPECT_NE( page.find( "<a href='/data/Odd/it%27s.png'" ), std::string::npos ) << page;
	EXPECT_NE( page.find( "alt='" + dir + "it&#39;s.png' />" ), std::string::npos ) << page;
	EXPECT_EQ( VTextureBrowserWnd::LinkToPath( "/data/Odd/it%27s.png" ), "/data/Odd/it's.png" );
	EXPECT_EQ( VTextureBrowserWnd::LinkToPath( VTextureBrowserWnd::PathToLink( "/data/%41 #?&'\"<>.png" ) ), "/data/%41 #?&'\"<>.png" );

	Pump();
	std::vector<wxHtmlCell *> cells;
	LinkedCells( browser->GetInternalRepresentation(), cells );
	ASSERT_EQ( cells.size(), 4u );
	// Sorted by name: "a b.png", "a#1.png", "a.png", "it's.png".
	const std::vector<std::string> expectedLinks = { "/data/Odd/a%20b.png", "/data/Odd/a%231.png", "/data/Odd/a.png",
		"/data/Odd/it%27s.png" };
	const std::vector<wxColour> expectedColours = { wxColour( 255, 0, 0 ), wxColour( 0, 255, 0 ), wxColour( 255, 255, 0 ),
		wxColour( 0, 0, 255 ) };
	std::vector<wxPoint> centres;
	for ( size_t i = 0; i < cells.size(); ++i ) {
		EXPECT_EQ( Text( cells[i]->GetLink()->GetHref() ), expectedLinks[i] );
		centres.push_back( CellCentreOnScreen( *browser, cells[i] ) );
	}
	// the thumbnails reach the screen when the window paints them: capture until they show
	const auto visible = [&]( const wxImage &image, size_t i ) {
		return wxRect( 0, 0, image.GetWidth(), image.GetHeight() ).Contains( centres[i] ) &&
			   browser->GetScreenRect().Contains( centres[i] );
	};
	const wxImage shot = AppTest::ScreenUntil( root / "shot.png", [&]( const wxImage &image ) {
		for ( size_t i = 0; i < centres.size(); ++i ) {
			if ( visible( image, i ) && wxColour( image.GetRed( centres[i].x, centres[i].y ), image.GetGreen( centres[i].x, centres[i].y ),
											image.GetBlue( centres[i].x, centres[i].y ) ) != expectedColours[i] ) {
				return false;
			}
		}
		return true;
	} );
	ASSERT_TRUE( shot.IsOk() );
	for ( size_t i = 0; i < centres.size(); ++i ) {
		if ( !visible( shot, i ) ) {
			continue; // below the window's fold: checked by its link above
		}
		EXPECT_EQ( wxColour( shot.GetRed( centres[i].x, centres[i].y ), shot.GetGreen( centres[i].x, centres[i].y ),
					   shot.GetBlue( centres[i].x, centres[i].y ) ),
			expectedColours[i] )
			<< "thumbnail " << i;
	}
	EXPECT_TRUE( browser->GetScreenRect().Contains( centres[1] ) );

	// A real click on the second thumbnail opens "a#1.png", not "a.png".
	wxUIActionSimulator sim;
	sim.MouseMove( centres[1] );
	Pump();
	sim.MouseClick();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return browser->GetShownPath() != "/data/Odd/"; }, std::chrono::seconds( 5 ) ) );
	EXPECT_EQ( Text( browser->GetShownPath() ), "/data/Odd/a#1.png" );
	EXPECT_EQ( Text( browser->GetPageText() ), Page( "<img border=1 src='file://" + dir + "a%231.png' alt='" + dir + "a#1.png' />\n" ) );
	const wxPoint corner = browser->ClientToScreen( wxPoint( 0, 0 ) );
	const auto green = [&]( const wxImage &single ) {
		for ( int y = corner.y; y < corner.y + 40; ++y ) {
			for ( int x = corner.x; x < corner.x + 40; ++x ) {
				if ( single.GetRed( x, y ) == 0 && single.GetGreen( x, y ) == 255 && single.GetBlue( x, y ) == 0 ) {
					return true;
				}
			}
		}
		return false;
	};
	EXPECT_TRUE( green( AppTest::ScreenUntil( root / "shot.png", green ) ) );
}

class TexturePane : public TexturePages {
protected:
	void SetUp() override {
		TexturePages::SetUp();
		notebook = new wxAuiNotebook( frame, wxID_ANY );
	}
	VTextureEditorPane *MakePane() {
		VTextureEditorPane *pane = new VTextureEditorPane( wxWeakRef<VEditorWnd>(), world, *notebook, wxSize( 800, 600 ) );
		notebook->SetSize( frame->GetClientSize() );
		frame->Show();
		Pump();
		return pane;
	}
	void ClosePane( VTextureEditorPane *pane ) {
		notebook->DeletePage( notebook->GetPageIndex( pane ) );
		Pump();
	}
	static bool TreeShown( VTextureEditorPane &pane ) { return pane.GetManager().GetPane( "textureBrowserTree" ).IsShown(); }
	static bool ViewChecked( VTextureEditorPane &pane ) {
		wxUpdateUIEvent update( VEditorId::kTextureViewTexturesTree );
		update.SetEventObject( &pane );
		pane.GetEventHandler()->ProcessEvent( update );
		return update.GetChecked();
	}
	wxAuiNotebook *notebook = nullptr;
};

// The View drop-down pops its menu below the tool through the shell's seam; its item hides and
// shows the tree, and the layout one pane leaves is the one the next pane starts with.
TEST_F( TexturePane, ViewMenuTogglesTheTreeAndTheLayoutOutlivesThePane ) {
	VTextureEditorPane *pane = MakePane();
	EXPECT_EQ( Text( notebook->GetPageText( notebook->GetPageIndex( pane ) ) ), "Texture Editor" );
	EXPECT_EQ( pane->GetName(), "panel" );
	ASSERT_NE( pane->GetTree(), nullptr );
	EXPECT_EQ( pane->GetTree()->GetId(), VEditorId::kTextureTree );
	EXPECT_TRUE( TreeShown( *pane ) );
	EXPECT_TRUE( ViewChecked( *pane ) );

	const std::unique_ptr<wxMenu> menu( pane->MakeViewMenu() );
	ASSERT_EQ( menu->GetMenuItemCount(), 1u );
	const wxMenuItem *item = menu->FindItemByPosition( 0 );
	EXPECT_EQ( item->GetId(), VEditorId::kTextureViewTexturesTree );
	EXPECT_EQ( Text( item->GetItemLabel() ), "View &Textures Tree" );
	EXPECT_TRUE( item->IsCheckable() );

	// The drop-down arrow: the menu pops up at the tool's bottom-left corner, and its command
	// hides the tree.
	std::vector<wxPoint> popped;
	SetPopupAnswerer( [&]( wxWindow &window, wxMenu &shown, const wxPoint &position ) {
		popped.push_back( position );
		EXPECT_EQ( &window, pane );
		EXPECT_NE( shown.FindItem( VEditorId::kTextureViewTexturesTree ), nullptr );
		wxCommandEvent command( wxEVT_MENU, VEditorId::kTextureViewTexturesTree );
		window.GetEventHandler()->ProcessEvent( command );
		return true;
	} );
	wxAuiToolBar *bar = pane->GetMenuToolBar();
	ASSERT_NE( bar, nullptr );
	wxAuiToolBarEvent drop( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, VEditorId::kTextureViewTool );
	drop.SetDropDownClicked( true );
	drop.SetEventObject( bar );
	bar->GetEventHandler()->ProcessEvent( drop );
	ASSERT_EQ( popped.size(), 1u );
	const wxRect tool = bar->GetToolRect( VEditorId::kTextureViewTool );
	EXPECT_EQ( popped[0], pane->ScreenToClient( bar->ClientToScreen( wxPoint( tool.x, tool.y + tool.height - 1 ) ) ) );
	EXPECT_FALSE( TreeShown( *pane ) );
	EXPECT_FALSE( ViewChecked( *pane ) );
	EXPECT_FALSE( bar->GetToolSticky( VEditorId::kTextureViewTool ) );

	// A click on the tool itself: the same menu at the mouse.
	wxCommandEvent click( wxEVT_MENU, VEditorId::kTextureViewTool );
	pane->GetEventHandler()->ProcessEvent( click );
	ASSERT_EQ( popped.size(), 2u );
	EXPECT_EQ( popped[1], wxDefaultPosition );
	EXPECT_TRUE( TreeShown( *pane ) );
	wxCommandEvent again( wxEVT_MENU, VEditorId::kTextureViewTexturesTree );
	pane->GetEventHandler()->ProcessEvent( again );
	EXPECT_FALSE( TreeShown( *pane ) );

	ClosePane( pane );
	const wxString stored = VSettings().ReadString( VTextureEditorPane::kPerspectiveKey, wxString() );
	EXPECT_FALSE( stored.empty() );
	VTextureEditorPane *next = MakePane();
	EXPECT_FALSE( TreeShown( *next ) );
	EXPECT_EQ( next->GetManager().SavePerspective(), stored );
	ClosePane( next );

	// A stored layout that cannot be read, or that does not name each of the pane's windows
	// (the toolkit would hide every window it leaves out), leaves the default one.
	for ( const char *foreign :
		{ "layout9|garbage=1|", "layout2|",
			"layout2|name=textureBrowserWnd;caption=;state=0;dir=5;layer=0;row=0;pos=0;prop=100000;bestw=-1;besth=-1;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|" } ) {
		VSettings().Write( VTextureEditorPane::kPerspectiveKey, wxString( foreign ) );
		VTextureEditorPane *fresh = MakePane();
		EXPECT_TRUE( TreeShown( *fresh ) ) << foreign;
		EXPECT_TRUE( fresh->GetManager().GetPane( "textureBrowserWnd" ).IsShown() ) << foreign;
		EXPECT_TRUE( fresh->GetManager().GetPane( "menuToolBar" ).IsShown() ) << foreign;
		ClosePane( fresh );
		VSettings().Write( VTextureEditorPane::kPerspectiveKey, wxString() );
	}
}

// Selecting in the pane's tree shows a folder's thumbnails or one image.
TEST_F( TexturePane, TreeSelectionShowsFoldersAndImages ) {
	WritePng( "/data/T/a.png", 1, 2, 3 );
	WritePng( "/data/T/Deep/b.png", 1, 2, 3 );
	VTextureEditorPane *pane = MakePane();
	VTextureBrowserTreeWnd &tree = *pane->GetTree();
	VTextureBrowserWnd &browser = *pane->GetBrowser();
	const auto select = [&]( const char *path ) {
		const wxTreeItemId item = tree.FindItemByPath( path, tree.GetRootItem() );
		ASSERT_TRUE( item.IsOk() ) << path;
		tree.UnselectAll();
		tree.SelectItem( item );
		Pump();
	};
	select( "T" );
	EXPECT_EQ( Text( browser.GetShownPath() ), "/data/T/" );
	EXPECT_NE( Text( browser.GetPageText() ).find( "href='/data/T/a.png'" ), std::string::npos );
	EXPECT_EQ( Text( browser.GetPageText() ).find( "b.png" ), std::string::npos );
	select( "T/Deep/b.png" );
	EXPECT_EQ( Text( browser.GetShownPath() ), "/data/T/Deep/b.png" );
	EXPECT_NE( Text( browser.GetPageText() ).find( "<img border=1 src='file://" + Absolute( "/data/T/Deep/b.png" ) + "' alt=" ),
		std::string::npos );
}

} // namespace
} // namespace VGE::TreeTest
