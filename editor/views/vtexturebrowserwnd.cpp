#include "editor/views/vtexturebrowserwnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/log.h>

#include "app/vwxstring.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "engine/image/vimagefile.h"
#include "engine/image/vipicturesize.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vlog.h"

namespace VGE {
namespace {

// clang-format off
const char					kPageStart[] = "<html>\n\t<head>\n\t\t<title>Textures</title>\n\t</head>\n\t<body>\n";
const char					kPageEnd[] = "\t</body>\n</html>\n";
// clang-format on

// An attribute value as HTML text.
wxString EscapeHtml( const wxString &text ) {
	wxString out;
	out.reserve( text.length() + 16 );
	for ( const wxUniChar c : text ) {
		switch ( c.GetValue() ) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '\'':
			out += "&#39;";
			break;
		case '"':
			out += "&quot;";
			break;
		default:
			out += c;
			break;
		}
	}
	return out;
}

// The image's source: the file URL of its absolute path (the toolkit escapes '#', '%' and
// spaces there), as HTML text.
wxString ImageSource( const wxString &absolutePath ) {
	return EscapeHtml( wxFileSystem::FileNameToURL( wxFileName( absolutePath ) ) );
}

bool IsLinkEscaped( wxUniChar c ) {
	switch ( c.GetValue() ) {
	case '%':
	case '#':
	case '?':
	case '&':
	case '\'':
	case '"':
	case '<':
	case '>':
	case ' ':
	case '\t':
	case '\n':
	case '\r':
		return true;
	default:
		return false;
	}
}

int HexValue( wxUniChar c ) {
	const wxUint32 v = c.GetValue();
	if ( v >= '0' && v <= '9' ) {
		return static_cast<int>( v - '0' );
	}
	if ( v >= 'A' && v <= 'F' ) {
		return static_cast<int>( v - 'A' + 10 );
	}
	if ( v >= 'a' && v <= 'f' ) {
		return static_cast<int>( v - 'a' + 10 );
	}
	return -1;
}

// The root folder the page's absolute paths start from: the world's, whose folders the page
// lists (in the editor it is the program's root).
wxString RootFolder( const VWorld &world ) {
	return ToWxString( world.GetRootDirectory() );
}

wxString JoinRoot( const wxString &root, const wxString &path ) {
	wxString joined = root;
	if ( !joined.EndsWith( "/" ) ) {
		joined += '/';
	}
	return joined + ( path.StartsWith( "/" ) ? path.Mid( 1 ) : path );
}

// clang-format off
constexpr int				kThumbnailSide = 256;
constexpr char				kPlaceholderName[] = "velmor-texture-placeholder.bmp";
// clang-format on

// What stands for a picture the page does not show: a grey square, kept in the toolkit's
// memory file system (made on first use), so that the page never names the file it replaces.
wxString PlaceholderSource() {
	static const bool made = [] {
		if ( !wxFileSystem::HasHandlerForPath( wxString( "memory:" ) + kPlaceholderName ) ) {
			wxFileSystem::AddHandler( new wxMemoryFSHandler );
		}
		wxImage grey( 16, 16 );
		grey.SetRGB( wxRect( 0, 0, 16, 16 ), 160, 160, 160 );
		wxMemoryFSHandler::AddFile( kPlaceholderName, grey, wxBITMAP_TYPE_BMP );
		return true;
	}();
	return made ? wxString( "memory:" ) + kPlaceholderName : wxString();
}

// Whether the toolkit may read the picture at absolutePath: a file (never a pipe or a device,
// which would hold the editor until something wrote to it) whose header gives a size within the
// limit of every reader, read before anything decodes it. Its width and height when it may; a
// level-3 line naming it when it may not.
bool MeasurePicture( const wxString &absolutePath, uint32_t &width, uint32_t &height ) {
	const VString path = FromWxString( absolutePath );
	VFFile *opened = new VFFile;
	const VStrongRef<VFile> file( opened );
	if ( !opened->Open( path, VFileFlag::Read ) ) {
		VLOG( 3, "Texture browser: %s cannot be opened as a file; a placeholder stands for it.", path );
		return false;
	}
	const char *format = VI_ReadPictureSize( file, width, height );
	if ( format == nullptr || width == 0 || height == 0 ) {
		VLOG( 3, "Texture browser: %s is no picture the engine reads; a placeholder stands for it.", path );
		return false;
	}
	if ( !VI_CheckPictureSize( *file, format, width, height, VImageType::UByte, 0 ) ) {
		VLOG( 3, "Texture browser: %s is too large to show; a placeholder stands for it.", path );
		return false;
	}
	return true;
}

// A thumbnail keeps its picture's aspect and fits in the square; a placeholder takes the whole
// square.
struct Thumbnail {
	wxString source;
	wxSize size;
};

Thumbnail MakeThumbnail( const wxString &absolutePath ) {
	uint32_t width = 0, height = 0;
	if ( !MeasurePicture( absolutePath, width, height ) ) {
		return { PlaceholderSource(), wxSize( kThumbnailSide, kThumbnailSide ) };
	}
	const double scale = kThumbnailSide / double( std::max( width, height ) );
	return { ImageSource( absolutePath ),
		wxSize( std::max( 1, int( std::lround( width * scale ) ) ), std::max( 1, int( std::lround( height * scale ) ) ) ) };
}

bool UnitsLess( const VString &a, const VString &b ) {
	return std::lexicographical_compare( a.GetData(), a.GetData() + a.GetLength(), b.GetData(), b.GetData() + b.GetLength() );
}

} // namespace

