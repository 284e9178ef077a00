#pragma once
// One change of a pack file, with one way back: the only way anything writes a pack file.
//
// The file's invariants, which every commit keeps: the header (the directory offset twice, one
// write) points at a whole directory that lists every entry's data; whatever a commit appends
// goes after the end of the file (never over a byte the header's directory or its data use);
// the directory it writes is on the disk before the header points at it, and the header is on
// the disk before the commit reports success. So a process killed anywhere leaves a file that
// opens as the pack before the commit or after it.
//
// It begins with the lock between programs (VPackWriteLock), held until its end, and the check
// of the file under it (a refused check begins nothing) and the file's length.
// Until the header made it, RollBack puts every node it moved back, takes back the tree changes
// recorded with it (in the reverse order) and cuts the file back to the length it had, so the
// file is byte for byte as it was. When not even the old header could be written back, which
// header the disk holds is not known: then nothing is cut, and the next commit appends after
// both directories. Whatever it ends with, the file is marked as the pack left it.
#include <cstdint>
#include <functional>
#include <vector>

#include "vcore/files/vatdatapackfile.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

class VATDataPack;

// clang-format off
class VPackCommit {
public:
	explicit				VPackCommit( VATDataPack &owner ); // the pack lock held
							~VPackCommit();                    // rolls back what did not finish
							VPackCommit( const VPackCommit & ) = delete;
	VPackCommit &			operator=( const VPackCommit & ) = delete;

	bool					IsBegun() const;
	uint64_t				GetEnd() const;                    // where the next append goes: the end of the file at first

	void					Place( const VStrongRef<VATDataPackFile> &node, uint64_t offset, uint64_t size ); // the node's data is elsewhere; the rollback says where it was
	void					Place( const VStrongRef<VATDataPackFile> &node, uint64_t offset );
	bool					AppendEntry( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object, bool defaults );
	bool					AppendCopy( uint64_t source, uint64_t size, uint8_t *buffer ); // bytes of the pack file, as they are
	void					Skip( uint64_t to );                    // the next append goes at to or later
	void					OnRollBack( std::function<void()> undo );  // a change of the tree this commit writes, and how to take it back
	bool					Finish( uint64_t directory = UINT64_MAX ); // the directory (after what was appended when not given), then the header
	void					Keep();                                    // what was written stays, with no directory of its own
	void					RollBack();

private:
	struct Placed {
		VStrongRef<VATDataPackFile>	node;
		uint64_t			offset, size;
	};
	VATDataPack &			pack;
	bool					locked = false, begun = false, done = false, removed = false, cutBack = true;
	uint64_t				length = 0, at = 0, directoryAt = 0;
	std::vector<Placed>		placed;
	std::vector<std::function<void()>>	undos;
};
// clang-format on

} // namespace VGE
