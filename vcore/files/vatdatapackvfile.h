#pragma once
// Base of every pack entry's object (materials, shaders): what the entry's data is read into and
// written from. It holds its node strongly and its pack weakly, so objects never keep a pack alive.
// An object whose entry's data held chunks its read passed over (VDataBlock::NoteUnread) says so
// until its pack writes the entry's data again: that write drops them.
#include <atomic>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/files/vatdatapackfile.h"

namespace VGE {

class VATDataPackVFile : public virtual VGeneralObj {
public:
	VATDataPackVFile( VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry );
	~VATDataPackVFile() override = default;

	// clang-format off
	virtual bool			SaveDefault( const VStrongRef<VFile> &file ) = 0; // resets to the defaults, then writes
	virtual bool			Load( const VStrongRef<VFile> &file ) = 0;        // reads at the file's position
	virtual void			OnLoaded( bool /*ok*/ ) {}
	virtual bool			Save( const VStrongRef<VFile> &file ) = 0;        // writes at the file's position
	virtual void			OnSaved( bool /*ok*/ ) {}
	// clang-format on

	VWeakRef<VATDataPack> GetPack() const { return pack; }
	VStrongRef<VATDataPackFile> GetEntry() const { return entry; }
	// clang-format off
	VString					GetPackPath() const; // empty once the pack is gone
	bool					SaveToPack();        // writes this object as its entry's data
	// clang-format on
	bool HasUnreadParts() const { return unreadParts.load(); }
	void SetUnreadParts( bool held ) { unreadParts = held; } // by the pack, as it reads or writes the entry

	// clang-format off
private:
	std::atomic<bool>		unreadParts{ false };
	VWeakRef<VATDataPack>	pack;
	VStrongRef<VATDataPackFile>	entry;
};
// clang-format on

} // namespace VGE
