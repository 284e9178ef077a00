#pragma once
// Edits of a scene file's bytes for the cases of files the editor reads only in part: where a
// chunk of the file's own sequence stands, and that chunk given an id no reader knows.
#include <cstdint>
#include <cstring>
#include <string>

namespace VGE::EditorTest {

// The offset of the head of the first chunk with id in the sequence after the class id and the
// signature; std::string::npos when it has none.
template <class Bytes>
size_t TopChunkHead( const Bytes &bytes, uint64_t id ) {
	for ( size_t at = 14; at + 16 <= bytes.size(); ) {
		uint64_t head[2];
		std::memcpy( head, bytes.data() + at, 16 );
		if ( head[0] == id ) {
			return at;
		}
		if ( head[0] == 0 || head[1] > bytes.size() - at - 16 ) {
			break;
		}
		at += 16 + head[1];
	}
	return std::string::npos;
}

// Each byte of the id of the chunk whose head is at offset complemented.
template <class Bytes>
void ComplementChunkId( Bytes &bytes, size_t offset ) {
	for ( size_t i = 0; i < 8; ++i ) {
		bytes[offset + i] = static_cast<typename Bytes::value_type>( ~bytes[offset + i] );
	}
}

} // namespace VGE::EditorTest
