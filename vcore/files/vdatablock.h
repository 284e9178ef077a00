#pragma once
// The chunked stream every engine file is made of. A chunk is a u64 id, a u64 payload size and
// the payload; the end chunk (id 0, size 0: 16 zero bytes) ends a sequence; a payload may hold a
// whole nested sequence, written and read through a second VDataBlock over the same file.
// Integers are little-endian, values are raw memory images, strings are a u32 unit count and the
// UTF-16 units.
//
// The ok flag is sticky: after the first failed transfer or seek every operation does nothing,
// so a writer may issue a whole save and test ok once. Readers check what they read against
// what is left: a chunk larger than the rest of the file (or of the enclosing chunk), a string
// longer than the rest of its chunk and nesting deeper than kMaxDepth blocks all clear ok.
//
// A sequence ends only where its data ends: the end chunk of a file's sequence is the file's last
// 16 bytes (of a pack entry's, the entry's: OpenRegion), that of a nested sequence the last 16
// bytes of its enclosing chunk. An id 0 with a size, or one met anywhere else, is damage (a head
// read out of place after a wrong size), not an end: ReadChunk fails on it, so lost data never
// reads as a whole sequence. The one exception is a chunk that holds records one after another
// (an object tree, a controller list: BeginRecords): a record's sequence ends at its own end chunk,
// and the records together end at the chunk's end (EndRecords).
//
// Skipping is what the format intends for two things only: a chunk no reader of this build knows
// (a newer version's, or a class's this build reads less of), and the tail of a chunk longer
// than its reader takes (a newer version's added values). A load that passes over either still
// reads whole, and notes what it passed over (NoteUnread), so that a save over the file can say
// that it drops them. Every reading loop, at every level of nesting, skips through SkipChunk and
// FinishChunk, which note it; only an empty chunk, which holds nothing to drop, passes unnoted.
//
// No writer puts one id twice into a sequence, so a second chunk of an id is damage (an id
// changed into its neighbour's): the reader takes the later value, and ReadChunk notes the
// earlier chunk, whose value a save would drop, as passed over (VUnreadWhy::Replaced).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vcore/files/vfile.h"
#include "vcore/maths/vmathquaternion.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// Why a block stopped being ok: the first failure is kept, for load-failure messages and tools.
// clang-format off
enum class VDataBlockFault : uint8_t {
	None,
	NoFile,
	ShortRead, // the data ended early
	ShortWrite,
	Seek,
	ChunkTooLarge, // a chunk size beyond the rest of the file or of the enclosing chunk
	StringTooLong, // a string count beyond the rest of its chunk
	TooDeep,	   // more than kMaxDepth nested blocks
	EndWithSize,   // an id-0 head with a non-zero size
	EndMisplaced,  // a sequence that ends where its file, entry or enclosing chunk does not
	ChunkOverrun,  // a chunk's reader took more bytes than the chunk holds
	ChunkMissing,  // a sequence without a chunk its kind always holds
	ChunkUnderrun  // a chunk longer than its reader takes, as tools that know its size name it
};
// clang-format on

const char *DescribeFault( VDataBlockFault fault ); // a short English phrase

// A string as VDataBlock::ReadString reads it, at the file's position, with the bytes before
// end to read from; the fault, None once the string is read. For readers of string records
// outside any chunk (a data pack's directory), without a block.
// clang-format off
VDataBlockFault				ReadCountedString( VFile &file, uint64_t end, VString &text );
// clang-format on

// Why a load's data will not come back from a save of what it read.
enum class VUnreadWhy : uint8_t {
	Skipped,  // a chunk its reader took none of (taken 0) or only the first taken bytes of
	Replaced, // a chunk whose value a later chunk of the same id in its sequence replaced
	Transient // an object record of a tree marked Transient, which no save writes (id: its class id)
};

// A chunk a load passed over: none of it read (taken 0), or only the first taken bytes.
struct VUnreadChunk {
	uint64_t offset; // of the chunk's head (of a Transient object's record)
	uint64_t id;
	uint64_t size; // of its payload (of the record with everything below it)
	uint64_t taken;
	VUnreadWhy why = VUnreadWhy::Skipped;
	bool operator==( const VUnreadChunk & ) const = default;
};
using VUnreadChunks = std::vector<VUnreadChunk>;

// clang-format off

class VDataBlock : public VMemoryAllocator {
public:
	static constexpr uint32_t	kMaxDepth = 1024;
	static constexpr size_t		kMaxUnreadKept = 64;

	explicit				VDataBlock( VStrongRef<VFile> file ); // ok when the file is set
	// A block for a sequence nested in outer's current chunk, over outer's file: outer holds the
	// file's reference for longer than this block lives, so this one takes no count of its own.
	explicit				VDataBlock( VDataBlock &outer );
							VDataBlock( const VDataBlock & ) = delete;
	VDataBlock &			operator=( const VDataBlock & ) = delete;
	virtual					~VDataBlock();

