#include "editor/grids/vcustomproperties.h"

#include <cmath>
#include <string>
#include <utility>

#include <wx/combo.h>
#include <wx/textctrl.h>

#include "app/vmodalseam.h"
#include "app/vtypednumber.h"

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

namespace {

// The step a key takes through the rows: Tab to the rows that take text, Down through all.
// clang-format off
struct CellMove {
	int						direction;                // 1 the next row, -1 the one before
	bool					textRowsOnly;
};
// clang-format on

bool IsCellMove( const wxKeyEvent &event, CellMove &move ) {
	const int code = event.GetKeyCode();
	const int modifiers = event.GetModifiers();
	if ( code == WXK_TAB && ( modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT ) ) {
		move = { modifiers == wxMOD_SHIFT ? -1 : 1, true };
		return true;
	}
	if ( modifiers != wxMOD_NONE ) {
		return false;
	}
	if ( code == WXK_DOWN || code == WXK_NUMPAD_DOWN ) {
		move = { 1, false };
		return true;
	}
	if ( code == WXK_UP || code == WXK_NUMPAD_UP ) {
		move = { -1, false };
		return true;
	}
	return false;
}

// A row a typed value can go to: a text editor of its own, neither read-only nor disabled, and no
// group of rows (whose text would be parted among its children).
bool TakesText( const wxPGProperty &row ) {
	const wxPGEditor *editor = row.GetEditorClass();
	return !row.IsCategory() && row.IsEnabled() && !row.HasFlag( wxPG_PROP_READONLY ) && !row.HasFlag( wxPG_PROP_MISC_PARENT ) &&
		   ( editor == wxPGEditor_TextCtrl || editor == wxPGEditor_TextCtrlAndButton );
}

// The row shown last among the row and its shown parts, and their parts in turn.
wxPGProperty *LastShownPart( wxPGProperty *row ) {
	while ( row->GetChildCount() != 0 && row->IsExpanded() ) {
		wxPGProperty *last = nullptr;
		for ( unsigned i = row->GetChildCount(); i-- > 0 && last == nullptr; ) {
			if ( row->Item( i )->IsVisible() ) {
				last = row->Item( i );
			}
		}
		if ( last == nullptr ) {
			break;
		}
		row = last;
	}
	return row;
}

// The shown rows only: hidden rows and the parts of a collapsed value are passed. A step back
// from a row lands, in the toolkit, on the last part of the value before it but never on that
// part's own parts ("Stretch", not "Stretch Z"), so it goes down to the row shown last there.
wxPGProperty *RowAfter( wxPropertyGrid &grid, wxPGProperty *from, const CellMove &move ) {
	wxPGProperty *row = from;
	for ( wxPGProperty *before = from;
		  ( row = wxPropertyGridIterator::OneStep( grid.GetState(), wxPG_ITERATE_VISIBLE, before, move.direction ) ) != nullptr;
		  before = row ) {
		if ( move.direction < 0 && row != before->GetParent() ) {
			row = LastShownPart( row );
		}
		if ( move.textRowsOnly ? TakesText( *row ) : !row->IsCategory() ) {
			return row;
		}
	}
	return nullptr;
}

// The keyboard goes to the selected row's editor, its text selected whole; a row without one
// keeps it on the grid, where the next key still finds this hook.
void FocusCell( wxPropertyGrid &grid ) {
	if ( wxTextCtrl *text = grid.GetEditorTextCtrl() ) {
		text->SetFocus();
		text->SelectAll();
	} else if ( wxWindow *control = grid.GetEditorControl() ) {
		control->SetFocus();
	} else {
		grid.SetFocus();
	}
}

// False when the value was refused: its box has been shown, and the cell keeps the typed text.
bool CommitCell( wxPropertyGrid &grid, const std::function<void()> &committed ) {
	if ( !grid.IsEditorsValueModified() ) {
		return true;
	}
	if ( !grid.CommitChangesFromEditor() ) {
		return false;
	}
	committed();
	return true;
}

// The cell shows the value it took in the row's own form ("1e3" becomes "1000").
void ShowCommitted( wxPropertyGrid &grid ) {
	const wxPGProperty *row = grid.GetSelection();
	const wxTextCtrl *text = grid.GetEditorTextCtrl();
	if ( row != nullptr && text != nullptr && !grid.IsEditorsValueModified() &&
		 text->GetValue() != row->GetValueAsString( wxPG_EDITABLE_VALUE ) ) {
		grid.RefreshEditor();
	}
}

// The toolkit's own handling of Return (the text control's enter event) gives the focus to the
// grid, and nothing can give it back before the keys already queued behind Return have gone to
// the grid: a busy program handles a typist's keys in bursts. So the hook commits the text
// itself and never lets the key reach the control; the keys after it are handled only once the
// hook has returned, and find the cell's editor (a new one, when the grid built the row's editor
// anew for the committed value) with the focus and its whole text selected.
void KeepCellAfterReturn( wxPropertyGrid &grid, const std::function<void()> &committed ) {
	const wxTextCtrl *cell = grid.GetEditorTextCtrl();
	if ( !CommitCell( grid, committed ) ) {
		return;
	}
	ShowCommitted( grid );
	wxTextCtrl *open = grid.GetEditorTextCtrl();
	const wxWindow *focus = wxWindow::FindFocus();
	if ( open == nullptr || ( focus != cell && focus != open && focus != &grid ) ) {
		return;
	}
	FocusCell( grid );
}

// The row's drop-down list, when the row is a choice and its editor is shown.
wxComboCtrl *ChoiceOf( const wxPropertyGrid &grid ) {
	return dynamic_cast<wxComboCtrl *>( grid.GetEditorControl() );
}

// Return and F2 open a choice's list as they start a text row's edit.
bool OpensChoice( const wxKeyEvent &event ) {
	const int code = event.GetKeyCode();
	return event.GetModifiers() == wxMOD_NONE && ( code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_F2 );
}

// The keys a closed drop-down list of the toolkit would step its value with, besides Up and
// Down: a user walking the rows or typing ahead changes no choice unseen.
bool StepsClosedChoice( const wxKeyEvent &event ) {
	switch ( event.GetKeyCode() ) {
	case WXK_PAGEUP:
	case WXK_PAGEDOWN:
	case WXK_HOME:
	case WXK_END:
	case WXK_NUMPAD_PAGEUP:
	case WXK_NUMPAD_PAGEDOWN:
	case WXK_NUMPAD_HOME:
	case WXK_NUMPAD_END:
		return event.GetModifiers() == wxMOD_NONE;
	default:
		return ( event.GetModifiers() & ~wxMOD_SHIFT ) == 0 && event.GetUnicodeKey() >= ' ' && event.GetUnicodeKey() != WXK_DELETE;
	}
}

// The toolkit's Down and Up select a row without opening its editor, so the next value typed
// went nowhere. Here the value is committed and the next row opened before any later key is
// handled. On the grid itself (a label clicked), Tab opens the selected row as the toolkit does.
// False: the key leaves the grid (Tab past the last row that takes text, Shift+Tab before the
// first), once the value is committed, and goes on to whoever moves the keyboard on.
bool MoveToRow( VPropertyGrid &grid, const std::function<void()> &committed, const CellMove &move ) {
	if ( move.textRowsOnly && wxWindow::FindFocus() == &grid && grid.GetEditorControl() != nullptr ) {
		FocusCell( grid );
		return true;
	}
	if ( !CommitCell( grid, committed ) ) {
		return true;
	}
	wxPGProperty *from = grid.GetSelection();
	wxPGProperty *to = from != nullptr ? RowAfter( grid, from, move ) : nullptr;
	if ( to == nullptr && move.textRowsOnly ) {
		ShowCommitted( grid );
		return false;
	}
	if ( to != nullptr ) {
		grid.DropClosedEditors();
		grid.EnsureVisible( to );
	}
	if ( to == nullptr || !grid.SelectProperty( to, true ) ) {
		ShowCommitted( grid );
	}
	FocusCell( grid );
	return true;
}

} // namespace

