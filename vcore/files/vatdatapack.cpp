#include "vcore/files/vatdatapack.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "compat/win32/win32_file.h"
#include "vcore/containers/vuniquename.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

using Node = VStrongRef<VATDataPackFile>;
namespace F = VFileFlag;

bool WriteAll( const VStrongRef<VFile> &file, const void *data, uint64_t size ) {
	return file->Write( data, size ) == size;
}

bool ReadAll( const VStrongRef<VFile> &file, void *data, uint64_t size ) {
	return file->Read( data, size ) == size;
}

bool SeekTo( const VStrongRef<VFile> &file, uint64_t position ) {
	return file->Seek( static_cast<int64_t>( position ), VFile::SeekStart ) == position;
}

template <typename... Args>
VString FormatDamage( const char16_t *format, Args... args ) {
	VString text;
	text.FormatWide( format, args... );
	return text;
}

// Bytes in memory with a position, read and written as a file: the directory is assembled in one
// (the nodes' WriteHeader writes into it) and handed to the pack file in one write, and the
// probe reads a file's tail back from one.
class VMemoryFile : public VFile {
public:
	std::vector<uint8_t> bytes;

	VMemoryFile() { flags = F::Opened | F::Read | F::Write; }
	void Close() override {}
	uint64_t Resize( uint64_t ) override { return 0; }
	uint64_t Write( const void *data, uint64_t count ) override {
		if ( !data )
			return 0;
		const uint8_t *p = static_cast<const uint8_t *>( data );
		const uint64_t over = std::min<uint64_t>( count, bytes.size() - at );
		std::memcpy( bytes.data() + at, p, over );
		bytes.insert( bytes.end(), p + over, p + count );
		at += count;
		return count;
	}
	uint64_t Read( void *data, uint64_t count ) override {
		count = std::min<uint64_t>( count, bytes.size() - at );
		std::memcpy( data, bytes.data() + at, count );
		at += count;
		return count;
	}
	uint64_t Seek( int64_t offset, int32_t ) override { return at = std::min<uint64_t>( uint64_t( offset ), bytes.size() ); }
	uint64_t Tell() override { return at; }
	uint64_t GetSize() override { return bytes.size(); }
	void Flush() override {}
	bool IsEof() override { return at == bytes.size(); }

private:
	uint64_t at = 0;
};

// Reads the bytes after the end of a directory list as the format would had that end been a
// record marker, and more strictly than the directory read: data inside the data area, a name of
// 1 to kMaxName printable units, the record's own list and the rest of its list, up to kRecords
// records and kDepth levels. Bytes that read so are records a lost marker cut off, not what
// may follow a directory (an earlier, killed write's data or directory).
class VRecordProbe {
public:
	static constexpr uint32_t kRecords = 64;

	VRecordProbe( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset )
		: file( file ), dataStart( dataStart ), directoryOffset( directoryOffset ) {}

	bool RecordAndRest() { return Record( 0 ) && List( 0 ); }

private:
	static constexpr uint32_t kMaxName = 4096;
	static constexpr uint32_t kDepth = 64;

	bool Inside( uint64_t offset ) const { return offset >= dataStart && offset <= directoryOffset; }
	// true once enough records read whole: what follows is not looked at
	bool Enough() const { return records >= kRecords; }
	bool List( uint32_t depth ) {
		while ( !Enough() ) {
			uint8_t marker = 0;
			if ( !ReadAll( file, &marker, 1 ) || marker > 1 )
				return false;
			if ( marker == 0 )
				return true;
			if ( !Record( depth ) )
				return false;
		}
		return true;
	}
	bool Record( uint32_t depth ) {
		++records;
		uint64_t range[2];
		uint32_t length = 0;
		if ( depth > kDepth || !ReadAll( file, range, 16 ) || !ReadAll( file, &length, 4 ) || length == 0 || length > kMaxName )
			return false;
		if ( range[1] == 0 ? range[0] != 0 && !Inside( range[0] ) : !Inside( range[0] ) || range[1] > directoryOffset - range[0] )
			return false;
		name.resize( length );
		if ( !ReadAll( file, name.data(), 2 * uint64_t( length ) ) )
			return false;
		return std::all_of( name.begin(), name.end(), []( char16_t unit ) { return unit >= 0x20; } ) && List( depth + 1 );
	}

	const VStrongRef<VFile> &file;
	uint64_t dataStart;
	uint64_t directoryOffset;
	uint32_t records = 0;
	std::vector<char16_t> name;
};

// A byte range of the file that a record lists as an entry's data.
struct Extent {
	uint64_t offset, size;
	bool operator<( const Extent &other ) const { return offset < other.offset || ( offset == other.offset && size < other.size ); }
};

// The bytes after the directory the header points at, read as the format reads a directory from
// every place there where a list may start (more strictly: names of 1 to kMaxName printable
// units, data before the record that lists it). What a killed write of this pack leaves there
// reads as a directory that lists the entries this one lists where it lists them, data the
// write appended after this directory, and at most one entry (with what it holds) whose data
// this directory does not list and which lies before it, in a gap: an entry taken back after
// its removal (after a directory that lists no data, only as the one write after it). Any other
// list there (one that lists data this directory does not, or data over this directory's own
// bytes) is the directory of a header that was moved, or records cut off this one.
//
// Each place is read once: the verdict on the rest of a list is kept by where it starts, so a
// list that nests in or follows one read before is not read again, and the cost grows with the
// bytes looked at. Only places that hold a record marker are kept (a rank over the marker
// bytes finds each one's slot).
class VTailScan {
public:
	VTailScan( std::vector<uint8_t> &&window, uint64_t windowAt, bool reachesEnd, uint64_t dataStart, uint64_t directoryAt,
		uint64_t directoryEnd, const std::vector<Extent> &listed )
		: bytes( std::move( window ) ), base( windowAt ), reachesEnd( reachesEnd ), dataStart( dataStart ), directoryAt( directoryAt ),
		  directoryEnd( directoryEnd ), listed( listed ) {
		const size_t blocks = ( bytes.size() + 63 ) / 64;
		markers.assign( blocks, 0 );
		before.assign( blocks, 0 );
		uint32_t count = 0;
		for ( size_t i = 0; i < bytes.size(); ++i )
			if ( bytes[i] == 1 )
				markers[i >> 6] |= uint64_t( 1 ) << ( i & 63 );
		for ( size_t b = 0; b < blocks; ++b ) {
			before[b] = count;
			count += uint32_t( std::popcount( markers[b] ) );
		}
		verdicts.assign( count, kUnknown );
	}

	// Where the first list starts that no write from the directory leaves; UINT64_MAX when none.
	uint64_t FindStranger() {
		// A restore into a pack whose directory lists no data writes only a directory, right after
		// that one: what reads as records there, whole or cut off by the end of the file, is it.
		size_t restoring = 0;
		if ( listed.empty() && base == directoryEnd && !bytes.empty() && bytes[0] == 1 ) {
			ranOut = false;
			const uint32_t verdict = List( 0, 0 );
			restoring = verdict != kFail ? End( verdict ) : ranOut && reachesEnd ? bytes.size() : 0;
		}
		for ( size_t at = 0; at < bytes.size(); ) {
			const void *marker = std::memchr( bytes.data() + at, 1, bytes.size() - at );
			if ( !marker )
				break;
			at = static_cast<size_t>( static_cast<const uint8_t *>( marker ) - bytes.data() );
			const uint32_t verdict = List( at, 0 );
			if ( verdict == kFail ) {
				++at;
				continue;
			}
			// A header moved onto a 0x00 points at an empty list: records there of data before it
			// are a restore's only where the restore's directory is.
			const uint32_t restorable = !listed.empty() || at < restoring ? 1 : 0;
			if ( ( verdict & kBad ) != 0 || ( verdict & kRestoredMask ) > restorable )
				return base + at;
			at = End( verdict ); // what nests in a list that a write leaves is part of it
		}
		return UINT64_MAX;
	}

private:
	static constexpr uint32_t kMaxName = 4096;
	static constexpr uint32_t kDepth = 64;
	// A verdict: (where the list ends + 1) << 3, a bad record, the entries taken back (0, 1, 2 or more).
	static constexpr uint32_t kUnknown = 0, kFail = 7, kBad = 4, kRestoredMask = 3;
	static size_t End( uint32_t verdict ) { return ( verdict >> 3 ) - 1; }
	static uint32_t Make( size_t end, bool bad, uint32_t restored ) {
		return uint32_t( ( end + 1 ) << 3 ) | ( bad ? kBad : 0 ) | std::min<uint32_t>( restored, 2 );
	}
	uint32_t &Slot( size_t at ) {
		const uint64_t below = markers[at >> 6] & ( ( uint64_t( 1 ) << ( at & 63 ) ) - 1 );
		return verdicts[before[at >> 6] + uint32_t( std::popcount( below ) )];
	}
	template <class T>
	T Get( size_t at ) const {
		T value;
		std::memcpy( &value, bytes.data() + at, sizeof( T ) );
		return value;
	}
	enum class Kind {
		Listed,	  // as this directory lists it, or data appended after it, or none
		Restored, // in a gap before this directory
		Bad
	};
	Kind Classify( uint64_t offset, uint64_t size ) const {
		if ( size == 0 || offset >= directoryEnd )
			return Kind::Listed;
		const auto next = std::upper_bound( listed.begin(), listed.end(), Extent{ offset, size } );
		if ( next != listed.begin() && std::prev( next )->offset == offset && std::prev( next )->size == size )
			return Kind::Listed;
		const bool overlapsNext = next != listed.end() && next->offset < offset + size;
		const bool overlapsPrevious = next != listed.begin() && std::prev( next )->offset + std::prev( next )->size > offset;
		return offset + size <= directoryAt && !overlapsNext && !overlapsPrevious ? Kind::Restored : Kind::Bad;
	}

