#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>

#include "files_test_util.h"
#include "vcore/files/vdatablock.h"
#include "vcore/geometry/vboundingbox.h"

using namespace VGE;
using namespace VGE::FilesTest;

// The largest array any code of this test program asked for without exceptions (the engine's
// shared arrays are made that way), to show that corrupt counts never reach the allocator.
std::atomic<size_t> gLargestNothrowArray{ 0 };

void *operator new[]( size_t size, const std::nothrow_t & ) noexcept {
	size_t seen = gLargestNothrowArray.load();
	while ( size > seen && !gLargestNothrowArray.compare_exchange_weak( seen, size ) ) {
	}
	try {
		return ::operator new[]( size );
	} catch ( ... ) {
		return nullptr;
	}
}

namespace {

// Reads a sequence with a reader that knows the given ids and reads `take` bytes of each.
struct Recorder {
	std::vector<uint64_t> known;
	uint64_t take = 0;
	std::vector<uint64_t> seen;
	bool operator()( uint64_t id, VDataBlock &b ) {
		if ( std::find( known.begin(), known.end(), id ) == known.end() )
			return false;
		seen.push_back( id );
		std::vector<uint8_t> buf( take );
		if ( take )
			b.ReadRaw( buf.data(), take );
		return true;
	}
};

} // namespace

TEST( DataBlock, ChunkByteImages ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	{
		VDataBlock b( f );
		ASSERT_TRUE( b.BeginChunk( 5 ) );
		b.WriteRaw( "abc", 3 );
		b.EndChunk();
		EXPECT_EQ( m->pos, 19u );
		EXPECT_EQ( b.GetChunkSize(), 3u );
		ASSERT_TRUE( b.BeginChunk( 7 ) );
		b.EndChunk(); // empty: the placeholder stays, nothing moves
		EXPECT_EQ( m->pos, 35u );
		b.BeginChunk( 0 );
		b.EndChunk();
		EXPECT_TRUE( b.IsOk() );
	}
	std::vector<uint8_t> abc = { 'a', 'b', 'c' };
	EXPECT_EQ( m->bytes, Cat( { Head( 5, 3 ), abc, Head( 7, 0 ), Head( 0, 0 ) } ) );

	MemFile *e;
	VStrongRef<VFile> ef = Mem( e );
	VDataBlock eb( ef );
	eb.BeginChunk( 0 );
	eb.EndChunk();
	EXPECT_EQ( e->bytes, std::vector<uint8_t>( 16, 0 ) );
}

TEST( DataBlock, NestedSequenceSizes ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	VDataBlock outer( f );
	outer.BeginChunk( 9 );
	{
		VDataBlock inner( outer.GetFile() );
		inner.BeginChunk( 1 );
		inner.WriteU32( 0xAABBCCDD );
		inner.EndChunk();
		inner.BeginChunk( 0 );
		inner.EndChunk();
	}
	outer.EndChunk();
	outer.BeginChunk( 0 );
	outer.EndChunk();
	EXPECT_EQ( outer.GetChunkSize(), 0u );
	std::vector<uint8_t> payload;
	PutU32( payload, 0xAABBCCDD );
	EXPECT_EQ( m->bytes, Cat( { Head( 9, 16 + 4 + 16 ), Head( 1, 4 ), payload, Head( 0, 0 ), Head( 0, 0 ) } ) );

	// Reading it back: the inner reader consumes only part, the outer goes on from the chunk end.
	m->pos = 0;
	VDataBlock rb( f );
	uint32_t value = 0;
	std::vector<uint64_t> outerIds;
	EXPECT_TRUE( rb.ReadChunks( [&]( uint64_t id, VDataBlock &b ) {
		outerIds.push_back( id );
		VDataBlock in( b.GetFile() );
		uint64_t innerId = in.ReadChunk();
		EXPECT_EQ( innerId, 1u );
		in.ReadU32( value );
		return true;
	} ) );
	EXPECT_EQ( value, 0xAABBCCDDu );
	EXPECT_EQ( outerIds, std::vector<uint64_t>{ 9 } );
	EXPECT_EQ( m->pos, m->bytes.size() );
}

