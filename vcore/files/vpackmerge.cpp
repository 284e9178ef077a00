#include "vcore/files/vpackmerge.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "vcore/files/vatdatapack.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpackdirectorycheck.h"
#include "vcore/files/vpackio.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {
using Node = VStrongRef<VATDataPackFile>;
namespace F = VFileFlag;
using PackIO::ReadAll;
using PackIO::SeekTo;
} // namespace

// The file the path names now is taken as the pack's file only once its header and whole
// directory read without damage. Undoing a removal from before would point at data of the old
// file: the pack's own history goes, as at a compaction; the nodes' histories stay, since they
// count the changes not yet saved.
bool VPackMerge::ReadAgain( const NodeList &saving, NodeList &changedThere ) {
	changedThere.clear();
	VFFile *disk = dynamic_cast<VFFile *>( pack.file.Get() );
	if ( !disk )
		return false;
	VFFile *fresh = new VFFile;
	VStrongRef<VFile> freshRef( fresh );
	const uint32_t n = pack.GetSignatureLength();
	std::vector<uint8_t> signature( n < 0x10000u ? n : 0 );
	uint64_t copies[2] = { 0, 1 };
	if ( signature.size() != n || !fresh->Open( disk->GetPath(), F::Read | F::Write ) ) {
		VLOG( 3, "Pack file %s as another program left it cannot be read again: nothing is written to it!", pack.path );
		return false;
	}
	// No commit of another program's comes between this read and the mark after it.
	const VPackWriteLock::Scope hold( pack.writeLock, freshRef );
	if ( !hold.IsHeld() ) {
		VLOG( 3, "Pack file %s is being written by another program: it is not read again, and nothing is written to it!", pack.path );
		return false;
	}
	if ( !ReadAll( freshRef, signature.data(), n ) || std::memcmp( signature.data(), pack.GetSignature(), n ) != 0 ||
		 !ReadAll( freshRef, copies, 16 ) || copies[0] != copies[1] || copies[0] < uint64_t( n ) + 16 ) {
		VLOG( 3, "Pack file %s as another program left it cannot be read again: nothing is written to it!", pack.path );
		return false;
	}
	std::vector<VPackDirectoryCheck::Record> records;
	VString damage;
	const Node theirs = pack.CreateEntry();
	// Open's checks, all of them: a file Open calls damaged merges nothing, and nothing is written.
	if ( !theirs.IsValid() || !VPackDirectoryCheck::Check( freshRef, uint64_t( n ) + 16, copies[0], records, damage ) ||
		 !damage.IsEmpty() || !pack.BuildTree( theirs, records ) ) {
		VLOG( 3, "Pack file %s as another program left it cannot be read again%S%s: nothing is written to it!", pack.path,
			damage.IsEmpty() ? "" : ": ", damage );
		pack.damage.Clear();
		return false;
	}
	// Entries are matched by name: a list that holds one name twice would match two entries as one.
	const VString twice = NameTwice( theirs );
	const VString twiceHere = twice.IsEmpty() ? NameTwice( pack.Self() ) : VString();
	if ( !twice.IsEmpty() || !twiceHere.IsEmpty() ) {
		VLOG( 3, "Pack file %s %S lists two entries named %s in one list: it is not merged, and nothing is written to it!", pack.path,
			twice.IsEmpty() ? "as this side holds it" : "as another program left it", twice.IsEmpty() ? twiceHere : twice );
		return false;
	}
	const VStrongRef<VFile> kept = pack.file;
	pack.file = freshRef;
	pack.headerPosition = n;
	pack.directoryOffset = copies[0];
	pack.damage.Clear();
	MergeList( pack.Self(), theirs, saving, changedThere, kept );
	++pack.compactions;
	pack.Clear();
	pack.MarkFileState();
	return true;
}

// A name two entries of one list share, the first found; empty when none does.
VString VPackMerge::NameTwice( const Node &parent ) {
	const auto &children = parent->GetChildren();
	std::vector<VString> names;
	names.reserve( children.size() );
	for ( const Node &child : children ) {
		VMutexLock nodeGuard( child->nodeLock );
		names.push_back( child->name );
	}
	const auto view = []( const VString &name ) { return std::u16string_view( name.GetData(), name.GetLength() ); };
	std::sort( names.begin(), names.end(), [&view]( const VString &x, const VString &y ) { return view( x ) < view( y ); } );
	const auto same = std::adjacent_find( names.begin(), names.end() );
	if ( same != names.end() )
		return *same;
	for ( const Node &child : children ) {
		const VString below = NameTwice( child );
		if ( !below.IsEmpty() )
			return below;
	}
	return VString();
}

