#include "vcore/files/vpackcompaction.h"

#include <cstring>
#include <memory>
#include <new>

#include "compat/win32/win32_file.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpackcommit.h"
#include "vcore/files/vpackio.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {
using Node = VStrongRef<VATDataPackFile>;
namespace F = VFileFlag;
using PackIO::SeekTo;
using PackIO::WriteAll;
} // namespace

bool VPackCompaction::Run( bool anywhere ) {
	VPackCommit commit( pack );
	if ( !commit.IsBegun() )
		return false;
	const uint64_t dataStart = pack.headerPosition + 16;
	NodeList order;
	auto gather = [&]( const Node &node ) {
		VMutexLock nodeGuard( node->nodeLock );
		if ( node->dataSize == 0 ) {
			node->dataOffset = dataStart;
			return;
		}
		auto at = order.begin();
		while ( at != order.end() && ( *at )->dataOffset <= node->dataOffset )
			++at;
		order.insert( at, node );
	};
	pack.WalkPreOrder( pack.Self(), gather );
	++pack.compactions;
	commit.OnRollBack( [this] { --pack.compactions; } );

	OffsetList from( order.size() ), to( order.size() );
	uint64_t cursor = dataStart;
	for ( size_t i = 0; i < order.size(); ++i ) {
		VMutexLock nodeGuard( order[i]->nodeLock );
		from[i] = order[i]->dataOffset;
		to[i] = cursor;
		cursor += order[i]->dataSize;
	}
	std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[VATDataPack::kMovePiece] );
	if ( !buffer )
		return false;

	bool ok;
	const VString target = Target( anywhere );
	VStrongRef<VFile> out = target.IsEmpty() ? VStrongRef<VFile>() : pack.OpenCompactionFile( target );
	if ( out.IsValid() )
		ok = IntoNewFile( commit, order, from, to, cursor, out, buffer.get() );
	else
		ok = !anywhere && ThroughFile( commit, order, from, to, cursor, buffer.get() );
	if ( ok )
		pack.ResetModified();
	return ok;
}

// Only a pack file on disk can be replaced by a new one, as every saved file is: through a link
// the file it leads to is replaced and the link stays. Anywhere also names the path where the
// pack file was removed.
VString VPackCompaction::Target( bool anywhere ) {
	VFFile *disk = dynamic_cast<VFFile *>( pack.file.Get() );
	if ( !disk || disk->GetPath().IsEmpty() || ( !anywhere && GetFileAttributesW( disk->GetPath().GetData() ) == INVALID_FILE_ATTRIBUTES ) )
		return VString();
	return disk->GetPath();
}

// The new file is complete and on the disk before it takes the pack file's place, which stays as
// it was until then; the new file stays open after the rename, so the pack never lacks a file.
// A new file that did not take the place is removed when its last holder drops it.
bool VPackCompaction::IntoNewFile( VPackCommit &commit, const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end,
	const VStrongRef<VFile> &out, uint8_t *buffer ) {
	const VString target = pack.file->GetPath();
	for ( size_t i = 0; i < nodes.size(); ++i )
		commit.Place( nodes[i], to[i] );
	const bool written = pack.CopyRange( out, 0, 0, pack.headerPosition, buffer ) && pack.WritePackHeaderTo( out, end ) &&
						 CopyEntries( nodes, from, out, pack.headerPosition + 16, buffer ) && pack.WriteDirectoryTo( out, end );
	if ( !PutSaveFileInPlace( out, written ) ) {
		pack.NoteFailure( out );
		return false;
	}
	// The old file's path names the new pack now: whatever would remove it at close goes with
	// the pack to the new file.
	// The new file is locked since it was made: held until the commit's end, no other program
	// commits to it before this side marked it.
	pack.writeLock.Keep( out );
	const uint32_t removal = pack.file->GetFlags() & ( F::Temporary | F::RemoveOnClose );
	pack.file->ClearFlags( removal );
	pack.file = VATDataPack::ReopenPutInPlace( out, target, F::Read | F::Write | removal );
	pack.directoryOffset = end;
	commit.Keep();
	return true;
}

// The entries that are not yet where they belong are copied behind everything the file holds,
// far enough that their final places and the final directory lie before the copies, and the
// header is pointed at a directory listing the copies (the first commit); only then do the
// copies move to their final places, overwriting nothing the header points at (the second). The
// entries already in place at the start never move. A second commit cut short leaves the staged
// copies and their directory beyond everything it writes: whichever header the disk holds finds
// every entry, and the nodes go on with the staged ones.
bool VPackCompaction::ThroughFile(
	VPackCommit &staging, const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end, uint8_t *buffer ) {
	const uint64_t piece = VATDataPack::kMovePiece;
	size_t first = 0;
	while ( first < nodes.size() && from[first] == to[first] )
		++first;
	const uint64_t settled = first < nodes.size() ? to[first] : end;
	std::vector<uint8_t> directory;
	if ( !pack.BuildDirectory( directory ) )
		return false;
	staging.Skip( end + directory.size() );
	const uint64_t stagedAt = staging.GetEnd();
	const uint64_t shift = stagedAt - settled;
	for ( size_t i = first; i < nodes.size(); ++i )
		staging.Place( nodes[i], to[i] + shift );
	bool ok = true;
	for ( size_t i = first; ok && i < nodes.size(); ++i )
		ok = staging.AppendCopy( from[i], nodes[i]->GetDataSize(), buffer );
	if ( !ok || !staging.Finish() )
		return false;

	VPackCommit placing( pack );
	if ( !placing.IsBegun() )
		return false;
	for ( size_t i = first; i < nodes.size(); ++i )
		placing.Place( nodes[i], to[i] );
	// What lies between the final directory and the copies (earlier directories and what they
	// listed) is listed by nothing once the header points at the copies, and is cleared: until the
	// file is cut, only the staged directory follows the final one, and it lists what that lists.
	const VStrongRef<VFile> &file = pack.file;
	bool cleared = pack.CopyRange( file, settled, stagedAt, end - settled, buffer );
	std::memset( buffer, 0, piece );
	for ( uint64_t at = end + directory.size(); cleared && at < stagedAt; at += piece )
		cleared = SeekTo( file, at ) && WriteAll( file, buffer, std::min( piece, stagedAt - at ) );
	if ( !cleared || !placing.Finish( end ) )
		return false;
	const uint64_t length = end + pack.lastDirectorySize;
	return file->Resize( length ) == length;
}

// Each entry's data from its place in the pack file to the next place in the destination.
bool VPackCompaction::CopyEntries(
	const NodeList &nodes, const OffsetList &from, const VStrongRef<VFile> &to, uint64_t at, uint8_t *buffer ) {
	for ( size_t i = 0; i < nodes.size(); ++i ) {
		const uint64_t size = nodes[i]->GetDataSize();
		if ( !pack.CopyRange( to, at, from[i], size, buffer ) )
			return false;
		at += size;
	}
	return true;
}

} // namespace VGE
