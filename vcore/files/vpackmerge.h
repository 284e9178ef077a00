#pragma once
// A pack's merge with what another program made of its file: the file at the pack's path read
// again (its header and directory as Open reads them), matched with the tree by name list by
// list, and the conflicts that leaves on entries this side holds unsaved. The editor's half (what
// the user is asked, what a save then writes) reads GetConflict and calls TakeOver.
//
// Match: an entry both list takes the file's place and size; its data counts as changed there
// when the file's bytes differ from the ones this side read (a write in place keeps place and
// size). One this side holds unsaved then keeps its changes and a ChangedThere conflict; an
// object nobody changed reads the file's data again. One only the file lists joins. One only
// the tree lists leaves, unless it or an entry under it is unsaved: then it stays, with no data
// in the file and RemovedThere, which keeps it out of every directory until the user takes it
// over. A file that does not read as a pack of this kind, one Open calls damaged, and one with a
// list that holds a name twice (here or there) merge nothing, and nothing is written.
#include <vector>

#include "vcore/files/vatdatapackfile.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VATDataPack;

// clang-format off
class VPackMerge {
public:
	using NodeList = std::vector<VStrongRef<VATDataPackFile>>;

	explicit				VPackMerge( VATDataPack &owner ) : pack( owner ) {} // the pack lock held by every call

	bool					ReadAgain( const NodeList &saving, NodeList &changedThere );
	VPackConflict			GetConflict( const VStrongRef<VATDataPackFile> &node ); // RemovedThere also under such an entry
	void					TakeOver( const VStrongRef<VATDataPackFile> &node );    // this side's entry, and the entries it lies under
	bool					MayWrite( const VStrongRef<VATDataPackFile> &node );    // no conflict holds it back, and a directory lists it

private:
	static VString			NameTwice( const VStrongRef<VATDataPackFile> &parent ); // a name two entries of one list share, under parent too; empty when none
	void					MergeList( const VStrongRef<VATDataPackFile> &ours, const VStrongRef<VATDataPackFile> &theirs, const NodeList &saving, NodeList &changedThere, const VStrongRef<VFile> &read );
	bool					SameData( const VStrongRef<VFile> &read, const VStrongRef<VATDataPackFile> &own, const VStrongRef<VATDataPackFile> &their ); // own's bytes in read are their bytes in the file

	VATDataPack &			pack;
};
// clang-format on

} // namespace VGE
