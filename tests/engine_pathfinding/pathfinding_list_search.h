/*
 * Begin seeds the open list with the start's record, and Run expands at most the given number of
 * nodes per call, so a search can be spread over several calls. ExtractPath then follows parents
 * back from the current record, and PathNodes reduces that path to its nodes. The open and closed
 * lists keep the records alive between these calls.
 */
#pragma once
// The path search written the plain way, with open and closed lists searched linearly and the
// lowest f found by a scan of the open list from its head. The tests hold VPathfindingSearch's
// heap to the same records, expansions and path on the same maps; the benchmark reports its
// cost beside the heap's.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "engine/geometry/vpathfindingnodemap.h"
#include "engine/geometry/vpathfindingsearch.h"

namespace VGE::NavTest {

class ListSearch {
public:
	struct Record {
		const VPathfindingNode *node = nullptr;
		const VPathfindingLink *entry = nullptr;
		// Weak, so it locks only while a list or current still owns the parent; expanded records
		// stay in closed until the next Begin.
		std::weak_ptr<Record> parent;
		float g = 0.0f, h = 0.0f, f = 0.0f;
	};
	using Ref = std::shared_ptr<Record>;

	uint32_t flags = 0;
	uint64_t expansions = 0;
	const VPathfindingNode *start = nullptr, *goal = nullptr;
	Ref current;
	std::list<Ref> path, open, closed;

	void Begin( const VPathfindingNode *from, const VPathfindingNode *to ) {
		flags = VPathfindingSearch::Started;
		path.clear();
		open.clear();
		closed.clear();
		current.reset();
		expansions = 0;
		start = from;
		goal = to;
		Ref r = std::make_shared<Record>();
		r->node = start;
		r->h = r->f = VPathfindingSearch::Manhattan( start->GetCentroid(), goal->GetCentroid() );
		open.push_back( r );
	}

	bool Run( uint64_t steps ) {
		if ( flags & VPathfindingSearch::Finished ) {
			return ( flags & VPathfindingSearch::GoalReached ) != 0;
		}
		for ( uint64_t i = 0; i < steps; ++i ) {
			if ( open.empty() ) {
				// With no current record, ExtractPath gives an empty path after a failed search.
				current.reset();
				flags |= VPathfindingSearch::Finished;
				break;
			}
			auto best = open.begin();
			for ( auto it = open.begin(); it != open.end(); ++it ) {
				// Strictly less, so ties go to the record nearest the head: f values 3, 2, 2 pick
				// the second.
				if ( ( *it )->f < ( *best )->f ) {
					best = it;
				}
			}
			current = *best;
			// Tested before the expansion, so the goal stays in open and isn't counted.
			if ( current->node == goal ) {
				flags |= VPathfindingSearch::Finished | VPathfindingSearch::GoalReached;
				break;
			}
			open.erase( best );
			closed.push_back( current );
			++expansions;
			const VPathfindingNode *n = current->node;
			const VVector3nrf &e = current->entry != nullptr ? n->GetPoint( current->entry->kind ) : n->GetCentroid();
			for ( const VPathfindingLink &l : n->GetLinks() ) {
				if ( l.kind <= 2 ) {
					continue;
				}
				const VPathfindingNode *m = l.target;
				bool isClosed = false;
				for ( const Ref &c : closed ) {
					// The current record is already in closed, so a link back to its own node is
					// skipped too.
					isClosed = isClosed || c->node == m;
				}
				if ( isClosed ) {
					continue;
				}
				const float g = current->g + VPathfindingNodeMap::GetLinkPointDistance( current->entry, n, &l, m );
				Ref r;
				for ( const Ref &o : open ) {
					if ( o->node == m ) {
						r = o;
						break;
					}
				}
				if ( !r ) {
					r = std::make_shared<Record>();
					r->node = m;
					open.push_back( r );
				} else if ( !( r->g > g ) ) {
					// An equal g keeps the earlier parent; a lower one rewrites the record in
					// place, keeping its position for ties.
					continue;
				}
				r->parent = current;
				r->entry = m->FindLinkTo( n );
				// Measured from this node's entry point, not from m, so all neighbours updated in
				// one expansion get the same h.
				r->h = VPathfindingSearch::Manhattan( goal->GetCentroid(), e );
				r->g = g;
				r->f = g + r->h;
			}
		}
		return ( flags & VPathfindingSearch::GoalReached ) != 0;
	}

	void ExtractPath() {
		path.clear();
		for ( Ref r = current; r; r = r->parent.lock() ) {
			path.push_front( r );
		}
	}

	std::vector<const VPathfindingNode *> PathNodes() const {
		std::vector<const VPathfindingNode *> nodes;
		for ( const Ref &r : path ) {
			nodes.push_back( r->node );
		}
		return nodes;
	}
};

} // namespace VGE::NavTest
