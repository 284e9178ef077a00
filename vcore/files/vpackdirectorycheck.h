#pragma once
// A pack's directory read from the pack file's bytes and checked, with nothing else of the pack:
// Open reads every pack through it, and so does the read again before a merge, so a file one
// calls damaged the other does too. It only reads the file it is given (any VFile: a disk file,
// or bytes in a VMemoryFile), and it never writes.
//
// Read takes the records as the format reads them: 0x01, u64 offset, u64 size, the name as u32
// count and UTF-16 units, the record's own list; 0x00 ends a list. It fails (the directory cannot
// be read at all) on a record whose data does not lie between the data start and the directory,
// a name longer than the file, a list nested deeper than kMaxDepth, or the end of the file. A
// list ended otherwise than the format ends one, or a name holding a NUL, reads on as damage.
//
// Account asks whether the records account for the file: no byte is the data of two entries,
// an entry without data lies at 0 or at the data start, and what follows the directory is what
// a killed write from it leaves (its data and its directory), however long. Anything else is a
// directory a moved header points at, or one cut short: damage, which names what it found.
#include <cstdint>
#include <vector>

#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
class VPackDirectoryCheck {
public:
	static constexpr uint32_t	kMaxDepth = 1024;

	struct Record {
		uint64_t			at;     // where the record's marker lies
		uint64_t			offset; // the entry's data
		uint64_t			size;
		uint32_t			depth;  // 0 in the root's list
		VString				name;
	};

	// The records in the order the directory lists them (an entry before its own list); end
	// receives where the directory ends, damage the first damage the read showed. False when
	// the directory cannot be read at all.
	static bool				Read( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset, std::vector<Record> &records, VString &damage, uint64_t &end );
	// The first damage of a directory that reads whole; empty when none.
	static VString			Account( const VStrongRef<VFile> &file, const std::vector<Record> &records, uint64_t dataStart, uint64_t directoryOffset, uint64_t end );
	// Read, then Account while the read showed no damage: all Open asks of a directory.
	static bool				Check( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset, std::vector<Record> &records, VString &damage );

private:
	static bool				ReadList( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset, uint32_t depth, std::vector<Record> &records, VString &damage );
};
// clang-format on

} // namespace VGE