	bool					BeginChunk( uint64_t id ); // writes the head with a 0 size; false once not ok
	void					EndChunk();                // patches the size of the chunk last begun
	template <class T>
	bool					WriteChunk( uint64_t id, const T &value ); // BeginChunk, the value, EndChunk: in one write
	uint64_t				ReadChunk();               // reads a head; 0 (and not ok) on a short, impossible or misplaced head
	bool					SkipChunk();               // seeks to the end of the chunk last read, noting what is left of it
	// A chunk its class knows and leaves on purpose (one it rebuilds from others): to its end,
	// with no note.
	bool					SkipKnownChunk();
	// After a chunk's reader: a position short of the chunk's end (a payload longer than the
	// reader knows) goes on to the end, noting the tail; one beyond it fails (ChunkOverrun): the
	// chunk's size is wrong and its reader took the bytes after it as values.
	bool					FinishChunk();
	// The bytes [start, start + size) of the file read as the payload of a chunk: blocks made
	// inside this one read there and end where it ends (a pack entry's data).
	bool					OpenRegion( uint64_t start, uint64_t size );
	// The current chunk holds records, each a sequence followed by more of the chunk: blocks
	// made inside it until EndRecords end at their end chunk wherever it stands. EndRecords
	// fails (EndMisplaced) unless the position is then the chunk's end.
	void					BeginRecords();
	bool					EndRecords();
	template <class Reader>
	bool					ReadChunks( Reader &&reader ); // the standard reading loop; reader(id, block) -> read it?

	// clang-format on
	const VStrongRef<VFile> &GetFile() const { return *fileRef; } // valid while the block lives
	VString GetFileName() const;								  // the file's path, or empty
	bool IsOk() const { return ok; }
	// Clears ok; keeps the first fault and the position where it was found. A failure without a
	// reason of its own takes the reason and the place of a block over the same file that failed
	// inside this one (still alive, or the last that ended in the current chunk).
	void Fail( VDataBlockFault why = VDataBlockFault::None );
	VDataBlockFault GetFault() const { return fault; }
	uint64_t GetFaultOffset() const { return faultOffset; } // the file position of the first fault
	// Whether a load has already written the line that names the failure (set by the one that wrote it).
	bool IsFaultReported() const { return faultReported; }
	void SetFaultReported() { faultReported = true; }
	bool IsNestedInSameFile() const; // an outer block on this thread uses the same file
	// The chunk last read was passed over from the taken'th byte of its payload on: noted here
	// and in the blocks this one was made in over the same file (the first kMaxUnreadKept), so
	// that the load of a whole file knows what its nested loads passed over.
	void NoteUnread( uint64_t taken );
	void NotePassedOver( const VUnreadChunk &part ); // as NoteUnread, for a part named in full
	uint64_t GetUnreadCount() const { return unreadCount; }
	const VUnreadChunks &GetUnread() const { return unread; }
	void Fail( VDataBlockFault why, uint64_t offset ); // as Fail, found at offset
	uint64_t GetPayloadStart() const { return payloadStart; }
	uint64_t GetChunkSize() const { return chunkSize; }
	uint64_t GetChunkEnd() const { return payloadStart + chunkSize; }
	uint32_t GetDepth() const { return depth; }

	// clang-format off
	bool					ReadRaw( void *data, uint64_t size ); // all bytes or not ok
	bool					WriteRaw( const void *data, uint64_t size );
	// clang-format on
	template <class T>
	bool Read( T &value ) {
		return ReadRaw( &value, sizeof( T ) );
	}
	template <class T>
	bool Write( const T &value );
	bool ReadU32( uint32_t &v ) { return Read( v ); }
	bool WriteU32( uint32_t v ) { return Write( v ); }
	bool ReadU64( uint64_t &v ) { return Read( v ); }
	bool WriteU64( uint64_t v ) { return Write( v ); }
	bool ReadF32( float &v ) { return Read( v ); }
	bool WriteF32( float v ) { return Write( v ); }
	bool ReadVector3( VVector3nrf &v ) { return Read( v ); }
	bool WriteVector3( const VVector3nrf &v ) { return Write( v ); }
	bool ReadVector4( VVector4nrf &v ) { return Read( v ); }
	bool WriteVector4( const VVector4nrf &v ) { return Write( v ); }
	bool ReadQuaternion( VQuaternionnrf &v ) { return Read( v ); }
	bool WriteQuaternion( const VQuaternionnrf &v ) { return Write( v ); }
	bool ReadMatrix( VMatrixT4nrf &v ) { return Read( v ); }
	bool WriteMatrix( const VMatrixT4nrf &v ) { return Write( v ); }
	// clang-format off
	bool					WriteString( const VString &text );
	bool					ReadString( VString &text ); // empty and not ok when the count exceeds what is left
	bool					ReadString( VString &text, const VString &likely ); // shares likely's text when equal to it

private:
	struct SeenChunk {
		uint64_t			id;
		uint64_t			head;
		uint64_t			size;
		bool				noted; // passed over already
	};
	static constexpr uint32_t kSeenInPlace = 8;

