#pragma once
// One thread's open log file (".vlf": records of a level byte, a u32 unit count and the UTF-16
// text, one after another, no header). Closing happens when the last reference goes.
#include <cstdio>

#include "vcore/refs/vmemoryallocator.h"

namespace VGE {

// clang-format off
class VLogFile : public VMemoryAllocator {
public:
	explicit				VLogFile( FILE *file ) : file( file ) {}
	virtual					~VLogFile();            // closes the file
							VLogFile( const VLogFile & ) = delete;
	VLogFile &				operator=( const VLogFile & ) = delete;
	// clang-format on

	FILE *GetFile() const { return file; }

private:
	FILE *file;
};

} // namespace VGE
