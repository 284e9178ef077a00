#include "editor/grids/vcustomproperties.h"

#include <limits>
#include <utility>

#include <wx/textctrl.h>

// The payload classes, their reference functions and the wxAny conversions. Each conversion
// registers itself from a static object of this file, beside the value-type instance of its
// math type, so every program whose grids read a math value has them before its first grid.
WX_PG_IMPLEMENT_VARIANT_DATA( VVector2nrf )
WX_PG_IMPLEMENT_VARIANT_DATA( VVector3nrf )
WX_PG_IMPLEMENT_VARIANT_DATA( VVector4nrf )
WX_PG_IMPLEMENT_VARIANT_DATA( VQuaternionnrf )
WX_PG_IMPLEMENT_VARIANT_DATA( VMatrixT4nrf )

// The property classes the toolkit can make by name; the scalar classes report their bases.
wxIMPLEMENT_DYNAMIC_CLASS( wxVector2nrfProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVector3nrfProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVector4nrfProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxQuaternionnrfProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxRotationEAAProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxColorVector3nrfProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxColorVector4nrfProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVTransformMatrixT4Property, wxPGProperty );

namespace VGE {

namespace {

// The reference functions' own message, for a variant that a reader refuses.
bool WrongType( const wxVariant &variant, const wxString &expected ) {
	wxFAIL_MSG( wxString::Format( wxS( "Variant type should have been '%s'instead of '%s'" ), expected,
		variant.IsNull() ? wxString( wxS( "null" ) ) : variant.GetType() ) );
	return false;
}

// The payload's class tells the type without building the type name's string.
template <class Data, class T>
bool ReadPayload( const wxVariant &variant, const char *typeName, T &out ) {
	const Data *data = dynamic_cast<const Data *>( variant.GetData() );
	if ( data == nullptr ) {
		return WrongType( variant, typeName );
	}
	out = data->GetValue();
	return true;
}

} // namespace

bool VReadVariant( const wxVariant &variant, VVector2nrf &out ) {
	return ReadPayload<VVector2nrfVariantData>( variant, VVector2nrf_VariantType, out );
}

bool VReadVariant( const wxVariant &variant, VVector3nrf &out ) {
	return ReadPayload<VVector3nrfVariantData>( variant, VVector3nrf_VariantType, out );
}

bool VReadVariant( const wxVariant &variant, VVector4nrf &out ) {
	return ReadPayload<VVector4nrfVariantData>( variant, VVector4nrf_VariantType, out );
}

bool VReadVariant( const wxVariant &variant, VQuaternionnrf &out ) {
	return ReadPayload<VQuaternionnrfVariantData>( variant, VQuaternionnrf_VariantType, out );
}

bool VReadVariant( const wxVariant &variant, VMatrixT4nrf &out ) {
	return ReadPayload<VMatrixT4nrfVariantData>( variant, VMatrixT4nrf_VariantType, out );
}

bool VReadVariant( const wxVariant &variant, double &out ) {
	if ( variant.IsType( wxPG_VARIANT_TYPE_DOUBLE ) ) {
		out = variant.GetDouble();
		return true;
	}
	if ( variant.IsType( wxS( "long" ) ) ) {
		out = double( variant.GetLong() );
		return true;
	}
	return WrongType( variant, wxPG_VARIANT_TYPE_DOUBLE );
}

bool VReadVariant( const wxVariant &variant, long &out ) {
	if ( variant.IsType( wxS( "long" ) ) ) {
		out = variant.GetLong();
		return true;
	}
	return WrongType( variant, wxS( "long" ) );
}

bool VReadVariant( const wxVariant &variant, bool &out ) {
	if ( variant.IsType( wxS( "bool" ) ) ) {
		out = variant.GetBool();
		return true;
	}
	return WrongType( variant, wxS( "bool" ) );
}

// The unsigned property stores a count as "long" while it fits and as "ulonglong" beyond.
bool VReadVariant( const wxVariant &variant, uint64_t &out ) {
	if ( variant.IsType( wxS( "long" ) ) && variant.GetLong() >= 0 ) {
		out = uint64_t( variant.GetLong() );
		return true;
	}
	if ( variant.IsType( wxPG_VARIANT_TYPE_ULONGLONG ) ) {
		out = variant.GetULongLong().GetValue();
		return true;
	}
	return WrongType( variant, wxPG_VARIANT_TYPE_ULONGLONG );
}

void VForwardToParent( const wxPGProperty &property, wxVariant &value ) {
	wxPGProperty *parent = property.GetParent();
	if ( parent == nullptr || parent->IsRoot() || parent->IsCategory() ) {
		return;
	}
	wxVariant parentValue = parent->GetValue();
	parent->ChildChanged( parentValue, int( property.GetIndexInParent() ), value );
}

float VDegrees( float radians ) {
	return radians * 180.0f / 3.1415927f;
}

float VRadians( float degrees ) {
	return degrees * 3.1415927f / 180.0f;
}

// The toolkit opens a read-only text box on a read-only row, with a caret, that takes no key; a
// disabled row opens none and is drawn greyed.
void VMarkReadOnly( wxPGProperty &row ) {
	row.SetFlagRecursively( wxPG_PROP_READONLY, true );
	row.SetFlagRecursively( wxPG_PROP_DISABLED, true );
}

// Naming each class's information keeps this file, and with it the static registrations, in
// any program that calls it.
void VPaintSwatches( wxPGProperty &group ) {
	for ( unsigned i = 0; i < group.GetChildCount(); ++i ) {
		wxPGProperty *child = group.Item( i );
		if ( dynamic_cast<wxColorVector4nrfProperty *>( child ) != nullptr ||
			 dynamic_cast<wxColorVector3nrfProperty *>( child ) != nullptr ) {
			child->RefreshChildren();
		}
	}
}

// An attribute set on every row repaints the shown grid at once; frozen, it is painted once,
// later, however many rows it holds.
void VSetGridRowStyle( wxPropertyGrid &grid ) {
	grid.Freeze();
	grid.SetPropertyAttributeAll( wxPG_BOOL_USE_CHECKBOX, true );
	grid.SetPropertyAttributeAll( wxPG_FLOAT_PRECISION, kGridFloatDigits );
	grid.Thaw();
}

// The toolkit's own handling of Return (the text control's enter event) gives the focus to the
// grid, and nothing can give it back before the keys already queued behind Return have gone to
// the grid: a busy program handles a typist's keys in bursts. So the hook commits the text
// itself and never lets the key reach the control; the keys after it are handled only once the
// hook has returned, and find the cell's editor (a new one, when the grid built the row's editor
// anew for the committed value) with the focus and its whole text selected. A refused value
// (its message box has been shown) keeps the text the user typed.
void VKeepCellAfterReturn( wxPropertyGrid &grid, std::function<void()> committed ) {
	grid.Bind( wxEVT_CHAR_HOOK, [&grid, committed = std::move( committed )]( wxKeyEvent &event ) {
		const int code = event.GetKeyCode();
		const wxTextCtrl *cell = grid.GetEditorTextCtrl();
		if ( ( code != WXK_RETURN && code != WXK_NUMPAD_ENTER ) || cell == nullptr || wxWindow::FindFocus() != cell ) {
			event.Skip();
			return;
		}
		if ( grid.IsEditorsValueModified() ) {
			if ( !grid.CommitChangesFromEditor() ) {
				return;
			}
			committed();
		}
		wxTextCtrl *open = grid.GetEditorTextCtrl();
		const wxWindow *focus = wxWindow::FindFocus();
		if ( open == nullptr || ( focus != cell && focus != open && focus != &grid ) ) {
			return;
		}
		open->SetFocus();
		open->SelectAll();
	} );
}

bool VIsCellTextSelected( const wxPropertyGrid &grid ) {
	const wxTextCtrl *cell = grid.GetEditorTextCtrl();
	if ( cell == nullptr || wxWindow::FindFocus() != cell ) {
		return false;
	}
	long from = 0;
	long to = 0;
	cell->GetSelection( &from, &to );
	return from == 0 && to == cell->GetLastPosition();
}

bool VIsDataPath( const wxString &path ) {
	if ( !path.StartsWith( "/data/" ) || path.Contains( "\\" ) ) {
		return false;
	}
	for ( const wxString &part : wxSplit( path, '/', 0 ) ) {
		if ( part == ".." ) {
			return false;
		}
	}
	return true;
}

void VRegisterCustomProperties() {
	static const wxClassInfo *const classes[] = {
		wxCLASSINFO( wxVector2nrfProperty ),
		wxCLASSINFO( wxVector3nrfProperty ),
		wxCLASSINFO( wxVector4nrfProperty ),
		wxCLASSINFO( wxQuaternionnrfProperty ),
		wxCLASSINFO( wxRotationEAAProperty ),
		wxCLASSINFO( wxColorVector3nrfProperty ),
		wxCLASSINFO( wxColorVector4nrfProperty ),
		wxCLASSINFO( wxVTransformMatrixT4Property ),
	};
	for ( const wxClassInfo *info : classes ) {
		wxASSERT( info->IsDynamic() );
	}
}

} // namespace VGE
