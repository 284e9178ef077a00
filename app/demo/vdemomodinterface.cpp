#include "app/demo/vdemomodinterface.h"

#include <CEGUI/CEGUI.h>

#include <string>
#include <utility>

#include "app/gui/vguicegui.h"
#include "app/vmodcontrols.h"
#include "engine/base/vinputobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/logs/vlog.h"

namespace VModDemo {

using namespace VGE;
using namespace VGE::ModControls;

namespace {

constexpr float kOverlayWidth = 256.0f;
constexpr float kOverlayHeight = 30.0f;

} // namespace

VModInterface *VDemoModInterface::Create( VWeakRef<VWorld> world ) {
	return new VDemoModInterface( std::move( world ) );
}

VDemoModInterface::VDemoModInterface( VWeakRef<VWorld> world ) : VModInterface( std::move( world ) ) {
}

// the map, the view, the GUI context, then the GUI renderer
VDemoModInterface::~VDemoModInterface() {
	worldMap.Release();
	view.Release();
	guiContext.Release();
	gui.Release();
}

// ---------------------------------------------------------------------------------------------
// life cycle

bool VDemoModInterface::Start() {
	gui.Reset( new VRendererCegui::VGuiCegui( VWeakRef<VWorld>( GetWorld() ) ) );
	gui->Shutdown();
	AddMsgHandler( VWeakRef<VMsgHandler>( gui ) );
	if ( const VStrongRef<VRenderingContext> current = view.Lock(); current.IsValid() ) {
		MakeGui( current );
	}
	RegisterWithWorld();
	return true;
}

// The old view's GUI goes (also its context when no GUI context was kept), then a fresh one is
// built in a new GUI context of the new view.
void VDemoModInterface::AttachView( VStrongRef<VRenderingContext> context ) {
	if ( gui.IsValid() ) {
		DropGui();
		gui->RemoveContext( view );
	}
	view = VWeakRef<VRenderingContext>( context );
	if ( gui.IsValid() && context.IsValid() ) {
		MakeGui( context );
	}
}

void VDemoModInterface::DetachView( VWeakRef<VRenderingContext> context ) {
	if ( context.GetCounts() == nullptr || context.GetCounts() != view.GetCounts() ) {
		return;
	}
	if ( gui.IsValid() ) {
		DropGui();
		gui->RemoveContext( view );
	}
	guiContext.Release();
	view.Release();
}

void VDemoModInterface::MakeGui( const VStrongRef<VRenderingContext> &current ) {
	guiContext = gui->CreateContext( VWeakRef<VRenderingContext>( current ) );
	if ( guiContext.IsValid() ) {
		const VWeakRef<VDemoModInterface> self( GetSelfRef<VDemoModInterface>( this ) );
		gui->RunInContext( guiContext, VBindWeak( &VDemoModInterface::DoCreateGUI, self ) );
	}
}

void VDemoModInterface::DropGui() {
	if ( guiContext.IsValid() ) {
		const VWeakRef<VDemoModInterface> self( GetSelfRef<VDemoModInterface>( this ) );
		gui->RunInContext( guiContext, VBindWeak( &VDemoModInterface::DestroyGUIRootWindow, self ) );
	}
	guiContext.Release();
}

void VDemoModInterface::Stop() {
	if ( gui.IsValid() ) {
		RemoveMsgHandler( VWeakRef<VMsgHandler>( gui ) );
		DropGui();
		gui->RemoveContext( view );
		view.Release();
		gui->ClearContexts();
		gui.Release();
	}
	UnregisterFromWorld();
}

void VDemoModInterface::LoadMap( VString path ) {
	LoadWorldMap( path, kLoadFlags );
}

// The completion holds the module weakly: one that arrives after the module is gone does nothing.
void VDemoModInterface::LoadWorldMap( const VString &path, uint32_t flags ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	const VWeakRef<VDemoModInterface> self( GetSelfRef<VDemoModInterface>( this ) );
	world->LoadWorldMap( path, flags, VBindWeak( &VDemoModInterface::OnWorldMapLoaded, self ) );
}

void VDemoModInterface::OnWorldMapLoaded( VStrongRef<VWorldMap> map ) {
	worldMap = std::move( map );
}

bool VDemoModInterface::Update() {
	if ( const VStrongRef<VRenderingContext> current = view.Lock(); current.IsValid() ) {
		VStrongRef<VCameraObj> camera;
		if ( worldMap.IsValid() ) {
			camera = worldMap->GetActiveCamera();
		}
		current->RenderFrame( worldMap, camera );
	}
	return !quitRequested;
}

// ---------------------------------------------------------------------------------------------
// input

bool VDemoModInterface::AcceptInput( const Source &source ) {
	return AcceptViewInput( source, view, mouseLook, lookCentre );
}

void VDemoModInterface::OnFocus( Source source ) {
	if ( AcceptInput( source ) ) {
		VMsgForwarder::OnFocus( std::move( source ) );
	}
}

void VDemoModInterface::OnKillFocus( Source source ) {
	VMsgForwarder::OnKillFocus( std::move( source ) );
}

void VDemoModInterface::OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	if ( AcceptInput( source ) ) {
		VMsgForwarder::OnMouseDown( std::move( source ), button, position, origin, size );
	}
}

