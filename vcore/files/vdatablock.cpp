#include "vcore/files/vdatablock.h"

#include <cstring>
#include <utility>

namespace VGE {

namespace {
// The innermost block alive on this thread: blocks live on the stack of the function that loads
// or saves, so they nest strictly and a new block over the same file reads inside its outer
// block's current chunk.
thread_local VDataBlock *tInnermostBlock = nullptr;
} // namespace

const char *DescribeFault( VDataBlockFault fault ) {
	switch ( fault ) {
	case VDataBlockFault::None:
		return "no failure";
	case VDataBlockFault::NoFile:
		return "no file";
	case VDataBlockFault::ShortRead:
		return "unexpected end of data";
	case VDataBlockFault::ShortWrite:
		return "write failed";
	case VDataBlockFault::Seek:
		return "seek failed";
	case VDataBlockFault::ChunkTooLarge:
		return "chunk size beyond the end of its data";
	case VDataBlockFault::StringTooLong:
		return "string length beyond the end of its chunk";
	case VDataBlockFault::TooDeep:
		return "data nested too deeply";
	case VDataBlockFault::EndWithSize:
		return "end chunk with a size";
	case VDataBlockFault::EndMisplaced:
		return "sequence ends where its data does not";
	case VDataBlockFault::ChunkOverrun:
		return "chunk read past its end";
	case VDataBlockFault::ChunkMissing:
		return "a chunk its kind always holds is missing";
	case VDataBlockFault::ChunkUnderrun:
		return "chunk longer than its reader takes";
	}
	return "unknown failure";
}

VDataBlock::VDataBlock( VStrongRef<VFile> f ) : ok( f.IsValid() ), ownFile( std::move( f ) ), fileRef( &ownFile ), file( ownFile.Get() ) {
	JoinChain();
}

VDataBlock::VDataBlock( VDataBlock &outerBlock )
	: ok( outerBlock.file != nullptr ), fileRef( outerBlock.fileRef ), file( outerBlock.file ) {
	JoinChain();
}

void VDataBlock::JoinChain() {
	if ( !ok )
		fault = VDataBlockFault::NoFile;
	outer = tInnermostBlock;
	tInnermostBlock = this;
	if ( outer ) {
		depth = outer->depth + 1;
		if ( depth > kMaxDepth )
			Fail( VDataBlockFault::TooDeep );
		if ( outer->file == file && outer->chunkOpenForReading ) {
			limit = outer->GetChunkEnd();
			endsAtLimit = !outer->recordsInChunk;
		}
	}
}

// A block that outlives a block made inside it (not the way blocks are meant to be used) is
// taken out of the chain all the same, so no later block sees a dead outer block. A failed block
// leaves its fault with the block it was made in, for that one's Fail.
VDataBlock::~VDataBlock() {
	if ( !ok && outer != nullptr && outer->file == file && !outer->innerFailed ) {
		outer->innerFailed = true;
		outer->innerFault = fault;
		outer->innerFaultOffset = faultOffset;
		outer->innerFaultReported = faultReported;
	}
	if ( tInnermostBlock == this ) {
		tInnermostBlock = outer;
		return;
	}
	for ( VDataBlock *b = tInnermostBlock; b; b = b->outer ) {
		if ( b->outer == this ) {
			b->outer = outer;
			break;
		}
	}
}

void VDataBlock::Fail( VDataBlockFault why ) {
	if ( why == VDataBlockFault::None && ( ok || fault == VDataBlockFault::None ) ) {
		// a failed block made inside this one, still alive, or else the last one that ended
		const VDataBlock *inner = nullptr;
		for ( const VDataBlock *b = tInnermostBlock; b != nullptr && b != this; b = b->outer )
			if ( b->file == file && !b->ok )
				inner = b;
		if ( inner != nullptr ) {
			FailAt( inner->fault, inner->faultOffset );
			faultReported = inner->faultReported;
			return;
		}
		if ( innerFailed ) {
			FailAt( innerFault, innerFaultOffset );
			faultReported = innerFaultReported;
			return;
		}
	}
	FailAt( why, file != nullptr ? file->Tell() : 0 );
}

void VDataBlock::Fail( VDataBlockFault why, uint64_t offset ) {
	FailAt( why, offset );
}

void VDataBlock::NoteUnread( uint64_t taken ) {
	if ( currentSeen < SeenTotal() && Seen( currentSeen ).head == payloadStart - 16 )
		Seen( currentSeen ).noted = true;
	NotePassedOver( { payloadStart - 16, chunkId, chunkSize, taken < chunkSize ? taken : chunkSize } );
}

void VDataBlock::NotePassedOver( const VUnreadChunk &part ) {
	for ( VDataBlock *b = this; b != nullptr && b->file == file; b = b->outer ) {
		++b->unreadCount;
		if ( b->unread.size() < kMaxUnreadKept )
			b->unread.push_back( part );
	}
}

void VDataBlock::FailAt( VDataBlockFault why, uint64_t offset ) {
	if ( ok || fault == VDataBlockFault::None ) {
		fault = why;
		faultOffset = offset;
		faultReported = false;
	}
	ok = false;
}

bool VDataBlock::IsNestedInSameFile() const {
	for ( const VDataBlock *b = outer; b; b = b->outer )
		if ( b->file == file )
			return true;
	return false;
}

VString VDataBlock::GetFileName() const {
	return file != nullptr ? file->GetPath() : VString();
}

uint64_t VDataBlock::ReadLimit() {
	if ( limit == kUnknownLimit )
		limit = file->GetSize();
	return limit;
}

uint64_t VDataBlock::BytesLeft() {
	const uint64_t end = chunkOpenForReading ? GetChunkEnd() : ReadLimit();
	const uint64_t pos = file->Tell();
	return pos < end ? end - pos : 0;
}

bool VDataBlock::PutThroughFile( const void *data, uint64_t size ) {
	return file->Write( data, size ) == size;
}

bool VDataBlock::BeginChunk( uint64_t id ) {
	if ( !ok )
		return false;
	chunkSize = 0;
	chunkOpenForReading = false;
	const uint64_t head[2] = { id, 0 };
	if ( !Put( head, sizeof( head ) ) ) {
		Fail( VDataBlockFault::ShortWrite );
		return false;
	}
	payloadStart = WritePosition();
	return true;
}

// An empty chunk keeps the 0 already written and the position where it is. A head still in the
// file's window is patched there; one the window has left behind is reached by seeking.
void VDataBlock::EndChunk() {
	if ( !ok )
		return;
	chunkSize = WritePosition() - payloadStart;
	if ( chunkSize == 0 )
		return;
	VFileWindow *window = file->GetWriteWindow();
	if ( window != nullptr && window->Patch( payloadStart - 8, &chunkSize, 8 ) )
		return;
	if ( file->Seek( static_cast<int64_t>( payloadStart - 8 ), VFile::SeekStart ) != payloadStart - 8 )
		Fail( VDataBlockFault::Seek );
	else if ( file->Write( &chunkSize, 8 ) != 8 )
		Fail( VDataBlockFault::ShortWrite );
	else if ( file->Seek( static_cast<int64_t>( payloadStart + chunkSize ), VFile::SeekStart ) != payloadStart + chunkSize )
		Fail( VDataBlockFault::Seek );
}

// An id 0 ends the sequence only as the end chunk and only where the sequence's data ends: a
// head read out of place (after a chunk whose size is wrong) that happens to hold a 0 must not
// end the sequence as if it were whole.
uint64_t VDataBlock::ReadChunk() {
	if ( !ok )
		return 0;
	uint64_t head[2];
	chunkOpenForReading = false;
	recordsInChunk = false;
	innerFailed = false;
	const uint64_t got = file->Read( head, sizeof( head ) );
	if ( got != sizeof( head ) ) {
		const uint64_t at = file->Tell();
		FailAt( VDataBlockFault::ShortRead, at >= got ? at - got : at );
		return 0;
	}
	payloadStart = file->Tell();
	chunkSize = head[1];
	chunkId = head[0];
	const uint64_t end = ReadLimit();
	// Compared without adding, so a size near 2^64 cannot wrap around to a small end.
	if ( payloadStart > end || chunkSize > end - payloadStart ) {
		FailAt( VDataBlockFault::ChunkTooLarge, payloadStart - sizeof( head ) );
		chunkSize = 0;
		return 0;
	}
	if ( head[0] == 0 && ( chunkSize != 0 || ( endsAtLimit && payloadStart != end ) ) ) {
		FailAt( chunkSize != 0 ? VDataBlockFault::EndWithSize : VDataBlockFault::EndMisplaced, payloadStart - sizeof( head ) );
		chunkSize = 0;
		return 0;
	}
	chunkOpenForReading = true;
	if ( head[0] != 0 )
		NoteRepeatedId();
	return head[0];
}

VDataBlock::SeenChunk &VDataBlock::Seen( uint32_t index ) {
	return index < kSeenInPlace ? seen[index] : seenBeyond[index - kSeenInPlace];
}

uint32_t VDataBlock::SeenTotal() const {
	return seenCount + uint32_t( seenBeyond.size() );
}

// A chunk already passed over (a newer version's, met twice) is not noted again.
void VDataBlock::NoteRepeatedId() {
	const uint64_t head = payloadStart - 16;
	const uint32_t total = SeenTotal();
	for ( currentSeen = 0; currentSeen < seenCount && seen[currentSeen].id != chunkId; ++currentSeen ) {
	}
	if ( currentSeen == seenCount && !seenBeyond.empty() ) {
		const auto found = seenBeyondById.find( chunkId );
		currentSeen = found != seenBeyondById.end() ? found->second : total;
	}
	if ( currentSeen == total ) {
		if ( seenCount < kSeenInPlace ) {
			++seenCount;
		} else {
			seenBeyond.emplace_back();
			seenBeyondById.emplace( chunkId, currentSeen );
		}
	} else if ( !Seen( currentSeen ).noted ) {
		NotePassedOver( { Seen( currentSeen ).head, chunkId, Seen( currentSeen ).size, 0, VUnreadWhy::Replaced } );
	}
	Seen( currentSeen ) = { chunkId, head, chunkSize, false };
}

bool VDataBlock::OpenRegion( uint64_t start, uint64_t size ) {
	if ( !ok )
		return false;
	const uint64_t fileSize = file->GetSize();
	chunkOpenForReading = false;
	if ( start > fileSize || size > fileSize - start ) {
		FailAt( VDataBlockFault::ChunkTooLarge, start );
		return false;
	}
	payloadStart = start;
	chunkSize = size;
	chunkOpenForReading = true;
	return true;
}

void VDataBlock::BeginRecords() {
	recordsInChunk = true;
}

bool VDataBlock::EndRecords() {
	recordsInChunk = false;
	if ( ok && chunkOpenForReading ) {
		const uint64_t at = file->Tell();
		if ( at != GetChunkEnd() )
			FailAt( VDataBlockFault::EndMisplaced, at );
	}
	return ok;
}

// Whatever the reader left of the chunk is what a save over the file would drop.
bool VDataBlock::SkipChunk() {
	if ( !ok )
		return false;
	const uint64_t at = file->Tell();
	if ( at < GetChunkEnd() )
		NoteUnread( at > payloadStart ? at - payloadStart : 0 );
	return SkipKnownChunk();
}

bool VDataBlock::SkipKnownChunk() {
	if ( !ok )
		return false;
	const uint64_t end = GetChunkEnd();
	if ( file->Seek( static_cast<int64_t>( end ), VFile::SeekStart ) != end )
		Fail( VDataBlockFault::Seek );
	return ok;
}

bool VDataBlock::FinishChunk() {
	if ( !ok )
		return false;
	const uint64_t end = GetChunkEnd();
	if ( file->Tell() > end ) {
		FailAt( VDataBlockFault::ChunkOverrun, end );
		return false;
	}
	return SkipChunk();
}

bool VDataBlock::ReadRaw( void *data, uint64_t size ) {
	if ( !ok )
		return false;
	if ( file->Read( data, size ) != size )
		Fail( VDataBlockFault::ShortRead );
	return ok;
}

bool VDataBlock::WriteRaw( const void *data, uint64_t size ) {
	if ( !ok )
		return false;
	if ( size != 0 && !Put( data, size ) )
		Fail( VDataBlockFault::ShortWrite );
	return ok;
}

bool VDataBlock::WriteString( const VString &text ) {
	const uint32_t count = text.GetLength();
	if ( !WriteU32( count ) )
		return false;
	return count == 0 || WriteRaw( text.GetData(), uint64_t( count ) * 2 );
}

namespace {

// The count is checked against the bytes left before anything is allocated, so a corrupt count
// cannot ask for hundreds of megabytes. Inlined into every reader: every string of every file
// passes here. A short string equal to likely takes likely's shared text, with no array of its
// own: loads read the same names over and over.
[[gnu::always_inline]] inline VDataBlockFault ReadCounted( VFile &file, uint64_t end, VString &text, const VString *likely ) {
	constexpr uint32_t kShortUnits = 64;
	text.Clear();
	uint32_t count = 0;
	if ( file.Read( &count, sizeof( count ) ) != sizeof( count ) )
		return VDataBlockFault::ShortRead;
	if ( count == 0 )
		return VDataBlockFault::None;
	const uint64_t position = file.Tell();
	const uint64_t left = position < end ? end - position : 0;
	if ( uint64_t( count ) * 2 > left || uint64_t( count ) + 1 >= 0x10000000u )
		return VDataBlockFault::StringTooLong;
	char16_t probe[kShortUnits];
	const bool probing = likely != nullptr && likely->GetLength() == count && count <= kShortUnits;
	if ( probing ) {
		if ( file.Read( probe, uint64_t( count ) * 2 ) != uint64_t( count ) * 2 )
			return VDataBlockFault::ShortRead;
		if ( std::memcmp( probe, likely->GetData(), size_t( count ) * 2 ) == 0 ) {
			text = *likely;
			return VDataBlockFault::None;
		}
	}
	VSharedArray<char16_t> units = VSharedArray<char16_t>::Allocate( count + 1 );
	if ( units.IsEmpty() )
		return VDataBlockFault::StringTooLong;
	if ( probing )
		std::memcpy( units.Get(), probe, size_t( count ) * 2 );
	else if ( file.Read( units.Get(), uint64_t( count ) * 2 ) != uint64_t( count ) * 2 )
		return VDataBlockFault::ShortRead;
	units.Get()[count] = 0;
	text.AssignBuffer( std::move( units ), count );
	return VDataBlockFault::None;
}

} // namespace

VDataBlockFault ReadCountedString( VFile &file, uint64_t end, VString &text ) {
	return ReadCounted( file, end, text, nullptr );
}

bool VDataBlock::ReadString( VString &text ) {
	return ReadStringLike( text, nullptr );
}

bool VDataBlock::ReadString( VString &text, const VString &likely ) {
	return ReadStringLike( text, &likely );
}

bool VDataBlock::ReadStringLike( VString &text, const VString *likely ) {
	if ( !ok ) {
		text.Clear();
		return false;
	}
	const VDataBlockFault why = ReadCounted( *file, chunkOpenForReading ? GetChunkEnd() : ReadLimit(), text, likely );
	if ( why != VDataBlockFault::None )
		Fail( why );
	return ok;
}

} // namespace VGE
