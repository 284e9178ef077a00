/*
 * Runs the search over records that refer to each other by index. Begin opens the start, Run takes
 * the front of the heap, closes it and has Expand open or improve its neighbours, and ExtractPath
 * follows the parent indices back from current. A record's index stays fixed for the whole search
 * while its heap position moves, so heapIndex has to follow each heap change. Begin must come
 * first, since Run does nothing without Started.
 */
#include "engine/geometry/vpathfindingsearch.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/geometry/vpathfindingnodemap.h"

namespace VGE {

// A record whose entry is not yet resolved also yields the centroid, so ResolveEntry has to run
// first for any record with a parent.
const VVector3nrf &VPathfindingSearch::EntryPoint( const Record &record ) {
	return record.entry != nullptr ? record.node->GetPoint( record.entry->kind ) : record.node->GetCentroid();
}

float VPathfindingSearch::Manhattan( const VVector3nrf &a, const VVector3nrf &b ) {
	return std::fabs( a.x - b.x ) + std::fabs( a.y - b.y ) + std::fabs( a.z - b.z );
}

void VPathfindingSearch::Clear() {
	flags = 0;
	goal = nullptr;
	current = kNoRecord;
	opened = 0;
	expansions = 0;
	records.clear();
	heapIndex.clear();
	heap.clear();
	path.clear();
	// A new stamp makes the old table entries count as empty. On wrap to 0 the table is wiped,
	// because old stamps could match again, and counting restarts at 1 since blank entries carry
	// 0.
	if ( ++stamp == 0 ) {
		table.assign( table.size(), TableEntry{ nullptr, kNoRecord, 0 } );
		stamp = 1;
	}
}

void VPathfindingSearch::Begin( const VPathfindingNode *start, const VPathfindingNode *goalNode ) {
	assert( start != nullptr && goalNode != nullptr );
	Clear();
	flags = Started;
	goal = goalNode;
	const uint32_t first = Open( start );
	Record &r = records[first];
	r.h = r.f = Manhattan( start->GetCentroid(), goal->GetCentroid() );
	// The start is the only heap entry, so its key can be written without sifting.
	heap[0].f = r.f;
}

// ---- the open heap --------------------------------------------------------------------------

// The literal order: smallest f first, and among equal f the record opened first. A NaN f
// compares as neither smaller nor larger, so such a record keeps its opening order.
bool VPathfindingSearch::Precedes( const HeapEntry &a, const HeapEntry &b ) {
	if ( a.f < b.f ) {
		return true;
	}
	if ( b.f < a.f ) {
		return false;
	}
	return a.order < b.order;
}

void VPathfindingSearch::Place( uint32_t at, const HeapEntry &entry ) {
	heap[at] = entry;
	heapIndex[entry.record] = at;
}

void VPathfindingSearch::SiftUp( uint32_t at ) {
	const HeapEntry entry = heap[at];
	while ( at > 0 ) {
		// Children of position p are 4p + 1 to 4p + 4: positions 5 to 8 all give parent 1.
		const uint32_t parent = ( at - 1 ) / kHeapArity;
		if ( !Precedes( entry, heap[parent] ) ) {
			break;
		}
		Place( at, heap[parent] );
		at = parent;
	}
	Place( at, entry );
}

void VPathfindingSearch::SiftDown( uint32_t at ) {
	const HeapEntry entry = heap[at];
	const uint32_t count = static_cast<uint32_t>( heap.size() );
	for ( ;; ) {
		const uint32_t first = at * kHeapArity + 1;
		if ( first >= count ) {
			break;
		}
		uint32_t child = first;
		// The last group of children may be short: with 7 entries, position 1 has only children 5
		// and 6.
		const uint32_t end = first + kHeapArity < count ? first + kHeapArity : count;
		for ( uint32_t other = first + 1; other < end; ++other ) {
			if ( Precedes( heap[other], heap[child] ) ) {
				child = other;
			}
		}
		if ( !Precedes( heap[child], entry ) ) {
			break;
		}
		Place( at, heap[child] );
		at = child;
	}
	Place( at, entry );
}

uint32_t VPathfindingSearch::PopFirst() {
	const uint32_t first = heap.front().record;
	const HeapEntry last = heap.back();
	heap.pop_back();
	heapIndex[first] = kNoRecord;
	// If the popped entry was the only one, last is that same entry and must not be placed again.
	if ( !heap.empty() ) {
		Place( 0, last );
		SiftDown( 0 );
	}
	return first;
}

// A record's key changed: its f, its opening order kept.
void VPathfindingSearch::Rekey( uint32_t record ) {
	const uint32_t at = heapIndex[record];
	heap[at].f = records[record].f;
	// A lower g can come with a larger h, measured from the new parent's entry point, so f may
	// move either way. SiftUp may move the record, hence the second lookup of its position.
	SiftUp( at );
	SiftDown( heapIndex[record] );
}

const VPathfindingLink *VPathfindingSearch::ResolveEntry( uint32_t index ) {
	Record &r = records[index];
	// The start has no parent and is skipped. If no link back is found, entry stays null and
	// EntryPoint uses the centroid.
	if ( r.entry == nullptr && r.parent != kNoRecord ) {
		r.entry = r.node->FindLinkTo( records[r.parent].node );
	}
	return r.entry;
}

// The key 0 at the back of the heap is provisional and may break the heap order until the caller
// sets the real f. Growing records also invalidates references into it.
uint32_t VPathfindingSearch::Open( const VPathfindingNode *node ) {
	const uint32_t index = static_cast<uint32_t>( records.size() );
	records.push_back( Record{ node, nullptr, kNoRecord, 0.0f, 0.0f, 0.0f } );
	heapIndex.push_back( static_cast<uint32_t>( heap.size() ) );
	heap.push_back( HeapEntry{ 0.0f, opened++, index } );
	AddRecordOf( node, index );
	return index;
}

// ---- node to record -------------------------------------------------------------------------

namespace {

// mask must be a power of two less one, which holds because the table starts at 1024 entries and
// only doubles.
size_t HashOf( const VPathfindingNode *node, size_t mask ) {
	const uint64_t bits = reinterpret_cast<uintptr_t>( node ) >> 4;
	return size_t( ( bits * 0x9E3779B97F4A7C15ull ) >> 32 ) & mask;
}

} // namespace

uint32_t VPathfindingSearch::FindRecord( const VPathfindingNode *node ) const {
	if ( table.empty() ) {
		return kNoRecord;
	}
	const size_t mask = table.size() - 1;
	// The probe ends because AddRecordOf keeps the table at most half full. Entries are not
	// removed during a search, so a stale stamp proves the node is absent.
	for ( size_t at = HashOf( node, mask );; at = ( at + 1 ) & mask ) {
		const TableEntry &e = table[at];
		if ( e.stamp != stamp ) {
			return kNoRecord;
		}
		if ( e.node == node ) {
			return e.record;
		}
	}
}

void VPathfindingSearch::AddRecordOf( const VPathfindingNode *node, uint32_t record ) {
	// Record 511 still fits 1024 entries, as 512 * 2 is not greater; record 512 makes the table
	// grow to 2048. GrowTable re-enters only the earlier records, and this one is added below.
	if ( ( size_t( record ) + 1 ) * 2 > table.size() ) {
		GrowTable( record );
	}
	const size_t mask = table.size() - 1;
	size_t at = HashOf( node, mask );
	while ( table[at].stamp == stamp ) {
		at = ( at + 1 ) & mask;
	}
	table[at] = TableEntry{ node, record, stamp };
}

// Twice the size (1,024 entries at first), the first count records entered again.
void VPathfindingSearch::GrowTable( uint32_t count ) {
	table.assign( table.empty() ? 1024 : table.size() * 2, TableEntry{ nullptr, kNoRecord, 0 } );
	const size_t mask = table.size() - 1;
	for ( uint32_t r = 0; r < count; ++r ) {
		size_t at = HashOf( records[r].node, mask );
		while ( table[at].stamp == stamp ) {
			at = ( at + 1 ) & mask;
		}
		table[at] = TableEntry{ records[r].node, r, stamp };
	}
}

// ---- steps ----------------------------------------------------------------------------------

bool VPathfindingSearch::Run( uint64_t steps ) {
	if ( ( flags & Finished ) != 0 || ( flags & Started ) == 0 ) {
		return IsGoalReached();
	}
	for ( uint64_t step = 0; step < steps; ++step ) {
		if ( heap.empty() ) {
			// With no current record, ExtractPath gives an empty path when the goal cannot be
			// reached.
			current = kNoRecord;
			flags |= Finished;
			break;
		}
		// The goal is taken as reached when it is chosen, so it stays among the open records.
		current = heap.front().record;
		if ( records[current].node == goal ) {
			flags |= Finished | GoalReached;
			break;
		}
		PopFirst();
		++expansions;
		Expand( current );
	}
	return IsGoalReached();
}

bool VPathfindingSearch::RunToEnd() {
	while ( ( flags & Started ) != 0 && !IsFinished() ) {
		Run( kBatchSteps );
	}
	return IsGoalReached();
}

void VPathfindingSearch::Expand( uint32_t from ) {
	// records may grow below: keep what is needed of the expanded record by value
	const VPathfindingNode *node = records[from].node;
	// Resolve before EntryPoint and the step length below, which both depend on the entry link.
	const VPathfindingLink *entry = ResolveEntry( from );
	const float g = records[from].g;
	const VVector3nrf &entryPoint = EntryPoint( records[from] );
	for ( const VPathfindingLink &link : node->GetLinks() ) {
		if ( !VPathfindingLink::IsEdge( link.kind ) ) {
			continue;
		}
		const VPathfindingNode *next = link.target;
		uint32_t index = FindRecord( next );
		if ( index != kNoRecord && heapIndex[index] == kNoRecord ) {
			continue; // closed
		}
		const float tentative = g + VPathfindingNodeMap::GetLinkPointDistance( entry, node, &link, next );
		if ( index == kNoRecord ) {
			index = Open( next );
		} else {
			// Equal costs keep the first parent, and the negated test also leaves the record alone
			// when tentative is NaN.
			if ( !( records[index].g > tentative ) ) {
				continue; // reached as cheaply before
			}
		}
		// The entry link (next's first link back to node) is looked up once the record is
		// expanded or put in the path: most records on the front never are.
		Record &r = records[index];
		r.parent = from;
		// A link found for a former parent would lead to the wrong node, so it is dropped whenever
		// the parent changes.
		r.entry = nullptr;
		r.h = Manhattan( goal->GetCentroid(), entryPoint );
		r.g = tentative;
		r.f = tentative + r.h;
		Rekey( index );
	}
}

// After a Run that used up its steps, this gives the path to the record expanded last. The parent
// values in the copies still index records, not path.
void VPathfindingSearch::ExtractPath() {
	path.clear();
	for ( uint32_t at = current; at != kNoRecord; at = records[at].parent ) {
		ResolveEntry( at );
		path.push_back( records[at] );
	}
	std::reverse( path.begin(), path.end() );
}

} // namespace VGE