TEST( DataBlock, ReadingLoopSkipsAndResynchronises ) {
	std::vector<uint8_t> ten( 10, 0x11 ), four( 4, 0x22 );
	std::vector<uint8_t> file = Cat( { Head( 2, 10 ), ten, Head( 1, 4 ), four, Head( 0, 0 ) } );
	struct Case {
		const char *name;
		std::vector<uint64_t> known;
		uint64_t take;
		std::vector<uint64_t> seen;
		bool ok;
	};
	// A reader that takes more than its chunk holds has taken the next head's bytes as values:
	// the chunk's size is wrong, and the read fails at the chunk's stated end.
	const Case cases[] = {
		{ "unknown chunk skipped by its size", { 1 }, 4, { 1 }, true },
		{ "reader reads less than the chunk", { 1, 2 }, 2, { 2, 1 }, true },
		{ "reader reads past the chunk", { 2 }, 12, { 2 }, false },
	};
	for ( const Case &c : cases ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, file );
		VDataBlock b( f );
		Recorder r{ c.known, c.take, {} };
		EXPECT_EQ( b.ReadChunks( r ), c.ok ) << c.name;
		EXPECT_EQ( r.seen, c.seen ) << c.name;
		if ( c.ok ) {
			EXPECT_EQ( m->pos, file.size() ) << c.name;
		} else {
			EXPECT_EQ( b.GetFault(), VDataBlockFault::ChunkOverrun ) << c.name;
			EXPECT_EQ( b.GetFaultOffset(), 26u ) << c.name;
		}
	}
}

// No writer puts an id twice into one sequence: a second chunk of an id (an id changed into a
// neighbour's) replaces the value of the first, which is noted as passed over, whatever reads
// the sequence. A chunk noted already (one no reader knows) is not noted twice, and the same id
// in a nested sequence, or in a sequence after it, is no repeat.
TEST( DataBlock, AnIdMetTwiceInASequenceNotesTheChunkItReplaces ) {
	std::vector<uint8_t> four( 4, 0x22 ), ten( 10, 0x11 );
	const std::vector<uint8_t> inner = Cat( { Head( 1, 4 ), four, Head( 0, 0 ) } );
	const std::vector<uint8_t> innerTwice = Cat( { Head( 1, 4 ), four, Head( 1, 4 ), four, Head( 0, 0 ) } );
	std::vector<uint8_t> tenIds;
	for ( uint64_t id = 10; id < 20; ++id )
		tenIds = Cat( { tenIds, Head( id, 0 ) } );
	const auto replaced = []( uint64_t at, uint64_t id, uint64_t size ) { return VUnreadChunk{ at, id, size, 0, VUnreadWhy::Replaced }; };
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		VUnreadChunks unread;
	};
	const Case cases[] = {
		{ "an id twice in a row", Cat( { Head( 1, 4 ), four, Head( 1, 4 ), four, Head( 0, 0 ) } ), { replaced( 0, 1, 4 ) } },
		{ "an id again after another", Cat( { Head( 1, 4 ), four, Head( 2, 10 ), ten, Head( 1, 4 ), four, Head( 0, 0 ) } ),
			{ replaced( 0, 1, 4 ) } },
		{ "an id three times", Cat( { Head( 1, 4 ), four, Head( 1, 4 ), four, Head( 1, 4 ), four, Head( 0, 0 ) } ),
			{ replaced( 0, 1, 4 ), replaced( 20, 1, 4 ) } },
		{ "an empty chunk twice", Cat( { Head( 2, 0 ), Head( 2, 0 ), Head( 0, 0 ) } ), { replaced( 0, 2, 0 ) } },
		{ "an unknown id twice", Cat( { Head( 7, 10 ), ten, Head( 7, 10 ), ten, Head( 0, 0 ) } ), { { 0, 7, 10, 0 }, { 26, 7, 10, 0 } } },
		{ "a repeat after ten other ids", Cat( { tenIds, Head( 1, 4 ), four, Head( 1, 4 ), four, Head( 0, 0 ) } ),
			{ replaced( 160, 1, 4 ) } },
		{ "the first and the last of ten ids again", Cat( { tenIds, Head( 19, 0 ), Head( 10, 0 ), Head( 0, 0 ) } ),
			{ replaced( 144, 19, 0 ), replaced( 0, 10, 0 ) } },
		{ "an id of the outer sequence in a nested one", Cat( { Head( 1, 4 ), four, Head( 9, inner.size() ), inner, Head( 0, 0 ) } ), {} },
		{ "the same nested chunk twice", Cat( { Head( 9, inner.size() ), inner, Head( 9, inner.size() ), inner, Head( 0, 0 ) } ),
			{ replaced( 0, 9, inner.size() ) } },
		{ "an id twice in a nested sequence", Cat( { Head( 9, innerTwice.size() ), innerTwice, Head( 0, 0 ) } ), { replaced( 16, 1, 4 ) } },
		{ "each id once", Cat( { Head( 1, 4 ), four, Head( 2, 10 ), ten, Head( 9, inner.size() ), inner, Head( 0, 0 ) } ), {} },
	};
	for ( const Case &c : cases ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, c.bytes );
		VDataBlock b( f );
		const bool ok = b.ReadChunks( [&]( uint64_t id, VDataBlock &outer ) {
			if ( id == 9 ) {
				VDataBlock in( outer.GetFile() );
				uint32_t value = 0;
				if ( !in.ReadChunks( [&]( uint64_t innerId, VDataBlock &blk ) { return innerId == 1 && blk.ReadU32( value ); } ) )
					outer.Fail();
				return true;
			}
			std::vector<uint8_t> payload( outer.GetChunkSize() );
			return id != 7 && outer.ReadRaw( payload.data(), payload.size() );
		} );
		EXPECT_TRUE( ok ) << c.name;
		EXPECT_EQ( b.GetUnread(), c.unread ) << c.name;
		EXPECT_EQ( b.GetUnreadCount(), c.unread.size() ) << c.name;
	}
}

