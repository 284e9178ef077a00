#pragma once
// How the program reads a number a user typed, in a grid's cell or a dialog's field alike: one
// number in the C form (a sign, digits, a decimal point, an exponent) with nothing but blanks
// around it. A cell or field of one number alone also reads a single comma (with no point) as the
// decimal point; a number among others, separated by ';', never does, where a comma might as
// well part two numbers. A comma that stands where a thousands separator would ("1,000": one to
// three digits, not a lone 0, before it and exactly three after) is refused as ambiguous rather
// than read as 1. Nothing else that is not a number becomes one: the reader refuses it and the
// caller says so, naming the cell or field.
#include <cstdint>

#include <wx/string.h>

namespace VGE {

// clang-format off
enum class VNumberPlace { Alone, AmongOthers };
bool						VReadTypedNumber( const wxString &text, VNumberPlace place, double &value );
bool						VReadTypedFloat( const wxString &text, VNumberPlace place, double &value ); // within a float's range
bool						VReadTypedCount( const wxString &text, uint64_t &value );                   // digits only

// What a refusal says: the refused text, the cell or field as the user finds it, and the form it takes.
wxString					VTypedNumberRefusal( const wxString &typed, const wxString &name, const wxString &form );
wxString					VFloatForm();                          // "one number, such as ..."
wxString					VCountRange( uint64_t low, uint64_t high ); // "a whole number from low to high"
wxString					VFloatRange( double low, double high );     // "a number from low to high", whole bounds
wxString					VCountFrom( uint64_t low );            // "a whole number of low or more"
// clang-format on

} // namespace VGE
