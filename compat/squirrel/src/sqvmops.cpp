// The machine's value operations, shared by the interpreter loop, the base library and the
// C API: errors, indexing with delegation and metamethods, arithmetic, comparison and
// conversion.
#include "sqvm.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

using namespace sq;

// ---- errors ----
void SQVM::Throw( const Value &v ) {
	// The exception object carries nothing. Whoever catches SqError reads the thrown value from
	// lasterror, so it must be set first.
	lasterror = v;
	throw SqError{};
}

void SQVM::ThrowMsg( const char *fmt, ... ) {
	char buf[512];
	va_list ap;
	va_start( ap, fmt );
	// Longer messages are cut to 511 characters plus the terminator.
	std::vsnprintf( buf, sizeof buf, fmt, ap );
	va_end( ap );
	Value text;
	{
		Unlimited u( ss );
		text = StrV( buf );
	}
	Throw( text );
}

void SQVM::ThrowMsgU( std::u16string_view s ) {
	Value text;
	{
		Unlimited u( ss );
		text = StrV( s );
	}
	Throw( text );
}

void SQVM::SetAllocError( const std::bad_alloc &e ) noexcept {
	Unlimited u( ss );
	// Building the text can itself fail, and nothing may leave a noexcept function, so the
	// fallback is a string that already exists.
	try {
		lasterror = StrV( AllocErrorText( e ) );
	} catch ( ... ) {
		lasterror = ss->str_outofmemory;
	}
}

const SQChar *sq::TypeNameOf( const Value &v ) {
	// The returned pointer is valid only until the next call on the same thread, which overwrites
	// the buffer.
	static thread_local std::u16string buf;
	buf = Ascii( RawTypeName( v.type ) );
	return buf.c_str();
}

std::u16string SQVM::ValueForMsg( const Value &v ) {
	std::u16string s;
	switch ( v.type ) {
	case OT_STRING:
		s = std::u16string( v.Str()->View() );
		break;
	case OT_INTEGER:
		AppendInt( s, v.Int() );
		break;
	case OT_FLOAT:
		AppendFloat( s, v.Flt() );
		break;
	default:
		s = Ascii( RawTypeName( v.type ) );
		break;
	}
	// Long strings are cut to 50 characters so that a key cannot swamp the message.
	if ( s.size() > 50 )
		s.resize( 50 );
	return s;
}

std::u16string sq::IndexMsg( SQVM *v, const Value &key ) {
	return u"the index '" + v->ValueForMsg( key ) + u"' does not exist";
}

// ---- printing ----
void SQVM::Print( bool err, std::u16string_view text ) {
	SQPRINTFUNCTION f = err ? ss->errfn : ss->printfn;
	if ( !f )
		return;
	// A view need not end in a terminator, which %s requires, hence the copy. Passing the text as
	// an argument also keeps percent signs in it literal.
	std::u16string t( text );
	f( this, u"%s", t.c_str() );
}

// ---- metamethods and delegation ----
bool SQVM::GetMeta( const Value &self, MetaMethod m, Value &out ) const {
	const Value &name = ss->metanames[m];
	switch ( self.type ) {
	case OT_TABLE:
	case OT_USERDATA: {
		Table *d = self.type == OT_TABLE ? self.Tab()->delegate : self.UD()->delegate;
		int guard = 0;
		// The search starts at the delegate, so a metamethod stored in the table's own slots is
		// not found. The step limit ends the walk if delegates form a loop.
		while ( d && guard++ < 1000 ) {
			if ( Table::Node *n = d->FindStr( name.Str() ) ) {
				out = n->val;
				return true;
			}
			d = d->delegate;
		}
		return false;
	}
	case OT_INSTANCE: {
		// Instances use the class's array, indexed by metamethod, so no name lookup is needed.
		const Value &mm = self.Inst()->cls->meta[m];
		if ( mm.IsNull() )
			return false;
		out = mm;
		return true;
	}
	default:
		return false;
	}
}

