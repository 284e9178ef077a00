#pragma once
// A renderer whose contexts record what the windows ask of them: the parent window they were
// made for, every screen size, and every hand-back to the renderer.
#include <vector>

#include "engine/render/vrenderer.h"
#include "engine/render/vrenderingcontext.h"

namespace VGE::AppTest {

class RecordingContext : public VRenderingContext {
public:
	RecordingContext( void *parent, VWeakRef<VWorld> world ) : VRenderingContext( false, std::move( world ) ), parent( parent ) {}
	void SetScreenSize( float width, float height ) override {
		sizes.push_back( { width, height } );
		VRenderingContext::SetScreenSize( width, height );
	}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return VStrongRef<VRenderingObj>(); }
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }

	struct Size {
		float width;
		float height;
	};
	void *parent;
	std::vector<Size> sizes;
};

class RecordingRenderer : public VRenderer {
public:
	explicit RecordingRenderer( bool makeContexts = true ) : makeContexts( makeContexts ) {}
	ContextRef NewRenderingContext( void *parent, VWeakRef<VWorld> world ) override {
		++made;
		if ( madeOutside != nullptr ) {
			++*madeOutside;
		}
		if ( !makeContexts ) {
			return ContextRef();
		}
		return ContextRef( new RecordingContext( parent, std::move( world ) ) );
	}
	void ReleaseRenderingContext( ContextRef context ) override {
		released.push_back( context.Get() );
		if ( releasedOutside != nullptr ) {
			releasedOutside->push_back( context.Get() );
		}
		VRenderer::ReleaseRenderingContext( std::move( context ) );
	}
	void ReleaseObject( ContextRef ) override {}

	bool makeContexts;
	int made = 0;
	int *madeOutside = nullptr;									 // the same count, kept beyond the renderer's life
	std::vector<VRenderingContext *> released;					 // empty references included
	std::vector<VRenderingContext *> *releasedOutside = nullptr; // the same, kept beyond the renderer's life
};

} // namespace VGE::AppTest
