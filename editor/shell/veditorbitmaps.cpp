/*
 * Holds the editor's pictures and masks in one fixed table and hands them out by id.
 * LoadEditorBitmaps fills the entries from a folder, lookups return references into the table, and
 * ClearEditorBitmaps drops the images but keeps ids, sizes and file names, so a later load can
 * fill them again. Before the first load and after a clear, a lookup finds an empty bitmap. A file
 * that cannot be read stops nothing: its entry gets a replacement of the fallback size.
 */
#include "editor/shell/veditorbitmaps.h"

#include <wx/image.h>
#include <wx/log.h>

#include "app/vwxstring.h"
#include "vcore/files/vpath.h"

namespace VGE {

namespace {

// The table: id, fallback size, picture file, mask file. Entries 49-54 and 55-60 name the
// same files, one copy per pane; the misspelt mask name of entry 9 is the name on disk.
EditorBitmap editorBitmaps[kEditorBitmapCount] = {
	{ 0, 24, 24, "", {}, "", {} },
	{ 1, 16, 16, "general.bmp", {}, "", {} },
	{ 2, 16, 16, "info.bmp", {}, "", {} },
	{ 3, 16, 16, "warning.bmp", {}, "", {} },
	{ 4, 16, 16, "error.bmp", {}, "", {} },
	{ 5, 24, 24, "tree_root.bmp", {}, "tree_root_mask.bmp", {} },
	{ 6, 24, 24, "world_map.bmp", {}, "world_map_mask.bmp", {} },
	{ 7, 24, 24, "tree_folder.bmp", {}, "tree_folder_mask.bmp", {} },
	{ 8, 24, 24, "pack_obj.bmp", {}, "pack_obj_mask.bmp", {} },
	{ 9, 24, 24, "script_obj.bmp", {}, "swcript_obj_mask.bmp", {} },
	{ 10, 24, 24, "material_obj.bmp", {}, "material_obj_mask.bmp", {} },
	{ 11, 24, 24, "shader_obj.bmp", {}, "shader_obj_mask.bmp", {} },
	{ 12, 24, 24, "complex_obj.bmp", {}, "complex_obj_mask.bmp", {} },
	{ 13, 24, 24, "texture_obj.bmp", {}, "texture_obj_mask.bmp", {} },
	{ 14, 24, 24, "basic_obj.bmp", {}, "basic_obj_mask.bmp", {} },
	{ 15, 24, 24, "transform_obj.bmp", {}, "transform_obj_mask.bmp", {} },
	{ 16, 24, 24, "bone_obj.bmp", {}, "bone_obj_mask.bmp", {} },
	{ 17, 24, 24, "geometry_obj.bmp", {}, "geometry_obj_mask.bmp", {} },
	{ 18, 24, 24, "geometry_obj.bmp", {}, "geometry_obj_mask.bmp", {} },
	{ 19, 24, 24, "pathfinding_mesh_obj.bmp", {}, "pathfinding_mesh_obj_mask.bmp", {} },
	{ 20, 24, 24, "particle_mesh_obj.bmp", {}, "particle_mesh_obj_mask.bmp", {} },
	{ 21, 24, 24, "layer_obj.bmp", {}, "layer_obj_mask.bmp", {} },
	{ 22, 24, 24, "ref_obj.bmp", {}, "ref_obj_mask.bmp", {} },
	{ 23, 24, 24, "camera_obj.bmp", {}, "camera_obj_mask.bmp", {} },
	{ 24, 24, 24, "light_obj.bmp", {}, "light_obj_mask.bmp", {} },
	{ 25, 24, 24, "light_ambient_obj.bmp", {}, "light_ambient_obj_mask.bmp", {} },
	{ 26, 24, 24, "light_directional_obj.bmp", {}, "light_directional_obj_mask.bmp", {} },
	{ 27, 24, 24, "light_omni_obj.bmp", {}, "light_omni_obj_mask.bmp", {} },
	{ 28, 24, 24, "light_spot_obj.bmp", {}, "light_spot_obj_mask.bmp", {} },
	{ 29, 24, 24, "camera.bmp", {}, "", {} },
	{ 30, 24, 24, "camera_disabled.bmp", {}, "", {} },
	{ 31, 24, 24, "place.bmp", {}, "", {} },
	{ 32, 24, 24, "place_disabled.bmp", {}, "", {} },
	{ 33, 24, 24, "test_pathfinding.bmp", {}, "test_pathfinding_mask.bmp", {} },
	{ 34, 24, 24, "test_pathfinding_disabled.bmp", {}, "test_pathfinding_disabled_mask.bmp", {} },
	{ 35, 24, 24, "view_mesh.bmp", {}, "view_mesh_mask.bmp", {} },
	{ 36, 24, 24, "view_mesh_disabled.bmp", {}, "view_mesh_disabled_mask.bmp", {} },
	{ 37, 24, 24, "view_mesh_wireframe.bmp", {}, "view_mesh_wireframe_mask.bmp", {} },
	{ 38, 24, 24, "view_mesh_wireframe_disabled.bmp", {}, "view_mesh_wireframe_disabled_mask.bmp", {} },
	{ 39, 24, 24, "view_pathfinding.bmp", {}, "view_pathfinding_mask.bmp", {} },
	{ 40, 24, 24, "view_pathfinding_disabled.bmp", {}, "view_pathfinding_disabled_mask.bmp", {} },
	{ 41, 24, 24, "view_pathfinding_wireframe.bmp", {}, "view_pathfinding_wireframe_mask.bmp", {} },
	{ 42, 24, 24, "view_pathfinding_wireframe_disabled.bmp", {}, "view_pathfinding_wireframe_disabled_mask.bmp", {} },
	{ 43, 24, 24, "view_normal.bmp", {}, "view_normal_mask.bmp", {} },
	{ 44, 24, 24, "view_normal_disabled.bmp", {}, "view_normal_disabled_mask.bmp", {} },
	{ 45, 24, 24, "view_shadow.bmp", {}, "", {} },
	{ 46, 24, 24, "view_shadow_disabled.bmp", {}, "", {} },
	{ 47, 24, 24, "co_normal.bmp", {}, "", {} },
	{ 48, 24, 24, "co_procedural.bmp", {}, "", {} },
	{ 49, 24, 24, "save.bmp", {}, "", {} },
	{ 50, 24, 24, "save_disabled.bmp", {}, "", {} },
	{ 51, 24, 24, "saveall.bmp", {}, "", {} },
	{ 52, 24, 24, "saveall_disabled.bmp", {}, "", {} },
	{ 53, 24, 24, "verify.bmp", {}, "", {} },
	{ 54, 24, 24, "verify_disabled.bmp", {}, "", {} },
	{ 55, 24, 24, "save.bmp", {}, "", {} },
	{ 56, 24, 24, "save_disabled.bmp", {}, "", {} },
	{ 57, 24, 24, "saveall.bmp", {}, "", {} },
	{ 58, 24, 24, "saveall_disabled.bmp", {}, "", {} },
	{ 59, 24, 24, "verify.bmp", {}, "", {} },
	{ 60, 24, 24, "verify_disabled.bmp", {}, "", {} },
	{ 61, 24, 24, "run.bmp", {}, "", {} },
	{ 62, 24, 24, "run_disabled.bmp", {}, "", {} },
};

// The image of a Windows bitmap file in the folder; invalid when the name is empty or the file
// does not read.
wxImage ReadImage( const VString &folder, const char *file ) {
	// An entry without a file name ends here, before any disk access. Entry 0 takes this way for
	// both its picture and its mask.
	if ( file == nullptr || file[0] == '\0' ) {
		return wxImage();
	}
	const VStringBuffer path = JoinPath( VStringBuffer().Append( folder ), VStringBuffer().AppendAscii( file ) );
	wxImage image;
	// The type is given, not detected, so a file in another image format fails to load even when
	// its name ends in .bmp.
	if ( !image.LoadFile( ToWxString( VString::FromBuffer( path ) ), wxBITMAP_TYPE_BMP ) ) {
		return wxImage();
	}
	return image;
}

} // namespace

// Picture and mask are settled independently, so one can come from disk while the other is
// replaced. Entry 29, for example, names a picture but no mask. After the call both bitmaps have
// been assigned anew, whatever they held before.
void EditorBitmap::Load( const VString &folder ) {
	// A missing file is an expected case here; the toolkit's own error lines would only repeat it.
	wxLogNull quiet;
	const wxImage picture = ReadImage( folder, file );
	if ( picture.IsOk() ) {
		// A picture that loads keeps its own pixel size; width and height are used only for the
		// replacements.
		bitmap = wxBitmap( picture );
	} else {
		bitmap = wxBitmap( width, height );
	}
	// Masks: white shows the picture. Anything not white hides it; a missing mask shows it all.
	const wxImage maskImage = ReadImage( folder, maskFile );
	if ( maskImage.IsOk() ) {
		// Only pure white survives the conversion: a pixel of 255,255,255 stays white, while
		// 254,255,255 already turns black and hides its part of the picture. The depth of 1 makes
		// the monochrome bitmap a mask needs.
		mask = wxBitmap( maskImage.ConvertToMono( 255, 255, 255 ), 1 );
	} else {
		// The false skips clearing the new pixels to black, which is harmless because the next
		// call fills the whole rectangle.
		wxImage all( width, height, false );
		all.SetRGB( wxRect( 0, 0, width, height ), 255, 255, 255 );
		mask = wxBitmap( all, 1 );
	}
}

void EditorBitmap::Clear() {
	// Toolkit bitmaps share their data by reference count, so this gives up only the table's
	// share: a copy taken earlier elsewhere keeps its image.
	bitmap = wxBitmap();
	mask = wxBitmap();
}

EditorBitmap &GetEditorBitmapEntry( int32_t id ) {
	// Entries are matched by their stored id, not by position, so the order of the table does not
	// matter to callers.
	for ( EditorBitmap &entry : editorBitmaps ) {
		if ( entry.id == id ) {
			return entry;
		}
	}
	// An unknown id, such as -1 or 63, gets entry 0, so callers always receive a usable reference
	// and no error. After a load that entry is a blank 24 by 24 picture. The reference is
	// writable, so a change made through it for an unknown id alters entry 0 for everyone.
	return editorBitmaps[0];
}

// The reference points into the table and stays valid, but what it shows changes with the next
// load or clear. Copy the bitmap to keep the present picture.
const wxBitmap &GetEditorBitmap( int32_t id ) {
	return GetEditorBitmapEntry( id ).bitmap;
}

// Only builds the path. Whether the folder exists is not checked; with a wrong directory each file
// fails to read and the entries get their replacements.
VString GetEditorBitmapFolder( const VString &appDirectory ) {
	return VString::FromBuffer( JoinPath( VStringBuffer().Append( appDirectory ), VStringBuffer().AppendAscii( "/bin/UI/Editor/" ) ) );
}

// May be called again with another folder, since each entry is overwritten. Entries are read
// separately even when they name the same file: save.bmp is read once for entry 49 and again for
// entry 55.
void LoadEditorBitmaps( const VString &folder ) {
	for ( EditorBitmap &entry : editorBitmaps ) {
		entry.Load( folder );
	}
}

// The table has static storage and outlives the toolkit's application object, while bitmaps should
// be released before the toolkit shuts down.
void ClearEditorBitmaps() {
	for ( EditorBitmap &entry : editorBitmaps ) {
		entry.Clear();
	}
}

} // namespace VGE