	// The verdict on the list that starts at `at`, or kFail where none does.
	uint32_t List( size_t at, uint32_t depth ) {
		const size_t first = pending.size();
		uint32_t result = kFail;
		for ( ;; ) {
			ranOut = ranOut || at >= bytes.size();
			if ( at >= bytes.size() || bytes[at] > 1 )
				break;
			if ( bytes[at] == 0 ) {
				result = Make( at + 1, false, 0 );
				break;
			}
			if ( const uint32_t known = Slot( at ); known != kUnknown ) {
				result = known;
				break;
			}
			uint32_t own = kFail;
			const size_t child = Record( at, depth, own );
			pending.push_back( { at, own } );
			if ( own == kFail )
				break;
			at = child;
		}
		// each record's verdict is the rest of the list from it
		bool bad = result != kFail && ( result & kBad ) != 0;
		uint32_t restored = result != kFail ? result & kRestoredMask : 0;
		for ( size_t i = pending.size(); i > first; --i ) {
			const Pending &p = pending[i - 1];
			if ( result != kFail ) {
				bad = bad || ( p.own & kBad ) != 0;
				restored += p.own & kRestoredMask;
				result = Make( End( result ), bad, restored );
			}
			Slot( p.at ) = result;
		}
		pending.resize( first );
		return result;
	}

	// The record at `at` with its own list: own receives its verdict (its end is where the rest of
	// its list starts), kFail when it does not read.
	size_t Record( size_t at, uint32_t depth, uint32_t &own ) {
		own = kFail;
		if ( depth > kDepth )
			return 0;
		if ( bytes.size() - at < 21 ) {
			ranOut = true;
			return 0;
		}
		const uint64_t offset = Get<uint64_t>( at + 1 ), size = Get<uint64_t>( at + 9 );
		const uint32_t length = Get<uint32_t>( at + 17 );
		const uint64_t place = base + at;
		if ( size == 0 ? offset != 0 && ( offset < dataStart || offset > place )
					   : offset < dataStart || offset > place || size > place - offset )
			return 0;
		if ( length == 0 || length > kMaxName )
			return 0;
		if ( bytes.size() - at - 21 < 2 * uint64_t( length ) ) {
			ranOut = true;
			return 0;
		}
		for ( size_t unit = at + 21; unit < at + 21 + 2 * size_t( length ); unit += 2 )
			if ( Get<uint16_t>( unit ) < 0x20 )
				return 0;
		const size_t child = at + 21 + 2 * size_t( length );
		const uint32_t children = List( child, depth + 1 );
		if ( children == kFail )
			return 0;
		const Kind kind = Classify( offset, size );
		own = Make( End( children ), kind == Kind::Bad || ( children & kBad ) != 0,
			kind == Kind::Restored ? 1 : children & kRestoredMask ); // what a restored entry holds was restored with it
		return End( children );
	}

	struct Pending {
		size_t at;
		uint32_t own;
	};
	std::vector<uint8_t> bytes;
	uint64_t base;
	bool reachesEnd;	 // the window ends where the file does
	bool ranOut = false; // a read failed at the end of the window
	uint64_t dataStart, directoryAt, directoryEnd;
	const std::vector<Extent> &listed;
	std::vector<uint64_t> markers;
	std::vector<uint32_t> before, verdicts;
	std::vector<Pending> pending;
};

// Where in [from, the file's end) a list starts that no write from the directory at
// directoryAt leaves; UINT64_MAX where none does. A tail longer than two windows is looked at in
// its first window (where a directory the header points into goes on) and its last (where one
// the header points before ends, and what a killed write left after it).
uint64_t FindStrangeList(
	const VStrongRef<VFile> &file, uint64_t from, uint64_t dataStart, uint64_t directoryAt, const std::vector<Extent> &listed ) {
	constexpr uint64_t kWindow = uint64_t( 32 ) << 20;
	const uint64_t size = file->GetSize();
	if ( from >= size )
		return UINT64_MAX;
	const uint64_t tail = size - from;
	const std::pair<uint64_t, uint64_t> windows[2] = { { from, std::min( tail, tail > 2 * kWindow ? kWindow : tail ) },
		{ size - kWindow, tail > 2 * kWindow ? kWindow : 0 } };
	for ( const auto &[at, length] : windows ) {
		if ( length == 0 )
			continue;
		std::vector<uint8_t> window;
		window.resize( length );
		if ( !SeekTo( file, at ) || !ReadAll( file, window.data(), length ) )
			return UINT64_MAX;
		const uint64_t found =
			VTailScan( std::move( window ), at, at + length == size, dataStart, directoryAt, from, listed ).FindStranger();
		if ( found != UINT64_MAX )
			return found;
	}
	return UINT64_MAX;
}

} // namespace

// One change of the pack file, with one way back. It begins with the check of the file (a
// refused check begins nothing) and the file's length; what it appends goes from there on, and
// Finish writes a directory after it and then points the header at that. Until the header made
// it, RollBack puts every node it moved back, takes back the tree changes recorded with it (in
// the reverse order) and cuts the file back to the length it had, so the file is byte for byte as
// it was. When not even the old header could be written back, which header the disk holds is not
// known: then nothing is cut, and the next commit appends after both directories. Whatever it
// ends with, the file is marked as the pack left it.
class VATDataPack::Commit {
public:
	explicit Commit( VATDataPack &owner ) : pack( owner ) {
		pack.writeError = 0;
		begun = pack.CheckWritable( removed );
		if ( !begun )
			return;
		length = pack.file->GetSize();
		at = std::max( length, pack.headerPosition + 16 );
		directoryAt = pack.directoryOffset;
	}
	~Commit() {
		if ( !begun )
			return;
		RollBack();
		pack.MarkFileState();
	}
	Commit( const Commit & ) = delete;
	Commit &operator=( const Commit & ) = delete;

	bool IsBegun() const { return begun; }
	uint64_t GetEnd() const { return at; } // where the next append goes: the end of the file at first

	// A node's data is said to be elsewhere; the rollback says where it was.
	void Place( const Node &node, uint64_t offset, uint64_t size ) {
		VMutexLock nodeGuard( node->nodeLock );
		placed.push_back( { node, node->dataOffset, node->dataSize } );
		node->dataOffset = offset;
		node->dataSize = size;
	}
	void Place( const Node &node, uint64_t offset ) { Place( node, offset, node->GetDataSize() ); }

	// The object's data after what was appended so far; the node's lock is left before the
	// directory is written, which locks the nodes in tree order.
	bool AppendEntry( const Node &node, const VStrongRef<VATDataPackVFile> &object, bool defaults ) {
		VMutexLock nodeGuard( node->nodeLock );
		if ( !SeekTo( pack.file, at ) || !( defaults ? object->SaveDefault( pack.file ) : object->Save( pack.file ) ) )
			return false;
		// an entry without data goes where the directory read expects one
		const uint64_t written = pack.file->Tell() - at;
		Place( node, written == 0 ? pack.headerPosition + 16 : at, written );
		at += written;
		return true;
	}

	// size bytes of the pack file from source to the end, as they are.
	bool AppendCopy( uint64_t source, uint64_t size, uint8_t *buffer ) {
		if ( !pack.CopyRange( pack.file, at, source, size, buffer ) )
			return false;
		at += size;
		return true;
	}
	void Skip( uint64_t to ) { at = std::max( at, to ); }

	// A change of the tree this commit writes, and how to take it back.
	void OnRollBack( std::function<void()> undo ) { undos.push_back( std::move( undo ) ); }

