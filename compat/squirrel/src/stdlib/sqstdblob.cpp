#include "sqstdblob.h"

#include "sqstdinternal.h"
#include "sqstdstream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace sqstd {

namespace {

// Larger requests are refused rather than attempted: a script must not exhaust the host.
constexpr SQInteger kMaxBlobSize = SQInteger( 1 ) << 30;

// The bytes are charged to the memory account of the machine that made the blob, so a script
// that fills memory with blobs meets the machine's limit as it would with strings.
class Blob final : public Stream {
public:
	explicit Blob( SQUserPointer account ) : account_( account ) {}
	Blob( const Blob & ) = delete;
	Blob &operator=( const Blob & ) = delete;
	~Blob() override { sq_chargememory( account_, -SQInteger( bytes_.size() ) ); }

	// A copy with bytes of its own, or null when they cannot be had (why says what failed).
	Blob *Copy( const SQChar **why ) const {
		Blob *copy = new Blob( account_ );
		if ( !copy->Reserve( SQInteger( bytes_.size() ), why ) ) {
			delete copy;
			return nullptr;
		}
		if ( !bytes_.empty() )
			std::memcpy( copy->bytes_.data(), bytes_.data(), bytes_.size() );
		copy->size_ = size_;
		copy->pos_ = pos_;
		return copy;
	}

	// Changes the allocation. Shrinking also cuts the length and the position; growing leaves
	// the length alone (writes extend it), as scripts written for Squirrel expect. On failure
	// why is the error's text when the machine refused the memory.
	bool Reserve( SQInteger size, const SQChar **why = nullptr ) {
		if ( size < 0 || size > kMaxBlobSize )
			return false;
		const SQInteger old = SQInteger( bytes_.size() );
		if ( size > old ) {
			if ( const SQChar *refused = sq_chargememory( account_, size - old ) ) {
				if ( why )
					*why = refused;
				return false;
			}
		}
		try {
			// exactly the size asked: the account and the allocation stay the same
			std::vector<uint8_t> bytes( static_cast<size_t>( size ) );
			const SQInteger kept = size < old ? size : old;
			if ( kept > 0 )
				std::memcpy( bytes.data(), bytes_.data(), size_t( kept ) );
			bytes_.swap( bytes );
		} catch ( const std::bad_alloc & ) {
			if ( size > old )
				sq_chargememory( account_, old - size );
			return false;
		}
		if ( size < old )
			sq_chargememory( account_, size - old );
		if ( size_ > size )
			size_ = size;
		if ( pos_ > size )
			pos_ = size;
		return true;
	}
	bool SetLength( SQInteger size, const SQChar **why = nullptr ) {
		if ( !Reserve( size, why ) )
			return false;
		size_ = size;
		return true;
	}
	uint8_t *Data() { return bytes_.data(); }
	SQInteger Size() const { return size_; }

