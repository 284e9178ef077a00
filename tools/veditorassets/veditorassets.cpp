// Draws the editor's bitmaps and the program icon: simple, distinct pictograms, so that every
// tool-bar button, tree item kind and log level is told apart at a glance.
//
//     veditorassets <root>
//
// writes <root>/bin/UI/Editor/<name>.bmp (24-bit Windows bitmaps, 16 by 16 for the log levels,
// 24 by 24 otherwise; masks white where the picture shows, black elsewhere) and
// <root>/bin/Velmor.ico (32 by 32, 32-bit with alpha). Every file is written as the engine saves
// its own, so a failed run leaves no half-written file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/vtoolswitches.h"
#include "vcore/files/vdatablockobj.h"

namespace {

namespace fs = std::filesystem;

// clang-format off
struct Rgb {
	uint8_t					r, g, b;
};

// A square picture, row 0 at the top.
struct Picture {
	int						size;
	std::vector<Rgb>		pixels;
	std::vector<bool>		shown;      // the mask: true where the picture shows

	// clang-format on
	explicit Picture( int size ) : size( size ), pixels( size * size, Rgb{ 255, 255, 255 } ), shown( size * size, false ) {}
	void Set( int x, int y, Rgb colour ) {
		if ( x >= 0 && y >= 0 && x < size && y < size ) {
			pixels[y * size + x] = colour;
			shown[y * size + x] = true;
		}
	}
};

enum class Shape {
	Disc,
	Square,
	Triangle,
	Diamond,
	Cross,
	Ring,
	Bars,
	Folder,
	Camera,
	Arrow,
	Grid
};

// clang-format off
struct Pictogram {
	const char *			name;
	int						size;
	Shape					shape;
	Rgb						fill;
	Rgb						mark;       // second colour: outline and inner detail
	bool					masked;     // a "_mask" file goes with it
	const char *			maskName;   // when the mask's name is not <name>_mask.bmp
};
// clang-format on

// Pixels inside a shape centred in a square of the given size.
bool Inside( Shape shape, int x, int y, int size ) {
	const float c = ( size - 1 ) * 0.5f;
	const float dx = x - c;
	const float dy = y - c;
	const float r = size * 0.5f - 1.0f;
	switch ( shape ) {
	case Shape::Disc:
		return dx * dx + dy * dy <= r * r;
	case Shape::Square:
		return std::fabs( dx ) <= r * 0.8f && std::fabs( dy ) <= r * 0.8f;
	case Shape::Triangle:
		return dy <= r * 0.85f && dy >= -r && std::fabs( dx ) <= ( dy + r ) * 0.55f;
	case Shape::Diamond:
		return std::fabs( dx ) + std::fabs( dy ) <= r;
	case Shape::Cross:
		return ( std::fabs( dx ) <= r * 0.3f || std::fabs( dy ) <= r * 0.3f ) && std::fabs( dx ) <= r && std::fabs( dy ) <= r;
	case Shape::Ring: {
		const float d = std::sqrt( dx * dx + dy * dy );
		return d <= r && d >= r * 0.5f;
	}
	case Shape::Bars:
		return std::fabs( dy ) <= r * 0.9f && static_cast<int>( std::fabs( dx + r ) / ( r * 0.5f ) ) % 2 == 0 && std::fabs( dx ) <= r;
	case Shape::Folder:
		return dy >= -r * 0.6f && dy <= r * 0.7f && std::fabs( dx ) <= r * 0.9f && !( dy < -r * 0.35f && dx > 0.0f );
	case Shape::Camera:
		return ( std::fabs( dx + r * 0.2f ) <= r * 0.6f && std::fabs( dy ) <= r * 0.5f ) ||
			   ( dx > r * 0.4f && std::fabs( dy ) <= ( dx - r * 0.3f ) );
	case Shape::Arrow:
		return ( std::fabs( dy ) <= r * 0.25f && dx <= r * 0.2f && dx >= -r ) ||
			   ( dx > r * 0.2f - 1.0f && std::fabs( dy ) <= r - ( dx - r * 0.2f ) * 1.2f && dx <= r );
	case Shape::Grid:
		return std::fabs( dx ) <= r && std::fabs( dy ) <= r && ( ( x % 6 ) < 2 || ( y % 6 ) < 2 );
	}
	return false;
}

// The shape in its fill colour, with a one-pixel border of the mark colour and a small mark in
// the middle; disabled forms are drawn in greys by the caller.
Picture Draw( const Pictogram &p ) {
	Picture picture( p.size );
	for ( int y = 0; y < p.size; ++y ) {
		for ( int x = 0; x < p.size; ++x ) {
			if ( !Inside( p.shape, x, y, p.size ) ) {
				continue;
			}
			const bool edge = !Inside( p.shape, x - 1, y, p.size ) || !Inside( p.shape, x + 1, y, p.size ) ||
							  !Inside( p.shape, x, y - 1, p.size ) || !Inside( p.shape, x, y + 1, p.size );
			picture.Set( x, y, edge ? p.mark : p.fill );
		}
	}
	return picture;
}

Rgb Grey( Rgb colour ) {
	const uint8_t level = static_cast<uint8_t>( 96 + ( colour.r * 30 + colour.g * 59 + colour.b * 11 ) / 100 / 3 );
	return Rgb{ level, level, level };
}

void Put16( std::string &out, uint32_t value ) {
	out.push_back( static_cast<char>( value & 0xFF ) );
	out.push_back( static_cast<char>( ( value >> 8 ) & 0xFF ) );
}

void Put32( std::string &out, uint32_t value ) {
	Put16( out, value & 0xFFFF );
	Put16( out, value >> 16 );
}

// The 40-byte header of a device-independent bitmap.
void PutInfoHeader( std::string &out, int width, int height, int bits, uint32_t imageBytes ) {
	Put32( out, 40 );
	Put32( out, static_cast<uint32_t>( width ) );
	Put32( out, static_cast<uint32_t>( height ) );
	Put16( out, 1 );
	Put16( out, static_cast<uint32_t>( bits ) );
	Put32( out, 0 );
	Put32( out, imageBytes );
	Put32( out, 2835 );
	Put32( out, 2835 );
	Put32( out, 0 );
	Put32( out, 0 );
}

// 24-bit, bottom-up rows padded to four bytes.
std::string EncodeBmp( const Picture &picture, bool maskOnly ) {
	const int stride = ( picture.size * 3 + 3 ) & ~3;
	const uint32_t imageBytes = static_cast<uint32_t>( stride * picture.size );
	std::string out = "BM";
	Put32( out, 14 + 40 + imageBytes );
	Put32( out, 0 );
	Put32( out, 14 + 40 );
	PutInfoHeader( out, picture.size, picture.size, 24, imageBytes );
	for ( int y = picture.size - 1; y >= 0; --y ) {
		std::string row;
		for ( int x = 0; x < picture.size; ++x ) {
			const bool shown = picture.shown[y * picture.size + x];
			const Rgb c = maskOnly ? ( shown ? Rgb{ 255, 255, 255 } : Rgb{ 0, 0, 0 } ) : picture.pixels[y * picture.size + x];
			row.push_back( static_cast<char>( c.b ) );
			row.push_back( static_cast<char>( c.g ) );
			row.push_back( static_cast<char>( c.r ) );
		}
		row.resize( static_cast<size_t>( stride ), '\0' );
		out += row;
	}
	return out;
}

// One 32-bit image with alpha and its AND mask, in an icon directory.
std::string EncodeIco( const Picture &picture ) {
	const int size = picture.size;
	const int maskStride = ( ( size + 31 ) / 32 ) * 4;
	std::string dib;
	PutInfoHeader( dib, size, size * 2, 32, static_cast<uint32_t>( size * size * 4 + maskStride * size ) );
	for ( int y = size - 1; y >= 0; --y ) {
		for ( int x = 0; x < size; ++x ) {
			const Rgb c = picture.pixels[y * size + x];
			const bool shown = picture.shown[y * size + x];
			dib.push_back( static_cast<char>( c.b ) );
			dib.push_back( static_cast<char>( c.g ) );
			dib.push_back( static_cast<char>( c.r ) );
			dib.push_back( static_cast<char>( shown ? 255 : 0 ) );
		}
	}
	for ( int y = size - 1; y >= 0; --y ) {
		std::string row( static_cast<size_t>( maskStride ), '\0' );
		for ( int x = 0; x < size; ++x ) {
			if ( !picture.shown[y * size + x] ) {
				row[static_cast<size_t>( x / 8 )] = static_cast<char>( row[static_cast<size_t>( x / 8 )] | ( 0x80 >> ( x % 8 ) ) );
			}
		}
		dib += row;
	}
	std::string out;
	Put16( out, 0 );
	Put16( out, 1 );
	Put16( out, 1 );
	out.push_back( static_cast<char>( size ) );
	out.push_back( static_cast<char>( size ) );
	out.push_back( 0 );
	out.push_back( 0 );
	Put16( out, 1 );
	Put16( out, 32 );
	Put32( out, static_cast<uint32_t>( dib.size() ) );
	Put32( out, 6 + 16 );
	return out + dib;
}

// Written as every save is (OpenFileForSave): into a new file of a name of its own beside the
// target, renamed over it once whole, so a reader sees the old bitmap or the whole new one, and
// whatever stands at "<file>.tmp" is left alone.
bool WriteFile( const fs::path &path, const std::string &bytes ) {
	const VGE::VString target = VGE::VString::FromUtf8( path.c_str() );
	const VGE::VStrongRef<VGE::VFile> file = VGE::OpenFileForSave( target );
	if ( !file.IsValid() || !VGE::CommitSaveFile( file, file->Write( bytes.data(), bytes.size() ) == bytes.size() ) ) {
		fprintf( stderr, "veditorassets: cannot write %s%s\n", path.c_str(), VGE::TakeSaveFailureClause( target ).ToUtf8().Get() );
		return false;
	}
	return true;
}

constexpr Rgb kDark{ 32, 32, 32 };

// The pictures with a disabled form get "_disabled" files of their own, in greys.
// clang-format off
const Pictogram				kPictograms[] = {
	{ "general", 16, Shape::Disc, { 0, 160, 0 }, kDark, false, nullptr },
	{ "info", 16, Shape::Disc, { 0, 90, 230 }, kDark, false, nullptr },
	{ "warning", 16, Shape::Triangle, { 250, 190, 0 }, kDark, false, nullptr },
	{ "error", 16, Shape::Disc, { 220, 0, 0 }, kDark, false, nullptr },
	{ "tree_root", 24, Shape::Grid, { 90, 90, 90 }, kDark, true, nullptr },
	{ "world_map", 24, Shape::Disc, { 40, 140, 60 }, { 20, 60, 160 }, true, nullptr },
	{ "tree_folder", 24, Shape::Folder, { 230, 200, 90 }, kDark, true, nullptr },
	{ "pack_obj", 24, Shape::Square, { 150, 110, 60 }, kDark, true, nullptr },
	{ "script_obj", 24, Shape::Bars, { 60, 60, 200 }, kDark, true, "swcript_obj_mask" },
	{ "material_obj", 24, Shape::Disc, { 200, 80, 160 }, kDark, true, nullptr },
	{ "shader_obj", 24, Shape::Diamond, { 120, 60, 200 }, kDark, true, nullptr },
	{ "complex_obj", 24, Shape::Cross, { 0, 150, 150 }, kDark, true, nullptr },
	{ "texture_obj", 24, Shape::Grid, { 200, 120, 40 }, kDark, true, nullptr },
	{ "basic_obj", 24, Shape::Square, { 160, 160, 160 }, kDark, true, nullptr },
	{ "transform_obj", 24, Shape::Arrow, { 80, 160, 220 }, kDark, true, nullptr },
	{ "bone_obj", 24, Shape::Bars, { 230, 230, 200 }, kDark, true, nullptr },
	{ "geometry_obj", 24, Shape::Triangle, { 60, 180, 60 }, kDark, true, nullptr },
	{ "pathfinding_mesh_obj", 24, Shape::Grid, { 40, 200, 120 }, kDark, true, nullptr },
	{ "particle_mesh_obj", 24, Shape::Ring, { 240, 120, 200 }, kDark, true, nullptr },
	{ "layer_obj", 24, Shape::Bars, { 100, 130, 170 }, kDark, true, nullptr },
	{ "ref_obj", 24, Shape::Diamond, { 60, 200, 200 }, kDark, true, nullptr },
	{ "camera_obj", 24, Shape::Camera, { 70, 70, 90 }, kDark, true, nullptr },
	{ "light_obj", 24, Shape::Disc, { 255, 240, 120 }, kDark, true, nullptr },
	{ "light_ambient_obj", 24, Shape::Ring, { 255, 220, 150 }, kDark, true, nullptr },
	{ "light_directional_obj", 24, Shape::Arrow, { 255, 230, 60 }, kDark, true, nullptr },
	{ "light_omni_obj", 24, Shape::Cross, { 255, 200, 40 }, kDark, true, nullptr },
	{ "light_spot_obj", 24, Shape::Triangle, { 255, 170, 40 }, kDark, true, nullptr },
	{ "camera", 24, Shape::Camera, { 60, 110, 200 }, kDark, false, nullptr },
	{ "place", 24, Shape::Arrow, { 60, 170, 80 }, kDark, false, nullptr },
	{ "test_pathfinding", 24, Shape::Diamond, { 220, 120, 40 }, kDark, true, nullptr },
	{ "view_mesh", 24, Shape::Triangle, { 100, 160, 230 }, kDark, true, nullptr },
	{ "view_mesh_wireframe", 24, Shape::Ring, { 100, 160, 230 }, kDark, true, nullptr },
	{ "view_pathfinding", 24, Shape::Square, { 60, 200, 120 }, kDark, true, nullptr },
	{ "view_pathfinding_wireframe", 24, Shape::Grid, { 60, 200, 120 }, kDark, true, nullptr },
	{ "view_normal", 24, Shape::Arrow, { 200, 60, 200 }, kDark, true, nullptr },
	{ "view_shadow", 24, Shape::Disc, { 70, 70, 70 }, { 200, 200, 200 }, false, nullptr },
	{ "co_normal", 24, Shape::Square, { 0, 150, 150 }, kDark, false, nullptr },
	{ "co_procedural", 24, Shape::Cross, { 150, 0, 150 }, kDark, false, nullptr },
	{ "save", 24, Shape::Square, { 40, 80, 200 }, kDark, false, nullptr },
	{ "saveall", 24, Shape::Bars, { 40, 80, 200 }, kDark, false, nullptr },
	{ "verify", 24, Shape::Diamond, { 40, 180, 40 }, kDark, false, nullptr },
	{ "run", 24, Shape::Arrow, { 40, 180, 40 }, kDark, false, nullptr },
};

// Names whose disabled forms the editor loads.
const char *const			kDisabled[] = {
	"camera", "place", "test_pathfinding", "view_mesh", "view_mesh_wireframe", "view_pathfinding", "view_pathfinding_wireframe",
	"view_normal", "view_shadow", "save", "saveall", "verify", "run",
};
// clang-format on

bool HasDisabledForm( const std::string &name ) {
	for ( const char *disabled : kDisabled ) {
		if ( name == disabled ) {
			return true;
		}
	}
	return false;
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: veditorassets <root>\nWrites the editor's bitmaps and icon below root.\n";
	if ( const int status = VGE::Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	if ( argc != 2 ) {
		fputs( usage, stderr );
		return 2;
	}
	const fs::path root( argv[1] );
	const fs::path folder = root / "bin" / "UI" / "Editor";
	std::error_code error;
	fs::create_directories( folder, error );
	if ( error ) {
		fprintf( stderr, "veditorassets: cannot make %s\n", folder.c_str() );
		return 1;
	}
	bool ok = true;
	for ( const Pictogram &p : kPictograms ) {
		const Picture picture = Draw( p );
		const std::string name( p.name );
		ok = WriteFile( folder / ( name + ".bmp" ), EncodeBmp( picture, false ) ) && ok;
		if ( p.masked ) {
			const std::string maskName = p.maskName != nullptr ? std::string( p.maskName ) : name + "_mask";
			ok = WriteFile( folder / ( maskName + ".bmp" ), EncodeBmp( picture, true ) ) && ok;
		}
		if ( HasDisabledForm( name ) ) {
			Pictogram grey = p;
			grey.fill = Grey( p.fill );
			grey.mark = Rgb{ 128, 128, 128 };
			const Picture disabled = Draw( grey );
			ok = WriteFile( folder / ( name + "_disabled.bmp" ), EncodeBmp( disabled, false ) ) && ok;
			if ( p.masked ) {
				ok = WriteFile( folder / ( name + "_disabled_mask.bmp" ), EncodeBmp( disabled, true ) ) && ok;
			}
		}
	}
	// The program icon: a blue diamond with a light ring.
	Picture icon = Draw( Pictogram{ "Velmor", 32, Shape::Diamond, { 40, 90, 200 }, { 230, 230, 250 }, true, nullptr } );
	ok = WriteFile( root / "bin" / "Velmor.ico", EncodeIco( icon ) ) && ok;
	return ok ? 0 : 1;
}
