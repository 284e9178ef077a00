#pragma once
// Engine paths: '/' is the only separator. A path that begins with "/data/" is relative to the
// installation root; every other absolute POSIX path keeps its leading '/'.
#include "vcore/strings/vstring.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

// clang-format off
VString       NormalizePath( const VString &path, bool trailingSlash );      // '\' to '/', ".", ".." and doubled separators resolved
VString       ResolveLongPathName( VSharedArray<char16_t> path );            // the path as the file system spells it (identity here)
// clang-format on
VStringBuffer JoinPath( const VStringBuffer &base, const VStringBuffer &rest ); // base and rest with one '/' between them
// clang-format off
VString       MakeRelativePath( const VString &base, const VString &path );  // path less base, or empty when base is no prefix
VStringBuffer GetParentPath( const VStringBuffer &path );                    // the folder part, ending with '/'
VStringBuffer GetNormalizedParentPath( const VStringBuffer &path );          // parent folder of a folder path
VStringBuffer GetAppDirectoryPath();                                         // the folder above the program's folder, ending with '/'
VStringBuffer GetRootDirectoryPath();                                        // the parent of the working directory, ending with '/'
// clang-format on
// Whether the path holds a NUL unit: the system reads a path up to its first NUL, so such a path
// would name another file than it says. Every open refuses it.
bool HasNulUnit( const VString &path );
// A path read from a file or typed by a user, below the root: "/data/x", "data/x" and "x\y" are
// normalised and joined to the root. A path whose ".." parts climb out of the root is refused
// with a level-3 log line and an empty result, and so is one that holds a NUL.
VStringBuffer JoinRootPath( const VStringBuffer &root, const VString &path );

} // namespace VGE
