#pragma once
// Folder creation, one level at a time, as Windows' CreateDirectoryA does: the parent must
// exist. Paths are UTF-8.

bool CreateDirectoryA( const char *path, void *securityAttributes ); // true when made; false when it exists or failed
