#pragma once
// Base of every persistent engine object: Load and Save fix the order of the steps once, and the
// fifteen virtual steps say what the class's own file carries, where it lives, which chunks it
// writes and how it reads each one. Load and Save run under the object's recursive lock.
//
// A chunk that no level of the class reads (or reads only in part, or past its end) is reported
// through OnLoadFail and skipped, and the load goes on; a failed read or seek ends the load. What
// a load that read whole passed over (the format's skips: VDataBlock::NoteUnread) is kept until
// a save replaces the object's own file: a save over that file drops it. The load of a whole
// file says so in a level-3 line naming the file.
//
// An object with a file of its own saves into a new file beside it, of a short name of its own
// that nothing else holds, and renames it over the file once the whole image is written:
// GetInternalVF( true ) returns OpenFileForSave( path ), and Save commits the file after the last
// chunk. A failed save removes the temporary file and leaves the old file as it was. Whatever
// else stands beside the file (an older program's "<file>.tmp", a link) is left alone. Every
// writer that replaces a whole file (scripts, screenshots, pack compaction, the settings) goes
// the same way, through OpenFileForSave and CommitSaveFile or PutSaveFileInPlace. A path that is
// a symbolic link saves into the file the link leads to.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "vcore/files/vdatablock.h"
#include "vcore/files/vffile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"
#include "vcore/refs/vmemoryallocator.h"

namespace VGE {

// clang-format off
VStrongRef<VFile> OpenFileForSave( const VString &path );							 // a new file beside the one path leads to, removed unless committed
bool IsPendingSaveFile( const VStrongRef<VFile> &file );							 // made by OpenFileForSave, not yet committed
bool PutSaveFileInPlace( const VStrongRef<VFile> &file, bool success );				 // on success renames over the target, the file left open; else its close removes it
bool CommitSaveFile( const VStrongRef<VFile> &file, bool success );					 // PutSaveFileInPlace, then closes
void RemoveLeftSaveFilesBeside( const VString &path );								 // what killed saves left beside the file path leads to; none a running save holds
// clang-format on
// Why the last save of the file path leads to failed, for whoever tells the user after the
// object that tried is gone (a new file whose object its registry dropped): the system's error
// number, which OpenFileForSave and PutSaveFileInPlace note, and a save of the file that begins
// forgets. 0 when none was noted (the save did not fail, or not for a reason of the system's).
// Taking it forgets it.
// clang-format off
int							TakeSaveFailure( const VString &path );
VString						TakeSaveFailureClause( const VString &path );   // the same as ": No space left on device", or empty
void						NoteSaveFailure( const VString &path, int error ); // for a writer that replaces no file this way; 0 forgets
// clang-format on
// Why the last load of the file at path failed, for whoever tells the user once the load that
// ran on a worker is done: the system's words when the file would not open, or what its reader
// found wrong and where. Every failed load of an own file notes one, which replaces the one before;
// it is kept for every box that names the same failure again (a few files' at a time).
// clang-format off
void						NoteLoadFailure( const VString &path, const VString &reason ); // an empty reason forgets
VString						GetLoadFailure( const VString &path );                         // empty when none was noted
// What a failure's text adds after the file's name: " (<path on disk>: <reason>)", or " (<path>)"
// without a reason, so that every load failure names the place and the cause the same way.
VString						FailurePlace( const VString &path, const VString &reason );
VString						LoadFailurePlace( const VString &root, const VString &path ); // of the file at path below root
VString						DescribeLoadFault( VDataBlockFault fault, uint64_t offset );   // "unexpected end of data at offset 40"
// clang-format on
std::string DataBlockObjFunctionName( const char *typeName, const char *operation ); // "VGE::VDataBlock_Obj<class T>::op"

// clang-format off
template <class T>
class VDataBlock_Obj : public VMemoryAllocator {
public:
							VDataBlock_Obj() = default;
							VDataBlock_Obj( const VDataBlock_Obj & ) = delete;
	VDataBlock_Obj &		operator=( const VDataBlock_Obj & ) = delete;
	virtual					~VDataBlock_Obj() = default;
	// clang-format on

	virtual uint32_t GetSignatureSize() const { return 0; } // bytes that open the own file
	virtual const uint8_t *GetSignature() const { return nullptr; }
	virtual VStrongRef<VFile> GetInternalVF( bool /*write*/ ) { return VStrongRef<VFile>(); } // the own file
	virtual bool CopyFrom( uint32_t * /*options*/, const VStrongRef<T> & /*source*/ ) { return true; }
	virtual bool Reset() { return true; } // back to the defaults
	virtual void OnChanged( bool /*ok*/ ) {}
	virtual bool IsBlockKnown( uint64_t /*id*/ ) { return true; }
	// clang-format off
	virtual void			LoadBlock( uint64_t /*id*/, VDataBlock & /*block*/ ) {}             // reads one chunk's payload
	virtual void			OnLoadFail( uint64_t id, VString path );                            // logs the failure
	virtual void			OnLoadEnd( bool /*ok*/ ) {}
	// clang-format on
	// After the end chunk of a load that read whole, before OnLoadEnd: false refuses the file as
	// damaged, for a chunk the class always writes and did not find (block: what was passed over).
	virtual bool HasNeededBlocks( const VDataBlock & /*block*/ ) { return true; }
	virtual bool ShouldSaveBlock( uint64_t /*id*/ ) { return true; }
	// clang-format off
	virtual bool			WriteClassId( VDataBlock &block ) = 0;                              // the u64 class id, raw
	virtual void			SaveBlocks( VDataBlock & /*block*/ ) {}                             // writes the class's chunks
	virtual void			OnSaveEnd( bool /*ok*/ ) {}

