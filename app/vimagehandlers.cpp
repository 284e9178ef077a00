/*
 * Bridges the toolkit's image loading to the engine's decoders. A shared base class wraps the
 * incoming stream in a VInputStream, runs the reader or probe it was constructed with, and then
 * seeks back to where the stream stood. The derived classes supply only those functions and the
 * registration data. A decoded picture goes through ConvertToWxImage, which checks the dimensions
 * before it allocates and the pixel bytes before it copies, then fills the toolkit's picture row
 * by row.
 */
#include "app/vimagehandlers.h"

#include <cmath>
#include <cstring>

#include "app/vinputstream.h"
#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vitga.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// Computed in single precision as the readers' floats are; the bounds make NaN, negatives and
// infinity land inside a byte.
uint8_t ToneMap( float value ) {
	// Written as a negated test because every comparison with NaN is false, so NaN takes this
	// branch too.
	if ( !( value > 0.0f ) ) {
		return 0;
	}
	if ( std::isinf( value ) ) {
		return 255;
	}
	const float mapped = value * 255.0f / ( value + 1.0f );
	// A very large finite value can overflow in the product or round up to 255, so the cast below
	// only sees numbers under 255. For example, 1.0 maps to 127.5 and is stored as 127.
	if ( !( mapped < 255.0f ) ) {
		return 255;
	}
	return static_cast<uint8_t>( static_cast<int32_t>( mapped ) );
}

} // namespace

bool ConvertToWxImage( const VImage &source, wxImage &target ) {
	const uint32_t width = source.GetWidth();
	const uint32_t height = source.GetHeight();
	// The toolkit takes its dimensions as int, so anything above the largest int is refused before
	// the casts below.
	if ( width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu ) {
		return false;
	}
	// The toolkit's picture is held beside the decoded one: within the limit of every reader.
	if ( VImage::ComputePictureSize( width, height, VImageType::UByte ) > VImage::kMaxPictureBytes ) {
		VLOG( 3, "Image of %u x %u is larger than a picture may be!", width, height );
		return false;
	}
	const uint32_t type = source.GetComponentType();
	const uint32_t channels = source.GetChannels();
	const bool converted = type == VImageType::UByte || type == VImageType::Float;
	// Cleared only where some bytes stay unwritten: fewer than three components, or none at all.
	const bool writesEveryByte = converted && channels >= 3;
	if ( !target.Create( static_cast<int>( width ), static_cast<int>( height ), !writesEveryByte ) ) {
		return false;
	}
	// An unconverted component type still counts as success: the caller gets a black picture of
	// the right size.
	if ( !converted ) {
		return true;
	}
	// With one or two channels only the first bytes of each pixel are written; the rest keep the
	// zero from the cleared picture, so a single channel shows as red.
	const uint32_t copied = channels < 3 ? channels : 3;
	const uint64_t componentBytes = type == VImageType::Float ? 4 : 1;
	const uint64_t rowBytes = uint64_t( width ) * channels * componentBytes;
	const uint8_t *pixels = source.GetPixels().Get();
	// The target already exists here, so it is destroyed before the failure is returned and no
	// half-made picture reaches the caller.
	if ( channels == 0 || pixels == nullptr || source.GetPixelBytes() < rowBytes * height ) {
		VLOG( 3, "Image of %u x %u with %u channels holds too few pixel bytes!", width, height, channels );
		target.Destroy();
		return false;
	}
	unsigned char *out = target.GetData();
	for ( uint32_t y = 0; y < height; ++y ) {
		const uint8_t *row = pixels + uint64_t( y ) * rowBytes;
		// With a height of 4, source row 0 lands in output row 3 and source row 3 in output row 0.
		unsigned char *outRow = out + uint64_t( height - 1 - y ) * width * 3;
		if ( type == VImageType::UByte && channels == 3 ) {
			memcpy( outRow, row, size_t( width ) * 3 );
		} else if ( type == VImageType::UByte ) {
			for ( uint32_t x = 0; x < width; ++x ) {
				for ( uint32_t k = 0; k < copied; ++k ) {
					// The two strides differ: with four channels, pixel 2 is read from bytes 8 to
					// 10 and written to bytes 6 to 8.
					outRow[x * 3 + k] = row[uint64_t( x ) * channels + k];
				}
			}
		} else {
			for ( uint32_t x = 0; x < width; ++x ) {
				for ( uint32_t k = 0; k < copied; ++k ) {
					float value;
					// Copied out bytewise because the pixel buffer is addressed as bytes, and
					// reading it through a float pointer would assume an alignment.
					memcpy( &value, row + ( uint64_t( x ) * channels + k ) * 4, sizeof( value ) );
					outRow[x * 3 + k] = ToneMap( value );
				}
			}
		}
	}
	return true;
}

