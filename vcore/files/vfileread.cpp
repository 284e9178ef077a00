#include "vcore/files/vfileread.h"

#include <vector>

#include "vcore/files/vffile.h"

namespace VGE {

VSharedArray<uint8_t> ReadFileBytes( const VString &path, uint64_t &size ) {
	VFFile file;
	if ( !file.Open( path, VFileFlag::Read ) )
		return VSharedArray<uint8_t>();
	size = file.GetSize();
	VSharedArray<uint8_t> bytes;
	if ( size != 0 && size + 2 < 0x10000000u ) {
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
VString DecodeWide( const uint8_t *p, uint64_t size, int unitSize, bool bigEndian ) {
	std::vector<char16_t> out;
	for ( uint64_t i = 0; i + unitSize <= size; i += unitSize ) {
		uint32_t c = 0;
		for ( int k = 0; k < unitSize; ++k ) {
			const uint32_t byte = p[i + ( bigEndian ? k : unitSize - 1 - k )];
			c = ( c << 8 ) | byte;
		}
		if ( c == 0 )
			break;
		if ( unitSize == 4 )
			PushCodePoint( out, c );
		else
			out.push_back( static_cast<char16_t>( c ) );
	}
	return FromUnits( out );
}

// Strict UTF-8 up to the first zero byte; false on any malformed sequence.
bool DecodeUtf8Strict( const uint8_t *p, uint64_t size, std::vector<char16_t> &out ) {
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
	return true;
}

// Text without a mark: UTF-8 when it is valid UTF-8 (plain ASCII is), else one unit per byte.
VString DecodeEightBit( const uint8_t *p, uint64_t size ) {
	std::vector<char16_t> out;
	if ( DecodeUtf8Strict( p, size, out ) )
		return FromUnits( out );
	out.clear();
	for ( uint64_t i = 0; i < size && p[i] != 0; ++i )
		out.push_back( static_cast<char16_t>( p[i] ) );
	return FromUnits( out );
}

} // namespace

VString DecodeText( const uint8_t *p, uint64_t size ) {
	if ( !p || size == 0 )
		return VString();
	if ( size > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ) {
		std::vector<char16_t> out;
		if ( DecodeUtf8Strict( p + 3, size - 3, out ) )
			return FromUnits( out );
		return DecodeEightBit( p + 3, size - 3 );
	}
	if ( size > 3 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0 )
		return DecodeWide( p + 4, size - 4, 4, false );
	if ( size > 3 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF )
		return DecodeWide( p + 4, size - 4, 4, true );
	if ( size < 2 )
		return DecodeEightBit( p, size );
	if ( p[0] == 0xFE && p[1] == 0xFF )
		return DecodeWide( p + 2, size - 2, 2, true );
	if ( p[0] == 0xFF && p[1] == 0xFE )
		return DecodeWide( p + 2, size - 2, 2, false );
	return DecodeEightBit( p, size );
}

VString ReadTextFile( const VString &path ) {
	uint64_t size = 0;
	VSharedArray<uint8_t> bytes = ReadFileBytes( path, size );
	if ( bytes.IsEmpty() )
		return VString();
	return DecodeText( bytes.Get(), size );
}

} // namespace VGE
