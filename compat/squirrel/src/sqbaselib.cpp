// Base library: the global functions every machine has and the default delegates (the
// built-in methods of each type).
#include "sqvm.h"

#include <cmath>
#include <cstdlib>
#include <cwctype>

using namespace sq;

namespace {

// Stack index of the running native call's slot 0, which holds `this`. It reads the innermost
// CallInfo, so it needs at least one active frame.
inline uint32_t Base( HSQUIRRELVM v ) {
	return v->cis.back().base;
}
// Counts slot 0 as well, so a method called with one explicit argument sees 2. That is why
// optional arguments are tested as NArgs > 1 for the first and NArgs > 2 for the second.
inline SQInteger NArgs( HSQUIRRELVM v ) {
	return SQInteger( v->top ) - SQInteger( Base( v ) );
}
// Gives a reference to the live stack slot, with 0 for `this` and 1 for the first explicit
// argument. Methods that call back into script copy the slot into a local Value first, since such
// calls work on the same stack.
inline Value &Arg( HSQUIRRELVM v, SQInteger i ) {
	return v->stack[Base( v ) + uint32_t( i )];
}
// The returned 1 tells the VM that the value just pushed is the call's result; a native that
// returns 0 yields null.
inline SQInteger Ret( HSQUIRRELVM v, const Value &r ) {
	v->Push( r );
	return 1;
}
// Records the message and hands back SQ_ERROR without throwing, so the caller must stop and pass
// the error code on itself.
inline SQInteger Err( HSQUIRRELVM v, const char *msg ) {
	v->lasterror = v->StrV( msg );
	return SQ_ERROR;
}

// Values that are not references come back unchanged. For the rest, one WeakRef per object is
// cached in its `weak` field, so repeated calls give the same WeakRef.
Value WeakOf( const Value &o ) {
	if ( !o.IsRef() )
		return o;
	GCObj *t = o.Obj();
	if ( t->weak )
		return Value( t->weak );
	WeakRef *w = new WeakRef( t );
	t->weak = w;
	return Value( w );
}

// ---- globals ----
SQInteger base_print( HSQUIRRELVM v ) {
	Value s;
	v->ToString( Arg( v, 1 ), s );
	v->Print( false, s.Str()->View() );
	return 0;
}
SQInteger base_error( HSQUIRRELVM v ) {
	Value s;
	v->ToString( Arg( v, 1 ), s );
	v->Print( true, s.Str()->View() );
	return 0;
}
SQInteger base_array( HSQUIRRELVM v ) {
	SQInteger n = Arg( v, 1 ).ToInt();
	if ( n < 0 )
		return Err( v, "negative size" );
	// The sign was tested first, so the cast to unsigned cannot turn a negative size into a huge
	// one. A size equal to kMaxArrayLength is still accepted.
	if ( uint64_t( n ) > kMaxArrayLength )
		return Err( v, "array too large" );
	Array *a = new Array( v->ss, size_t( n ) );
	Value av( a );
	// Three slots mean a fill value was given. Each element gets the same Value, so a table or
	// array used as fill is one object shared by the whole array.
	if ( NArgs( v ) > 2 )
		for ( auto &x : a->items )
			x = Arg( v, 2 );
	return Ret( v, av );
}
SQInteger base_assert( HSQUIRRELVM v ) {
	if ( IsFalse( Arg( v, 1 ) ) )
		return Err( v, "assertion failed" );
	return 0;
}
SQInteger base_type( HSQUIRRELVM v ) {
	return Ret( v, v->StrV( RawTypeName( Arg( v, 1 ).type ) ) );
}
SQInteger base_compilestring( HSQUIRRELVM v ) {
	String *src = Arg( v, 1 ).Str();
	// Without a second argument the chunk is named "unnamedbuffer"; the name goes to the compiler
	// along with the source.
	std::u16string name = NArgs( v ) > 2 ? std::u16string( Arg( v, 2 ).Str()->View() ) : u"unnamedbuffer";
	Value out;
	std::u16string err;
	SQInteger line, col;
	if ( !Compile( v, src->data, src->len, name.c_str(), out, err, line, col ) ) {
		// The compiler's own message becomes the script error, which is why this path sets
		// lasterror directly instead of using Err with fixed text.
		v->lasterror = v->StrV( err );
		return SQ_ERROR;
	}
	return Ret( v, out );
}
SQInteger base_getroottable( HSQUIRRELVM v ) {
	return Ret( v, v->roottable );
}
SQInteger base_setroottable( HSQUIRRELVM v ) {
	// The old table is saved before the overwrite so that it can be returned. The change affects
	// this VM alone; threads created earlier keep the root table they were given.
	Value old = v->roottable;
	v->roottable = Arg( v, 1 );
	return Ret( v, old );
}
SQInteger base_getconsttable( HSQUIRRELVM v ) {
	return Ret( v, v->ss->consttable );
}
SQInteger base_setconsttable( HSQUIRRELVM v ) {
	// Unlike the root table, the const table lives in the shared state, so replacing it affects
	// each thread that uses the same state.
	Value old = v->ss->consttable;
	v->ss->consttable = Arg( v, 1 );
	return Ret( v, old );
}
// Builds a VM on the same shared state, with its own stack and the creator's current root table.
// The function is stored in threadfunc, not run; thr_call starts it later.
SQInteger base_newthread( HSQUIRRELVM v ) {
	SQVM *t = new SQVM( v->ss, false );
	Value tv( t );
	t->GrowStack( 64 );
	t->roottable = v->roottable;
	t->threadfunc = Arg( v, 1 );
	return Ret( v, tv );
}
SQInteger base_suspend( HSQUIRRELVM v ) {
	// The value is parked in suspendval, where thr_call or thr_wakeup_impl picks it up and returns
	// it to whoever was running this thread. With no argument, null is parked so that an old value
	// cannot leak through.
	v->suspendval = NArgs( v ) > 1 ? Arg( v, 1 ) : Value();
	return -666;
}
SQInteger base_callee( HSQUIRRELVM v ) {
	// Walks from the innermost frame outwards and skips those with no script closure, such as the
	// frame of this native itself. The result is therefore the nearest script function on the call
	// stack.
	for ( size_t i = v->cis.size(); i-- > 0; )
		if ( v->cis[i].closure )
			return Ret( v, Value( v->cis[i].closure ) );
	return Err( v, "no closure in the calls stack" );
}

// Describes one frame of `target` as a table built for `v`; the two may be the same VM or a thread
// and its inspector. A negative or too deep level gives null rather than an error.
Value StackInfos( HSQUIRRELVM target, HSQUIRRELVM v, SQInteger level ) {
	SQStackInfos si;
	if ( level < 0 || SQ_FAILED( sq_stackinfos( target, level, &si ) ) )
		return Value();
	Table *t = new Table( v->ss );
	Value tv( t );
	// Level 0 is the innermost frame: with three frames, level 0 is cis[2] and level 2 is cis[0].
	// The sq_stackinfos check above must come first, or this index could run below zero.
	CallInfo &ci = target->cis[target->cis.size() - 1 - size_t( level )];
	t->Set( v->StrV( "func" ), ci.closure ? Value( ci.closure ) : Value( ci.native ) );
	t->Set( v->StrV( "src" ), v->StrV( si.source ) );
	t->Set( v->StrV( "line" ), Value::Int( si.line ) );
	Table *locals = new Table( v->ss );
	Value lv( locals );
	for ( SQUnsignedInteger i = 0;; ++i ) {
		const SQChar *name = sq_getlocal( target, SQUnsignedInteger( level ), i );
		if ( !name )
			break;
		// sq_getlocal leaves the local's value on the target's stack. It is copied and popped at
		// once, so the target's stack is back at its earlier height before the next local is read.
		Value val = target->stack[target->top - 1];
		target->Pop( 1 );
		locals->Set( v->StrV( name ), val );
	}
	t->Set( v->StrV( "locals" ), lv );
	return tv;
}

SQInteger base_getstackinfos( HSQUIRRELVM v ) {
	return Ret( v, StackInfos( v, v, Arg( v, 1 ).ToInt() ) );
}
SQInteger base_seterrorhandler( HSQUIRRELVM v ) {
	// Stored in the shared state, so the handler applies to each thread of that state and not just
	// the calling one.
	v->ss->errorhandler = Arg( v, 1 );
	return 0;
}
// Does nothing and yields null. It backs setdebughook and enabledebuginfo as well as dummy, so
// scripts that call them keep running.
SQInteger base_dummy( HSQUIRRELVM ) {
	return 0;
}
SQInteger base_collectgarbage( HSQUIRRELVM v ) {
	return Ret( v, Value::Int( v->ss->CollectGarbage() ) );
}
SQInteger base_resurrectunreachable( HSQUIRRELVM v ) {
	return Ret( v, Value() );
}

// ---- shared delegate methods ----
SQInteger obj_tostring( HSQUIRRELVM v ) {
	Value s;
	v->ToString( Arg( v, 0 ), s );
	return Ret( v, s );
}
SQInteger obj_weakref( HSQUIRRELVM v ) {
	return Ret( v, WeakOf( Arg( v, 0 ) ) );
}
// RegisterInto compares function pointers with this one to mark its closures for the interpreter's
// own len() handling, so a new type here also needs a matching entry and mask in its method table.
SQInteger obj_len( HSQUIRRELVM v ) {
	Value &o = Arg( v, 0 );
	switch ( o.type ) {
	case OT_STRING:
		return Ret( v, Value::Int( o.Str()->len ) );
	case OT_TABLE:
		return Ret( v, Value::Int( o.Tab()->count ) );
	case OT_ARRAY:
		return Ret( v, Value::Int( SQInteger( o.Arr()->items.size() ) ) );
	default:
		return Err( v, "len not supported" );
	}
}
SQInteger obj_rawget( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), key = Arg( v, 1 ), out;
	if ( !v->Get( self, key, out, true ) )
		return Err( v, "the index doesn't exist" );
	return Ret( v, out );
}
SQInteger obj_rawset( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), key = Arg( v, 1 ), val = Arg( v, 2 );
	// A class takes new members through NewMember, here with null attributes, not static and raw.
	// Tables and instances go through a raw Set instead.
	if ( self.type == OT_CLASS ) {
		v->NewMember( self.Cls(), key, val, Value(), false, true );
		return Ret( v, self );
	}
	if ( !v->Set( self, key, val, true ) )
		v->ThrowMsgU( u"the index '" + v->ValueForMsg( key ) + u"' does not exist" );
	// For a table the script sees null; an instance, like a class above, is returned so calls can
	// be chained.
	return self.type == OT_TABLE ? 0 : Ret( v, self );
}
SQInteger obj_rawin( HSQUIRRELVM v ) {
	Value &self = Arg( v, 0 );
	Value &key = Arg( v, 1 );
	bool r = false;
	// Tests for the presence of the key, not its value. For an instance the members are looked up
	// in its class, and any other type gives false.
	if ( self.type == OT_TABLE )
		r = self.Tab()->Find( key ) != nullptr;
	else if ( self.type == OT_INSTANCE )
		r = self.Inst()->cls->Has( key );
	else if ( self.type == OT_CLASS )
		r = self.Cls()->Has( key );
	return Ret( v, Value::Bool( r ) );
}