const Table *SQVM::DefaultDelegate( SQObjectType t ) const {
	const Value *d = nullptr;
	switch ( t ) {
	case OT_TABLE:
		d = &ss->deleg_table;
		break;
	case OT_ARRAY:
		d = &ss->deleg_array;
		break;
	case OT_STRING:
		d = &ss->deleg_string;
		break;
	case OT_INTEGER:
	case OT_FLOAT:
	case OT_BOOL:
		d = &ss->deleg_number;
		break;
	case OT_CLOSURE:
	case OT_NATIVECLOSURE:
		d = &ss->deleg_closure;
		break;
	case OT_GENERATOR:
		d = &ss->deleg_generator;
		break;
	case OT_THREAD:
		d = &ss->deleg_thread;
		break;
	case OT_CLASS:
		d = &ss->deleg_class;
		break;
	case OT_INSTANCE:
		d = &ss->deleg_instance;
		break;
	case OT_WEAKREF:
		d = &ss->deleg_weakref;
		break;
	default:
		return nullptr;
	}
	// Gives null when the shared state holds no table for this type, and callers must check for
	// it.
	return d->type == OT_TABLE ? d->Tab() : nullptr;
}

// Calls a _get/_set style metamethod; "throw null" inside means not found.
static bool CallMetaLookup( SQVM *v, const Value &mm, const Value &self, std::initializer_list<Value> args, Value &out ) {
	try {
		out = v->CallFn( mm, self, args );
		return true;
	} catch ( SqError & ) {
		// Returning false lets the caller go on to its next fallback; any other error passes
		// through with lasterror intact.
		if ( v->lasterror.IsNull() )
			return false;
		throw;
	}
}

// Lookup goes from the value's own content through delegates and _get to the type's default
// delegate, then to the root table if asked. With raw set, delegates, _get and the default
// delegate are skipped. Returns false when nothing answers, leaving the error to the caller.
bool SQVM::Get( const Value &self, const Value &key, Value &out, bool raw, bool rootFallback ) {
	switch ( self.type ) {
	case OT_TABLE: {
		Table *t = self.Tab();
		int guard = 0;
		while ( t ) {
			if ( Table::Node *n = t->Find( key ) ) {
				out = n->val;
				DerefWeak( out );
				return true;
			}
			if ( raw || ++guard > 1000 )
				break;
			t = t->delegate;
		}
		if ( !raw ) {
			Value mm;
			if ( GetMeta( self, MT_GET, mm ) && CallMetaLookup( this, mm, self, { key }, out ) )
				return true;
		}
		break;
	}
	case OT_ARRAY: {
		if ( key.IsNumeric() ) {
			SQInteger i = key.ToInt();
			auto &items = self.Arr()->items;
			if ( i >= 0 && uint64_t( i ) < items.size() ) {
				out = items[size_t( i )];
				DerefWeak( out );
				return true;
			}
			// A numeric key out of range fails at once, without trying the default delegate or the
			// root table.
			return false;
		}
		break;
	}
	case OT_STRING: {
		if ( key.IsNumeric() ) {
			SQInteger i = key.ToInt();
			String *s = self.Str();
			// Negative indexes count from the end: with length 5, -1 reads position 4. Arrays have
			// no such rule.
			if ( i < 0 )
				i += s->len;
			if ( i >= 0 && i < s->len ) {
				out = Value::Int( SQInteger( s->data[i] ) );
				return true;
			}
			return false;
		}
		break;
	}
	case OT_INSTANCE: {
		Instance *in = self.Inst();
		if ( Table::Node *n = in->cls->members->Find( key ) ) {
			// The class maps a name to a tagged index. Odd values select this instance's own
			// field, even ones a method shared through the class.
			SQInteger d = n->val.Int();
			out = ( d & 1 ) ? in->fields[size_t( d >> 1 )] : in->cls->methods[size_t( d >> 1 )].val;
			DerefWeak( out );
			return true;
		}
		if ( !raw ) {
			Value mm;
			if ( GetMeta( self, MT_GET, mm ) && CallMetaLookup( this, mm, self, { key }, out ) )
				return true;
		}
		break;
	}
	case OT_CLASS: {
		if ( self.Cls()->GetMember( key, out ) ) {
			DerefWeak( out );
			return true;
		}
		break;
	}
	case OT_USERDATA: {
		Table *t = self.UD()->delegate;
		if ( !raw && t ) {
			// The delegate is searched as a table in its own right, so its delegates, its own _get
			// and the default table functions can all answer before the userdata's _get is tried.
			Value tv( t );
			if ( Get( tv, key, out, false ) )
				return true;
			Value mm;
			if ( GetMeta( self, MT_GET, mm ) && CallMetaLookup( this, mm, self, { key }, out ) )
				return true;
		}
		if ( !rootFallback )
			return false;
		break;
	}
	default:
		break;
	}
	if ( !raw ) {
		if ( const Table *d = DefaultDelegate( self.type ) ) {
			if ( Table::Node *n = d->Find( key ) ) {
				out = n->val;
				return true;
			}
		}
	}
	if ( rootFallback && roottable.type == OT_TABLE )
		return Get( roottable, key, out, false );
	return false;
}

