#pragma once
// Abstract random-access file. Every byte the engine reads or writes passes through one; code
// that takes a VFile relies on the virtual operations alone (the GUI toolkit's streams are
// VFiles too). A VFile has no lock: one thread uses it at a time, or its owner serialises.
#include <cstdint>

#include "vcore/vmemoryallocator.h"
#include "vcore/vstring.h"
#include "vcore/vtracker.h"

namespace VGE {

// Open flags; callers combine them. Opened is set by a successful open, never passed in.
namespace VFileFlag {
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

							VFile() = default;
							VFile( const VFile & ) = delete;
	VFile &					operator=( const VFile & ) = delete;

	virtual					~VFile() = default;
	virtual const VString &	GetPath() const { return path; }               // the path of the last successful open
	virtual void			Close() = 0;
	virtual uint64_t		Resize( uint64_t size ) = 0;                   // the new size; 0 unless open for writing
	virtual uint64_t		Write( const void *data, uint64_t count ) = 0; // bytes written
	virtual uint64_t		Read( void *buffer, uint64_t count ) = 0;      // bytes read
	virtual uint64_t		Seek( int64_t offset, int32_t origin ) = 0;    // the new position
	virtual uint64_t		Tell() = 0;
	virtual uint64_t		GetSize() = 0;
	virtual void			Flush() = 0;
	virtual bool			IsEof() = 0;                                   // true while closed

	uint32_t				GetFlags() const { return flags; }
	void					ClearFlags( uint32_t bits ) { flags &= ~bits; }
	bool					IsOpenFor( uint32_t access ) const {
		return ( flags & ( VFileFlag::Opened | access ) ) == ( VFileFlag::Opened | access );
	}

protected:
	VString					path;
	uint32_t				lastOperation = OpNone;
	uint32_t				flags = 0;
};

} // namespace VGE