	// A directory at directory (after what was appended when not given), both on the disk before
	// the header points at it, and the header on the disk. A pack file removed from its path is
	// then written there anew from what is open.
	bool Finish( uint64_t directory = UINT64_MAX ) {
		if ( !begun || done )
			return false;
		const VStrongRef<VFile> &file = pack.file;
		pack.directoryOffset = directory == UINT64_MAX ? at : directory;
		bool ok = pack.WriteDirectory() && file->SyncToDisk();
		if ( ok && !( pack.WritePackHeader() && file->SyncToDisk() ) ) {
			pack.NoteFailure( file );
			pack.directoryOffset = directoryAt;
			cutBack = pack.WritePackHeader() && file->SyncToDisk();
			ok = false;
		}
		if ( !ok ) {
			RollBack();
			return false;
		}
		done = true;
		if ( removed && !pack.WriteAnew() ) {
			// Nothing at the path holds the change: the open file takes its old header back and
			// the tree what it said, so that the change stays one not saved.
			done = false;
			pack.directoryOffset = directoryAt;
			cutBack = pack.WritePackHeader() && file->SyncToDisk();
			RollBack();
			return false;
		}
		pack.ResetModified();
		pack.MarkFileState();
		return true;
	}

	// What was written stays as it is, with no directory of its own (a compaction put in place, a
	// raw move).
	void Keep() { done = true; }

	void RollBack() {
		if ( done || !begun )
			return;
		done = true;
		pack.NoteFailure( pack.file );
		for ( auto undo = undos.rbegin(); undo != undos.rend(); ++undo )
			( *undo )();
		for ( auto place = placed.rbegin(); place != placed.rend(); ++place ) {
			VMutexLock nodeGuard( place->node->nodeLock );
			place->node->dataOffset = place->offset;
			place->node->dataSize = place->size;
		}
		pack.directoryOffset = directoryAt;
		if ( cutBack && pack.file->GetSize() > length )
			pack.file->Resize( length );
		pack.file->TakeWriteError();
	}

private:
	struct Placed {
		Node node;
		uint64_t offset, size;
	};
	VATDataPack &pack;
	bool begun = false, done = false, removed = false, cutBack = true;
	uint64_t length = 0, at = 0, directoryAt = 0;
	std::vector<Placed> placed;
	std::vector<std::function<void()>> undos;
};

VATDataPack::VATDataPack( const VString &p ) : path( p ) {
}

VATDataPack::~VATDataPack() {
	if ( file.IsValid() )
		VLOG( 3, "Pack is still opened!" );
}

Node VATDataPack::Self() {
	return LockSelfAs<VATDataPackFile>( this );
}

Node VATDataPack::ParentOrRoot( const Node &parent ) {
	return parent.IsValid() ? parent : Self();
}

// A file already at the path stays as it was until the new pack is whole on the disk and takes
// its place; a create that fails leaves it, and no temporary file.
bool VATDataPack::Create( const VString &newPath ) {
	VMutexLock guard( packLock );
	writeError = 0;
	const VString target = ResolvePath( newPath );
	VStrongRef<VFile> newFile = OpenFileForSave( target );
	if ( !newFile.IsValid() )
		return false;
	TakeFile( newFile, newPath );
	// a refused write still goes through the replace routine, which notes the system's reason:
	// the rollback took it from the file, and gives it back
	const bool written = WriteNewPack();
	file->NoteWriteError( writeError );
	if ( !PutSaveFileInPlace( file, written ) ) {
		NoteFailure( file );
		return DropFile(); // the last reference closes (and so removes) the temporary file
	}
	file = ReopenPutInPlace( file, target, F::Read | F::Write );
	ResetModified();
	MarkFileState();
	return true;
}

// A file that was created for the pack disappears again when the pack cannot be written
// (RemoveOnClose is cleared only once the empty pack is complete).
bool VATDataPack::CreateOn( VStrongRef<VFile> newFile, const VString &newPath ) {
	VMutexLock guard( packLock );
	if ( !newFile.IsValid() )
		return false;
	writeError = 0;
	TakeFile( newFile, newPath );
	if ( !WriteNewPack() ) {
		NoteFailure( file );
		return DropFile(); // the last reference closes (and so removes) the file
	}
	file->ClearFlags( F::RemoveOnClose );
	ResetModified();
	MarkFileState();
	return true;
}

// The empty directory goes right after the header, as the first commit of the pack.
bool VATDataPack::WriteNewPack() {
	const uint32_t n = GetSignatureLength();
	if ( !file->IsOpenFor( F::Read | F::Write ) || !WriteAll( file, GetSignature(), n ) )
		return false;
	headerPosition = file->Tell();
	Commit commit( *this );
	return commit.Finish();
}

bool VATDataPack::Open( const VString &newPath ) {
	VMutexLock guard( packLock );
	VFFile *f = new VFFile;
	VStrongRef<VFile> newFile( f );
	const VString resolved = ResolvePath( newPath );
	if ( !f->Open( resolved, F::Read | F::Write ) && !f->Open( resolved, F::Read ) )
		return false;
	return OpenOn( newFile, newPath );
}

// A file that is there but is no pack of this kind, or whose directory cannot be read, is bad
// input and gets a log line; a file that cannot be opened at all is the caller's to report.
bool VATDataPack::OpenOn( VStrongRef<VFile> newFile, const VString &newPath ) {
	VMutexLock guard( packLock );
	if ( !newFile.IsValid() )
		return false;
	TakeFile( newFile, newPath );
	auto readHeaderAndDirectory = [this]() -> const char * {
		const uint32_t n = GetSignatureLength();
		std::unique_ptr<uint8_t[]> signature;
		if ( n < 0x10000000u )
			signature.reset( new ( std::nothrow ) uint8_t[n] );
		if ( !file->IsOpenFor( F::Read ) || !SeekTo( file, 0 ) )
			return "cannot be read";
		if ( !signature || !ReadAll( file, signature.get(), n ) || std::memcmp( signature.get(), GetSignature(), n ) != 0 )
			return "wrong signature";
		headerPosition = file->Tell();
		uint64_t copies[2] = { 0, 1 };
		if ( !ReadAll( file, copies, 16 ) )
			return "header cut short";
		if ( copies[0] != copies[1] )
			return "the two directory offsets differ";
		directoryOffset = copies[0];
		// What lies there is no directory: reading it as one could only list what is not there.
		if ( directoryOffset < headerPosition + 16 ) {
			NoteDamage( FormatDamage( u"the directory offset %llu lies before the data start %llu",
				static_cast<unsigned long long>( directoryOffset ), static_cast<unsigned long long>( headerPosition + 16 ) ) );
			return nullptr;
		}
		if ( !ReadDirectory() )
			return "directory unreadable";
		return nullptr;
	};
	const char *problem = readHeaderAndDirectory();
	if ( problem ) {
		VLOG( 3, "Bad pack file %s%s!", newPath, FailurePlace( ResolvePath( newPath ), VString( problem ) ) );
		return DropFile();
	}
	if ( !damage.IsEmpty() ) {
		VLOG( 3, "Damaged pack file %s: %s; the entries read before the damage are kept, and nothing is written over the file!", newPath,
			damage );
	}
	ResetModified();
	MarkFileState();
	return true;
}

// Whatever was open before is closed first; its tree goes with it.
void VATDataPack::TakeFile( VStrongRef<VFile> &newFile, const VString &newPath ) {
	Close();
	file = newFile;
	newFile.Release();
	path = newPath;
}

// Nodes read before a failure must not reach any later directory; nodes that nobody else holds
// die here.
bool VATDataPack::DropFile() {
	Close();
	return false;
}

void VATDataPack::Close() {
	VMutexLock guard( packLock );
	RemoveChildren();
	headerPosition = directoryOffset = 0;
	damage.Clear();
	file.Release();
	fileMarked = false;
}

bool VATDataPack::IsOpen() {
	VMutexLock guard( packLock );
	return file.IsValid();
}

VString VATDataPack::GetPath() {
	VMutexLock guard( packLock );
	return path;
}

bool VATDataPackSeam::IsWritable( VATDataPack &pack ) {
	VMutexLock guard( pack.packLock );
	return pack.file.IsValid() && pack.file->IsOpenFor( F::Read ) && pack.CheckFile() != VFileCheck::ReadOnly;
}

// A file the pack opened read-only is read-only to it. A disk file that lost its write bits
// after it was opened is read-only as well: the stream opened for writing would still write it.
// A file another program changed since is that program's, damaged or not.
VFileCheck VATDataPack::CheckFile() {
	VMutexLock guard( packLock );
	bool removed = false;
	const VFileCheck check = CheckFileState( removed );
	return check == VFileCheck::AsLeft && !damage.IsEmpty() ? VFileCheck::Damaged : check;
}

