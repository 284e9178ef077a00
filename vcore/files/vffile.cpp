#include "vcore/files/vffile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include <sys/file.h>

#include "compat/win32/win32_file.h"
#include "vcore/files/vpath.h"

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
	// the system would open the file the path names up to its NUL
	if ( HasNulUnit( newPath ) ) {
		errno = EINVAL;
		return false;
	}
	FILE *f = _wfopen( newPath.GetData(), OpenMode( newFlags, false ) );
	if ( !f && ( newFlags & F::Create ) )
		f = _wfopen( newPath.GetData(), OpenMode( newFlags, true ) );
	return f != nullptr && Adopt( f, newPath, newFlags );
}

bool VFFile::OpenNew( const VString &newPath, uint32_t newFlags ) {
	Close();
	FILE *f = Win32CreateNewFile( newPath.GetData() );
	return f != nullptr && Adopt( f, newPath, ( newFlags & ~( F::Opened | F::Create | F::Truncate ) ) | F::Read | F::Write );
}

void VFFile::SetReplacedFile( const VString &target ) {
	replacedFile = target;
}

const VString &VFFile::GetReplacedFile() const {
	return replacedFile;
}

bool VFFile::Adopt( FILE *f, const VString &newPath, uint32_t newFlags ) {
	stream = f;
	writeError = 0;
	flags = newFlags | F::Opened;
	path = newPath;
	lastOperation = OpNone;
	const int64_t length = Win32FileLength( stream );
	window.size = length > 0 ? static_cast<uint64_t>( length ) : 0;
	window.position = 0;
	window.Drop();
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
	window.Drop();
	windowBytes.reset();
	window.bytes = nullptr;
	window.capacity = 0;
	window.position = window.size = 0;
	writeWindow = nullptr;
	flags = 0;
	lastOperation = OpNone;
	path.Clear();
}

bool VFFile::FlushWindow() {
	if ( window.dirtyEnd <= window.dirtyBegin )
		return true;
	const uint64_t count = window.dirtyEnd - window.dirtyBegin;
	const bool ok = WriteToSystem( window.bytes + window.dirtyBegin, count, window.start + window.dirtyBegin ) == count;
	window.dirtyBegin = window.dirtyEnd = 0;
	return ok;
}

// A full disk or a file-size limit refuses the rest of a write; the first refusal's reason is
// kept for whoever learns of it later.
uint64_t VFFile::WriteToSystem( const void *data, uint64_t count, uint64_t at ) {
	errno = 0;
	const uint64_t written = Win32WriteAt( stream, data, count, at );
	if ( written != count && writeError == 0 )
		writeError = errno != 0 ? errno : EIO;
	return written;
}

// The window's memory is made on first use; without it every transfer goes to the system.
bool VFFile::MakeWindowBytes() {
	if ( !windowBytes ) {
		windowBytes.reset( new ( std::nothrow ) uint8_t[kPieceSize] );
		window.Drop();
		window.bytes = windowBytes.get();
		window.capacity = windowBytes ? kPieceSize : 0;
	}
	return window.bytes != nullptr;
}

// Writes land in the window while they continue what it holds; a write elsewhere, or one that
// fills it, sends the changed bytes to the system first. Large writes go straight through.
uint64_t VFFile::Write( const void *data, uint64_t count ) {
	if ( !data || count == 0 || !IsOpenFor( F::Write ) )
		return 0;
	lastOperation = OpWrite;
	const uint8_t *bytes = static_cast<const uint8_t *>( data );
	if ( MakeWindowBytes() )
		writeWindow = &window;
	if ( !window.bytes || ( count >= kPieceSize && window.dirtyEnd <= window.dirtyBegin ) ) {
		if ( !FlushWindow() )
			return 0;
		const uint64_t at = window.position;
		const uint64_t written = TransferInPieces(
			count, [&]( uint64_t offset, uint64_t piece ) { return WriteToSystem( bytes + offset, piece, at + offset ); } );
		// The window may hold bytes that were just overwritten.
		if ( window.length && at < window.start + window.length && at + count > window.start )
			window.Drop();
		window.position += written;
		window.size = std::max( window.size, window.position );
		return written;
	}
	// Most writes are a few bytes that continue what the window holds: copied at once.
	if ( window.Append( bytes, count ) )
		return count;
	uint64_t done = 0;
	while ( done < count ) {
		if ( window.position < window.start || window.position > window.start + window.length ||
			 window.position - window.start >= kPieceSize ) {
			if ( !FlushWindow() )
				break;
			window.start = window.position;
			window.length = 0;
		}
		const uint64_t offset = window.position - window.start;
		const uint64_t piece = std::min( count - done, kPieceSize - offset );
		window.Put( offset, bytes + done, piece );
		window.position += piece;
		done += piece;
	}
	window.size = std::max( window.size, window.position );
	return done;
}

