// Saving, loading and copying a node map. Nodes are named by their 0-based position in the
// node list, in a file and across two maps.
//
// Payload of the scene block, little-endian and unpadded:
//   u64 V                vertex count, 3 a node
//   V x 3 f32            the corners of every node, in list order
//   u64 S                size of the link data: 8 a node + 9 a link
//   S bytes              for every node: u64 link count L, then L records of
//                        u8 kind (0-5) and u64 position of the target node
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/geometry/vpathfindingnodemap.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/files/vdatablock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

using PositionIndex = VObjBTree<const VPathfindingNode *, uint64_t, 16>;

// One kind byte followed by an eight-byte target position. Save and Load both step by this size.
constexpr uint64_t kLinkRecordBytes = 9;

// Bytes between the file position and end.
uint64_t BytesBefore( VFile &file, uint64_t end ) {
	const uint64_t position = file.Tell();
	// Already at or past end gives 0 instead of a wrapped, huge difference, so the size checks in
	// Load then refuse any non-empty read.
	return end > position ? end - position : 0;
}

// Writes at the cursor and moves it on. The copy goes through memcpy because the one-byte kinds
// leave later values at unaligned addresses.
void PutU64( uint8_t *&out, uint64_t value ) {
	std::memcpy( out, &value, 8 );
	out += 8;
}

// Unlike PutU64 this leaves the cursor alone; the caller steps over the bytes itself and must have
// checked that eight are left.
uint64_t GetU64( const uint8_t *in ) {
	uint64_t value;
	std::memcpy( &value, in, 8 );
	return value;
}

} // namespace

// Walks the list twice: first to collect the corners, count the links and index each node's
// address by position, then to write each link with its target looked up in that index. One read
// hold spans both walks, so the positions still name the same nodes in the second.
bool VPathfindingNodeMap::Save( VStrongRef<VFile> file ) {
	VReadLock hold( lock );
	VDataBlock block( file );
	if ( !block.IsOk() ) {
		return false;
	}
	const uint64_t count = nodes.GetCount();
	// Dividing the limit keeps the test free of overflow for any count. At 36 bytes a node it
	// admits 7,456,540 nodes.
	if ( count > kMaxArrayBytes / ( 3 * sizeof( VVector3nrf ) ) ) {
		VLOG( 3, "A node map of %llu nodes is too large to save to %s.", static_cast<unsigned long long>( count ), block.GetFileName() );
		block.Fail();
		return false;
	}
	// The spare element keeps the request above zero for an empty map, which is saved as a zero
	// vertex count and empty link data.
	std::unique_ptr<VVector3nrf[]> positions( new ( std::nothrow ) VVector3nrf[count * 3 + 1] );
	if ( !positions ) {
		VLOG( 3, "Out of memory for the positions of %llu nodes.", static_cast<unsigned long long>( count ) );
		block.Fail();
		return false;
	}
	PositionIndex index;
	uint64_t position = 0;
	uint64_t linkCount = 0;
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next, ++position ) {
		const VPathfindingNode *node = n->value;
		positions[3 * position] = node->GetCorner( 0 );
		positions[3 * position + 1] = node->GetCorner( 1 );
		positions[3 * position + 2] = node->GetCorner( 2 );
		linkCount += node->GetLinks().size();
		if ( !index.Insert( node, position ) ) {
			VLOG( 3, "Out of memory for the index of %llu nodes.", static_cast<unsigned long long>( count ) );
			block.Fail();
			return false;
		}
	}
	block.WriteU64( count * 3 );
	block.WriteRaw( positions.get(), count * 3 * sizeof( VVector3nrf ) );
	// Freed before the link buffer is allocated, so the two large arrays are never held together.
	positions.reset();
	if ( !block.IsOk() ) {
		return false;
	}

	// link data, every target named by its position
	const uint64_t linkBytes = count * 8 + linkCount * kLinkRecordBytes;
	// The link count is tested on its own first: once it is within bounds, the sum above cannot
	// have wrapped and its own test can be relied on. Two nodes linked to each other need 2 * 8 +
	// 2 * 9 = 34 bytes.
	if ( linkCount > kMaxArrayBytes / kLinkRecordBytes || linkBytes > kMaxArrayBytes ) {
		VLOG(
			3, "A node map of %llu links is too large to save to %s.", static_cast<unsigned long long>( linkCount ), block.GetFileName() );
		block.Fail();
		return false;
	}
	std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[linkBytes + 1] );
	if ( !buffer ) {
		VLOG( 3, "Out of memory for %llu bytes of link data.", static_cast<unsigned long long>( linkBytes ) );
		block.Fail();
		return false;
	}
	uint8_t *out = buffer.get();
	position = 0;
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next, ++position ) {
		const VPathfindingNode::LinkList &links = n->value->GetLinks();
		PutU64( out, links.size() );
		for ( const VPathfindingLink &l : links ) {
			const PositionIndex::Slot *target = index.Search( l.target );
			// The link data is built in memory before its size is written, so this failure leaves
			// the positions in the block but no partial link data.
			if ( target == nullptr ) {
				VLOG( 3, "Node %llu of the node map links to a node outside the map; nothing more is saved to %s.",
					static_cast<unsigned long long>( position ), block.GetFileName() );
				block.Fail();
				return false;
			}
			*out++ = uint8_t( l.kind );
			PutU64( out, target->value );
		}
	}
	block.WriteU64( linkBytes );
	block.WriteRaw( buffer.get(), linkBytes );
	return block.IsOk();
}

