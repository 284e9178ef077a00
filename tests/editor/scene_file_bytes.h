#pragma once
// Edits of a data-block file's bytes for the cases of files the editor reads only in part: where a
// chunk of a scene file's own sequence, of an object of its tree, of a sequence nested in one or
// of a pack entry stands, and that chunk given an id no reader knows or grown over the next one.
#include <cstdint>
#include <cstring>
#include <string>

namespace VGE::EditorTest {

// The offset of the head of the first chunk with id in the chunk sequence at [start, end) of
// bytes (a file's, a chunk's payload, a pack entry's data); std::string::npos when it has none.
template <class Bytes>
size_t ChunkHeadIn( const Bytes &bytes, size_t start, size_t end, uint64_t id ) {
	for ( size_t at = start; at + 16 <= end && end <= bytes.size(); ) {
		uint64_t head[2];
		std::memcpy( head, bytes.data() + at, 16 );
		if ( head[0] == id ) {
			return at;
		}
		if ( head[0] == 0 || head[1] > end - at - 16 ) {
			break;
		}
		at += 16 + head[1];
	}
	return std::string::npos;
}

// The offset of the head of the first chunk with id in the sequence after the class id and the
// signature; std::string::npos when it has none.
template <class Bytes>
size_t TopChunkHead( const Bytes &bytes, uint64_t id ) {
	return ChunkHeadIn( bytes, 14, bytes.size(), id );
}

namespace SceneFileBytesDetail {

template <class Bytes>
uint64_t U64( const Bytes &bytes, size_t at ) {
	uint64_t value = 0;
	std::memcpy( &value, bytes.data() + at, 8 );
	return value;
}

// The object records of the tree at [at, end): each a 0x01 marker, the class id and its chunk
// sequence, then its entries (0x01 and a node) up to 0x00. found receives the first head with id
// in a record's own sequence; the result is the position after the node, npos when it breaks.
template <class Bytes>
size_t Node( const Bytes &bytes, size_t at, size_t end, uint64_t id, size_t &found ) {
	if ( at >= end ) {
		return std::string::npos;
	}
	if ( bytes[at++] == 1 ) {
		for ( at += 8; at + 16 <= end; ) {
			const uint64_t chunk = U64( bytes, at ), size = U64( bytes, at + 8 );
			if ( chunk == id && found == std::string::npos ) {
				found = at;
			}
			if ( size > end - at - 16 ) {
				return std::string::npos;
			}
			at += 16 + size;
			if ( chunk == 0 ) {
				break;
			}
		}
	}
	while ( at != std::string::npos && at < end ) {
		if ( bytes[at++] == 0 ) {
			return at;
		}
		at = Node( bytes, at, end, id, found );
	}
	return std::string::npos;
}

} // namespace SceneFileBytesDetail

// The offset of the head of the first chunk with id in the sequence of an object of the tree
// (the chunk treeChunk of the file's own sequence), depth first; npos when none has one.
template <class Bytes>
size_t TreeObjectChunkHead( const Bytes &bytes, uint64_t treeChunk, uint64_t id ) {
	const size_t tree = TopChunkHead( bytes, treeChunk );
	size_t found = std::string::npos;
	if ( tree != std::string::npos ) {
		SceneFileBytesDetail::Node( bytes, tree + 16, tree + 16 + SceneFileBytesDetail::U64( bytes, tree + 8 ), id, found );
	}
	return found;
}

// The offset of the head of the first chunk with id in the sequence that fills the payload of
// the chunk whose head is at outer (a mesh's, physics data's); npos when it has none.
template <class Bytes>
size_t NestedChunkHead( const Bytes &bytes, size_t outer, uint64_t id ) {
	if ( outer == std::string::npos || outer + 16 > bytes.size() ) {
		return std::string::npos;
	}
	return ChunkHeadIn( bytes, outer + 16, outer + 16 + SceneFileBytesDetail::U64( bytes, outer + 8 ), id );
}

// Each byte of the id of the chunk whose head is at offset complemented.
template <class Bytes>
void ComplementChunkId( Bytes &bytes, size_t offset ) {
	for ( size_t i = 0; i < 8; ++i ) {
		bytes[offset + i] = static_cast<typename Bytes::value_type>( ~bytes[offset + i] );
	}
}

// The chunk whose head is at offset grown over the whole chunk after it: its reader takes what it
// took, and the load passes over the rest, the swallowed chunk with it.
template <class Bytes>
void GrowOverNextChunk( Bytes &bytes, size_t offset ) {
	const uint64_t size = SceneFileBytesDetail::U64( bytes, offset + 8 );
	const uint64_t grown = size + 16 + SceneFileBytesDetail::U64( bytes, offset + 16 + size + 8 );
	std::memcpy( &bytes[offset + 8], &grown, 8 );
}

} // namespace VGE::EditorTest