void SQVM::GetOrThrow( const Value &self, const Value &key, Value &out ) {
	if ( !Get( self, key, out, false ) )
		ThrowMsgU( IndexMsg( this, key ) );
}

// Assignment only changes what exists. A table slot is created here only with raw set; otherwise a
// missing key ends in false, which SetOrThrow turns into an error.
bool SQVM::Set( const Value &self, const Value &key, const Value &val, bool raw ) {
	switch ( self.type ) {
	case OT_TABLE: {
		Table *t = self.Tab();
		if ( raw ) {
			if ( key.IsNull() )
				ThrowMsg( "null cannot be used as index" );
			t->Set( key, val );
			return true;
		}
		if ( t->Update( key, val ) )
			return true;
		int guard = 0;
		// If the table lacks the key but a delegate has it, the delegate's slot is changed, which
		// everything sharing that delegate will see.
		for ( Table *d = t->delegate; d && guard < 1000; d = d->delegate, ++guard )
			if ( d->Update( key, val ) )
				return true;
		// The return value of _set is dropped; finishing without throwing null counts as success.
		Value mm, dummy;
		if ( GetMeta( self, MT_SET, mm ) && CallMetaLookup( this, mm, self, { key, val }, dummy ) )
			return true;
		return false;
	}
	case OT_ARRAY: {
		if ( !key.IsNumeric() ) {
			ThrowMsgU( u"indexing array with " + Ascii( RawTypeName( key.type ) ) );
		}
		SQInteger i = key.ToInt();
		auto &items = self.Arr()->items;
		if ( i >= 0 && uint64_t( i ) < items.size() ) {
			items[size_t( i )] = val;
			return true;
		}
		return false;
	}
	case OT_INSTANCE: {
		Instance *in = self.Inst();
		if ( Table::Node *n = in->cls->members->Find( key ) ) {
			SQInteger d = n->val.Int();
			// Methods and statics have even values and cannot be assigned through an instance, so
			// they fall through to _set.
			if ( d & 1 ) {
				in->fields[size_t( d >> 1 )] = val;
				return true;
			}
		}
		if ( raw )
			return false;
		Value mm, dummy;
		if ( GetMeta( self, MT_SET, mm ) && CallMetaLookup( this, mm, self, { key, val }, dummy ) )
			return true;
		return false;
	}
	case OT_USERDATA: {
		Value mm, dummy;
		if ( !raw && GetMeta( self, MT_SET, mm ) && CallMetaLookup( this, mm, self, { key, val }, dummy ) )
			return true;
		return false;
	}
	case OT_CLASS:
		ThrowMsg( "trying to set 'class'" );
	default:
		ThrowMsgU( u"trying to set '" + Ascii( RawTypeName( self.type ) ) + u"'" );
	}
}

