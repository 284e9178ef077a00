/*
 * Turns an image resource into a Direct3D 11 texture with a shader view, in two steps.
 * Pre-registration checks the image under its lock, picks the DXGI format and level count, and
 * copies the pixels into memory of its own, with a description and a subresource table that points
 * into the copy. Registration needs no image any more: it creates the texture from those three,
 * has the lower levels filled from level 0, makes the view and then drops the creation data. Each
 * new registration therefore needs a fresh pre-registration before it, or there is nothing to
 * create from.
 */
#include "ren_texture.h"

#include <cstring>
#include <new>

#include "engine/image/vidds.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/resource/vtextureobj.h"
#include "ren_deviceowner.h"
#include "vcore/locks/vmutex.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const TextureSource = "src\\ren_texture";

// Bits of the pixel format's flags word. Several may be set at once, and DX11_GetDXGIFormat
// settles which one counts.
constexpr uint32_t kFlagAlpha = 0x2;
constexpr uint32_t kFlagFourCC = 0x4;
constexpr uint32_t kFlagRGB = 0x40;
constexpr uint32_t kFlagLuminance = 0x20000;

// Offsets in the image's DDS format header: the pixel format record and the DX10 extension.
constexpr uint32_t kPixelFormatOffset = 72;
// The DDS header proper is 124 bytes without its magic number, so the extension follows directly;
// its first field is the DXGI format number.
constexpr uint32_t kExtensionOffset = 124;

// clang-format off
struct MaskRow {
	uint32_t				flag;
	uint32_t				bits;
	// Compared for exact equality, so an image whose channels are laid out in another order
	// matches no row.
	uint32_t				masks[4];      // red, green, blue, alpha
	// Lets images with an unused fourth channel through: 32 bits with masks 0xFF, 0xFF00, 0xFF0000
	// and alpha 0 still become R8G8B8A8_UNORM.
	bool					anyAlpha;      // alpha may also be 0
	DXGI_FORMAT				format;
};
// clang-format on

constexpr MaskRow kMaskRows[] = {
	{ kFlagRGB, 32, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, true, DXGI_FORMAT_R8G8B8A8_UNORM },
	{ kFlagRGB, 32, { 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000 }, false, DXGI_FORMAT_R10G10B10A2_UNORM },
	{ kFlagRGB, 32, { 0xFFFF, 0xFFFF0000, 0, 0 }, false, DXGI_FORMAT_R16G16_UNORM },
	{ kFlagRGB, 32, { 0xFFFFFFFF, 0, 0, 0 }, false, DXGI_FORMAT_R32_FLOAT },
	{ kFlagRGB, 16, { 0xF800, 0x7E0, 0x1F, 0 }, false, DXGI_FORMAT_B5G6R5_UNORM },
	{ kFlagRGB, 16, { 0x7C00, 0x3E0, 0x1F, 0x8000 }, true, DXGI_FORMAT_B5G5R5A1_UNORM },
	{ kFlagLuminance, 8, { 0xFF, 0, 0, 0 }, false, DXGI_FORMAT_R8_UNORM },
	{ kFlagLuminance, 16, { 0xFFFF, 0, 0, 0 }, false, DXGI_FORMAT_R16_UNORM },
	{ kFlagLuminance, 16, { 0xFF, 0, 0, 0xFF00 }, false, DXGI_FORMAT_R8G8_UNORM },
};

// clang-format off
struct FourCCRow {
	// Either four packed characters or a plain number, as in the last rows of the table: 113
	// selects R16G16B16A16_FLOAT.
	uint32_t				fourCC;
	DXGI_FORMAT				format;
};
// clang-format on

