// The camera group: projection, viewer vectors and post-effect switches with their parameters.
#include <span>

#include "editor/grids/vcameraobjectsproperty.h"
#include "editor/grids/vobjectgroupappliers.h"
#include "engine/scene/vcameraobj.h"

namespace VGE {

// Builds an editor group of rows, mostly from static tables that pair a label with a camera flag
// or with a getter and setter, so that creating, refreshing and applying share one description.
// The constructor creates the rows from the first camera of the selection, RefreshChildren writes
// that camera's present values back into them, and ApplyChild sends an edited value to the objects
// while collecting undo and redo steps. The DOF and HDR parameter rows are shown only while their
// flag is set. The field of view has no table row, because it is converted between radians and
// degrees.
wxIMPLEMENT_DYNAMIC_CLASS( wxVCameraObjectsProperty, wxVBasicObjectsProperty );

namespace {

using C = wxVCameraObjectsProperty;
using ObjectGroups::Hold;

constexpr double kPi = 3.141592653589793;

// clang-format off
struct FlagRow {
	// Both the caption and the key: wxPG_LABEL makes a property's name equal to its label, and
	// ShowValue, Child and ApplyChild go by that name, so a label must be unique within the group.
	const char *			label;
	uint32_t				bit;
};
// clang-format on

constexpr FlagRow kLeadingFlags[] = { { C::ExtendedMoveLabel, VCameraObj::FreeUp }, { C::OrthoViewLabel, VCameraObj::OrthoView } };

// clang-format off
struct FloatRow {
	const char *			label;
	float					( VCameraObj::*get )();
	void					( VCameraObj::*set )( float );
};
// clang-format on

constexpr FloatRow kDistances[] = {
	{ C::NearLabel, &VCameraObj::GetNearDistance, &VCameraObj::SetNearDistance },
	{ C::FarLabel, &VCameraObj::GetFarDistance, &VCameraObj::SetFarDistance },
};

constexpr FloatRow kDOFRows[] = {
	{ C::DOFDistanceLabel, &VCameraObj::GetDOFDistance, &VCameraObj::SetDOFDistance },
	{ C::DOFFalloffLabel, &VCameraObj::GetDOFFalloff, &VCameraObj::SetDOFFalloff },
};

// A row added here also needs its label in HDRLabels: RefreshChildren shows and hides the rows by
// this table, ApplyChild by that list.
constexpr FloatRow kHDRRows[] = {
	{ C::HDRThresholdLabel, &VCameraObj::GetHDRBrightThreshold, &VCameraObj::SetHDRBrightThreshold },
	{ C::HDROffsetLabel, &VCameraObj::GetHDRBrightOffset, &VCameraObj::SetHDRBrightOffset },
	{ C::HDRMiddleGrayLabel, &VCameraObj::GetHDRMiddleGray, &VCameraObj::SetHDRMiddleGray },
	{ C::HDRLumWhiteLabel, &VCameraObj::GetHDRLumWhite, &VCameraObj::SetHDRLumWhite },
	{ C::HDRBloomLabel, &VCameraObj::GetHDRBloomScale, &VCameraObj::SetHDRBloomScale },
};

// clang-format off
struct VectorRow {
	const char *			label;
	VVector3nrf				( VCameraObj::*get )();
	void					( VCameraObj::*set )( const VVector3nrf & );
};
// clang-format on

constexpr VectorRow kVectors[] = {
	{ C::EyeLabel, &VCameraObj::GetEyePosition, &VCameraObj::SetEyePosition },
	{ C::DirectionLabel, &VCameraObj::GetDirection, &VCameraObj::SetDirection },
	{ C::UpLabel, &VCameraObj::GetUpDirection, &VCameraObj::SetUpDirection },
};

// clang-format off
constexpr FlagRow kEffectFlags[] = { { C::DeferredLabel, VCameraObj::Deferred }, { C::SSAOLabel, VCameraObj::SSAO },
									 { C::DOFLabel, VCameraObj::DOF }, { C::HDRLabel, VCameraObj::HDR } };
// clang-format on

float ShownFov( float radians ) {
	// The product is formed in double and rounded to float last, which hides the error of the
	// stored float: 1.5707964 gives about 90.0000025 in double and exactly 90 as a float.
	return float( double( radians ) * 180.0 / kPi );
}

bool HasBits( uint32_t flags, uint32_t bits ) {
	// The whole mask must be present: flags 1 with bits 3 gives false, flags 7 with bits 3 gives
	// true.
	return ( flags & bits ) == bits;
}

// The undo half of a flag change: the flags back, then the up direction the camera had, which
// the flag setters replace.
void RestoreCameraFlags( VStrongRef<VCameraObj> camera, uint32_t bits, bool set, VVector3nrf up ) {
	if ( set ) {
		camera->SetCameraFlags( bits );
	} else {
		camera->ClearCameraFlags( bits );
	}
	camera->SetUpDirection( up );
}

} // namespace

wxVCameraObjectsProperty::wxVCameraObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVBasicObjectsProperty( label, wxPG_LABEL, selection ) {
	const VStrongRef<VCameraObj> first = First<VCameraObj>();
	// Without a valid camera this constructor adds no rows, and RefreshChildren makes the same
	// test before it reads one.
	if ( !first.IsValid() ) {
		return;
	}
	const uint32_t flags = first->GetCameraFlags();
	for ( const FlagRow &row : kLeadingFlags ) {
		AddChild( new wxVBoolProperty( row.label, wxPG_LABEL, HasBits( flags, row.bit ) ) );
	}
	AddChild( new wxVFloatProperty( FovLabel, wxPG_LABEL, double( ShownFov( first->GetFov() ) ) ) );
	for ( const FloatRow &row : kDistances ) {
		AddChild( new wxVFloatProperty( row.label, wxPG_LABEL, double( ( first.Get()->*row.get )() ) ) );
	}
	for ( const VectorRow &row : kVectors ) {
		AddChild( new wxVector3nrfProperty( row.label, wxPG_LABEL, ( first.Get()->*row.get )() ) );
	}
	for ( const FlagRow &row : kEffectFlags ) {
		AddChild( new wxVBoolProperty( row.label, wxPG_LABEL, HasBits( flags, row.bit ) ) );
		const bool dof = row.bit == VCameraObj::DOF;
		if ( dof || row.bit == VCameraObj::HDR ) {
			// The two tables differ in length, so both become spans to give the conditional a
			// single type. The parameters are added straight after their switch, which places them
			// beneath it.
			for ( const FloatRow &parameter : dof ? std::span<const FloatRow>( kDOFRows ) : std::span<const FloatRow>( kHDRRows ) ) {
				// The row is created even while the flag is off, only hidden, so that switching
				// the effect on later has a row to show.
				ShowProperty( AddChild( new wxVFloatProperty( parameter.label, wxPG_LABEL, double( ( first.Get()->*parameter.get )() ) ) ),
					HasBits( flags, row.bit ) );
			}
		}
	}
}

void wxVCameraObjectsProperty::RefreshChildren() {
	wxVBasicObjectsProperty::RefreshChildren();
	const VStrongRef<VCameraObj> first = First<VCameraObj>();
	if ( GetChildCount() == 0 || !first.IsValid() ) {
		return;
	}
	const uint32_t flags = first->GetCameraFlags();
	for ( const FlagRow &row : kLeadingFlags ) {
		ShowValue( row.label, wxVariant( HasBits( flags, row.bit ) ) );
	}
	ShowValue( FovLabel, wxVariant( double( ShownFov( first->GetFov() ) ) ) );
	for ( const FloatRow &row : kDistances ) {
		ShowValue( row.label, wxVariant( double( ( first.Get()->*row.get )() ) ) );
	}
	for ( const VectorRow &row : kVectors ) {
		// The vector is a custom payload, for which wxVariant has no constructor of its own;
		// WXVARIANT wraps it.
		ShowValue( row.label, WXVARIANT( ( first.Get()->*row.get )() ) );
	}
	for ( const FlagRow &row : kEffectFlags ) {
		ShowValue( row.label, wxVariant( HasBits( flags, row.bit ) ) );
	}
	for ( const FloatRow &row : kDOFRows ) {
		ShowValue( row.label, wxVariant( double( ( first.Get()->*row.get )() ) ) );
		// Visibility is set again on each refresh, so a flag changed by other means than
		// ApplyChild still shows or hides its parameters.
		ShowProperty( Child( row.label ), HasBits( flags, VCameraObj::DOF ) );
	}
	for ( const FloatRow &row : kHDRRows ) {
		ShowValue( row.label, wxVariant( double( ( first.Get()->*row.get )() ) ) );
		ShowProperty( Child( row.label ), HasBits( flags, VCameraObj::HDR ) );
	}
}

bool wxVCameraObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	// The base class gets the name first; one that it takes is not looked up in the tables below.
	if ( wxVBasicObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	for ( const auto &rows : { std::span<const FlagRow>( kLeadingFlags ), std::span<const FlagRow>( kEffectFlags ) } ) {
		for ( const FlagRow &row : rows ) {
			if ( name != row.label ) {
				continue;
			}
			bool on = false;
			if ( VReadVariant( value, on ) ) {
				ApplyCameraFlags( pairs, objects, row.bit, on );
				const bool dof = row.bit == VCameraObj::DOF;
				if ( dof || row.bit == VCameraObj::HDR ) {
					for ( const char *label :
						dof ? std::span<const char *const>( DOFLabels ) : std::span<const char *const>( HDRLabels ) ) {
						// The parameter rows follow the switch at once, without waiting for
						// RefreshChildren.
						ShowProperty( Child( label ), on );
					}
				}
			}
			// True means that the name belongs to this group, even when the value could not be
			// read and nothing was applied.
			return true;
		}
	}
	if ( name == FovLabel ) {
		double degrees = 0.0;
		if ( VReadVariant( value, degrees ) ) {
			// The inverse of ShownFov: 90 typed reaches SetFov as about 1.5707964.
			ObjectGroups::ApplyValue<VCameraObj>(
				pairs, objects, Hold::Strong, &VCameraObj::GetFov, &VCameraObj::SetFov, float( degrees * kPi / 180.0 ) );
		}
		return true;
	}
	for ( const auto &rows :
		{ std::span<const FloatRow>( kDistances ), std::span<const FloatRow>( kDOFRows ), std::span<const FloatRow>( kHDRRows ) } ) {
		for ( const FloatRow &row : rows ) {
			if ( name != row.label ) {
				continue;
			}
			float typed = 0.0f;
			if ( ObjectGroups::ReadFloat( value, typed ) ) {
				ObjectGroups::ApplyValue<VCameraObj>( pairs, objects, Hold::Strong, row.get, row.set, typed );
			}
			return true;
		}
	}
	for ( const VectorRow &row : kVectors ) {
		if ( name == row.label ) {
			VVector3nrf vector;
			if ( VReadVariant( value, vector ) ) {
				ObjectGroups::ApplyValue<VCameraObj>( pairs, objects, Hold::Strong, row.get, row.set, vector );
			}
			return true;
		}
	}
	return false;
}

void wxVCameraObjectsProperty::ApplyCameraFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t bits, bool value ) {
	for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VCameraObj> camera( node->value );
		// A camera already in the wanted state gets no step, so an undo leaves it alone: with two
		// cameras, one of which has SSAO on, switching SSAO on adds one pair.
		if ( !camera.IsValid() || HasBits( camera->GetCameraFlags(), bits ) == value ) {
			continue;
		}
		// The up direction has to be read before redo runs, while it is still the camera's own.
		// The opposite of value goes in: switching a flag on binds false, so RestoreCameraFlags
		// clears it.
		VDelegate<> undo = VBindFunction( &RestoreCameraFlags, camera, bits, !value, camera->GetUpDirection() );
		VDelegate<> redo = VBindStrong( value ? &VCameraObj::SetCameraFlags : &VCameraObj::ClearCameraFlags, camera, bits );
		// Running the redo itself makes the change, so the first application and a later redo take
		// the same path.
		redo();
		pairs.PushBack( undo, redo );
	}
}

} // namespace VGE
