#include "compat/win32/win32_mkdir.h"

#include <sys/stat.h>
#include <sys/types.h>

// Security attributes have no POSIX meaning; the folder gets the usual permissions,
// narrowed by the process umask.
bool CreateDirectoryA( const char *path, void * ) {
	if ( path == nullptr || path[0] == '\0' ) {
		return false;
	}
	return mkdir( path, 0777 ) == 0;
}
