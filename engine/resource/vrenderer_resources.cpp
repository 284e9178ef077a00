// The renderer's steps that take a resource by its own class: the shader check and the walks of
// the resources' change notices. They are defined here, with the resources, because the renderer
// base knows these classes by name only and a strong reference is used only where its class is
// whole.
#include "engine/render/vrenderer.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vshaderobj.h"
#include "engine/resource/vtextureobj.h"

namespace VGE {

// The object is made through the context's factory like any GPU object of the shader's kind,
// but it is neither registered nor stored: it lives for this one compile.
bool VRenderer::VerifyShader( VStrongRef<VShaderObj> shader, VString &text ) {
	ContextRef context;
	{
		VReadLock hold( contextLock );
		if ( const VList<ContextRef>::Node *first = contexts.GetFirst(); first != nullptr ) {
			context = first->value;
		}
	}
	if ( !context.IsValid() ) {
		text = VString( "No context created to verify shader!" );
		return false;
	}
	if ( !shader.IsValid() ) {
		return false;
	}
	const VStrongRef<VRenderingObj> object = context->CreateRenderingObj( shader->GetLinkRecord()->GetKind(), shader.Get() );
	if ( !object.IsValid() ) {
		return false;
	}
	return object->CompileShader( context, shader.Get(), text );
}

void VRenderer::UpdateShaderRenderingObjs( const VStrongRef<VShaderObj> &shader ) {
	PrepareRenderingObjs( shader );
}

void VRenderer::UpdateTextureRenderingObjs( const VStrongRef<VTextureObj> &texture ) {
	PrepareRenderingObjs( texture );
}

void VRenderer::UpdateShaderGroupRenderingObjs( const VStrongRef<VShaderGroupObj> &group ) {
	RefreshRenderingObjs( group );
}

} // namespace VGE