uint64_t VFFile::Read( void *buffer, uint64_t count ) {
	if ( !buffer || count == 0 || !IsOpenFor( F::Read ) )
		return 0;
	lastOperation = OpRead;
	uint8_t *bytes = static_cast<uint8_t *>( buffer );
	MakeWindowBytes();
	uint64_t done = 0;
	while ( done < count && window.position < window.size ) {
		if ( InWindow( window.position ) ) {
			const uint64_t offset = window.position - window.start;
			const uint64_t piece = std::min( count - done, window.length - offset );
			VFileWindow::Copy( bytes + done, window.bytes + offset, piece );
			window.position += piece;
			done += piece;
			continue;
		}
		if ( !FlushWindow() )
			break;
		const uint64_t remaining = count - done;
		if ( !window.bytes || remaining >= kPieceSize ) {
			const uint64_t at = window.position;
			const uint64_t got = TransferInPieces( remaining,
				[&]( uint64_t offset, uint64_t piece ) { return Win32ReadAt( stream, bytes + done + offset, piece, at + offset ); } );
			window.position += got;
			done += got;
			break;
		}
		window.start = window.position;
		window.length = Win32ReadAt( stream, window.bytes, kPieceSize, window.position );
		if ( window.length == 0 )
			break;
	}
	return done;
}

// Positions beyond the end are allowed, as with the C runtime; a negative one is refused.
uint64_t VFFile::Seek( int64_t offset, int32_t origin ) {
	if ( !stream )
		return 0;
	lastOperation = OpSeek;
	const int64_t base = origin == SeekCurrent ? static_cast<int64_t>( window.position )
						 : origin == SeekEnd   ? static_cast<int64_t>( window.size )
											   : 0;
	if ( base + offset >= 0 )
		window.position = static_cast<uint64_t>( base + offset );
	return window.position;
}

uint64_t VFFile::Tell() {
	return stream ? window.position : 0;
}

uint64_t VFFile::GetSize() {
	return stream ? window.size : 0;
}

void VFFile::Flush() {
	if ( !stream )
		return;
	FlushWindow();
	fflush( stream );
}

bool VFFile::IsEof() {
	return !stream || window.position >= window.size;
}

bool VFFile::GetDiskState( VFileDiskState &state ) {
	if ( !stream )
		return false;
	Flush();
	Win32FileState open, named;
	if ( !Win32StreamState( stream, open ) || !Win32PathState( path.GetData(), named ) )
		return false;
	state.volume = open.volume;
	state.index = open.index;
	state.size = open.size;
	state.lastWrite = open.lastWrite;
	state.lastChange = open.lastChange;
	state.readOnly = open.readOnly;
	state.namedVolume = named.volume;
	state.namedIndex = named.index;
	return true;
}

