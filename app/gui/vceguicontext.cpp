#include "app/gui/vceguicontext.h"

#include <CEGUI/CEGUI.h>
#include <CEGUI/RendererModules/OpenGL/GL3Renderer.h>

#include <d3dgl.h>

#include <dlfcn.h>

#include <cassert>
#include <utility>
#include <vector>

#include "app/gui/vceguislots.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/world/vworld.h"
#include "vcore/files/vpath.h"

// CEGUI keeps the window and window-renderer factories its managers made themselves in two
// private static lists that every new manager takes over and whose owner frees: they belong to
// one system like the singletons do. The symbols are the library's own.
extern std::vector<CEGUI::WindowFactory *> ceguiOwnedWindowFactories asm( "_ZN5CEGUI20WindowFactoryManager16d_ownedFactoriesE" );
extern std::vector<CEGUI::WindowRendererFactory *> ceguiOwnedRendererFactories asm( "_ZN5CEGUI21WindowRendererManager16d_ownedFactoriesE" );

namespace VRendererCegui {

namespace {

// clang-format off
VCeguiContext *				listsOwner = nullptr;   // the context whose factory lists CEGUI's statics hold
// clang-format on

template <typename T>
using SlotOf = VCeguiSlot<T>;

// clang-format off
bool						failSetupForTest = false;
IDXGISwapChain *			foreignChain = nullptr;   // the swap chain of the open ForeignGL scope
// clang-format on

// CEGUI's button of an engine button; false for a button CEGUI has no click tracker for.
bool CeguiButton( int32_t button, CEGUI::MouseButton &out ) {
	switch ( button ) {
	case 0:
		out = CEGUI::LeftButton;
		return true;
	case 1:
		out = CEGUI::MiddleButton;
		return true;
	case 2:
		out = CEGUI::RightButton;
		return true;
	default:
		return false;
	}
}

} // namespace

// ---------------------------------------------------------------------------------------------

VCeguiContext::ForeignGL::ForeignGL( IDXGISwapChain *chain ) {
	if ( chain == nullptr || foreignChain != nullptr ) {
		return;
	}
	d3dgl::BeginForeignGL( chain );
	foreignChain = chain;
	begun = true;
}

VCeguiContext::ForeignGL::~ForeignGL() {
	if ( begun ) {
		d3dgl::EndForeignGL();
		foreignChain = nullptr;
	}
}

// ---------------------------------------------------------------------------------------------

VCeguiContext::VCeguiContext( VGE::VWeakRef<VGE::VWorld> world, VGE::VWeakRef<VGE::VRenderingContext> context )
	: VRendererGuiCtx( std::move( world ) ), renderingContext( std::move( context ) ) {
}

VCeguiContext::~VCeguiContext() {
	assert( renderer == nullptr && system == nullptr );
	if ( listsOwner == this ) {
		listsOwner = nullptr;
	}
	ReleaseSwapChain();
}

void VCeguiContext::FailSetupForTest( bool fail ) {
	failSetupForTest = fail;
}

// The factory lists travel with the context: the one that held them takes them back.
void VCeguiContext::SwapFactoryLists( VCeguiContext *context ) {
	if ( listsOwner == context ) {
		return;
	}
	if ( listsOwner != nullptr ) {
		listsOwner->windowFactories.swap( ceguiOwnedWindowFactories );
		listsOwner->rendererFactories.swap( ceguiOwnedRendererFactories );
	}
	ceguiOwnedWindowFactories.clear();
	ceguiOwnedRendererFactories.clear();
	if ( context != nullptr ) {
		context->windowFactories.swap( ceguiOwnedWindowFactories );
		context->rendererFactories.swap( ceguiOwnedRendererFactories );
	}
	listsOwner = context;
}

void VCeguiContext::MakeCurrent( VCeguiContext *context ) {
	SwapFactoryLists( context );
	if ( context == nullptr ) {
		SlotOf<CEGUI::AnimationManager>::Slot() = nullptr;
		SlotOf<CEGUI::Logger>::Slot() = nullptr;
		SlotOf<CEGUI::FontManager>::Slot() = nullptr;
		SlotOf<CEGUI::GlobalEventSet>::Slot() = nullptr;
		SlotOf<CEGUI::ImageManager>::Slot() = nullptr;
		SlotOf<CEGUI::RenderEffectManager>::Slot() = nullptr;
		SlotOf<CEGUI::SchemeManager>::Slot() = nullptr;
		SlotOf<CEGUI::System>::Slot() = nullptr;
		SlotOf<CEGUI::WidgetLookManager>::Slot() = nullptr;
		SlotOf<CEGUI::WindowFactoryManager>::Slot() = nullptr;
		SlotOf<CEGUI::WindowManager>::Slot() = nullptr;
		SlotOf<CEGUI::WindowRendererManager>::Slot() = nullptr;
		return;
	}
	if ( CEGUI::System::getSingletonPtr() == context->system ) {
		return;
	}
	SlotOf<CEGUI::AnimationManager>::Slot() = context->animationManager;
	SlotOf<CEGUI::Logger>::Slot() = context->logger;
	SlotOf<CEGUI::FontManager>::Slot() = context->fontManager;
	SlotOf<CEGUI::GlobalEventSet>::Slot() = context->globalEventSet;
	SlotOf<CEGUI::ImageManager>::Slot() = context->imageManager;
	SlotOf<CEGUI::RenderEffectManager>::Slot() = context->renderEffectManager;
	SlotOf<CEGUI::SchemeManager>::Slot() = context->schemeManager;
	SlotOf<CEGUI::System>::Slot() = context->system;
	SlotOf<CEGUI::WidgetLookManager>::Slot() = context->widgetLookManager;
	SlotOf<CEGUI::WindowFactoryManager>::Slot() = context->windowFactoryManager;
	SlotOf<CEGUI::WindowManager>::Slot() = context->windowManager;
	SlotOf<CEGUI::WindowRendererManager>::Slot() = context->windowRendererManager;
}

// The renderer takes the Direct3D 11 context's place on the layer's GL context, for contexts of
// kind 0 or 1; a CEGUI exception while the system is set up leaves the context without one and
// is not reported.
void VCeguiContext::Initialize() {
	Shutdown();
	const VGE::VStrongRef<VGE::VRenderingContext> context = renderingContext.Lock();
	if ( !context.IsValid() ) {
		return;
	}
	MakeCurrent( nullptr );
	if ( context->GetFeatureValue() > 1 ) {
		return;
	}
	IDXGISwapChain *chain = SwapChainOf( context.Get() );
	if ( chain == nullptr ) {
		return;
	}
	DXGI_SWAP_CHAIN_DESC desc{};
	chain->GetDesc( &desc );
	ForeignGL gl( chain );
	try {
		renderer = &CEGUI::OpenGL3Renderer::create(
			CEGUI::Sizef( float( desc.BufferDesc.Width ), float( desc.BufferDesc.Height ) ), CEGUI_VERSION_ABI );
	} catch ( const CEGUI::Exception & ) {
		return;
	}
	chain->AddRef();
	swapChain = chain;
	try {
		listsOwner = this; // the new system's factories go into this context's lists
		system = &CEGUI::System::create( *renderer, nullptr, nullptr, nullptr, nullptr, "", "CEGUI.log", CEGUI_VERSION_ABI );
		animationManager = SlotOf<CEGUI::AnimationManager>::Slot();
		logger = SlotOf<CEGUI::Logger>::Slot();
		fontManager = SlotOf<CEGUI::FontManager>::Slot();
		globalEventSet = &CEGUI::GlobalEventSet::getSingleton();
		imageManager = SlotOf<CEGUI::ImageManager>::Slot();
		renderEffectManager = SlotOf<CEGUI::RenderEffectManager>::Slot();
		schemeManager = SlotOf<CEGUI::SchemeManager>::Slot();
		widgetLookManager = &CEGUI::WidgetLookManager::getSingleton();
		windowFactoryManager = SlotOf<CEGUI::WindowFactoryManager>::Slot();
		windowManager = SlotOf<CEGUI::WindowManager>::Slot();
		windowRendererManager = &CEGUI::WindowRendererManager::getSingleton();
		if ( failSetupForTest ) {
			CEGUI_THROW( CEGUI::GenericException( "set-up failure forced by a test" ) );
		}
		InitResourceGroups();
		InitDefaultResourceGroups();
	} catch ( const CEGUI::Exception & ) {
		Shutdown();
	}
}

void VCeguiContext::InitResourceGroups() {
	VGE::VStringBuffer base;
	if ( const VGE::VStrongRef<VGE::VWorld> world = GetWorld(); world.IsValid() ) {
		VGE::VStringBuffer root;
		VGE::VStringBuffer data;
		root.Append( world->GetRootDirectory() );
		data.AssignAscii( "/data/CEGUI" );
		base = VGE::JoinPath( root, data );
	} else {
		base.AssignAscii( "./" );
	}
	auto *provider = static_cast<CEGUI::DefaultResourceProvider *>( system->getResourceProvider() );
	static const char *const kGroups[][2] = {
		{ "schemes", "/schemes/" },
		{ "imagesets", "/imagesets/" },
		{ "fonts", "/fonts/" },
		{ "layouts", "/layouts/" },
		{ "looknfeel", "/looknfeel/" },
		{ "lua_scripts", "/lua_scripts/" },
		{ "xml_schemas", "/xml_schemas/" },
		{ "animations", "/animations/" },
	};
	for ( const auto &group : kGroups ) {
		const VGE::VString folder = VGE::VString::FromBuffer( base.Concat( VGE::VString( group[1] ) ) );
		provider->setResourceGroupDirectory( group[0], folder.ToUtf8().Get() );
	}
}

// Debian's Expat parser has no "SchemaDefaultResourceGroup" property: the last step changes
// nothing there.
void VCeguiContext::InitDefaultResourceGroups() {
	CEGUI::ImageManager::setImagesetDefaultResourceGroup( "imagesets" );
	CEGUI::Font::setDefaultResourceGroup( "fonts" );
	CEGUI::Scheme::setDefaultResourceGroup( "schemes" );
	CEGUI::WidgetLookManager::setDefaultResourceGroup( "looknfeel" );
	CEGUI::WindowManager::setDefaultResourceGroup( "layouts" );
	CEGUI::ScriptModule::setDefaultResourceGroup( "lua_scripts" );
	CEGUI::AnimationManager::setDefaultResourceGroup( "animations" );
	CEGUI::XMLParser *parser = system->getXMLParser();
	if ( parser != nullptr && parser->isPropertyPresent( "SchemaDefaultResourceGroup" ) ) {
		parser->setProperty( "SchemaDefaultResourceGroup", "schemas" );
	}
}

// Made current first, so that CEGUI destroys this context's managers; the renderer goes after
// the system (also after a failed system creation).
void VCeguiContext::Shutdown() {
	MakeCurrent( this );
	{
		ForeignGL gl( swapChain );
		if ( system != nullptr ) {
			CEGUI::System::destroy();
		}
		if ( renderer != nullptr ) {
			CEGUI::OpenGL3Renderer::destroy( *renderer );
		}
	}
	renderer = nullptr;
	animationManager = nullptr;
	logger = nullptr;
	fontManager = nullptr;
	globalEventSet = nullptr;
	imageManager = nullptr;
	renderEffectManager = nullptr;
	schemeManager = nullptr;
	system = nullptr;
	widgetLookManager = nullptr;
	windowFactoryManager = nullptr;
	windowManager = nullptr;
	windowRendererManager = nullptr;
	ReleaseSwapChain();
}

void VCeguiContext::ReleaseSwapChain() {
	if ( swapChain != nullptr ) {
		swapChain->Release();
		swapChain = nullptr;
	}
}

void VCeguiContext::InjectMouseDown( int32_t button, int32_t x, int32_t y ) {
	InjectButton( Button::Down, button, x, y );
}

void VCeguiContext::InjectMouseUp( int32_t button, int32_t x, int32_t y ) {
	InjectButton( Button::Up, button, x, y );
}

void VCeguiContext::InjectMouseDoubleClick( int32_t button, int32_t x, int32_t y ) {
	InjectButton( Button::DoubleClick, button, x, y );
}

// CEGUI indexes its click trackers by the button: a button it does not know moves the pointer
// only.
void VCeguiContext::InjectButton( Button what, int32_t button, int32_t x, int32_t y ) {
	if ( system == nullptr ) {
		return;
	}
	CEGUI::GUIContext &gui = system->getDefaultGUIContext();
	gui.injectMousePosition( float( x ), float( y ) );
	CEGUI::MouseButton ceguiButton;
	if ( !CeguiButton( button, ceguiButton ) ) {
		return;
	}
	switch ( what ) {
	case Button::Down:
		gui.injectMouseButtonDown( ceguiButton );
		break;
	case Button::Up:
		gui.injectMouseButtonUp( ceguiButton );
		break;
	case Button::DoubleClick:
		gui.injectMouseButtonDoubleClick( ceguiButton );
		break;
	}
}

void VCeguiContext::FollowDisplaySize() {
	if ( system == nullptr || renderer == nullptr || swapChain == nullptr ) {
		return;
	}
	DXGI_SWAP_CHAIN_DESC desc{};
	swapChain->GetDesc( &desc );
	const CEGUI::Sizef size( float( desc.BufferDesc.Width ), float( desc.BufferDesc.Height ) );
	if ( size.d_width <= 0.0f || size.d_height <= 0.0f || renderer->getDisplaySize() == size ) {
		return;
	}
	renderer->setDisplaySize( size );
	system->notifyDisplaySizeChanged( size );
}

} // namespace VRendererCegui

// ---------------------------------------------------------------------------------------------
// Debian's GLEW is its GLX build: glewInit loads the GL entry points, then fails with
// GLEW_ERROR_NO_GLX_DISPLAY on the layer's EGL context, and CEGUI's GL renderer refuses to start.
// The program (and every test program that links the GUI layer) exports this glewInit in place
// of the library's: it calls the real one and takes that error as success, since the entry
// points are loaded by then and dispatch to the current EGL context.

extern "C" GLenum glewInit( void ) {
	using Init = GLenum ( * )( void );
	static const Init real = reinterpret_cast<Init>( dlsym( RTLD_NEXT, "glewInit" ) );
	if ( real == nullptr ) {
		return GLEW_ERROR_NO_GL_VERSION;
	}
	const GLenum result = real();
	return result == GLEW_ERROR_NO_GLX_DISPLAY ? GLenum( GLEW_OK ) : result;
}