// Inserted at the head of the list, last first, so that they come before the toolkit's own
// handlers (its BMP handler is there from the start) in the order TGA, HDR, DDS.
void AddEngineImageHandlers() {
	// The lookup goes by bitmap type, so a second call inserts nothing. The toolkit's list owns
	// the inserted handlers and deletes them at its cleanup.
	if ( wxImage::FindHandler( kBitmapTypeDDS ) == nullptr ) {
		wxImage::InsertHandler( new VDDSHandler() );
	}
	if ( wxImage::FindHandler( kBitmapTypeHDR ) == nullptr ) {
		wxImage::InsertHandler( new VHDRHandler() );
	}
	if ( wxImage::FindHandler( kBitmapTypeTGA ) == nullptr ) {
		wxImage::InsertHandler( new VTGAHandler() );
	}
}

// The failure text is kept as a pointer, so it must outlive the handler; string literals do.
VEngineImageHandler::VEngineImageHandler(
	const char *name, const char *extension, wxBitmapType type, const char *mime, Loader load, Prober probe, const char16_t *failure )
	: load( load ), probe( probe ), failure( failure ) {
	m_name = name;
	m_extension = extension;
	m_altExtensions.Add( extension );
	m_type = type;
	m_mime = mime;
}

bool VEngineImageHandler::LoadFile( wxImage *image, wxInputStream &stream, bool, int ) {
	VImage decoded;
	VInputStream *input = new VInputStream();
	VStrongRef<VFile> file( input );
	if ( !input->Attach( stream ) ) {
		return false;
	}
	// The picture need not begin at offset 0 of the stream, so the position is remembered rather
	// than assumed.
	const uint64_t start = file->Tell();
	if ( !load( file, &decoded ) ) {
		VLOG( 3, "%s", VString( failure ) );
		file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
		return false;
	}
	file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
	// A null image is noticed only after decoding, so the stream has been read and put back by
	// then.
	if ( image == nullptr ) {
		return false;
	}
	return ConvertToWxImage( decoded, *image );
}

bool VEngineImageHandler::DoCanRead( wxInputStream &stream ) {
	if ( !stream.CanRead() ) {
		return false;
	}
	VInputStream *input = new VInputStream();
	VStrongRef<VFile> file( input );
	if ( !input->Attach( stream ) ) {
		return false;
	}
	const uint64_t start = file->Tell();
	const bool readable = probe( file );
	// Restored whatever the probe answered, so a later probe or the load itself starts from the
	// same bytes.
	file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
	return readable;
}

VTGAHandler::VTGAHandler()
	: VEngineImageHandler(
		  "Truevision TGA", "tga", kBitmapTypeTGA, "image/x-tga", VI_LoadTGA, VI_CanReadTGA, u"Failed to load TGA file!" ) {
}

VHDRHandler::VHDRHandler()
	: VEngineImageHandler(
		  "Radiance file", "hdr", kBitmapTypeHDR, "image/hdr", VI_LoadHDR, VI_CanReadHDR, u"Failed to load RADIANCE file!" ) {
}

VDDSHandler::VDDSHandler()
	: VEngineImageHandler(
		  "Direct Draw Surface", "dds", kBitmapTypeDDS, "image/dds", VI_LoadDDS, VI_CanReadDDS, u"Failed to load DDS file!" ) {
}

} // namespace VGE
