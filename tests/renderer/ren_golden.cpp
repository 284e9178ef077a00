// Written apart from the Direct3D headers: libpng and epoxy name nothing they name, but the
// fewer headers meet, the better.
#include "ren_golden.h"

#include <epoxy/gl.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace VGE::RenderContextTest {

namespace {

std::string GoldenPath( const std::string &name ) {
	return std::string( VELMOR_GOLDEN_DIR ) + "/" + name + ".png";
}

// The GL version of the current context (the layer's, on the thread that drew), or "unknown".
std::string GlVersion() {
	// glGetString returns null when no context is current, and a std::string must not be built
	// from null.
	const GLubyte *text = glGetString( GL_VERSION );
	return text != nullptr ? reinterpret_cast<const char *>( text ) : "unknown";
}

// A file that cannot be opened leaves the line empty, so the failure text of MatchesGolden then
// reports a version difference with an empty recorded name.
std::string RecordedVersion() {
	std::ifstream in( std::string( VELMOR_GOLDEN_DIR ) + "/mesa-version.txt" );
	std::string line;
	std::getline( in, line );
	return line;
}

} // namespace

// Only the exact value "1" switches to writing; "0", "true" or an empty value still compare.
bool UpdatingGoldens() {
	const char *value = getenv( "VELMOR_UPDATE_GOLDEN" );
	return value != nullptr && std::strcmp( value, "1" ) == 0;
}

::testing::AssertionResult MatchesGolden( const std::string &name, const std::vector<uint8_t> &pixels, uint32_t width, uint32_t height,
	int tolerance, size_t budget, bool colourOnly ) {
	// Widening before the multiplication keeps the product from wrapping at 32 bits. The PNG
	// writer and the comparison loop both index the buffer on the strength of this check.
	if ( pixels.size() != size_t( width ) * height * 4 ) {
		return ::testing::AssertionFailure() << name << ": " << pixels.size() << " bytes for " << width << " x " << height;
	}
	const std::string path = GoldenPath( name );
	// a colour-only comparison checks another drawing of a picture written just before: it
	// writes nothing, or the last drawing of a scene would replace its reference
	if ( UpdatingGoldens() && !colourOnly ) {
		png_image image;
		// libpng's simplified API needs the structure zeroed, its opaque pointer included, and the
		// version set before the first call.
		std::memset( &image, 0, sizeof( image ) );
		image.version = PNG_IMAGE_VERSION;
		image.width = width;
		image.height = height;
		image.format = PNG_FORMAT_RGBA;
		// The row stride counts components, here one byte each: a 640 pixel row is 2560. A
		// positive stride means the top row comes first.
		if ( !png_image_write_to_file( &image, path.c_str(), 0, pixels.data(), int( width * 4 ), nullptr ) ) {
			return ::testing::AssertionFailure() << "cannot write " << path;
		}
		std::ofstream( std::string( VELMOR_GOLDEN_DIR ) + "/mesa-version.txt" ) << GlVersion() << "\n";
		return ::testing::AssertionSuccess() << "written " << path;
	}
	png_image image;
	std::memset( &image, 0, sizeof( image ) );
	image.version = PNG_IMAGE_VERSION;
	if ( !png_image_begin_read_from_file( &image, path.c_str() ) ) {
		return ::testing::AssertionFailure() << "no reference picture " << path << " (VELMOR_UPDATE_GOLDEN=1 writes it)";
	}
	// Reading the header fills in the file's own format, so RGBA is asked for afterwards, and
	// before PNG_IMAGE_SIZE, which depends on it.
	image.format = PNG_FORMAT_RGBA;
	std::vector<uint8_t> expected( PNG_IMAGE_SIZE( image ) );
	// The size is compared first, so a picture of another size is never decoded; png_image_free
	// then drops the read state that only a finished read would release.
	if ( image.width != width || image.height != height || !png_image_finish_read( &image, nullptr, expected.data(), 0, nullptr ) ) {
		png_image_free( &image );
		return ::testing::AssertionFailure() << path << " is " << image.width << " x " << image.height << ", not " << width << " x "
											 << height;
	}
	size_t off = 0, worst = 0, first = size_t( -1 );
	for ( size_t pixel = 0; pixel < size_t( width ) * height; ++pixel ) {
		int largest = 0;
		for ( int channel = 0; channel < ( colourOnly ? 3 : 4 ); ++channel ) {
			// A pixel counts once, by its worst channel: with tolerance 6, channel differences of
			// 8, 0 and 7 give 8 and one pixel off.
			largest = std::max( largest, std::abs( int( pixels[pixel * 4 + channel] ) - int( expected[pixel * 4 + channel] ) ) );
		}
		if ( largest > tolerance ) {
			off += 1;
			first = std::min( first, pixel );
		}
		worst = std::max( worst, size_t( largest ) );
	}
	// The budget is inclusive: with 12 allowed, 12 pixels off pass and 13 fail.
	if ( off <= budget ) {
		return ::testing::AssertionSuccess();
	}
	std::ostringstream where;
	// The row-major index splits into column and row: pixel 1290 of a 640 wide picture is at 10,2.
	if ( first != size_t( -1 ) ) {
		where << "; first at " << first % width << "," << first / width << ": drawn (" << int( pixels[first * 4] ) << ", "
			  << int( pixels[first * 4 + 1] ) << ", " << int( pixels[first * 4 + 2] ) << ", " << int( pixels[first * 4 + 3] )
			  << "), reference (" << int( expected[first * 4] ) << ", " << int( expected[first * 4 + 1] ) << ", "
			  << int( expected[first * 4 + 2] ) << ", " << int( expected[first * 4 + 3] ) << ")";
	}
	const std::string recorded = RecordedVersion();
	const std::string current = GlVersion();
	return ::testing::AssertionFailure() << name << ": " << off << " pixels off by more than " << tolerance << " (worst " << worst << ")"
										 << where.str()
										 << ( recorded != current ? "; the references were drawn with " + recorded + ", this is " + current
																  : "" );
}

} // namespace VGE::RenderContextTest