TEST( DataBlock, StringsAndValues ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	VDataBlock b( f );
	b.WriteString( VString( "abc" ) );
	b.WriteString( VString() );
	b.WriteVector3( VVector3nrf( 1, 2, 3 ) );
	VMatrixT4nrf mat;
	mat.Translate( VVector3nrf( 4, 5, 6 ) );
	b.WriteMatrix( mat );
	EXPECT_EQ( std::vector<uint8_t>( m->bytes.begin(), m->bytes.begin() + 14 ),
		( std::vector<uint8_t>{ 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0, 0 } ) );
	EXPECT_EQ( m->bytes.size(), 14u + 12 + 64 );
	m->pos = 0;
	VDataBlock r( f );
	VString s, e;
	VVector3nrf v;
	VMatrixT4nrf back;
	r.ReadString( s );
	r.ReadString( e );
	r.ReadVector3( v );
	r.ReadMatrix( back );
	EXPECT_TRUE( r.IsOk() );
	EXPECT_EQ( s, VString( "abc" ) );
	EXPECT_TRUE( e.IsEmpty() );
	EXPECT_EQ( v, VVector3nrf( 1, 2, 3 ) );
	EXPECT_EQ( back, mat );
	uint32_t past = 0;
	EXPECT_FALSE( r.ReadU32( past ) ); // nothing left
}