bool VATDataPack::IsRemoved() {
	VMutexLock guard( packLock );
	bool removed = false;
	CheckFileState( removed );
	return removed;
}

// Only a change of the contents is another program's: its size, its last write time, the file
// the path names. A new mode that still lets the file be written, another link, a rename and
// back move only the change time. A pack file its path no longer names is none of these: the
// pack writes it anew there (removed).
VFileCheck VATDataPack::CheckFileState( bool &removed ) {
	removed = false;
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return VFileCheck::ReadOnly;
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk )
		return VFileCheck::AsLeft;
	VFileDiskState now;
	if ( !disk->GetDiskState( now ) ) {
		removed = !disk->GetPath().IsEmpty() && GetFileAttributesW( disk->GetPath().GetData() ) == INVALID_FILE_ATTRIBUTES;
		return removed || !fileMarked ? VFileCheck::AsLeft : VFileCheck::Changed;
	}
	if ( !fileMarked )
		return VFileCheck::AsLeft;
	if ( now.readOnly )
		return VFileCheck::ReadOnly;
	const bool sameContents = now.volume == fileState.volume && now.index == fileState.index && now.size == fileState.size &&
							  now.lastWrite == fileState.lastWrite && now.namedVolume == fileState.namedVolume &&
							  now.namedIndex == fileState.namedIndex;
	if ( !sameContents || ( now.lastChange != fileState.lastChange && !HoldsItsDirectory() ) )
		return VFileCheck::Changed;
	return VFileCheck::AsLeft;
}

// Someone was at the file (its change time moved) but left its size and last write time: a new
// mode, link or name, or a write with the time set back. The header and the directory on the
// disk tell which; they are read through a file of their own, since the pack's file may hold
// bytes it read before.
bool VATDataPack::HoldsItsDirectory() {
	std::vector<uint8_t> expected, found;
	if ( !BuildDirectory( expected ) )
		return false;
	const uint64_t copies[2] = { directoryOffset, directoryOffset };
	expected.insert( expected.begin(), reinterpret_cast<const uint8_t *>( copies ), reinterpret_cast<const uint8_t *>( copies ) + 16 );
	found.resize( expected.size() );
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> onDisk( disk );
	return disk->Open( file->GetPath(), F::Read ) && SeekTo( onDisk, headerPosition ) && ReadAll( onDisk, found.data(), 16 ) &&
		   SeekTo( onDisk, directoryOffset ) && ReadAll( onDisk, found.data() + 16, found.size() - 16 ) && found == expected;
}

bool VATDataPack::IsDamaged() {
	VMutexLock guard( packLock );
	return !damage.IsEmpty();
}

VString VATDataPack::GetDamage() {
	VMutexLock guard( packLock );
	return damage;
}

void VATDataPack::NoteDamage( const VString &what ) {
	if ( damage.IsEmpty() )
		damage = what;
}

int VATDataPack::GetWriteError() {
	VMutexLock guard( packLock );
	return writeError;
}

// Marked after every write the pack makes, failed ones too (a failure may have cut the file
// back), so that only another program's change tells.
// A file its path no longer names keeps the mark it had: it is told as removed until the pack
// wrote it anew.
void VATDataPack::MarkFileState() {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	VFileDiskState now;
	if ( !disk )
		fileMarked = false;
	else if ( disk->GetDiskState( now ) ) {
		fileState = now;
		fileMarked = true;
	}
}

// Asked before every write: the file's mode and state are read again each time, since neither
// a mode change nor another program's write reaches the open stream.
bool VATDataPack::CheckWritable( bool &removed ) {
	removed = false;
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return false;
	const VFileCheck state = CheckFileState( removed );
	const VFileCheck check = state == VFileCheck::AsLeft && !damage.IsEmpty() ? VFileCheck::Damaged : state;
	switch ( check ) {
	case VFileCheck::ReadOnly:
		VLOG( 3, "Pack file %s is read-only: nothing is written to it!", path );
		return false;
	case VFileCheck::Changed:
		VLOG( 3, "Pack file %s was changed by another program since it was read: nothing is written to it!", path );
		return false;
	case VFileCheck::Damaged:
		VLOG( 3, "Pack file %s is damaged (%s): nothing is written to it!", path, damage );
		return false;
	case VFileCheck::AsLeft:
		break;
	}
	return true;
}

// The system's reason for a failure is logged once and kept for whoever tells the user.
void VATDataPack::NoteFailure( const VStrongRef<VFile> &failed ) {
	const int error = failed.IsValid() ? failed->TakeWriteError() : 0;
	if ( error != 0 && writeError == 0 ) {
		writeError = error;
		VLOG( 3, "Pack file %s could not be written: %s!", path, DescribeFileError( error ) );
	}
}

uint64_t VATDataPack::GetDirectoryOffset() {
	VMutexLock guard( packLock );
	return directoryOffset;
}

uint64_t VATDataPack::GetDataStart() {
	VMutexLock guard( packLock );
	return headerPosition + 16;
}

uint64_t VATDataPack::GetDirectoryEnd() {
	VMutexLock guard( packLock );
	std::vector<uint8_t> bytes;
	return directoryOffset + ( BuildDirectory( bytes ) ? bytes.size() : 0 );
}

VStrongRef<VFile> VATDataPack::GetFile() {
	VMutexLock guard( packLock );
	return file;
}

bool VATDataPack::WritePackHeader() {
	return WritePackHeaderTo( file, directoryOffset );
}

bool VATDataPack::WriteDirectory() {
	return WriteDirectoryTo( file, directoryOffset );
}

// Both copies in one write, so a header is never half old and half new.
bool VATDataPack::WritePackHeaderTo( const VStrongRef<VFile> &out, uint64_t directoryAt ) {
	if ( !SeekTo( out, headerPosition ) )
		return false;
	const uint64_t copies[2] = { directoryAt, directoryAt };
	return WriteAll( out, copies, 16 );
}

bool VATDataPack::BuildDirectory( std::vector<uint8_t> &bytes ) {
	VMemoryFile *buffer = new VMemoryFile;
	VStrongRef<VFile> bufferRef( buffer );
	buffer->bytes.reserve( lastDirectorySize + 256 );
	if ( !WriteList( Self(), bufferRef ) )
		return false;
	bytes.swap( buffer->bytes );
	return true;
}

bool VATDataPack::WriteDirectoryTo( const VStrongRef<VFile> &out, uint64_t at ) {
	if ( !SeekTo( out, at ) )
		return false;
	if ( !BeforeWriteDirectory( out ) )
		return false;
	std::vector<uint8_t> bytes;
	if ( !BuildDirectory( bytes ) )
		return false;
	lastDirectorySize = bytes.size();
	return WriteAll( out, bytes.data(), bytes.size() );
}

bool VATDataPack::WriteList( const Node &parent, const VStrongRef<VFile> &out ) {
	for ( const Node &child : parent->GetChildren() ) {
		VMutexLock guard( child->nodeLock );
		if ( child->conflict == VPackConflict::RemovedThere )
			continue; // the file lists it no more, and the user did not choose to list it again
		uint8_t record[17];
		record[0] = 1;
		std::memcpy( record + 1, &child->dataOffset, 8 );
		std::memcpy( record + 9, &child->dataSize, 8 );
		if ( !WriteAll( out, record, 17 ) || !child->WriteHeader( out ) || !WriteList( child, out ) )
			return false;
	}
	const uint8_t end = 0;
	return WriteAll( out, &end, 1 );
}

