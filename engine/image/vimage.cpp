/*
 * Works out how many bytes a level, a mip chain or a whole picture takes, and keeps an image's
 * description in step with its shared buffers. Sizes are computed in 64 bits and saturate, so
 * AllocateImageBytes can refuse an impossible one with a single comparison. InitRGB8 and Assign
 * set description and buffer together, leaving pixelBytes at 0 whenever the pixel buffer is empty.
 */
#include "engine/image/vimage.h"

#include <cstring>
#include <utility>

namespace VGE {

VImage::~VImage() {
	formatHeader.Release();
	pixels.Release();
}

uint32_t VImage::GetComponentBits( uint32_t componentType ) {
	switch ( componentType ) {
	case VImageType::Bit1:
		return 1;
	case VImageType::UByte:
		return 8;
	case VImageType::UShort:
	case VImageType::SShort:
	case VImageType::Half:
		return 16;
	case VImageType::UInt:
	case VImageType::Float:
		return 32;
	case VImageType::Bit64:
		return 64;
	default:
		return 0;
	}
}

bool VImage::IsBlockCompressed( uint32_t componentType ) {
	return componentType == VImageType::BC1 || componentType == VImageType::BC2 || componentType == VImageType::BC3;
}

// Rounds up to whole blocks: side 5 gives ( 5 + 3 ) / 4 = 2. Sides 0 to 4 give 1, so the smallest
// levels of a chain still take a block.
uint64_t VImage::GetBlockCount( uint32_t side ) {
	return side > 4 ? ( uint64_t( side ) + 3 ) / 4 : 1;
}

// Sizes that do not fit in 64 bits come back as kSaturatedSize, far above any limit, rather
// than wrapped to a small number that a reader would then allocate and overrun.
uint64_t VImage::ComputeLevelSize( uint32_t levelWidth, uint32_t levelHeight, uint32_t levelChannels, int32_t componentType ) {
	if ( componentType == VImageType::BC1 || componentType == VImageType::BC2 || componentType == VImageType::BC3 ) {
		return VSaturatedMul( GetBlockCount( levelWidth ), GetBlockCount( levelHeight ), componentType == VImageType::BC1 ? 8 : 16 );
	}
	if ( componentType < 0 ) {
		return 0;
	}
	// Bits first, so that 1-bit components of a row that is not a multiple of 8 still count
	// the bytes the row's bits fill completely, as the division below always has.
	const uint64_t bits = VSaturatedMul( levelWidth, levelHeight, levelChannels, GetComponentBits( uint32_t( componentType ) ) );
	// The saturated value passes undivided, because ComputeChainSize stops on exactly that value.
	return bits == kSaturatedSize ? kSaturatedSize : bits / 8;
}

uint64_t VImage::ComputeChainSize(
	uint32_t levelWidth, uint32_t levelHeight, uint32_t levelChannels, int32_t componentType, uint32_t levels ) {
	uint64_t total = 0;
	// Sides are halved without a floor of 1: 8 x 2 is followed by 4 x 1 and 2 x 0, and the last
	// adds no bytes unless the type is block-compressed.
	for ( uint32_t i = 0; i < levels && total != kSaturatedSize; ++i, levelWidth /= 2, levelHeight /= 2 ) {
		total = VSaturatedAdd( total, ComputeLevelSize( levelWidth, levelHeight, levelChannels, componentType ) );
	}
	return total;
}

uint64_t VImage::ComputePictureSize( uint32_t pictureWidth, uint32_t pictureHeight, uint32_t componentType ) {
	if ( IsBlockCompressed( componentType ) ) {
		return ComputeLevelSize( pictureWidth, pictureHeight, 1, int32_t( componentType ) );
	}
	const uint32_t bits = GetComponentBits( componentType );
	// At 100 x 100, UByte counts 40000 bytes and Half 80000.
	return VSaturatedMul( pictureWidth, pictureHeight, 4, bits > 8 ? bits / 8 : 1 );
}

VSharedArray<uint8_t> AllocateImageBytes( uint64_t size ) {
	// Sizes below the limit fit in 32 bits, so the cast below loses nothing.
	if ( size >= VImage::kMaxBytes ) {
		return VSharedArray<uint8_t>();
	}
	return VSharedArray<uint8_t>::Allocate( uint32_t( size ) );
}

bool VImage::InitRGB8( uint32_t newWidth, uint32_t newHeight ) {
	width = newWidth;
	height = newHeight;
	channels = 3;
	levelCount = 0;
	type = VImageType::UByte;
	formatHeader.Release();
	const uint64_t size = ComputeLevelSize( newWidth, newHeight, 3, VImageType::UByte );
	pixels = AllocateImageBytes( size );
	pixelBytes = pixels.IsEmpty() ? 0 : size;
	return !pixels.IsEmpty();
}

void VImage::SwapRedBlue() {
	const uint32_t componentBytes = GetComponentBits( type ) / 8;
	// Bit1 and the block types have no whole bytes per component, so they leave here, before the
	// divisions by pixelSize.
	if ( pixels.IsEmpty() || channels < 3 || componentBytes == 0 ) {
		return;
	}
	const uint64_t pixelSize = uint64_t( channels ) * componentBytes;
	uint64_t count = uint64_t( width ) * height;
	// Stops at the last whole pixel in the buffer, should the sides describe more than it holds.
	if ( count > pixelBytes / pixelSize ) {
		count = pixelBytes / pixelSize;
	}
	uint8_t *p = pixels.Get();
	if ( componentBytes == 1 ) {
		for ( uint64_t i = 0; i < count; ++i, p += pixelSize ) {
			std::swap( p[0], p[2] );
		}
		return;
	}
	// Wide enough for the largest component, Bit64.
	uint8_t scratch[8];
	for ( uint64_t i = 0; i < count; ++i, p += pixelSize ) {
		std::memcpy( scratch, p, componentBytes );
		std::memcpy( p, p + 2 * componentBytes, componentBytes );
		std::memcpy( p + 2 * componentBytes, scratch, componentBytes );
	}
}

void VImage::Assign( uint32_t newWidth, uint32_t newHeight, uint32_t newChannels, uint32_t newLevelCount, uint32_t newType,
	VSharedArray<uint8_t> newPixels, uint64_t newPixelBytes, VSharedArray<uint8_t> newFormatHeader ) {
	width = newWidth;
	height = newHeight;
	channels = newChannels;
	levelCount = newLevelCount;
	type = newType;
	pixels = std::move( newPixels );
	// Tests the member, since newPixels has already been moved from.
	pixelBytes = pixels.IsEmpty() ? 0 : newPixelBytes;
	formatHeader = std::move( newFormatHeader );
}

void VImage::Clear() {
	Assign( 0, 0, 0, 0, VImageType::None, VSharedArray<uint8_t>(), 0 );
}

// Sums the levels before index: for 4 x 4 RGBA UByte, index 1 gives 64 and index 2 gives 80.
uint64_t VImage::GetLevelOffset( uint32_t index ) const {
	return ComputeChainSize( width, height, channels, int32_t( type ), index );
}

} // namespace VGE