// ---- numbers ----
SQInteger num_tointeger( HSQUIRRELVM v ) {
	return Ret( v, Value::Int( Arg( v, 0 ).ToInt() ) );
}
SQInteger num_tofloat( HSQUIRRELVM v ) {
	Value &o = Arg( v, 0 );
	// A bool is converted through its integer value, so true gives 1.0 and false gives 0.0.
	return Ret( v, Value::Float( o.type == OT_BOOL ? SQFloat( o.Int() ) : o.ToFloat() ) );
}
SQInteger num_tochar( HSQUIRRELVM v ) {
	// Keeps the low 16 bits as one UTF-16 unit: 65 gives "A", and so does 65601, which is 65536 +
	// 65.
	SQChar c = SQChar( Arg( v, 0 ).ToInt() );
	return Ret( v, v->StrV( std::u16string_view( &c, 1 ) ) );
}

// ---- strings ----
SQInteger str_tointeger( HSQUIRRELVM v ) {
	String *s = Arg( v, 0 ).Str();
	int base = NArgs( v ) > 1 ? int( Arg( v, 1 ).ToInt() ) : 10;
	std::string n = Narrow( s->View() );
	// A dot or an exponent marks a float, but the float path is taken in base 10 alone. There
	// "1e3" gives 1000, while in base 16 the same text is three digits and gives 483.
	bool isfloat = n.find( '.' ) != std::string::npos ||
				   ( base <= 13 && ( n.find( 'e' ) != std::string::npos || n.find( 'E' ) != std::string::npos ) );
	char *end = nullptr;
	if ( isfloat && base == 10 ) {
		double d = std::strtod( n.c_str(), &end );
		if ( end == n.c_str() )
			return Err( v, "cannot convert the string" );
		// Goes through SQFloat first, so the result agrees with tofloat() followed by tointeger():
		// "1.9" gives 1.
		return Ret( v, Value::Int( SQInteger( SQFloat( d ) ) ) );
	}
	// strtoll would take base 0 as a request to detect the base from the prefix, so 0 is refused
	// along with the bases it does not support.
	if ( base < 2 || base > 36 )
		return Err( v, "invalid base" );
	long long r = std::strtoll( n.c_str(), &end, base );
	// `end` still at the start means no digits were read. A numeric prefix is enough, so "12abc"
	// gives 12 and "abc" is an error; values out of range are clamped by strtoll.
	if ( end == n.c_str() )
		return Err( v, "cannot convert the string" );
	return Ret( v, Value::Int( SQInteger( r ) ) );
}
SQInteger str_tofloat( HSQUIRRELVM v ) {
	std::string n = Narrow( Arg( v, 0 ).Str()->View() );
	char *end = nullptr;
	double d = std::strtod( n.c_str(), &end );
	// As in str_tointeger, text after a valid number is ignored, and the error is kept for strings
	// that do not begin with a number.
	if ( end == n.c_str() )
		return Err( v, "cannot convert the string" );
	return Ret( v, Value::Float( SQFloat( d ) ) );
}

