/*
 * An object saves through its node, which locks its own pack reference; the object's pack
 * reference here only supplies the path.
 */
#include "vcore/files/vatdatapackvfile.h"

#include "vcore/files/vatdatapack.h"

namespace VGE {

VATDataPackVFile::VATDataPackVFile( VWeakRef<VATDataPack> p, VStrongRef<VATDataPackFile> e )
	: pack( std::move( p ) ), entry( std::move( e ) ) {
}

VString VATDataPackVFile::GetPackPath() const {
	VStrongRef<VATDataPack> p = pack.Lock();
	return p.IsValid() ? p->GetPath() : VString();
}

bool VATDataPackVFile::SaveToPack() {
	if ( !entry.IsValid() )
		return false;
	// Also false when the node can no longer lock a pack, as after its removal.
	return entry->SaveData( LockSelfAs( this ) );
}

} // namespace VGE
