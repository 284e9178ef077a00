#include "editor/views/vmapviewwnd.h"

#include <optional>
#include <vector>

#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/world/vworld.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/maths/vmathquaternion.h"

namespace VGE {

VMapViewWnd::VMapViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VStrongRef<VWorldMap> map )
	: VContextWnd( parent, std::move( world ) ) {
	SetWorldMap( std::move( map ) );
	Bind( wxEVT_IDLE, &VMapViewWnd::OnIdle, this );
	Bind( wxEVT_CLOSE_WINDOW, &VMapViewWnd::OnClose, this );
	Bind( wxEVT_CHAR_HOOK, &VMapViewWnd::OnCharHook, this );
}

VMapViewWnd::~VMapViewWnd() {
	DetachMods();
	mods.Clear();
	activeMod.Release();
	plainMod.Release();
	rememberedFactory = ToolFactory();
	worldMap.Release();
}

// Tools already made stay bound to the map they were made for; only the plain tool follows.
void VMapViewWnd::SetWorldMap( VStrongRef<VWorldMap> map ) {
	if ( map.GetCounts() == worldMap.GetCounts() ) {
		return;
	}
	worldMap = std::move( map );
	if ( worldMap.IsValid() ) {
		worldMap->CreateDefaultCamera();
	}
	plainMod = VStrongRef<VEditorMod>( new VEditorMod( VWeakRef<VWorld>( GetWorld() ), worldMap ) );
	plainMod->Start();
	plainMod->AttachView( GetRenderingContext() );
	if ( rememberedActive ) {
		SetActiveMod( true, rememberedId, ToolFactory( rememberedFactory ) );
	}
}

VStrongRef<VEditorMod> VMapViewWnd::SetActiveMod( bool active, uint64_t id, ToolFactory factory ) {
	if ( activeMod.IsValid() ) {
		activeMod->SetActive( false );
	}
	activeMod = mods.Find( id );
	if ( activeMod.IsValid() ) {
		activeMod->SetActive( active );
	} else if ( active && factory.IsSet() ) {
		activeMod = factory( id, VWeakRef<VWorld>( GetWorld() ), VWeakRef<VWorldMap>( worldMap ) );
		if ( activeMod.IsValid() ) {
			activeMod->Start();
			activeMod->AttachView( GetRenderingContext() );
			mods.Insert( id, activeMod );
			activeMod->SetActive( active );
		}
	}
	rememberedActive = active;
	rememberedId = id;
	rememberedFactory = factory;
	return activeMod;
}

VStrongRef<VEditorMod> VMapViewWnd::FindMod( uint64_t id ) {
	return mods.Find( id );
}

wxString VMapViewWnd::GetTitle() {
	if ( !worldMap.IsValid() ) {
		return wxString();
	}
	bool modified;
	{
		VMutexLock hold( worldMap->GetLock() );
		modified = worldMap->IsModified();
	}
	const wxString path = ToWxString( worldMap->GetMapPath() );
	return modified ? "*" + path : path;
}

// The tools are taken out of the tree before any is called: a tool's Stop may reach the view.
void VMapViewWnd::DetachMods() {
	activeMod.Release();
	const std::vector<VStrongRef<VEditorMod>> stopped = ModsInOrder();
	mods.Clear();
	for ( const VStrongRef<VEditorMod> &mod : stopped ) {
		mod->Stop();
	}
	if ( plainMod.IsValid() ) {
		plainMod->Stop();
		plainMod.Release();
	}
}

// Every tool is updated, the inactive ones too; each distinct frame among them (a tool made
// for an earlier map still draws that map) is drawn once per idle pass.
void VMapViewWnd::OnIdle( wxIdleEvent & ) {
	VMsgPoint screen{ 0, 0 };
	int32_t button = 0;
	if ( activeMod.IsValid() && activeMod->TakeEscape() ) {
		EndPointerTool();
	} else if ( activeMod.IsValid() && activeMod->TakeClickOutside( screen, button ) ) {
		EndPointerTool();
		HandOnClick( screen, button );
	}
	// A pass over a big map draws for seconds, and one comes at every idle time: once a pass has
	// held the loop for over a second, the next ones show the busy cursor until one is quick.
	std::optional<wxBusyCursor> busy;
	if ( slowPass ) {
		busy.emplace();
	}
	const auto start = std::chrono::steady_clock::now();
	VEditorMod::DrawPass pass;
	const auto update = [&pass]( const VStrongRef<VEditorMod> &mod ) {
		mod->SetDrawPass( &pass );
		mod->Update();
		mod->SetDrawPass( nullptr );
	};
	if ( plainMod.IsValid() ) {
		const VStrongRef<VEditorMod> plain = plainMod;
		update( plain );
	}
	for ( const VStrongRef<VEditorMod> &mod : ModsInOrder() ) {
		update( mod );
	}
	slowPass = std::chrono::steady_clock::now() - start > kSlowPass;
}

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr float kPreviewLightPitchDegrees = 30.0f;