// Every count and size is checked against the bytes left before anything is allocated, and
// every link record before it is made: a kind above 5, a target outside the map, a link to the
// node itself or a second link to the same node fail the load, and so does a link without a
// link back. Links left without a partner by a failure are dropped.
bool VPathfindingNodeMap::Load( VStrongRef<VFile> file, uint64_t end ) {
	VWriteLock hold( lock );
	NoteChange();
	// The old nodes go before the block is opened, so a load that fails early leaves an empty map
	// and not the former one.
	ClearNodes();
	VDataBlock block( file );
	if ( !block.IsOk() ) {
		return false;
	}
	VFile &f = *file;
	const VString name = block.GetFileName();
	auto fail = [&]( VDataBlockFault fault ) {
		block.Fail( fault );
		return false;
	};

	// corners
	uint64_t vertexCount = 0;
	if ( BytesBefore( f, end ) < 8 || !block.ReadU64( vertexCount ) ) {
		VLOG( 3, "The node map in %s ends before its vertex count.", name );
		return fail( VDataBlockFault::ShortRead );
	}
	// One or two trailing vertices are read with the rest, which keeps the file position right for
	// the link data, but make no node: 10 vertices give 3 nodes.
	const uint64_t nodeCount = vertexCount / 3;
	std::vector<VPathfindingNode *> byPosition;
	if ( vertexCount != 0 ) {
		// The first test bounds the count, so the multiplication in the second cannot overflow;
		// their order matters.
		if ( vertexCount > kMaxArrayBytes / sizeof( VVector3nrf ) || vertexCount * sizeof( VVector3nrf ) > BytesBefore( f, end ) ) {
			VLOG( 3, "The node map in %s claims %llu vertices, more than its %llu bytes hold.", name,
				static_cast<unsigned long long>( vertexCount ), static_cast<unsigned long long>( BytesBefore( f, end ) ) );
			return fail( VDataBlockFault::ChunkTooLarge );
		}
		std::unique_ptr<VVector3nrf[]> positions( new ( std::nothrow ) VVector3nrf[vertexCount]() );
		if ( !positions ) {
			VLOG( 3, "Out of memory for the %llu vertices of the node map in %s.", static_cast<unsigned long long>( vertexCount ), name );
			return fail( VDataBlockFault::None );
		}
		if ( !block.ReadRaw( positions.get(), vertexCount * sizeof( VVector3nrf ) ) ) {
			VLOG( 3, "The node map in %s ends inside its positions.", name );
			return false;
		}
		// Indexed by position in the file, with null where a node could not be made. The gap keeps
		// later positions correct, and readLinks fails when it reaches it or a link names it.
		byPosition.assign( nodeCount, nullptr );
		for ( uint64_t i = 0; i < nodeCount; ++i ) {
			VPathfindingNode *node = new ( std::nothrow ) VPathfindingNode( positions[3 * i], positions[3 * i + 1], positions[3 * i + 2] );
			if ( node != nullptr && !AppendNode( node ) ) {
				// AppendNode left the node out of the list, so ClearNodes would never free it.
				delete node;
				node = nullptr;
			}
			byPosition[i] = node;
		}
	}

	// links; a failure keeps the nodes and the pairs of links read so far
	auto readLinks = [&]() -> bool {
		// links
		uint64_t linkBytes = 0;
		if ( BytesBefore( f, end ) < 8 || !block.ReadU64( linkBytes ) ) {
			VLOG( 3, "The node map in %s ends before its link data size.", name );
			return fail( VDataBlockFault::ShortRead );
		}
		if ( linkBytes > kMaxArrayBytes || linkBytes > BytesBefore( f, end ) ) {
			VLOG( 3, "The node map in %s claims %llu bytes of link data, more than its %llu bytes hold.", name,
				static_cast<unsigned long long>( linkBytes ), static_cast<unsigned long long>( BytesBefore( f, end ) ) );
			return fail( VDataBlockFault::ChunkTooLarge );
		}
		std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[linkBytes + 1] );
		if ( !buffer ) {
			VLOG(
				3, "Out of memory for %llu bytes of link data of the node map in %s.", static_cast<unsigned long long>( linkBytes ), name );
			return fail( VDataBlockFault::None );
		}
		if ( !block.ReadRaw( buffer.get(), linkBytes ) ) {
			VLOG( 3, "The node map in %s ends inside its link data.", name );
			return false;
		}
		const uint8_t *in = buffer.get();
		uint64_t left = linkBytes;
		for ( uint64_t i = 0; i < nodeCount; ++i ) {
			VPathfindingNode *node = byPosition[i];
			if ( node == nullptr ) {
				VLOG( 3, "Node %llu of the node map in %s could not be made.", static_cast<unsigned long long>( i ), name );
				return fail( VDataBlockFault::None );
			}
			if ( left < 8 ) {
				VLOG( 3, "The link data of the node map in %s ends before node %llu.", name, static_cast<unsigned long long>( i ) );
				return fail( VDataBlockFault::ShortRead );
			}
			const uint64_t links = GetU64( in );
			in += 8;
			left -= 8;
			// Compared by division because a product with a claimed count could wrap. With 20
			// bytes left, at most 2 links pass. After this test the loop below can read its
			// records without checking the space again.
			if ( links > left / kLinkRecordBytes ) {
				VLOG( 3, "Node %llu of the node map in %s claims %llu links, more than its link data holds.",
					static_cast<unsigned long long>( i ), name, static_cast<unsigned long long>( links ) );
				return fail( VDataBlockFault::ShortRead );
			}
			for ( uint64_t k = 0; k < links; ++k, in += kLinkRecordBytes, left -= kLinkRecordBytes ) {
				const uint32_t kind = in[0];
				const uint64_t target = GetU64( in + 1 );
				if ( kind >= VPathfindingLink::KindCount ) {
					VLOG( 3, "Link %llu of node %llu of the node map in %s has the unknown kind %u.", static_cast<unsigned long long>( k ),
						static_cast<unsigned long long>( i ), name, kind );
					return fail( VDataBlockFault::None );
				}
				// The range test must come first, since it guards the index into byPosition. A
				// target may lie further on in the file than this node: all nodes exist before the
				// first link is read.
				if ( target >= nodeCount || byPosition[target] == nullptr ) {
					VLOG( 3, "Link %llu of node %llu of the node map in %s names node %llu of %llu.", static_cast<unsigned long long>( k ),
						static_cast<unsigned long long>( i ), name, static_cast<unsigned long long>( target ),
						static_cast<unsigned long long>( nodeCount ) );
					return fail( VDataBlockFault::None );
				}
				if ( target == i || node->FindLinkTo( byPosition[target] ) != nullptr ) {
					VLOG( 3, "Link %llu of node %llu of the node map in %s links %s node %llu.", static_cast<unsigned long long>( k ),
						static_cast<unsigned long long>( i ), name, target == i ? u"the node to itself as" : u"a second time to",
						static_cast<unsigned long long>( target ) );
					return fail( VDataBlockFault::None );
				}
				// Only this node's half is made. The partner's half comes from the partner's own
				// records, so pairs are complete only when all nodes have been read.
				node->AddLink( byPosition[target], kind );
			}
		}
		return true;
	};
	// Every return inside the lambda ends up here, so half-made pairs are dropped after a failure
	// as well as after a full read.
	const bool linksRead = readLinks();
	const uint64_t unpaired = DropUnpairedLinks();
	// After a failed read, missing partners are expected, as later nodes never gave their half,
	// and the fault is already reported. Only a complete read treats them as an error of its own.
	if ( linksRead && unpaired != 0 ) {
		VLOG( 3, "%llu links of the node map in %s have no link back.", static_cast<unsigned long long>( unpaired ), name );
		return fail( VDataBlockFault::None );
	}
	return linksRead;
}