bool VFFile::LockFile( uint32_t waitMs ) {
	if ( !stream )
		return false;
	const int descriptor = _fileno( stream );
	const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds( waitMs );
	for ( ;; ) {
		if ( flock( descriptor, LOCK_EX | LOCK_NB ) == 0 ) {
			// What the last holder wrote is read from the system, not from what this file kept.
			FlushWindow();
			window.Drop();
			const int64_t length = Win32FileLength( stream );
			window.size = length > 0 ? static_cast<uint64_t>( length ) : 0;
			return true;
		}
		if ( errno != EWOULDBLOCK && errno != EINTR )
			return false;
		if ( std::chrono::steady_clock::now() >= until ) {
			errno = EWOULDBLOCK;
			return false;
		}
		// the holder's turn lasts one commit: a few milliseconds
		std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
	}
}

void VFFile::UnlockFile() {
	if ( stream )
		flock( _fileno( stream ), LOCK_UN );
}

bool VFFile::SyncToDisk() {
	if ( !stream )
		return false;
	Flush();
	if ( writeError == 0 ) {
		if ( const int refused = _commit( _fileno( stream ) ); refused != 0 )
			writeError = refused;
	}
	return writeError == 0;
}

bool VFFile::TakeOwnerOf( const VString &owned, bool &ownerKept, bool &groupKept ) {
	if ( !stream ) {
		errno = EBADF;
		ownerKept = groupKept = false;
		return false;
	}
	return Win32CopyFileOwner( owned.GetData(), stream, ownerKept, groupKept );
}

VString DescribeFileError( int error ) {
	char buffer[256] = {};
	return VString::FromUtf8( strerror_r( error, buffer, sizeof( buffer ) ) );
}

VString FileErrorClause( int error ) {
	return error != 0 ? VString( ": " ).Append( DescribeFileError( error ) ) : VString();
}

bool GetFileDiskState( const VString &path, VFileDiskState &state ) {
	VFFile file;
	return file.Open( path, VFileFlag::Read ) && file.GetDiskState( state );
}

namespace {

// Four lanes of 64-bit multiply-rotate mixing over the bytes, so that the file is read about as
// fast as the disk cache hands it out; the length goes in last. Not proof against anyone who
// means to collide it: it tells a changed file from the one marked.
class VByteDigest {
public:
	void Add( const uint8_t *bytes, size_t count ) {
		length += count;
		size_t at = 0;
		for ( ; at + 32 <= count; at += 32 ) {
			for ( int lane = 0; lane < 4; ++lane ) {
				uint64_t word;
				std::memcpy( &word, bytes + at + lane * 8, 8 );
				lanes[lane] = Mix( lanes[lane], word );
			}
		}
		for ( ; at < count; ++at ) {
			lanes[at % 4] = Mix( lanes[at % 4], bytes[at] );
		}
	}
	uint64_t Final() const {
		uint64_t h = length * kPrime2;
		for ( const uint64_t lane : lanes ) {
			h = Mix( h, lane );
		}
		return h ^ ( h >> 29 );
	}

private:
	static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
	static constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
	static uint64_t Mix( uint64_t lane, uint64_t word ) {
		lane += word * kPrime2;
		lane = ( lane << 31 ) | ( lane >> 33 );
		return lane * kPrime1;
	}
	uint64_t lanes[4] = { kPrime1, kPrime2, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull };
	uint64_t length = 0;
};

// The digest of the bytes of the file the path names, when that file is still the one (and of
// the size) the state tells; false otherwise or when it cannot be read whole.
bool DigestFile( const VString &path, const VFileDiskState &expected, uint64_t &digest ) {
	VFFile file;
	VFileDiskState found;
	if ( !file.Open( path, F::Read ) || !file.GetDiskState( found ) || found.volume != expected.volume || found.index != expected.index ||
		 found.size != expected.size )
		return false;
	uint8_t beyond;
	return DigestBytes( file, 0, expected.size, digest ) && file.Read( &beyond, 1 ) == 0;
}

// Everything but the change time as it was: only the bytes can tell what happened.
bool OnlyChangeTimeMoved( const VFileDiskState &was, const VFileDiskState &now ) {
	VFileDiskState same = now;
	same.lastChange = was.lastChange;
	return same == was && now.lastChange != was.lastChange;
}

} // namespace