// Resolves slice(start[, end]) bounds; false with an error set when invalid.
bool SliceBounds( HSQUIRRELVM v, SQInteger len, SQInteger &s, SQInteger &e ) {
	s = Arg( v, 1 ).ToInt();
	e = NArgs( v ) > 2 ? Arg( v, 2 ).ToInt() : len;
	// Negative bounds count from the end: with length 5, slice(-3, -1) becomes 2 to 4, which is
	// two elements.
	if ( s < 0 )
		s += len;
	if ( e < 0 )
		e += len;
	if ( s > e ) {
		Err( v, "wrong indexes" );
		return false;
	}
	// Together with the order test above, this leaves 0 <= s <= e <= len on success. Out of range
	// bounds are refused, not clamped, and equal bounds give an empty slice. Both callers use the
	// bounds for raw pointer or iterator arithmetic, so they rely on this.
	if ( s < 0 || e > len ) {
		Err( v, "slice out of range" );
		return false;
	}
	return true;
}
SQInteger str_slice( HSQUIRRELVM v ) {
	String *s = Arg( v, 0 ).Str();
	SQInteger a, b;
	if ( !SliceBounds( v, s->len, a, b ) )
		return SQ_ERROR;
	return Ret( v, v->StrV( std::u16string_view( s->data + a, size_t( b - a ) ) ) );
}
SQInteger str_find( HSQUIRRELVM v ) {
	String *s = Arg( v, 0 ).Str();
	String *sub = Arg( v, 1 ).Str();
	SQInteger start = NArgs( v ) > 2 ? Arg( v, 2 ).ToInt() : 0;
	// A start at or past the end gives null, even for an empty search string. The exception is an
	// empty receiver searched from 0, so that "".find("") gives 0.
	if ( start < 0 || ( start >= s->len && !( start == 0 && s->len == 0 ) ) )
		return Ret( v, Value() );
	size_t r = s->View().find( sub->View(), size_t( start ) );
	if ( r == std::u16string_view::npos )
		return Ret( v, Value() );
	return Ret( v, Value::Int( SQInteger( r ) ) );
}
// Converts a copy, so the receiver stays as it is. The range is clamped rather than checked:
// "hello" with bounds 1 and 3 gives "hELlo" in upper case. A negative start means 0 here, not a
// position from the end, and an empty range changes nothing. Conversion is unit by unit, so the
// length stays the same.
SQInteger str_case( HSQUIRRELVM v, bool upper ) {
	String *s = Arg( v, 0 ).Str();
	std::u16string r( s->View() );
	SQInteger a = NArgs( v ) > 1 ? Arg( v, 1 ).ToInt() : 0;
	SQInteger b = NArgs( v ) > 2 ? Arg( v, 2 ).ToInt() : s->len;
	if ( a < 0 )
		a = 0;
	if ( b > s->len )
		b = s->len;
	for ( SQInteger i = a; i < b; ++i ) {
		SQChar c = r[size_t( i )];
		r[size_t( i )] = SQChar( upper ? std::towupper( c ) : std::towlower( c ) );
	}
	return Ret( v, v->StrV( r ) );
}
SQInteger str_tolower( HSQUIRRELVM v ) {
	return str_case( v, false );
}
SQInteger str_toupper( HSQUIRRELVM v ) {
	return str_case( v, true );
}

// ---- tables ----
SQInteger tab_rawdelete( HSQUIRRELVM v ) {
	Value t = Arg( v, 0 ), key = Arg( v, 1 ), out;
	v->DeleteSlot( t, key, out, true );
	return Ret( v, out );
}
// Shared by the table and array method tables, whose masks admit just those two types; that is
// what makes the else branch an array.
SQInteger tab_clear( HSQUIRRELVM v ) {
	Value &o = Arg( v, 0 );
	if ( o.type == OT_TABLE )
		o.Tab()->RemoveAll();
	else
		o.Arr()->items.clear();
	return 0;
}
SQInteger tab_setdelegate( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), d = Arg( v, 1 );
	// Anything but a table, in practice null, clears the delegate.
	Table *dt = d.type == OT_TABLE ? d.Tab() : nullptr;
	// Follows the chain from the new delegate and refuses it if the chain reaches this table. If A
	// delegates to B, B.setdelegate(A) visits A, then B, and fails; a table set as its own
	// delegate fails on the first step. Without this, walks like this one would not end.
	for ( Table *t = dt; t; t = t->delegate )
		if ( t == self.Tab() )
			return Err( v, "delegate cycle" );
	self.Tab()->SetDelegate( dt );
	return Ret( v, self );
}
SQInteger tab_getdelegate( HSQUIRRELVM v ) {
	Table *d = Arg( v, 0 ).Tab()->delegate;
	return Ret( v, d ? Value( d ) : Value() );
}

