#include "vcore/files/vdirectoryscan.h"

#include <new>

#include "compat/win32/win32_findfile.h"

namespace VGE {

// clang-format off
struct VDirectoryScan {
	char			 name[261]; // the entry's name, terminated
	uint32_t		 kind = 0;
	WIN32_FIND_DATAW found;
	HANDLE_FIND		 handle = nullptr;
	char16_t		 pattern[264];
	bool			 firstPending = false;
};
// clang-format on

namespace {

void TakeEntry( VDirectoryScan *scan ) {
	if ( Win32Utf16ToUtf8( scan->found.cFileName, scan->name, sizeof( scan->name ) ) < 0 )
		scan->name[0] = 0;
	const uint32_t attributes = scan->found.dwFileAttributes;
	scan->kind = ( attributes & FILE_ATTRIBUTE_DIRECTORY ) ? VDirEntryFolder
				 : ( attributes & FILE_ATTRIBUTE_DEVICE )  ? VDirEntryOther
														   : VDirEntryFile;
}

} // namespace

// The pattern is the folder, a separator unless it already ends with one, and '*'. A folder
// path too long for the pattern is refused rather than cut (a cut path would scan another folder).
VDirectoryScan *OpenDirectoryScan( const char16_t *folder ) {
	if ( !folder )
		return nullptr;
	uint32_t n = 0;
	while ( folder[n] != 0 ) {
		if ( n >= 263 )
			return nullptr;
		++n;
	}
	VDirectoryScan *scan = new ( std::nothrow ) VDirectoryScan;
	if ( !scan )
		return nullptr;
	for ( uint32_t i = 0; i < n; ++i )
		scan->pattern[i] = folder[i];
	uint32_t len = n;
	if ( n > 0 && folder[n - 1] != u'\\' && folder[n - 1] != u'/' && folder[n - 1] != u':' )
		scan->pattern[len++] = u'/';
	scan->pattern[len++] = u'*';
	scan->pattern[len] = 0;
	scan->handle = FindFirstFileW( scan->pattern, &scan->found );
	if ( !scan->handle ) {
		delete scan;
		return nullptr;
	}
	scan->firstPending = true;
	return scan;
}

const char *ReadDirectoryEntry( VDirectoryScan *scan ) {
	if ( !scan || !scan->handle )
		return nullptr;
	if ( scan->firstPending ) {
		scan->firstPending = false;
	} else if ( !FindNextFileW( scan->handle, &scan->found ) ) {
		FindClose( scan->handle );
		scan->handle = nullptr;
		return nullptr;
	}
	TakeEntry( scan );
	return scan->name;
}

uint32_t GetDirectoryEntryKind( const VDirectoryScan *scan ) {
	return scan ? scan->kind : 0;
}

// A name that is not UTF-8 keeps its bytes here (Win32Utf8ToUtf16), so that a path made of it
// opens the file the scan found, not one whose name only looks the same.
const char16_t *GetDirectoryEntryName( const VDirectoryScan *scan ) {
	return scan && scan->handle ? scan->found.cFileName : u"";
}

int CloseDirectoryScan( VDirectoryScan *scan ) {
	if ( scan ) {
		if ( scan->handle )
			FindClose( scan->handle );
		delete scan;
	}
	return 0;
}

} // namespace VGE
