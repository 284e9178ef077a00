/*
 * Builds and runs small call records, each a function pointer kept with its arguments. A
 * set-material record is run by ApplyObjCall, which passes its invoker each node of a subtree; a
 * shader-variant record runs itself through operator().
 */
#include "ren_objcall.h"

#include <utility>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/scene/vbasicobj.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

void SetMaterial( VStrongRef<VBasicObj> target, VString packPath, VString materialName ) {
	ApplyMaterialPath( std::move( target ), packPath, materialName );
}

} // namespace

DX11_ObjCall MakeSetMaterialCall( const VString &packPath, const char *materialName ) {
	DX11_ObjCall call;
	call.invoker = &SetMaterial;
	call.packPath = packPath;
	// Only the pointer is kept, so the text must outlive the record and its copies.
	call.materialName = materialName;
	return call;
}

DX11_ObjCall MakeSetMaterialCall( const VString &packPath, const VString &materialName ) {
	DX11_ObjCall call;
	call.invoker = &SetMaterial;
	call.packPath = packPath;
	call.materialText = materialName;
	return call;
}

void ApplyObjCall( const VStrongRef<VBasicObj> &root, const DX11_ObjCall &call ) {
	if ( !root.IsValid() || call.invoker == nullptr ) {
		return;
	}
	// Constant text wins when both are set; the name is made once and shared by the whole walk.
	const VString name = call.materialName != nullptr ? VString( call.materialName ) : call.materialText;
	root->ForEachInTree( [&call, &name]( const VStrongRef<VBasicObj> &node ) { call.invoker( node, call.packPath, name ); } );
}

void DX11_ShaderVariantTask::operator()() const {
	if ( invoker != nullptr ) {
		// The flags pointer refers to this record, so it is good only while the record lives.
		invoker( material, &drawFlags, layout );
	}
}

DX11_ShaderVariantTask MakeShaderVariantTask(
	DX11_ShaderVariantTask::Invoker invoker, VWeakRef<VMaterialObj> material, uint32_t drawFlags, VWeakRef<VLayoutObj> layout ) {
	DX11_ShaderVariantTask task;
	task.invoker = invoker;
	task.material = std::move( material );
	task.drawFlags = drawFlags;
	task.layout = std::move( layout );
	return task;
}

} // namespace REN_NAMESPACE