VTextureBrowserWnd::VTextureBrowserWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: wxHtmlWindow( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO | wxHW_NO_SELECTION, "htmlWindow" ),
	  VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	ShowFolder( "/data/" );
}

VTextureBrowserWnd::~VTextureBrowserWnd() = default;

bool VTextureBrowserWnd::IsImageFileName( const VString &name ) {
	static const VString kSuffixes[] = { VString( ".bmp" ), VString( ".tga" ), VString( ".jpg" ), VString( ".jpeg" ), VString( ".png" ),
		VString( ".hdr" ), VString( ".dds" ) };
	return std::any_of( std::begin( kSuffixes ), std::end( kSuffixes ), [&]( const VString &suffix ) { return name.EndsWith( suffix ); } );
}

wxString VTextureBrowserWnd::PathToLink( const wxString &path ) {
	wxString link;
	link.reserve( path.length() + 8 );
	for ( const wxUniChar c : path ) {
		if ( IsLinkEscaped( c ) ) {
			link += wxString::Format( "%%%02X", static_cast<unsigned>( c.GetValue() ) );
		} else {
			link += c;
		}
	}
	return link;
}

wxString VTextureBrowserWnd::LinkToPath( const wxString &link ) {
	wxString path;
	path.reserve( link.length() );
	for ( size_t i = 0; i < link.length(); ++i ) {
		if ( link[i] == '%' && i + 2 < link.length() && HexValue( link[i + 1] ) >= 0 && HexValue( link[i + 2] ) >= 0 ) {
			path += static_cast<wxChar>( HexValue( link[i + 1] ) * 16 + HexValue( link[i + 2] ) );
			i += 2;
		} else {
			path += link[i];
		}
	}
	return path;
}

bool VTextureBrowserWnd::BeginPage( wxString &path, wxString &rootFolder ) const {
	if ( path.empty() ) {
		path = "/";
	}
	if ( path == shownPath ) {
		return false;
	}
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return false;
	}
	rootFolder = RootFolder( *world );
	return true;
}

void VTextureBrowserWnd::ShowFolder( wxString path ) {
	wxString root;
	if ( !BeginPage( path, root ) ) {
		return;
	}
	std::vector<VString> images;
	{
		const VStrongRef<VWorld> world = GetWorld();
		world->FindFilesIf( FromWxString( path ), VWorld::NamePredicate( &IsImageFileName ),
			VWorld::FileReport( [&images]( VString image ) { images.push_back( image ); } ), 1 );
	}
	std::sort( images.begin(), images.end(), &UnitsLess );
	shownPath = path;
	pageText = kPageStart;
	wxLogNull quiet;
	for ( const VString &image : images ) {
		const wxString relative = ToWxString( image );
		const wxString absolute = JoinRoot( root, relative );
		const Thumbnail thumbnail = MakeThumbnail( absolute );
		pageText += "<a href='" + EscapeHtml( PathToLink( relative ) ) + "' target='_self'><img border=1 src='" + thumbnail.source +
					wxString::Format( "' width=%d height=%d alt='", thumbnail.size.x, thumbnail.size.y ) + EscapeHtml( absolute ) +
					"' /></a>&nbsp;\n";
	}
	pageText += kPageEnd;
	ShowPageText();
}

void VTextureBrowserWnd::ShowImage( wxString path ) {
	wxString root;
	if ( !BeginPage( path, root ) ) {
		return;
	}
	shownPath = path;
	const wxString absolute = JoinRoot( root, path );
	pageText = kPageStart;
	uint32_t width = 0, height = 0;
	const wxString source = MeasurePicture( absolute, width, height ) ? ImageSource( absolute ) : PlaceholderSource();
	pageText += "<img border=1 src='" + source + "' alt='" + EscapeHtml( absolute ) + "' />\n";
	pageText += kPageEnd;
	ShowPageText();
}

// An image file the toolkit cannot read shows as its empty frame; its readers' complaints would
// otherwise open a message box for every such thumbnail.
void VTextureBrowserWnd::ShowPageText() {
	wxLogNull quiet;
	SetPage( pageText );
}

void VTextureBrowserWnd::OnLinkClicked( const wxHtmlLinkInfo &link ) {
	ShowImage( LinkToPath( link.GetHref() ) );
}

void ShowTreeSelection( VTextureBrowserTreeWnd *tree, VTextureBrowserWnd *browser ) {
	if ( tree == nullptr || browser == nullptr ) {
		return;
	}
	const wxString path = tree->GetSelectedPath();
	if ( path.empty() ) {
		return;
	}
	if ( path.EndsWith( "/" ) ) {
		browser->ShowFolder( path );
	} else {
		browser->ShowImage( path );
	}
}

} // namespace VGE
