#include "app/boids/vmodboidsinterface.h"

#include <new>
#include <utility>

#include "app/vmodcontrols.h"
#include "engine/base/vinputobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/world/vworld.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/logs/vcore.h"

namespace VModBoids {

using namespace VGE;
using namespace VGE::ModControls;

namespace {

const char kFollowCameraPath[] = "Scene Root/FollowBox/Camera001/";
const char kOverviewCameraPath[] = "Scene Root/Camera002/";
const char kFollowBoxPath[] = "Scene Root/FollowBox/";
const char kDefaultCameraPath[] = "Scene Root/Camera Default/";

} // namespace

VModInterface *VModBoidsInterface::Create( VWeakRef<VWorld> world ) {
	return new ( std::nothrow ) VModBoidsInterface( std::move( world ) );
}

VModBoidsInterface::VModBoidsInterface( VWeakRef<VWorld> world )
	: VModInterface( std::move( world ) ), lastTime( GetMonotonicMilliseconds() ) {
}

// A frame still open would keep a pointer to the flock that goes with this object.
VModBoidsInterface::~VModBoidsInterface() {
	DropFrame();
	flock.Shutdown();
	evadeObjects.Clear();
	followBox.Release();
	map.Release();
	view.Release();
}

// ---------------------------------------------------------------------------------------------
// life cycle

bool VModBoidsInterface::Start() {
	Stop();
	RegisterWithWorld();
	return true;
}

void VModBoidsInterface::Stop() {
	evadeObjects.Clear();
	followBox.Release();
	DropFrame();
	flock.Shutdown();
	UnregisterFromWorld();
}

void VModBoidsInterface::DropFrame() {
	if ( VBoidsFrame *open = frame.get() ) {
		frame = nullptr;
		delete open;
	}
}

void VModBoidsInterface::AttachView( VStrongRef<VRenderingContext> context ) {
	view = VWeakRef<VRenderingContext>( context );
}

void VModBoidsInterface::DetachView( VWeakRef<VRenderingContext> context ) {
	if ( context.GetCounts() != nullptr && context.GetCounts() == view.GetCounts() ) {
		view.Release();
	}
}

// The completion holds the module weakly: one that arrives after the module is gone does nothing.
void VModBoidsInterface::LoadMap( VString path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	const VWeakRef<VModBoidsInterface> self( GetSelfRef<VModBoidsInterface>( this ) );
	world->LoadWorldMap( path, kLoadFlags, VBindWeak( &VModBoidsInterface::OnMapLoaded, self ) );
}

VStrongRef<VCameraObj> VModBoidsInterface::FindCamera( const char *path ) const {
	return VStrongRef<VCameraObj>( map->FindObjByPath( VString( path ) ) );
}

// The camera becomes the active one. A missing camera makes the map's default camera active:
// the one made before when there is one, so that each key press does not add another.
void VModBoidsInterface::ChooseCamera( const char *path ) {
	VStrongRef<VCameraObj> camera = FindCamera( path );
	if ( !camera.IsValid() ) {
		camera = FindCamera( kDefaultCameraPath );
	}
	map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
}

// A map without "FollowBox/Camera001" ends with its default camera active. A second load
// starts the scene lookups, the flock and the frame afresh.
void VModBoidsInterface::OnMapLoaded( VStrongRef<VWorldMap> loaded ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	map = std::move( loaded );
	evadeObjects.Clear();
	followBox.Release();
	if ( map.IsValid() ) {
		map->CreateDefaultCamera();
		if ( const VStrongRef<VCameraObj> follow = FindCamera( kFollowCameraPath ); follow.IsValid() ) {
			follow->ClearCameraFlags( kEffectFlags );
		}
		ChooseCamera( kFollowCameraPath );
		if ( const VStrongRef<VCameraObj> overview = FindCamera( kOverviewCameraPath ); overview.IsValid() ) {
			overview->ClearCameraFlags( kEffectFlags );
		}
		followBox = VStrongRef<VTransformObj>( map->FindObjByPath( VString( kFollowBoxPath ) ) );
		if ( followBox.IsValid() ) {
			followBox->SetFlags( kFollowBoxFlags );
		}
		for ( int i = 0; i < kMaxEvadeObjects; ++i ) {
			VString path;
			path.FormatWide( u"Scene Root/EvadeObj_%03i/", i );
			const VStrongRef<VTransformObj> evade( map->FindObjByPath( path ) );
			if ( evade.IsValid() ) {
				evadeObjects.PushBack( evade );
			}
		}
		flock.Init( world, map );
	}
	DropFrame();
	VBoidsFrame *opened = new ( std::nothrow ) VBoidsFrame( &flock );
	frame = opened;
	if ( opened != nullptr ) {
		opened->Show( true );
		opened->Update();
	}
	const uint64_t now = GetMonotonicMilliseconds();
	elapsed = now > lastTime ? now - lastTime : lastTime - now;
	lastTime = now;
}

VStrongRef<VCameraObj> VModBoidsInterface::ActiveCamera() const {
	return map.IsValid() ? map->GetActiveCamera() : VStrongRef<VCameraObj>();
}

bool VModBoidsInterface::Update() {
	const uint64_t now = GetMonotonicMilliseconds();
	elapsed = now > lastTime ? now - lastTime : lastTime - now;
	lastTime = now;
	if ( followBox.IsValid() ) {
		const VMatrixT4nrf matrix = followBox->GetWorldMatrix();
		flock.target = VVector3nrf( matrix[12], matrix[13], matrix[14] );
	}
	std::vector<VVector3nrf> &points = flock.fleePoints;
	size_t index = 0;
	for ( auto *node = evadeObjects.GetFirst(); node != nullptr; node = node->next, ++index ) {
		const VMatrixT4nrf matrix = node->value->GetWorldMatrix();
		const VVector3nrf position( matrix[12], matrix[13], matrix[14] );
		if ( index < points.size() ) {
			points[index] = position;
		} else {
			points.push_back( position );
		}
	}
	points.resize( index );
	flock.Update( float( elapsed ) / 1000.0f );
	if ( const VStrongRef<VRenderingContext> current = view.Lock(); current.IsValid() ) {
		current->RenderFrame( map, ActiveCamera() );
	}
	return !quit;
}

// ---------------------------------------------------------------------------------------------
// input

// Only the attached view's input counts; with mouse look on, the pointer is held captured at
// the look centre, and the view takes the focus.
bool VModBoidsInterface::CheckView( const Source &source ) {
	return AcceptViewInput( source, view, mouseLook, cursorCentre );
}

void VModBoidsInterface::OnFocus( Source source ) {
	CheckView( source );
}

void VModBoidsInterface::OnKillFocus( Source ) {
}

void VModBoidsInterface::OnMouseDown( Source source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
	CheckView( source );
}

void VModBoidsInterface::OnMouseUp( Source source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
	CheckView( source );
}

void VModBoidsInterface::OnMouseDoubleClick( Source source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
	CheckView( source );
}

void VModBoidsInterface::OnMouseWheel( Source source, int32_t, int32_t ) {
	CheckView( source );
}

// The pointer's distance from the look centre turns the active camera, and the pointer goes
// back to the centre.
void VModBoidsInterface::OnMouseMove( Source source, VMsgPoint position, VMsgPoint, VMsgPoint ) {
	if ( !mouseLook || !CheckView( source ) ) {
		return;
	}
	if ( const VStrongRef<VCameraObj> camera = ActiveCamera(); camera.IsValid() ) {
		TurnCamera( *camera, position, cursorCentre );
	}
	if ( const VStrongRef<VRenderingContext> current = view.Lock(); current.IsValid() ) {
		current->WarpPointer( cursorCentre );
	}
}

void VModBoidsInterface::OnKeyDown( Source source, uint16_t key ) {
	flightKeys.Track( source, key, true );
}

void VModBoidsInterface::OnKeyUp( Source source, uint16_t key ) {
	flightKeys.Track( source, key, false );
	if ( !CheckView( source ) ) {
		return;
	}
	// Escape ends the client in every state, also while the map loads or after it failed.
	if ( key == Key_Escape ) {
		quit = true;
		return;
	}
	if ( !map.IsValid() ) {
		return;
	}
	switch ( key ) {
	case Key_Space:
		if ( const VStrongRef<VRenderingContext> current = view.Lock(); current.IsValid() ) {
			if ( mouseLook ) {
				current->ReleaseMouse();
			} else {
				current->CaptureMouse( true );
				current->WarpPointer( kLookCentre );
				cursorCentre = kLookCentre;
			}
			current->SetFocus();
		}
		mouseLook = !mouseLook;
		break;
	case Key_1:
		ChooseCamera( kFollowCameraPath );
		break;
	case Key_2:
		ChooseCamera( kOverviewCameraPath );
		break;
	default:
		break;
	}
	const VStrongRef<VCameraObj> camera = ActiveCamera();
	if ( !camera.IsValid() ) {
		return;
	}
	SwitchCameraFlags( *camera, key );
}

// Held keys fly the camera: the arrows turn a quarter turn a second, W/A/S/D move, each by
// the time it was held since the last update. The count goes on while nothing flies: time held
// before mouse look came on is not flown later.
bool VModBoidsInterface::OnUpdate( UpdateSource source, float ) {
	const bool holding = flightKeys.Take( source.Get() );
	if ( !map.IsValid() || !mouseLook || !source.IsValid() ) {
		return false;
	}
	const VStrongRef<VCameraObj> camera = ActiveCamera();
	if ( !camera.IsValid() ) {
		return false;
	}
	return FlyCamera( *camera, flightKeys ) || holding;
}

void VModBoidsInterface::SetClock( VFlightKeys::Clock clock ) {
	flightKeys.SetClock( std::move( clock ) );
}

} // namespace VModBoids