// A string read with a likely value shares that value's text when the units match, and has its
// own otherwise; a string cut short fails as any other read does.
TEST( DataBlock, StringReadLikeAGivenOneSharesItsText ) {
	const VString likely( "Transform Object" );
	struct Case {
		const char *name;
		VString written;
		uint32_t cut; // bytes left out at the end
		bool shared;
		bool ok;
	};
	const Case cases[] = {
		{ "the same text", VString( "Transform Object" ), 0, true, true },
		{ "same length, another unit", VString( "Transform Objecs" ), 0, false, true },
		{ "another length", VString( "Transform" ), 0, false, true },
		{ "empty", VString(), 0, false, true },
		{ "longer than the short probe", VString( std::string( 80, 'x' ).c_str() ), 0, false, true },
		{ "the same text cut short", VString( "Transform Object" ), 2, false, false },
	};
	for ( const Case &c : cases ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m );
		VDataBlock w( f );
		w.WriteString( c.written );
		m->bytes.resize( m->bytes.size() - c.cut );
		m->pos = 0;
		VDataBlock r( f );
		VString got;
		EXPECT_EQ( r.ReadString( got, likely ), c.ok ) << c.name;
		if ( !c.ok ) {
			continue;
		}
		EXPECT_EQ( got, c.written ) << c.name;
		EXPECT_EQ( std::u16string( got.GetData(), got.GetLength() ), std::u16string( c.written.GetData(), c.written.GetLength() ) )
			<< c.name;
		EXPECT_EQ( got.GetData() == likely.GetData(), c.shared ) << c.name;
		EXPECT_EQ( m->pos, m->bytes.size() ) << c.name;
	}
}

TEST( DataBlock, StickyOkFlagAfterFailedWrite ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	m->writeBudget = 20;
	VDataBlock b( f );
	EXPECT_TRUE( b.BeginChunk( 1 ) );
	b.WriteU64( 1 ); // 24 bytes wanted, 20 allowed
	EXPECT_FALSE( b.IsOk() );
	b.EndChunk();
	EXPECT_FALSE( b.BeginChunk( 0 ) );
	EXPECT_EQ( b.ReadChunk(), 0u );
	EXPECT_FALSE( b.IsOk() );

	VDataBlock none{ VStrongRef<VFile>() };
	EXPECT_FALSE( none.IsOk() );
	EXPECT_FALSE( none.BeginChunk( 1 ) );
	EXPECT_TRUE( none.GetFileName().IsEmpty() );
}

TEST( DataBlock, CorruptInputFailsCleanly ) {
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
	};
	std::vector<uint8_t> count;
	PutU32( count, 0x0FFFFFFE );
	const Case cases[] = {
		{ "size wraps around", Cat( { Head( 2, 0xFFFFFFFFFFFFFFF8ull ), Head( 0, 0 ) } ) },
		{ "size beyond the file", Cat( { Head( 2, 1000 ), Head( 0, 0 ) } ) },
		{ "cut at a chunk boundary", Cat( { Head( 2, 0 ) } ) },
		{ "cut inside a head", Cat( { Head( 2, 0 ), std::vector<uint8_t>( 5, 0 ) } ) },
		{ "string count 0x0FFFFFFE in 20 bytes", Cat( { Head( 1, 4 ), count } ) },
	};
	gLargestNothrowArray = 0;
	for ( const Case &c : cases ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, c.bytes );
		VDataBlock b( f );
		VString s;
		bool ok = b.ReadChunks( [&]( uint64_t id, VDataBlock &blk ) {
			if ( id != 1 )
				return false;
			blk.ReadString( s );
			return true;
		} );
		EXPECT_FALSE( ok ) << c.name;
		EXPECT_TRUE( s.IsEmpty() ) << c.name;
	}
	EXPECT_EQ( cases[4].bytes.size(), 20u );
	EXPECT_LT( gLargestNothrowArray.load(), 4096u ); // nothing near the 512 MiB the count asks for

	// A nested chunk larger than its enclosing chunk.
	std::vector<uint8_t> nested = Cat( { Head( 9, 32 ), Head( 1, 100 ), Head( 0, 0 ), std::vector<uint8_t>( 100, 0 ), Head( 0, 0 ) } );
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, nested );
	VDataBlock outer( f );
	bool innerOk = true;
	outer.ReadChunks( [&]( uint64_t, VDataBlock &b ) {
		VDataBlock inner( b.GetFile() );
		innerOk = inner.ReadChunks( []( uint64_t, VDataBlock & ) { return false; } );
		return true;
	} );
	EXPECT_FALSE( innerOk );
}