// ---- arrays ----
ValueVector &Items( HSQUIRRELVM v ) {
	return Arg( v, 0 ).Arr()->items;
}
SQInteger arr_append( HSQUIRRELVM v ) {
	// The limit is checked before the push, so a refused append leaves the array as it was.
	CheckArrayGrowth( Items( v ).size(), 1 );
	Items( v ).push_back( Arg( v, 1 ) );
	return 0;
}
SQInteger arr_extend( HSQUIRRELVM v ) {
	auto &items = Items( v );
	CheckArrayGrowth( items.size(), Arg( v, 1 ).Arr()->items.size() );
	// The source is copied because an array may be extended with itself, and inserting a vector's
	// own range into it is not allowed. [1, 2] extended with itself gives [1, 2, 1, 2].
	ValueVector other = Arg( v, 1 ).Arr()->items;
	items.insert( items.end(), other.begin(), other.end() );
	return Ret( v, Arg( v, 0 ) );
}
SQInteger arr_pop( HSQUIRRELVM v ) {
	auto &items = Items( v );
	if ( items.empty() )
		return Err( v, "empty array" );
	// The value must leave the array before pop_back destroys its slot.
	Value r = std::move( items.back() );
	items.pop_back();
	return Ret( v, r );
}
SQInteger arr_top( HSQUIRRELVM v ) {
	auto &items = Items( v );
	if ( items.empty() )
		return Err( v, "top() on a empty array" );
	return Ret( v, items.back() );
}
SQInteger arr_insert( HSQUIRRELVM v ) {
	auto &items = Items( v );
	SQInteger i = Arg( v, 1 ).ToInt();
	// An index equal to the size is allowed and appends; arr_remove is stricter, as it needs an
	// existing element.
	if ( i < 0 || uint64_t( i ) > items.size() )
		return Err( v, "index out of range" );
	CheckArrayGrowth( items.size(), 1 );
	items.insert( items.begin() + long( i ), Arg( v, 2 ) );
	return 0;
}
SQInteger arr_remove( HSQUIRRELVM v ) {
	auto &items = Items( v );
	SQInteger i = Arg( v, 1 ).ToInt();
	if ( i < 0 || uint64_t( i ) >= items.size() )
		return Err( v, "idx out of range" );
	// Copied first, since erase shifts the later elements down over this slot.
	Value r = items[size_t( i )];
	items.erase( items.begin() + long( i ) );
	return Ret( v, r );
}
SQInteger arr_resize( HSQUIRRELVM v ) {
	SQInteger n = Arg( v, 1 ).ToInt();
	if ( n < 0 )
		return Err( v, "negative size" );
	if ( uint64_t( n ) > kMaxArrayLength )
		return Err( v, "array too large" );
	Value fill = NArgs( v ) > 2 ? Arg( v, 2 ) : Value();
	auto &items = Items( v );
	// The fill value, null by default, is used just for added slots. Shrinking drops elements from
	// the end and ignores it.
	items.resize( size_t( n ), fill );
	return 0;
}
SQInteger arr_reverse( HSQUIRRELVM v ) {
	auto &items = Items( v );
	// j is one past the right-hand element, so an empty array needs no special case and nothing
	// wraps below zero. With five elements it swaps 0 with 4 and 1 with 3, then stops at i = 2, j
	// = 3.
	for ( size_t i = 0, j = items.size(); i + 1 < j; ++i, --j )
		std::swap( items[i], items[j - 1] );
	return 0;
}
SQInteger arr_slice( HSQUIRRELVM v ) {
	auto &items = Items( v );
	SQInteger a, b;
	if ( !SliceBounds( v, SQInteger( items.size() ), a, b ) )
		return SQ_ERROR;
	Array *r = new Array( v->ss );
	Value rv( r );
	// A shallow copy: elements that are tables or arrays are shared with the source.
	r->items.assign( items.begin() + long( a ), items.begin() + long( b ) );
	return Ret( v, rv );
}

// Calls f(args...) with this = env and returns the value.
Value CallWith( HSQUIRRELVM v, const Value &f, const Value &env, std::initializer_list<Value> args ) {
	return v->CallFn( f, env, args, false );
}

SQInteger arr_map( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), f = Arg( v, 1 );
	Array *r = new Array( v->ss );
	Value rv( r );
	// The size is read again on each pass because the callback may grow or shrink the array. The
	// element is copied before the call for the same reason.
	for ( size_t i = 0; i < self.Arr()->items.size(); ++i ) {
		Value e = self.Arr()->items[i];
		r->items.push_back( CallWith( v, f, self, { e } ) );
	}
	return Ret( v, rv );
}
SQInteger arr_apply( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), f = Arg( v, 1 );
	for ( size_t i = 0; i < self.Arr()->items.size(); ++i ) {
		Value e = self.Arr()->items[i];
		Value r = CallWith( v, f, self, { e } );
		// The callback may have shortened the array, so the slot must be shown to exist again
		// before it is written.
		if ( i < self.Arr()->items.size() )
			self.Arr()->items[i] = r;
	}
	return 0;
}
SQInteger arr_reduce( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), f = Arg( v, 1 );
	auto &items = self.Arr()->items;
	if ( items.empty() )
		return Ret( v, Value() );
	// The first element seeds the accumulator, so one element is returned without calling the
	// function. For [1, 2, 3, 4] and addition the steps are 3, 6 and 10.
	Value acc = items[0];
	for ( size_t i = 1; i < self.Arr()->items.size(); ++i ) {
		Value e = self.Arr()->items[i];
		acc = CallWith( v, f, self, { acc, e } );
	}
	return Ret( v, acc );
}
SQInteger arr_filter( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 ), f = Arg( v, 1 );
	Array *r = new Array( v->ss );
	Value rv( r );
	for ( size_t i = 0; i < self.Arr()->items.size(); ++i ) {
		Value e = self.Arr()->items[i];
		// The callback gets the index first and then the value, unlike map and apply, which pass
		// the value alone. The value kept is the one read before the call.
		if ( !IsFalse( CallWith( v, f, self, { Value::Int( SQInteger( i ) ), e } ) ) )
			r->items.push_back( e );
	}
	return Ret( v, rv );
}
SQInteger arr_find( HSQUIRRELVM v ) {
	auto &items = Items( v );
	const Value &x = Arg( v, 1 );
	// Gives the index of the first equal element, or null when there is none.
	for ( size_t i = 0; i < items.size(); ++i )
		if ( v->Equal( items[i], x ) )
			return Ret( v, Value::Int( SQInteger( i ) ) );
	return Ret( v, Value() );
}

