#include "engine/resource/vshaderobjpack.h"

#include <new>
#include <utility>

#include "engine/resource/vshaderobjfile.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/world/vworld.h"
#include "vcore/vpath.h"
#include "vcore/vstringbuffer.h"

namespace VGE {

namespace {

const uint8_t kSignature[5] = { 'V', 'L', '.', 'S', 'P' };

VStringBuffer ToBuffer( const VString &text ) {
	VStringBuffer buffer;
	if ( !text.IsEmpty() ) {
		buffer.AssignRange( text.GetData(), 0, text.GetLength() );
	}
	return buffer;
}

VWeakRef<VShaderObjFile> AsShaderFile( const VStrongRef<VATDataPackFile> &node ) {
	return VWeakRef<VShaderObjFile>( VStrongRef<VShaderObjFile>( node ) );
}

} // namespace

VShaderObjPack::VShaderObjPack( VWeakRef<VWorld> world, const VString &path )
	: VATDataPack( path ), VWorld_Keeper( std::move( world ) ), registryPath( path ) {
}

// The registry keeps only a weak reference; it learns of the end here, while the world lives.
VShaderObjPack::~VShaderObjPack() {
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		world->GetRegistry<VShaderObjPack>().OnRemove( registryPath );
	}
	Close();
}

// Without a world there is no root: an empty path opens nothing, where the bare pack path would
// reach "/data/..." at the file-system root.
VString VShaderObjPack::ResolvePath( const VString &packPath ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return VString();
	}
	return VString::FromBuffer( JoinPath( ToBuffer( world->GetRootDirectory() ), ToBuffer( packPath ) ) );
}

const uint8_t *VShaderObjPack::GetSignature() const {
	return kSignature;
}

uint32_t VShaderObjPack::GetSignatureLength() const {
	return sizeof( kSignature );
}

VStrongRef<VATDataPackFile> VShaderObjPack::CreateEntry() {
	VWeakRef<VATDataPack> self{ VStrongRef<VATDataPack>( LockSelf() ) };
	return VStrongRef<VATDataPackFile>( new ( std::nothrow ) VShaderObjFile( VWeakRef<VWorld>( GetWorld() ), std::move( self ) ) );
}

// A parent that is the pack's own root is reported as no parent.
void VShaderObjPack::OnEntryAdded( const VStrongRef<VATDataPackFile> &parent, const VStrongRef<VATDataPackFile> &node ) {
	const bool atRoot = !parent.IsValid() || static_cast<VATDataPackFile *>( this ) == parent.Get();
	VWeakRef<VShaderObjPack> self{ VStrongRef<VShaderObjPack>( LockSelf() ) };
	PostWorldEvent( EventEntryAdd, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldChildAdd<VShaderObjPack, VShaderObjFile>(
									   registryPath, std::move( self ), atRoot ? VWeakRef<VShaderObjFile>() : AsShaderFile( parent ),
									   AsShaderFile( node ) ) ) );
}

void VShaderObjPack::OnEntryChanged( const VStrongRef<VATDataPackFile> &node ) {
	PostEntryChange( EventEntryRename, node );
}

void VShaderObjPack::OnEntryRemoved( const VStrongRef<VATDataPackFile> &node ) {
	PostEntryChange( EventEntryRemove, node );
}

void VShaderObjPack::PostEntryChange( uint64_t eventId, const VStrongRef<VATDataPackFile> &node ) {
	VWeakRef<VShaderObjPack> self{ VStrongRef<VShaderObjPack>( LockSelf() ) };
	PostWorldEvent( eventId, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldChildChange<VShaderObjPack, VShaderObjFile>(
								 registryPath, std::move( self ), AsShaderFile( node ) ) ) );
}

bool VShaderObjPack::OpenFile( VStrongRef<VShaderObjPack> pack ) {
	return pack->Open( pack->registryPath );
}

bool VShaderObjPack::CreateFile( VStrongRef<VShaderObjPack> pack ) {
	return pack->Create( pack->registryPath );
}

} // namespace VGE