constexpr FourCCRow kFourCCRows[] = {
	{ VI_FourCC( 'D', 'X', 'T', '1' ), DXGI_FORMAT_BC1_UNORM },
	{ VI_FourCC( 'D', 'X', 'T', '3' ), DXGI_FORMAT_BC2_UNORM },
	{ VI_FourCC( 'D', 'X', 'T', '5' ), DXGI_FORMAT_BC3_UNORM },
	{ VI_FourCC( 'B', 'C', '4', 'U' ), DXGI_FORMAT_BC4_UNORM },
	{ VI_FourCC( 'B', 'C', '4', 'S' ), DXGI_FORMAT_BC4_SNORM },
	{ VI_FourCC( 'A', 'T', 'I', '2' ), DXGI_FORMAT_BC5_UNORM },
	{ VI_FourCC( 'B', 'C', '5', 'S' ), DXGI_FORMAT_BC5_SNORM },
	{ VI_FourCC( 'R', 'G', 'B', 'G' ), DXGI_FORMAT_R8G8_B8G8_UNORM },
	{ VI_FourCC( 'G', 'R', 'G', 'B' ), DXGI_FORMAT_G8R8_G8B8_UNORM },
	{ 36, DXGI_FORMAT_R16G16B16A16_UNORM },
	{ 110, DXGI_FORMAT_R16G16B16A16_SNORM },
	{ 111, DXGI_FORMAT_R16_FLOAT },
	{ 112, DXGI_FORMAT_R16G16_FLOAT },
	{ 113, DXGI_FORMAT_R16G16B16A16_FLOAT },
	{ 114, DXGI_FORMAT_R32_FLOAT },
	{ 115, DXGI_FORMAT_R32G32_FLOAT },
	{ 116, DXGI_FORMAT_R32G32B32A32_FLOAT },
};

// The upload format of an uncompressed image, by channel count and component type.
// clang-format off
struct UncompressedRow {
	// The image's own channel count, before three channels are widened to four. The only
	// three-channel row is for bytes, which is what lets the widening loop in Prepare assume one
	// byte per channel.
	uint32_t				channels;
	uint32_t				type;
	DXGI_FORMAT				format;
};
// clang-format on

constexpr UncompressedRow kUncompressedRows[] = {
	{ 4, VImageType::Float, DXGI_FORMAT_R32G32B32A32_FLOAT },
	{ 4, VImageType::Half, DXGI_FORMAT_R16G16B16A16_FLOAT },
	{ 4, VImageType::UShort, DXGI_FORMAT_R16G16B16A16_UNORM },
	{ 4, VImageType::SShort, DXGI_FORMAT_R16G16B16A16_SNORM },
	{ 4, VImageType::UByte, DXGI_FORMAT_R8G8B8A8_UNORM },
	{ 3, VImageType::UByte, DXGI_FORMAT_R8G8B8A8_UNORM },
	{ 2, VImageType::Float, DXGI_FORMAT_R32G32_FLOAT },
	{ 2, VImageType::Half, DXGI_FORMAT_R16G16_FLOAT },
	{ 1, VImageType::Float, DXGI_FORMAT_R32_FLOAT },
	{ 1, VImageType::Half, DXGI_FORMAT_R16_FLOAT },
	{ 1, VImageType::UByte, DXGI_FORMAT_R8_UNORM },
};

uint32_t ReadU32( const uint8_t *p ) {
	// Copied rather than cast, because the address inside the byte array need not be aligned for a
	// 32-bit read.
	uint32_t value;
	std::memcpy( &value, p, 4 );
	return value;
}

// Levels of a chain that the image brings: at most limit, each after the first with both sides
// even; the walk ends at a side of 0.
uint32_t CountLevels( uint32_t width, uint32_t height, uint32_t limit ) {
	uint32_t levels = 0;
	for ( uint32_t w = width, h = height; w != 0 && h != 0 && levels < limit; w /= 2, h /= 2 ) {
		// Level 0 is exempt from the evenness test. 1920 x 1080 counts 3 levels and stops at 240 x
		// 135; 5 x 5 counts 2, since 5 halves to 2 and only the following 1 x 1 is odd. Any
		// non-empty size gives at least 1 when the limit is not 0.
		if ( levels > 0 && ( w % 2 != 0 || h % 2 != 0 ) ) {
			break;
		}
		++levels;
	}
	return levels;
}

} // namespace