void VPropertyGrid::DropClosedEditors() {
	if ( m_processedEvent == nullptr ) {
		DeletePendingObjects();
	}
}

bool VPropertyGrid::ShouldScrollToChildOnFocus( wxWindow * ) {
	return false;
}

void VHandleCellKeys( VPropertyGrid &grid, std::function<void()> committed ) {
	// The toolkit's grid selects a row clicked by its label, or a check box's row, without taking
	// the keyboard from where it was: Down then stepped through the pane the user had left.
	grid.Bind( wxEVT_LEFT_DOWN, [&grid]( wxMouseEvent &event ) {
		wxWindow *focus = wxWindow::FindFocus();
		if ( focus == nullptr || ( focus != &grid && !grid.IsDescendant( focus ) ) ) {
			grid.SetFocus();
		}
		event.Skip();
	} );
	grid.Bind( wxEVT_CHAR_HOOK, [&grid, committed = std::move( committed )]( wxKeyEvent &event ) {
		const int code = event.GetKeyCode();
		wxWindow *focus = wxWindow::FindFocus();
		const bool inGrid = focus != nullptr && ( focus == &grid || grid.IsDescendant( focus ) );
		wxComboCtrl *choice = inGrid && grid.GetSelection() != nullptr ? ChoiceOf( grid ) : nullptr;
		CellMove move{ 0, false };
		if ( choice != nullptr && choice->IsPopupShown() ) {
			event.Skip(); // the open list's own keys: Up and Down step it, Return takes, Escape puts back
		} else if ( ( code == WXK_RETURN || code == WXK_NUMPAD_ENTER ) && grid.GetEditorTextCtrl() != nullptr &&
					focus == grid.GetEditorTextCtrl() ) {
			KeepCellAfterReturn( grid, committed );
		} else if ( choice != nullptr && OpensChoice( event ) ) {
			choice->SetFocus();
			choice->Popup();
		} else if ( inGrid && grid.GetSelection() != nullptr && IsCellMove( event, move ) ) {
			event.Skip( !MoveToRow( grid, committed, move ) );
		} else if ( choice == nullptr || !StepsClosedChoice( event ) ) {
			event.Skip();
		}
	} );
}

