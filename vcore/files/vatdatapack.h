#pragma once
// A data pack: one file holding a tree of named entries. The file is the pack's signature, the
// directory offset twice, the entries' data and, after it, the directory (a record list:
// 0x01, u64 offset, u64 size, the name as u32 count and UTF-16 units, the entry's own list;
// 0x00 ends a list). The pack is the root node of its own tree.
//
// Every write of the pack file is one commit (begin, append, commit, roll back): what it appends
// goes after the end of the file, never over a byte the pack did not write there itself, and the
// directory after it is on the disk before the two header copies (one write) point at it; the
// header is on the disk before the write succeeds. Whatever lies after the directory the header
// points at (what a killed write left) is no entry's, and is never written over; only the open
// reads it, to see that it is what a killed write leaves (a header that points short or into the
// directory leaves more, which is damage): it stays a gap until Compact. A write the system
// refuses at any byte (a full disk, a file-size limit) is rolled back: the file is cut back to
// the length it had, byte for byte as it was, and the tree says what it said before. A process
// killed at any point leaves a pack that opens with its previous contents or its new ones. A
// whole-pack save commits every entry it writes with one directory. Superseded data and
// directories stay as gaps until Compact.
//
// A directory read as the format reads it but shown to be damaged (a list ended by a byte other
// than 0x00 or by a 0x00 the rest of a record follows, a name holding a NUL, a directory offset
// before the data start, records that cover a byte twice, a record of size 0 elsewhere than at 0
// or the data start, or after the directory a list that no killed write from it leaves, such as
// the directory a moved header no longer points at) opens with the entries it could read, which
// may be loaded, and a level-3 line; the pack then writes nothing over its file, which would drop
// what was not read.
//
// Create writes the new pack as every save writes its file: into a new file beside it, put in
// place only once it is whole, so a file that was there stays as it was until then.
//
// The pack's tree describes the file as the pack last read or wrote it. A pack in a disk file
// writes nothing once another program changed that file's contents or put another file in its
// place (its size, last write time or identity differ; a change of its mode, links or name that
// leaves the contents alone does not count), or once the file lost its write bits: every write is
// refused with a log line, and the file stays as it was. A pack file removed while it is open is
// written anew from what is open, at its path, by the next write. A rename, removal or restore
// whose directory could not be written is taken back, so the tree still describes the file.
//
// The pack's parts, each with its own contract: VPackDirectoryCheck (the directory read and
// checked from the file's bytes, for Open and the read again), VPackCommit (every write),
// VPackMerge (the read again, the match and the conflicts), VPackCompaction, VPackTree (the
// structure's changes) and VMemoryFile (the directory assembled in memory).
//
// Compaction never overwrites what the header points at either. A pack in a disk file is
// compacted into a new file beside it, which is synced and renamed over the pack file; the
// pack then goes on with the new file. A pack reached through any other file (memory, a file
// inside another container, a folder where nothing can be created, a linked path) first copies
// the entries that must move after the end of the file and points the header at a directory
// listing those copies, and only then moves them to their final places, writes the final
// directory and points the header at it. Either way a process killed in the middle leaves a
// pack that opens with every entry's data.
#include <cstdint>
#include <utility>
#include <vector>

#include "vcore/delegates/vdelegate.h"
#include "vcore/files/vatdatapackfile.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/files/vdatablock.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpackdirectorycheck.h"
#include "vcore/files/vpackwritelock.h"

namespace VGE {

// clang-format off
class VATDataPack : public VATDataPackFile {
public:
	static constexpr uint32_t	kMaxDirectoryDepth = VPackDirectoryCheck::kMaxDepth;
	static constexpr uint64_t	kMovePiece = 65000;

	explicit				VATDataPack( const VString &path );
							~VATDataPack() override; // logs when still open