	SQInteger Read( void *buffer, SQInteger n ) override {
		if ( n > size_ - pos_ )
			n = size_ - pos_;
		if ( n <= 0 )
			return 0;
		std::memcpy( buffer, bytes_.data() + pos_, size_t( n ) );
		pos_ += n;
		return n;
	}
	SQInteger Write( const void *buffer, SQInteger n ) override {
		if ( n <= 0 )
			return 0;
		// A blob written into itself: growing would free the source, so copy it first.
		uintptr_t src = reinterpret_cast<uintptr_t>( buffer );
		uintptr_t own = reinterpret_cast<uintptr_t>( bytes_.data() );
		if ( src >= own && src < own + bytes_.size() ) {
			std::vector<uint8_t> copy( static_cast<const uint8_t *>( buffer ), static_cast<const uint8_t *>( buffer ) + n );
			return Write( copy.data(), n );
		}
		if ( pos_ + n > SQInteger( bytes_.size() ) ) {
			SQInteger grown = SQInteger( bytes_.size() ) * 2;
			if ( grown < pos_ + n )
				grown = pos_ + n;
			if ( grown > kMaxBlobSize )
				grown = pos_ + n;
			if ( !Reserve( grown ) )
				return 0;
		}
		std::memcpy( bytes_.data() + pos_, buffer, size_t( n ) );
		pos_ += n;
		if ( pos_ > size_ )
			size_ = pos_;
		return n;
	}
	bool Flush() override { return true; }
	SQInteger Tell() override { return pos_; }
	SQInteger Len() override { return size_; }
	bool Seek( SQInteger offset, int whence ) override {
		SQInteger base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : size_;
		if ( offset < -base || offset > size_ - base ) // compared so that nothing can overflow
			return false;
		pos_ = base + offset;
		return true;
	}
	bool IsValid() override { return true; }
	bool EOS() override { return pos_ >= size_; }

private:
	SQUserPointer account_;
	std::vector<uint8_t> bytes_;
	SQInteger size_ = 0;
	SQInteger pos_ = 0;
};

Blob *GetBlob( HSQUIRRELVM v, SQInteger idx ) {
	return static_cast<Blob *>( GetStream( v, idx, Tag( kBlobTag ) ) );
}

SQInteger BlobConstructor( HSQUIRRELVM v ) {
	SQInteger size = 0;
	if ( sq_gettop( v ) > 1 )
		sq_getinteger( v, 2, &size );
	if ( size < 0 )
		return sq_throwerror( v, u"cannot create blob with negative size" );
	Blob *b = new Blob( sq_getmemoryaccount( v ) );
	const SQChar *why = nullptr;
	if ( !b->SetLength( size, &why ) ) {
		delete b;
		return sq_throwerror( v, why ? why : u"cannot create blob: size too large" );
	}
	return AttachStream( v, 1, Tag( kBlobTag ), b ) ? 0 : SQ_ERROR;
}

SQInteger BlobResize( HSQUIRRELVM v ) {
	Blob *b = GetBlob( v, 1 );
	if ( !b )
		return SQ_ERROR;
	SQInteger size = 0;
	sq_getinteger( v, 2, &size );
	const SQChar *why = nullptr;
	if ( size < 0 || !b->Reserve( size, &why ) )
		return sq_throwerror( v, why ? why : u"resize failed" );
	return 0;
}

template <class T>
T ByteSwap( T x ) {
	T y;
	const uint8_t *s = reinterpret_cast<const uint8_t *>( &x );
	uint8_t *d = reinterpret_cast<uint8_t *>( &y );
	for ( size_t i = 0; i < sizeof( T ); ++i )
		d[i] = s[sizeof( T ) - 1 - i];
	return y;
}

template <class T>
SQInteger SwapContent( HSQUIRRELVM v ) {
	Blob *b = GetBlob( v, 1 );
	if ( !b )
		return SQ_ERROR;
	SQInteger units = b->Size() / SQInteger( sizeof( T ) );
	uint8_t *p = b->Data();
	for ( SQInteger i = 0; i < units; ++i, p += sizeof( T ) ) {
		T x;
		std::memcpy( &x, p, sizeof( T ) );
		x = ByteSwap( x );
		std::memcpy( p, &x, sizeof( T ) );
	}
	return 0;
}

SQInteger BlobSwap2( HSQUIRRELVM v ) {
	return SwapContent<uint16_t>( v );
}
SQInteger BlobSwap4( HSQUIRRELVM v ) {
	return SwapContent<uint32_t>( v );
}

// A key that is not an integer is not ours: a thrown null lets the lookup go on.
SQInteger NotFound( HSQUIRRELVM v ) {
	sq_pushnull( v );
	return sq_throwobject( v );
}

// The byte `b[key]` refers to: SQ_ERROR after raising (or throwing null for a key that is not
// an integer, so that the lookup goes on), otherwise 0 with *byte set.
SQInteger IndexedByte( HSQUIRRELVM v, uint8_t **byte ) {
	if ( sq_gettype( v, 2 ) != OT_INTEGER )
		return NotFound( v );
	Blob *b = GetBlob( v, 1 );
	if ( !b )
		return SQ_ERROR;
	SQInteger idx = 0;
	sq_getinteger( v, 2, &idx );
	if ( idx < 0 || idx >= b->Size() )
		return sq_throwerror( v, u"index out of range" );
	*byte = b->Data() + idx;
	return 0;
}

SQInteger BlobSet( HSQUIRRELVM v ) {
	uint8_t *byte = nullptr;
	if ( IndexedByte( v, &byte ) < 0 )
		return SQ_ERROR;
	SQInteger value = 0;
	if ( SQ_FAILED( sq_getinteger( v, 3, &value ) ) )
		return sq_throwerror( v, u"integer expected" );
	*byte = uint8_t( value );
	sq_push( v, 3 );
	return 1;
}

SQInteger BlobGet( HSQUIRRELVM v ) {
	uint8_t *byte = nullptr;
	if ( IndexedByte( v, &byte ) < 0 )
		return SQ_ERROR;
	sq_pushinteger( v, *byte );
	return 1;
}

SQInteger BlobNextI( HSQUIRRELVM v ) {
	Blob *b = GetBlob( v, 1 );
	if ( !b )
		return SQ_ERROR;
	SQInteger next = 0;
	if ( sq_gettype( v, 2 ) != OT_NULL ) {
		if ( SQ_FAILED( sq_getinteger( v, 2, &next ) ) )
			return sq_throwerror( v, u"internal error (_nexti) wrong argument type" );
		++next;
	}
	if ( next >= 0 && next < b->Size() )
		sq_pushinteger( v, next );
	else
		sq_pushnull( v );
	return 1;
}

SQInteger BlobTypeOf( HSQUIRRELVM v ) {
	return PushTypeName( v, u"blob" );
}

// `clone` copies the instance; the copy gets bytes of its own.
SQInteger BlobCloned( HSQUIRRELVM v ) {
	HSQOBJECT self, other;
	sq_getstackobj( v, 1, &self );
	sq_getstackobj( v, 2, &other );
	if ( self._unVal.pRef == other._unVal.pRef )
		return 0; // called by hand on itself: nothing to copy
	Blob *original = GetBlob( v, 2 );
	if ( !original )
		return SQ_ERROR;
	const SQChar *why = nullptr;
	Blob *copy = original->Copy( &why );
	if ( !copy )
		return sq_throwerror( v, why ? why : u"out of memory" );
	return AttachStream( v, 1, Tag( kBlobTag ), copy, original ) ? 0 : SQ_ERROR;
}

const SQRegFunction kBlobMethods[] = {
	{ u"constructor", Guarded<BlobConstructor>, -1, u"xn" },
	{ u"resize", Guarded<BlobResize>, 2, u"xn" },
	{ u"swap2", Guarded<BlobSwap2>, 1, u"x" },
	{ u"swap4", Guarded<BlobSwap4>, 1, u"x" },
	{ u"_set", Guarded<BlobSet>, 3, u"xnn" },
	{ u"_get", Guarded<BlobGet>, 2, u"x." },
	{ u"_typeof", Guarded<BlobTypeOf>, 1, u"x" },
	{ u"_nexti", Guarded<BlobNextI>, 2, u"x." },
	{ u"_cloned", Guarded<BlobCloned>, 2, u"xx" },
	{ nullptr, nullptr, 0, nullptr },
};

SQInteger CastF2I( HSQUIRRELVM v ) {
	SQFloat f = 0;
	sq_getfloat( v, 2, &f );
	uint32_t bits;
	std::memcpy( &bits, &f, sizeof bits );
	sq_pushinteger( v, SQInteger( bits ) );
	return 1;
}

SQInteger CastI2F( HSQUIRRELVM v ) {
	SQInteger i = 0;
	sq_getinteger( v, 2, &i );
	uint32_t bits = uint32_t( i );
	float f;
	std::memcpy( &f, &bits, sizeof f );
	sq_pushfloat( v, f );
	return 1;
}

SQInteger Swap2( HSQUIRRELVM v ) {
	SQInteger i = 0;
	sq_getinteger( v, 2, &i );
	sq_pushinteger( v, ByteSwap( uint16_t( i ) ) );
	return 1;
}

SQInteger Swap4( HSQUIRRELVM v ) {
	SQInteger i = 0;
	sq_getinteger( v, 2, &i );
	sq_pushinteger( v, ByteSwap( uint32_t( i ) ) );
	return 1;
}

SQInteger SwapFloat( HSQUIRRELVM v ) {
	SQFloat f = 0;
	sq_getfloat( v, 2, &f );
	sq_pushfloat( v, ByteSwap( f ) );
	return 1;
}

const SQRegFunction kBlobGlobals[] = {
	{ u"casti2f", Guarded<CastI2F>, 2, u".n" },
	{ u"castf2i", Guarded<CastF2I>, 2, u".n" },
	{ u"swap2", Guarded<Swap2>, 2, u".n" },
	{ u"swap4", Guarded<Swap4>, 2, u".n" },
	{ u"swapfloat", Guarded<SwapFloat>, 2, u".n" },
	{ nullptr, nullptr, 0, nullptr },
};

} // namespace