TEST( DataBlock, NestingDeeperThan1024Fails ) {
	// Each level is a chunk holding the next level's sequence.
	const int levels = 1100;
	std::vector<uint8_t> bytes;
	for ( int i = 0; i < levels; ++i ) {
		std::vector<uint8_t> head = Head( 1, uint64_t( 16 ) * ( 2 * ( levels - i ) - 1 ) );
		bytes.insert( bytes.end(), head.begin(), head.end() );
	}
	for ( int i = 0; i < levels; ++i ) {
		std::vector<uint8_t> end = Head( 0, 0 );
		bytes.insert( bytes.end(), end.begin(), end.end() );
	}
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, bytes );
	int deepest = 0;
	std::function<bool( VDataBlock &, int )> read = [&]( VDataBlock &b, int level ) {
		deepest = std::max( deepest, level );
		return b.ReadChunks( [&]( uint64_t, VDataBlock &blk ) {
			VDataBlock inner( blk.GetFile() );
			if ( !read( inner, level + 1 ) )
				blk.Fail();
			return true;
		} );
	};
	VDataBlock top( f );
	EXPECT_FALSE( read( top, 0 ) );
	EXPECT_LE( deepest, 1025 );
	EXPECT_GE( deepest, 1024 );
}

TEST( DataBlock, BoundingBoxChunk ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	VBoundingBox box( VVector3nrf( 1, 2, 3 ), VVector3nrf( 4, 5, 6 ) );
	ASSERT_TRUE( box.Save( f ) );
	ASSERT_EQ( m->bytes.size(), 56u );
	EXPECT_EQ( std::vector<uint8_t>( m->bytes.begin(), m->bytes.begin() + 16 ), Head( 1, 24 ) );
	EXPECT_EQ( std::vector<uint8_t>( m->bytes.end() - 16, m->bytes.end() ), Head( 0, 0 ) );
	m->pos = 0;
	VBoundingBox back;
	ASSERT_TRUE( back.Load( f ) );
	EXPECT_EQ( back.centre, box.centre );
	EXPECT_EQ( back.half, box.half );
}

TEST( DataBlock, BlocksEndingOutOfOrderLeaveNoDeadOuterBlock ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, Cat( { Head( 1, 0 ), Head( 0, 0 ) } ) );
	auto *first = new VDataBlock( f );
	auto *second = new VDataBlock( f );
	EXPECT_EQ( second->GetDepth(), 1u );
	delete first; // the outer one ends first
	VDataBlock third( f );
	EXPECT_EQ( third.GetDepth(), 2u );
	delete second; // under ASan a dead outer block would be read here
	VDataBlock fourth( f );
	EXPECT_EQ( fourth.GetDepth(), 3u );
	EXPECT_EQ( fourth.ReadChunk(), 1u );
}

namespace {

// One chunk of a layout: its payload is `bytes` bytes written in one piece, or, when `nested` is
// not empty, a nested sequence of those chunks and its end chunk, written through a second block
// over the same file (made from the file or from the outer block).
// clang-format off
struct LayoutChunk {
	uint64_t				 id;
	uint64_t				 bytes;
	std::vector<LayoutChunk> nested;
};
// clang-format on

void WriteLayout( VDataBlock &b, const std::vector<LayoutChunk> &chunks, bool innerFromOuter ) {
	for ( const LayoutChunk &c : chunks ) {
		ASSERT_TRUE( b.BeginChunk( c.id ) );
		if ( c.nested.empty() ) {
			const std::vector<uint8_t> payload( c.bytes, uint8_t( c.id ) );
			if ( !payload.empty() )
				b.WriteRaw( payload.data(), payload.size() );
		} else if ( innerFromOuter ) {
			VDataBlock inner( b );
			WriteLayout( inner, c.nested, innerFromOuter );
		} else {
			VDataBlock inner( b.GetFile() );
			WriteLayout( inner, c.nested, innerFromOuter );
		}
		b.EndChunk();
	}
	b.BeginChunk( 0 );
	b.EndChunk();
}

} // namespace

