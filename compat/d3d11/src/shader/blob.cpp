/*
 * Serialises a compiled shader, together with what is needed to compile it again, into one run of
 * bytes and reads it back with checks. WriteBlob appends the fields behind a header whose size and
 * checksum are still zero, and SealBlob fills those two in, so it has to run after the last change
 * to the bytes. ReadBlob verifies the header first and then walks the rest with a Reader, in the
 * same field order as WriteBlob; a change to one needs the same change in the other. NewBlob and
 * D3DCreateBlob put bytes into a COM blob object.
 */
#include "shader/blob.h"

#include <cstring>
#include <memory>
#include <new>

#include "d3dcompiler.h"

namespace d3dgl {
namespace {

// Four words: magic, version, size and checksum. The size field counts these bytes, the checksum
// does not cover them.
constexpr size_t kHeaderBytes = 16;
constexpr size_t kMaxStringBytes = kMaxSourceBytes;
constexpr uint32_t kMaxMacros = 4096;

uint32_t Fnv1a( const uint8_t *p, size_t n ) {
	uint32_t h = 2166136261u;
	for ( size_t i = 0; i < n; ++i ) {
		h ^= p[i];
		h *= 16777619u;
	}
	return h;
}

// Shifting gives little-endian bytes on any host: 0x42485356 is stored as 56 53 48 42, which reads
// "VSHB".
void PutU32( std::vector<uint8_t> &out, uint32_t v ) {
	for ( int i = 0; i < 4; ++i )
		out.push_back( static_cast<uint8_t>( v >> ( 8 * i ) ) );
}

void PutString( std::vector<uint8_t> &out, const std::string &s ) {
	PutU32( out, static_cast<uint32_t>( s.size() ) );
	out.insert( out.end(), s.begin(), s.end() );
	// Pads by the size of the whole blob, so it relies on `out` being word-aligned on entry.
	// "abcde" takes 4 bytes of length, 5 of text and 3 zeros.
	while ( out.size() % 4 )
		out.push_back( 0 );
}

class Reader {
public:
	// Every method keeps pos_ at or below n_, so n_ - pos_ cannot wrap. Lengths from the data are
	// compared with that difference, not added to pos_, which could overflow.
	Reader( const uint8_t *p, size_t n ) : p_( p ), n_( n ) {}
	bool U32( uint32_t &v ) {
		if ( n_ - pos_ < 4 )
			return false;
		v = static_cast<uint32_t>( p_[pos_] ) | static_cast<uint32_t>( p_[pos_ + 1] ) << 8 | static_cast<uint32_t>( p_[pos_ + 2] ) << 16 |
			static_cast<uint32_t>( p_[pos_ + 3] ) << 24;
		pos_ += 4;
		return true;
	}
	// On failure pos_ may already be past the length word, so the caller has to give up on the
	// blob.
	bool String( std::string &s ) {
		uint32_t len = 0;
		if ( !U32( len ) || len > kMaxStringBytes || len > n_ - pos_ )
			return false;
		const size_t padded = ( static_cast<size_t>( len ) + 3 ) & ~size_t{ 3 };
		// The padding must be present too: a length of 5 needs 8 bytes left, even at the very end.
		if ( padded > n_ - pos_ )
			return false;
		s.assign( reinterpret_cast<const char *>( p_ + pos_ ), len );
		pos_ += padded;
		return true;
	}
	size_t Left() const { return n_ - pos_; }
	void Skip( size_t bytes ) { pos_ += bytes < Left() ? bytes : Left(); }
	size_t Pos() const { return pos_; }

private:
	const uint8_t *p_;
	size_t n_;
	size_t pos_ = 0;
};

class MemoryBlob final : public ID3D10Blob {
public:
	MemoryBlob( std::unique_ptr<uint8_t[]> bytes, size_t size ) : bytes_( std::move( bytes ) ), size_( size ) {}
	LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes_.get(); }
	SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return size_; }

private:
	std::unique_ptr<uint8_t[]> bytes_;
	size_t size_;
};

} // namespace