void SQVM::SetOrThrow( const Value &self, const Value &key, const Value &val ) {
	if ( !Set( self, key, val, false ) )
		ThrowMsgU( IndexMsg( this, key ) );
}

void SQVM::NewSlot( const Value &self, const Value &key, const Value &val, bool bstatic, bool raw ) {
	if ( key.IsNull() )
		ThrowMsg( "null cannot be used as index" );
	switch ( self.type ) {
	case OT_TABLE: {
		Table *t = self.Tab();
		// _newslot is asked only for a key the table itself lacks; an existing key is overwritten
		// directly. Once called, the metamethod is responsible for storing the value, as nothing
		// is stored here.
		if ( !raw && !t->Find( key ) ) {
			Value mm;
			if ( GetMeta( self, MT_NEWSLOT, mm ) ) {
				CallFn( mm, self, { key, val } );
				return;
			}
		}
		t->Set( key, val );
		return;
	}
	case OT_INSTANCE:
	case OT_USERDATA: {
		Value mm;
		if ( GetMeta( self, MT_NEWSLOT, mm ) ) {
			CallFn( mm, self, { key, val } );
			return;
		}
		if ( self.type == OT_INSTANCE )
			ThrowMsg( "class instances do not support the new slot operator" );
		break;
	}
	case OT_CLASS: {
		Class *c = self.Cls();
		if ( c->locked && val.type != OT_CLOSURE && val.type != OT_NATIVECLOSURE && !bstatic )
			ThrowMsg( "trying to modify a class that has already been instantiated" );
		// Passing raw as true means _newmember is not called on this path.
		NewMember( c, key, val, Value(), bstatic, true );
		return;
	}
	default:
		break;
	}
	ThrowMsgU( u"indexing " + Ascii( RawTypeName( self.type ) ) + u" with " + Ascii( RawTypeName( key.type ) ) );
}

void SQVM::NewMember( Class *c, const Value &key, const Value &val, const Value &attrs, bool bstatic, bool raw ) {
	if ( key.IsNull() )
		ThrowMsg( "null cannot be used as index" );
	// A class with _newmember takes over completely: it receives key, value, attributes and the
	// static flag, and nothing is stored here.
	if ( !raw && !c->meta[MT_NEWMEMBER].IsNull() ) {
		CallFn( c->meta[MT_NEWMEMBER], Value( c ), { key, val, attrs, Value::Bool( bstatic ) } );
		return;
	}
	if ( c->locked && !bstatic && val.type != OT_CLOSURE && val.type != OT_NATIVECLOSURE ) {
		Table::Node *n = c->members->Find( key );
		if ( !n || ( n->val.Int() & 1 ) )
			ThrowMsg( "trying to modify a class that has already been instantiated" );
	}
	Value v = val;
	if ( v.type == OT_CLOSURE && c->base ) {
		// methods remember the base class of the class they belong to
		Closure *cl = v.Clo();
		// A closure that already belongs under another base is cloned, so the other class's method
		// keeps its own base. One without a base is marked in place, which its other holders see
		// too.
		if ( cl->base != c->base ) {
			if ( cl->base ) {
				Closure *copy = cl->CloneClosure();
				v = Value( copy );
				cl = copy;
				// The base is a hand-counted reference: the clone's old one is given up here, and
				// the new one is counted below.
				cl->base->Release();
			}
			cl->base = c->base;
			c->base->AddRef();
		}
	}
	if ( key.type == OT_STRING ) {
		// Metamethods go into the meta array and never into members, so ordinary lookup by name
		// does not find them there.
		for ( int i = 0; i < MT_LAST; ++i ) {
			if ( StrEq( ss->metanames[i].Str(), key.Str() ) ) {
				c->meta[i] = v;
				return;
			}
		}
	}
	bool isfield = !bstatic && v.type != OT_CLOSURE && v.type != OT_NATIVECLOSURE;
	if ( Table::Node *n = c->members->Find( key ) ) {
		// Replacing a member of the same kind reuses its index, so existing indexes stay valid. If
		// the kind changes, a new entry is appended below and the name is pointed at it.
		SQInteger d = n->val.Int();
		if ( ( d & 1 ) && isfield ) {
			c->fields[size_t( d >> 1 )] = { v, attrs };
			return;
		}
		if ( !( d & 1 ) && !isfield ) {
			c->methods[size_t( d >> 1 )] = { v, attrs };
			return;
		}
	}
	if ( isfield ) {
		c->fields.push_back( { v, attrs } );
		// The index is shifted left and tagged with 1 for a field: the third field, index 2, is
		// stored as 5, while the third method is stored as 4.
		c->members->Set( key, Value::Int( SQInteger( ( c->fields.size() - 1 ) << 1 ) | 1 ) );
	} else {
		c->methods.push_back( { v, attrs } );
		c->members->Set( key, Value::Int( SQInteger( ( c->methods.size() - 1 ) << 1 ) ) );
	}
}