void VPackMerge::MergeList(
	const Node &ours, const Node &theirs, const NodeList &saving, NodeList &changedThere, const VStrongRef<VFile> &read ) {
	const auto isUnsaved = [&saving]( const Node &node ) {
		return node->IsModified() ||
			   std::any_of( saving.begin(), saving.end(), [&node]( const Node &s ) { return s.GetCounts() == node.GetCounts(); } );
	};
	const std::function<bool( const Node & )> holdsUnsaved = [&]( const Node &node ) {
		return isUnsaved( node ) || std::any_of( node->GetChildren().begin(), node->GetChildren().end(), holdsUnsaved );
	};
	const VSelfTree<VATDataPackFile>::ChildList held = ours->GetChildren();
	for ( const Node &own : held ) {
		if ( pack.FindEntry( own->name, theirs ).IsValid() )
			continue;
		if ( holdsUnsaved( own ) ) {
			{
				VMutexLock nodeGuard( own->nodeLock );
				own->dataOffset = pack.headerPosition + 16;
				own->dataSize = 0;
				own->conflict = VPackConflict::RemovedThere;
				own->asReadAgain = false;
			}
			MergeList( own, pack.CreateEntry(), saving, changedThere, read );
			continue;
		}
		pack.OnEntryRemoved( own );
		{
			VMutexLock nodeGuard( own->nodeLock );
			own->pack.Release();
			own->removedAtCompaction = pack.compactions; // the count moves on: no restore over the file read again
		}
		own->Detach();
	}
	const VSelfTree<VATDataPackFile>::ChildList listed = theirs->GetChildren();
	for ( const Node &their : listed ) {
		const Node own = pack.FindEntry( their->name, ours );
		if ( !own.IsValid() ) {
			their->Detach();
			if ( ours->AddChild( their ) )
				pack.OnEntryAdded( ours, their );
			continue;
		}
		const bool differs = !SameData( read, own, their );
		const bool unsaved = isUnsaved( own );
		{
			VMutexLock nodeGuard( own->nodeLock );
			own->dataOffset = their->dataOffset;
			own->dataSize = their->dataSize;
			if ( unsaved && ( differs || own->conflict == VPackConflict::RemovedThere ) )
				own->conflict = VPackConflict::ChangedThere;
			own->asReadAgain = !unsaved;
		}
		if ( differs ) {
			changedThere.push_back( own );
			const VStrongRef<VATDataPackVFile> object = own->GetCachedObject();
			if ( !object.IsValid() || unsaved || !pack.ReadEntryData( own, object ) ) {
				VMutexLock nodeGuard( own->nodeLock );
				own->digestKnown = own->digestKnown && unsaved; // what this side holds stays what it read
			}
		}
		MergeList( own, their, saving, changedThere, read );
	}
}

// What this side last read or wrote of the entry is known by its digest: the file it read may
// have been written over in place since. Only an entry this side never read is compared with
// the bytes the file it held shows now.
bool VPackMerge::SameData( const VStrongRef<VFile> &read, const Node &own, const Node &their ) {
	const VStrongRef<VFile> &file = pack.file;
	uint64_t ownAt, size;
	{
		VMutexLock nodeGuard( own->nodeLock );
		ownAt = own->dataOffset;
		size = own->dataSize;
		if ( size != their->dataSize || own->conflict == VPackConflict::RemovedThere )
			return false;
		uint64_t theirs = 0;
		if ( own->digestKnown )
			return DigestBytes( *file, their->dataOffset, size, theirs ) && theirs == own->dataDigest;
	}
	std::vector<uint8_t> mine( std::min<uint64_t>( size, VATDataPack::kMovePiece ) ), theirs( mine.size() );
	for ( uint64_t done = 0; done < size; ) {
		const uint64_t piece = std::min<uint64_t>( size - done, VATDataPack::kMovePiece );
		if ( !SeekTo( read, ownAt + done ) || !ReadAll( read, mine.data(), piece ) || !SeekTo( file, their->dataOffset + done ) ||
			 !ReadAll( file, theirs.data(), piece ) || std::memcmp( mine.data(), theirs.data(), piece ) != 0 )
			return false;
		done += piece;
	}
	return true;
}

VPackConflict VPackMerge::GetConflict( const Node &node ) {
	const Node root = pack.Self();
	for ( Node at = node; at.IsValid() && at.GetCounts() != root.GetCounts(); at = at->GetParent() ) {
		VMutexLock nodeGuard( at->nodeLock );
		if ( at.GetCounts() == node.GetCounts() ? at->conflict != VPackConflict::None : at->conflict == VPackConflict::RemovedThere )
			return at->conflict;
	}
	return VPackConflict::None;
}

void VPackMerge::TakeOver( const Node &node ) {
	const Node root = pack.Self();
	for ( Node at = node; at.IsValid() && at.GetCounts() != root.GetCounts(); at = at->GetParent() ) {
		VMutexLock nodeGuard( at->nodeLock );
		if ( at.GetCounts() == node.GetCounts() || at->conflict == VPackConflict::RemovedThere )
			at->conflict = VPackConflict::None;
	}
}

// Written only once no conflict holds the entry back and it lies in the tree: data that no
// directory would list is no save.
bool VPackMerge::MayWrite( const Node &node ) {
	const VPackConflict conflict = GetConflict( node );
	const Node root = pack.Self();
	Node at = node;
	while ( at.IsValid() && at.GetCounts() != root.GetCounts() )
		at = at->GetParent();
	if ( conflict == VPackConflict::None && at.IsValid() )
		return true;
	VLOG( 3, "Entry %s of pack %s %S: it is not written until the user chose to save over it!", node->GetName(), pack.path,
		conflict == VPackConflict::ChangedThere	  ? "was changed by another program since it was read"
		: conflict == VPackConflict::RemovedThere ? "was removed by another program"
												  : "is in no directory of the pack" );
	return false;
}

} // namespace VGE
