#pragma once
// Folder scans in the shape of FindFirstFileW / FindNextFileW. The pattern is a folder followed
// by a separator ('\' or '/') and '*'; only "all entries" patterns are supported. The kind of
// an entry comes from the directory entry itself (lstat when the file system does not say), and
// a symbolic link is reported as a link, never as a folder, so scans do not follow links into
// folders (no cycles, no escape from the data folder). A pipe, a socket or a device, or a link
// that leads to one, is reported as a device: no file, whatever its name says.
#include <cstdint>

#include "compat/win32/win32_file.h"

// clang-format off
struct WIN32_FIND_DATAW {
	uint32_t dwFileAttributes;     // FILE_ATTRIBUTE_DIRECTORY for folders, _DEVICE for what is no file
	uint64_t nFileSize;            // bytes; 0 for folders and links
	char16_t cFileName[260];       // the entry name, terminated; longer names are cut
};
// clang-format on

struct Win32FindHandle;
using HANDLE_FIND = Win32FindHandle *;

HANDLE_FIND FindFirstFileW( const char16_t *pattern, WIN32_FIND_DATAW *data ); // null when the folder cannot be read
// clang-format off
bool        FindNextFileW( HANDLE_FIND handle, WIN32_FIND_DATAW *data );       // false at the end
// clang-format on
bool FindClose( HANDLE_FIND handle );
