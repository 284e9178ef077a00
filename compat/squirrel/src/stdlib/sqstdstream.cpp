/*
 * Implements the script methods shared by stream objects and the helpers that tie a native Stream
 * to a script instance. Each method first fetches its Stream through GetStream, which has already
 * raised the script error when it returns null, then calls the virtual interface. The base class
 * is created on first use and kept in the VM registry; derived classes are declared on top of it.
 * An instance owns its Stream through the release hook that AttachStream installs.
 */
#include "sqstdstream.h"

#include "sqstdblob.h"
#include "sqstdinternal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sqstd {

namespace {

SQRESULT IoError( HSQUIRRELVM v ) {
	return sq_throwerror( v, u"io error" );
}

SQInteger StreamReadBlob( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	SQInteger wanted = 0;
	sq_getinteger( v, 2, &wanted );
	// Never allocate beyond what the stream can still deliver.
	SQInteger len = s->Len();
	// With 100 bytes in the stream and the position at 90, a request for 50 shrinks to 10. A
	// negative length means unknown, and the request stays as it is.
	if ( len >= 0 ) {
		SQInteger left = len - s->Tell();
		if ( wanted > left )
			wanted = left;
	}
	if ( wanted <= 0 )
		return sq_throwerror( v, u"no data left to read" );
	// The new blob is left on top of the stack and becomes the return value, so the data is read
	// straight into its buffer.
	SQUserPointer data = sqstd_createblob( v, wanted );
	if ( !data )
		return SQ_ERROR;
	SQInteger got = s->Read( data, wanted );
	if ( got <= 0 )
		return sq_throwerror( v, u"no data left to read" );
	// A short read is not an error; the blob shrinks to the bytes that arrived.
	if ( got < wanted )
		ResizeBlob( v, -1, got );
	return 1;
}

// Copies raw bytes, so values have the byte order of the machine. A partial value is an error;
// callers test for a negative result.
template <class T>
SQInteger ReadValue( HSQUIRRELVM v, Stream *s, T *out ) {
	return s->Read( out, SQInteger( sizeof( T ) ) ) == SQInteger( sizeof( T ) ) ? 1 : IoError( v );
}

SQInteger StreamReadN( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	SQInteger format = 0;
	sq_getinteger( v, 2, &format );
	// The letter picks both width and sign: the bytes FF FF read as -1 with 's' and as 65535 with
	// 'w'.
	switch ( format ) {
	case 'l': {
		int64_t x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushinteger( v, x );
		break;
	}
	case 'i': {
		int32_t x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushinteger( v, x );
		break;
	}
	case 's': {
		int16_t x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushinteger( v, x );
		break;
	}
	case 'w': {
		uint16_t x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushinteger( v, x );
		break;
	}
	case 'c': {
		int8_t x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushinteger( v, x );
		break;
	}
	case 'b': {
		uint8_t x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushinteger( v, x );
		break;
	}
	case 'f': {
		float x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushfloat( v, x );
		break;
	}
	case 'd': {
		double x;
		if ( ReadValue( v, s, &x ) < 0 )
			return SQ_ERROR;
		sq_pushfloat( v, SQFloat( x ) );
		break;
	}
	default:
		return sq_throwerror( v, u"invalid format" );
	}
	return 1;
}

// Returns 0 on success, which tells the VM that the native has no return value.
template <class T>
SQInteger WriteValue( HSQUIRRELVM v, Stream *s, T x ) {
	return s->Write( &x, SQInteger( sizeof( T ) ) ) == SQInteger( sizeof( T ) ) ? 0 : IoError( v );
}

SQInteger StreamWriteN( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	SQInteger format = 0;
	sq_getinteger( v, 3, &format );
	SQInteger i = 0;
	SQFloat f = 0;
	// The format comes second in the script call but decides how the first argument is read. An
	// unknown letter takes the integer path and is rejected by the switch below.
	if ( format == 'f' || format == 'd' )
		sq_getfloat( v, 2, &f );
	else
		sq_getinteger( v, 2, &i );
	switch ( format ) {
	case 'l':
		return WriteValue( v, s, int64_t( i ) );
	case 'i':
		return WriteValue( v, s, int32_t( i ) );
	case 's':
		return WriteValue( v, s, int16_t( i ) );
	case 'w':
		return WriteValue( v, s, uint16_t( i ) );
	case 'c':
		return WriteValue( v, s, int8_t( i ) );
	case 'b':
		// Narrowing keeps the low bits without a range check: 300 is written as 44.
		return WriteValue( v, s, uint8_t( i ) );
	case 'f':
		return WriteValue( v, s, float( f ) );
	case 'd':
		return WriteValue( v, s, double( f ) );
	default:
		return sq_throwerror( v, u"invalid format" );
	}
}

SQInteger StreamWriteBlob( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	SQUserPointer data = nullptr;
	if ( SQ_FAILED( sqstd_getblob( v, 2, &data ) ) )
		return sq_throwerror( v, u"invalid parameter" );
	SQInteger size = sqstd_getblobsize( v, 2 );
	// An empty blob writes nothing and still succeeds.
	if ( size > 0 && s->Write( data, size ) != size )
		return IoError( v );
	return 0;
}

SQInteger StreamSeek( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	// The origin is optional and defaults to the beginning of the stream.
	SQInteger offset = 0, origin = 'b';
	sq_getinteger( v, 2, &offset );
	if ( sq_gettop( v ) > 2 )
		sq_getinteger( v, 3, &origin );
	int whence;
	switch ( origin ) {
	case 'b':
		whence = SEEK_SET;
		break;
	case 'c':
		whence = SEEK_CUR;
		break;
	case 'e':
		whence = SEEK_END;
		break;
	default:
		return sq_throwerror( v, u"invalid origin" );
	}
	// A failed seek is reported as -1 and raises no script error, unlike a bad origin.
	sq_pushinteger( v, s->Seek( offset, whence ) ? 0 : -1 );
	return 1;
}

// The stream methods without arguments: the value comes from one query of the stream.
template <SQInteger ( Stream::*Query )()>
SQInteger StreamInteger( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	sq_pushinteger( v, ( s->*Query )() );
	return 1;
}

// 1 when the condition holds, otherwise null, as scripts written for Squirrel test it.
template <bool ( Stream::*Query )()>
SQInteger StreamOneOrNull( HSQUIRRELVM v ) {
	Stream *s = GetStream( v, 1, Tag( kStreamTag ) );
	if ( !s )
		return SQ_ERROR;
	if ( ( s->*Query )() )
		sq_pushinteger( v, 1 );
	else
		sq_pushnull( v );
	return 1;
}

// A negative count is a minimum, which leaves room for the optional origin of seek. In the masks x
// stands for an instance and n for a number.
const SQRegFunction kStreamMethods[] = {
	{ u"readblob", Guarded<StreamReadBlob>, 2, u"xn" },
	{ u"readn", Guarded<StreamReadN>, 2, u"xn" },
	{ u"writeblob", Guarded<StreamWriteBlob>, -2, u"xx" },
	{ u"writen", Guarded<StreamWriteN>, 3, u"xnn" },
	{ u"seek", Guarded<StreamSeek>, -2, u"xnn" },
	{ u"tell", Guarded<StreamInteger<&Stream::Tell>>, 1, u"x" },
	{ u"len", Guarded<StreamInteger<&Stream::Len>>, 1, u"x" },
	{ u"eos", Guarded<StreamOneOrNull<&Stream::EOS>>, 1, u"x" },
	{ u"flush", Guarded<StreamOneOrNull<&Stream::Flush>>, 1, u"x" },
	{ nullptr, nullptr, 0, nullptr },
};

// Pushes the registry entry `key` (null when absent) and removes the registry from the stack.
void PushRegistryValue( HSQUIRRELVM v, const SQChar *key ) {
	sq_pushregistrytable( v );
	sq_pushstring( v, key, -1 );
	// The lookup consumes the key either way, so both outcomes leave registry and value, and
	// removing -2 leaves just the value.
	if ( SQ_FAILED( sq_rawget( v, -2 ) ) )
		sq_pushnull( v );
	sq_remove( v, -2 );
}

} // namespace