bool ResizeBlob( HSQUIRRELVM v, SQInteger idx, SQInteger size ) {
	SQUserPointer p = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, idx, &p, Tag( kBlobTag ) ) ) || !p )
		return false;
	return static_cast<Blob *>( static_cast<Stream *>( p ) )->SetLength( size );
}

} // namespace sqstd

using namespace sqstd;

extern "C" {

SQRESULT sqstd_register_bloblib( HSQUIRRELVM v ) {
	DeclareStreamClass( v, u"blob", Tag( kBlobTag ), kBlobClassKey, kBlobMethods, kBlobGlobals );
	return SQ_OK;
}

SQUserPointer sqstd_createblob( HSQUIRRELVM v, SQInteger size ) {
	SQInteger top = sq_gettop( v );
	sq_pushregistrytable( v );
	sq_pushstring( v, kBlobClassKey, -1 );
	if ( SQ_SUCCEEDED( sq_rawget( v, -2 ) ) ) {
		sq_remove( v, -2 ); // registry
		sq_pushroottable( v );
		sq_pushinteger( v, size );
		if ( SQ_SUCCEEDED( sq_call( v, 2, SQTrue, SQFalse ) ) ) {
			sq_remove( v, -2 ); // class
			SQUserPointer p = nullptr;
			if ( SQ_SUCCEEDED( sq_getinstanceup( v, -1, &p, Tag( kBlobTag ) ) ) && p )
				return static_cast<Blob *>( static_cast<Stream *>( p ) )->Data();
		}
	} else {
		sq_throwerror( v, u"the blob library is not registered" );
	}
	sq_settop( v, top );
	return nullptr;
}

SQRESULT sqstd_getblob( HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr ) {
	SQUserPointer p = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, idx, &p, Tag( kBlobTag ) ) ) || !p )
		return SQ_ERROR;
	*ptr = static_cast<Blob *>( static_cast<Stream *>( p ) )->Data();
	return SQ_OK;
}

SQInteger sqstd_getblobsize( HSQUIRRELVM v, SQInteger idx ) {
	SQUserPointer p = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, idx, &p, Tag( kBlobTag ) ) ) || !p )
		return -1;
	return static_cast<Blob *>( static_cast<Stream *>( p ) )->Size();
}

} // extern "C"
