#include "vcore/files/vfileread.h"

#include <utility>
#include <vector>

#include "compat/win32/win32_file.h"
#include "vcore/files/vffile.h"

namespace VGE {

namespace {

constexpr uint64_t kReadLimit = 0x10000000u;

// Whether a decoding kept every byte.
enum class Decoded {
	Whole,
	ZeroUnit,
	NotText
};

// opened tells a file that is not there, or not to be opened, from one that failed later.
VSharedArray<uint8_t> ReadBytes( const VString &path, uint64_t &size, bool &opened ) {
	VFFile file;
	opened = file.Open( path, VFileFlag::Read );
	if ( !opened )
		return VSharedArray<uint8_t>();
	size = file.GetSize();
	VSharedArray<uint8_t> bytes;
	if ( size != 0 && size + 2 < kReadLimit ) {
		bytes = VSharedArray<uint8_t>::Allocate( static_cast<uint32_t>( size + 2 ) );
		if ( !bytes.IsEmpty() ) {
			if ( file.Read( bytes.Get(), size ) != size ) {
				bytes = VSharedArray<uint8_t>();
			} else {
				bytes.Get()[size] = 0;
				bytes.Get()[size + 1] = 0;
			}
		}
	}
	file.Close();
	return bytes;
}

} // namespace

VSharedArray<uint8_t> ReadFileBytes( const VString &path, uint64_t &size ) {
	bool opened = false;
	return ReadBytes( path, size, opened );
}

namespace {

void PushCodePoint( std::vector<char16_t> &out, uint32_t c ) {
	if ( c >= 0x10000 && c <= 0x10FFFF ) {
		c -= 0x10000;
		out.push_back( static_cast<char16_t>( 0xD800 + ( c >> 10 ) ) );
		out.push_back( static_cast<char16_t>( 0xDC00 + ( c & 0x3FF ) ) );
	} else if ( c < 0x10000 ) {
		out.push_back( static_cast<char16_t>( c ) );
	} else {
		out.push_back( u'\xFFFD' );
	}
}

VString FromUnits( const std::vector<char16_t> &units ) {
	VString s;
	if ( !units.empty() )
		s.AssignRange( units.data(), 0, static_cast<uint32_t>( units.size() ) );
	return s;
}

// Units of unitSize bytes (2 or 4) in either byte order, up to the first zero unit.
VString DecodeWide( const uint8_t *p, uint64_t size, int unitSize, bool bigEndian, Decoded &how ) {
	std::vector<char16_t> out;
	how = size % unitSize == 0 ? Decoded::Whole : Decoded::NotText;
	for ( uint64_t i = 0; i + unitSize <= size; i += unitSize ) {
		uint32_t c = 0;
		for ( int k = 0; k < unitSize; ++k ) {
			const uint32_t byte = p[i + ( bigEndian ? k : unitSize - 1 - k )];
			c = ( c << 8 ) | byte;
		}
		if ( c == 0 ) {
			how = Decoded::ZeroUnit;
			break;
		}
		if ( unitSize == 4 ) {
			if ( c > 0x10FFFF )
				how = Decoded::NotText;
			PushCodePoint( out, c );
		} else {
			out.push_back( static_cast<char16_t>( c ) );
		}
	}
	return FromUnits( out );
}

// Strict UTF-8 up to the first zero byte; false on any malformed sequence. end receives where
// the decoding stopped.
bool DecodeUtf8Strict( const uint8_t *p, uint64_t size, std::vector<char16_t> &out, uint64_t &end ) {
	uint64_t i = 0;
	while ( i < size && p[i] != 0 ) {
		uint32_t c = p[i];
		int extra = c < 0x80 ? 0 : ( c & 0xE0 ) == 0xC0 ? 1 : ( c & 0xF0 ) == 0xE0 ? 2 : ( c & 0xF8 ) == 0xF0 ? 3 : -1;
		if ( extra < 0 || i + extra >= size )
			return false;
		c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
		for ( int k = 1; k <= extra; ++k ) {
			if ( ( p[i + k] & 0xC0 ) != 0x80 )
				return false;
			c = ( c << 6 ) | ( p[i + k] & 0x3F );
		}
		static const uint32_t kMin[4] = { 0, 0x80, 0x800, 0x10000 };
		if ( c < kMin[extra] || c > 0x10FFFF || ( c >= 0xD800 && c < 0xE000 ) )
			return false;
		PushCodePoint( out, c );
		i += extra + 1;
	}
	end = i;
	return true;
}

// Text without a mark: UTF-8 when it is valid UTF-8 (plain ASCII is), else one unit per byte.
VString DecodeEightBit( const uint8_t *p, uint64_t size, Decoded &how ) {
	std::vector<char16_t> out;
	uint64_t end = 0;
	if ( !DecodeUtf8Strict( p, size, out, end ) ) {
		out.clear();
		for ( end = 0; end < size && p[end] != 0; ++end )
			out.push_back( static_cast<char16_t>( p[end] ) );
	}
	how = end < size ? Decoded::ZeroUnit : Decoded::Whole;
	return FromUnits( out );
}

VString Decode( const uint8_t *p, uint64_t size, Decoded &how ) {
	how = Decoded::Whole;
	if ( !p || size == 0 )
		return VString();
	if ( size > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ) {
		std::vector<char16_t> out;
		uint64_t end = 0;
		if ( DecodeUtf8Strict( p + 3, size - 3, out, end ) ) {
			how = end < size - 3 ? Decoded::ZeroUnit : Decoded::Whole;
			return FromUnits( out );
		}
		// every byte is kept, but as other characters than the mark promises
		const VString text = DecodeEightBit( p + 3, size - 3, how );
		how = Decoded::NotText;
		return text;
	}
	if ( size > 3 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0 )
		return DecodeWide( p + 4, size - 4, 4, false, how );
	if ( size > 3 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF )
		return DecodeWide( p + 4, size - 4, 4, true, how );
	if ( size < 2 )
		return DecodeEightBit( p, size, how );
	if ( p[0] == 0xFE && p[1] == 0xFF )
		return DecodeWide( p + 2, size - 2, 2, true, how );
	if ( p[0] == 0xFF && p[1] == 0xFE )
		return DecodeWide( p + 2, size - 2, 2, false, how );
	return DecodeEightBit( p, size, how );
}

} // namespace

VString DecodeText( const uint8_t *p, uint64_t size ) {
	Decoded how = Decoded::Whole;
	return Decode( p, size, how );
}

VString ReadTextFile( const VString &path ) {
	uint64_t size = 0;
	VSharedArray<uint8_t> bytes = ReadFileBytes( path, size );
	if ( bytes.IsEmpty() )
		return VString();
	return DecodeText( bytes.Get(), size );
}

// A file that would not open is missing only when nothing at all stands at its path: a folder,
// a file without read access or a link that leads nowhere is there, and is not to be replaced.
VTextFileRead ReadWholeTextFile( const VString &path, VString &text ) {
	text.Clear();
	uint64_t size = 0;
	bool opened = false;
	const VSharedArray<uint8_t> bytes = ReadBytes( path, size, opened );
	if ( !opened ) {
		return GetFileAttributesW( path.GetData() ) == INVALID_FILE_ATTRIBUTES ? VTextFileRead::Missing : VTextFileRead::Unreadable;
	}
	if ( size == 0 ) {
		return VTextFileRead::Whole;
	}
	if ( bytes.IsEmpty() ) {
		return size + 2 >= kReadLimit ? VTextFileRead::TooLarge : VTextFileRead::Unreadable;
	}
	Decoded how = Decoded::Whole;
	VString decoded = Decode( bytes.Get(), size, how );
	if ( how == Decoded::ZeroUnit ) {
		return VTextFileRead::ZeroUnit;
	}
	if ( how == Decoded::NotText ) {
		return VTextFileRead::NotText;
	}
	text = std::move( decoded );
	return VTextFileRead::Whole;
}

const char *DescribeTextFileRead( VTextFileRead result ) {
	switch ( result ) {
	case VTextFileRead::Whole:
		return "read whole";
	case VTextFileRead::Missing:
		return "no such file";
	case VTextFileRead::Unreadable:
		return "the file could not be read";
	case VTextFileRead::TooLarge:
		return "the file is 256 MiB or larger";
	case VTextFileRead::ZeroUnit:
		return "the text holds a zero character";
	case VTextFileRead::NotText:
		return "the bytes are not text in the file's encoding";
	}
	return "";
}

} // namespace VGE