	// clang-format on
	VStrongRef<VATDataPackVFile> CreateObject() override { return VStrongRef<VATDataPackVFile>(); }
	bool ReadHeader( const VStrongRef<VFile> & ) override { return true; }
	bool WriteHeader( const VStrongRef<VFile> & ) override { return true; }
	virtual VString ResolvePath( const VString &path ) { return path; } // the file-system path of a pack path

	// clang-format off
	virtual const uint8_t *	GetSignature() const = 0;
	virtual uint32_t		GetSignatureLength() const = 0;
	virtual VStrongRef<VATDataPackFile>	CreateEntry() = 0;                      // a new node of the pack's node class

	virtual void			OnEntryAdded( const VStrongRef<VATDataPackFile> & /*parent*/, const VStrongRef<VATDataPackFile> & /*node*/ ) {}
	virtual void			OnEntryChanged( const VStrongRef<VATDataPackFile> & /*node*/ ) {}
	virtual void			OnEntryRemoved( const VStrongRef<VATDataPackFile> & /*node*/ ) {}
	// The empty file a compaction of the pack file at this file-system path writes the compacted
	// pack into before it takes the pack file's place (OpenFileForSave), removed again unless
	// the compaction completes. An empty reference makes the compaction go through the pack file.
	virtual VStrongRef<VFile>	OpenCompactionFile( const VString &packFilePath );

	// Life of the file.
	bool					Create( const VString &path );                           // a new, empty pack file (removed again on failure)
	bool					Open( const VString &path );                             // read-write, else read-only
	bool					CreateOn( VStrongRef<VFile> file, const VString &path ); // Create on a file opened by the caller
	void					Close();                                                 // drops the tree and the file; does not save
	bool					IsOpen();
	VString					GetPath();
	VFileCheck				CheckFile();                                             // the file as the pack may write it: ReadOnly also when opened read-only, Damaged after a damaged directory
	bool					IsRemoved();                                             // its path names no file now: the next write makes the pack anew there
	bool					IsDamaged();                                             // the directory read shows damage: nothing is written over the file
	VString					GetDamage();                                             // what the damage is, for the user; empty when none
	int						GetWriteError();                                         // the system's error number that failed the last write; 0 when none
	uint64_t				GetDirectoryOffset();
	uint64_t				GetDataStart();                                          // right after the header
	uint64_t				GetDirectoryEnd();                                       // right after the directory the header points at, as the tree writes it
	VStrongRef<VFile>		GetFile();                                               // the current file; a disk pack's compaction replaces it

	// clang-format on
	VMutex &GetPackLock() { return packLock; } // before any node lock

