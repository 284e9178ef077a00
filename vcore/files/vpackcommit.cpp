#include "vcore/files/vpackcommit.h"

#include <algorithm>
#include <utility>

#include "vcore/files/vatdatapack.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpackio.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

using PackIO::SeekTo;

// The lock is had before the check, so that what the check finds is what the commit appends to:
// another program's commit since this side's mark is a change of the file.
VPackCommit::VPackCommit( VATDataPack &owner ) : pack( owner ) {
	pack.writeError = 0;
	locked = pack.file.IsValid() && pack.writeLock.Acquire( pack.file );
	if ( !locked ) {
		if ( pack.file.IsValid() )
			VLOG( 3, "Pack file %s is being written by another program that did not finish in %u seconds: nothing is written to it!",
				pack.path, VPackWriteLock::kWaitMs / 1000 );
		return;
	}
	begun = pack.CheckWritable( removed );
	if ( !begun )
		return;
	length = pack.file->GetSize();
	at = std::max( length, pack.headerPosition + 16 );
	directoryAt = pack.directoryOffset;
}

// The mark is taken under the lock: it describes this side's own result, never another
// program's commit after it.
VPackCommit::~VPackCommit() {
	if ( begun ) {
		RollBack();
		pack.MarkFileState();
	}
	if ( locked )
		pack.writeLock.Release();
}

void VPackCommit::Place( const VStrongRef<VATDataPackFile> &node, uint64_t offset, uint64_t size ) {
	VMutexLock nodeGuard( node->nodeLock );
	placed.push_back( { node, node->dataOffset, node->dataSize } );
	node->dataOffset = offset;
	node->dataSize = size;
}

void VPackCommit::Place( const VStrongRef<VATDataPackFile> &node, uint64_t offset ) {
	Place( node, offset, node->GetDataSize() );
}

// The object's data after what was appended so far; the node's lock is left before the
// directory is written, which locks the nodes in tree order.
bool VPackCommit::AppendEntry( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object, bool defaults ) {
	VMutexLock nodeGuard( node->nodeLock );
	if ( !SeekTo( pack.file, at ) || !( defaults ? object->SaveDefault( pack.file ) : object->Save( pack.file ) ) )
		return false;
	// an entry without data goes where the directory read expects one
	const uint64_t written = pack.file->Tell() - at;
	Place( node, written == 0 ? pack.headerPosition + 16 : at, written );
	at += written;
	return true;
}

bool VPackCommit::AppendCopy( uint64_t source, uint64_t size, uint8_t *buffer ) {
	if ( !pack.CopyRange( pack.file, at, source, size, buffer ) )
		return false;
	at += size;
	return true;
}

bool VPackCommit::IsBegun() const {
	return begun;
}

uint64_t VPackCommit::GetEnd() const {
	return at;
}

void VPackCommit::Skip( uint64_t to ) {
	at = std::max( at, to );
}

void VPackCommit::Keep() {
	done = true;
}

void VPackCommit::OnRollBack( std::function<void()> undo ) {
	undos.push_back( std::move( undo ) );
}

// A pack file removed from its path is written there anew from what is open once the header
// made it.
bool VPackCommit::Finish( uint64_t directory ) {
	if ( !begun || done )
		return false;
	const VStrongRef<VFile> &file = pack.file;
	pack.directoryOffset = directory == UINT64_MAX ? at : directory;
	bool ok = pack.WriteDirectory() && file->SyncToDisk();
	if ( ok && !( pack.WritePackHeader() && file->SyncToDisk() ) ) {
		pack.NoteFailure( file );
		pack.directoryOffset = directoryAt;
		cutBack = pack.WritePackHeader() && file->SyncToDisk();
		ok = false;
	}
	// A program that takes no lock may have put another file in the pack's place meanwhile: what
	// was written went to a file no path names, and is no save.
	if ( ok && pack.IsReplaced() ) {
		VLOG( 3, "Pack file %s was replaced by another program while it was written: nothing of this write is in it!", pack.path );
		pack.directoryOffset = directoryAt;
		cutBack = pack.WritePackHeader() && file->SyncToDisk();
		ok = false;
	}
	if ( !ok ) {
		RollBack();
		return false;
	}
	done = true;
	if ( removed && !pack.WriteAnew() ) {
		// Nothing at the path holds the change: the open file takes its old header back and
		// the tree what it said, so that the change stays one not saved.
		done = false;
		pack.directoryOffset = directoryAt;
		cutBack = pack.WritePackHeader() && file->SyncToDisk();
		RollBack();
		return false;
	}
	pack.ResetModified();
	pack.MarkFileState();
	if ( VFFile *disk = dynamic_cast<VFFile *>( file.Get() ) )
		RemoveLeftSaveFilesBeside( disk->GetPath() );
	return true;
}

void VPackCommit::RollBack() {
	if ( done || !begun )
		return;
	done = true;
	pack.NoteFailure( pack.file );
	for ( auto undo = undos.rbegin(); undo != undos.rend(); ++undo )
		( *undo )();
	for ( auto place = placed.rbegin(); place != placed.rend(); ++place ) {
		VMutexLock nodeGuard( place->node->nodeLock );
		place->node->dataOffset = place->offset;
		place->node->dataSize = place->size;
	}
	pack.directoryOffset = directoryAt;
	if ( cutBack && pack.file->GetSize() > length )
		pack.file->Resize( length );
	pack.file->TakeWriteError();
}

} // namespace VGE