// Where _delslot exists it replaces the removal, and its result becomes the deleted value. For a
// missing table key, raw gives null and the normal path throws.
void SQVM::DeleteSlot( const Value &self, const Value &key, Value &out, bool raw ) {
	switch ( self.type ) {
	case OT_TABLE: {
		Value mm;
		if ( !raw && GetMeta( self, MT_DELSLOT, mm ) ) {
			out = CallFn( mm, self, { key } );
			return;
		}
		Table::Node *n = self.Tab()->Find( key );
		if ( !n ) {
			if ( raw ) {
				out.SetNull();
				return;
			}
			ThrowMsgU( IndexMsg( this, key ) );
		}
		// The value must be copied out before Remove, since n points into the table.
		out = n->val;
		self.Tab()->Remove( key );
		return;
	}
	case OT_INSTANCE: {
		Value mm;
		if ( GetMeta( self, MT_DELSLOT, mm ) ) {
			out = CallFn( mm, self, { key } );
			return;
		}
		ThrowMsg( "cannot delete a slot from instance" );
	}
	case OT_USERDATA: {
		Value mm;
		if ( GetMeta( self, MT_DELSLOT, mm ) ) {
			out = CallFn( mm, self, { key } );
			return;
		}
		ThrowMsg( "cannot delete a slot from userdata" );
	}
	default:
		ThrowMsg( "attempt to delete a slot from a %s", RawTypeName( self.type ) );
	}
}

// ---- arithmetic ----
static const char kOpChars[] = "+-*/%";

