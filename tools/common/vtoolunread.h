#pragma once
// The chunks a load of the engine passed over, as the tools that read files with the engine's
// readers name them on stderr: one line each. A chunk no reader takes is a newer version's or a
// class's this build reads less of (the engine passes over it, and a save drops it); one its
// reader takes in part has a wrong size (it swallowed the head after it) or a newer version's
// added values. A chunk whose id a later chunk of its sequence repeats, and an object marked
// Transient, are damage whose data a save drops too. Either way the file was not read whole.
// Header only: each tool is one program.
#include <cstdio>

#include "tools/common/vtoolclassname.h"
#include "vcore/files/vdatablock.h"

namespace VGE::Tools {

// what: the file, or the entry ("<pack>: entry \"<name>\"").
inline void PrintUnread( const char *tool, const char *what, const VUnreadChunks &unread ) {
	for ( const VUnreadChunk &chunk : unread ) {
		if ( chunk.why == VUnreadWhy::Replaced ) {
			fprintf( stderr,
				"%s: %s: chunk %llu at offset %llu, %llu bytes, is damaged: a later chunk of its sequence has its id and replaces it; a save drops it\n",
				tool, what, static_cast<unsigned long long>( chunk.id ), static_cast<unsigned long long>( chunk.offset ),
				static_cast<unsigned long long>( chunk.size ) );
		} else if ( chunk.why == VUnreadWhy::Transient ) {
			fprintf( stderr,
				"%s: %s: the %s at offset %llu, %llu bytes, is damaged: it is marked Transient, which no save writes; a save drops it\n",
				tool, what, ClassName( chunk.id ).c_str(), static_cast<unsigned long long>( chunk.offset ),
				static_cast<unsigned long long>( chunk.size ) );
		} else if ( chunk.taken == 0 ) {
			fprintf( stderr, "%s: %s: chunk %llu at offset %llu, %llu bytes, is not read by this build; a save drops it\n", tool, what,
				static_cast<unsigned long long>( chunk.id ), static_cast<unsigned long long>( chunk.offset ),
				static_cast<unsigned long long>( chunk.size ) );
		} else {
			fprintf( stderr, "%s: %s: chunk %llu at offset %llu is damaged: its reader takes %llu of its %llu bytes\n", tool, what,
				static_cast<unsigned long long>( chunk.id ), static_cast<unsigned long long>( chunk.offset ),
				static_cast<unsigned long long>( chunk.taken ), static_cast<unsigned long long>( chunk.size ) );
		}
	}
}

} // namespace VGE::Tools