DXGI_FORMAT DX11_GetDXGIFormat( const DX11_DDSPixelFormat &format ) {
	// the first flag set decides
	uint32_t flag = 0;
	// The order matters when flags are combined: an RGB format that also carries the alpha flag is
	// matched by its masks, not taken for an alpha-only one.
	for ( uint32_t candidate : { kFlagRGB, kFlagLuminance, kFlagAlpha, kFlagFourCC } ) {
		if ( ( format.flags & candidate ) != 0 ) {
			flag = candidate;
			break;
		}
	}
	if ( flag == kFlagAlpha ) {
		return format.rgbBitCount == 8 ? DXGI_FORMAT_A8_UNORM : DXGI_FORMAT_UNKNOWN;
	}
	if ( flag == kFlagFourCC ) {
		for ( const FourCCRow &row : kFourCCRows ) {
			if ( row.fourCC == format.fourCC ) {
				return row.format;
			}
		}
		return DXGI_FORMAT_UNKNOWN;
	}
	// With none of the four flags set, flag is still 0, which no row has, so the result is
	// DXGI_FORMAT_UNKNOWN.
	for ( const MaskRow &row : kMaskRows ) {
		if ( row.flag == flag && row.bits == format.rgbBitCount && row.masks[0] == format.redMask && row.masks[1] == format.greenMask &&
			 row.masks[2] == format.blueMask && ( row.masks[3] == format.alphaMask || ( row.anyAlpha && format.alphaMask == 0 ) ) ) {
			return row.format;
		}
	}
	return DXGI_FORMAT_UNKNOWN;
}

// No context is at hand here, so the GPU objects are released without unbinding them; OnUnregister
// is the path that also clears the slots.
DX11_Texture::~DX11_Texture() {
	ReleaseCreationData();
	if ( view != nullptr ) {
		view->Release();
	}
	if ( texture != nullptr ) {
		texture->Release();
	}
}

// The table's pointers lead into the copy, so the two are always cleared together. The name stays
// for later log lines.
void DX11_Texture::ReleaseCreationData() {
	copy.Release();
	copySize = 0;
	description = {};
	std::memset( levelData, 0, sizeof( levelData ) );
}

int DX11_Texture::OnPreRegister( ContextRef context, VGeneralObj *resource ) {
	// This step only works in CPU memory, so the context reference is given up at once.
	context.Release();
	ReleaseCreationData();
	VTextureObj *image = dynamic_cast<VTextureObj *>( resource );
	if ( image == nullptr ) {
		return StepFailed;
	}
	// the loader may hold the texture: try again later rather than wait on a worker
	if ( !image->GetLock().TryLock() ) {
		return StepAgain;
	}
	// Every outcome of Prepare returns here, so this is the one place that unlocks the image.
	const int result = Prepare( *image );
	image->GetLock().Unlock();
	return result;
}