// Comparison state for one sort: the VM, the optional script comparator, and the root table that
// it receives as `this`.
struct SortCtx {
	HSQUIRRELVM v;
	Value f;
	Value root;
	bool custom;
	// A negative result puts a before b. A comparator result that is not a number throws, which
	// ends the sort before arr_sort has written anything back.
	SQInteger Cmp( const Value &a, const Value &b ) {
		if ( !custom )
			return v->Compare( a, b );
		Value r = v->CallFn( f, root, { a, b }, false );
		if ( r.type != OT_INTEGER && r.type != OT_FLOAT )
			v->ThrowMsg( "numeric value expected as return value of the compare function" );
		return r.ToInt();
	}
};

// Restores the max-heap order of a[0..n) below `root`, assuming both subtrees are already heaps.
// The children of i are 2i + 1 and 2i + 2. `root` grows on each pass and each index is checked
// against n, so even a comparator that contradicts itself cannot make it loop forever or leave the
// range.
void SiftDown( SortCtx &c, ValueVector &a, size_t root, size_t n ) {
	for ( ;; ) {
		size_t child = root * 2 + 1;
		if ( child >= n )
			return;
		// Picks the larger child; swapping up the smaller one would leave it above its larger
		// sibling.
		if ( child + 1 < n && c.Cmp( a[child], a[child + 1] ) < 0 )
			++child;
		if ( c.Cmp( a[root], a[child] ) < 0 ) {
			std::swap( a[root], a[child] );
			root = child;
		} else {
			return;
		}
	}
}

// Heapsort, so equal elements may change their relative order. The heap is built from the last
// parent down to the root; then the largest element is moved to the end and the rest repaired. [3,
// 1, 2] is already a heap, becomes [2, 1, 3] after the first extraction and [1, 2, 3] after the
// second.
SQInteger arr_sort( HSQUIRRELVM v ) {
	Value self = Arg( v, 0 );
	SortCtx c{ v, NArgs( v ) > 1 ? Arg( v, 1 ) : Value(), v->roottable, NArgs( v ) > 1 };
	// sort a private copy so a comparator that edits the array cannot break the sort
	ValueVector a = self.Arr()->items;
	size_t n = a.size();
	// Guards the n - 1 below, which would wrap around for an empty array.
	if ( n > 1 ) {
		for ( size_t i = n / 2; i-- > 0; )
			SiftDown( c, a, i, n );
		for ( size_t end = n - 1; end > 0; --end ) {
			std::swap( a[0], a[end] );
			SiftDown( c, a, 0, end );
		}
	}
	// Replaces the contents in one step, so changes the comparator made to the array are
	// overwritten. If the comparator throws, this line is not reached and the array is not
	// reordered.
	self.Arr()->items = std::move( a );
	return 0;
}

// ---- closures ----
SQInteger clo_call_impl( HSQUIRRELVM v, bool raise ) {
	// Must be read before the pushes, since each one raises top and would change the count.
	SQInteger n = NArgs( v );
	Value f = Arg( v, 0 );
	v->Reserve( uint32_t( n ) + 1 );
	v->Push( f );
	for ( SQInteger i = 1; i < n; ++i )
		v->Push( Arg( v, i ) );
	// Without an explicit environment, the root table serves as `this`, and the argument count
	// becomes 1.
	if ( n < 2 )
		v->Push( v->roottable );
	// A false result means that the callee suspended. This native frame cannot be resumed, so that
	// is turned into an error.
	if ( !v->CallTop( uint32_t( n < 2 ? 1 : n - 1 ), raise ) )
		return Err( v, "cannot suspend through native calls/metamethods" );
	return 1;
}
SQInteger clo_call( HSQUIRRELVM v ) {
	return clo_call_impl( v, true );
}
SQInteger clo_pcall( HSQUIRRELVM v ) {
	return clo_call_impl( v, false );
}
SQInteger clo_acall_impl( HSQUIRRELVM v, bool raise ) {
	Value f = Arg( v, 0 );
	ValueVector args = Arg( v, 1 ).Arr()->items;
	// The first array element is used as `this`, so an empty array cannot make a call. [env, 1, 2]
	// calls with 3 arguments.
	if ( args.empty() )
		return Err( v, "wrong number of parameters" );
	v->Reserve( uint32_t( args.size() ) + 1 );
	v->Push( f );
	for ( auto &a : args )
		v->Push( a );
	if ( !v->CallTop( uint32_t( args.size() ), raise ) )
		return Err( v, "cannot suspend through native calls/metamethods" );
	return 1;
}
SQInteger clo_acall( HSQUIRRELVM v ) {
	return clo_acall_impl( v, true );
}
SQInteger clo_pacall( HSQUIRRELVM v ) {
	return clo_acall_impl( v, false );
}
SQInteger clo_bindenv( HSQUIRRELVM v ) {
	// API indexes start at 1, so 1 is the closure in slot 0. The environment is already on top
	// because the method table demands exactly two slots. On success the bound closure is left on
	// top as the result.
	if ( SQ_FAILED( sq_bindenv( v, 1 ) ) )
		return SQ_ERROR;
	return 1;
}
SQInteger clo_getinfos( HSQUIRRELVM v ) {
	Value f = Arg( v, 0 );
	Table *t = new Table( v->ss );
	Value tv( t );
	if ( f.type == OT_CLOSURE ) {
		FuncProto *p = f.Clo()->proto;
		t->Set( v->StrV( "native" ), Value::Bool( false ) );
		t->Set( v->StrV( "name" ), Value( p->name ) );
		t->Set( v->StrV( "src" ), Value( p->source ) );
		Array *params = new Array( v->ss );
		Value pv( params );
		for ( String *s : p->params )
			params->items.push_back( Value( s ) );
		t->Set( v->StrV( "parameters" ), pv );
		Array *defs = new Array( v->ss );
		Value dv( defs );
		defs->items.assign( f.Clo()->defaults.begin(), f.Clo()->defaults.end() );
		t->Set( v->StrV( "defparams" ), dv );
		t->Set( v->StrV( "varargs" ), Value::Bool( p->varargs ) );
	} else {
		NativeClosure *nc = f.NClo();
		t->Set( v->StrV( "native" ), Value::Bool( true ) );
		t->Set( v->StrV( "name" ), nc->name );
		t->Set( v->StrV( "paramscheck" ), Value::Int( nc->nparamscheck ) );
		Array *tc = new Array( v->ss );
		Value tcv( tc );
		for ( uint32_t m : nc->typecheck )
			tc->items.push_back( Value::Int( SQInteger( int32_t( m ) ) ) );
		t->Set( v->StrV( "typecheck" ), tcv );
	}
	return Ret( v, tv );
}
SQInteger clo_getroot( HSQUIRRELVM v ) {
	Value &f = Arg( v, 0 );
	// A closure with no root of its own, and a native one, report the VM's current root table.
	if ( f.type == OT_CLOSURE && !f.Clo()->root.IsNull() )
		return Ret( v, f.Clo()->root );
	return Ret( v, v->roottable );
}
SQInteger clo_setroot( HSQUIRRELVM v ) {
	Value &f = Arg( v, 0 );
	if ( f.type != OT_CLOSURE )
		return Err( v, "cannot set the root of a native closure" );
	f.Clo()->root = Arg( v, 1 );
	return 0;
}