bool VATDataPack::ReadDirectory() {
	if ( !SeekTo( file, directoryOffset ) )
		return false;
	if ( !BeforeReadDirectory( file ) )
		return false;
	const VWeakRef<VATDataPack> self{ LockSelfAs( this ) };
	if ( !ReadList( Self(), self, 0 ) )
		return false;
	// The directory must account for the file: no byte is the data of two entries, an entry
	// without data lies at 0 or at the data start (where this pack puts one), and what follows the
	// directory is what a killed write from it leaves (its data and its directory), however long.
	// Anything else is a directory a moved header points at, or one cut short.
	if ( damage.IsEmpty() ) {
		const uint64_t end = file->Tell();
		const uint64_t dataStart = headerPosition + 16;
		std::vector<std::pair<Extent, const VATDataPackFile *>> extents;
		auto gather = [&]( const Node &node ) {
			if ( node->dataSize != 0 )
				extents.push_back( { Extent{ node->dataOffset, node->dataSize }, node.Get() } );
			else if ( node->dataOffset != 0 && node->dataOffset != dataStart && damage.IsEmpty() )
				NoteDamage( FormatDamage( u"the record of entry %s has the size 0 at offset %llu, where no entry without data is put",
					node->name.GetData(), static_cast<unsigned long long>( node->dataOffset ) ) );
		};
		WalkPreOrder( Self(), gather );
		std::sort( extents.begin(), extents.end(), []( const auto &x, const auto &y ) { return x.first < y.first; } );
		for ( size_t i = 1; i < extents.size() && damage.IsEmpty(); ++i ) {
			const Extent &previous = extents[i - 1].first, &next = extents[i].first;
			if ( next.offset < previous.offset + previous.size )
				NoteDamage(
					FormatDamage( u"the entries %s and %s share the bytes from offset %llu to %llu", extents[i - 1].second->name.GetData(),
						extents[i].second->name.GetData(), static_cast<unsigned long long>( next.offset ),
						static_cast<unsigned long long>( std::min( previous.offset + previous.size, next.offset + next.size ) - 1 ) ) );
		}
		std::vector<Extent> listed;
		listed.reserve( extents.size() );
		for ( const auto &[extent, node] : extents )
			listed.push_back( extent );
		const uint64_t strange = damage.IsEmpty() ? FindStrangeList( file, end, dataStart, directoryOffset, listed ) : UINT64_MAX;
		if ( strange != UINT64_MAX )
			NoteDamage( FormatDamage( u"the directory its header points at, at offset %llu, does not account for the list at offset %llu "
									  u"after it, which lists data no write from that directory lists",
				static_cast<unsigned long long>( directoryOffset ), static_cast<unsigned long long>( strange ) ) );
		if ( !SeekTo( file, end ) )
			return false;
	}
	return true;
}

// The file the path names now is taken as the pack's file only once its header and whole
// directory read without damage. Undoing a removal from before would point at data of the old
// file: the pack's own history goes, as at a compaction; the nodes' histories stay, since they
// count the changes not yet saved.
bool VATDataPack::ReadAgain( const NodeList &saving, NodeList &changedThere ) {
	VMutexLock guard( packLock );
	changedThere.clear();
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk )
		return false;
	VFFile *fresh = new VFFile;
	VStrongRef<VFile> freshRef( fresh );
	const uint32_t n = GetSignatureLength();
	std::vector<uint8_t> signature( n < 0x10000u ? n : 0 );
	uint64_t copies[2] = { 0, 1 };
	if ( signature.size() != n || !fresh->Open( disk->GetPath(), F::Read | F::Write ) || !ReadAll( freshRef, signature.data(), n ) ||
		 std::memcmp( signature.data(), GetSignature(), n ) != 0 || !ReadAll( freshRef, copies, 16 ) || copies[0] != copies[1] ||
		 copies[0] < uint64_t( n ) + 16 ) {
		VLOG( 3, "Pack file %s as another program left it cannot be read again: nothing is written to it!", path );
		return false;
	}
	const VStrongRef<VFile> kept = file;
	const uint64_t keptHeader = headerPosition, keptDirectory = directoryOffset;
	file = freshRef;
	headerPosition = n;
	directoryOffset = copies[0];
	damage.Clear();
	const Node theirs = CreateEntry();
	const VWeakRef<VATDataPack> self{ LockSelfAs( this ) };
	if ( !theirs.IsValid() || !SeekTo( file, directoryOffset ) || !ReadList( theirs, self, 0 ) || !damage.IsEmpty() ) {
		VLOG( 3, "Pack file %s as another program left it cannot be read again%S%s: nothing is written to it!", path,
			damage.IsEmpty() ? "" : ": ", damage );
		file = kept;
		headerPosition = keptHeader;
		directoryOffset = keptDirectory;
		damage.Clear();
		return false;
	}
	MergeList( Self(), theirs, saving, changedThere, kept );
	++compactions;
	Clear();
	MarkFileState();
	return true;
}

// An entry both list takes the file's place and size. Its data counts as changed there when
// the file's bytes differ from the ones this side read (a write in place keeps the place and
// size): one this side holds unsaved then keeps its changes and the conflict, and an object
// nobody changed reads the file's data again. Every entry this side did not change is taken as
// the file holds it, so that no save writes it. One only the file lists joins. One only the tree
// lists leaves it, unless it or an entry under it is unsaved: then it stays, with no data in the
// file and marked removed there, which keeps it out of every directory until the user takes it
// over.
void VATDataPack::MergeList(
	const Node &ours, const Node &theirs, const NodeList &saving, NodeList &changedThere, const VStrongRef<VFile> &read ) {
	const auto isUnsaved = [&saving]( const Node &node ) {
		return node->IsModified() ||
			   std::any_of( saving.begin(), saving.end(), [&node]( const Node &s ) { return s.GetCounts() == node.GetCounts(); } );
	};
	const std::function<bool( const Node & )> holdsUnsaved = [&]( const Node &node ) {
		return isUnsaved( node ) || std::any_of( node->GetChildren().begin(), node->GetChildren().end(), holdsUnsaved );
	};
	const VSelfTree<VATDataPackFile>::ChildList held = ours->GetChildren();
	for ( const Node &own : held ) {
		if ( FindEntry( own->name, theirs ).IsValid() )
			continue;
		if ( holdsUnsaved( own ) ) {
			{
				VMutexLock nodeGuard( own->nodeLock );
				own->dataOffset = headerPosition + 16;
				own->dataSize = 0;
				own->conflict = VPackConflict::RemovedThere;
				own->asReadAgain = false;
			}
			MergeList( own, CreateEntry(), saving, changedThere, read );
			continue;
		}
		OnEntryRemoved( own );
		{
			VMutexLock nodeGuard( own->nodeLock );
			own->pack.Release();
			own->removedAtCompaction = compactions; // the count moves on: no restore over the file read again
		}
		own->Detach();
	}
	const VSelfTree<VATDataPackFile>::ChildList listed = theirs->GetChildren();
	for ( const Node &their : listed ) {
		const Node own = FindEntry( their->name, ours );
		if ( !own.IsValid() ) {
			their->Detach();
			if ( ours->AddChild( their ) )
				OnEntryAdded( ours, their );
			continue;
		}
		const bool differs = !SameData( read, own, their );
		const bool unsaved = isUnsaved( own );
		{
			VMutexLock nodeGuard( own->nodeLock );
			own->dataOffset = their->dataOffset;
			own->dataSize = their->dataSize;
			if ( unsaved && ( differs || own->conflict == VPackConflict::RemovedThere ) )
				own->conflict = VPackConflict::ChangedThere;
			own->asReadAgain = !unsaved;
		}
		if ( differs ) {
			changedThere.push_back( own );
			const VStrongRef<VATDataPackVFile> object = own->GetCachedObject();
			if ( !object.IsValid() || unsaved || !ReadEntryData( own, object ) ) {
				VMutexLock nodeGuard( own->nodeLock );
				own->digestKnown = own->digestKnown && unsaved; // what this side holds stays what it read
			}
		}
		MergeList( own, their, saving, changedThere, read );
	}
}

// What this side last read or wrote of the entry is known by its digest: the file it read may
// have been written over in place since. Only an entry this side never read is compared with
// the bytes the file it held shows now.
void VATDataPack::NoteDigest( const Node &node ) {
	node->digestKnown = DigestBytes( *file, node->dataOffset, node->dataSize, node->dataDigest );
}

bool VATDataPack::SameData( const VStrongRef<VFile> &read, const Node &own, const Node &their ) {
	uint64_t ownAt, size;
	{
		VMutexLock nodeGuard( own->nodeLock );
		ownAt = own->dataOffset;
		size = own->dataSize;
		if ( size != their->dataSize || own->conflict == VPackConflict::RemovedThere )
			return false;
		uint64_t theirs = 0;
		if ( own->digestKnown )
			return DigestBytes( *file, their->dataOffset, size, theirs ) && theirs == own->dataDigest;
	}
	std::vector<uint8_t> mine( std::min<uint64_t>( size, kMovePiece ) ), theirs( mine.size() );
	for ( uint64_t done = 0; done < size; ) {
		const uint64_t piece = std::min<uint64_t>( size - done, kMovePiece );
		if ( !SeekTo( read, ownAt + done ) || !ReadAll( read, mine.data(), piece ) || !SeekTo( file, their->dataOffset + done ) ||
			 !ReadAll( file, theirs.data(), piece ) || std::memcmp( mine.data(), theirs.data(), piece ) != 0 )
			return false;
		done += piece;
	}
	return true;
}

