// Our compiled-shader blob format and the in-memory blob object.
//
// Layout (little-endian 32-bit words):
//   magic "VSHB", format version, total size in bytes, FNV-1a checksum of every byte after
//   the header; then stage, compile flags, profile, entry point, macro count and pairs, source
//   (strings as a byte count, the bytes and zero padding to a word) -- this part is the same in
//   every format version, so a blob of another version can be compiled again from it --
//   then the SPIR-V word count and words, then the declared input and output signatures
//   (count, then per element: semantic name, index, system value, flags, register, mask,
//   component type, rows; flags: 1 built-in, 2 patch constant).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d3dcommon.h"
#include "shader/translate.h"

namespace d3dgl {

// clang-format off
constexpr uint32_t kBlobMagic = 0x42485356u;  // "VSHB"
// clang-format on
constexpr uint32_t kBlobFormatVersion = 2;
// clang-format off
constexpr uint32_t kDxbcMagic = 0x43425844u;  // "DXBC": the platform's own format
constexpr size_t kMaxSourceBytes = size_t{64} << 20;  // the longest string a blob holds
// clang-format on

struct BlobContents {
	Stage stage = Stage::Vertex;
	uint32_t flags = 0;
	std::string profile;
	std::string entryPoint = "main";
	std::vector<std::pair<std::string, std::string>> macros;
	std::string source;
	std::vector<uint32_t> spirv;
	std::vector<SignatureElement> declaredInputs, declaredOutputs;
};

std::vector<uint8_t> WriteBlob( const BlobContents &contents, uint32_t version = kBlobFormatVersion );

// Writes the size and checksum fields of a blob's header for its current bytes.
void SealBlob( std::vector<uint8_t> &blob );

// Reads a blob. `version` gets the blob's format version; for another version than ours only
// the version-independent part is read (spirv stays empty). False with a message when the data
// is not a complete, intact blob of ours.
bool ReadBlob( const void *data, size_t size, BlobContents &out, uint32_t &version, std::string &error );

// A blob object holding a copy of `size` bytes (or zeroed bytes when data is null); null when
// the memory cannot be had.
ID3DBlob *NewBlob( const void *data, size_t size );

} // namespace d3dgl
