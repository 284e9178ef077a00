#pragma once
// The GUI state of one rendering context: a complete CEGUI system of its own (the OpenGL 3
// renderer on the Direct3D 11 layer's GL context, the system with its resource groups and
// default groups) and the twelve manager singletons that belong to it. CEGUI keeps each manager
// in one process-wide slot; MakeCurrent writes this context's twelve into those slots, so every
// use of CEGUI on the context's behalf starts with it. Main thread only.
//
// Every CEGUI call that touches GL runs inside a ForeignGL scope on the rendering context's swap
// chain: the layer hands its GL context over upright and forgets its cached state afterwards.
#include <cstdint>
#include <vector>

#include "engine/render/vrendererguictx.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

struct IDXGISwapChain;

namespace CEGUI {
class AnimationManager;
class Logger;
class FontManager;
class GlobalEventSet;
class ImageManager;
class RenderEffectManager;
class SchemeManager;
class System;
class WidgetLookManager;
class WindowFactoryManager;
class WindowManager;
class WindowRendererManager;
class OpenGL3Renderer;
class WindowFactory;
class WindowRendererFactory;
} // namespace CEGUI

namespace VGE {
class VRenderingContext;
class VWorld;
} // namespace VGE

namespace VRendererCegui {

// clang-format off
class VCeguiContext : public VGE::VRendererGuiCtx {
public:
	// The layer's GL context handed to CEGUI for the length of a scope; nested scopes of the
	// same swap chain do nothing. Without a swap chain nothing is handed over.
	class ForeignGL {
	public:
		explicit			ForeignGL( IDXGISwapChain *swapChain );
							~ForeignGL();
							ForeignGL( const ForeignGL & ) = delete;
		ForeignGL &			operator=( const ForeignGL & ) = delete;

	private:
		bool				begun = false;
	};

							VCeguiContext( VGE::VWeakRef<VGE::VWorld> world, VGE::VWeakRef<VGE::VRenderingContext> context );
							~VCeguiContext() override;              // does not shut CEGUI down: the owner calls Shutdown

	static void				MakeCurrent( VCeguiContext *context );  // null: every slot empty; the current one: nothing written
	void					Initialize();                           // a fresh system; without one on failure
	void					Shutdown();                             // system, then renderer; any number of times

	// Position, then the button (engine 0 left, 1 middle, 2 right; any other moves the pointer
	// only). Nothing without a system; the caller makes the context current first.
	void					InjectMouseDown( int32_t button, int32_t x, int32_t y );
	void					InjectMouseUp( int32_t button, int32_t x, int32_t y );
	void					InjectMouseDoubleClick( int32_t button, int32_t x, int32_t y );
	// clang-format on

	bool HasSystem() const { return system != nullptr; }
	CEGUI::System *GetSystem() const { return system; }
	CEGUI::OpenGL3Renderer *GetRenderer() const { return renderer; }
	IDXGISwapChain *GetSwapChain() const { return swapChain; }
	// clang-format off
	// The GUI follows the rendering context's back buffer: a changed size goes to the renderer
	// and the system before drawing. Needs a system and the context current.
	void					FollowDisplaySize();

	// Test seam: set-up throws a CEGUI exception right after the system is made.
	static void				FailSetupForTest( bool fail );

private:
	enum class Button { Down, Up, DoubleClick };
	static void				SwapFactoryLists( VCeguiContext *context );
	void					InjectButton( Button what, int32_t button, int32_t x, int32_t y );
	void					InitResourceGroups();
	void					InitDefaultResourceGroups();
	void					ReleaseSwapChain();

	VGE::VWeakRef<VGE::VRenderingContext> renderingContext;
	CEGUI::OpenGL3Renderer *renderer = nullptr;
	IDXGISwapChain *		swapChain = nullptr;   // held while a renderer lives: CEGUI's GL objects are freed on it
	// the twelve singletons, in slot order
	CEGUI::AnimationManager *animationManager = nullptr;
	CEGUI::Logger *			logger = nullptr;
	CEGUI::FontManager *	fontManager = nullptr;
	CEGUI::GlobalEventSet *	globalEventSet = nullptr;
	CEGUI::ImageManager *	imageManager = nullptr;
	CEGUI::RenderEffectManager *renderEffectManager = nullptr;
	CEGUI::SchemeManager *	schemeManager = nullptr;
	CEGUI::System *			system = nullptr;
	CEGUI::WidgetLookManager *widgetLookManager = nullptr;
	CEGUI::WindowFactoryManager *windowFactoryManager = nullptr;
	CEGUI::WindowManager *	windowManager = nullptr;
	CEGUI::WindowRendererManager *windowRendererManager = nullptr;
	// CEGUI's static lists of the factories its managers made, while another context holds them
	std::vector<CEGUI::WindowFactory *> windowFactories;
	std::vector<CEGUI::WindowRendererFactory *> rendererFactories;
};

// The swap chain a rendering context presents with, or null for a context without one.
IDXGISwapChain *			SwapChainOf( VGE::VRenderingContext *context );
// clang-format on

} // namespace VRendererCegui