std::vector<uint8_t> WriteBlob( const BlobContents &c, uint32_t version ) {
	std::vector<uint8_t> out;
	out.reserve( kHeaderBytes + c.source.size() + c.spirv.size() * 4 + 256 );
	PutU32( out, kBlobMagic );
	PutU32( out, version );
	PutU32( out, 0 ); // size, patched below
	PutU32( out, 0 ); // checksum, patched below
	PutU32( out, static_cast<uint32_t>( c.stage ) );
	PutU32( out, c.flags );
	PutString( out, c.profile );
	PutString( out, c.entryPoint );
	PutU32( out, static_cast<uint32_t>( c.macros.size() ) );
	for ( const auto &m : c.macros ) {
		PutString( out, m.first );
		PutString( out, m.second );
	}
	PutString( out, c.source );
	// A blob written for another version ends after the source, matching the early return in
	// ReadBlob.
	if ( version == kBlobFormatVersion ) {
		PutU32( out, static_cast<uint32_t>( c.spirv.size() ) );
		size_t at = out.size();
		out.resize( at + c.spirv.size() * 4 );
		if ( !c.spirv.empty() )
			std::memcpy( out.data() + at, c.spirv.data(), c.spirv.size() * 4 );
		for ( const auto *list : { &c.declaredInputs, &c.declaredOutputs } ) {
			PutU32( out, static_cast<uint32_t>( list->size() ) );
			for ( const SignatureElement &e : *list ) {
				PutString( out, e.semanticName );
				PutU32( out, e.semanticIndex );
				PutU32( out, e.systemValue );
				PutU32( out, ( e.builtin ? 1u : 0u ) | ( e.patchConstant ? 2u : 0u ) );
				PutU32( out, e.registerIndex );
				PutU32( out, e.mask );
				PutU32( out, e.componentType );
				PutU32( out, e.rows );
			}
		}
	}
	SealBlob( out );
	return out;
}

// Must be called again after any edit of a blob's bytes, or ReadBlob rejects it. Data shorter than
// a header is left as it is.
void SealBlob( std::vector<uint8_t> &blob ) {
	if ( blob.size() < kHeaderBytes )
		return;
	uint32_t size = static_cast<uint32_t>( blob.size() );
	uint32_t sum = Fnv1a( blob.data() + kHeaderBytes, blob.size() - kHeaderBytes );
	for ( int i = 0; i < 4; ++i ) {
		blob[8 + i] = static_cast<uint8_t>( size >> ( 8 * i ) );
		blob[12 + i] = static_cast<uint8_t>( sum >> ( 8 * i ) );
	}
}