	// clang-format off
	// Lookups and structure; an empty parent means the root.
	VStrongRef<VATDataPackFile>	FindEntry( const VString &name, const VStrongRef<VATDataPackFile> &parent );
	VStrongRef<VATDataPackVFile>	FindEntryObjectIn( const VString &name, const VStrongRef<VATDataPackFile> &parent );
	VStrongRef<VATDataPackVFile>	FindEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent );
	VStrongRef<VATDataPackFile>	FindOrAddEntry( const VString &name, bool &added, const VStrongRef<VATDataPackFile> &parent );
	VStrongRef<VATDataPackFile>	AddEntry( const VString &name, const VStrongRef<VATDataPackFile> &parent );
	VStrongRef<VATDataPackVFile>	FindOrCreateEntryObject( const VString &name, bool &added, const VStrongRef<VATDataPackVFile> &parent );
	VStrongRef<VATDataPackVFile>	CreateEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent ); // written with its defaults, else no entry
	VString					MakeUniqueEntryName( const VString &name, const VStrongRef<VATDataPackFile> &parent );
	VString					RenameEntry( const VStrongRef<VATDataPackFile> &node, const VString &name ); // the node's name afterwards: unchanged when the directory was not written
	bool					RemoveEntry( const VStrongRef<VATDataPackFile> &node ); // detached; its data stays until compaction; false (still there) when the directory was not written
	bool					RestoreEntry( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackFile> &parent ); // false (still removed) when the directory was not written

	// Entry data.
	bool					WriteEntryData( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object );
	bool					WriteNewEntryData( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object );
	// unread receives the chunks the read passed over (the object then HasUnreadParts)
	bool					ReadEntryData( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object, VUnreadChunks *unread = nullptr );

	// Walks, history, whole-pack operations.
	void					ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )> visitor ); // children before their parent
	bool					IsUnmodified();                                                        // also false for edits a read-only pack could not take
	void					ClearHistory();
	// Every living object and one directory, committed together: all or none. Left out: an object
	// a read again found as the file holds it, unchanged since. An unsaved one a conflict holds
	// back fails the save.
	bool					Save();
	// As Save, but only the objects whose entries hold changes (IsModified): an unchanged object is
	// not written over what the file holds, which another program may have rewritten in place.
	bool					SaveChanged();
	bool					Compact();                                                             // Save, then CompactData; clears the histories
	// The pack file at its path read again as another program left it, keeping what is unsaved:
	// the entries of saving, those whose objects hold changes, and the entries they lie under.
	// changedThere receives the entries whose bytes that file holds other than this side read
	// them. False (nothing changed, with a log line) when the file there is no readable pack of
	// this kind.
	bool					ReadAgain( const std::vector<VStrongRef<VATDataPackFile>> &saving, std::vector<VStrongRef<VATDataPackFile>> &changedThere );
	// What a read again found of another program's change to an entry this side holds unsaved:
	// RemovedThere also for one under such an entry. Nothing writes such an entry (nor, removed
	// there, lists it) until TakeOver, or until its data is read again.
	VPackConflict			GetConflict( const VStrongRef<VATDataPackFile> &node );
	void					TakeOver( const VStrongRef<VATDataPackFile> &node ); // the user chose this side's entry (and the entries it lies under)

