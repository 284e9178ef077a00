#pragma once
// File access in the shape of the Windows C runtime the engine was written against: streams
// opened by UTF-16 path, 64-bit seeks, length changes on a descriptor, removal, renaming and
// attribute queries. Paths are UTF-16 (converted to UTF-8 for the kernel); surrogate pairs
// become four-byte sequences.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_DEVICE = 0x40; // a pipe, a socket or a device (folder scans)
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
// clang-format off
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;   // a symbolic link
// clang-format on
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr uint32_t MOVEFILE_WRITE_THROUGH = 0x8;

// Opens a stream. Modes: "rb", "rb+", "wb", "wb+", "ab", "ab+" (with or without 'b'); a
// trailing 'D' (delete on close) is accepted and left to the caller, which removes the file by
// path when it closes it. Null on failure, with errno set.
// A read-only file (no write bit for anyone, whoever asks) does not open for writing, with errno
// EACCES. Only a file opens, never waiting: a folder is refused with EISDIR, and a pipe, a
// device or a socket with ENXIO.
FILE *_wfopen( const char16_t *path, const char16_t *mode );
// A file made new by this call, open for reading and writing ("wb+"): refused with EEXIST when
// anything stands at path, a link or a link to nothing included, so nothing is written through
// a name another file, link or program holds. Null on failure, with errno set.
FILE *Win32CreateNewFile( const char16_t *path );
// clang-format off
int      _fseeki64( FILE *stream, int64_t offset, int origin );     // 0 on success; origin SEEK_SET/CUR/END
int64_t  _ftelli64( FILE *stream );                                 // -1 on failure
// clang-format on
int _fileno( FILE *stream );
// clang-format off
int      _chsize_s( int descriptor, int64_t size );                 // 0 on success; a longer file reads zeros
int      _commit( int descriptor );                                 // 0 once the file's data and attributes are on the disk
int      _wremove( const char16_t *path );                          // 0 on success
// clang-format on
// Rename; replaces only with MOVEFILE_REPLACE_EXISTING, never a read-only file. With
// MOVEFILE_WRITE_THROUGH it returns once the move is on the disk (the folder that holds the new
// name is synced); false when that failed, although the name may have moved.
bool MoveFileExW( const char16_t *from, const char16_t *to, uint32_t flags );
// Syncs the folder that holds path, so that a name moved into it is on the disk; false, with
// errno, when the folder cannot be opened or the system refuses the sync.
bool Win32SyncFolderOf( const char16_t *path );
// Test seam: while error is not 0, every folder sync fails with that errno without asking the
// system, as on a filesystem that refuses to sync folders.
void Win32SetFolderSyncFailureForTest( int error );
// The file path leads to: while its last part is a symbolic link, the link's target takes its
// place (a relative target counts from the link's own folder), as opening the path would find
// the file. A path whose last part is no link, or names nothing, is its own answer. False, with
// errno ELOOP, after 40 links, where the system gives up too.
bool Win32FollowLinks( const char16_t *path, std::u16string &target );
// clang-format off
uint32_t GetFileAttributesW( const char16_t *path );                // INVALID_FILE_ATTRIBUTES when missing; links are not followed
// clang-format on
// Gives the file at to the permission bits of the file at from, as a replacement made with
// ReplaceFileW keeps the access of the file it replaces. True, changing nothing, when from names
// no file.
bool Win32CopyFileMode( const char16_t *from, const char16_t *to );
// Gives the open file to the owner and group of the file at from, as a replacement made with
// ReplaceFileW keeps the owner of the file it replaces. Only a privileged process may give a file
// away; a user who may not still keeps the group where the system lets it (a member of that
// group). False, with errno, when the owner or the group could not be kept (ownerKept and
// groupKept say which was); true, changing nothing, when from names no file or the two match.
bool Win32CopyFileOwner( const char16_t *from, FILE *to, bool &ownerKept, bool &groupKept );

// Positioned transfers on a stream's descriptor, bypassing (and not moving) the stream: a caller
// that keeps its own buffer uses these and never the stream's own reads and writes. Each returns
// the bytes moved (fewer at the end of the file or on an error).
uint64_t Win32ReadAt( FILE *stream, void *buffer, uint64_t count, uint64_t offset );
uint64_t Win32WriteAt( FILE *stream, const void *data, uint64_t count, uint64_t offset );
// clang-format off
int64_t  Win32FileLength( FILE *stream );                             // -1 on failure
// clang-format on

// What tells one state of a file from another, as the system's file information gives it: the
// file itself (volume and index), its size, its last write time and its change time
// (nanoseconds; the change time moves with every write and attribute change, and no program can
// set it back), and its read-only attribute.
struct Win32FileState {
	uint64_t volume = 0;
	uint64_t index = 0;
	uint64_t size = 0;
	int64_t lastWrite = 0;
	int64_t lastChange = 0;
	bool readOnly = false;
	bool operator==( const Win32FileState & ) const = default;
};
// clang-format off
bool     Win32StreamState( FILE *stream, Win32FileState &state );         // of the open file
bool     Win32PathState( const char16_t *path, Win32FileState &state );   // of the file the path names now
// clang-format on

// UTF-16 to UTF-8 for the kernel; returns the bytes written without the terminator, or -1 when
// out is too small (out holds an empty string then). An unpaired U+DC80 to U+DCFF is the byte
// 0x80 to 0xFF it stands for (see Win32Utf8ToUtf16).
int Win32Utf16ToUtf8( const char16_t *text, char *out, int outSize );
// UTF-8 to UTF-16; returns the units written without the terminator, or -1 when the text was
// cut to fit (out then holds the whole characters that fitted). A byte that starts no
// well-formed sequence (a name the system holds need not be UTF-8) becomes U+DC00 plus the byte,
// so that the name converted back is the same bytes and names the same file.
int Win32Utf8ToUtf16( const char *text, char16_t *out, size_t outUnits );