// The operator number indexes kOpChars, both switches and the mms table, so all four must keep the
// same order.
void SQVM::Arith( int op, const Value &a, const Value &b, Value &out ) {
	if ( a.type == OT_INTEGER && b.type == OT_INTEGER ) {
		SQInteger x = a.v.nInteger, y = b.v.nInteger;
		switch ( op ) {
		case 0:
			// Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined:
			// the largest integer plus 1 becomes the smallest.
			out.SetInt( SQInteger( uint64_t( x ) + uint64_t( y ) ) );
			return;
		case 1:
			out.SetInt( SQInteger( uint64_t( x ) - uint64_t( y ) ) );
			return;
		case 2:
			out.SetInt( SQInteger( uint64_t( x ) * uint64_t( y ) ) );
			return;
		case 3:
			if ( y == 0 )
				ThrowMsg( "division by zero" );
			// Negating the smallest integer has no 64-bit result, so this one quotient is refused.
			// Other divisions truncate toward zero: -7 / 2 gives -3.
			if ( y == -1 && x == INT64_MIN )
				ThrowMsg( "integer overflow" );
			out.SetInt( y == -1 ? -x : x / y );
			return;
		case 4:
			if ( y == 0 )
				ThrowMsg( "modulo by zero" );
			// Any remainder by -1 is 0. Answering directly avoids computing INT64_MIN % -1, which
			// is undefined in C++.
			out.SetInt( y == -1 ? 0 : x % y );
			return;
		}
	}
	// One float operand makes the whole operation float, so 7 / 2.0 gives 3.5. Zero divisors are
	// not checked here, unlike in the integer case.
	if ( a.IsNumeric() && b.IsNumeric() ) {
		SQFloat x = a.ToFloat(), y = b.ToFloat();
		SQFloat r = 0;
		switch ( op ) {
		case 0:
			r = x + y;
			break;
		case 1:
			r = x - y;
			break;
		case 2:
			r = x * y;
			break;
		case 3:
			r = x / y;
			break;
		case 4:
			// The result takes the sign of the left operand, as the integer remainder does: -7 and
			// 3 give -1.
			r = std::fmod( x, y );
			break;
		}
		out = Value::Float( r );
		return;
	}
	// This comes before metamethods, so adding a string to a table joins their texts and does not
	// call _add.
	if ( op == 0 && ( a.type == OT_STRING || b.type == OT_STRING ) ) {
		out = Value( ConcatText( a, b ) );
		return;
	}
	// Only the left operand is asked for a metamethod: t * 2 can reach _mul, but 2 * t throws.
	if ( a.type == OT_TABLE || a.type == OT_INSTANCE || a.type == OT_USERDATA ) {
		static const MetaMethod mms[] = { MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO };
		Value mm;
		if ( GetMeta( a, mms[op], mm ) ) {
			out = CallFn( mm, a, { b } );
			return;
		}
	}
	ThrowMsg( "arith op %c on between '%s' and '%s'", kOpChars[op], RawTypeName( a.type ), RawTypeName( b.type ) );
}

void SQVM::BitOp( int op, const Value &a, const Value &b, Value &out ) {
	if ( a.type != OT_INTEGER || b.type != OT_INTEGER )
		ThrowMsg( "bitwise op between '%s' and '%s'", RawTypeName( a.type ), RawTypeName( b.type ) );
	SQInteger x = a.v.nInteger, y = b.v.nInteger;
	SQInteger r = 0;
	switch ( op ) {
	case 0:
		r = x & y;
		break;
	case 1:
		r = x | y;
		break;
	case 2:
		r = x ^ y;
		break;
	case 3:
		// The mask keeps the count within 0 to 63, because larger or negative counts are undefined
		// in C++. A shift by 65 acts as a shift by 1.
		r = SQInteger( uint64_t( x ) << ( y & 63 ) );
		break;
	case 4:
		// Keeps the sign, so -8 shifted by 1 gives -4. The unsigned case below fills with zeros,
		// so -1 shifted by 63 gives 1.
		r = x >> ( y & 63 );
		break;
	case 5:
		r = SQInteger( uint64_t( x ) >> ( y & 63 ) );
		break;
	}
	out.SetInt( r );
}

// No metamethod is consulted, so _cmp has no effect on equality. Across types only numbers can
// match, as with 2 and 2.0.
bool SQVM::Equal( const Value &a, const Value &b ) const {
	if ( a.type == b.type )
		return a.RawSame( b );
	if ( a.IsNumeric() && b.IsNumeric() )
		return a.ToFloat() == b.ToFloat();
	return false;
}