void VDemoModInterface::OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	if ( AcceptInput( source ) ) {
		VMsgForwarder::OnMouseUp( std::move( source ), button, position, origin, size );
	}
}

void VDemoModInterface::OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	if ( AcceptInput( source ) ) {
		VMsgForwarder::OnMouseDoubleClick( std::move( source ), button, position, origin, size );
	}
}

void VDemoModInterface::OnMouseWheel( Source source, int32_t delta, int32_t rotation ) {
	if ( AcceptInput( source ) ) {
		VMsgForwarder::OnMouseWheel( std::move( source ), delta, rotation );
	}
}

void VDemoModInterface::OnKeyDown( Source source, uint16_t key ) {
	flightKeys.Track( source, key, true );
	if ( AcceptInput( source ) ) {
		VMsgForwarder::OnKeyDown( std::move( source ), key );
	}
}

// With mouse look on, the pointer's distance from the look centre turns the camera, and the
// pointer goes back to the centre. Another view's pointer turns nothing.
void VDemoModInterface::OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	if ( !AcceptInput( source ) ) {
		return;
	}
	VMsgForwarder::OnMouseMove( source, position, origin, size );
	if ( !mouseLook ) {
		return;
	}
	const VStrongRef<VRenderingContext> current = view.Lock();
	if ( !current.IsValid() ) {
		return;
	}
	if ( worldMap.IsValid() ) {
		if ( const VStrongRef<VCameraObj> camera = worldMap->GetActiveCamera(); camera.IsValid() ) {
			TurnCamera( *camera, position, lookCentre );
		}
	}
	current->WarpPointer( lookCentre );
}

// The module's keys act only when released over its own view.
void VDemoModInterface::OnKeyUp( Source source, uint16_t key ) {
	flightKeys.Track( source, key, false );
	if ( !AcceptInput( source ) ) {
		return;
	}
	VMsgForwarder::OnKeyUp( source, key );
	// Escape ends the client in every state, also while the map loads or after it failed.
	if ( key == Key_Escape ) {
		quitRequested = true;
		return;
	}
	if ( !worldMap.IsValid() ) {
		return;
	}
	if ( key == Key_Space ) {
		VStrongRef<VGeneralObj> sender = source.Lock();
		if ( auto *context = dynamic_cast<VRenderingContext *>( sender.Get() ); context != nullptr ) {
			if ( mouseLook ) {
				context->ReleaseMouse();
			} else {
				context->CaptureMouse( true );
				context->WarpPointer( kLookCentre );
				lookCentre = kLookCentre;
			}
			context->SetFocus();
		}
		mouseLook = !mouseLook;
	}
	const VStrongRef<VCameraObj> camera = worldMap->GetActiveCamera();
	if ( !camera.IsValid() ) {
		return;
	}
	if ( SwitchCameraFlags( *camera, key ) ) {
		return;
	}
	switch ( key ) {
	case Key_F5:
		camera->ToggleCameraFlags( Flag_Normals );
		break;
	case Key_F6:
		camera->ToggleCameraFlags( Flag_DeferredLighting );
		break;
	case Key_F9:
		LoadWorldMap( worldMap->GetMapPath(), kReloadFlags );
		break;
	default:
		break;
	}
}

// Held keys fly the camera: the arrows turn a quarter turn a second, W/A/S/D move, each by
// the time it was held since the last update. The count goes on while nothing flies: time held
// before mouse look came on is not flown later.
bool VDemoModInterface::OnUpdate( UpdateSource source, float seconds ) {
	const bool holding = flightKeys.Take( source.Get() );
	bool result = VMsgForwarder::OnUpdate( source, seconds );
	if ( !worldMap.IsValid() || !mouseLook || !source.IsValid() ) {
		return result;
	}
	const VStrongRef<VCameraObj> camera = worldMap->GetActiveCamera();
	if ( !camera.IsValid() ) {
		return result;
	}
	if ( FlyCamera( *camera, flightKeys ) || holding ) {
		result = true;
	}
	return result;
}

void VDemoModInterface::SetClock( VFlightKeys::Clock clock ) {
	flightKeys.SetClock( std::move( clock ) );
}

