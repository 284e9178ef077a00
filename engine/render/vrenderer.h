#pragma once
// The renderer the application selected: the factory and registry of rendering contexts, and
// the one place that answers for every context at once when a world resource changes. The
// world keeps it and hands it out to the objects that draw. A back end derives from this class
// and supplies its contexts (NewRenderingContext, ReleaseObject).
//
// The context list is read under the read side of the renderer's lock by the walks over every
// context (several at once, on any thread) and changed under the write side by
// CreateRenderingContext and ReleaseRenderingContext, which wait for the walks.
#include <cstdint>

#include "engine/render/vlinkrecord.h"
#include "engine/render/vrenderingcontext.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/locks/vreadwritelock.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VMaterialObj;
class VShaderGroupObj;
class VShaderObj;
class VTextureObj;
class VWorld;

class VRenderer : public virtual VGeneralObj {
public:
	using ContextRef = VStrongRef<VRenderingContext>;

	~VRenderer() override; // releases the contexts still in the list

	// The value of a layout key that stands for no layout; layout keys are made by the
	// renderer from a vertex layout's components and only compared by their users.
	static constexpr uint64_t kNoLayoutKey = 0xFFFFFFFFFFFFFFFFull;
	static constexpr uint64_t kNoMaterialKey = 0xFFFFFFFFFFFFFFFFull;

	// clang-format off
	virtual VString			GetName();                          // "none"
	virtual ContextRef		CreateRenderingContext( void *parentWindow, VWeakRef<VWorld> world ); // listed, initialised, announced
	virtual void			ReleaseRenderingContext( ContextRef context );   // main thread; unregisters the context's GPU objects
	virtual ContextRef		NewRenderingContext( void *parentWindow, VWeakRef<VWorld> world ) = 0;
	// The key of a material's shader variant, for the renderer's caches; all bits set in a
	// renderer that keeps no such caches, and for an empty reference.
	virtual uint64_t		GetMaterialKey( VStrongRef<VMaterialObj> material );
	virtual void			ReleaseObject( ContextRef context ) = 0;
	// clang-format on

	bool IsMainContextRenderer() const { return mainContext; }
	// clang-format off
	uint64_t				GetContextCount();

	// walks over every context, each under the read side of the lock, on the calling thread
	void					UpdateRenderingObjs( const VStrongRef<VLinkRecord> &record );  // every context drops the resource's object
	template <typename T>
	void					UpdateRenderingObjs( const VStrongRef<T> &resource );          // the same, by resource
	template <typename T>
	void					PrepareRenderingObjs( const VStrongRef<T> &resource );         // every context finds or makes it and asks for registration
	template <typename T>
	void					RefreshRenderingObjs( const VStrongRef<T> &resource );         // every context's object is asked for an update

	// Steps that take a resource by its class, defined with the resources
	// (engine/resource/vrenderer_resources.cpp): the shader check and the walks of the
	// resources' change notices.
	bool					VerifyShader( VStrongRef<VShaderObj> shader, VString &text );  // one compile in the first context; nothing kept
	void					UpdateShaderRenderingObjs( const VStrongRef<VShaderObj> &shader );          // prepare: each stage compiles or takes the code
	void					UpdateTextureRenderingObjs( const VStrongRef<VTextureObj> &texture );       // prepare: each context uploads it again
	void					UpdateShaderGroupRenderingObjs( const VStrongRef<VShaderGroupObj> &group ); // refresh of the objects there are

protected:
	explicit				VRenderer( bool mainContext = false ); // only back ends are made

private:
	template <typename F>
	void					ForEachContext( F step );

	VReadWriteLock			contextLock;
	bool					mainContext;
	VList<ContextRef>		contexts;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename F>
void VRenderer::ForEachContext( F step ) {
	VReadLock hold( contextLock );
	for ( VList<ContextRef>::Node *node = contexts.GetFirst(); node != nullptr; node = node->next ) {
		step( *node->value );
	}
}

template <typename T>
void VRenderer::UpdateRenderingObjs( const VStrongRef<T> &resource ) {
	if ( resource.IsValid() ) {
		UpdateRenderingObjs( resource->GetLinkRecord() );
	}
}

template <typename T>
void VRenderer::PrepareRenderingObjs( const VStrongRef<T> &resource ) {
	if ( !resource.IsValid() ) {
		return;
	}
	ForEachContext( [&resource]( VRenderingContext &context ) { context.CreateRenderingObjFor( resource ); } );
}

template <typename T>
void VRenderer::RefreshRenderingObjs( const VStrongRef<T> &resource ) {
	if ( !resource.IsValid() ) {
		return;
	}
	ForEachContext( [&resource]( VRenderingContext &context ) { context.RefreshRenderingObj( resource ); } );
}

} // namespace VGE
