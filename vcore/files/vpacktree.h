#pragma once
// A pack's tree operations: lookups, new entries, rename, removal and restore. The tree keeps
// describing the file: a change of the structure is written as one commit of its own, and one
// whose directory could not be written is taken back (a rename keeps the old name, a removed
// node goes back to its place among its siblings, a restored one leaves again). Names are unique
// among siblings (the root's children too); a taken name gets a number. A removed node's data
// stays in the file until compaction, and it may be restored only into the pack it came from,
// and only while no compaction moved the data since.
#include "vcore/files/vatdatapackfile.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VATDataPack;

// clang-format off
class VPackTree {
public:
	explicit				VPackTree( VATDataPack &owner ) : pack( owner ) {}

	VStrongRef<VATDataPackFile>	FindEntry( const VString &name, const VStrongRef<VATDataPackFile> &parent ); // parent not empty
	VString					MakeUniqueEntryName( const VString &name, const VStrongRef<VATDataPackFile> &parent );
	VStrongRef<VATDataPackFile>	AttachNewEntry( const VString &name, const VStrongRef<VATDataPackFile> &parent ); // unannounced; parent not empty
	VStrongRef<VATDataPackVFile>	CreateEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent );
	VStrongRef<VATDataPackVFile>	FindOrCreateEntryObject( const VString &name, bool &added, const VStrongRef<VATDataPackVFile> &parent );
	VString					RenameEntry( const VStrongRef<VATDataPackFile> &node, const VString &name );
	bool					RemoveEntry( const VStrongRef<VATDataPackFile> &node );
	bool					RestoreEntry( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackFile> &parent );

private:
	VATDataPack &			pack;
};
// clang-format on

} // namespace VGE