// A disk file keeps the last 65,000 bytes written in memory, and a block patches chunk sizes
// there; a head the window has already left behind (a large chunk, or a head that straddles the
// window's end) is patched in the file. Either way the bytes are those of a file without a window.
TEST( DataBlock, ChunksOnDiskMatchTheImageOfAFileWithoutWindow ) {
	const uint64_t kWindow = VFFile::kPieceSize;
	struct Case {
		const char *what;
		std::vector<LayoutChunk> chunks;
	};
	const std::vector<Case> cases = {
		{ "small chunks", { { 1, 3, {} }, { 2, 0, {} }, { 3, 8, {} } } },
		{ "second head straddles the window's end", { { 1, kWindow - 28, {} }, { 2, 5, {} } } },
		{ "second size field begins at the window's end", { { 1, kWindow - 24, {} }, { 2, 5, {} } } },
		{ "payload larger than the window", { { 1, 2 * kWindow + 1, {} }, { 2, 4, {} } } },
		{ "nested chunks across three windows",
			{ { 7, 0, { { 1, 30000, {} }, { 2, 0, { { 3, 40000, {} }, { 4, 9, {} } } }, { 5, 70000, {} } } }, { 8, 2, {} } } },
	};
	TempDir dir;
	for ( const Case &c : cases ) {
		for ( const bool innerFromOuter : { false, true } ) {
			SCOPED_TRACE( std::string( c.what ) + ( innerFromOuter ? ", inner blocks made from the outer" : "" ) );
			MemFile *m;
			VStrongRef<VFile> memory = Mem( m );
			{
				VDataBlock b( memory );
				WriteLayout( b, c.chunks, false );
				ASSERT_TRUE( b.IsOk() );
			}
			{
				const VStrongRef<VFile> disk =
					OpenFile( dir.VPath( "layout" ), VFileFlag::Read | VFileFlag::Write | VFileFlag::Create | VFileFlag::Truncate );
				ASSERT_TRUE( disk.IsValid() );
				VDataBlock b( disk );
				WriteLayout( b, c.chunks, innerFromOuter );
				EXPECT_TRUE( b.IsOk() );
				EXPECT_EQ( disk->Tell(), m->bytes.size() );
				EXPECT_EQ( disk->GetSize(), m->bytes.size() );
			}
			EXPECT_TRUE( ReadAll( dir.Path( "layout" ) ) == m->bytes );
		}
	}
}

