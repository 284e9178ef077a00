#pragma once
// The engine's decoded image: a few numbers that describe the pixels and a shared byte buffer
// that holds them, with an optional second shared buffer for the header of the file format it
// came from (the renderer reads the DDS header through it). The readers fill one, the texture
// resource is one, the screenshot effect builds one.
//
// Orientation: row 0 of every level is the bottom row of the picture, except in images decoded
// from JPEG, whose rows stay in file order (top row first).
#include <cstdint>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/maths/vcheckedmath.h"
#include "vcore/refs/vsharedarray.h"

namespace VGE {

// Component types (bits a component, or the block size of the block-compressed types).
namespace VImageType {
// clang-format off
enum : uint32_t {
	None		= 0,	// empty image
	Bit1		= 1,	// 1-bit components
	UByte		= 2,	// unsigned 8-bit
	UShort		= 3,	// unsigned normalised 16-bit
	SShort		= 4,	// signed normalised 16-bit
	UInt		= 5,	// 32-bit components (not float)
	Half		= 6,	// 16-bit float
	Float		= 7,	// 32-bit float
	Bit64		= 8,	// 64-bit components
	BC1			= 9,	// 8 bytes a 4x4 block ("DXT1")
	BC2			= 10,	// 16 bytes a 4x4 block ("DXT3")
	BC3			= 11	// 16 bytes a 4x4 block ("DXT5")
};
// clang-format on
} // namespace VImageType

class VImage : public virtual VGeneralObj {
public:
	// No buffer at or above this many bytes is ever allocated for an image.
	static constexpr uint64_t kMaxBytes = 0x10000000;
	// The most a decoded picture may come to as the program holds it (ComputePictureSize). Its
	// texture keeps a copy with its mip chain and the GPU another, each a third more, so the
	// three together stay below kMaxBytes.
	static constexpr uint64_t kMaxPictureBytes = kMaxBytes / 4;

	VImage() = default;
	~VImage() override;

	// clang-format off
	static uint32_t			GetComponentBits( uint32_t type );            // 0 for the block types and unknown types
	static uint64_t			ComputeLevelSize( uint32_t width, uint32_t height, uint32_t channels, int32_t type ); // bytes of one level; saturates
	static uint64_t			ComputeChainSize( uint32_t width, uint32_t height, uint32_t channels, int32_t type, uint32_t levels ); // bytes of the first levels; saturates
	static uint64_t			GetBlockCount( uint32_t side );               // 4x4 blocks along a side, at least 1
	static bool				IsBlockCompressed( uint32_t type );           // BC1, BC2 or BC3
	// Bytes of a picture's first level as the program holds it, whatever the file's depth:
	// four components of at least a byte each (RGBA), or the blocks of a compressed one. A
	// 1-bit picture counts as the RGBA it is drawn as. Saturates.
	static uint64_t			ComputePictureSize( uint32_t width, uint32_t height, uint32_t type );

	bool					InitRGB8( uint32_t width, uint32_t height );  // one 8-bit RGB level; false when the buffer cannot be made
	void					SwapRedBlue();                                // first and third component of every pixel of the first level

	// Replaces everything a reader decodes; the old buffers are released.
	void					Assign( uint32_t width, uint32_t height, uint32_t channels, uint32_t levelCount, uint32_t type,
									VSharedArray<uint8_t> pixels, uint64_t pixelBytes,
									VSharedArray<uint8_t> formatHeader = VSharedArray<uint8_t>() );
	void					Clear();                                      // back to the new, empty image

	// clang-format on
	uint32_t GetWidth() const { return width; }
	uint32_t GetHeight() const { return height; }
	uint32_t GetChannels() const { return channels; }
	uint32_t GetLevelCount() const { return levelCount; } // 0: a single image without a chain
	uint32_t GetComponentType() const { return type; }
	const VSharedArray<uint8_t> &GetPixels() const { return pixels; }
	uint64_t GetPixelBytes() const { return pixelBytes; }				   // bytes the pixel buffer holds
	VSharedArray<uint8_t> GetFormatHeader() const { return formatHeader; } // shared; empty unless the reader kept one

	// clang-format off
	// Byte offset of level index in a chain that starts at the image's size (integer halving).
	uint64_t				GetLevelOffset( uint32_t index ) const;

private:
	uint32_t				width = 0;
	uint32_t				height = 0;
	uint32_t				channels = 0;
	uint32_t				levelCount = 0;
	uint32_t				type = VImageType::None;
	VSharedArray<uint8_t>	pixels;
	uint64_t				pixelBytes = 0;
	VSharedArray<uint8_t>	formatHeader;
};

// A byte buffer for an image, or an empty one when size is at or above VImage::kMaxBytes or
// memory ran out.
VSharedArray<uint8_t>		AllocateImageBytes( uint64_t size );
// clang-format on

} // namespace VGE
