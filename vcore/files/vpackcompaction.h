#pragma once
// A pack's compaction: every entry's data follows the header in offset order and the directory
// follows the data, so the file ends right after it. It never overwrites what the header points
// at, and a process killed in the middle leaves a pack that opens with every entry's data.
//
// Two ways, by the file the pack is in. A pack in a disk file is compacted into a new file
// beside it, which is synced and renamed over the pack file; the pack then goes on with the new
// file. A pack reached through any other file (memory, a file inside another container, a folder
// where nothing can be created, a linked path) goes through its own file: it first copies the
// entries that must move after the end of the file and points the header at a directory listing
// the copies, and only then moves them to their final places, writes the final directory and
// points the header at it. A false result leaves a pack that opens with every entry, and the
// nodes' offsets say where their data is in that pack.
#include <cstdint>
#include <vector>

#include "vcore/files/vatdatapackfile.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VATDataPack;
class VPackCommit;

// clang-format off
class VPackCompaction {
public:
	explicit				VPackCompaction( VATDataPack &owner ) : pack( owner ) {} // the pack lock held

	bool					Run( bool anywhere ); // anywhere: also into a new file where none is now (a pack file removed from its path)

private:
	using NodeList = std::vector<VStrongRef<VATDataPackFile>>;
	using OffsetList = std::vector<uint64_t>;

	VString					Target( bool anywhere ); // the disk path to replace, or empty
	bool					IntoNewFile( VPackCommit &commit, const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end, const VStrongRef<VFile> &out, uint8_t *buffer );
	bool					ThroughFile( VPackCommit &staging, const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end, uint8_t *buffer );
	bool					CopyEntries( const NodeList &nodes, const OffsetList &from, const VStrongRef<VFile> &to, uint64_t at, uint8_t *buffer );

	VATDataPack &			pack;
};
// clang-format on

} // namespace VGE