SQInteger ReleaseStream( SQUserPointer p, SQInteger ) {
	// The user pointer must have been stored as a Stream pointer, since it comes back through
	// void; the virtual destructor then frees the derived object.
	delete static_cast<Stream *>( p );
	return 1;
}

Stream *GetStream( HSQUIRRELVM v, SQInteger idx, SQUserPointer tag ) {
	SQUserPointer p = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, idx, &p, tag ) ) ) {
		sq_throwerror( v, u"invalid type tag" );
		return nullptr;
	}
	Stream *s = static_cast<Stream *>( p );
	// The pointer is null when no stream has been attached to the instance, for example before its
	// constructor ran.
	if ( !s || !s->IsValid() ) {
		sq_throwerror( v, u"the stream is invalid" );
		return nullptr;
	}
	return s;
}

bool AttachStream( HSQUIRRELVM v, SQInteger idx, SQUserPointer tag, Stream *stream, const Stream *shared ) {
	SQUserPointer old = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, idx, &old, tag ) ) ) {
		// Ownership passed to this function with the call, so the stream is freed on this path
		// too.
		delete stream;
		sq_throwerror( v, u"invalid type tag" );
		return false;
	}
	// The new pointer goes in before the old stream is deleted, so the instance never refers to
	// freed memory.
	sq_setinstanceup( v, idx, static_cast<Stream *>( stream ) );
	sq_setreleasehook( v, idx, ReleaseStream );
	if ( old && old != shared )
		delete static_cast<Stream *>( old );
	return true;
}

