#include "editor/trees/vtexturebrowsertreewnd.h"

#include "editor/shell/veditorevents.h"
#include "engine/world/vworld.h"

namespace VGE {

VTextureBrowserTreeWnd::VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id )
	: VCommonTreeCtrl( parent, id, kTreeStyleEditable ), VEditorSubWnd( std::move( frame ), std::move( world ) ) {
	FillImageList( std::size( TextureTreeIcons ), TextureTreeIcons );
	folderIcons = MakeFolderDelegate( TextureTreeIcons[FileIcon_Folder] );
	FillTree();
	Bind( wxEVT_LEFT_DCLICK, &VTextureBrowserTreeWnd::OnLeftDClick, this );
}

VTextureBrowserTreeWnd::~VTextureBrowserTreeWnd() {
	DeleteAllItems();
}

void VTextureBrowserTreeWnd::NotifySelectionChanged() {
	PostTreeEvent( wxEVT_TEXTUREBROWSER_SEL_CHANGED );
}

bool VTextureBrowserTreeWnd::IsTextureFileName( const VString &name ) {
	static const VString kSuffixes[] = { VString( ".t##" ), VString( ".bmp" ), VString( ".tga" ), VString( ".jpg" ), VString( ".jpeg" ),
		VString( ".png" ), VString( ".hdr" ), VString( ".dds" ) };
	for ( const VString &suffix : kSuffixes ) {
		if ( name.EndsWith( suffix ) ) {
			return true;
		}
	}
	return false;
}

void VTextureBrowserTreeWnd::FillTree() {
	FillFileTree( "Textures", TextureTreeIcons[FileIcon_Root], VDelegate<void( VWorld & )>( [this]( VWorld &world ) {
		world.FindFilesIf( VString( "/data/" ), VWorld::NamePredicate( &IsTextureFileName ),
			VWorld::FileReport( [this]( VString path ) { AddTextureItem( path ); } ), -1 );
	} ) );
}

void VTextureBrowserTreeWnd::AddTextureItem( VString path ) {
	AddFileItem( path, folderIcons, new VTOItemData( path ), TextureTreeIcons[FileIcon_File] );
}

wxString VTextureBrowserTreeWnd::GetSelectedPath() const {
	const wxTreeItemId item = GetFirstSelectedItem();
	wxString path = ToDataPath( GetItemPath( item ) );
	if ( item.IsOk() && GetItemData( item ) != nullptr ) {
		path.RemoveLast();
	} else if ( !path.EndsWith( "/" ) ) {
		path += "/";
	}
	return path;
}

VString VTextureBrowserTreeWnd::GetSelectedTexturePath() const {
	const wxTreeItemId item = FindDataItemUpward( GetFirstSelectedItem() );
	return item.IsOk() ? static_cast<const VTOItemData *>( GetItemData( item ) )->path : VString();
}

void VTextureBrowserTreeWnd::OnLeftDClick( wxMouseEvent &event ) {
	PostOnFileHit( event, wxEVT_TEXTUREBROWSER_ITEM_ACTIVATED );
}

} // namespace VGE
