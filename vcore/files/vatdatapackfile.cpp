#include "vcore/files/vatdatapackfile.h"

#include <utility>

#include "vcore/files/vatdatapack.h"
#include "vcore/files/vdatablock.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

// The name length is checked against the rest of the file before anything is allocated.
bool VATDataPackFile::ReadHeader( const VStrongRef<VFile> &file ) {
	VString newName;
	if ( !file.IsValid() || ReadCountedString( *file, file->GetSize(), newName ) != VDataBlockFault::None )
		return false;
	VMutexLock guard( nodeLock );
	name = std::move( newName );
	return true;
}

// The directory writer holds this node's lock while it writes the node.
bool VATDataPackFile::WriteHeader( const VStrongRef<VFile> &file ) {
	const uint32_t count = name.GetLength();
	if ( file->Write( &count, 4 ) != 4 )
		return false;
	return count == 0 || file->Write( name.GetData(), uint64_t( count ) * 2 ) == uint64_t( count ) * 2;
}

VWeakRef<VATDataPack> VATDataPackFile::GetPackRef() {
	VMutexLock guard( nodeLock );
	return pack;
}

VStrongRef<VATDataPack> VATDataPackFile::LockPack() {
	VMutexLock guard( nodeLock );
	return pack.Lock();
}

VString VATDataPackFile::GetPackPath() {
	VStrongRef<VATDataPack> p = LockPack();
	return p.IsValid() ? p->GetPath() : VString();
}

VString VATDataPackFile::GetName() {
	VMutexLock guard( nodeLock );
	return name;
}

// A node outside any pack only stores the name; inside one, the pack renames it (unique among
// its siblings, directory rewritten).
VString VATDataPackFile::SetName( const VString &newName ) {
	VStrongRef<VATDataPack> p = LockPack();
	if ( p.IsValid() )
		return p->RenameEntry( LockSelfAs( this ), newName );
	VMutexLock guard( nodeLock );
	if ( name != newName )
		name = newName;
	return name;
}

uint64_t VATDataPackFile::GetDataOffset() {
	VMutexLock guard( nodeLock );
	return dataOffset;
}

uint64_t VATDataPackFile::GetDataSize() {
	VMutexLock guard( nodeLock );
	return dataSize;
}

VStrongRef<VATDataPackVFile> VATDataPackFile::GetCachedObject() {
	VMutexLock guard( nodeLock );
	return cachedObject.Lock();
}

bool VATDataPackFile::HasLiveObject() {
	return GetCachedObject().IsValid();
}

// The pack lock is taken before the node lock (the order every pack operation uses) and held
// while the object is made and loaded, and the object is cached only once it holds the entry's
// data: a second thread asking at the same time waits and gets the loaded object, never one
// that is still empty. The pack already held reads the data, as LoadData would.
VStrongRef<VATDataPackVFile> VATDataPackFile::GetObject() {
	VStrongRef<VATDataPack> p = LockPack();
	if ( !p.IsValid() )
		return GetCachedObject();
	VMutexLock packGuard( p->GetPackLock() );
	VMutexLock guard( nodeLock );
	VStrongRef<VATDataPackVFile> object = cachedObject.Lock();
	if ( object.IsValid() )
		return object;
	object = CreateObject();
	if ( !object.IsValid() || !p->ReadEntryData( LockSelfAs( this ), object ) )
		return VStrongRef<VATDataPackVFile>();
	cachedObject = VWeakRef<VATDataPackVFile>( object );
	return object;
}

// The pack lock serialises the whole step; the node lock is held only around the cache, not
// while the data is written, because writing the entry rewrites the directory, which locks the
// nodes in tree order.
VStrongRef<VATDataPackVFile> VATDataPackFile::GetObjectOrInit( bool keep ) {
	VStrongRef<VATDataPack> p = LockPack();
	if ( !p.IsValid() )
		return keep ? GetCachedObject() : VStrongRef<VATDataPackVFile>();
	VMutexLock packGuard( p->GetPackLock() );
	VStrongRef<VATDataPackVFile> object = GetCachedObject();
	if ( object.IsValid() && keep )
		return object;
	const bool isNew = !object.IsValid();
	if ( isNew )
		object = CreateObject();
	if ( !object.IsValid() || !p->WriteNewEntryData( LockSelfAs( this ), object ) )
		return VStrongRef<VATDataPackVFile>();
	if ( isNew ) {
		VMutexLock guard( nodeLock );
		cachedObject = VWeakRef<VATDataPackVFile>( object );
	}
	return object;
}

bool VATDataPackFile::LoadData( const VStrongRef<VATDataPackVFile> &object ) {
	VStrongRef<VATDataPack> p = LockPack();
	return p.IsValid() && p->ReadEntryData( LockSelfAs( this ), object );
}

bool VATDataPackFile::InitData( const VStrongRef<VATDataPackVFile> &object ) {
	VStrongRef<VATDataPack> p = LockPack();
	return p.IsValid() && p->WriteNewEntryData( LockSelfAs( this ), object );
}

bool VATDataPackFile::SaveData( const VStrongRef<VATDataPackVFile> &object ) {
	VStrongRef<VATDataPack> p = LockPack();
	return p.IsValid() && p->WriteEntryData( LockSelfAs( this ), object );
}

bool VATDataPackFile::SaveCachedObject() {
	VStrongRef<VATDataPackVFile> object = GetCachedObject();
	return !object.IsValid() || SaveData( object );
}

} // namespace VGE