SQInteger SQVM::Compare( const Value &a, const Value &b ) {
	if ( a.type == OT_INTEGER && b.type == OT_INTEGER )
		return a.v.nInteger < b.v.nInteger ? -1 : ( a.v.nInteger > b.v.nInteger ? 1 : 0 );
	if ( a.IsNumeric() && b.IsNumeric() ) {
		SQFloat x = a.ToFloat(), y = b.ToFloat();
		return x < y ? -1 : ( x > y ? 1 : 0 );
	}
	if ( a.type == b.type ) {
		switch ( a.type ) {
		case OT_STRING: {
			String *x = a.Str();
			String *y = b.Str();
			SQInteger n = x->len < y->len ? x->len : y->len;
			// Order is by raw 16-bit code unit, with no locale or case rules. If one string begins
			// the other, the shorter sorts first: "ab" before "abc".
			for ( SQInteger i = 0; i < n; ++i )
				if ( x->data[i] != y->data[i] )
					return x->data[i] < y->data[i] ? -1 : 1;
			return x->len < y->len ? -1 : ( x->len > y->len ? 1 : 0 );
		}
		case OT_TABLE:
		case OT_INSTANCE:
		case OT_USERDATA: {
			Value mm;
			if ( GetMeta( a, MT_CMP, mm ) ) {
				Value r = CallFn( mm, a, { b } );
				if ( r.type != OT_INTEGER )
					ThrowMsg( "_cmp must return an integer" );
				// The result is passed on as it is, so callers should rely on its sign and not
				// expect exactly -1 or 1.
				return r.Int();
			}
			break;
		}
		case OT_NULL:
			return 0;
		case OT_BOOL:
			return a.Int() - b.Int();
		default:
			break;
		}
		// Objects without _cmp are ordered by address: consistent while they live, but not
		// repeatable between runs.
		uintptr_t x = uintptr_t( a.v.pRef ), y = uintptr_t( b.v.pRef );
		return x < y ? -1 : ( x > y ? 1 : 0 );
	}
	// Null sorts below every other type. Any other mix of types, apart from two numbers, is an
	// error.
	if ( a.type == OT_NULL )
		return -1;
	if ( b.type == OT_NULL )
		return 1;
	ThrowMsgU( u"comparison between '" + ValueForMsg( a ) + u"' and '" + ValueForMsg( b ) + u"'" );
}

// ---- conversion ----
static void PtrText( std::u16string &s, const char *type, const void *p ) {
	char buf[96];
	std::snprintf( buf, sizeof buf, "(%s : 0x%016llX)", type, static_cast<unsigned long long>( uintptr_t( p ) ) );
	s = Ascii( buf );
}

// The text `+` joins: strings and integers are read in place, anything else converted.
std::u16string_view SQVM::TextOf( const Value &v, SQChar ( &digits )[20], Value &converted ) {
	if ( v.type == OT_STRING )
		return v.Str()->View();
	// Twenty characters hold the longest value, -9223372036854775808, without a terminator. The
	// view points into the caller's buffer, so that buffer must outlive it.
	if ( v.type == OT_INTEGER )
		return { digits, size_t( FormatInt( v.Int(), digits ) ) };
	ToString( v, converted );
	return converted.Str()->View();
}

String *SQVM::ConcatText( const Value &a, const Value &b ) {
	// The buffers and converted values stay in scope until Concat has read both views, which may
	// point into them.
	SQChar da[20], db[20];
	Value ca, cb;
	std::u16string_view ta = TextOf( a, da, ca );
	std::u16string_view tb = TextOf( b, db, cb );
	return String::Concat( ss, ta, tb );
}

void SQVM::ToString( const Value &v, Value &out ) {
	std::u16string s;
	switch ( v.type ) {
	case OT_STRING:
		out = v;
		return;
	case OT_INTEGER: {
		SQChar digits[20];
		out = Value( String::Create( ss, digits, FormatInt( v.Int(), digits ) ) );
		return;
	}
	case OT_FLOAT:
		AppendFloat( s, v.Flt() );
		break;
	case OT_BOOL:
		s = v.Int() ? u"true" : u"false";
		break;
	case OT_TABLE:
	case OT_INSTANCE:
	case OT_USERDATA: {
		Value mm;
		if ( GetMeta( v, MT_TOSTRING, mm ) ) {
			Value r = CallFn( mm, v, {} );
			// A _tostring result that is not a string is ignored, and the type and address are
			// shown instead.
			if ( r.type == OT_STRING ) {
				out = r;
				return;
			}
		}
		PtrText( s, RawTypeName( v.type ), v.v.pRef );
		break;
	}
	default:
		PtrText( s, RawTypeName( v.type ), v.IsRef() ? v.v.pRef : v.v.pUserPointer );
		break;
	}
	out = StrV( s );
}

