#pragma once
// The GUI toolkit's image handlers for TGA, Radiance HDR and DDS, decoding through the engine's
// own readers. The application adds them before the toolkit's handlers, so any load of such a
// file, by type or by content, comes here first. Saving stays unsupported.
#include <wx/image.h>

#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// Our bitmap types lie above the toolkit's own, so its TGA handler stays registered beside ours.
// clang-format off
constexpr wxBitmapType		kBitmapTypeTGA = static_cast<wxBitmapType>( 33 );
constexpr wxBitmapType		kBitmapTypeHDR = static_cast<wxBitmapType>( 34 );
constexpr wxBitmapType		kBitmapTypeDDS = static_cast<wxBitmapType>( 35 );

// Turns an engine image into a 24-bit toolkit image: rows upside down (engine row 0 is the
// bottom one), at most the first three components, alpha dropped. 8-bit components copy;
// float components are tone-mapped v * 255 / (v + 1) (NaN and negatives 0, infinity 255).
// Other component types write nothing: the image is made cleared, so unwritten pixels are
// black. False when the toolkit image cannot be made or the pixels are short.
bool						ConvertToWxImage( const VImage &source, wxImage &target );

// Puts the three handlers (TGA, HDR, DDS, in that order) ahead of every handler registered so
// far, unless they are registered already.
void						AddEngineImageHandlers();

class VEngineImageHandler : public wxImageHandler {
public:
	using Loader = bool ( * )( const VStrongRef<VFile> &file, VImage *image );
	using Prober = bool ( * )( const VStrongRef<VFile> &file );

	bool					LoadFile( wxImage *image, wxInputStream &stream, bool verbose = true, int index = -1 ) override;

protected:
							VEngineImageHandler( const char *name, const char *extension, wxBitmapType type,
												 const char *mime, Loader load, Prober probe, const char16_t *failure );
	bool					DoCanRead( wxInputStream &stream ) override;

private:
	Loader					load;
	Prober					probe;
	const char16_t *		failure;
};

class VTGAHandler : public VEngineImageHandler {
public:
							VTGAHandler();
};

class VHDRHandler : public VEngineImageHandler {
public:
							VHDRHandler();
};

class VDDSHandler : public VEngineImageHandler {
public:
							VDDSHandler();
};
// clang-format on

} // namespace VGE
