#pragma once
// Abstract random-access file. Every byte the engine reads or writes passes through one; code
// that takes a VFile relies on the virtual operations alone (the GUI toolkit's streams are
// VFiles too). A VFile has no lock: one thread uses it at a time, or its owner serialises.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vtracker.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// The bytes of a file that its implementation keeps in memory ahead of the system, with the
// file's position and length. Written bytes that continue the window land in it; a data block
// appends chunk payloads to it and patches chunk heads in it without a call through the file.
// Only the file that owns the window moves it or hands it to the system.
// clang-format off
struct VFileWindow {
	uint8_t *				bytes = nullptr;              // capacity bytes; null until the file makes them
	uint64_t				capacity = 0;
	uint64_t				start = 0;                    // file offset of bytes[0]
	uint64_t				length = 0;                   // valid bytes from start
	uint64_t				dirtyBegin = 0, dirtyEnd = 0; // changed bytes, relative to start (none when equal)
	uint64_t				position = 0;                 // the file's position
	uint64_t				size = 0;                     // the file's length, changes not yet written included

	bool					Append( const void *data, uint64_t count ); // at position; false (nothing done) unless it continues the window and fits
	bool					Patch( uint64_t at, const void *data, uint64_t count ); // over valid bytes; the position stays
	void					Put( uint64_t offset, const void *data, uint64_t count ); // at offset from start; marks it changed

	// clang-format on
	void Drop() { start = length = dirtyBegin = dirtyEnd = 0; }
	static void Copy( uint8_t *to, const uint8_t *from, uint64_t count ); // quick for the few bytes of a count or head
};

// Open flags; callers combine them. Opened is set by a successful open, never passed in.
namespace VFileFlag {
// clang-format off
enum : uint32_t {
	Opened = 0x1,
	Read = 0x2,
	Write = 0x4,
	AtEnd = 0x10,		   // seek to the end after opening
	Create = 0x20,		   // create the file when it does not exist
	Truncate = 0x40,	   // cut to 0 bytes after opening; refused without Write
	Temporary = 0x1000,	   // removed at close
	RemoveOnClose = 0x2000 // removed at close (a half-built file disappears with its owner)
};
// clang-format on
} // namespace VFileFlag

class VFile : public VTracker<VFile>, public VMemoryAllocator {
public:
	enum : uint32_t {
		OpNone = 0,
		OpRead = 1,
		OpWrite = 2,
		OpSeek = 3
	};
	enum : int32_t {
		SeekStart = 0,
		SeekCurrent = 1,
		SeekEnd = 2
	};

	// clang-format off
							VFile() = default;
							VFile( const VFile & ) = delete;
	VFile &					operator=( const VFile & ) = delete;

	virtual					~VFile() = default;
	// clang-format on
	virtual const VString &GetPath() const { return path; } // the path of the last successful open

	// clang-format off
	virtual void			Close() = 0;
	virtual uint64_t		Resize( uint64_t size ) = 0;                   // the new size; 0 unless open for writing
	virtual uint64_t		Write( const void *data, uint64_t count ) = 0; // bytes written
	virtual uint64_t		Read( void *buffer, uint64_t count ) = 0;      // bytes read
	virtual uint64_t		Seek( int64_t offset, int32_t origin ) = 0;    // the new position
	virtual uint64_t		Tell() = 0;
	virtual uint64_t		GetSize() = 0;
	virtual void			Flush() = 0;
	virtual bool			IsEof() = 0;                                   // true while closed
	// Hands every byte written to the system and, for a disk file, waits until they are on the
	// disk: false when the system refused any of them since the last taken error, or refused the
	// sync. A file that keeps nothing back reports its refusals in its write counts alone.
	virtual bool			SyncToDisk();

	// clang-format on
	uint32_t GetFlags() const { return flags; }
	void ClearFlags( uint32_t bits ) { flags &= ~bits; }
	bool IsOpenFor( uint32_t access ) const { return ( flags & ( VFileFlag::Opened | access ) ) == ( VFileFlag::Opened | access ); }
	// The window that writes may go to directly while the file is open for writing; null for a
	// file without one. Whoever appends or patches through it marks the last operation a write.
	VFileWindow *GetWriteWindow() const { return writeWindow; }
	void MarkWritten() { lastOperation = OpWrite; }
	// A file that holds written bytes back may lose them after the write that gave them was
	// answered in full, when it hands them to the system: the system's error number for the
	// first write or sync it refused since the file was opened or the error was last taken (0
	// when none, or when the file learnt no number), which the call forgets.
	int TakeWriteError() {
		const int error = writeError;
		writeError = 0;
		return error;
	}
	int GetWriteError() const { return writeError; } // as TakeWriteError, which the call does not forget
	// A refusal learnt outside the file's own writes (its replacement of another file): kept as
	// the file's own, unless the file holds an earlier one.
	void NoteWriteError( int error ) {
		if ( writeError == 0 )
			writeError = error;
	}

	// clang-format off
protected:
	VString					path;
	uint32_t				lastOperation = OpNone;
	uint32_t				flags = 0;
	VFileWindow *			writeWindow = nullptr;
	int						writeError = 0;
};
// clang-format on

inline bool VFile::SyncToDisk() {
	Flush();
	return writeError == 0;
}

// Data blocks move a few bytes at a time (markers, counts, chunk heads): fixed-size copies that
// the compiler makes plain moves, instead of a library call each.
inline void VFileWindow::Copy( uint8_t *to, const uint8_t *from, uint64_t count ) {
	if ( count >= 8 && count <= 16 ) {
		std::memcpy( to, from, 8 );
		std::memcpy( to + count - 8, from + count - 8, 8 );
	} else if ( count >= 4 && count < 8 ) {
		std::memcpy( to, from, 4 );
		std::memcpy( to + count - 4, from + count - 4, 4 );
	} else if ( count < 4 ) {
		for ( uint64_t i = 0; i < count; ++i ) {
			to[i] = from[i];
		}
	} else {
		std::memcpy( to, from, count );
	}
}

inline void VFileWindow::Put( uint64_t offset, const void *data, uint64_t count ) {
	Copy( bytes + offset, static_cast<const uint8_t *>( data ), count );
	// One changed range: the gap between two changes is valid data written back unchanged.
	if ( dirtyEnd <= dirtyBegin ) {
		dirtyBegin = offset;
		dirtyEnd = offset + count;
	} else {
		dirtyBegin = std::min( dirtyBegin, offset );
		dirtyEnd = std::max( dirtyEnd, offset + count );
	}
	length = std::max( length, offset + count );
}

inline bool VFileWindow::Append( const void *data, uint64_t count ) {
	if ( position < start || position > start + length || count > capacity - ( position - start ) ) {
		return false;
	}
	Put( position - start, data, count );
	position += count;
	size = std::max( size, position );
	return true;
}

inline bool VFileWindow::Patch( uint64_t at, const void *data, uint64_t count ) {
	if ( at < start || at - start > length || count > length - ( at - start ) ) {
		return false;
	}
	Put( at - start, data, count );
	return true;
}

} // namespace VGE
