/*
 * Scans one folder for its entries through opendir and readdir. FindFirstFileW turns the pattern
 * into a UTF-8 folder path, opens it and hands out the first entry; FindNextFileW delivers each
 * later one through the same ReadEntry. The handle carries the open directory and the folder path
 * between calls, and FindClose releases both, so a returned handle must be closed once and not
 * used again.
 */
#include "compat/win32/win32_findfile.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

// clang-format off
struct Win32FindHandle {
	DIR *dir = nullptr;
	std::string folder;   // UTF-8, ending with '/'
};
// clang-format on

namespace {

bool ReadEntry( Win32FindHandle *handle, WIN32_FIND_DATAW *data ) {
	const dirent *entry = readdir( handle->dir );
	if ( entry == nullptr ) {
		return false;
	}
	uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
	uint64_t size = 0;
	unsigned char type = entry->d_type;
	struct stat st;
	const std::string path = handle->folder + entry->d_name;
	// A regular file needs lstat as well, because the directory entry carries no size. If lstat
	// fails, the entry is still reported, with size 0.
	const bool needStat = type == DT_UNKNOWN || type == DT_REG;
	if ( needStat && lstat( path.c_str(), &st ) == 0 ) {
		if ( S_ISDIR( st.st_mode ) ) {
			type = DT_DIR;
		} else if ( S_ISLNK( st.st_mode ) ) {
			type = DT_LNK;
		} else if ( S_ISREG( st.st_mode ) ) {
			type = DT_REG;
			size = static_cast<uint64_t>( st.st_size );
		} else {
			type = DT_FIFO; // stands for every kind that is no file
		}
	}
	// a link that leads to a pipe or a device is no more a file than they are
	const bool device = type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK ||
						( type == DT_LNK && stat( path.c_str(), &st ) == 0 && !S_ISREG( st.st_mode ) && !S_ISDIR( st.st_mode ) );
	// The device test comes before the link test, so a link to a pipe is a device. A link to
	// nothing fails stat above and stays a link.
	if ( type == DT_DIR ) {
		attributes = FILE_ATTRIBUTE_DIRECTORY;
	} else if ( device ) {
		attributes = FILE_ATTRIBUTE_DEVICE;
	} else if ( type == DT_LNK ) {
		attributes = FILE_ATTRIBUTE_REPARSE_POINT;
	}
	data->dwFileAttributes = attributes;
	data->nFileSize = size;
	Win32Utf8ToUtf16( entry->d_name, data->cFileName, sizeof( data->cFileName ) / sizeof( data->cFileName[0] ) );
	return true;
}

} // namespace

HANDLE_FIND FindFirstFileW( const char16_t *pattern, WIN32_FIND_DATAW *data ) {
	if ( pattern == nullptr || data == nullptr ) {
		return nullptr;
	}
	std::u16string folder( pattern );
	if ( folder.empty() || folder.back() != u'*' ) {
		return nullptr;
	}
	folder.pop_back();
	for ( char16_t &c : folder ) {
		if ( c == u'\\' ) {
			c = u'/';
		}
	}
	if ( folder.empty() ) {
		folder = u"./";
	}
	// One UTF-16 unit becomes at most three bytes (a surrogate pair makes four from two units),
	// plus the terminator: "data/" gets 5 * 3 + 1 = 16.
	std::string utf8( folder.size() * 3 + 1, '\0' );
	const int n = Win32Utf16ToUtf8( folder.c_str(), utf8.data(), static_cast<int>( utf8.size() ) );
	if ( n < 0 ) {
		return nullptr;
	}
	utf8.resize( n );
	// back() needs a non-empty string, which the "./" fallback for a bare "*" provides.
	if ( utf8.back() != '/' ) {
		utf8.push_back( '/' );
	}
	DIR *dir = opendir( utf8.c_str() );
	if ( dir == nullptr ) {
		return nullptr;
	}
	auto *handle = new Win32FindHandle{ dir, utf8 };
	// No entry at all counts as failure, and closing here leaves the caller nothing to release.
	if ( !ReadEntry( handle, data ) ) {
		FindClose( handle );
		return nullptr;
	}
	return handle;
}

bool FindNextFileW( HANDLE_FIND handle, WIN32_FIND_DATAW *data ) {
	return handle != nullptr && data != nullptr && ReadEntry( handle, data );
}

bool FindClose( HANDLE_FIND handle ) {
	if ( handle == nullptr ) {
		return false;
	}
	closedir( handle->dir );
	delete handle;
	return true;
}
