#pragma once
// The disk file: a C-runtime stream opened by path. Transfers go through a window of 65,000
// bytes of the file kept in memory, so small writes, the chunk heads a data block patches and
// positions asked for cost no system call; no single transfer to or from the system moves more
// than 65,000 bytes. Flush hands everything written to the system.
#include <cstdio>
#include <memory>

#include "vcore/files/vfile.h"

namespace VGE {

// What tells the file a VFFile has open, as it is now, from the same file changed or replaced by
// another program: the open file's identity, size, last write time, change time and read-only
// attribute, and the identity of the file its path names. A program that rewrites the file and
// sets its last write time back, or only changes its mode, still moves the change time.
struct VFileDiskState {
	uint64_t volume = 0;
	uint64_t index = 0;
	uint64_t size = 0;
	int64_t lastWrite = 0;
	int64_t lastChange = 0;
	bool readOnly = false; // no one may write it now, whatever the open stream allows
	uint64_t namedVolume = 0;
	uint64_t namedIndex = 0;
	bool operator==( const VFileDiskState & ) const = default;
};

// clang-format off
class VFFile : public VFile {
public:
	static constexpr uint64_t	kPieceSize = 65000;

							VFFile() = default;
							~VFFile() override;

	bool					Open( const VString &path, uint32_t flags ); // false when refused or not openable
	// A file this open makes, for reading and writing: false, with errno EEXIST, when anything
	// stands at path (a link too: nothing is written through it). Create and Truncate are implied.
	bool					OpenNew( const VString &path, uint32_t flags );
	// The file this one is written to replace (OpenFileForSave), which its own name does not
	// tell; empty for any other file. Kept through Close and a new open.
	void					SetReplacedFile( const VString &target );
	const VString &			GetReplacedFile() const;
	void					Close() override;
	uint64_t				Resize( uint64_t size ) override;
	uint64_t				Write( const void *data, uint64_t count ) override;
	uint64_t				Read( void *buffer, uint64_t count ) override;
	uint64_t				Seek( int64_t offset, int32_t origin ) override;
	uint64_t				Tell() override;
	uint64_t				GetSize() override;
	void					Flush() override;
	bool					IsEof() override;
	bool					GetDiskState( VFileDiskState &state ); // hands the written bytes to the system first; false while closed or when the path names no file
	// An exclusive lock between programs on the open file (advisory: only those who ask for it
	// wait), held until UnlockFile or the close; the system drops it with a killed holder. Waits
	// for another holder up to waitMs, then false with errno EWOULDBLOCK; false while closed.
	// Once had, the file's length and bytes are read from the system again: the last holder's
	// writes show.
	bool					LockFile( uint32_t waitMs );
	void					UnlockFile();

	// The C-runtime mode for a set of open flags: the first try, or the creating retry.
	static const char16_t *	OpenMode( uint32_t flags, bool creating );
	// Hands the written bytes to the system and waits until they are on the disk; false while
	// closed, or when a write since the error was last taken, or the sync, was refused.
	bool					SyncToDisk() override;
	// Gives the open file the owner and group of the file at path, as far as the system lets
	// this process (Win32CopyFileOwner): false, with errno, when either stayed as it was.
	bool					TakeOwnerOf( const VString &path, bool &ownerKept, bool &groupKept );
	// Runs a transfer of count bytes as pieces of at most kPieceSize: piece(offset, size) moves one
	// piece and returns what it moved. A short piece does not end the loop; the result is the sum.
	template <class Piece>
	static uint64_t			TransferInPieces( uint64_t count, Piece &&piece );

private:
	bool					Adopt( FILE *f, const VString &path, uint32_t flags ); // the open stream becomes the file's
	bool					FlushWindow();     // writes the changed part of the window
	uint64_t				WriteToSystem( const void *data, uint64_t count, uint64_t at ); // notes why when short
	bool					MakeWindowBytes(); // false when there is no memory for it

	// clang-format on
	bool InWindow( uint64_t at ) const { return at >= window.start && at < window.start + window.length; }

	// clang-format off
	FILE *					stream = nullptr;
	std::unique_ptr<uint8_t[]>	windowBytes; // kPieceSize bytes, made on first use
	VFileWindow				window;          // also the position and the length
	VString					replacedFile;
};
// clang-format on

template <class Piece>
uint64_t VFFile::TransferInPieces( uint64_t count, Piece &&piece ) {
	uint64_t done = 0, total = 0;
	while ( count - done > kPieceSize ) {
		total += piece( done, kPieceSize );
		done += kPieceSize;
	}
	if ( count > done )
		total += piece( done, count - done );
	return total;
}

// The state of the file path names now, as GetDiskState gives it for that file opened; false
// when no file opens there.
bool GetFileDiskState( const VString &path, VFileDiskState &state );

// The system's words for the error number of a refused write ("No space left on device").
VString DescribeFileError( int error );
// The same as the end of a sentence that says what failed (": No space left on device"); empty
// for 0, when the system gave no reason.
VString FileErrorClause( int error );

// A digest of size bytes of the file from at, to tell bytes changed since from those read then
// (not proof against anyone who means to collide it); false when they cannot all be read.
bool DigestBytes( VFile &file, uint64_t at, uint64_t size, uint64_t &digest );

// What a marked file is now, as its owner may write it.
enum class VFileCheck : uint8_t {
	AsLeft,	  // as the owner left it, or nothing marked
	ReadOnly, // no one may write it now, whatever else happened to it
	Changed,  // another program changed, replaced or removed it, or made one where none was
	Damaged	  // its owner found damage in it that it could not read past (never a mark's answer)
};

// What a file was when its owner last read or wrote it, so that a change another program made
// to it since, or a file put in its place, tells. Nothing marked (the owner has read or written
// no file yet) tells no change, nor does a path that names no file now: nothing there is lost
// by writing it. A path marked while it named no file tells a file another program made there
// since: the owner never read it, so writing over it would lose it. A file no one may write now
// is read-only before it is anything else: the write itself is refused, whoever changed it.
// An owner that keeps its file open checks that file: its path naming no file, or another
// file, is a change, since what is written to it would be lost.
// Only the bytes tell a change where nothing but the file's change time moved: a new link to it
// (a backup tool's hard link), a new mode that still lets it be written, a rename and back. So
// the mark keeps a digest of the bytes, read when it is made, and a file whose change time
// alone moved is read again and told changed only when its bytes differ (a rewrite that put
// the old last write time back among them).
// clang-format off
class VFileMark {
public:
	void					Mark( const VString &path );   // the file path names now, or that none is there
	void					Mark( VFFile &file );          // an open file
	void					Clear();                       // nothing marked
	VFileCheck				Check( const VString &path ) const;
	VFileCheck				Check( VFFile &file ) const;   // the file marked open, as it is now
	bool					IsAsLeft( const VString &path ) const; // not Changed: true also when nothing is marked, no file is there or it is read-only

private:
	VFileCheck				Compare( const VString &path, const VFileDiskState &now ) const;
	void					TakeDigest( const VString &path );

	VFileDiskState			state;
	uint64_t				digest = 0;
	bool					marked = false;
	bool					absent = false;        // marked while no file was there
	bool					digested = false;      // digest holds the marked file's bytes
};
// clang-format on

} // namespace VGE