// A link without one back would outlive its target when a simplification deletes the target.
uint64_t VPathfindingNodeMap::DropUnpairedLinks() {
	uint64_t dropped = 0;
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next ) {
		VPathfindingNode *node = n->value;
		const uint64_t before = node->links.size();
		// One walk is enough: a link goes only when its target has none back, so its removal
		// cannot leave another link unpaired. The test searches the target's array while this
		// node's is being compacted, which relies on Load having refused links from a node to
		// itself.
		node->links.erase( std::remove_if( node->links.begin(), node->links.end(),
							   [node]( const VPathfindingLink &l ) { return l.target->FindLinkTo( node ) == nullptr; } ),
			node->links.end() );
		dropped += before - node->links.size();
	}
	return dropped;
}

// Copies in two walks under one read hold: first the nodes, indexing each source address by
// position, then the links, translated through that index to the new nodes. Only the source is
// locked, because no other thread can reach the copy before it is returned.
VStrongRef<VPathfindingNodeMap> VPathfindingNodeMap::Clone() {
	VReadLock hold( lock );
	VStrongRef<VPathfindingNodeMap> copy( new ( std::nothrow ) VPathfindingNodeMap );
	if ( !copy ) {
		return copy;
	}
	PositionIndex index;
	std::vector<VPathfindingNode *> made;
	made.reserve( nodes.GetCount() );
	uint64_t position = 0;
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next, ++position ) {
		const VPathfindingNode *source = n->value;
		VPathfindingNode *node =
			new ( std::nothrow ) VPathfindingNode( source->GetCorner( 0 ), source->GetCorner( 1 ), source->GetCorner( 2 ) );
		// AppendNode comes last, so a node deleted on failure is never in the copy's list;
		// deleting null when the allocation itself failed does nothing.
		if ( node == nullptr || !index.Insert( source, position ) || !copy->AppendNode( node ) ) {
			delete node;
			VLOG( 3, "Out of memory while copying a node map of %llu nodes.", static_cast<unsigned long long>( nodes.GetCount() ) );
			return VStrongRef<VPathfindingNodeMap>();
		}
		made.push_back( node );
	}
	position = 0;
	// Links need a walk of their own, since a target can come later in the list than the node that
	// links to it.
	for ( NodeList::Node *n = nodes.GetFirst(); n != nullptr; n = n->next, ++position ) {
		for ( const VPathfindingLink &l : n->value->GetLinks() ) {
			const PositionIndex::Slot *target = index.Search( l.target );
			// A link to a node outside the map is left out of the copy, whereas Save fails on one.
			if ( target != nullptr ) {
				// Each side of a pair is copied when its own node comes up, so the links keep
				// their order within a node and AddLink is not called for the partner here.
				made[position]->AddLink( made[target->value], l.kind );
			}
		}
	}
	return copy;
}

} // namespace VGE