// The map keeps the light: it is the preview's own content, like the default camera. A light
// that cannot be made is left out.
void AddPreviewLight( const VStrongRef<VWorldMap> &map ) {
	const VStrongRef<VDirectionalLightObj> light( map->CreateChildObjByClass( VDirectionalLightObj::ClassId() ) );
	if ( !light.IsValid() ) {
		return;
	}
	light->SetAmbientColor( VVector4nrf( 0.3f, 0.3f, 0.3f, 1.0f ) );
	light->SetDiffuseColor( VVector4nrf( 0.7f, 0.7f, 0.7f, 1.0f ) );
	light->SetSpecularColor( VVector4nrf( 0.4f, 0.4f, 0.4f, 1.0f ) );
	VQuaternionnrf rotation;
	rotation.FromEuler( VVector3nrf( kPreviewLightPitchDegrees * kDegreesToRadians, 0.0f, 0.0f ) );
	VMatrixT4nrf matrix;
	matrix.MultiplyInPlace( rotation.ToMatrix() );
	light->SetTransformMatrix( matrix );
}

} // namespace

VStrongRef<VWorldMap> VMapViewWnd::LoadPreviewMap( const VString &path ) {
	VStrongRef<VWorldMap> map;
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		world->LoadWorldMap( map, path, 0, VWorld::MapCompletion() );
	}
	if ( map.IsValid() ) {
		AddPreviewLight( map );
	}
	return map;
}

void VMapViewWnd::ReportPreviewMapFailure( const char *windowName ) {
	VMessageBox( wxString::Format( "Failed to create %s world map.", windowName ), "Message", kFailureBoxStyle, nullptr );
}

std::vector<VStrongRef<VEditorMod>> VMapViewWnd::ModsInOrder() {
	std::vector<VStrongRef<VEditorMod>> out;
	mods.ForEach( [&out]( const uint64_t &, VStrongRef<VEditorMod> &mod ) {
		if ( mod.IsValid() ) {
			out.push_back( mod );
		}
	} );
	return out;
}

void VMapViewWnd::OnClose( wxCloseEvent & ) {
	DetachMods();
}

void VMapViewWnd::OnCharHook( wxKeyEvent &event ) {
	if ( event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && activeMod.IsValid() && activeMod->HoldsPointer() ) {
		EndPointerTool();
		return;
	}
	event.Skip();
}

// The pane that chose the tool toggles it off, its tool bar and menus following.
void VMapViewWnd::EndPointerTool() {
	wxCommandEvent command( wxEVT_MENU, int( rememberedId ) );
	command.SetEventObject( this );
	ProcessWindowEvent( command );
}

// The capture took the press from the window under the pointer; that window gets the whole click
// now that the capture is gone (the real release went to the capture as well).
void VMapViewWnd::HandOnClick( const VMsgPoint &screen, int32_t button ) {
	const wxPoint point( screen.x, screen.y );
	wxWindow *target = wxFindWindowAtPoint( point );
	if ( target == nullptr || target == this || IsDescendant( target ) ) {
		return;
	}
	static const wxEventType kDown[] = { wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN };
	static const wxEventType kUp[] = { wxEVT_LEFT_UP, wxEVT_MIDDLE_UP, wxEVT_RIGHT_UP };
	if ( button < 0 || button > 2 ) {
		return;
	}
	const wxWeakRef<wxWindow> alive( target );
	for ( const wxEventType type : { kDown[button], kUp[button] } ) {
		if ( alive.get() == nullptr ) {
			return;
		}
		wxMouseEvent click( type );
		click.SetPosition( target->ScreenToClient( point ) );
		click.SetEventObject( target );
		click.SetId( target->GetId() );
		click.m_leftDown = type == wxEVT_LEFT_DOWN;
		click.m_middleDown = type == wxEVT_MIDDLE_DOWN;
		click.m_rightDown = type == wxEVT_RIGHT_DOWN;
		target->GetEventHandler()->ProcessEvent( click );
	}
}

} // namespace VGE