	// From file, or GetInternalVF( false ); unread receives the chunks the load passed over.
	bool					Load( VStrongRef<VFile> file, bool readClassId, VUnreadChunks *unread = nullptr );
	bool					Save( VStrongRef<VFile> file, bool writeClassId );   // to file, or GetInternalVF( true )
	bool					SaveNested( VDataBlock &outer, bool writeClassId );  // Save into outer's open chunk, over outer's file
	bool					ResetData();                                         // Reset, then OnChanged with its result
	bool					CopyData( uint32_t *options, VStrongRef<T> source ); // CopyFrom under this object's lock

	// clang-format on
	VMutex &GetLock() { return lock; }
	// The file the object last read whole holds chunks the load passed over, and no save of the
	// object's own file replaced it since.
	bool HasUnreadParts() const { return unreadParts.load(); }

	// clang-format off
protected:
	VMutex					lock;
	std::atomic<bool>		unreadParts{ false };

private:
	static std::string		FunctionName( const char *operation );
	bool					SaveSteps( VDataBlock &block, bool writeClassId, bool commit ); // from the class id on; the caller holds the lock
	void					LogFailure( const char16_t *format, const char *operation, uint32_t line, const VDataBlock *withPathOf = nullptr );
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <class T>
std::string VDataBlock_Obj<T>::FunctionName( const char *operation ) {
	return DataBlockObjFunctionName( typeid( T ).name(), operation );
}

template <class T>
void VDataBlock_Obj<T>::LogFailure( const char16_t *format, const char *operation, uint32_t line, const VDataBlock *withPathOf ) {
	const std::string function = FunctionName( operation );
	if ( withPathOf )
		LogWrite( 3, FormatLogLine( format, LogSourceName( __FILE__ ), line, function.c_str(), withPathOf->GetFileName() ) );
	else
		LogWrite( 3, FormatLogLine( format, LogSourceName( __FILE__ ), line, function.c_str() ) );
}

template <class T>
void VDataBlock_Obj<T>::OnLoadFail( uint64_t id, VString path ) {
	const std::string function = FunctionName( "OnLoadFail" );
	LogWrite( 3, FormatLogLine( u"%s:%d %s Failed to load data type %llu from file %s!", LogSourceName( __FILE__ ), __LINE__,
					 function.c_str(), static_cast<unsigned long long>( id ), path ) );
}

template <class T>
bool VDataBlock_Obj<T>::Load( VStrongRef<VFile> file, bool readClassId, VUnreadChunks *unread ) {
	VMutexLock guard( lock );
	unreadParts = false;
	if ( unread != nullptr )
		unread->clear();
	Reset();
	if ( !file.IsValid() )
		file = GetInternalVF( false );
	if ( !file.IsValid() )
		return false;
	VDataBlock block( std::move( file ) );
	// Whoever tells the user of a failed load of a whole file learns why from its note.
	const auto noteFailure = [&block]( const VString &reason ) {
		if ( !block.IsNestedInSameFile() )
			NoteLoadFailure( block.GetFileName(), reason );
	};
	if ( !block.IsOk() ) {
		LogFailure( u"%s:%d %s Data nested too deeply in file %s!", "Load", __LINE__, &block );
		noteFailure( DescribeLoadFault( block.GetFault(), block.GetFaultOffset() ) );
		return false;
	}
	if ( readClassId ) {
		uint64_t classId = 0;
		if ( !block.ReadU64( classId ) ) {
			LogFailure( u"%s:%d %s Failed to read data type!", "Load", __LINE__ );
			noteFailure( DescribeLoadFault( block.GetFault(), block.GetFaultOffset() ) );
			return false;
		}
	}
	const uint32_t signatureSize = GetSignatureSize();
	if ( signatureSize != 0 ) {
		std::unique_ptr<uint8_t[]> signature;
		if ( signatureSize < 0x10000000u )
			signature.reset( new ( std::nothrow ) uint8_t[signatureSize] );
		if ( !signature ) {
			LogFailure( u"%s:%d %s Failed to allocate signature data!", "Load", __LINE__ );
			noteFailure( VString( "no memory for its signature" ) );
			return false;
		}
		if ( !block.ReadRaw( signature.get(), signatureSize ) ) {
			LogFailure( u"%s:%d %s Failed to read signature!", "Load", __LINE__ );
			noteFailure( DescribeLoadFault( block.GetFault(), block.GetFaultOffset() ) );
			return false;
		}
		const uint8_t *expected = GetSignature();
		if ( !expected || std::memcmp( signature.get(), expected, signatureSize ) != 0 ) {
			LogFailure( u"%s:%d %s Bad signature!", "Load", __LINE__ );
			noteFailure( VString( "wrong signature" ) );
			return false;
		}
	}
	uint64_t id = block.ReadChunk();
	while ( block.IsOk() ) {
		if ( id != 0 ) {
			if ( IsBlockKnown( id ) )
				LoadBlock( id, block );
			else
				block.SkipKnownChunk();
		}
		if ( !block.IsOk() || block.GetFile()->Tell() != block.GetChunkEnd() ) {
			block.FinishChunk(); // notes what it passes over; a chunk read past its end fails the load
			OnLoadFail( id, block.GetFileName() );
		}
		if ( !block.IsOk() || id == 0 )
			break;
		id = block.ReadChunk();
	}
	if ( block.IsOk() && !HasNeededBlocks( block ) )
		block.Fail( VDataBlockFault::ChunkMissing, block.GetPayloadStart() - 16 );
	// A failed read (cut short, a chunk head that cannot be right, an end where the data does not
	// end, a chunk read past its end, values its reader refuses), here or in a block nested in a
	// chunk, gets one line with the file and the place: OnLoadFail names only a chunk, and a
	// sequence that breaks off between chunks has none to name.
	if ( !block.IsOk() && !block.IsFaultReported() ) {
		block.SetFaultReported();
		const VDataBlockFault fault = block.GetFault();
		const std::string function = FunctionName( "Load" );
		LogWrite( 3, FormatLogLine( u"%s:%d %s Failed to read data from file %s at offset %llu: %S!", LogSourceName( __FILE__ ), __LINE__,
						 function.c_str(), block.GetFileName(), static_cast<unsigned long long>( block.GetFaultOffset() ),
						 fault != VDataBlockFault::None ? DescribeFault( fault ) : "data its reader refuses" ) );
	}
	if ( !block.IsOk() )
		noteFailure( DescribeLoadFault( block.GetFault(), block.GetFaultOffset() ) );
	if ( block.IsOk() && block.GetUnreadCount() != 0 ) {
		unreadParts = true;
		if ( unread != nullptr )
			*unread = block.GetUnread();
		if ( !block.IsNestedInSameFile() ) {
			const std::string function = FunctionName( "Load" );
			LogWrite( 3, FormatLogLine( u"%s:%d %s File %s holds chunks this build does not read whole (%llu, the first at offset %llu); "
										u"they were passed over, and a save over the file drops them!",
							 LogSourceName( __FILE__ ), __LINE__, function.c_str(), block.GetFileName(),
							 static_cast<unsigned long long>( block.GetUnreadCount() ),
							 static_cast<unsigned long long>( block.GetUnread().front().offset ) ) );
		}
	}
	OnLoadEnd( block.IsOk() );
	return block.IsOk();
}

template <class T>
bool VDataBlock_Obj<T>::Save( VStrongRef<VFile> file, bool writeClassId ) {
	VMutexLock guard( lock );
	const bool ownFile = !file.IsValid();
	if ( ownFile )
		file = GetInternalVF( true );
	if ( !file.IsValid() )
		return false;
	VDataBlock block( std::move( file ) );
	if ( !block.IsOk() )
		return false;
	const bool ok = SaveSteps( block, writeClassId, !block.IsNestedInSameFile() && IsPendingSaveFile( block.GetFile() ) );
	if ( ok && ownFile )
		unreadParts = false; // the file that held them is replaced
	return ok;
}

// The same steps as Save with outer's file, minus a count on the file for every nested object:
// a map's tree saves hundreds of thousands of them.
template <class T>
bool VDataBlock_Obj<T>::SaveNested( VDataBlock &outer, bool writeClassId ) {
	VMutexLock guard( lock );
	VDataBlock block( outer );
	if ( !block.IsOk() )
		return false;
	return SaveSteps( block, writeClassId, false );
}

template <class T>
bool VDataBlock_Obj<T>::SaveSteps( VDataBlock &block, bool writeClassId, bool commit ) {
	if ( writeClassId )
		WriteClassId( block );
	const uint32_t signatureSize = GetSignatureSize();
	if ( signatureSize != 0 )
		block.WriteRaw( GetSignature(), signatureSize );
	SaveBlocks( block );
	if ( block.BeginChunk( 0 ) )
		block.EndChunk();
	bool ok = block.IsOk();
	if ( commit )
		ok = CommitSaveFile( block.GetFile(), ok );
	OnSaveEnd( ok );
	return ok;
}

template <class T>
bool VDataBlock_Obj<T>::ResetData() {
	VMutexLock guard( lock );
	const bool ok = Reset();
	OnChanged( ok );
	return ok;
}

template <class T>
bool VDataBlock_Obj<T>::CopyData( uint32_t *options, VStrongRef<T> source ) {
	VMutexLock guard( lock );
	return CopyFrom( options, source );
}

} // namespace VGE