VPackConflict VATDataPack::GetConflict( const Node &node ) {
	VMutexLock guard( packLock );
	for ( Node at = node; at.IsValid() && at.GetCounts() != Self().GetCounts(); at = at->GetParent() ) {
		VMutexLock nodeGuard( at->nodeLock );
		if ( at.GetCounts() == node.GetCounts() ? at->conflict != VPackConflict::None : at->conflict == VPackConflict::RemovedThere )
			return at->conflict;
	}
	return VPackConflict::None;
}

void VATDataPack::TakeOver( const Node &node ) {
	VMutexLock guard( packLock );
	for ( Node at = node; at.IsValid() && at.GetCounts() != Self().GetCounts(); at = at->GetParent() ) {
		VMutexLock nodeGuard( at->nodeLock );
		if ( at.GetCounts() == node.GetCounts() || at->conflict == VPackConflict::RemovedThere )
			at->conflict = VPackConflict::None;
	}
}

// Written only once no conflict holds the entry back and it lies in the tree: data that no
// directory would list is no save.
bool VATDataPack::MayWrite( const Node &node ) {
	VPackConflict conflict = GetConflict( node );
	Node at = node;
	while ( at.IsValid() && at.GetCounts() != Self().GetCounts() )
		at = at->GetParent();
	if ( conflict == VPackConflict::None && at.IsValid() )
		return true;
	VLOG( 3, "Entry %s of pack %s %S: it is not written until the user chose to save over it!", node->GetName(), path,
		conflict == VPackConflict::ChangedThere	  ? "was changed by another program since it was read"
		: conflict == VPackConflict::RemovedThere ? "was removed by another program"
												  : "is in no directory of the pack" );
	return false;
}

// Records are checked against the file: data must lie between the header and the directory,
// names must fit in what is left, and lists nest at most kMaxDirectoryDepth deep.
bool VATDataPack::ReadList( const Node &parent, const VWeakRef<VATDataPack> &self, uint32_t depth ) {
	if ( depth > kMaxDirectoryDepth )
		return false;
	const uint64_t dataStart = headerPosition + 16;
	for ( ;; ) {
		uint8_t marker = 0;
		if ( !ReadAll( file, &marker, 1 ) )
			return false;
		if ( marker != 1 ) {
			// The list ends here all the same, as the format reads it; what followed is not known.
			const uint64_t end = file->Tell();
			if ( marker != 0 )
				NoteDamage( FormatDamage( u"a list of its directory ends with the byte 0x%02X at offset %llu",
					static_cast<unsigned>( marker ), static_cast<unsigned long long>( end - 1 ) ) );
			else if ( damage.IsEmpty() && VRecordProbe( file, dataStart, directoryOffset ).RecordAndRest() )
				NoteDamage( FormatDamage( u"a list of its directory ends with the byte 0x00 at offset %llu, where the bytes after it "
										  u"read as a record of that list",
					static_cast<unsigned long long>( end - 1 ) ) );
			return SeekTo( file, end );
		}
		const uint64_t recordAt = file->Tell() - 1;
		uint64_t record[2];
		if ( !ReadAll( file, record, 16 ) )
			return false;
		if ( record[1] != 0 && ( record[0] < dataStart || record[0] > directoryOffset || record[1] > directoryOffset - record[0] ) )
			return false;
		// No other thread reaches the new node before it joins the tree.
		Node node = CreateEntry();
		if ( !node.IsValid() )
			return false;
		node->pack = self;
		node->homePack = self;
		node->dataOffset = record[0];
		node->dataSize = record[1];
		// The node's own list is read before it joins its parent, so it joins without a second hold.
		if ( !node->ReadHeader( file ) )
			return false;
		// No name is given a NUL: one that holds it took in the bytes of the records after it.
		const VString &name = node->name;
		if ( std::find( name.GetData(), name.GetData() + name.GetLength(), u'\0' ) != name.GetData() + name.GetLength() )
			NoteDamage(
				FormatDamage( u"the name of the record at offset %llu holds a NUL unit, as one grown over the records after it does",
					static_cast<unsigned long long>( recordAt ) ) );
		if ( !ReadList( node, self, depth + 1 ) )
			return false;
		if ( !parent->AddChild( std::move( node ) ) )
			return false;
	}
}

bool VATDataPackSeam::RewriteDirectory( VATDataPack &pack ) {
	VMutexLock guard( pack.packLock );
	return pack.CommitDirectory();
}

bool VATDataPack::CommitDirectory() {
	Commit commit( *this );
	return commit.Finish();
}

// The names of nodes in the tree change only under the pack lock, so they are compared here
// without each node's lock.
Node VATDataPack::FindEntry( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	Node p = ParentOrRoot( parent );
	for ( const Node &child : p->GetChildren() )
		if ( child->name == name )
			return child;
	return Node();
}

VStrongRef<VATDataPackVFile> VATDataPack::FindEntryObjectIn( const VString &name, const Node &parent ) {
	Node node = FindEntry( name, parent );
	return node.IsValid() ? node->GetObject() : VStrongRef<VATDataPackVFile>();
}

VStrongRef<VATDataPackVFile> VATDataPack::FindEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent ) {
	return FindEntryObjectIn( name, parent.IsValid() ? parent->GetEntry() : Node() );
}

// Siblings of the root are made unique as well: the root is the parent an empty reference means.
VString VATDataPack::MakeUniqueEntryName( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	Node p = ParentOrRoot( parent );
	auto taken = [this, p]( VString candidate ) { return FindEntry( candidate, p ).IsValid(); };
	return MakeUniqueName( name, VDelegate<bool( VString )>( taken ) );
}

// The node joins the tree unannounced.
Node VATDataPack::AttachNewEntry( const VString &name, const Node &parent ) {
	Node node = CreateEntry();
	if ( !node.IsValid() )
		return node;
	const VString unique = MakeUniqueEntryName( name, parent );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack = VWeakRef<VATDataPack>( LockSelfAs( this ) );
		node->homePack = node->pack;
		node->name = unique;
	}
	return parent->AddChild( node ) ? node : Node();
}

Node VATDataPack::AddEntry( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	const Node p = ParentOrRoot( parent );
	Node node = AttachNewEntry( name, p );
	if ( node.IsValid() )
		OnEntryAdded( p, node );
	return node;
}

Node VATDataPack::FindOrAddEntry( const VString &name, bool &added, const Node &parent ) {
	VMutexLock guard( packLock );
	Node found = FindEntry( name, parent );
	if ( found.IsValid() )
		return found;
	Node node = AddEntry( name, parent );
	if ( node.IsValid() )
		added = true;
	return node;
}

// All or nothing: the entry is announced only once its defaults and a directory listing it are
// in the file. One the file refused leaves the tree again, so nothing shows it and no later
// directory lists it.
VStrongRef<VATDataPackVFile> VATDataPack::CreateEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent ) {
	VMutexLock guard( packLock );
	const Node p = ParentOrRoot( parent.IsValid() ? parent->GetEntry() : Node() );
	const Node node = AttachNewEntry( name, p );
	if ( !node.IsValid() )
		return VStrongRef<VATDataPackVFile>();
	VStrongRef<VATDataPackVFile> object = node->GetObjectOrInit( false );
	if ( object.IsValid() ) {
		OnEntryAdded( p, node );
		return object;
	}
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack.Release();
	}
	node->Detach();
	return object;
}

// An entry whose data cannot be loaded gets its defaults written over it; a new one is made as
// CreateEntryObject makes it.
VStrongRef<VATDataPackVFile> VATDataPack::FindOrCreateEntryObject(
	const VString &name, bool &added, const VStrongRef<VATDataPackVFile> &parent ) {
	Node node;
	{
		VMutexLock guard( packLock );
		node = FindEntry( name, parent.IsValid() ? parent->GetEntry() : Node() );
		if ( !node.IsValid() ) {
			VStrongRef<VATDataPackVFile> object = CreateEntryObject( name, parent );
			if ( object.IsValid() )
				added = true;
			return object;
		}
	}
	VStrongRef<VATDataPackVFile> object = node->GetObject();
	return object.IsValid() ? object : node->GetObjectOrInit( true );
}

// Renaming to the current name changes nothing; another taken name gets a number. The tree
// keeps describing the file: when the directory cannot be written the node keeps its name.
VString VATDataPack::RenameEntry( const Node &node, const VString &newName ) {
	if ( !node.IsValid() )
		return VString();
	VMutexLock guard( packLock );
	VString previous;
	{
		VMutexLock nodeGuard( node->nodeLock );
		previous = node->name;
	}
	if ( previous == newName )
		return previous;
	VString result = previous;
	Commit commit( *this );
	if ( !commit.IsBegun() )
		return result;
	const VString unique = MakeUniqueEntryName( newName, node->GetParent() );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->name = unique;
	}
	OnEntryChanged( node );
	commit.OnRollBack( [&] {
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->name = previous;
		}
		OnEntryChanged( node );
	} );
	if ( commit.Finish() )
		result = unique;
	return result;
}