private:
	friend class VATDataPackSeam;
	friend class VPackCommit;
	friend class VPackCompaction;
	friend class VPackMerge;
	friend class VPackTree;
	using NodeList = std::vector<VStrongRef<VATDataPackFile>>;
	using EntryList = std::vector<std::pair<VStrongRef<VATDataPackFile>, VStrongRef<VATDataPackVFile>>>;

	bool					OpenOn( VStrongRef<VFile> file, const VString &path );   // Open on a file opened by the caller
	bool					WritePackHeader();
	bool					WriteDirectory();
	void					MarkFileState();                                               // the disk file as the pack leaves it
	VFileCheck				CheckFileState( bool &removed );                               // CheckFile without the damage
	bool					IsReplaced();                                                  // the path names another file than the open one
	bool					HoldsItsDirectory();                                           // the header and directory on the disk are the ones the tree writes
	bool					CheckWritable( bool &removed );                                // false, with a log line, when the file is read-only now, another program changed it or it is damaged
	void					NoteFailure( const VStrongRef<VFile> &failed );                // takes the file's refusal as the reason
	bool					WriteNewPack();                                                // signature, header and an empty directory, on the disk
	bool					WriteAnew();                                                   // the whole pack at its path again, after its file was removed there
	bool					CommitDirectory();                                             // a commit with nothing appended
	bool					MoveData( uint64_t destination, uint64_t source, uint64_t size ); // on the disk when true; bytes moved past the end are cut off when false
	bool					CompactData();                                                 // closes the gaps; false leaves a pack that opens with every entry
	void					NoteDamage( const VString &what );                             // the first damage the directory read showed
	bool					WriteEntries( const EntryList &entries, bool defaults );       // appended and committed together
	bool					SaveLivingObjects( bool changedOnly );
	bool					WritePackHeaderTo( const VStrongRef<VFile> &out, uint64_t directoryAt );
	bool					WriteDirectoryTo( const VStrongRef<VFile> &out, uint64_t at ); // flushed; sets lastDirectorySize
	bool					BuildDirectory( std::vector<uint8_t> &bytes );
	bool					CopyRange( const VStrongRef<VFile> &to, uint64_t destination, uint64_t source, uint64_t size, uint8_t *buffer ); // forward, from the pack file
	static VStrongRef<VFile>	ReopenPutInPlace( const VStrongRef<VFile> &saved, const VString &target, uint32_t flags ); // target opened again, else saved
	bool					ReadDirectory();                                               // the tree, as the directory check reads it
	bool					BuildTree( const VStrongRef<VATDataPackFile> &root, const std::vector<VPackDirectoryCheck::Record> &records );
	// clang-format on
	// Asked once the file stands at the directory, before it is read or written; nothing here.
	virtual bool BeforeReadDirectory( const VStrongRef<VFile> & ) { return true; }
	virtual bool BeforeWriteDirectory( const VStrongRef<VFile> & ) { return true; }
	// clang-format off
	bool					MayWrite( const VStrongRef<VATDataPackFile> &node );     // no conflict holds it back, and a directory lists it
	void					NoteDigest( const VStrongRef<VATDataPackFile> &node );   // of the node's bytes as the file holds them now; node lock held
	bool					WriteList( const VStrongRef<VATDataPackFile> &parent, const VStrongRef<VFile> &out );
	bool					WriteData( const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object, bool defaults );
	void					TakeFile( VStrongRef<VFile> &newFile, const VString &newPath );
	bool					DropFile();                                                    // false, with no file and no tree
	VStrongRef<VATDataPackFile>	Self();
	VStrongRef<VATDataPackFile>	ParentOrRoot( const VStrongRef<VATDataPackFile> &parent );
	template <class F>
	void					WalkPostOrder( const VStrongRef<VATDataPackFile> &node, F &visit ); // children before their parent; a child may leave its list
	template <class F>
	void					WalkPreOrder( const VStrongRef<VATDataPackFile> &node, F &visit );

	VMutex					packLock;
	VPackWriteLock			writeLock;             // between programs; see VPackCommit
	VString					path;
	VStrongRef<VFile>		file;
	uint64_t				headerPosition = 0;
	uint64_t				directoryOffset = 0;
	VString					damage;                // what the directory read showed; empty when whole
	uint64_t				compactions = 0;
	size_t					lastDirectorySize = 0; // to size the next directory's buffer
	VFileDiskState			fileState;             // of a disk file, as the pack last left it
	bool					fileMarked = false;
	int						writeError = 0;
};
// clang-format on

template <class F>
void VATDataPack::WalkPostOrder( const VStrongRef<VATDataPackFile> &node, F &visit ) {
	// a copy: the visit may take the child out of this node's list
	const VSelfTree<VATDataPackFile>::ChildList children = node->GetChildren();
	for ( const VStrongRef<VATDataPackFile> &child : children ) {
		WalkPostOrder( child, visit );
		visit( child );
	}
}

template <class F>
void VATDataPack::WalkPreOrder( const VStrongRef<VATDataPackFile> &node, F &visit ) {
	for ( const VStrongRef<VATDataPackFile> &child : node->GetChildren() ) {
		visit( child );
		WalkPreOrder( child, visit );
	}
}

// What only the pack's own tests and fuzzers drive: a pack on a file they made, and the raw steps
// a compaction is built from. Each goes through the pack's commit as every other write does.
class VATDataPackSeam {
public:
	static bool OpenOn( VATDataPack &pack, VStrongRef<VFile> file, const VString &path ) { return pack.OpenOn( std::move( file ), path ); }
	static bool MoveData( VATDataPack &pack, uint64_t destination, uint64_t source, uint64_t size ) {
		return pack.MoveData( destination, source, size );
	}
	static bool RewriteDirectory( VATDataPack &pack );
	static bool CompactData( VATDataPack &pack ) { return pack.CompactData(); }
	static bool IsWritable( VATDataPack &pack ); // open for writing, and the disk file's mode still lets it be written
	static void TakeWriteLock( VATDataPack &pack, bool taken ) { pack.writeLock.SetTaken( taken ); } // false only to measure its cost
};

} // namespace VGE
