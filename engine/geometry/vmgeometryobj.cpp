/*
 * Keeps a geometry object's material and the two names that identify it in step, working in either
 * direction. UpdateMaterialPath derives the names from the material, while UpdateMaterial finds
 * the material from the names, and loading a saved object ends in the latter. The Apply functions
 * pair a setter with the matching update under one hold of the object's lock, which the methods
 * they call take again, so that lock has to be recursive.
 */
#include "engine/geometry/vmgeometryobj.h"

#include <utility>

#include "engine/resource/vmaterialobjpack.h"
#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

// VWorld_Keeper is a virtual base, so the most derived class constructs it; a class deriving from
// this one must pass the world to it again.
VMGeometryObj::VMGeometryObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VGeometryObj( world ) {
}

VMGeometryObj::~VMGeometryObj() = default;

VStrongRef<VMaterialObj> VMGeometryObj::GetMaterial() {
	return GetLocked( material );
}

bool VMGeometryObj::IsListed() {
	return true;
}

bool VMGeometryObj::IsTransparent() {
	// The counted reference keeps the material alive while its flags are read, since the object's
	// lock is no longer held by then.
	const VStrongRef<VMaterialObj> drawnWith = GetMaterial();
	return drawnWith.IsValid() && ( *drawnWith->GetFlags() & VMaterialObj::Flag_Transparent ) != 0;
}

void VMGeometryObj::SetMaterial( VStrongRef<VMaterialObj> newMaterial ) {
	SetAndNotify( material, newMaterial );
}

VString VMGeometryObj::GetMaterialPackPath() {
	return GetLocked( materialPackPath );
}

VString VMGeometryObj::GetMaterialName() {
	return GetLocked( materialName );
}

void VMGeometryObj::SetMaterialPath( const VString &packPath, const VString &name ) {
	VMutexLock hold( GetLock() );
	materialPackPath = packPath;
	materialName = name;
	NotifyChanged();
}

// A material whose pack is gone keeps its entry's name but gives an empty pack path.
void VMGeometryObj::UpdateMaterialPath() {
	VMutexLock hold( GetLock() );
	if ( material.IsValid() ) {
		materialPackPath = material->GetPackPath();
		const VStrongRef<VATDataPackFile> entry = material->GetEntry();
		// A material without an entry gets an empty name, so a later UpdateMaterial would drop it.
		materialName = entry.IsValid() ? entry->GetName() : VString();
	} else {
		materialPackPath = VString();
		materialName = VString();
	}
	NotifyChanged();
}

// The pack is asked for with the keep flag, so a pack already loaded or loading is shared; a
// pack that is not registered yet is opened on this thread. A pack that does not open, a path
// the registry refuses or a name the pack lacks leaves the material empty.
void VMGeometryObj::UpdateMaterial() {
	VMutexLock hold( GetLock() );
	// Released before the lookup, so every path that finds nothing ends without the previous
	// material.
	material.Release();
	if ( !materialPackPath.IsEmpty() && !materialName.IsEmpty() ) {
		const VStrongRef<VWorld_Services> world = GetWorldServices();
		if ( world.IsValid() ) {
			const VStrongRef<VMaterialObjPack> pack =
				world->LoadMaterialObjPack( materialPackPath, LoadFlag_KeepPresent, VWorld_Services::MaterialPackCompletion() );
			if ( pack.IsValid() ) {
				material = VStrongRef<VMaterialObj>( pack->FindEntryObject( materialName, VStrongRef<VATDataPackVFile>() ) );
			}
		}
	}
	NotifyChanged();
}

bool VMGeometryObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VGeometryObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VMGeometryObj>( source, [this]( const VMGeometryObj &other ) {
		if ( &other != this ) {
			materialPackPath = other.materialPackPath;
			materialName = other.materialName;
			// The material object is shared rather than looked up again, so copying opens no pack.
			material = other.material;
		}
	} );
}

bool VMGeometryObj::Reset() {
	VGeometryObj::Reset();
	// Names left behind would bring the old material back at the next UpdateMaterial.
	materialPackPath = VString();
	materialName = VString();
	material.Release();
	return true;
}

void VMGeometryObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VGeometryObj::LoadBlock( id, block );
	if ( block.IsOk() && id == ChunkMaterial ) {
		// Reads in the order SaveBlocks writes: pack path, then name.
		if ( block.ReadString( materialPackPath ) && block.ReadString( materialName ) ) {
			UpdateMaterial();
		}
	}
}

void VMGeometryObj::SaveBlocks( VDataBlock &block ) {
	VGeometryObj::SaveBlocks( block );
	SaveChunk( block, ChunkMaterial, [&] {
		block.WriteString( materialPackPath );
		block.WriteString( materialName );
	} );
}

void ApplyMaterial( VStrongRef<VBasicObj> object, VStrongRef<VMaterialObj> material ) {
	const VStrongRef<VMGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return;
	}
	// Held over both steps; otherwise another thread could run UpdateMaterial in between and put
	// back the material of the old names.
	VMutexLock hold( geometry->GetLock() );
	geometry->SetMaterial( std::move( material ) );
	geometry->UpdateMaterialPath();
}

void ApplyMaterialToVisibleObj( VStrongRef<VBasicObj> object, VStrongRef<VMaterialObj> material ) {
	// Either flag alone is enough to skip the object.
	if ( !object.IsValid() || ( object->GetFlags() & ( VBasicObj::Transient | VBasicObj::EditorOnly ) ) != 0 ) {
		return;
	}
	ApplyMaterial( std::move( object ), std::move( material ) );
}

void ApplyMaterialPath( VStrongRef<VBasicObj> object, const VString &packPath, const VString &materialName ) {
	const VStrongRef<VMGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return;
	}
	// Hides the moment when the new names stand beside the old material.
	VMutexLock hold( geometry->GetLock() );
	geometry->SetMaterialPath( packPath, materialName );
	geometry->UpdateMaterial();
}

} // namespace VGE
