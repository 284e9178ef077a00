#pragma once
// The definitions of VWorld_DataPack; each pack class's source includes this and instantiates
// its base there.
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "engine/resource/vworld_datapack.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vpath.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

namespace WorldDataPack {

inline VStringBuffer ToBuffer( const VString &text ) {
	VStringBuffer buffer;
	if ( !text.IsEmpty() ) {
		buffer.AssignRange( text.GetData(), 0, text.GetLength() );
	}
	return buffer;
}

template <typename F>
VWeakRef<F> AsNode( const VStrongRef<VATDataPackFile> &node ) {
	return VWeakRef<F>( VStrongRef<F>( node ) );
}

} // namespace WorldDataPack

template <typename P, typename F>
VWorld_DataPack<P, F>::VWorld_DataPack( VWeakRef<VWorld> world, const VString &path )
	: VATDataPack( path ), VWorld_Keeper( std::move( world ) ), registryPath( path ) {
}

// The registry keeps only a weak reference; it learns of the end here, while the world lives.
template <typename P, typename F>
VWorld_DataPack<P, F>::~VWorld_DataPack() {
	if ( const VStrongRef<VWorld_Services> world = GetWorldServices(); world.IsValid() ) {
		world->template GetRegistry<P>().OnDestroyed( registryPath, static_cast<const P *>( this ) );
	}
	Close();
}

// Without a world there is no root: an empty path opens nothing, where the bare pack path would
// reach "/data/..." at the file-system root.
template <typename P, typename F>
VString VWorld_DataPack<P, F>::ResolvePath( const VString &packPath ) {
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() ) {
		return VString();
	}
	return VString::FromBuffer( JoinPath( WorldDataPack::ToBuffer( world->GetRootDirectory() ), WorldDataPack::ToBuffer( packPath ) ) );
}

template <typename P, typename F>
VStrongRef<VATDataPackFile> VWorld_DataPack<P, F>::CreateEntry() {
	return VStrongRef<VATDataPackFile>( new ( std::nothrow ) F( GetWorldRef() ) );
}

// A parent that is the pack's own root is reported as no parent.
template <typename P, typename F>
void VWorld_DataPack<P, F>::OnEntryAdded( const VStrongRef<VATDataPackFile> &parent, const VStrongRef<VATDataPackFile> &node ) {
	const bool atRoot = !parent.IsValid() || static_cast<VATDataPackFile *>( this ) == parent.Get();
	VWeakRef<P> self{ LockSelfAs( static_cast<P *>( this ) ) };
	PostWorldEvent(
		P::EventEntryAdd, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldChildAdd<P, F>( registryPath, std::move( self ),
							  atRoot ? VWeakRef<F>() : WorldDataPack::AsNode<F>( parent ), WorldDataPack::AsNode<F>( node ) ) ) );
}

template <typename P, typename F>
void VWorld_DataPack<P, F>::OnEntryChanged( const VStrongRef<VATDataPackFile> &node ) {
	PostEntryChange( P::EventEntryRename, node );
}

template <typename P, typename F>
void VWorld_DataPack<P, F>::OnEntryRemoved( const VStrongRef<VATDataPackFile> &node ) {
	PostEntryChange( P::EventEntryRemove, node );
}

template <typename P, typename F>
void VWorld_DataPack<P, F>::PostEntryChange( uint64_t eventId, const VStrongRef<VATDataPackFile> &node ) {
	VWeakRef<P> self{ LockSelfAs( static_cast<P *>( this ) ) };
	PostWorldEvent( eventId, VStrongRef<VEventData>( new ( std::nothrow )
									 VEvent_WorldChildChange<P, F>( registryPath, std::move( self ), WorldDataPack::AsNode<F>( node ) ) ) );
}

template <typename P, typename F>
bool VWorld_DataPack<P, F>::OpenFile( VStrongRef<P> pack ) {
	return pack->Open( pack->registryPath );
}

template <typename P, typename F>
bool VWorld_DataPack<P, F>::CreateFile( VStrongRef<P> pack ) {
	return pack->Create( pack->registryPath );
}

// A pack that is a cache of its own (the renderer's generated shaders) starts on first use, in
// a folder that a fresh root may not have yet. A file there that does not open whole would
// refuse every entry the cache needs, for good: it is kept under a name of its own and the
// cache starts anew.
template <typename P, typename F>
bool VWorld_DataPack<P, F>::OpenOrCreateFile( VStrongRef<P> pack ) {
	if ( pack->Open( pack->registryPath ) ) {
		return !pack->IsDamaged() || ReplaceDamagedFile( pack );
	}
	const VString file = pack->ResolvePath( pack->registryPath );
	const VSharedArray<char> resolved = file.ToUtf8();
	if ( !resolved.IsEmpty() ) {
		std::error_code ignored;
		const std::filesystem::path path( resolved.Get() );
		if ( std::filesystem::symlink_status( path, ignored ).type() != std::filesystem::file_type::not_found &&
			 MovePackFileAside( pack->registryPath, file ).IsEmpty() ) {
			return false;
		}
		std::filesystem::create_directories( path.parent_path(), ignored );
	}
	return pack->Create( pack->registryPath );
}

// Under the pack lock, so that of the workers sharing the pack only the first replaces it.
template <typename P, typename F>
bool VWorld_DataPack<P, F>::ReplaceDamagedFile( VStrongRef<P> pack ) {
	VMutexLock hold( pack->GetPackLock() );
	if ( !pack->IsDamaged() ) {
		return pack->IsOpen();
	}
	pack->Close();
	return !MovePackFileAside( pack->registryPath, pack->ResolvePath( pack->registryPath ) ).IsEmpty() &&
		   pack->Create( pack->registryPath );
}

} // namespace VGE