// ---- classes and instances ----
SQInteger cls_instance( HSQUIRRELVM v ) {
	return Ret( v, v->CreateInstance( Arg( v, 0 ).Cls() ) );
}
SQInteger cls_getbase( HSQUIRRELVM v ) {
	Class *b = Arg( v, 0 ).Cls()->base;
	return Ret( v, b ? Value( b ) : Value() );
}
SQInteger cls_getattributes( HSQUIRRELVM v ) {
	// The API call takes the key from the top of the stack and leaves the attributes there, so the
	// key is pushed again for it. Index 1 is the class in slot 0.
	v->Push( Arg( v, 1 ) );
	if ( SQ_FAILED( sq_getattributes( v, 1 ) ) )
		return SQ_ERROR;
	return 1;
}
SQInteger cls_setattributes( HSQUIRRELVM v ) {
	// The key must go in before the value, since sq_setattributes expects the value on top and the
	// key beneath it.
	v->Push( Arg( v, 1 ) );
	v->Push( Arg( v, 2 ) );
	if ( SQ_FAILED( sq_setattributes( v, 1 ) ) )
		return SQ_ERROR;
	return 1;
}
// The key is required; value, attributes and the static flag follow in that order and default to
// null, null and false. `raw` is passed on and is the one difference between newmember and
// rawnewmember.
SQInteger cls_newmember_impl( HSQUIRRELVM v, bool raw ) {
	Value c = Arg( v, 0 ), k = Arg( v, 1 ), val = NArgs( v ) > 2 ? Arg( v, 2 ) : Value();
	Value attrs = NArgs( v ) > 3 ? Arg( v, 3 ) : Value();
	bool st = NArgs( v ) > 4 && !IsFalse( Arg( v, 4 ) );
	v->NewMember( c.Cls(), k, val, attrs, st, raw );
	return 0;
}
SQInteger cls_newmember( HSQUIRRELVM v ) {
	return cls_newmember_impl( v, false );
}
SQInteger cls_rawnewmember( HSQUIRRELVM v ) {
	return cls_newmember_impl( v, true );
}
SQInteger inst_getclass( HSQUIRRELVM v ) {
	return Ret( v, Value( Arg( v, 0 ).Inst()->cls ) );
}

// ---- generators ----
SQInteger gen_getstatus( HSQUIRRELVM v ) {
	switch ( Arg( v, 0 ).Gen()->state ) {
	case Generator::Suspended:
		return Ret( v, v->StrV( "suspended" ) );
	case Generator::Running:
		return Ret( v, v->StrV( "running" ) );
	default:
		return Ret( v, v->StrV( "dead" ) );
	}
}

// ---- threads ----
void ResetThread( SQVM *t ) {
	t->CloseOuters( t->stack );
	t->cis.clear();
	t->traps.clear();
	t->SetTop( 0 );
	t->state = SQ_VMSTATE_IDLE;
}

// Runs the thread until it returns or suspends; copies errors to the caller.
SQInteger FinishThreadRun( HSQUIRRELVM v, SQVM *t, bool done ) {
	if ( done ) {
		// The result sits in slot 0, where the function was pushed, and must be copied before
		// ResetThread empties the stack.
		Value r = t->stack[0];
		ResetThread( t );
		return Ret( v, r );
	}
	t->state = SQ_VMSTATE_SUSPENDED;
	return Ret( v, t->suspendval );
}

SQInteger thr_call( HSQUIRRELVM v ) {
	Value tv = Arg( v, 0 );
	SQVM *t = tv.Thread();
	// A suspended thread has to be woken instead, and a running one cannot be entered a second
	// time.
	if ( t->state != SQ_VMSTATE_IDLE )
		return Err( v, "wrong status" );
	if ( t->threadfunc.IsNull() )
		return Err( v, "wrong status" );
	SQInteger n = NArgs( v );
	t->Reserve( uint32_t( n ) + 2 );
	t->Push( t->threadfunc );
	// The thread's root table takes the place of the thread object as `this`, so the count n stays
	// right: th.call(5, 6) has n = 3 and passes root, 5 and 6.
	t->Push( t->roottable );
	for ( SQInteger i = 1; i < n; ++i )
		t->Push( Arg( v, i ) );
	t->state = SQ_VMSTATE_RUNNING;
	bool done;
	try {
		done = t->CallTop( uint32_t( n ), true );
	} catch ( SqError & ) {
		// The thread has its own lasterror, so the message is copied to the caller, which is the
		// VM that reports the SQ_ERROR.
		v->lasterror = t->lasterror;
		ResetThread( t );
		return SQ_ERROR;
	}
	return FinishThreadRun( v, t, done );
}