	bool					Put( const void *data, uint64_t size );            // all bytes written
	bool					PutThroughFile( const void *data, uint64_t size ); // Put's way when the window cannot take them
	uint64_t				WritePosition() const;
	uint64_t				ReadLimit(); // end of the region this block may read in
	uint64_t				BytesLeft(); // bytes left in the current chunk (or region)
	bool					ReadStringLike( VString &text, const VString *likely );
	void					JoinChain(); // becomes the innermost block of this thread
	void					NoteRepeatedId(); // after a head: an earlier chunk of its id is replaced
	SeenChunk &				Seen( uint32_t index );
	uint32_t				SeenTotal() const;
	void					FailAt( VDataBlockFault why, uint64_t offset );

	static constexpr uint64_t kUnknownLimit = ~uint64_t( 0 );

	bool					ok;
	VDataBlockFault			fault = VDataBlockFault::None;
	bool					chunkOpenForReading = false;
	bool					endsAtLimit = true;      // the sequence's end chunk is the region's last 16 bytes
	bool					recordsInChunk = false;  // BeginRecords until EndRecords
	bool					faultReported = false;
	uint32_t				depth = 0;
	uint64_t				payloadStart = 0;
	uint64_t				chunkSize = 0;
	uint64_t				chunkId = 0;           // of the chunk last read
	uint64_t				limit = kUnknownLimit; // the end of the region, once known
	uint64_t				faultOffset = 0;
	uint64_t				unreadCount = 0;
	VUnreadChunks			unread;
	// The chunks of this block's sequence read so far, one an id, for NoteRepeatedId: a few
	// in place (a sequence holds a dozen ids at most), the rest, which only damage makes, beside,
	// found by id: a damaged file may hold hundreds of thousands of ids, and each is looked up.
	SeenChunk				seen[kSeenInPlace];
	uint32_t				seenCount = 0;
	uint32_t				currentSeen = 0;      // the entry of the chunk last read
	std::vector<SeenChunk>	seenBeyond;
	std::unordered_map<uint64_t, uint32_t> seenBeyondById; // index into seen, by id
	// The failure of a block that failed inside this one's current chunk, for Fail
	bool					innerFailed = false;
	VDataBlockFault			innerFault = VDataBlockFault::None;
	uint64_t				innerFaultOffset = 0;
	bool					innerFaultReported = false;
	VStrongRef<VFile>		ownFile;         // empty for a block made over an outer block's file
	const VStrongRef<VFile> *fileRef;        // ownFile, or the outer block's
	VFile *					file;            // what fileRef holds
	VDataBlock *			outer = nullptr; // the block this one was made inside, on this thread
};
// clang-format on

// Writes go straight into the file's window when it offers one and they fit (a save's values
// are a few bytes each, copied inline); the file's own Write handles everything else, so the
// bytes are the same either way.
inline bool VDataBlock::Put( const void *data, uint64_t size ) {
	VFileWindow *window = file->GetWriteWindow();
	if ( window != nullptr && window->Append( data, size ) ) {
		file->MarkWritten();
		return true;
	}
	return PutThroughFile( data, size );
}

inline uint64_t VDataBlock::WritePosition() const {
	const VFileWindow *window = file->GetWriteWindow();
	return window != nullptr ? window->position : file->Tell();
}

template <class T>
bool VDataBlock::Write( const T &value ) {
	if ( ok && !Put( &value, sizeof( T ) ) )
		Fail( VDataBlockFault::ShortWrite );
	return ok;
}

// The chunk's size is known before it is written, so its head goes out with its value and needs
// no patch: the bytes and the block's state are those of BeginChunk, Write and EndChunk.
template <class T>
bool VDataBlock::WriteChunk( uint64_t id, const T &value ) {
	static_assert( sizeof( T ) != 0, "an empty chunk keeps BeginChunk and EndChunk" );
	if ( !ok )
		return false;
	uint8_t bytes[16 + sizeof( T )];
	const uint64_t head[2] = { id, sizeof( T ) };
	std::memcpy( bytes, head, sizeof( head ) );
	std::memcpy( bytes + sizeof( head ), &value, sizeof( T ) );
	chunkOpenForReading = false;
	if ( !Put( bytes, sizeof( bytes ) ) ) {
		chunkSize = 0;
		Fail( VDataBlockFault::ShortWrite );
		return false;
	}
	chunkSize = sizeof( T );
	payloadStart = WritePosition() - sizeof( T );
	return true;
}

// A sequence ends at its end chunk (ReadChunk refuses one that is not where the sequence's data
// ends); a chunk the reader does not know is skipped by its size, and the position goes on from
// the chunk's end when the reader took less than the chunk (never when it took more); both are
// noted as passed over.
template <class Reader>
bool VDataBlock::ReadChunks( Reader &&reader ) {
	uint64_t id = ReadChunk();
	while ( ok ) {
		if ( id != 0 && !reader( id, *this ) )
			SkipChunk();
		if ( ok && file->Tell() != GetChunkEnd() )
			FinishChunk();
		if ( id == 0 || !ok )
			break;
		id = ReadChunk();
	}
	return ok;
}

} // namespace VGE
