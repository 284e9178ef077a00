#include "editor/vmapviewwnd.h"

#include <vector>

#include "app/vwxstring.h"
#include "vcore/vmutexlock.h"

namespace VGE {

VMapViewWnd::VMapViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VStrongRef<VWorldMap> map )
	: VContextWnd( parent, std::move( world ) ) {
	SetWorldMap( std::move( map ) );
	Bind( wxEVT_IDLE, &VMapViewWnd::OnIdle, this );
	Bind( wxEVT_CLOSE_WINDOW, &VMapViewWnd::OnClose, this );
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

// Every tool draws the view, the inactive ones too: one idle renders one frame per tool.
void VMapViewWnd::OnIdle( wxIdleEvent & ) {
	if ( plainMod.IsValid() ) {
		const VStrongRef<VEditorMod> plain = plainMod;
		plain->Update();
	}
	for ( const VStrongRef<VEditorMod> &mod : ModsInOrder() ) {
		mod->Update();
	}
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

} // namespace VGE