// Resumes a suspended thread with an optional value, null by default. It returns the thread's
// final result if it finishes, or the next suspended value if it stops again.
SQInteger thr_wakeup_impl( HSQUIRRELVM v, bool throwing ) {
	Value tv = Arg( v, 0 );
	SQVM *t = tv.Thread();
	if ( t->state == SQ_VMSTATE_IDLE )
		return Err( v, "cannot wakeup a idle thread" );
	if ( t->state == SQ_VMSTATE_RUNNING )
		return Err( v, "cannot wakeup a running thread" );
	Value wake = NArgs( v ) > 1 ? Arg( v, 1 ) : Value();
	Value out;
	bool done;
	try {
		done = WakeupThread( t, wake, throwing, true, out );
	} catch ( SqError & ) {
		// WakeupThread leaves the state as running when Execute throws, so the reset here is what
		// makes the thread usable again.
		v->lasterror = t->lasterror;
		ResetThread( t );
		return SQ_ERROR;
	}
	if ( done ) {
		// WakeupThread has already copied the result into `out`, so the stack can be cleared.
		ResetThread( t );
		return Ret( v, out );
	}
	return Ret( v, t->suspendval );
}
SQInteger thr_wakeup( HSQUIRRELVM v ) {
	return thr_wakeup_impl( v, false );
}
SQInteger thr_wakeupthrow( HSQUIRRELVM v ) {
	return thr_wakeup_impl( v, true );
}
SQInteger thr_getstatus( HSQUIRRELVM v ) {
	switch ( Arg( v, 0 ).Thread()->state ) {
	case SQ_VMSTATE_IDLE:
		return Ret( v, v->StrV( "idle" ) );
	case SQ_VMSTATE_RUNNING:
		return Ret( v, v->StrV( "running" ) );
	default:
		return Ret( v, v->StrV( "suspended" ) );
	}
}
SQInteger thr_getstackinfos( HSQUIRRELVM v ) {
	SQVM *t = Arg( v, 0 ).Thread();
	// The frames come from the thread, while the table is built for and pushed on the calling VM.
	return Ret( v, StackInfos( t, v, Arg( v, 1 ).ToInt() ) );
}

SQInteger weak_ref( HSQUIRRELVM v ) {
	return Ret( v, Arg( v, 0 ).WRef()->Get() );
}

// One row of a method table. nparams counts `this`: a positive value is exact, a negative one is a
// minimum, and 0 turns the count check off. The mask gives accepted types slot by slot, starting
// with `this`; null leaves types unchecked. A row with a null name ends the table.
struct Reg {
	const char *name;
	SQFUNCTION f;
	SQInteger nparams;
	const char16_t *mask;
};

void RegisterInto( HSQUIRRELVM v, Table *t, const Reg *regs ) {
	for ( const Reg *r = regs; r->name; ++r ) {
		NativeClosure *nc = new NativeClosure( v->ss, r->f );
		Value ncv( nc );
		nc->name = v->StrV( r->name );
		// sq_setparamscheck works on the closure at the top of the stack, so it is pushed for that
		// call and popped right after.
		v->Push( ncv );
		sq_setparamscheck( v, r->nparams, r->mask );
		v->Pop( 1 );
		// the interpreter answers len() itself for the types this one accepts
		if ( r->f == obj_len )
			nc->lenof = nc->typecheck[0];
		t->Set( v->StrV( r->name ), ncv );
	}
}

Value MakeDelegate( HSQUIRRELVM v, const Reg *regs ) {
	Table *t = new Table( v->ss );
	Value tv( t );
	RegisterInto( v, t, regs );
	return tv;
}

// Slot 0 is the caller's `this`, so masks begin with "." to accept anything there. Arguments
// beyond the mask, such as the fill value of array, are not type checked.
const Reg kGlobals[] = { { "print", base_print, 2, nullptr }, { "error", base_error, 2, nullptr }, { "array", base_array, -2, u".n" },
	{ "assert", base_assert, 2, nullptr }, { "type", base_type, 2, nullptr }, { "compilestring", base_compilestring, -2, u".ss" },
	{ "getroottable", base_getroottable, 1, nullptr }, { "setroottable", base_setroottable, 2, u".t|o" },
	{ "getconsttable", base_getconsttable, 1, nullptr }, { "setconsttable", base_setconsttable, 2, u".t" },
	{ "newthread", base_newthread, 2, u".c" }, { "suspend", base_suspend, -1, nullptr }, { "callee", base_callee, 1, nullptr },
	{ "getstackinfos", base_getstackinfos, 2, u".n" }, { "seterrorhandler", base_seterrorhandler, 2, u".c|o" },
	{ "setdebughook", base_dummy, 2, nullptr }, { "enabledebuginfo", base_dummy, 2, nullptr },
	{ "collectgarbage", base_collectgarbage, 1, nullptr }, { "resurrectunreachable", base_resurrectunreachable, 1, nullptr },
	{ "dummy", base_dummy, 0, nullptr }, { nullptr, nullptr, 0, nullptr } };

// clang-format off
const Reg kNumber[] = {
    {"tointeger", num_tointeger, 1, u"n|b"}, {"tofloat", num_tofloat, 1, u"n|b"},
    {"tostring", obj_tostring, 1, nullptr},  {"tochar", num_tochar, 1, u"n|b"},
    {"weakref", obj_weakref, 1, nullptr},    {nullptr, nullptr, 0, nullptr}};

