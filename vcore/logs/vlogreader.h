#pragma once
// Reads a ".vlf" log file record by record. A record whose head or text runs past the end of
// the file is reported as truncated, never read beyond what the file holds.
#include <cstdint>
#include <cstdio>

#include "vcore/strings/vstring.h"

namespace VGE {

class VLogReader {
public:
	enum class Status {
		Ok,
		End,
		OpenFailed,
		Truncated,
		OutOfMemory
	};

	// clang-format off
							VLogReader() = default;
							~VLogReader();
							VLogReader( const VLogReader & ) = delete;
	VLogReader &			operator=( const VLogReader & ) = delete;

	bool					Open( const char *path );                 // false (errno says why) when the file cannot be read
	bool					Next( uint8_t &level, VString &text );    // false at the end or on a bad record

	// clang-format on
	Status GetStatus() const { return status; }
	uint64_t GetOffset() const { return offset; } // where the next record begins

	// clang-format off
	void					Close();

private:
	FILE *					file = nullptr;
	uint64_t				size = 0;
	uint64_t				offset = 0;
	Status					status = Status::End;
};
// clang-format on

} // namespace VGE
