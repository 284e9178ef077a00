#pragma once
// The chunk tree of a data-block file (scene files, meshes, pack entries), one chunk a line,
// nested sequences indented below their chunk. Where the file's kind is known (a scene file, an
// entry of a material or shader pack) each chunk's payload is read as the engine's readers take
// it: a nested chunk sequence, an object tree (each object's class and offset, its chunks, then
// its children), a controller list (each controller's class, link type and chunks), or values,
// shown as their size and first bytes. Elsewhere a payload that is itself a complete chunk
// sequence (heads that fit exactly, ending with the id-0 chunk at the payload's end) is shown as
// a nested one, other payloads as values; a payload there that opens with a chunk head (an id
// below 65536, a size that fits) and closes with an end chunk but does not read as a whole
// sequence is taken for a damaged nested one.
//
// A sequence, object tree or controller list broken off, or one whose end stands anywhere but
// where its data ends, is named with the offset of the fault, as the engine's readers refuse it.
// A scene object's chunk of values is read by the readers of the object's class: one that no
// reader takes is marked as not read by this build (a newer version's: the engine passes over
// it), and one its reader takes only in part is named as damage with its offset (its size is
// wrong: it swallowed the head after it), which the engine's load passes over with a line. The
// chunks nested deeper (in a mesh, physics data, bounds, a pack entry's material or shader) are
// marked alike where the engine's own reader of the chunk or entry passes over them. A sequence
// with chunks passed over is not read whole, and the listing ends with their count. A map or
// model without the object tree its kind needs is refused at its end chunk, as the engine
// refuses it.
#include <cstdint>
#include <cstdio>

#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE::Tools {

// Prints the tree of the sequence at skip, or with skip < 0 at the file's start, after a scene
// file's class id and signature ("VL.MAP", "VL.OBJ"); with size >= 0 the sequence is the size
// bytes from skip (a pack entry, as vpackls lists it). False when it is damaged or holds chunks
// the engine's readers pass over.
bool DumpBlocks( const VStrongRef<VFile> &file, const char *name, int64_t skip, int64_t size, FILE *out );

} // namespace VGE::Tools
