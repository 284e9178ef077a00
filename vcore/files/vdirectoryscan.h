#pragma once
// Folder scans as the world walks the data folder: one entry at a time, "." and ".." included
// (callers skip them). Symbolic links are reported as files, so a scan never enters a linked
// folder. A pipe, a socket or a device (or a link to one) is neither: opening it as a file would
// wait for a writer or read bytes no file holds, so scans pass over it.
#include <cstdint>

namespace VGE {

struct VDirectoryScan;

enum : uint32_t {
	VDirEntryFile = 1,
	VDirEntryFolder = 4,
	VDirEntryOther = 8 // no file and no folder
};

// clang-format off
VDirectoryScan *OpenDirectoryScan( const char16_t *folder );   // null when the folder cannot be read or its path is too long
const char *ReadDirectoryEntry( VDirectoryScan *scan );          // the entry's UTF-8 name, or null once the scan ended
uint32_t GetDirectoryEntryKind( const VDirectoryScan *scan );    // VDirEntryFolder, VDirEntryFile or VDirEntryOther for the last entry
const char16_t *GetDirectoryEntryName( const VDirectoryScan *scan ); // the last entry's name as a path spells it; empty after none
int CloseDirectoryScan( VDirectoryScan *scan );                  // frees the record; 0
// clang-format on

} // namespace VGE