// The rendering context sends this after drawing the world and before presenting; the overlay
// therefore shows the previous frame's statistics.
void VDemoModInterface::OnRender( Source source, const VString &frameStats, float seconds ) {
	VMsgForwarder::OnRender( source, frameStats, seconds );
	if ( !gui.IsValid() || source.GetCounts() == nullptr || source.GetCounts() != view.GetCounts() ) {
		return;
	}
	// one hand-over of the GL context for both steps: each resets the GL state on the way in and
	// makes the layer set everything again on the way out
	const VStrongRef<VRenderingContext> current = view.Lock();
	VRendererCegui::VCeguiContext::ForeignGL gl( VRendererCegui::SwapChainOf( current.Get() ) );
	gui->Render( guiContext, seconds );
	const VWeakRef<VDemoModInterface> self( GetSelfRef<VDemoModInterface>( this ) );
	gui->RunInContext( guiContext, VBindWeak( &VDemoModInterface::DrawOverlayText, self, frameStats ) );
}

// ---------------------------------------------------------------------------------------------
// GUI steps, in the view's GUI context

void VDemoModInterface::DoCreateGUI() {
	CEGUI_TRY {
		CEGUI::GUIContext &context = CEGUI::System::getSingleton().getDefaultGUIContext();
		CEGUI::SchemeManager::getSingleton().createFromFile( "TaharezLook.scheme", "", CEGUI::XREA_RETURN );
		context.getMouseCursor().setDefaultImage( "TaharezLook/MouseArrow" );
		CEGUI::FontManager::getSingleton().createFreeTypeFont(
			"DefaultFont", 10.0f, true, "DejaVuSans.ttf", "", CEGUI::ASM_Disabled, CEGUI::Sizef( 640.0f, 480.0f ), CEGUI::XREA_RETURN );
		context.setDefaultFont( "DefaultFont" );
		CEGUI::FontManager::getSingleton().createAll( "*.font", "fonts" );
		static_cast<CEGUI::RenderingSurface &>( context ).clearGeometry( CEGUI::RQ_OVERLAY );
		context.subscribeEvent(
			CEGUI::RenderingSurface::EventRenderQueueStarted, CEGUI::Event::Subscriber( &VDemoModInterface::OnRenderQueueStarted, this ) );
	}
	CEGUI_CATCH( const CEGUI::Exception &exception ) {
		VLOG( 3, "%S", exception.getMessage().c_str() );
	}
	CreateGUIRootWindow();
}

void VDemoModInterface::CreateGUIRootWindow() {
	CEGUI_TRY {
		CEGUI::GUIContext &context = CEGUI::System::getSingleton().getDefaultGUIContext();
		if ( rootWindow != nullptr ) {
			context.setRootWindow( rootWindow );
			return;
		}
		rootWindow = CEGUI::WindowManager::getSingleton().createWindow( "DefaultWindow", "Root" );
		context.setRootWindow( rootWindow );
		overlayBuffer = &CEGUI::System::getSingleton().getRenderer()->createGeometryBuffer();
		overlayBuffer->setClippingRegion( CEGUI::Rectf( 0.0f, 0.0f, kOverlayWidth, kOverlayHeight ) );
	}
	CEGUI_CATCH( const CEGUI::Exception &exception ) {
		VLOG( 3, "%S", exception.getMessage().c_str() );
	}
}

void VDemoModInterface::DestroyGUIRootWindow() {
	CEGUI_TRY {
		if ( overlayBuffer != nullptr ) {
			CEGUI::GeometryBuffer *buffer = overlayBuffer;
			overlayBuffer = nullptr;
			CEGUI::System::getSingleton().getRenderer()->destroyGeometryBuffer( *buffer );
		}
		if ( rootWindow != nullptr ) {
			CEGUI::Window *window = rootWindow;
			rootWindow = nullptr;
			CEGUI::System::getSingleton().getDefaultGUIContext().setRootWindow( nullptr );
			CEGUI::WindowManager::getSingleton().destroyWindow( window );
		}
	}
	CEGUI_CATCH( const CEGUI::Exception &exception ) {
		VLOG( 3, "%S", exception.getMessage().c_str() );
	}
}

bool VDemoModInterface::OnRenderQueueStarted( const CEGUI::EventArgs & ) {
	if ( overlayBuffer != nullptr ) {
		overlayBuffer->draw();
	}
	return true;
}

// CEGUI gets the text as 8-bit characters: the low byte of each UTF-16 unit.
void VDemoModInterface::DrawOverlayText( VString text ) {
	if ( overlayBuffer == nullptr ) {
		return;
	}
	overlayBuffer->reset();
	const CEGUI::Font *font = CEGUI::System::getSingleton().getDefaultGUIContext().getDefaultFont();
	if ( font == nullptr || text.GetLength() == 0 ) {
		return;
	}
	std::string bytes( text.GetLength(), '\0' );
	for ( uint32_t i = 0; i < text.GetLength(); ++i ) {
		bytes[i] = char( text.GetData()[i] & 0xFF );
	}
	font->drawText( *overlayBuffer, CEGUI::String( bytes ), CEGUI::Vector2f( 0.0f, 0.0f ), nullptr,
		CEGUI::ColourRect( CEGUI::Colour( 0xFFFFFFFFu ) ), 0.0f, 1.0f, 1.0f );
}

} // namespace VModDemo