// The label's text starts after the grid's margin and an indent per level of the row; the
// estimate of that indent errs wide, so a label that might be cut by a few pixels has its tip.
void VShowCutLabelsInTips( wxPropertyGrid &grid ) {
	grid.Bind( wxEVT_MOTION, [&grid]( wxMouseEvent &event ) {
		event.Skip();
		// The toolkit's hit test adds the scroll position itself: the pointer's place in the window
		// goes in as it is.
		const wxPropertyGridHitTestResult hit = grid.HitTest( event.GetPosition() );
		const wxPGProperty *row = hit.GetProperty();
		wxString tip;
		if ( row != nullptr && !row->IsCategory() && hit.GetColumn() == 0 ) {
			constexpr int kIndentSlack = 8;
			const int start = int( row->GetDepth() ) * ( grid.GetMarginWidth() + kIndentSlack );
			if ( grid.GetTextExtent( row->GetLabel() ).x + start > grid.GetSplitterPosition() ) {
				tip = row->GetLabel();
			}
		}
		if ( tip != grid.GetToolTipText() ) {
			if ( tip.empty() ) {
				grid.UnsetToolTip();
			} else {
				grid.SetToolTip( tip );
			}
		}
	} );
}

// A refusal is shown while the toolkit is inside its commit. The box takes the focus from the
// cell, and the toolkit's handling of that focus change would commit the refused text again,
// find a refusal already under way and rebuild the cell with the row's value, the typed text
// gone. The toolkit leaves focus changes alone while it handles an editor's own event, so the
// box is shown as one. Should the cell still have lost its typed mark, it gets it back: a later
// Return would otherwise take the refused text as unchanged.
void VShowRefusal( wxPropertyGrid &grid, const wxString &message ) {
	const bool handling = grid.HasInternalFlag( wxPG_FL_IN_HANDLECUSTOMEDITOREVENT );
	grid.SetInternalFlag( wxPG_FL_IN_HANDLECUSTOMEDITOREVENT );
	VMessageBox( message, "Property Error", wxOK | wxICON_ERROR, &grid );
	if ( !handling ) {
		grid.ClearInternalFlag( wxPG_FL_IN_HANDLECUSTOMEDITOREVENT );
	}
	const wxPGProperty *row = grid.GetSelection();
	wxTextCtrl *text = grid.GetEditorTextCtrl();
	if ( row == nullptr || text == nullptr || text->GetValue() == row->GetValueAsString( wxPG_EDITABLE_VALUE ) ) {
		return;
	}
	grid.EditorsValueWasModified();
	text->SetFocus();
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

wxVariant VRefusedText( const wxString &text ) {
	return wxVariant( text );
}

bool VIsRefusedText( const wxVariant &value ) {
	return value.IsType( wxPG_VARIANT_TYPE_STRING );
}

wxString VRowName( const wxPGProperty &row ) {
	const wxPGProperty *parent = row.GetParent();
	if ( parent != nullptr && !parent->IsRoot() && !parent->IsCategory() && parent->HasFlag( wxPG_PROP_AGGREGATE ) ) {
		return parent->GetLabel() + " " + row.GetLabel();
	}
	return row.GetLabel();
}

wxString VNumberRefusal( const wxPGProperty &row, const wxString &typed, const wxString &form ) {
	return VTypedNumberRefusal( typed, VRowName( row ), form );
}

wxString VCountForm( const wxVariant &low, const wxVariant &high ) {
	const auto bound = []( const wxVariant &value, uint64_t none ) {
		uint64_t number = none;
		return !value.IsNull() && VReadTypedCount( value.MakeString(), number ) ? number : none;
	};
	return high.IsNull() ? VCountFrom( bound( low, 0 ) ) : VCountRange( bound( low, 0 ), bound( high, UINT64_MAX ) );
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

// ---------------------------------------------------------------------------------------------

namespace {

wxString NumbersForm( unsigned count ) {
	static const char *const examples[] = { "1", "1; 0.5", "1; 0.5; -2", "1; 0.5; -2; 0" };
	return wxString::Format( "up to %u numbers separated by \";\", such as %s (a point, not a comma, before decimals)", count,
		examples[count >= 1 && count <= 4 ? count - 1 : 0] );
}

} // namespace

// The changed components as the toolkit's own reading of a composite text gives them (a list of
// the children's new values, by name), so that the rest of its commit is the toolkit's; the
// whole text is refused when any part is not a number.
bool wxVNumbersProperty::StringToValue( wxVariant &variant, const wxString &text, int argFlags ) const {
	const wxArrayString parts = wxSplit( text, ';', '\0' );
	wxVariantList none;
	wxVariant changed( none );
	bool refused = parts.empty() || parts.size() > GetChildCount();
	for ( size_t i = 0; i < parts.size() && !refused; ++i ) {
		double number = 0.0;
		refused = !VGE::VReadTypedFloat( parts[i], VGE::VNumberPlace::AmongOthers, number );
		const wxPGProperty *child = Item( unsigned( i ) );
		if ( !refused && !( child->GetValue().IsType( wxPG_VARIANT_TYPE_DOUBLE ) && child->GetValue().GetDouble() == number ) ) {
			changed.Append( wxVariant( number, child->GetBaseName() ) );
		}
	}
	if ( refused ) {
		if ( ( argFlags & wxPG_COMPOSITE_FRAGMENT ) != 0 ) {
			return false;
		}
		variant = VGE::VRefusedText( text );
		return true;
	}
	if ( changed.GetCount() == 0 ) {
		return false;
	}
	variant = changed;
	return true;
}

bool wxVNumbersProperty::ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const {
	if ( !VGE::VIsRefusedText( value ) ) {
		return wxPGProperty::ValidateValue( value, validationInfo );
	}
	validationInfo.SetFailureMessage( VGE::VNumberRefusal( *this, value.GetString(), NumbersForm( GetChildCount() ) ) );
	return false;
}