// Masks may be longer than the minimum count: "snn" with -1 makes both range arguments of tolower
// optional, but numeric when present.
const Reg kString[] = {
    {"len", obj_len, 1, u"s"},           {"tointeger", str_tointeger, -1, u"sn"},
    {"tofloat", str_tofloat, 1, u"s"},   {"tostring", obj_tostring, 1, u"s"},
    {"slice", str_slice, -2, u"snn"},    {"find", str_find, -2, u"ssn"},
    {"tolower", str_tolower, -1, u"snn"}, {"toupper", str_toupper, -1, u"snn"},
    {"weakref", obj_weakref, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
// clang-format on

const Reg kTable[] = { { "len", obj_len, 1, u"t" }, { "rawget", obj_rawget, 2, u"t" }, { "rawset", obj_rawset, 3, u"t" },
	{ "rawdelete", tab_rawdelete, 2, u"t" }, { "rawin", obj_rawin, 2, u"t" }, { "clear", tab_clear, 1, u"t" },
	{ "setdelegate", tab_setdelegate, 2, u".t|o" }, { "getdelegate", tab_getdelegate, 1, nullptr },
	{ "tostring", obj_tostring, 1, nullptr }, { "weakref", obj_weakref, 1, nullptr }, { nullptr, nullptr, 0, nullptr } };

// clang-format off
const Reg kArray[] = {
    {"len", obj_len, 1, u"a"},          {"append", arr_append, 2, u"a"},
    {"push", arr_append, 2, u"a"},      {"extend", arr_extend, 2, u"aa"},
    {"pop", arr_pop, 1, u"a"},          {"top", arr_top, 1, u"a"},
    {"insert", arr_insert, 3, u"an"},   {"remove", arr_remove, 2, u"an"},
    {"resize", arr_resize, -2, u"an"},  {"reverse", arr_reverse, 1, u"a"},
    {"sort", arr_sort, -1, u"ac"},      {"slice", arr_slice, -1, u"ann"},
    {"map", arr_map, 2, u"ac"},         {"apply", arr_apply, 2, u"ac"},
    {"reduce", arr_reduce, 2, u"ac"},   {"filter", arr_filter, 2, u"ac"},
    {"find", arr_find, 2, u"a."},       {"clear", tab_clear, 1, u"a"},
    {"tostring", obj_tostring, 1, nullptr}, {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// call and pcall check just the closure in slot 0; the arguments after it go to the called
// function unchecked.
const Reg kClosure[] = {
    {"call", clo_call, -1, u"c"},         {"pcall", clo_pcall, -1, u"c"},
    {"acall", clo_acall, 2, u"ca"},       {"pacall", clo_pacall, 2, u"ca"},
    {"bindenv", clo_bindenv, 2, u"c x|y|t"}, {"getinfos", clo_getinfos, 1, u"c"},
    {"getroot", clo_getroot, 1, u"c"},    {"setroot", clo_setroot, 2, u"ct"},
    {"tostring", obj_tostring, 1, nullptr}, {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// rawget, rawset and rawin are the same functions as in the table and instance rows; they branch
// on the type of slot 0 where the behaviour differs.
const Reg kClass[] = {
    {"instance", cls_instance, 1, u"y"},       {"getbase", cls_getbase, 1, u"y"},
    {"getattributes", cls_getattributes, 2, u"y"}, {"setattributes", cls_setattributes, 3, u"y"},
    {"rawget", obj_rawget, 2, u"y"},           {"rawset", obj_rawset, 3, u"y"},
    {"rawin", obj_rawin, 2, u"y"},             {"newmember", cls_newmember, -2, u"y"},
    {"rawnewmember", cls_rawnewmember, -2, u"y"}, {"tostring", obj_tostring, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr},      {nullptr, nullptr, 0, nullptr}};

const Reg kInstance[] = {
    {"getclass", inst_getclass, 1, u"x"}, {"rawget", obj_rawget, 2, u"x"},
    {"rawset", obj_rawset, 3, u"x"},      {"rawin", obj_rawin, 2, u"x"},
    {"tostring", obj_tostring, 1, nullptr}, {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

const Reg kGenerator[] = {
    {"getstatus", gen_getstatus, 1, u"g"}, {"tostring", obj_tostring, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr},  {nullptr, nullptr, 0, nullptr}};

const Reg kThread[] = {
    {"call", thr_call, -1, u"v"},           {"wakeup", thr_wakeup, -1, u"v"},
    {"wakeupthrow", thr_wakeupthrow, -2, u"v.b"}, {"getstatus", thr_getstatus, 1, u"v"},
    {"getstackinfos", thr_getstackinfos, 2, u"vn"}, {"tostring", obj_tostring, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr},   {nullptr, nullptr, 0, nullptr}};

const Reg kWeakref[] = {
    {"ref", weak_ref, 1, u"r"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
// clang-format on

} // namespace

// Resumes a suspended thread and reports whether it finished. `out` is written just in that case;
// otherwise the value is in t->suspendval. An exception from Execute passes through with the state
// still set to running, so the caller has to reset the thread.
bool sq::WakeupThread( SQVM *t, const Value &wake, bool throwing, bool raise, Value &out ) {
	t->state = SQ_VMSTATE_RUNNING;
	if ( throwing ) {
		// For a throwing wakeup the value becomes the pending error, and no result is stored for
		// the suspended call.
		t->lasterror = wake;
		t->suspendreq = 2;
	} else if ( t->suspendslot < t->top ) {
		t->stack[t->suspendslot] = wake;
	}
	bool done = t->Execute( 0, raise );
	if ( done ) {
		out = t->stack[0];
		t->state = SQ_VMSTATE_IDLE;
	} else {
		t->state = SQ_VMSTATE_SUSPENDED;
	}
	return done;
}

// The VM's root table must exist before this runs. Globals go into that table, which threads made
// by newthread share, while the delegates go into the shared state and so serve each VM that uses
// it.
void sq::RegisterBaseLib( SQVM *v ) {
	SharedState *ss = v->ss;
	RegisterInto( v, v->roottable.Tab(), kGlobals );
	Table *root = v->roottable.Tab();
	root->Set( v->StrV( "_version_" ), v->StrV( std::u16string_view( SQUIRREL_VERSION ) ) );
	root->Set( v->StrV( "_versionnumber_" ), Value::Int( SQUIRREL_VERSION_NUMBER ) );
	// These three are sizes in bytes, written as constants, so they must be kept in step with the
	// character, integer and float types.
	root->Set( v->StrV( "_charsize_" ), Value::Int( 2 ) );
	root->Set( v->StrV( "_intsize_" ), Value::Int( 8 ) );
	root->Set( v->StrV( "_floatsize_" ), Value::Int( 4 ) );
	ss->deleg_number = MakeDelegate( v, kNumber );
	ss->deleg_string = MakeDelegate( v, kString );
	ss->deleg_table = MakeDelegate( v, kTable );
	ss->deleg_array = MakeDelegate( v, kArray );
	ss->deleg_closure = MakeDelegate( v, kClosure );
	ss->deleg_class = MakeDelegate( v, kClass );
	ss->deleg_instance = MakeDelegate( v, kInstance );
	ss->deleg_generator = MakeDelegate( v, kGenerator );
	ss->deleg_thread = MakeDelegate( v, kThread );
	ss->deleg_weakref = MakeDelegate( v, kWeakref );
}