int DX11_Texture::Prepare( VTextureObj &image ) {
	// Kept in the object because DoCreation logs it and is not given the image.
	name = image.GetName();
	const uint8_t *pixels = image.GetPixels().Get();
	if ( pixels == nullptr || image.GetPixelBytes() == 0 ) {
		// render targets carry no pixels; the renderer makes them itself
		if ( !name.EndsWith( VString( ".t##" ) ) ) {
			REN_LOG( 3, TextureSource, "Invalid image %s!", name );
		}
		ReleaseCreationData();
		return StepFailed;
	}
	const uint32_t type = image.GetComponentType();
	const uint32_t width = image.GetWidth(), height = image.GetHeight();
	const uint32_t given = image.GetLevelCount();
	const bool blocks = VImage::IsBlockCompressed( type );
	if ( !blocks && type != VImageType::UByte && type != VImageType::UShort && type != VImageType::SShort && type != VImageType::Half &&
		 type != VImageType::Float ) {
		REN_LOG( 3, TextureSource, "Image %s has unsuported format!", name );
		return StepFailed;
	}

	// upload channels, levels and format
	uint32_t channels = image.GetChannels();
	uint32_t levels = 0;
	DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
	if ( !blocks ) {
		// Direct3D 11 has no format of three 8-bit channels, so such images are uploaded with
		// four. From here on, channels describes the copy and GetChannels the source pixels.
		channels = channels == 3 ? 4 : channels;
		// a chain the image brings keeps at most 7 levels; a single image gets up to 8 generated
		levels = given > 0 ? CountLevels( width, height, given >= 8 ? 7 : given ) : CountLevels( width, height, MAX_MIP_LEVELS );
		// Matched by the source's channel count, so three byte channels find their own row and end
		// up as R8G8B8A8_UNORM.
		for ( const UncompressedRow &row : kUncompressedRows ) {
			if ( row.channels == image.GetChannels() && row.type == type ) {
				format = row.format;
			}
		}
		if ( format == DXGI_FORMAT_UNKNOWN ) {
			REN_LOG( 3, TextureSource, "Image %s has unsuported non-dxt format!", name );
			return StepFailed;
		}
	} else {
		// an image that reports no levels still holds level 0
		levels = CountLevels( width, height, given > 8 ? 7 : ( given == 0 ? 1 : given ) );
		const VSharedArray<uint8_t> header = image.GetFormatHeader();
		if ( header.IsEmpty() ) {
			REN_LOG( 3, TextureSource, "Image %s has no dds info!", name );
			return StepFailed;
		}
		const uint8_t *area = header.Get();
		DX11_DDSPixelFormat pixelFormat;
		std::memcpy( &pixelFormat, area + kPixelFormatOffset, sizeof( pixelFormat ) );
		// The DX10 code means that the pixel format record says nothing more: the extension's
		// number is used directly as the DXGI format, without a table.
		format = pixelFormat.fourCC == VI_FourCC( 'D', 'X', '1', '0' ) ? DXGI_FORMAT( ReadU32( area + kExtensionOffset ) )
																	   : DX11_GetDXGIFormat( pixelFormat );
	}
	// The limits passed above are not 0, so only an image with a zero width or height ends up
	// here.
	if ( levels == 0 ) {
		REN_LOG( 3, TextureSource, "Invalid image %s!", name );
		return StepFailed;
	}
	// The sum covers the whole chain at upload channels. A 4 x 4 image of three byte channels with
	// 2 levels takes 64 + 16 = 80 bytes, although only 48 are read from its pixels.
	uint64_t total = 0;
	for ( uint32_t i = 0, w = width, h = height; i < levels; ++i, w /= 2, h /= 2 ) {
		total += VImage::ComputeLevelSize( w, h, channels, int32_t( type ) );
	}
	// what the copy reads must lie in the pixel bytes
	const uint64_t needed = blocks ? total : VImage::ComputeLevelSize( width, height, image.GetChannels(), int32_t( type ) );
	// Without this test the copy below could read past the end of the image's pixels. Compressed
	// images must bring every counted level; uncompressed ones need only level 0.
	if ( needed > image.GetPixelBytes() ) {
		REN_LOG( 3, TextureSource, "Invalid image %s!", name );
		return StepFailed;
	}

	// description
	description.Width = width;
	description.Height = height;
	description.MipLevels = levels;
	description.ArraySize = 1;
	description.Format = format;
	description.SampleDesc.Count = 1;
	description.Usage = D3D11_USAGE_DEFAULT;
	description.BindFlags = D3D11_BIND_SHADER_RESOURCE;

	// the CPU copy; the levels that filtering fills are zeroed, so they start from defined bytes
	if ( total < VImage::kMaxBytes ) {
		copy = VStrongRef<uint8_t[]>( new ( std::nothrow ) uint8_t[total] );
	}
	// A chain that is too large or an allocation that fails does not fail the step:
	// pre-registration still reports done, and DoCreation later finds no copy and makes nothing.
	// The image is thus not retried over and over.
	if ( !copy.IsValid() ) {
		REN_LOG( 3, TextureSource, "Not enough memory for the %llu bytes of texture %s: it is not made!", (unsigned long long)total, name );
	} else {
		copySize = total;
		uint8_t *out = copy.Get();
		// Bytes of the copy that come from the image. For compressed data that is everything, so
		// the memset below then clears 0 bytes.
		const uint64_t first = blocks ? total : VImage::ComputeLevelSize( width, height, channels, int32_t( type ) );
		std::memset( out + first, 0, total - first );
		if ( blocks ) {
			std::memcpy( out, pixels, total );
		} else if ( image.GetChannels() == 3 ) {
			// three 8-bit channels spread over four, the fourth opaque
			const uint64_t count = uint64_t( width ) * height;
			for ( uint64_t p = 0; p < count; ++p ) {
				out[p * 4 + 0] = pixels[p * 3 + 0];
				out[p * 4 + 1] = pixels[p * 3 + 1];
				out[p * 4 + 2] = pixels[p * 3 + 2];
				out[p * 4 + 3] = 0xFF;
			}
		} else {
			// With no widening, source and copy agree on the size of level 0, so needed fills
			// exactly the part that was not zeroed.
			std::memcpy( out, pixels, needed );
		}
	}

	// subresource table into the copy
	const uint8_t *level = copy.Get();
	// Steps through the same sizes as the loop that summed total, so the last level ends where the
	// copy ends. Changing one loop without the other would move the pointers off their levels.
	for ( uint32_t i = 0, w = width, h = height; i < levels; ++i, w /= 2, h /= 2 ) {
		levelData[i].pSysMem = level;
		// Direct3D reads the slice pitch only for 3D textures.
		levelData[i].SysMemSlicePitch = 0;
		if ( blocks ) {
			// A row here is a row of 4 x 4 blocks, rounded up: a BC1 level 10 texels wide has (10
			// + 3) / 4 = 3 blocks, so 24 bytes.
			levelData[i].SysMemPitch = uint32_t( ( w + 3 ) / 4 > 1 ? ( w + 3 ) / 4 : 1 ) * ( type == VImageType::BC1 ? 8 : 16 );
		} else {
			levelData[i].SysMemPitch = uint32_t( VImage::ComputeLevelSize( w, 1, channels, int32_t( type ) ) );
		}
		// Without a copy the pointers stay null instead of being advanced; DoCreation returns
		// before it would use them.
		if ( level != nullptr ) {
			level += VImage::ComputeLevelSize( w, h, channels, int32_t( type ) );
		}
	}
	return StepDone;
}