// A node whose removal could not be written goes back to its place among its siblings.
bool VATDataPack::RemoveEntry( const Node &node ) {
	if ( !node.IsValid() )
		return false;
	VMutexLock guard( packLock );
	const Node parent = node->GetParent();
	if ( !parent.IsValid() )
		return false;
	Commit commit( *this );
	if ( !commit.IsBegun() )
		return false;
	const size_t place = parent->ChildIndex( node );
	OnEntryRemoved( node );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack.Release();
		node->removedAtCompaction = compactions;
	}
	node->Detach();
	commit.OnRollBack( [&] {
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->pack = node->homePack;
		}
		parent->InsertChild( node, place );
		OnEntryAdded( parent, node );
	} );
	return commit.Finish();
}

// Only into the pack the node came from, and only while its data has not been moved by a
// compaction since it was removed. A restore that could not be written is taken back.
bool VATDataPack::RestoreEntry( const Node &node, const Node &parent ) {
	if ( !node.IsValid() )
		return false;
	VMutexLock guard( packLock );
	Node p = ParentOrRoot( parent );
	if ( !p.IsValid() )
		return false;
	if ( p.GetCounts() != Self().GetCounts() && p->LockPack().GetCounts() != Self().GetCounts() )
		return false;
	{
		VMutexLock nodeGuard( node->nodeLock );
		if ( node->homePack.Lock().GetCounts() != Self().GetCounts() || node->removedAtCompaction != compactions )
			return false;
	}
	Commit commit( *this );
	if ( !commit.IsBegun() )
		return false;
	VString previous;
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack = node->homePack;
		previous = node->name;
	}
	const VString unique = MakeUniqueEntryName( previous, p );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->name = unique;
	}
	commit.OnRollBack( [&] {
		VMutexLock nodeGuard( node->nodeLock );
		node->pack.Release();
		node->name = previous;
	} );
	if ( !p->AddChild( node ) )
		return false;
	OnEntryAdded( p, node );
	commit.OnRollBack( [&] {
		OnEntryRemoved( node );
		node->Detach();
	} );
	return commit.Finish();
}

bool VATDataPack::ReadEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object, VUnreadChunks *unread ) {
	if ( !node.IsValid() || !object.IsValid() )
		return false;
	VMutexLock guard( packLock );
	if ( !file.IsValid() )
		return false;
	VMutexLock nodeGuard( node->nodeLock );
	// The entry's bytes are a region of the pack file: a chunk sequence in them ends where they end.
	VDataBlock region( file );
	bool ok = region.OpenRegion( node->dataOffset, node->dataSize ) && SeekTo( file, node->dataOffset ) && object->Load( file );
	if ( !ok ) {
		region.Fail();
		if ( region.GetFault() != VDataBlockFault::None )
			VLOG( 3, "Failed to read entry %s of pack %s at offset %llu: %S!", node->name, path,
				static_cast<unsigned long long>( region.GetFaultOffset() ), DescribeFault( region.GetFault() ) );
		else
			VLOG( 3, "Failed to read entry %s of pack %s!", node->name, path );
	}
	object->SetUnreadParts( ok && region.GetUnreadCount() != 0 );
	if ( unread != nullptr )
		*unread = object->HasUnreadParts() ? region.GetUnread() : VUnreadChunks();
	if ( object->HasUnreadParts() )
		VLOG( 3,
			"Entry %s of pack %s holds chunks this build does not read whole (%llu, the first at offset %llu); they were passed over, "
			"and a save over the entry drops them!",
			node->name, path, static_cast<unsigned long long>( region.GetUnreadCount() ),
			static_cast<unsigned long long>( region.GetUnread().front().offset ) );
	object->OnLoaded( ok );
	if ( ok ) {
		node->ResetModified();
		node->conflict = VPackConflict::None; // the object holds what the file holds now
		NoteDigest( node );
	}
	return ok;
}

// One entry's data, committed on its own.
bool VATDataPack::WriteData( const Node &node, const VStrongRef<VATDataPackVFile> &object, bool defaults ) {
	if ( !node.IsValid() || !object.IsValid() )
		return false;
	VMutexLock guard( packLock );
	return WriteEntries( { { node, object } }, defaults );
}

// The objects' data goes after the end of the file, one after another, and one directory
// commits them all: a failure anywhere (or a killed process) leaves every entry's previous data
// and the directory that lists it, and the nodes say so again. Each object hears the result.
bool VATDataPack::WriteEntries( const EntryList &entries, bool defaults ) {
	const bool allowed = std::all_of( entries.begin(), entries.end(), [this]( const auto &entry ) { return MayWrite( entry.first ); } );
	Commit commit( *this );
	if ( !allowed || !commit.IsBegun() ) {
		for ( const auto &entry : entries )
			if ( !defaults )
				entry.second->OnSaved( false );
		return false;
	}
	bool ok = true;
	for ( auto entry = entries.begin(); ok && entry != entries.end(); ++entry )
		ok = commit.AppendEntry( entry->first, entry->second, defaults );
	ok = ok && commit.Finish();
	commit.RollBack(); // nothing once finished
	for ( const auto &[node, object] : entries ) {
		if ( ok ) {
			VMutexLock nodeGuard( node->nodeLock );
			NoteDigest( node );
		}
		if ( ok ) {
			node->ResetModified();
			object->SetUnreadParts( false );
		}
		if ( !defaults )
			object->OnSaved( ok );
	}
	return ok;
}

bool VATDataPack::WriteEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object ) {
	return WriteData( node, object, false );
}

bool VATDataPack::WriteNewEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object ) {
	return WriteData( node, object, true );
}

template <class Fn>
void VATDataPack::WalkPostOrder( const Node &node, Fn &visit ) {
	// a copy: the visit may take the child out of this node's list
	const VSelfTree<VATDataPackFile>::ChildList children = node->GetChildren();
	for ( const Node &child : children ) {
		WalkPostOrder( child, visit );
		visit( child );
	}
}

template <class Fn>
void VATDataPack::WalkPreOrder( const Node &node, Fn &visit ) {
	for ( const Node &child : node->GetChildren() ) {
		visit( child );
		WalkPreOrder( child, visit );
	}
}

void VATDataPack::ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )> visitor ) {
	if ( !visitor.IsSet() )
		return;
	VMutexLock guard( packLock );
	auto visit = [&visitor]( const Node &node ) {
		VMutexLock nodeGuard( node->nodeLock );
		visitor( node );
	};
	WalkPostOrder( Self(), visit );
}

// An edit the file could not take (a pack opened read-only) is still an edit not saved.
bool VATDataPack::IsUnmodified() {
	VMutexLock guard( packLock );
	if ( !file.IsValid() )
		return true;
	if ( IsModified() )
		return false;
	bool clean = true;
	auto visit = [&clean]( const Node &node ) { clean = clean && !node->IsModified(); };
	WalkPostOrder( Self(), visit );
	return clean;
}

void VATDataPack::ClearHistory() {
	VMutexLock guard( packLock );
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return;
	Clear();
	auto visit = []( const Node &node ) { node->Clear(); };
	WalkPostOrder( Self(), visit );
}

bool VATDataPack::Save() {
	VMutexLock guard( packLock );
	return SaveLivingObjects();
}

// Every living object, changed or not, committed with one directory (also when none lives). An
// object whose entry held parts its read passed over is left out: its entry keeps them, and a
// write over it is one the user is asked about first (SaveToPack). So is one that a read again
// found as the file holds it and that nothing changed since: what another program wrote there
// stays its bytes. An unsaved entry a conflict holds back fails the save, which writes nothing.
bool VATDataPack::SaveLivingObjects() {
	EntryList living;
	bool held = false;
	auto visit = [&]( const Node &node ) {
		VStrongRef<VATDataPackVFile> object = node->GetCachedObject();
		if ( !object.IsValid() || object->HasUnreadParts() || ( node->asReadAgain && !node->IsModified() ) )
			return;
		if ( GetConflict( node ) != VPackConflict::None ) {
			held = held || ( node->IsModified() && !MayWrite( node ) );
			return;
		}
		living.emplace_back( node, std::move( object ) );
	};
	WalkPostOrder( Self(), visit );
	return !held && WriteEntries( living, false );
}

bool VATDataPack::Compact() {
	VMutexLock guard( packLock );
	if ( !SaveLivingObjects() )
		return false;
	const bool ok = CompactFile( false );
	// Undoing a removal after compaction would point at moved data.
	Clear();
	auto visit = []( const Node &node ) { node->Clear(); };
	WalkPostOrder( Self(), visit );
	return ok;
}