// A chunk of one value written in one piece is the chunk that BeginChunk, Write and EndChunk
// make, and leaves the block as they do: the same bytes, chunk size and payload start, and a
// failed block when the file takes only part of it.
TEST( DataBlock, OneValueChunkEqualsTheChunkWrittenInSteps ) {
	struct Case {
		const char *what;
		uint64_t writeBudget;
		std::vector<uint8_t> value;
	};
	const std::vector<Case> cases = {
		{ "u32", UINT64_MAX, { 1, 2, 3, 4 } },
		{ "49 bytes", UINT64_MAX, std::vector<uint8_t>( 49, 7 ) },
		{ "u32 cut in its head", 8 + 10, { 1, 2, 3, 4 } },
		{ "u32 cut in its value", 8 + 18, { 1, 2, 3, 4 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		struct Result {
			std::vector<uint8_t> bytes;
			bool ok;
			uint64_t size, start;
		};
		Result results[2];
		for ( int inOnePiece = 0; inOnePiece < 2; ++inOnePiece ) {
			MemFile *m;
			VStrongRef<VFile> f = Mem( m );
			m->writeBudget = c.writeBudget;
			VDataBlock b( f );
			b.WriteU64( 0x55 ); // the chunk does not begin at 0
			if ( inOnePiece && c.value.size() == 4 ) {
				uint32_t v;
				std::memcpy( &v, c.value.data(), 4 );
				b.WriteChunk( 9, v );
			} else if ( inOnePiece ) {
				uint8_t v[49];
				std::memcpy( v, c.value.data(), 49 );
				b.WriteChunk( 9, v );
			} else if ( b.BeginChunk( 9 ) ) {
				b.WriteRaw( c.value.data(), c.value.size() );
				b.EndChunk();
			}
			results[inOnePiece] = { m->bytes, b.IsOk(), b.GetChunkSize(), b.GetPayloadStart() };
		}
		EXPECT_EQ( results[1].ok, c.writeBudget == UINT64_MAX );
		EXPECT_EQ( results[1].ok, results[0].ok );
		if ( results[0].ok ) { // a file cut short holds a size only where the chunk was written whole
			EXPECT_EQ( results[1].bytes, results[0].bytes );
			EXPECT_EQ( results[1].size, c.value.size() );
			EXPECT_EQ( results[1].start, results[0].start );
			EXPECT_EQ( results[1].size, results[0].size );
		}
	}
}

// The end chunk is 16 zero bytes and stands where the sequence's data ends: the end of the file
// (or of the region opened for it) for the top sequence, the end of the enclosing chunk for a
// nested one. An id 0 anywhere else, or with a size, is a head read out of place and fails the
// read at that head; it never ends the sequence as if it were whole.
TEST( DataBlock, ASequenceEndsOnlyWhereItsDataEnds ) {
	std::vector<uint8_t> four;
	PutU32( four, 0x01020304 );
	const std::vector<uint8_t> nested = Cat( { Head( 1, 4 ), four, Head( 0, 0 ) } );
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		VDataBlockFault fault; // None: read whole
		uint64_t offset;
	};
	const Case cases[] = {
		{ "whole, with a nested sequence", Cat( { Head( 1, 4 ), four, Head( 9, 36 ), nested, Head( 0, 0 ) } ), VDataBlockFault::None, 0 },
		{ "an end chunk with a size", Cat( { Head( 1, 4 ), four, Head( 0, 8 ), std::vector<uint8_t>( 8, 0 ) } ),
			VDataBlockFault::EndWithSize, 20 },
		{ "an end chunk with a size, nested",
			Cat( { Head( 9, 44 ), Head( 1, 4 ), four, Head( 0, 8 ), std::vector<uint8_t>( 8, 0 ), Head( 0, 0 ) } ),
			VDataBlockFault::EndWithSize, 36 },
		{ "bytes after the end", Cat( { Head( 1, 4 ), four, Head( 0, 0 ), { 7 } } ), VDataBlockFault::EndMisplaced, 20 },
		{ "a second end chunk after the end", Cat( { Head( 1, 4 ), four, Head( 0, 0 ), Head( 0, 0 ) } ), VDataBlockFault::EndMisplaced,
			20 },
		{ "an end where a head was zeroed", Cat( { std::vector<uint8_t>( 16, 0 ), four, Head( 0, 0 ) } ), VDataBlockFault::EndMisplaced,
			0 },
		{ "a nested sequence ending early", Cat( { Head( 9, 52 ), nested, std::vector<uint8_t>( 16, 0 ), Head( 0, 0 ) } ),
			VDataBlockFault::EndMisplaced, 36 },
		{ "a chunk 16 bytes longer", Cat( { Head( 1, 20 ), four, Head( 2, 4 ), four, Head( 0, 0 ) } ), VDataBlockFault::ShortRead, 52 },
		{ "a chunk 8 bytes shorter", Cat( { Head( 9, 28 ), nested, Head( 0, 0 ) } ), VDataBlockFault::ChunkTooLarge, 36 },
	};
	for ( const Case &c : cases ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, c.bytes );
		VDataBlock b( f );
		std::vector<uint64_t> innerIds;
		const bool ok = b.ReadChunks( [&]( uint64_t id, VDataBlock &outer ) {
			if ( id != 9 )
				return false;
			// the inner block still alive when the outer one fails: the outer takes its fault
			VDataBlock in( outer.GetFile() );
			if ( !in.ReadChunks( [&]( uint64_t inner, VDataBlock & ) {
					 innerIds.push_back( inner );
					 return false;
				 } ) )
				outer.Fail();
			return true;
		} );
		EXPECT_EQ( ok, c.fault == VDataBlockFault::None ) << c.name;
		EXPECT_EQ( b.GetFault(), c.fault ) << c.name << ": " << DescribeFault( b.GetFault() );
		if ( !ok )
			EXPECT_EQ( b.GetFaultOffset(), c.offset ) << c.name;
		else
			EXPECT_EQ( innerIds, std::vector<uint64_t>{ 1 } ) << c.name;
	}
}

