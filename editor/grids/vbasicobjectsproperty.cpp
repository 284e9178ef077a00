// The container part of the groups, the basic group (flags and name) and the frame that every
// group's edit runs through.
#include "editor/grids/vbasicobjectsproperty.h"
#include "editor/grids/vobjectgroupappliers.h"

namespace VGE {

wxIMPLEMENT_DYNAMIC_CLASS( wxVBasicObjectsProperty, wxPGProperty );

// ---------------------------------------------------------------------------------------------

wxVBasicObjContainer::wxVBasicObjContainer( const VObjectSelection &selection )
	: worldMap( selection.worldMap ), complexObj( selection.complexObj ), objects( selection.objects ) {
}

wxVBasicObjContainer::~wxVBasicObjContainer() {
	objects.Clear();
	complexObj = VWeakRef<VComplexObj>();
	worldMap = VWeakRef<VWorldMap>();
}

// The halves ran already: the lists only keep the step for undo and redo.
void wxVBasicObjContainer::RecordStep( const VStrongRef<VTaskPairList> &pairs, bool inComplexObj ) const {
	if ( !pairs.IsValid() || pairs->GetCount() == 0 ) {
		return;
	}
	if ( const VStrongRef<VWorldMap> map = worldMap.Lock(); map.IsValid() ) {
		map->AddObjectTask( pairs );
	}
	if ( !inComplexObj ) {
		return;
	}
	if ( const VStrongRef<VComplexObj> complex = complexObj.Lock(); complex.IsValid() ) {
		complex->AddObjectTask( pairs );
	}
}

// ---------------------------------------------------------------------------------------------

namespace {

// clang-format off
struct FlagRow {
	const char *			label;
	uint32_t				mask;
};
// clang-format on

constexpr FlagRow kBasicFlags[] = {
	{ wxVBasicObjectsProperty::OrthographicLabel, VBasicObj::Orthographic },
	{ wxVBasicObjectsProperty::DiscardPositionLabel, VBasicObj::DiscardParentPosition },
	{ wxVBasicObjectsProperty::DiscardRotationLabel, VBasicObj::DiscardParentRotation },
	{ wxVBasicObjectsProperty::DiscardScaleLabel, VBasicObj::DiscardParentScale },
};

bool HasBits( uint32_t flags, uint32_t mask ) {
	return ( flags & mask ) == mask;
}

} // namespace

wxVBasicObjectsProperty::wxVBasicObjectsProperty( const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxPGProperty( label, name ), wxVBasicObjContainer( selection ) {
	const VStrongRef<VBasicObj> first = First<VBasicObj>();
	if ( !first.IsValid() ) {
		return;
	}
	const uint32_t flags = first->GetFlags();
	for ( const FlagRow &row : kBasicFlags ) {
		AddChild( new wxVBoolProperty( row.label, wxPG_LABEL, HasBits( flags, row.mask ) ) );
	}
	VMarkReadOnly( *AddChild( new wxStringProperty( NameLabel, wxPG_LABEL, ToWxString( first->GetName() ) ) ) );
}

wxPGProperty *wxVBasicObjectsProperty::AddChild( wxPGProperty *child ) {
	return InsertChild( -1, child );
}

// Labels are ASCII: comparing code units spares a conversion of the label at every look-up.
// A refresh asks for the rows in their order, so the search starts after the last row found.
wxPGProperty *wxVBasicObjectsProperty::Child( const char *name ) const {
	const unsigned count = GetChildCount();
	for ( unsigned n = 0; n < count; ++n ) {
		const unsigned i = ( childHint + n ) % count;
		const wxString &base = Item( i )->GetBaseName();
		size_t at = 0;
		while ( name[at] != '\0' && at < base.length() && base[at] == wxUniChar( name[at] ) ) {
			++at;
		}
		if ( name[at] == '\0' && at == base.length() ) {
			childHint = i + 1;
			return Item( i );
		}
	}
	return nullptr;
}

void wxVBasicObjectsProperty::ShowValue( const char *name, const wxVariant &value ) {
	wxPGProperty *child = Child( name );
	// An unchanged value is left as it is: an animated object changes one row a frame.
	if ( child == nullptr || child->GetValue() == value ) {
		return;
	}
	const wxPropertyGrid *grid = GetGrid();
	VBasicObjectsProperties *objectGrid = dynamic_cast<VBasicObjectsProperties *>( GetGrid() );
	const bool userEditing = objectGrid != nullptr ? objectGrid->IsUserEditing() : grid != nullptr && grid->IsEditorsValueModified();
	const wxPGProperty *editing = userEditing ? grid->GetSelection() : nullptr;
	if ( editing != nullptr && ( editing == child || editing->IsSomeParent( child ) ) ) {
		if ( objectGrid != nullptr ) {
			objectGrid->RefreshLater();
		}
		return;
	}
	// Setting the value also shows it in the row's own children.
	child->SetValue( value, nullptr, wxPG_SETVAL_REFRESH_EDITOR );
}

void wxVBasicObjectsProperty::RefreshChildren() {
	const VStrongRef<VBasicObj> first = First<VBasicObj>();
	if ( GetChildCount() == 0 || !first.IsValid() ) {
		return;
	}
	const uint32_t flags = first->GetFlags();
	for ( const FlagRow &row : kBasicFlags ) {
		ShowValue( row.label, wxVariant( HasBits( flags, row.mask ) ) );
	}
	ShowValue( NameLabel, wxVariant( ToWxString( first->GetName() ) ) );
}

// The grid is told that an edit is being applied, so that a selection handed to it meanwhile
// waits until the commit is over.
wxVariant wxVBasicObjectsProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	if ( childIndex < 0 || unsigned( childIndex ) >= GetChildCount() || objects.GetCount() == 0 ) {
		return thisValue;
	}
	VBasicObjectsProperties *grid = dynamic_cast<VBasicObjectsProperties *>( GetGrid() );
	if ( grid != nullptr ) {
		grid->BeginApply();
	}
	const VStrongRef<VTaskPairList> pairs( new VTaskPairList() );
	ApplyChild( Item( unsigned( childIndex ) )->GetBaseName(), childValue, *pairs );
	if ( grid != nullptr ) {
		grid->RecordEdit( *this, pairs, RecordsInComplexObj() );
	} else {
		RecordStep( pairs, RecordsInComplexObj() );
	}
	wxVariant passed = thisValue;
	VForwardToParent( *this, passed );
	if ( grid != nullptr ) {
		grid->EndApply();
	}
	return thisValue;
}

bool wxVBasicObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	for ( const FlagRow &row : kBasicFlags ) {
		if ( name == row.label ) {
			bool on = false;
			if ( VReadVariant( value, on ) ) {
				ApplyBasicFlags( pairs, objects, row.mask, on );
			}
			return true;
		}
	}
	return name == NameLabel;
}

void wxVBasicObjectsProperty::ApplyBasicFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t mask, bool value ) {
	ObjectGroups::ApplyFlags<VBasicObj>( pairs, objects, &VBasicObj::GetFlags, &VBasicObj::SetFlags, &VBasicObj::ClearFlags, mask, value );
}

// ---------------------------------------------------------------------------------------------

// Inside a grid its own calls set the flags and lay it out again; they run only for a change,
// since hiding (or showing) the selected row closes its editor, typed text and all.
void ShowProperty( wxPGProperty *property, bool show ) {
	if ( property == nullptr ) {
		return;
	}
	wxPropertyGrid *grid = property->GetGrid();
	if ( grid == nullptr ) {
		property->ChangeFlag( wxPG_PROP_DISABLED, !show );
		property->ChangeFlag( wxPG_PROP_HIDDEN, !show );
		return;
	}
	if ( property->IsEnabled() != show ) {
		grid->EnableProperty( property, show );
	}
	if ( ( property->HasFlag( wxPG_PROP_HIDDEN ) != 0 ) == show ) {
		grid->HideProperty( property, !show, wxPG_RECURSE );
	}
}

} // namespace VGE
