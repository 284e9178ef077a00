#pragma once
// Bytes in memory with a position, read and written as a file. A pack assembles its directory
// in one (the nodes' WriteHeader writes into it) and hands it to the pack file in one write; the
// directory check reads a file's bytes through one as through any other file. Writes past the
// end grow it; Resize is refused, as for a file not open for it.
#include <cstdint>
#include <vector>

#include "vcore/files/vfile.h"

namespace VGE {

// clang-format off
class VMemoryFile : public VFile {
public:
	std::vector<uint8_t>	bytes;

							VMemoryFile();
	explicit				VMemoryFile( std::vector<uint8_t> &&initial );

	void					Close() override;
	uint64_t				Resize( uint64_t size ) override;                // refused: 0
	uint64_t				Write( const void *data, uint64_t count ) override;
	uint64_t				Read( void *data, uint64_t count ) override;
	uint64_t				Seek( int64_t offset, int32_t origin ) override; // from the start only; clamped to the end
	uint64_t				Tell() override;
	uint64_t				GetSize() override;
	void					Flush() override;
	bool					IsEof() override;

private:
	uint64_t				at = 0;
};
// clang-format on

} // namespace VGE
