#pragma once
// A best-first (A*) search over the nodes of a navigation node map, from a start node to a
// goal node, run in batches of steps so that a caller can bound the work of one call.
//
// A search record is made the first time a node is reached. Its g is the length of the walk
// from the start's centroid through the edge midpoints, each step measured by the node map's
// step length (GetLinkPointDistance); its h is the Manhattan distance (|dx| + |dy| + |dz|)
// from the point where the parent was entered to the goal's centroid. Each step takes the open
// record with the smallest f = g + h, the one opened first among equal values; a record whose
// g improves keeps its place among the open ones. Only links through a shared edge are
// followed: two triangles that touch at a corner alone are no neighbours here.
//
// The open records are a 4-ary heap keyed by (f, order of opening), each record knowing its
// heap position (none once closed), and the nodes' records are found through a hash table: a
// step costs O(log n) rather than the scans of plain open and closed lists, with the same
// records expanded in the same order. One search object can run many searches; each keeps the
// memory of the ones before.
//
// The caller holds a VPathfindingNodeMap::Reader on the map from Begin until it has copied
// what it needs out of the path: records point at nodes and links of the map.
#include <cstdint>
#include <vector>

#include "engine/geometry/vpathfindingnode.h"

namespace VGE {

class VPathfindingSearch {
public:
	enum : uint32_t {
		Started = 0x1,
		Finished = 0x2,
		GoalReached = 0x4
	};
	static constexpr uint32_t kNoRecord = UINT32_MAX;
	static constexpr uint64_t kBatchSteps = 2048; // steps of one batch of an unlimited search

	// clang-format off
	struct Record {
		const VPathfindingNode *node;
		const VPathfindingLink *entry;    // node's first link back to the parent's node (null for the start); set in the path
		uint32_t			parent;       // record index, kNoRecord for the start
		float				g;
		float				h;
		float				f;
	};

							VPathfindingSearch() = default;
							VPathfindingSearch( const VPathfindingSearch & ) = delete;
	VPathfindingSearch &	operator=( const VPathfindingSearch & ) = delete;

	void					Begin( const VPathfindingNode *start, const VPathfindingNode *goal ); // forgets any earlier search
	bool					Run( uint64_t steps );                          // up to steps steps; true once the goal is reached
	bool					RunToEnd();                                     // batches of kBatchSteps until finished
	void					ExtractPath();                                  // start .. current into GetPath
	void					Clear();                                        // no search, no records

	// clang-format on
	uint32_t GetFlags() const { return flags; }
	bool IsFinished() const { return ( flags & Finished ) != 0; }
	bool IsGoalReached() const { return ( flags & GoalReached ) != 0; }
	uint64_t GetExpansions() const { return expansions; } // records moved to the closed set
	const Record *GetCurrent() const { return current == kNoRecord ? nullptr : &records[current]; }
	const std::vector<Record> &GetPath() const { return path; }

	// clang-format off
	// The point where the path enters a record's node: the node's point at the entry link's
	// kind, its centroid for the start record.
	static const VVector3nrf &EntryPoint( const Record &record );
	static float			Manhattan( const VVector3nrf &a, const VVector3nrf &b );

private:
	static constexpr uint32_t kHeapArity = 4;                   // a shallow heap: fewer levels to walk on a pop

	struct HeapEntry {
		float				f;
		uint32_t			order;        // opening order, the tie-break among equal f
		uint32_t			record;
	};

	static bool				Precedes( const HeapEntry &a, const HeapEntry &b ); // a leaves the open heap before b
	void					SiftUp( uint32_t at );
	void					SiftDown( uint32_t at );
	void					Place( uint32_t at, const HeapEntry &entry );
	uint32_t				PopFirst();
	void					Rekey( uint32_t record );                      // after its f changed
	const VPathfindingLink *ResolveEntry( uint32_t record );                // the entry link, looked up once
	uint32_t				Open( const VPathfindingNode *node );           // a new record, appended to the open ones
	void					Expand( uint32_t record );
	uint32_t				FindRecord( const VPathfindingNode *node ) const; // kNoRecord when the node has none
	void					AddRecordOf( const VPathfindingNode *node, uint32_t record );
	void					GrowTable( uint32_t count );

	uint32_t				flags = 0;
	const VPathfindingNode *goal = nullptr;
	uint32_t				current = kNoRecord;
	uint32_t				opened = 0;
	uint64_t				expansions = 0;
	std::vector<Record>		records;
	std::vector<uint32_t>	heapIndex;    // beside records: the position in heap, kNoRecord once closed
	std::vector<HeapEntry>	heap;
	// Node to record: open addressing, linear probing; an entry counts only when it carries the
	// current search's stamp, so a new search clears nothing.
	struct TableEntry {
		const VPathfindingNode *node;
		uint32_t			record;
		uint32_t			stamp;
	};
	std::vector<TableEntry>	table;
	uint32_t				stamp = 0;
	std::vector<Record>		path;
};
// clang-format on

} // namespace VGE