// Leaves the stream class on top of the stack, creating and registering it if the registry has
// none yet.
void PushStreamClass( HSQUIRRELVM v ) {
	PushRegistryValue( v, kStreamClassKey );
	if ( sq_gettype( v, -1 ) == OT_CLASS )
		return;
	// Drops the null that the failed lookup pushed.
	sq_pop( v, 1 );
	sq_pushregistrytable( v );
	sq_pushstring( v, kStreamClassKey, -1 );
	sq_newclass( v, SQFalse );
	// Squirrel checks type tags up the chain of base classes, so this tag lets the shared methods
	// accept instances of derived classes.
	sq_settypetag( v, -1, Tag( kStreamTag ) );
	RegisterFunctions( v, kStreamMethods );
	sq_newslot( v, -3, SQFalse );
	sq_pop( v, 1 );
	PushRegistryValue( v, kStreamClassKey );
}

void DeclareStreamClass( HSQUIRRELVM v, const SQChar *name, SQUserPointer tag, const SQChar *registryKey, const SQRegFunction *members,
	const SQRegFunction *globals ) {
	// [table]
	sq_pushstring( v, name, -1 );
	PushStreamClass( v );
	sq_newclass( v, SQTrue ); // takes the base: [table, name, class]
	sq_settypetag( v, -1, tag );
	RegisterFunctions( v, members );
	// Keep the class for the libraries that create instances of it.
	sq_pushregistrytable( v );
	sq_pushstring( v, registryKey, -1 );
	// The stack is table, name, class, registry, key, so the class is at -3. The copy is used up
	// by the registry slot, and the original remains for the table.
	sq_push( v, -3 );
	sq_newslot( v, -3, SQFalse );
	sq_pop( v, 1 );
	sq_newslot( v, -3, SQFalse ); // table.name = class
	// The table is on top again here, so these functions land beside the class and not in it.
	if ( globals )
		RegisterFunctions( v, globals );
}

} // namespace sqstd
