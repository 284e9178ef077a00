#pragma once
// The lock between programs that every writer of a pack file holds from its check of the file
// until its header is on the disk and the file is marked as it left it, and through a read
// again with its mark: two programs that commit to one pack at once take turns, so the second
// finds the first's commit as a change of the file (merged as a save merges) instead of
// appending at the same offset. It is advisory, on the open file (flock): a reader that never
// locks reads as before, since every commit leaves a whole pack at each step; the system drops
// the lock of a killed holder. A pack in anything but a disk file takes no lock.
//
// Nested holds count, so a commit inside a commit (a removed pack file written anew) keeps the
// outer one's lock; a file put in the pack's place during a hold (a compaction's new file,
// locked since its maker created it) is held too until the last release.
#include <cstdint>
#include <vector>

#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
class VPackWriteLock {
public:
	static constexpr uint32_t	kWaitMs = 10000; // a holder's turn lasts one commit; longer is a holder that hangs

	bool					Acquire( const VStrongRef<VFile> &file ); // false, with errno, when another program held it the whole wait
	void					Keep( const VStrongRef<VFile> &file );    // also held (open and locked) until the last release
	void					Release();
	void					SetTaken( bool taken );                   // false: no lock is taken (only to measure what it costs)

	// One hold for a scope: released at its end when it was had.
	class Scope {
	public:
							Scope( VPackWriteLock &lock, const VStrongRef<VFile> &file );
							~Scope();
							Scope( const Scope & ) = delete;
		Scope &				operator=( const Scope & ) = delete;
		bool				IsHeld() const;

	private:
		VPackWriteLock &	owner;
		bool				held;
	};

private:
	uint32_t				depth = 0;
	bool					takes = true;
	std::vector<VStrongRef<VFile>>	held;
};
// clang-format on

} // namespace VGE