bool DigestBytes( VFile &file, uint64_t at, uint64_t size, uint64_t &digest ) {
	constexpr uint64_t kPiece = uint64_t( 1 ) << 20;
	std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[std::min( size, kPiece ) + 1] );
	if ( !buffer || file.Seek( static_cast<int64_t>( at ), VFile::SeekStart ) != at )
		return false;
	VByteDigest bytes;
	for ( uint64_t done = 0; done < size; ) {
		const uint64_t count = std::min( size - done, kPiece );
		if ( file.Read( buffer.get(), count ) != count )
			return false;
		bytes.Add( buffer.get(), size_t( count ) );
		done += count;
	}
	digest = bytes.Final();
	return true;
}

void VFileMark::TakeDigest( const VString &path ) {
	digested = marked && !absent && DigestFile( path, state, digest );
}

// A path that names nothing openable is marked as empty only when nothing is there at all: a
// file that is there but cannot be read is not the owner's to take as its own.
void VFileMark::Mark( const VString &path ) {
	absent = false;
	marked = GetFileDiskState( path, state );
	if ( !marked && !path.IsEmpty() && GetFileAttributesW( path.GetData() ) == INVALID_FILE_ATTRIBUTES ) {
		state = VFileDiskState();
		marked = absent = true;
	}
	TakeDigest( path );
}

void VFileMark::Mark( VFFile &file ) {
	absent = false;
	marked = file.GetDiskState( state );
	TakeDigest( file.GetPath() );
}

void VFileMark::Clear() {
	marked = absent = digested = false;
	state = VFileDiskState();
}

VFileCheck VFileMark::Compare( const VString &path, const VFileDiskState &now ) const {
	if ( absent )
		return VFileCheck::Changed;
	if ( now == state )
		return VFileCheck::AsLeft;
	uint64_t found = 0;
	if ( digested && OnlyChangeTimeMoved( state, now ) && DigestFile( path, now, found ) && found == digest )
		return VFileCheck::AsLeft;
	return VFileCheck::Changed;
}

// A file no one may write now is refused by the save itself, which says why; asking first
// whether to save over it would only lead to that refusal.
VFileCheck VFileMark::Check( const VString &path ) const {
	if ( !marked )
		return VFileCheck::AsLeft;
	VFileDiskState now;
	if ( !GetFileDiskState( path, now ) )
		return !absent || GetFileAttributesW( path.GetData() ) == INVALID_FILE_ATTRIBUTES ? VFileCheck::AsLeft : VFileCheck::Changed;
	if ( now.readOnly )
		return VFileCheck::ReadOnly;
	return Compare( path, now );
}

VFileCheck VFileMark::Check( VFFile &file ) const {
	if ( !marked )
		return VFileCheck::AsLeft;
	VFileDiskState now;
	if ( !file.GetDiskState( now ) )
		return VFileCheck::Changed;
	if ( now.readOnly )
		return VFileCheck::ReadOnly;
	return Compare( file.GetPath(), now );
}

bool VFileMark::IsAsLeft( const VString &path ) const {
	return Check( path ) != VFileCheck::Changed;
}

// A shorter file keeps the position inside it; a longer one reads zeros in the new part.
uint64_t VFFile::Resize( uint64_t newSize ) {
	if ( !IsOpenFor( F::Write ) )
		return 0;
	if ( newSize < window.position )
		window.position = newSize;
	// Changed bytes past the new end are cut off, not handed to a system that may refuse them.
	if ( window.start + window.dirtyEnd > newSize ) {
		const uint64_t kept = newSize > window.start ? newSize - window.start : 0;
		window.dirtyEnd = std::max( window.dirtyBegin, std::min( window.dirtyEnd, kept ) );
	}
	FlushWindow();
	window.Drop();
	if ( _chsize_s( _fileno( stream ), static_cast<int64_t>( newSize ) ) == 0 )
		window.size = newSize;
	const int64_t length = Win32FileLength( stream );
	if ( length >= 0 )
		window.size = static_cast<uint64_t>( length );
	return window.size;
}

} // namespace VGE