int DX11_Texture::OnRegister( ContextRef context, VGeneralObj * ) {
	if ( DX11_DeviceOwner *owner = DX11_DeviceOf( context.Get() ) ) {
		// no slot may keep the view about to be released
		ReleaseGpuObjects( *owner );
		// Its failures are only logged. The step returns registered in any case, so a texture
		// object may be registered without a view.
		DoCreation( context );
	}
	return StepRegistered;
}

void DX11_Texture::OnUpdate( ContextRef context, VGeneralObj * ) {
	context.Release();
}

void DX11_Texture::OnUnregister( ContextRef context ) {
	if ( DX11_DeviceOwner *owner = DX11_DeviceOf( context.Get() ) ) {
		ReleaseGpuObjects( *owner );
	}
}

// Unbinding comes first, while the view pointer can still be matched against the slots. Both
// fields are nulled so that neither a later call nor the destructor releases them again.
void DX11_Texture::ReleaseGpuObjects( DX11_DeviceOwner &owner ) {
	owner.UnbindShaderResource( view );
	if ( view != nullptr ) {
		view->Release();
		view = nullptr;
	}
	if ( texture != nullptr ) {
		texture->Release();
		texture = nullptr;
	}
}

// Expects texture and view to be null, which OnRegister ensures by releasing them first. Once the
// opening test is passed, every path ends by dropping the creation data, whether the texture was
// made or not.
void DX11_Texture::DoCreation( ContextRef context ) {
	DX11_DeviceOwner *owner = DX11_DeviceOf( context.Get() );
	if ( owner == nullptr || !copy.IsValid() ) {
		return;
	}
	ID3D11Device *device = owner->GetDevice();
	// Direct3D copies the initial data during this call, so the CPU copy is no longer needed once
	// it returns.
	if ( device == nullptr || FAILED( device->CreateTexture2D( &description, levelData, &texture ) ) ) {
		texture = nullptr;
		REN_LOG( 3, TextureSource, "Failed to create 2D texture %s!", name );
		ReleaseCreationData();
		return;
	}
	// levels below the first come from level 0, whatever the image brought
	if ( !owner->CreateTextureMipMaps( texture ) ) {
		REN_LOG( 3, TextureSource, "Texture %s is not made: its levels could not be filled!", name );
		texture->Release();
		texture = nullptr;
		ReleaseCreationData();
		return;
	}
	D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
	viewDesc.Format = description.Format;
	viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
	viewDesc.Texture2D.MostDetailedMip = 0;
	viewDesc.Texture2D.MipLevels = description.MipLevels;
	// A texture that cannot be viewed is released as well, so the object ends up with both texture
	// and view or with neither.
	if ( !owner->CreateShaderResourceView( texture, &viewDesc, &view ) ) {
		REN_LOG( 3, TextureSource, "Texture %s is not made: it cannot be viewed!", name );
		view = nullptr;
		texture->Release();
		texture = nullptr;
	}
	ReleaseCreationData();
}

} // namespace REN_NAMESPACE