std::u16string SQVM::ToU16( const Value &v ) {
	Value s;
	ToString( v, s );
	return std::u16string( s.Str()->View() );
}

Value SQVM::TypeOf( const Value &v ) {
	if ( v.type == OT_TABLE || v.type == OT_INSTANCE || v.type == OT_USERDATA ) {
		Value mm;
		// Whatever _typeof returns is passed on unchecked, so the result need not be a string.
		if ( GetMeta( v, MT_TYPEOF, mm ) )
			return CallFn( mm, v, {} );
	}
	return StrV( RawTypeName( v.type ) );
}

void SQVM::Clone( const Value &v, Value &out ) {
	switch ( v.type ) {
	case OT_TABLE: {
		Value nt( v.Tab()->CloneTable() );
		Value mm;
		// _cloned runs on the new table with the original as its argument. It is looked up through
		// the clone, and out is set only once it has succeeded.
		if ( GetMeta( nt, MT_CLONED, mm ) )
			CallFn( mm, nt, { v } );
		out = nt;
		return;
	}
	case OT_ARRAY: {
		Array *a = new Array( ss );
		// Wrapping the array before filling it means it is released if the copy throws. The copy
		// is shallow: nested containers are shared.
		Value na( a );
		a->items = v.Arr()->items;
		out = na;
		return;
	}
	case OT_INSTANCE: {
		Instance *src = v.Inst();
		Instance *in = new Instance( ss, src->cls );
		Value ni( in );
		// Field values are copied straight from the source, and no script constructor is called
		// here.
		in->fields = src->fields;
		Value mm;
		if ( GetMeta( ni, MT_CLONED, mm ) )
			CallFn( mm, ni, { v } );
		out = ni;
		return;
	}
	default:
		ThrowMsg( "cloning a %s", RawTypeName( v.type ) );
	}
}

// Membership ignores metamethods, and a table's delegates are not searched. A userdata has no
// slots of its own, so its direct delegate is checked instead.
bool SQVM::InOp( const Value &key, const Value &obj ) {
	switch ( obj.type ) {
	case OT_TABLE:
		return obj.Tab()->Find( key ) != nullptr;
	case OT_INSTANCE:
		return obj.Inst()->cls->Has( key );
	case OT_CLASS:
		return obj.Cls()->Has( key );
	case OT_ARRAY:
		if ( !key.IsNumeric() )
			return false;
		return key.ToInt() >= 0 && uint64_t( key.ToInt() ) < obj.Arr()->items.size();
	case OT_STRING: {
		if ( !key.IsNumeric() )
			return false;
		SQInteger i = key.ToInt();
		if ( i < 0 )
			i += obj.Str()->len;
		return i >= 0 && i < obj.Str()->len;
	}
	case OT_USERDATA: {
		Value out;
		return obj.UD()->delegate && obj.UD()->delegate->Find( key );
	}
	default:
		return false;
	}
}

Value SQVM::CreateInstance( Class *c ) {
	return Value( new Instance( ss, c ) );
}

// Walks from the innermost call outward, skipping entries without a script closure. The first one
// found decides, even if its base is null.
Class *SQVM::RunningClassBase() const {
	for ( size_t i = cis.size(); i-- > 0; )
		if ( cis[i].closure )
			return cis[i].closure->base;
	return nullptr;
}
