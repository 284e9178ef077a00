#include "editor/material/vmaterialviewwnd.h"

#include "editor/shell/vsavefailure.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/scene/vevent_obj.h"

namespace VGE {

namespace {

bool ReportsChanges( const VStrongRef<VMaterialObjPack> &pack ) {
	return pack.IsValid() && !pack->IsUnmodified();
}

} // namespace

VMaterialViewWnd::VMaterialViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath )
	: VMaterialEditorViewWnd( parent, std::move( world ), std::move( previewMapPath ) ), VSpecialTracked<VMaterialViewWnd>( this ) {
	const VStrongRef<VRefObj> displayed = GetDisplayedObj();
	if ( !displayed.IsValid() ) {
		return;
	}
	const VSpecialTrackedRef<VMaterialViewWnd> self = VSpecialTracked<VMaterialViewWnd>::GetRef();
	VEventConnector::Connect(
		VStrongRef<VEventHandler>( displayed ), VRefObj::EventRebuild, VEventCallback( [self]( VStrongRef<VEventData> payload ) {
			if ( VMaterialViewWnd *view = self.GetIfAlive() ) {
				view->OnRefObjChanged( std::move( payload ) );
			}
		} ) );
}

VMaterialViewWnd::~VMaterialViewWnd() {
	if ( pack.IsValid() ) {
		pack->ClearHistory();
		pack.Release();
	}
	while ( openPacks.GetCount() != 0 ) {
		openPacks.GetFirst()->value->ClearHistory();
		openPacks.Erase( openPacks.GetFirst() );
	}
	entry.Release();
	material.Release();
	VEventConnector::DisconnectAll();
}

VStrongRef<VMaterialObjFile> VMaterialViewWnd::GetMaterialFile() const {
	if ( !material.IsValid() ) {
		return VStrongRef<VMaterialObjFile>();
	}
	return VStrongRef<VMaterialObjFile>( material->GetEntry() );
}

// The outgoing pack is remembered too: otherwise an edit of its material, made before another
// pack's material was opened, would leave no trace for the close prompt.
void VMaterialViewWnd::SetMaterial(
	VStrongRef<VMaterialObjPack> newPack, VStrongRef<VMaterialObjFile> newEntry, VStrongRef<VMaterialObj> newMaterial ) {
	if ( pack.GetCounts() != newPack.GetCounts() && ReportsChanges( pack ) ) {
		RememberPack( pack );
	}
	if ( ReportsChanges( newPack ) ) {
		RememberPack( newPack );
	}
	pack = std::move( newPack );
	entry = std::move( newEntry );
	material = std::move( newMaterial );
	ApplyMaterial( material );
}

void VMaterialViewWnd::RememberPack( VStrongRef<VMaterialObjPack> changed ) {
	if ( !changed.IsValid() ) {
		return;
	}
	if ( !openPacks.Find( changed ).node ) {
		openPacks.PushBack( std::move( changed ) );
	}
}

void VMaterialViewWnd::OnMaterialFileRemoved( VWeakRef<VMaterialObjFile> removed ) {
	if ( !entry.IsValid() || entry.GetCounts() != removed.GetCounts() ) {
		return;
	}
	material.Release();
	entry.Release();
	ApplyMaterial( material );
}

void VMaterialViewWnd::OnMaterialPackRemoved( const VString &path, const VWeakRef<VMaterialObjPack> &removed ) {
	for ( auto *node = openPacks.GetFirst(); node != nullptr; ) {
		auto *next = node->next;
		if ( IsRemovalOf( path, removed, node->value->GetPath(), node->value.GetCounts() ) ) {
			openPacks.Erase( node );
		}
		node = next;
	}
	if ( pack.IsValid() && material.IsValid() && IsRemovalOf( path, removed, pack->GetPath(), pack.GetCounts() ) ) {
		material.Release();
		ApplyMaterial( material );
	}
}

bool VMaterialViewWnd::IsSaved() {
	if ( ReportsChanges( pack ) ) {
		return false;
	}
	for ( const auto *node = openPacks.GetFirst(); node != nullptr; node = node->next ) {
		if ( ReportsChanges( node->value ) ) {
			return false;
		}
	}
	return true;
}

// Each pack that refuses is named: its edits stay counted as unsaved. The pack's save leaves out
// a material whose entry held parts its read passed over: the user is asked about it. A material
// that is only loaded (shown by a map, once previewed) is no change to write: the file may hold
// another program's bytes for it.
bool VMaterialViewWnd::SaveAll( bool showBox ) {
	bool saved = true;
	auto save = [&saved, showBox]( const VStrongRef<VMaterialObjPack> &held ) {
		if ( !MaySaveIntoPack( "material", VStrongRef<VATDataPack>( held ), {} ) ) {
			saved = false;
			return;
		}
		if ( !SaveEntriesWithUnreadParts( "material", VStrongRef<VATDataPack>( held ), showBox ) ) {
			saved = false;
		}
		const std::vector<VString> unsaved = UnsavedEntryNames( VStrongRef<VATDataPack>( held ) );
		if ( !held->SaveChanged() ) {
			ReportSaveFailure( PackSaveFailure( "material", unsaved, VStrongRef<VATDataPack>( held ) ), showBox );
			saved = false;
		}
	};
	if ( pack.IsValid() ) {
		save( pack );
	}
	for ( const auto *node = openPacks.GetFirst(); node != nullptr; node = node->next ) {
		if ( node->value.GetCounts() != pack.GetCounts() ) {
			save( node->value );
		}
	}
	return saved;
}

// Until a material is shown the model keeps its own, so that the page opens on a visible model:
// a part without a material is not drawn.
void VMaterialViewWnd::SetDisplayedComplexObj( VStrongRef<VComplexObj> complexObj ) {
	VMaterialEditorViewWnd::SetDisplayedComplexObj( std::move( complexObj ) );
	if ( material.IsValid() ) {
		ApplyMaterial( material );
	}
}

void VMaterialViewWnd::ApplyMaterial( const VStrongRef<VMaterialObj> &shown ) {
	const VStrongRef<VRefObj> displayed = GetDisplayedObj();
	if ( !displayed.IsValid() ) {
		return;
	}
	displayed->ForEachInTree( [&shown]( const VStrongRef<VBasicObj> &object ) { ApplyMaterialToVisibleObj( object, shown ); } );
}

// A rebuild of the reference object (its model changed or was reloaded) makes new parts, which
// carry the model's own material until the shown one is set on them again.
void VMaterialViewWnd::OnRefObjChanged( VStrongRef<VEventData> payload ) {
	const VStrongRef<VEvent_Obj<VRefObj>> event( payload );
	if ( !event.IsValid() ) {
		return;
	}
	const VStrongRef<VRefObj> object = event->object.Lock();
	const VStrongRef<VRefObj> displayed = GetDisplayedObj();
	if ( material.IsValid() && object.IsValid() && displayed.IsValid() && object->GetComplexObjName() == displayed->GetComplexObjName() ) {
		ApplyMaterial( material );
	}
}

} // namespace VGE
