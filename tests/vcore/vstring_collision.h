#pragma once
// Builds a text of the same length and the same hash as a given one but with other units.
// The hash is affine in the bits of the units (for a fixed length), so a non-zero change d
// with a zero effect exists among any 80 bits (more unknowns than the 64 hash bits); it is
// found by Gaussian elimination over GF(2).
#include <cstdint>
#include <vector>

#include "vcore/vstring.h"

inline VGE::VString MakeHashCollision( const VGE::VString &text ) {
	const uint32_t length = text.GetLength();
	const uint32_t bits = 80;                // within the first five units
	std::vector<char16_t> base( text.GetData(), text.GetData() + length );
	const uint64_t baseHash = VGE::VString::CalcHash64( length, base.data() );
	// column i: the change of the hash caused by flipping bit i
	std::vector<uint64_t> column( bits );
	for ( uint32_t i = 0; i < bits; ++i ) {
		std::vector<char16_t> flipped = base;
		flipped[i / 16] ^= char16_t( 1u << ( i % 16 ) );
		column[i] = VGE::VString::CalcHash64( length, flipped.data() ) ^ baseHash;
	}
	// eliminate: track which original bits make up each reduced column
	std::vector<std::vector<bool>> combo( bits, std::vector<bool>( bits, false ) );
	for ( uint32_t i = 0; i < bits; ++i ) {
		combo[i][i] = true;
	}
	std::vector<bool> used( bits, false );
	for ( int bit = 63; bit >= 0; --bit ) {
		int pivot = -1;
		for ( uint32_t i = 0; i < bits; ++i ) {
			if ( !used[i] && ( ( column[i] >> bit ) & 1 ) ) {
				pivot = static_cast<int>( i );
				break;
			}
		}
		if ( pivot < 0 ) {
			continue;
		}
		used[pivot] = true;
		for ( uint32_t i = 0; i < bits; ++i ) {
			if ( static_cast<int>( i ) != pivot && ( ( column[i] >> bit ) & 1 ) ) {
				column[i] ^= column[pivot];
				for ( uint32_t k = 0; k < bits; ++k ) {
					combo[i][k] = combo[i][k] != combo[pivot][k];
				}
			}
		}
	}
	for ( uint32_t i = 0; i < bits; ++i ) {
		if ( !used[i] && column[i] == 0 ) {
			std::vector<char16_t> changed = base;
			for ( uint32_t k = 0; k < bits; ++k ) {
				if ( combo[i][k] ) {
					changed[k / 16] ^= char16_t( 1u << ( k % 16 ) );
				}
			}
			bool hasZero = false;
			for ( char16_t u : changed ) {
				hasZero = hasZero || u == 0;
			}
			if ( !hasZero ) {
				return VGE::VString().AssignRange( changed.data(), 0, length );
			}
		}
	}
	return VGE::VString();
}
