/*
 * Turns typed text into a double or an unsigned 64-bit count, and words the message for text that
 * is refused. The text is trimmed and converted to UTF-8, a lone comma may become the point, the
 * form is checked by hand, and only then does std::from_chars convert it, which keeps the locale
 * out of the result. The float reader adds a range check to the number reader; the count reader
 * has its own path without comma handling.
 */
#include "app/vtypednumber.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace VGE {

namespace {

// The C form of a number and nothing else: the standard readers would also take "inf", "nan"
// and hexadecimal forms.
bool IsNumberForm( const std::string &text ) {
	size_t at = 0;
	const auto digits = [&text, &at] {
		const size_t start = at;
		while ( at < text.size() && text[at] >= '0' && text[at] <= '9' ) {
			++at;
		}
		return at - start;
	};
	if ( at < text.size() && ( text[at] == '+' || text[at] == '-' ) ) {
		++at;
	}
	// Digits on both sides of the point count together, so "5." and ".5" pass while "." and empty
	// text fail.
	size_t mantissa = digits();
	if ( at < text.size() && text[at] == '.' ) {
		++at;
		mantissa += digits();
	}
	if ( mantissa == 0 ) {
		return false;
	}
	if ( at < text.size() && ( text[at] == 'e' || text[at] == 'E' ) ) {
		++at;
		if ( at < text.size() && ( text[at] == '+' || text[at] == '-' ) ) {
			++at;
		}
		if ( digits() == 0 ) {
			return false;
		}
	}
	return at == text.size();
}

bool AreDigits( const std::string &text, size_t from, size_t to ) {
	for ( size_t at = from; at < to; ++at ) {
		if ( text[at] < '0' || text[at] > '9' ) {
			return false;
		}
	}
	return true;
}

// "1,000" or "-12,500": to many users a whole number with a thousands separator, to others a
// decimal. A lone 0 before the comma ("0,125") is no group of thousands.
bool ReadsAsThousands( const std::string &number, size_t comma ) {
	// For "-12,500" start is 1 and comma is 3: two digits before, three after, so it reads as
	// thousands.
	const size_t start = !number.empty() && ( number[0] == '+' || number[0] == '-' ) ? 1 : 0;
	const size_t before = comma - start;
	return before >= 1 && before <= 3 && number[start] != '0' && AreDigits( number, start, comma ) && number.size() - comma - 1 == 3 &&
		   AreDigits( number, comma + 1, number.size() );
}

std::string Trimmed( const wxString &text ) {
	wxString trimmed = text;
	trimmed.Trim( true ).Trim( false );
	return trimmed.utf8_string();
}

} // namespace

bool VReadTypedNumber( const wxString &text, VNumberPlace place, double &value ) {
	std::string number = Trimmed( text );
	const size_t comma = number.find( ',' );
	// With a second comma or a point, as in "1,234.5", the comma stays and IsNumberForm refuses
	// the text.
	if ( place == VNumberPlace::Alone && comma != std::string::npos && number.find( ',', comma + 1 ) == std::string::npos &&
		 number.find( '.' ) == std::string::npos ) {
		if ( ReadsAsThousands( number, comma ) ) {
			return false;
		}
		number[comma] = '.';
	}
	if ( !IsNumberForm( number ) ) {
		return false;
	}
	// std::from_chars takes a minus sign but no plus. number[0] exists because IsNumberForm
	// refuses empty text.
	const char *begin = number.data() + ( number[0] == '+' ? 1 : 0 );
	const char *end = number.data() + number.size();
	const auto [stop, error] = std::from_chars( begin, end, value );
	return error == std::errc() && stop == end && std::isfinite( value );
}

bool VReadTypedFloat( const wxString &text, VNumberPlace place, double &value ) {
	// A number such as 1e39 is already stored in value when this check refuses it, so callers must
	// go by the result.
	return VReadTypedNumber( text, place, value ) && std::fabs( value ) <= double( FLT_MAX );
}

bool VReadTypedCount( const wxString &text, uint64_t &value ) {
	const std::string count = Trimmed( text );
	const char *begin = count.data() + ( !count.empty() && count[0] == '+' ? 1 : 0 );
	const char *end = count.data() + count.size();
	// Refuses a bare "+", a second sign and any minus before the conversion.
	if ( begin == end || *begin < '0' || *begin > '9' ) {
		return false;
	}
	const auto [stop, error] = std::from_chars( begin, end, value );
	return error == std::errc() && stop == end;
}

wxString VTypedNumberRefusal( const wxString &typed, const wxString &name, const wxString &form ) {
	return wxString::Format( "\"%s\" is not a value of %s, which takes %s.", typed, name, form );
}

wxString VFloatForm() {
	return "one number, such as 0.5, -0,25 or 1e3";
}

wxString VCountRange( uint64_t low, uint64_t high ) {
	return wxString::Format(
		"a whole number from %llu to %llu", static_cast<unsigned long long>( low ), static_cast<unsigned long long>( high ) );
}

wxString VFloatRange( double low, double high ) {
	return wxString::Format( "a number from %.0f to %.0f", low, high );
}

wxString VCountFrom( uint64_t low ) {
	return wxString::Format( "a whole number of %llu or more", static_cast<unsigned long long>( low ) );
}

} // namespace VGE