VStrongRef<VFile> VATDataPack::OpenCompactionFile( const VString &packFilePath ) {
	return OpenFileForSave( packFilePath );
}

// Only a pack file on disk can be replaced by a new one, as every saved file is: through a link
// the file it leads to is replaced and the link stays. Anywhere also names the path where the
// pack file was removed.
VString VATDataPack::CompactionTarget( bool anywhere ) {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk || disk->GetPath().IsEmpty() || ( !anywhere && GetFileAttributesW( disk->GetPath().GetData() ) == INVALID_FILE_ATTRIBUTES ) )
		return VString();
	return disk->GetPath();
}

// Closes the gaps: every entry's data follows the header in offset order and the directory
// follows the data, so the file ends right after it. A false result leaves a pack that opens
// with every entry, and the nodes' offsets say where their data is in that pack.
bool VATDataPack::CompactData() {
	VMutexLock guard( packLock );
	return CompactFile( false );
}

// What is open, compacted into a new file at the path where the pack file was: the data of
// every entry is still in the open file.
bool VATDataPack::WriteAnew() {
	VLOG( 3, "Pack file %s was removed while it was open: it is written anew from what is open!", path );
	return CompactFile( true );
}

bool VATDataPack::CompactFile( bool anywhere ) {
	Commit commit( *this );
	if ( !commit.IsBegun() )
		return false;
	const uint64_t dataStart = headerPosition + 16;
	NodeList order;
	auto gather = [&]( const Node &node ) {
		VMutexLock nodeGuard( node->nodeLock );
		if ( node->dataSize == 0 ) {
			node->dataOffset = dataStart;
			return;
		}
		auto at = order.begin();
		while ( at != order.end() && ( *at )->dataOffset <= node->dataOffset )
			++at;
		order.insert( at, node );
	};
	WalkPreOrder( Self(), gather );
	++compactions;
	commit.OnRollBack( [this] { --compactions; } );

	OffsetList from( order.size() ), to( order.size() );
	uint64_t cursor = dataStart;
	for ( size_t i = 0; i < order.size(); ++i ) {
		VMutexLock nodeGuard( order[i]->nodeLock );
		from[i] = order[i]->dataOffset;
		to[i] = cursor;
		cursor += order[i]->dataSize;
	}
	std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[kMovePiece] );
	if ( !buffer )
		return false;

	bool ok;
	const VString target = CompactionTarget( anywhere );
	VStrongRef<VFile> out = target.IsEmpty() ? VStrongRef<VFile>() : OpenCompactionFile( target );
	if ( out.IsValid() )
		ok = CompactIntoNewFile( commit, order, from, to, cursor, out, buffer.get() );
	else
		ok = !anywhere && CompactThroughFile( commit, order, from, to, cursor, buffer.get() );
	if ( ok )
		ResetModified();
	return ok;
}

// The new file is complete and on the disk before it takes the pack file's place, which stays as
// it was until then; the new file stays open after the rename, so the pack never lacks a file.
// A new file that did not take the place is removed when its last holder drops it.
bool VATDataPack::CompactIntoNewFile( Commit &commit, const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end,
	const VStrongRef<VFile> &out, uint8_t *buffer ) {
	const VString target = file->GetPath();
	for ( size_t i = 0; i < nodes.size(); ++i )
		commit.Place( nodes[i], to[i] );
	const bool written = CopyRange( out, 0, 0, headerPosition, buffer ) && WritePackHeaderTo( out, end ) &&
						 CopyEntries( nodes, 0, from, out, headerPosition + 16, buffer ) && WriteDirectoryTo( out, end );
	if ( !PutSaveFileInPlace( out, written ) ) {
		NoteFailure( out );
		return false;
	}
	// The old file's path names the new pack now: whatever would remove it at close goes with
	// the pack to the new file.
	const uint32_t removal = file->GetFlags() & ( F::Temporary | F::RemoveOnClose );
	file->ClearFlags( removal );
	file = ReopenPutInPlace( out, target, F::Read | F::Write | removal );
	directoryOffset = end;
	commit.Keep();
	return true;
}

// The file a save put in place goes on under the path it took, so that its path names the file
// the pack holds; the saved file itself when that open fails, so the pack never lacks a file.
VStrongRef<VFile> VATDataPack::ReopenPutInPlace( const VStrongRef<VFile> &saved, const VString &target, uint32_t flags ) {
	VFFile *reopened = new VFFile;
	VStrongRef<VFile> reopenedRef( reopened );
	return reopened->Open( target, flags ) ? reopenedRef : saved;
}

// Through the pack file itself. The entries that are not yet where they belong are copied
// behind everything the file holds, far enough that their final places and the final
// directory lie before the copies, and the header is pointed at a directory listing the
// copies (the first commit); only then do the copies move to their final places, overwriting
// nothing the header points at (the second). The entries already in place at the start never
// move. A second commit cut short leaves the staged copies and their directory beyond
// everything it writes: whichever header the disk holds finds every entry, and the nodes go on
// with the staged ones.
bool VATDataPack::CompactThroughFile(
	Commit &staging, const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end, uint8_t *buffer ) {
	size_t first = 0;
	while ( first < nodes.size() && from[first] == to[first] )
		++first;
	const uint64_t settled = first < nodes.size() ? to[first] : end;
	std::vector<uint8_t> directory;
	if ( !BuildDirectory( directory ) )
		return false;
	staging.Skip( end + directory.size() );
	const uint64_t stagedAt = staging.GetEnd();
	const uint64_t shift = stagedAt - settled;
	for ( size_t i = first; i < nodes.size(); ++i )
		staging.Place( nodes[i], to[i] + shift );
	bool ok = true;
	for ( size_t i = first; ok && i < nodes.size(); ++i )
		ok = staging.AppendCopy( from[i], nodes[i]->GetDataSize(), buffer );
	if ( !ok || !staging.Finish() )
		return false;

	Commit placing( *this );
	if ( !placing.IsBegun() )
		return false;
	for ( size_t i = first; i < nodes.size(); ++i )
		placing.Place( nodes[i], to[i] );
	// What lies between the final directory and the copies (earlier directories and what they
	// listed) is listed by nothing once the header points at the copies, and is cleared: until the
	// file is cut, only the staged directory follows the final one, and it lists what that lists.
	bool cleared = CopyRange( file, settled, stagedAt, end - settled, buffer );
	std::memset( buffer, 0, kMovePiece );
	for ( uint64_t at = end + directory.size(); cleared && at < stagedAt; at += kMovePiece )
		cleared = SeekTo( file, at ) && WriteAll( file, buffer, std::min( kMovePiece, stagedAt - at ) );
	if ( !cleared || !placing.Finish( end ) )
		return false;
	const uint64_t length = end + lastDirectorySize;
	return file->Resize( length ) == length;
}

// Each entry's data from its place in the pack file to the next place in the destination.
bool VATDataPack::CopyEntries(
	const NodeList &nodes, size_t first, const OffsetList &from, const VStrongRef<VFile> &to, uint64_t at, uint8_t *buffer ) {
	for ( size_t i = first; i < nodes.size(); ++i ) {
		const uint64_t size = nodes[i]->GetDataSize();
		if ( !CopyRange( to, at, from[i], size, buffer ) )
			return false;
		at += size;
	}
	return true;
}

// Forward in pieces of kMovePiece bytes from the pack file: correct for a destination before
// the source even when the two overlap.
bool VATDataPack::CopyRange( const VStrongRef<VFile> &to, uint64_t destination, uint64_t source, uint64_t size, uint8_t *buffer ) {
	for ( uint64_t done = 0; done < size; ) {
		const uint64_t piece = size - done > kMovePiece ? kMovePiece : size - done;
		if ( !SeekTo( file, source + done ) || !ReadAll( file, buffer, piece ) || !SeekTo( to, destination + done ) ||
			 !WriteAll( to, buffer, piece ) )
			return false;
		done += piece;
	}
	return true;
}

// Bytes moved past the end of the file are cut off again when the move fails.
bool VATDataPack::MoveData( uint64_t destination, uint64_t source, uint64_t size ) {
	VMutexLock guard( packLock );
	Commit commit( *this );
	if ( !commit.IsBegun() )
		return false;
	std::unique_ptr<uint8_t[]> buffer( size == 0 ? nullptr : new ( std::nothrow ) uint8_t[kMovePiece] );
	if ( size != 0 && ( !buffer || !CopyRange( file, destination, source, size, buffer.get() ) || !file->SyncToDisk() ) )
		return false;
	commit.Keep();
	return true;
}

} // namespace VGE