// Records one after another in a chunk (each a sequence ended by its own end chunk) end where
// the chunk ends; a region of a larger file (a pack entry) ends its sequence where it ends.
TEST( DataBlock, RecordsAndRegionsEndWhereTheirDataEnds ) {
	const std::vector<uint8_t> record = Cat( { Head( 1, 0 ), Head( 0, 0 ) } );
	for ( const bool trailing : { false, true } ) {
		std::vector<uint8_t> payload = Cat( { record, record } );
		if ( trailing )
			payload.push_back( 0 );
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, Cat( { Head( 5, payload.size() ), payload, Head( 0, 0 ) } ) );
		VDataBlock b( f );
		int records = 0;
		const bool ok = b.ReadChunks( [&]( uint64_t, VDataBlock &outer ) {
			outer.BeginRecords();
			for ( int i = 0; i < 2; ++i ) {
				VDataBlock in( outer.GetFile() );
				records += in.ReadChunks( []( uint64_t, VDataBlock & ) { return false; } );
			}
			outer.EndRecords();
			return true;
		} );
		EXPECT_EQ( records, 2 ) << trailing;
		EXPECT_EQ( ok, !trailing );
		if ( trailing ) {
			EXPECT_EQ( b.GetFault(), VDataBlockFault::EndMisplaced );
			EXPECT_EQ( b.GetFaultOffset(), 16u + 64 );
		}
	}

	// a sequence at 4 in a file of 40 bytes: whole as a region of 32 bytes, not of 36
	const std::vector<uint8_t> file = Cat( { { 1, 2, 3, 4 }, Head( 1, 0 ), Head( 0, 0 ), { 9, 9, 9, 9 } } );
	for ( const uint64_t size : { 32u, 36u } ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, file );
		VDataBlock region( f );
		ASSERT_TRUE( region.OpenRegion( 4, size ) );
		m->pos = 4;
		VDataBlock b( f );
		EXPECT_EQ( b.ReadChunks( []( uint64_t, VDataBlock & ) { return false; } ), size == 32 ) << size;
		if ( size == 36 ) {
			EXPECT_EQ( b.GetFault(), VDataBlockFault::EndMisplaced );
			EXPECT_EQ( b.GetFaultOffset(), 20u );
		}
	}
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, file );
	VDataBlock beyond( f );
	EXPECT_FALSE( beyond.OpenRegion( 4, 37 ) );
	EXPECT_EQ( beyond.GetFault(), VDataBlockFault::ChunkTooLarge );
}

// A block that failed inside another over the same file leaves its fault and its place with
// that one, whose own failure without a reason then names them.
TEST( DataBlock, AnInnerFaultIsNamedByTheOuterBlock ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, Cat( { Head( 9, 24 ), Head( 1, 9 ), Head( 0, 0 ), Head( 0, 0 ) } ) );
	VDataBlock b( f );
	EXPECT_FALSE( b.ReadChunks( [&]( uint64_t, VDataBlock &outer ) {
		{
			VDataBlock in( outer.GetFile() );
			EXPECT_FALSE( in.ReadChunks( []( uint64_t, VDataBlock & ) { return false; } ) );
			EXPECT_EQ( in.GetFault(), VDataBlockFault::ChunkTooLarge );
		}
		outer.Fail();
		return true;
	} ) );
	EXPECT_EQ( b.GetFault(), VDataBlockFault::ChunkTooLarge );
	EXPECT_EQ( b.GetFaultOffset(), 16u );
}
