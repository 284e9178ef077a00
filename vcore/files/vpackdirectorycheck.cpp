#include "vcore/files/vpackdirectorycheck.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "vcore/files/vdatablock.h"
#include "vcore/files/vpackio.h"

namespace VGE {

namespace {

using PackIO::FormatDamage;
using PackIO::ReadAll;
using PackIO::SeekTo;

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

bool VPackDirectoryCheck::Read( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset, std::vector<Record> &records,
	VString &damage, uint64_t &end ) {
	records.clear();
	damage.Clear();
	if ( !file.IsValid() || !SeekTo( file, directoryOffset ) || !ReadList( file, dataStart, directoryOffset, 0, records, damage ) )
		return false;
	end = file->Tell();
	return true;
}

// Records are checked against the file: data must lie between the header and the directory,
// names must fit in what is left, and lists nest at most kMaxDepth deep.
bool VPackDirectoryCheck::ReadList( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset, uint32_t depth,
	std::vector<Record> &records, VString &damage ) {
	if ( depth > kMaxDepth )
		return false;
	const auto note = [&damage]( const VString &what ) {
		if ( damage.IsEmpty() )
			damage = what;
	};
	for ( ;; ) {
		uint8_t marker = 0;
		if ( !ReadAll( file, &marker, 1 ) )
			return false;
		if ( marker != 1 ) {
			// The list ends here all the same, as the format reads it; what followed is not known.
			const uint64_t end = file->Tell();
			if ( marker != 0 )
				note( FormatDamage( u"a list of its directory ends with the byte 0x%02X at offset %llu", static_cast<unsigned>( marker ),
					static_cast<unsigned long long>( end - 1 ) ) );
			else if ( damage.IsEmpty() && VRecordProbe( file, dataStart, directoryOffset ).RecordAndRest() )
				note( FormatDamage( u"a list of its directory ends with the byte 0x00 at offset %llu, where the bytes after it "
									u"read as a record of that list",
					static_cast<unsigned long long>( end - 1 ) ) );
			return SeekTo( file, end );
		}
		Record record{ file->Tell() - 1, 0, 0, depth, VString() };
		uint64_t range[2];
		if ( !ReadAll( file, range, 16 ) )
			return false;
		if ( range[1] != 0 && ( range[0] < dataStart || range[0] > directoryOffset || range[1] > directoryOffset - range[0] ) )
			return false;
		record.offset = range[0];
		record.size = range[1];
		if ( ReadCountedString( *file, file->GetSize(), record.name ) != VDataBlockFault::None )
			return false;
		// No name is given a NUL: one that holds it took in the bytes of the records after it.
		const VString &name = record.name;
		if ( std::find( name.GetData(), name.GetData() + name.GetLength(), u'\0' ) != name.GetData() + name.GetLength() )
			note( FormatDamage( u"the name of the record at offset %llu holds a NUL unit, as one grown over the records after it does",
				static_cast<unsigned long long>( record.at ) ) );
		records.push_back( std::move( record ) );
		if ( !ReadList( file, dataStart, directoryOffset, depth + 1, records, damage ) )
			return false;
	}
}

VString VPackDirectoryCheck::Account(
	const VStrongRef<VFile> &file, const std::vector<Record> &records, uint64_t dataStart, uint64_t directoryOffset, uint64_t end ) {
	std::vector<std::pair<Extent, const Record *>> extents;
	for ( const Record &record : records ) {
		if ( record.size != 0 )
			extents.push_back( { Extent{ record.offset, record.size }, &record } );
		else if ( record.offset != 0 && record.offset != dataStart )
			return FormatDamage( u"the record of entry %s has the size 0 at offset %llu, where no entry without data is put",
				record.name.GetData(), static_cast<unsigned long long>( record.offset ) );
	}
	std::sort( extents.begin(), extents.end(), []( const auto &x, const auto &y ) { return x.first < y.first; } );
	for ( size_t i = 1; i < extents.size(); ++i ) {
		const Extent &previous = extents[i - 1].first, &next = extents[i].first;
		if ( next.offset < previous.offset + previous.size )
			return FormatDamage( u"the entries %s and %s share the bytes from offset %llu to %llu", extents[i - 1].second->name.GetData(),
				extents[i].second->name.GetData(), static_cast<unsigned long long>( next.offset ),
				static_cast<unsigned long long>( std::min( previous.offset + previous.size, next.offset + next.size ) - 1 ) );
	}
	std::vector<Extent> listed;
	listed.reserve( extents.size() );
	for ( const auto &[extent, record] : extents )
		listed.push_back( extent );
	const uint64_t strange = FindStrangeList( file, end, dataStart, directoryOffset, listed );
	if ( strange != UINT64_MAX )
		return FormatDamage( u"the directory its header points at, at offset %llu, does not account for the list at offset %llu "
							 u"after it, which lists data no write from that directory lists",
			static_cast<unsigned long long>( directoryOffset ), static_cast<unsigned long long>( strange ) );
	return VString();
}

bool VPackDirectoryCheck::Check(
	const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset, std::vector<Record> &records, VString &damage ) {
	uint64_t end = 0;
	if ( !Read( file, dataStart, directoryOffset, records, damage, end ) )
		return false;
	if ( damage.IsEmpty() )
		damage = Account( file, records, dataStart, directoryOffset, end );
	return SeekTo( file, end );
}

} // namespace VGE
