/*
 * Looks up, adds, renames, removes and restores the entries of a pack's tree while holding the
 * pack lock. Rename, removal and restore share one path: begin a commit, change the node and the
 * tree in memory, register steps that undo this, then let Finish decide whether the change stands.
 * New entries take another path, through the node's own object. Node fields are written under the
 * node's lock, taken inside the pack lock. A removed node keeps its home pack and the compaction
 * count of its removal, which a later restore checks.
 */
#include "vcore/files/vpacktree.h"

#include <algorithm>

#include "vcore/containers/vuniquename.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vpackcommit.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {
using Node = VStrongRef<VATDataPackFile>;
} // namespace

// The names of nodes in the tree change only under the pack lock, so they are compared here
// without each node's lock.
Node VPackTree::FindEntry( const VString &name, const Node &parent ) {
	// Only direct children are compared, and the first match wins, so the same name may stand in
	// two different lists.
	for ( const Node &child : parent->GetChildren() )
		if ( child->name == name )
			return child;
	return Node();
}

VString VPackTree::MakeUniqueEntryName( const VString &name, const Node &parent ) {
	auto taken = [this, &parent]( VString candidate ) { return FindEntry( candidate, parent ).IsValid(); };
	return MakeUniqueName( name, VDelegate<bool( VString )>( taken ) );
}

// The caller holds the pack lock across this call and what follows it, so that no other thread
// takes the chosen name before the node is in the list.
Node VPackTree::AttachNewEntry( const VString &name, const Node &parent ) {
	Node node = pack.CreateEntry();
	if ( !node.IsValid() )
		return node;
	const VString unique = pack.MakeUniqueEntryName( name, parent );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack = VWeakRef<VATDataPack>( pack.LockSelfAs( &pack ) );
		// Removal releases pack but leaves homePack, from which a restore or a rolled back removal
		// sets pack again.
		node->homePack = node->pack;
		node->name = unique;
	}
	return parent->AddChild( node ) ? node : Node();
}

// All or nothing: the entry is announced only once its defaults and a directory listing it are
// in the file. One the file refused leaves the tree again, so nothing shows it and no later
// directory lists it.
VStrongRef<VATDataPackVFile> VPackTree::CreateEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent ) {
	VMutexLock guard( pack.packLock );
	const Node p = pack.ParentOrRoot( parent.IsValid() ? parent->GetEntry() : Node() );
	const Node node = AttachNewEntry( name, p );
	if ( !node.IsValid() )
		return VStrongRef<VATDataPackVFile>();
	// The node already lies in the tree here, so a directory written now can list it.
	VStrongRef<VATDataPackVFile> object = node->GetObjectOrInit( false );
	if ( object.IsValid() ) {
		pack.OnEntryAdded( p, node );
		return object;
	}
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack.Release();
	}
	node->Detach();
	return object;
}

// An entry whose data cannot be loaded gets its defaults written over it; a new one is made as
// CreateEntryObject makes it.
VStrongRef<VATDataPackVFile> VPackTree::FindOrCreateEntryObject(
	const VString &name, bool &added, const VStrongRef<VATDataPackVFile> &parent ) {
	Node node;
	{
		VMutexLock guard( pack.packLock );
		node = pack.FindEntry( name, parent.IsValid() ? parent->GetEntry() : Node() );
		if ( !node.IsValid() ) {
			// CreateEntryObject locks packLock again on the same thread, so that lock must be
			// recursive. Holding it since the lookup keeps two threads from both missing the name
			// and adding it twice.
			VStrongRef<VATDataPackVFile> object = CreateEntryObject( name, parent );
			// The flag is only ever set to true; the caller has to clear it beforehand.
			if ( object.IsValid() )
				added = true;
			return object;
		}
	}
	VStrongRef<VATDataPackVFile> object = node->GetObject();
	return object.IsValid() ? object : node->GetObjectOrInit( true );
}

// Renaming to the current name changes nothing.
VString VPackTree::RenameEntry( const Node &node, const VString &newName ) {
	if ( !node.IsValid() )
		return VString();
	VMutexLock guard( pack.packLock );
	VString previous;
	{
		VMutexLock nodeGuard( node->nodeLock );
		previous = node->name;
	}
	if ( previous == newName )
		return previous;
	// The caller gets the name the entry really holds: the old one unless Finish succeeds.
	VString result = previous;
	VPackCommit commit( pack );
	if ( !commit.IsBegun() )
		return result;
	const VString unique = pack.MakeUniqueEntryName( newName, node->GetParent() );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->name = unique;
	}
	pack.OnEntryChanged( node );
	commit.OnRollBack( [&] {
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->name = previous;
		}
		pack.OnEntryChanged( node );
	} );
	if ( commit.Finish() )
		result = unique;
	return result;
}

bool VPackTree::RemoveEntry( const Node &node ) {
	if ( !node.IsValid() )
		return false;
	VMutexLock guard( pack.packLock );
	const Node parent = node->GetParent();
	// The root has no parent and so cannot be removed, nor can an entry that is already detached.
	if ( !parent.IsValid() )
		return false;
	VPackCommit commit( pack );
	if ( !commit.IsBegun() )
		return false;
	// The index is taken before Detach loses it: the middle one of three siblings has place 1 and
	// is inserted there again on a roll back.
	const size_t place = parent->ChildIndex( node );
	pack.OnEntryRemoved( node );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack.Release();
		node->removedAtCompaction = pack.compactions;
	}
	node->Detach();
	commit.OnRollBack( [&] {
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->pack = node->homePack;
		}
		parent->InsertChild( node, place );
		pack.OnEntryAdded( parent, node );
	} );
	return commit.Finish();
}

bool VPackTree::RestoreEntry( const Node &node, const Node &parent ) {
	if ( !node.IsValid() )
		return false;
	VMutexLock guard( pack.packLock );
	Node p = pack.ParentOrRoot( parent );
	if ( !p.IsValid() )
		return false;
	const Node root = pack.Self();
	// The root is the pack itself, so comparing counts tests identity. Any other parent must still
	// belong to this pack.
	if ( p.GetCounts() != root.GetCounts() && p->LockPack().GetCounts() != root.GetCounts() )
		return false;
	{
		VMutexLock nodeGuard( node->nodeLock );
		// An entry removed at count 4 is refused once the count is 5, since its data offset may no
		// longer fit the file.
		if ( node->homePack.Lock().GetCounts() != root.GetCounts() || node->removedAtCompaction != pack.compactions )
			return false;
	}
	VPackCommit commit( pack );
	if ( !commit.IsBegun() )
		return false;
	VString previous;
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack = node->homePack;
		previous = node->name;
	}
	// The node is still outside the tree, so its own name does not count as taken: it changes only
	// if a sibling took that name meanwhile.
	const VString unique = pack.MakeUniqueEntryName( previous, p );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->name = unique;
	}
	commit.OnRollBack( [&] {
		VMutexLock nodeGuard( node->nodeLock );
		node->pack.Release();
		node->name = previous;
	} );
	if ( !p->AddChild( node ) )
		return false;
	pack.OnEntryAdded( p, node );
	// Registered apart from the step above, because there is nothing to detach until AddChild has
	// succeeded.
	commit.OnRollBack( [&] {
		pack.OnEntryRemoved( node );
		node->Detach();
	} );
	return commit.Finish();
}

} // namespace VGE
