#pragma once
// Texts with a chosen hash, to test what the engine does when hashes tie. For a fixed length
// the hash is affine in the bits of the units, so flipping a suitable subset of 80 bits (more
// unknowns than the 64 hash bits) reaches any hash; the subset is found by Gaussian
// elimination over GF(2).
#include <cstdint>
#include <vector>

#include "vcore/strings/vstring.h"

// A text of `length` (at least 5) units, starting from "A", "B", ... whose hash is `hash`;
// empty when no such text avoids a 0 unit.
inline VGE::VString MakeTextWithHash( uint64_t hash, uint32_t length ) {
	constexpr uint32_t kBits = 80;
	std::vector<char16_t> base( length );
	for ( uint32_t i = 0; i < length; ++i ) {
		base[i] = char16_t( u'A' + i % 26 );
	}
	const uint64_t baseHash = VGE::VString::CalcHash64( length, base.data() );
	struct Row {
		uint64_t effect;		 // change of the hash
		std::vector<bool> flips; // which bits make it
	};
	std::vector<Row> pivots( 64 ); // pivots[b]: a row whose highest set bit is b
	std::vector<bool> havePivot( 64, false );
	for ( uint32_t i = 0; i < kBits; ++i ) {
		std::vector<char16_t> flipped = base;
		flipped[i / 16] ^= char16_t( 1u << ( i % 16 ) );
		Row row{ VGE::VString::CalcHash64( length, flipped.data() ) ^ baseHash, std::vector<bool>( kBits, false ) };
		row.flips[i] = true;
		for ( int b = 63; b >= 0 && row.effect != 0; --b ) {
			if ( ( ( row.effect >> b ) & 1 ) == 0 ) {
				continue;
			}
			if ( !havePivot[b] ) {
				pivots[b] = row;
				havePivot[b] = true;
				break;
			}
			row.effect ^= pivots[b].effect;
			for ( uint32_t k = 0; k < kBits; ++k ) {
				row.flips[k] = row.flips[k] != pivots[b].flips[k];
			}
		}
	}
	uint64_t wanted = hash ^ baseHash;
	std::vector<bool> flips( kBits, false );
	for ( int b = 63; b >= 0; --b ) {
		if ( ( ( wanted >> b ) & 1 ) == 0 ) {
			continue;
		}
		if ( !havePivot[b] ) {
			return VGE::VString();
		}
		wanted ^= pivots[b].effect;
		for ( uint32_t k = 0; k < kBits; ++k ) {
			flips[k] = flips[k] != pivots[b].flips[k];
		}
	}
	std::vector<char16_t> text = base;
	for ( uint32_t k = 0; k < kBits; ++k ) {
		if ( flips[k] ) {
			text[k / 16] ^= char16_t( 1u << ( k % 16 ) );
		}
	}
	for ( char16_t u : text ) {
		if ( u == 0 ) {
			return VGE::VString();
		}
	}
	return VGE::VString().AssignRange( text.data(), 0, length );
}

// Another text of the same length and hash as `text`.
inline VGE::VString MakeHashCollision( const VGE::VString &text ) {
	VGE::VString other = MakeTextWithHash( text.GetHash(), text.GetLength() );
	if ( std::u16string( other.GetData(), other.GetLength() ) == std::u16string( text.GetData(), text.GetLength() ) ) {
		return VGE::VString();
	}
	return other;
}
