#include "vcore/vffile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "compat/win32/win32_file.h"

namespace VGE {

namespace F = VFileFlag;

VFFile::~VFFile() {
	Close();
}

const char16_t *VFFile::OpenMode( uint32_t f, bool creating ) {
	const bool temporary = ( f & F::Temporary ) != 0;
	if ( creating )
		return temporary ? u"wb+D" : u"wb+";
	if ( ( f & F::Read ) && !( f & F::Write ) )
		return temporary ? u"rbD" : u"rb";
	return temporary ? u"rb+D" : u"rb+";
}

// A failed open leaves the object closed with an empty path, ready to be opened again.
bool VFFile::Open( const VString &newPath, uint32_t newFlags ) {
	Close();
	if ( !( newFlags & ( F::Read | F::Write ) ) )
		return false;
	if ( ( newFlags & F::Truncate ) && !( newFlags & F::Write ) )
		return false;
	newFlags &= ~F::Opened;
	FILE *f = _wfopen( newPath.GetData(), OpenMode( newFlags, false ) );
	if ( !f && ( newFlags & F::Create ) )
		f = _wfopen( newPath.GetData(), OpenMode( newFlags, true ) );
	if ( !f )
		return false;
	stream = f;
	flags = newFlags | F::Opened;
	path = newPath;
	lastOperation = OpNone;
	const int64_t length = Win32FileLength( stream );
	size = length > 0 ? static_cast<uint64_t>( length ) : 0;
	position = 0;
	DropWindow();
	if ( newFlags & F::Truncate )
		Resize( 0 );
	if ( newFlags & F::AtEnd )
		Seek( 0, SeekEnd );
	return true;
}

void VFFile::Close() {
	if ( stream ) {
		FlushWindow();
		fclose( stream );
		stream = nullptr;
		if ( ( flags & ( F::Temporary | F::RemoveOnClose ) ) && !path.IsEmpty() )
			_wremove( path.GetData() );
	}
	DropWindow();
	window.reset();
	position = size = 0;
	flags = 0;
	lastOperation = OpNone;
	path.Clear();
}

void VFFile::DropWindow() {
	windowStart = windowLength = dirtyBegin = dirtyEnd = 0;
}

bool VFFile::FlushWindow() {
	if ( dirtyEnd <= dirtyBegin )
		return true;
	const uint64_t count = dirtyEnd - dirtyBegin;
	const bool	   ok = Win32WriteAt( stream, window.get() + dirtyBegin, count, windowStart + dirtyBegin ) == count;
	dirtyBegin = dirtyEnd = 0;
	return ok;
}

namespace {

// Data blocks move a few bytes at a time (markers, counts, chunk heads): fixed-size copies
// that the compiler makes plain moves, instead of a library call each.
inline void CopyFew( uint8_t *to, const uint8_t *from, uint64_t count ) {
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

} // namespace

// Keeps one changed range: the gap between two changes is valid window data written back
// unchanged.
void VFFile::PutInWindow( uint64_t offset, const uint8_t *bytes, uint64_t count ) {
	CopyFew( window.get() + offset, bytes, count );
	if ( dirtyEnd <= dirtyBegin ) {
		dirtyBegin = offset;
		dirtyEnd = offset + count;
	} else {
		dirtyBegin = std::min( dirtyBegin, offset );
		dirtyEnd = std::max( dirtyEnd, offset + count );
	}
	windowLength = std::max( windowLength, offset + count );
}

// Writes land in the window while they continue what it holds; a write elsewhere, or one that
// fills it, sends the changed bytes to the system first. Large writes go straight through.
uint64_t VFFile::Write( const void *data, uint64_t count ) {
	if ( !data || count == 0 || !IsOpenFor( F::Write ) )
		return 0;
	lastOperation = OpWrite;
	const uint8_t *bytes = static_cast<const uint8_t *>( data );
	if ( !window ) {
		window.reset( new ( std::nothrow ) uint8_t[kPieceSize] );
		DropWindow();
	}
	if ( !window || ( count >= kPieceSize && dirtyEnd <= dirtyBegin ) ) {
		if ( !FlushWindow() )
			return 0;
		const uint64_t at = position;
		const uint64_t written = TransferInPieces(
			count, [&]( uint64_t offset, uint64_t piece ) { return Win32WriteAt( stream, bytes + offset, piece, at + offset ); } );
		// The window may hold bytes that were just overwritten.
		if ( windowLength && at < windowStart + windowLength && at + count > windowStart )
			DropWindow();
		position += written;
		size = std::max( size, position );
		return written;
	}
	// Most writes are a few bytes that continue what the window holds: copied at once.
	if ( position >= windowStart && position <= windowStart + windowLength && count <= kPieceSize - ( position - windowStart ) ) {
		PutInWindow( position - windowStart, bytes, count );
		position += count;
		size = std::max( size, position );
		return count;
	}
	uint64_t done = 0;
	while ( done < count ) {
		if ( position < windowStart || position > windowStart + windowLength || position - windowStart >= kPieceSize ) {
			if ( !FlushWindow() )
				break;
			windowStart = position;
			windowLength = 0;
		}
		const uint64_t offset = position - windowStart;
		const uint64_t piece = std::min( count - done, kPieceSize - offset );
		PutInWindow( offset, bytes + done, piece );
		position += piece;
		done += piece;
	}
	size = std::max( size, position );
	return done;
}

uint64_t VFFile::Read( void *buffer, uint64_t count ) {
	if ( !buffer || count == 0 || !IsOpenFor( F::Read ) )
		return 0;
	lastOperation = OpRead;
	uint8_t *bytes = static_cast<uint8_t *>( buffer );
	if ( !window ) {
		window.reset( new ( std::nothrow ) uint8_t[kPieceSize] );
		DropWindow();
	}
	uint64_t done = 0;
	while ( done < count && position < size ) {
		if ( InWindow( position ) ) {
			const uint64_t offset = position - windowStart;
			const uint64_t piece = std::min( count - done, windowLength - offset );
			CopyFew( bytes + done, window.get() + offset, piece );
			position += piece;
			done += piece;
			continue;
		}
		if ( !FlushWindow() )
			break;
		const uint64_t remaining = count - done;
		if ( !window || remaining >= kPieceSize ) {
			const uint64_t at = position;
			const uint64_t got = TransferInPieces( remaining, [&]( uint64_t offset, uint64_t piece ) {
				return Win32ReadAt( stream, bytes + done + offset, piece, at + offset );
			} );
			position += got;
			done += got;
			break;
		}
		windowStart = position;
		windowLength = Win32ReadAt( stream, window.get(), kPieceSize, position );
		if ( windowLength == 0 )
			break;
	}
	return done;
}

// Positions beyond the end are allowed, as with the C runtime; a negative one is refused.
uint64_t VFFile::Seek( int64_t offset, int32_t origin ) {
	if ( !stream )
		return 0;
	lastOperation = OpSeek;
	const int64_t base = origin == SeekCurrent ? static_cast<int64_t>( position ) : origin == SeekEnd ? static_cast<int64_t>( size ) : 0;
	if ( base + offset >= 0 )
		position = static_cast<uint64_t>( base + offset );
	return position;
}

uint64_t VFFile::Tell() {
	return stream ? position : 0;
}

uint64_t VFFile::GetSize() {
	return stream ? size : 0;
}

void VFFile::Flush() {
	if ( !stream )
		return;
	FlushWindow();
	fflush( stream );
}

bool VFFile::IsEof() {
	return !stream || position >= size;
}

// A shorter file keeps the position inside it; a longer one reads zeros in the new part.
uint64_t VFFile::Resize( uint64_t newSize ) {
	if ( !IsOpenFor( F::Write ) )
		return 0;
	if ( newSize < position )
		position = newSize;
	FlushWindow();
	DropWindow();
	if ( _chsize_s( _fileno( stream ), static_cast<int64_t>( newSize ) ) == 0 )
		size = newSize;
	const int64_t length = Win32FileLength( stream );
	if ( length >= 0 )
		size = static_cast<uint64_t>( length );
	return size;
}

} // namespace VGE