// `out` is reset first but may be partly filled when this returns false, and `version` is set
// before the magic is checked, so use both only on success.
bool ReadBlob( const void *data, size_t size, BlobContents &out, uint32_t &version, std::string &error ) {
	out = BlobContents{};
	version = 0;
	if ( !data || size < kHeaderBytes ) {
		error = "compiled shader code is empty or truncated";
		return false;
	}
	const uint8_t *p = static_cast<const uint8_t *>( data );
	Reader header( p, kHeaderBytes );
	uint32_t magic = 0, total = 0, sum = 0;
	// The results can be ignored: the size check above guarantees the four words.
	header.U32( magic );
	header.U32( version );
	header.U32( total );
	header.U32( sum );
	if ( magic == kDxbcMagic ) {
		error = "DXBC shader code is not supported; compile the HLSL source with this layer";
		return false;
	}
	if ( magic != kBlobMagic ) {
		error = "not compiled shader code of this layer (unknown signature)";
		return false;
	}
	if ( total != size ) {
		error = "compiled shader code has a wrong size (truncated or padded)";
		return false;
	}
	if ( Fnv1a( p + kHeaderBytes, size - kHeaderBytes ) != sum ) {
		error = "compiled shader code is corrupt (checksum mismatch)";
		return false;
	}
	Reader r( p + kHeaderBytes, size - kHeaderBytes );
	uint32_t stage = 0, macroCount = 0;
	bool ok = r.U32( stage ) && r.U32( out.flags ) && r.String( out.profile ) && r.String( out.entryPoint ) && r.U32( macroCount );
	// The range check has to come before the cast to Stage below.
	if ( ok && ( stage >= kStageCount || macroCount > kMaxMacros ) )
		ok = false;
	for ( uint32_t i = 0; ok && i < macroCount; ++i ) {
		std::pair<std::string, std::string> m;
		ok = r.String( m.first ) && r.String( m.second );
		if ( ok )
			out.macros.push_back( std::move( m ) );
	}
	ok = ok && r.String( out.source );
	if ( !ok ) {
		error = "compiled shader code has a malformed header";
		return false;
	}
	out.stage = static_cast<Stage>( stage );
	// For another version, whatever follows the source is left unread and is not an error.
	if ( version != kBlobFormatVersion )
		return true;
	uint32_t words = 0;
	// Dividing what is left avoids overflow in words * 4: with 10 bytes left, at most 2 words are
	// accepted.
	if ( !r.U32( words ) || words > r.Left() / 4 ) {
		error = "compiled shader code has a malformed SPIR-V section";
		return false;
	}
	out.spirv.resize( words );
	// r.Pos() counts from the end of the header, hence the added kHeaderBytes.
	if ( words )
		std::memcpy( out.spirv.data(), p + kHeaderBytes + r.Pos(), words * 4u );
	r.Skip( words * size_t{ 4 } );
	for ( auto *list : { &out.declaredInputs, &out.declaredOutputs } ) {
		uint32_t count = 0;
		// Each element takes at least 32 bytes, which bounds the count by what is left.
		if ( !r.U32( count ) || count > r.Left() / 32 ) {
			error = "compiled shader code has a malformed signature section";
			return false;
		}
		for ( uint32_t i = 0; i < count; ++i ) {
			SignatureElement e;
			uint32_t flags = 0;
			if ( !r.String( e.semanticName ) || !r.U32( e.semanticIndex ) || !r.U32( e.systemValue ) || !r.U32( flags ) ||
				 !r.U32( e.registerIndex ) || !r.U32( e.mask ) || !r.U32( e.componentType ) || !r.U32( e.rows ) ) {
				error = "compiled shader code has a malformed signature section";
				return false;
			}
			if ( e.rows == 0 || e.rows > 64 ) {
				error = "compiled shader code has a malformed signature section";
				return false;
			}
			e.builtin = ( flags & 1u ) != 0;
			e.patchConstant = ( flags & 2u ) != 0;
			list->push_back( std::move( e ) );
		}
	}
	if ( r.Left() != 0 ) {
		error = "compiled shader code has trailing bytes";
		return false;
	}
	return true;
}

ID3DBlob *NewBlob( const void *data, size_t size ) {
	// Far beyond any shader or message; refusing it keeps an absurd request from being zeroed
	// page by page into an out-of-memory kill.
	if ( size > ( size_t{ 1 } << 30 ) )
		return nullptr;
	// A size of 0 still allocates one byte, so GetBufferPointer is not null while GetBufferSize
	// reports 0.
	std::unique_ptr<uint8_t[]> bytes( new ( std::nothrow ) uint8_t[size ? size : 1] );
	if ( !bytes )
		return nullptr;
	if ( data && size )
		std::memcpy( bytes.get(), data, size );
	else
		std::memset( bytes.get(), 0, size ? size : 1 );
	// If this allocation fails, the unique_ptr still frees the bytes and the caller gets null.
	return new ( std::nothrow ) MemoryBlob( std::move( bytes ), size );
}

} // namespace d3dgl

// *ppBlob is null after any failure past the argument check. A size above NewBlob's 1 GiB limit
// also comes back as E_OUTOFMEMORY.
HRESULT WINAPI D3DCreateBlob( SIZE_T Size, ID3DBlob **ppBlob ) {
	if ( !ppBlob )
		return E_INVALIDARG;
	*ppBlob = nullptr;
	ID3DBlob *blob = d3dgl::NewBlob( nullptr, Size );
	if ( !blob )
		return E_OUTOFMEMORY;
	*ppBlob = blob;
	return S_OK;
}
