// The public C API on top of the virtual machine.
#include "sqvm.h"

#include <cstdlib>
#include <cstring>

using namespace sq;

namespace {

// Turns an API index into the stack slot it names. The result refers to the slot itself, not to a
// copy, so a method that still needs the value after a pop or a push first copies it into a local
// Value.
Value &Stk( HSQUIRRELVM v, SQInteger idx ) {
	return v->At( idx );
}

// Stores the message as the last error and returns SQ_ERROR, so a caller can write `return Fail(
// ... )`. It leaves the value stack alone, and operands a caller has not popped yet stay where
// they are.
SQRESULT Fail( HSQUIRRELVM v, const char *msg ) {
	v->lasterror = v->StrV( msg );
	return SQ_ERROR;
}

// Runs an operation that may raise a script error; converts it into SQ_ERROR.
template <class F>
SQRESULT Guard( HSQUIRRELVM v, F &&f ) {
	// Both depths are recorded on entry so that a failure can unwind to them. The top is lowered
	// to the saved mark but not raised, so operands popped before Guard stay consumed: with 5
	// values, sq_get pops the key, Guard saves 4, and a failed lookup returns with 4.
	uint32_t savedtop = v->top;
	size_t savedcis = v->cis.size();
	try {
		f();
		return SQ_OK;
	} catch ( SqError & ) {
		// Frames opened by the failed operation go before its values do. This branch does not
		// write lasterror, so the error already recorded there is what the host reads.
		if ( v->cis.size() > savedcis )
			v->cis.truncate( savedcis );
		if ( v->top > savedtop )
			v->SetTop( savedtop );
		return SQ_ERROR;
	} catch ( std::bad_alloc &e ) {
		if ( v->cis.size() > savedcis )
			v->cis.truncate( savedcis );
		if ( v->top > savedtop )
			v->SetTop( savedtop );
		// A failed allocation carries no script error yet, so it is turned into one here. This
		// happens after the unwinding, when the stacks are back at their saved depths.
		v->SetAllocError( e );
		return SQ_ERROR;
	}
}

// Builds an owning Value from a raw handle. The two fields are copied by hand, so the reference
// the Value will give back later has to be added by hand too.
Value PtrValue( const HSQOBJECT &o ) {
	Value r;
	r.type = o._type;
	r.v = o._unVal;
	if ( r.IsRef() )
		r.Obj()->AddRef();
	return r;
}

void InitStrings( SharedState *ss ) {
	// The order has to match the MT_ enumerators, because the position in this array becomes the
	// index in metanames. With fewer names than MT_LAST the trailing entries would be null
	// pointers handed to MakeString.
	static const char *names[MT_LAST] = { "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof", "_nexti", "_cmp",
		"_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited" };
	for ( int i = 0; i < MT_LAST; ++i )
		ss->metanames[i] = MakeString( ss, names[i] );
	ss->str_constructor = MakeString( ss, "constructor" );
	ss->str_this = MakeString( ss, "this" );
	ss->str_vargv = MakeString( ss, "vargv" );
	ss->str_unknown = MakeString( ss, "unknown" );
	ss->str_main = MakeString( ss, "main" );
	ss->str_native = MakeString( ss, "NATIVE" );
}

} // namespace

extern "C" {

// Creates the shared state, the main machine on top of it, then the strings and tables both rely
// on, and registers the base library last, when all of these exist. Returns null when a step
// throws.
HSQUIRRELVM sq_open( SQInteger initialstacksize ) {
	SharedState *ss = new ( std::nothrow ) SharedState();
	if ( !ss )
		return nullptr;
	try {
		SQVM *v = new SQVM( ss, true );
		// This reference belongs to the host and is the one sq_close gives back.
		v->AddRef();
		ss->mainvm = v;
		// Sizes from 17 to 1048575 are taken as given and others fall back to 1024, so a request
		// for 16 yields 1024 and not 16.
		v->GrowStack( uint32_t( initialstacksize > 16 && initialstacksize < ( 1 << 20 ) ? initialstacksize : 1024 ) );
		InitStrings( ss );
		ss->str_outofmemory = MakeString( ss, "out of memory" );
		// The root table hangs on the machine handle, while the registry and the constant table
		// hang on the shared state. Threads therefore see one registry but can each have a root
		// table of their own.
		v->roottable = Value( new Table( ss ) );
		ss->registry = Value( new Table( ss ) );
		ss->consttable = Value( new Table( ss ) );
		RegisterBaseLib( v );
		return v;
	} catch ( ... ) {
		return nullptr;
	}
}

HSQUIRRELVM sq_newthread( HSQUIRRELVM friendvm, SQInteger initialstacksize ) {
	SharedState *ss = friendvm->ss;
	SQVM *t = new SQVM( ss, false );
	// From here on tv owns the thread, so it is released if growing its stack throws.
	Value tv( t );
	t->GrowStack( uint32_t( initialstacksize > 16 && initialstacksize < ( 1 << 20 ) ? initialstacksize : 64 ) );
	// The thread starts with the same root table object as its friend. A later sq_setroottable on
	// either handle changes that handle alone.
	t->roottable = friendvm->roottable;
	// The pushed value is what keeps the thread alive; the returned pointer adds no reference. A
	// host that wants to pop it must hold the thread in another way first, for example with
	// sq_addref.
	friendvm->Push( tv );
	return t;
}

void sq_close( HSQUIRRELVM v ) {
	if ( !v )
		return;
	SharedState *ss = v->ss;
	// A thread handle gives up one reference and leaves the machine running. The teardown below
	// runs for the main handle alone.
	if ( !v->ismain ) {
		v->Release();
		return;
	}
	// Break every cycle: each collectable object drops what it references, then the
	// last references go.
	std::vector<Collectable *> all;
	// The objects are collected into a vector first, because dropping references changes the
	// collector's list while it would be walked.
	for ( Collectable *c = ss->gcfirst; c; c = c->gcnext )
		all.push_back( c );
	// The extra reference keeps each pointer in `all` valid. Without it, Clear on one object could
	// free another that the loop has yet to visit.
	for ( auto *c : all )
		c->AddRef();
	for ( auto *c : all )
		c->Clear();
	// This forgets the host's counts but does not release the objects, so one still held through
	// sq_addref keeps its references and survives the teardown.
	ss->hostrefs.clear();
	ss->consttable.SetNull();
	ss->registry.SetNull();
	ss->errorhandler.SetNull();
	for ( Value *d : { &ss->deleg_table, &ss->deleg_array, &ss->deleg_string, &ss->deleg_number, &ss->deleg_closure, &ss->deleg_generator,
			  &ss->deleg_thread, &ss->deleg_class, &ss->deleg_instance, &ss->deleg_weakref } )
		d->SetNull();
	// Now that cycles are cut, giving back the extra references frees each object that nothing
	// else holds.
	for ( auto *c : all )
		c->Release();
	v->Release();
	// The names and fixed strings must be let go before the test at the end, which deletes the
	// shared state only when its string count is zero.
	for ( auto &m : ss->metanames )
		m.SetNull();
	for ( Value *s :
		{ &ss->str_constructor, &ss->str_this, &ss->str_vargv, &ss->str_unknown, &ss->str_main, &ss->str_native, &ss->str_outofmemory } )
		s->SetNull();
	// objects still alive here were held by the host past the machine's life; they leak
	// rather than dangle (what they hold is still on the account).
	if ( !ss->gcfirst && ss->strcount == 0 && ss->memused == 0 )
		delete ss;
}

void sq_setmemorylimit( HSQUIRRELVM v, SQUnsignedInteger bytes ) {
	// Clamps instead of cutting off high bits: with a 32-bit size_t, a limit of 4294967297 would
	// otherwise turn into 1.
	v->ss->memlimit = bytes > SQUnsignedInteger( SIZE_MAX ) ? SIZE_MAX : size_t( bytes );
}
SQUnsignedInteger sq_getmemorylimit( HSQUIRRELVM v ) {
	return v->ss->memlimit;
}
SQUnsignedInteger sq_getmemoryused( HSQUIRRELVM v ) {
	return v->ss->memused;
}
SQUserPointer sq_getmemoryaccount( HSQUIRRELVM v ) {
	// The account is the shared state itself, so every thread of a machine charges the same one,
	// and sq_chargememory casts the pointer straight back.
	return v->ss;
}

const SQChar *sq_chargememory( SQUserPointer account, SQInteger bytes ) {
	SharedState *ss = static_cast<SharedState *>( account );
	if ( bytes < 0 ) {
		// Negating the smallest 64-bit value would overflow, so 1 is added before the negation and
		// again after it. For -5 this gives -( -4 ) + 1 = 5.
		UnchargeMemory( ss, size_t( -( bytes + 1 ) ) + 1 );
		return nullptr;
	}
	try {
		ChargeMemory( ss, size_t( bytes ) );
	} catch ( const LimitError &e ) {
		// The narrow text of the exception is mapped to a UTF-16 literal, which the caller can
		// keep without freeing. Any text other than "script interrupted" is reported as out of
		// memory.
		return std::strcmp( e.text, "script interrupted" ) == 0 ? u"script interrupted" : u"out of memory";
	}
	return nullptr;
}

// Takes the handler from the top of the stack. With an empty frame or a value of another type it
// changes nothing and reports nothing, and the value stays on the stack.
void sq_seterrorhandler( HSQUIRRELVM v ) {
	if ( v->top <= v->FrameBase() )
		return;
	Value &h = Stk( v, -1 );
	if ( h.type == OT_CLOSURE || h.type == OT_NATIVECLOSURE || h.type == OT_NULL ) {
		// Copied before the pop, since h refers to the slot that is about to go. The handler sits
		// in the shared state and so applies to all threads of the machine.
		v->ss->errorhandler = h;
		v->Pop( 1 );
	}
}

void sq_setcompilererrorhandler( HSQUIRRELVM v, SQCOMPILERERROR f ) {
	v->ss->comperr = f;
}
SQCOMPILERERROR sq_getcompilererrorhandler( HSQUIRRELVM v ) {
	return v->ss->comperr;
}

void sq_setprintfunc( HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc ) {
	// Both functions are replaced together, so a host that wants to change one has to pass the
	// current value of the other.
	v->ss->printfn = printfunc;
	v->ss->errfn = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc( HSQUIRRELVM v ) {
	return v->ss->printfn;
}
SQPRINTFUNCTION sq_geterrorfunc( HSQUIRRELVM v ) {
	return v->ss->errfn;
}
void sq_setforeignptr( HSQUIRRELVM v, SQUserPointer p ) {
	v->foreign = p;
}
SQUserPointer sq_getforeignptr( HSQUIRRELVM v ) {
	return v->foreign;
}
void sq_setsharedforeignptr( HSQUIRRELVM v, SQUserPointer p ) {
	v->ss->foreign = p;
}
SQUserPointer sq_getsharedforeignptr( HSQUIRRELVM v ) {
	return v->ss->foreign;
}

SQRESULT sq_suspendvm( HSQUIRRELVM v ) {
	(void)v;
	// Nothing is suspended at this point. A native function returns this value to the interpreter,
	// and that return is what suspends the thread.
	return kSuspendFlag;
}

SQRESULT sq_wakeupvm( HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror ) {
	// Only a suspended thread can be woken; an idle or running one is refused before its stack is
	// touched.
	if ( v->state != SQ_VMSTATE_SUSPENDED )
		return Fail( v, "cannot resume a vm that is not running any code" );
	// The wake value becomes the result of the call that suspended the thread. It stays null when
	// resumedret is false or the stack is empty.
	Value wake;
	if ( resumedret && v->top > 0 ) {
		wake = v->stack[v->top - 1];
		v->Pop( 1 );
	}
	// When waking with an error, the wake value doubles as the error object, so it must be in
	// lasterror before the thread continues.
	if ( throwerror )
		v->lasterror = wake;
	Value out;
	bool done = false;
	SQRESULT r = Guard( v, [&] { done = WakeupThread( v, wake, throwerror != 0, raiseerror != 0, out ); } );
	// WakeupThread tells whether the thread finished. If it suspended again, the value pushed for
	// the host is the one it suspended with, not a return value.
	if ( SQ_SUCCEEDED( r ) && retval )
		v->Push( done ? out : v->suspendval );
	return r;
}

SQInteger sq_getvmstate( HSQUIRRELVM v ) {
	return v->state;
}
SQInteger sq_getversion( void ) {
	return SQUIRREL_VERSION_NUMBER;
}

void sq_setinterrupthook( HSQUIRRELVM v, SQINTERRUPTHOOK hook, SQUserPointer user, SQInteger interval ) {
	v->ss->hook = hook;
	v->ss->hookuser = user;
	// Zero and negative intervals become 1000 instructions.
	v->ss->hookinterval = interval > 0 ? interval : 1000;
	// The countdown is a 32-bit number, so larger intervals are clamped to INT32_MAX. The hook and
	// interval are shared by the machine, while the countdown is restarted for this handle alone.
	v->hookcounter = int32_t( v->ss->hookinterval < INT32_MAX ? v->ss->hookinterval : INT32_MAX );
}

// ---- compiler ----
SQRESULT sq_compilebuffer( HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror ) {
	Value out;
	std::u16string err;
	SQInteger line = 0, col = 0;
	// Null text compiles as empty text whatever size says, and a negative size also counts as 0
	// below: unlike in sq_pushstring, it does not mean "up to NUL".
	if ( !s )
		size = 0;
	bool ok;
	try {
		ok = Compile( v, s ? s : u"", size < 0 ? 0 : size, sourcename, out, err, line, col );
	} catch ( SqError & ) {
		err = u"out of memory";
		ok = false;
	} catch ( std::bad_alloc &e ) {
		err = Ascii( AllocErrorText( e ) );
		ok = false;
	}
	if ( !ok ) {
		// The last error is set whether or not raiseerror is given; raiseerror decides only if the
		// compiler error callback is called as well. Nothing is pushed on failure.
		v->lasterror = v->StrV( err );
		if ( raiseerror && v->ss->comperr )
			v->ss->comperr( v, err.c_str(), sourcename ? sourcename : u"unknown", line, col );
		return SQ_ERROR;
	}
	v->Push( out );
	return SQ_OK;
}

SQRESULT sq_compile( HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror ) {
	std::u16string buf;
	for ( ;; ) {
		// The text is gathered whole before compiling. Since 0 ends it, a NUL unit cannot be part
		// of a source read this way; other results are cut to their low 16 bits.
		SQInteger c = read( p );
		if ( c == 0 )
			break;
		buf.push_back( SQChar( c ) );
	}
	return sq_compilebuffer( v, buf.data(), SQInteger( buf.size() ), sourcename, raiseerror );
}

void sq_enabledebuginfo( HSQUIRRELVM, SQBool ) {
}
void sq_notifyallexceptions( HSQUIRRELVM, SQBool ) {
}

// ---- stack ----
void sq_push( HSQUIRRELVM v, SQInteger idx ) {
	// The copy comes first so that Push is not given a reference into the very stack it may have
	// to grow.
	Value c = Stk( v, idx );
	v->Push( c );
}
void sq_pop( HSQUIRRELVM v, SQInteger n ) {
	v->Pop( uint32_t( n ) );
}
void sq_poptop( HSQUIRRELVM v ) {
	v->Pop( 1 );
}
void sq_remove( HSQUIRRELVM v, SQInteger idx ) {
	// Shifts every value above the slot down by one, then pops the leftover at the top. Removing
	// index 2 from a b c d moves c and d down and leaves a c d.
	int64_t a = v->AbsIndex( idx );
	for ( uint32_t i = uint32_t( a ); i + 1 < v->top; ++i )
		v->stack[i] = std::move( v->stack[i + 1] );
	v->Pop( 1 );
}
SQInteger sq_gettop( HSQUIRRELVM v ) {
	// Counts the values of the current frame only: with top at 12 and the frame starting at 9 the
	// answer is 3.
	return SQInteger( v->top ) - SQInteger( v->FrameBase() );
}
void sq_settop( HSQUIRRELVM v, SQInteger newtop ) {
	// A negative top is treated as 0, which empties the current frame without reaching into the
	// caller's values below it.
	if ( newtop < 0 )
		newtop = 0;
	v->SetTop( v->FrameBase() + uint32_t( newtop ) );
}
SQRESULT sq_reservestack( HSQUIRRELVM v, SQInteger nsize ) {
	return Guard( v, [&] { v->Reserve( uint32_t( nsize ) ); } );
}
SQInteger sq_cmp( HSQUIRRELVM v ) {
	SQInteger r = 0;
	// The outcome of Guard is dropped, so a comparison that raises an error returns 0 just as
	// equal values do. The two values stay on the stack.
	Guard( v, [&] {
		Value a = Stk( v, -2 ), b = Stk( v, -1 );
		r = v->Compare( a, b );
	} );
	return r;
}
void sq_move( HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx ) {
	// The value is copied, so src keeps its own. For reference types both stacks then refer to the
	// same object.
	Value c = Stk( src, idx );
	dest->Push( c );
}

// ---- creation ----
SQUserPointer sq_newuserdata( HSQUIRRELVM v, SQUnsignedInteger size ) {
	UserData *u = new UserData( v->ss, size_t( size ) );
	v->Push( Value( u ) );
	// The block belongs to the userdata, so the pointer ends with the last reference to the
	// object. A host that pops the value must keep it referenced elsewhere while it uses the
	// memory.
	return u->mem.data();
}
void sq_newtable( HSQUIRRELVM v ) {
	v->Push( Value( new Table( v->ss ) ) );
}
void sq_newtableex( HSQUIRRELVM v, SQInteger cap ) {
	v->Push( Value( new Table( v->ss, uint32_t( cap > 0 ? cap : 0 ) ) ) );
}
void sq_newarray( HSQUIRRELVM v, SQInteger size ) {
	v->Push( Value( new Array( v->ss, size_t( size > 0 ? size : 0 ) ) ) );
}

void sq_newclosure( HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars ) {
	NativeClosure *nc = new NativeClosure( v->ss, func );
	// The closure is owned from the start, so it is released if storing a free variable throws.
	Value ncv( nc );
	// Walks from the deepest value up, so the order of pushing becomes the order of the free
	// variables. For three it reads -3, -2, -1, and the value pushed first gets index 0.
	for ( SQUnsignedInteger i = 0; i < nfreevars; ++i )
		nc->outers.push_back( Stk( v, -SQInteger( nfreevars ) + SQInteger( i ) ) );
	// The flag is set wherever a native closure gains free variables, a parameter check or a bound
	// environment. New code that adds one of these has to set it as well.
	nc->special = nfreevars > 0;
	v->Pop( uint32_t( nfreevars ) );
	v->Push( ncv );
}

SQRESULT sq_setparamscheck( HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask ) {
	// Works on the native closure at the top of the stack and leaves it there, so the call can
	// follow sq_newclosure directly.
	Value &o = Stk( v, -1 );
	if ( o.type != OT_NATIVECLOSURE )
		return Fail( v, "native closure expected" );
	NativeClosure *nc = o.NClo();
	nc->special = true;
	nc->nparamscheck = nparamscheck;
	// An earlier mask is discarded, and with a null typemask the list stays empty, which leaves
	// just the count to check.
	nc->typecheck.clear();
	if ( typemask ) {
		// Collects the type bits of one argument; an entry is stored once no '|' follows. "tsn|b"
		// gives three entries: 0x20 for the table, 0x10 for the string, and 0x0E for integer,
		// float or bool.
		uint32_t mask = 0;
		for ( const SQChar *p = typemask; *p; ++p ) {
			switch ( *p ) {
			case 'o':
				mask |= _RT_NULL;
				break;
			case 'i':
				mask |= _RT_INTEGER;
				break;
			case 'f':
				mask |= _RT_FLOAT;
				break;
			case 'n':
				mask |= _RT_INTEGER | _RT_FLOAT;
				break;
			case 's':
				mask |= _RT_STRING;
				break;
			case 't':
				mask |= _RT_TABLE;
				break;
			case 'a':
				mask |= _RT_ARRAY;
				break;
			case 'u':
				mask |= _RT_USERDATA;
				break;
			case 'c':
				mask |= _RT_CLOSURE | _RT_NATIVECLOSURE;
				break;
			case 'g':
				mask |= _RT_GENERATOR;
				break;
			case 'p':
				mask |= _RT_USERPOINTER;
				break;
			case 'v':
				mask |= _RT_THREAD;
				break;
			case 'x':
				mask |= _RT_INSTANCE;
				break;
			case 'y':
				mask |= _RT_CLASS;
				break;
			case 'b':
				mask |= _RT_BOOL;
				break;
			case 'r':
				mask |= _RT_WEAKREF;
				break;
			case '.':
				// Sets every bit, so alternatives joined to it make no difference.
				mask = 0xFFFFFFFFu;
				break;
			case ' ':
				// A space skips the storing step below, so it adds no entry of its own.
				continue;
			default:
				return Fail( v, "invalid param type mask" );
			}
			// Looking one unit ahead stays inside the string, because *p is not the terminator and
			// p[1] is at worst the terminator itself.
			if ( p[1] == '|' ) {
				++p; // the next letter joins this argument's alternatives
				continue;
			}
			nc->typecheck.push_back( mask );
			mask = 0;
		}
		// The special count asks for exactly as many arguments as the mask describes: 3 for
		// "tsn|b", `this` included.
		if ( nparamscheck == SQ_MATCHTYPEMASKSTRING )
			nc->nparamscheck = SQInteger( nc->typecheck.size() );
	}
	return SQ_OK;
}

SQRESULT sq_bindenv( HSQUIRRELVM v, SQInteger idx ) {
	Value &f = Stk( v, idx );
	// The environment is the value at the top. The closure at idx is not changed: a copy of it is
	// bound, and that copy takes the environment's place on the stack.
	Value env = Stk( v, -1 );
	if ( env.type != OT_TABLE && env.type != OT_CLASS && env.type != OT_INSTANCE )
		return Fail( v, "invalid environment" );
	// An object has at most one WeakRef, kept in its weak field. It is reused when present, as in
	// sq_weakref, so all weak references to an object are the same value.
	WeakRef *w = env.Obj()->weak;
	if ( !w ) {
		w = new WeakRef( env.Obj() );
		env.Obj()->weak = w;
	}
	Value wv( w );
	Value nf;
	if ( f.type == OT_CLOSURE ) {
		Closure *c = f.Clo()->CloneClosure();
		nf = Value( c );
		// The environment is held weakly, so a bound closure does not keep it alive and a table
		// that stores a closure bound to itself forms no cycle.
		c->env = wv;
	} else if ( f.type == OT_NATIVECLOSURE ) {
		NativeClosure *c = f.NClo()->CloneNative();
		nf = Value( c );
		c->env = wv;
		c->special = true;
	} else {
		return Fail( v, "the target is not a closure" );
	}
	v->Pop( 1 );
	v->Push( nf );
	return SQ_OK;
}

void sq_pushstring( HSQUIRRELVM v, const SQChar *s, SQInteger len ) {
	// Null text pushes a null value instead of an empty string, so the stack still grows by one as
	// the caller expects.
	if ( !s ) {
		v->Push( Value() );
		return;
	}
	if ( len < 0 ) {
		// The length is counted in UTF-16 units up to the first NUL.
		len = 0;
		while ( s[len] )
			++len;
	}
	// outside any call there is no script to raise the limit's error in: the text becomes null
	if ( len > kMaxStringLength && v->cis.size() == 0 ) {
		v->Push( Value() );
		return;
	}
	v->Push( Value( String::Create( v->ss, s, len ) ) );
}
// Pushes a plain value from its parts (the stack grows, or the slot lets go of a value).
[[gnu::noinline]] static void PushPlainSlow( HSQUIRRELVM v, SQObjectType type, SQObjectValue val ) {
	// The parts are put into a real Value, so Push can handle both growth and the release of what
	// the slot held before.
	Value x;
	x.type = type;
	x.v = val;
	v->Push( std::move( x ) );
}

// A plain value is written straight into a free slot that holds no reference: no temporary
// value, and no call for the common case.
[[gnu::always_inline]] static inline void PushPlain( HSQUIRRELVM v, SQObjectType type, SQObjectValue val ) {
	uint32_t t = v->top;
	// The slot at top is free but may still hold an old value. Writing over a reference without
	// releasing it would lose its count, so that case, like a full stack, goes through Push.
	if ( t >= v->stackcap || v->stack[t].IsRef() ) [[unlikely]]
		return PushPlainSlow( v, type, val );
	v->stack[t].type = type;
	v->stack[t].v = val;
	v->top = t + 1;
}

void sq_pushfloat( HSQUIRRELVM v, SQFloat f ) {
	SQObjectValue val;
	// The float fills four of the union's eight bytes. Zeroing the wide member first gives the
	// remaining bytes a fixed value.
	val.nInteger = 0;
	val.fFloat = f;
	PushPlain( v, OT_FLOAT, val );
}
void sq_pushinteger( HSQUIRRELVM v, SQInteger n ) {
	SQObjectValue val;
	val.nInteger = n;
	PushPlain( v, OT_INTEGER, val );
}
void sq_pushbool( HSQUIRRELVM v, SQBool b ) {
	SQObjectValue val;
	// Any nonzero input is stored as 1, so true has one representation on the stack.
	val.nInteger = b ? 1 : 0;
	PushPlain( v, OT_BOOL, val );
}
void sq_pushuserpointer( HSQUIRRELVM v, SQUserPointer p ) {
	v->Push( Value::UserPtr( p ) );
}
void sq_pushnull( HSQUIRRELVM v ) {
	v->Push( Value() );
}
void sq_pushthread( HSQUIRRELVM v, HSQUIRRELVM thread ) {
	v->Push( Value( thread ) );
}

SQObjectType sq_gettype( HSQUIRRELVM v, SQInteger idx ) {
	return Stk( v, idx ).type;
}

SQRESULT sq_typeof( HSQUIRRELVM v, SQInteger idx ) {
	return Guard( v, [&] {
		Value o = Stk( v, idx );
		Value t = v->TypeOf( o );
		v->Push( t );
	} );
}

SQInteger sq_getsize( HSQUIRRELVM v, SQInteger idx ) {
	// What is counted depends on the type: UTF-16 units for a string, entries for a table, items
	// for an array, bytes for userdata, and the declared user data size for a class or an
	// instance.
	Value &o = Stk( v, idx );
	switch ( o.type ) {
	case OT_STRING:
		return o.Str()->len;
	case OT_TABLE:
		return o.Tab()->count;
	case OT_ARRAY:
		return SQInteger( o.Arr()->items.size() );
	case OT_USERDATA:
		return SQInteger( o.UD()->mem.size() );
	case OT_INSTANCE:
		return o.Inst()->cls->udsize;
	case OT_CLASS:
		return o.Cls()->udsize;
	default:
		// The error result doubles as the size, so a caller sees -1 for types that have none.
		return Fail( v, "type not supported" );
	}
}

SQHash sq_gethash( HSQUIRRELVM v, SQInteger idx ) {
	return HashValue( Stk( v, idx ) );
}

SQRESULT sq_getbase( HSQUIRRELVM v, SQInteger idx ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_CLASS )
		return Fail( v, "invalid type" );
	// A class without a base pushes null and still succeeds, so a caller can climb the chain until
	// it meets null.
	Class *b = o.Cls()->base;
	v->Push( b ? Value( b ) : Value() );
	return SQ_OK;
}

SQBool sq_instanceof( HSQUIRRELVM v ) {
	Value &c = Stk( v, -1 );
	Value &o = Stk( v, -2 );
	// Operands of the wrong type answer false rather than raising an error, and both values stay
	// on the stack.
	if ( c.type != OT_CLASS || o.type != OT_INSTANCE )
		return SQFalse;
	// The search starts at the instance's own class and follows the bases. With B derived from A,
	// an instance of B matches both B and A.
	for ( Class *k = o.Inst()->cls; k; k = k->base )
		if ( k == c.Cls() )
			return SQTrue;
	return SQFalse;
}

SQRESULT sq_tostring( HSQUIRRELVM v, SQInteger idx ) {
	return Guard( v, [&] {
		Value o = Stk( v, idx ), s;
		v->ToString( o, s );
		v->Push( s );
	} );
}

void sq_tobool( HSQUIRRELVM v, SQInteger idx, SQBool *b ) {
	*b = IsFalse( Stk( v, idx ) ) ? SQFalse : SQTrue;
}

SQRESULT sq_getstring( HSQUIRRELVM v, SQInteger idx, const SQChar **c ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_STRING )
		return Fail( v, "wrong type" );
	*c = o.Str()->data;
	return SQ_OK;
}

SQRESULT sq_getstringandsize( HSQUIRRELVM v, SQInteger idx, const SQChar **c, SQInteger *size ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_STRING )
		return Fail( v, "wrong type" );
	*c = o.Str()->data;
	*size = o.Str()->len;
	return SQ_OK;
}

SQRESULT sq_getinteger( HSQUIRRELVM v, SQInteger idx, SQInteger *i ) {
	Value &o = Stk( v, idx );
	if ( o.type == OT_INTEGER || o.type == OT_FLOAT ) {
		*i = o.ToInt();
		return SQ_OK;
	}
	// A bool is accepted as well and reads as 0 or 1. sq_getfloat does not accept one.
	if ( o.type == OT_BOOL ) {
		*i = o.Int();
		return SQ_OK;
	}
	return Fail( v, "wrong type" );
}

SQRESULT sq_getfloat( HSQUIRRELVM v, SQInteger idx, SQFloat *f ) {
	Value &o = Stk( v, idx );
	if ( !o.IsNumeric() )
		return Fail( v, "wrong type" );
	*f = o.ToFloat();
	return SQ_OK;
}

SQRESULT sq_getbool( HSQUIRRELVM v, SQInteger idx, SQBool *b ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_BOOL )
		return Fail( v, "wrong type" );
	*b = o.Int() ? SQTrue : SQFalse;
	return SQ_OK;
}

SQRESULT sq_getthread( HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_THREAD )
		return Fail( v, "wrong type" );
	*thread = o.Thread();
	return SQ_OK;
}

SQRESULT sq_getuserpointer( HSQUIRRELVM v, SQInteger idx, SQUserPointer *p ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_USERPOINTER )
		return Fail( v, "wrong type" );
	*p = o.v.pUserPointer;
	return SQ_OK;
}

SQRESULT sq_getuserdata( HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_USERDATA )
		return Fail( v, "wrong type" );
	if ( p )
		*p = o.UD()->mem.data();
	if ( typetag )
		*typetag = o.UD()->typetag;
	return SQ_OK;
}

SQRESULT sq_settypetag( HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag ) {
	Value &o = Stk( v, idx );
	if ( o.type == OT_USERDATA )
		o.UD()->typetag = typetag;
	else if ( o.type == OT_CLASS )
		o.Cls()->typetag = typetag;
	else
		return Fail( v, "invalid object type" );
	return SQ_OK;
}

// Reads the type tag of the three types that have one and reports through ok if there was any. An
// instance shows the tag of its class; base classes are not searched here, unlike in
// sq_getinstanceup.
static SQUserPointer TagOf( const Value &o, bool &ok ) {
	ok = true;
	if ( o.type == OT_USERDATA )
		return o.UD()->typetag;
	if ( o.type == OT_CLASS )
		return o.Cls()->typetag;
	if ( o.type == OT_INSTANCE )
		return o.Inst()->cls->typetag;
	ok = false;
	return nullptr;
}

SQRESULT sq_gettypetag( HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag ) {
	bool ok;
	*typetag = TagOf( Stk( v, idx ), ok );
	return ok ? SQ_OK : Fail( v, "invalid object type" );
}

SQRESULT sq_getobjtypetag( const HSQOBJECT *o, SQUserPointer *typetag ) {
	// The temporary borrows the object without adding a reference. Its type is therefore set back
	// to null before it is destroyed, or it would release a reference it never took.
	Value tmp;
	tmp.type = o->_type;
	tmp.v = o->_unVal;
	bool ok;
	*typetag = TagOf( tmp, ok );
	tmp.type = OT_NULL;
	return ok ? SQ_OK : SQ_ERROR;
}

void sq_setreleasehook( HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook ) {
	Value &o = Stk( v, idx );
	if ( o.type == OT_USERDATA )
		o.UD()->hook = hook;
	else if ( o.type == OT_INSTANCE )
		o.Inst()->hook = hook;
}

SQChar *sq_getscratchpad( HSQUIRRELVM v, SQInteger minsize ) {
	auto &s = v->ss->scratch;
	// One unit is added to the request, and the buffer grows by half beyond the need: 100 asks for
	// 101 and allocates 151. All threads of the machine share this buffer.
	size_t need = size_t( minsize > 0 ? minsize : 0 ) + 1;
	if ( s.size() < need )
		s.resize( need + need / 2 );
	return s.data();
}

SQRESULT sq_stackinfos( HSQUIRRELVM v, SQInteger level, SQStackInfos *si ) {
	if ( level < 0 || size_t( level ) >= v->cis.size() )
		return SQ_ERROR;
	// Level 0 is the innermost call, which is the last entry: with three frames, level 0 reads
	// entry 2 and level 2 reads entry 0.
	CallInfo &ci = v->cis[v->cis.size() - 1 - size_t( level )];
	if ( ci.closure ) {
		FuncProto *p = ci.closure->proto;
		si->funcname = p->name ? p->name->data : u"unknown";
		si->source = p->source ? p->source->data : u"unknown";
		// The saved pc already points past the instruction being executed, so the line is looked
		// up one step back. At the very start there is nothing before it, and 0 is used.
		uint32_t pc = uint32_t( ci.pc - p->code.data() );
		si->line = p->LineAt( pc > 0 ? pc - 1 : 0 );
	} else {
		si->funcname = ci.native->name.type == OT_STRING ? ci.native->name.Str()->data : u"unknown";
		si->source = u"NATIVE";
		si->line = -1;
	}
	return SQ_OK;
}

namespace {
// Listed in the order of the OP_ enumerators, since the opcode is the index. The assertion below
// checks the number of names but cannot notice two swapped ones.
const char *const kOpNames[] = { "LOADNULL", "LOADK", "LOADINT", "LOADFLOAT", "LOADBOOL", "MOVE", "GETOUTER", "SETOUTER", "LOADROOT",
	"NEWTABLE", "NEWARRAY", "APPEND", "NEWSLOT", "NEWMEMBER", "GET", "GETK", "SET", "SETK", "GETVAR", "SETVAR", "DELETE", "ADD", "SUB",
	"MUL", "DIV", "MOD", "ADDI", "BAND", "BOR", "BXOR", "SHL", "SHR", "USHR", "EQ", "NE", "LT", "LE", "GT", "GE", "CMP3", "NEG", "NOT",
	"BNOT", "TYPEOF", "CLONE", "RESUME", "IN", "INSTANCEOF", "JMP", "JZ", "JNZ", "JCMP", "JCMPK", "INCJCMP", "INCJCMPK", "CALL", "TAILCALL",
	"PREPCALLK", "PREPCALL", "RETURN", "YIELD", "CLOSURE", "CLASS", "FOREACH", "PUSHTRAP", "POPTRAP", "THROW", "CLOSE", "GETBASE", "INCL",
	"ADDK", "SUBK", "MULK", "DIVK", "MODK", "PREPCALLVAR" };
static_assert( sizeof kOpNames / sizeof kOpNames[0] == OP_COUNT, "one name per instruction" );

// One line per instruction (pc, name, a, b, c, x); the word after a compare-and-jump is its
// jump distance and is listed as such. Nested functions follow their parent.
void DumpProto( const FuncProto *p, std::u16string &out ) {
	out += u"function ";
	out += p->name ? p->name->View() : u"unknown";
	out += u"\n";
	for ( size_t pc = 0; pc < p->code.size(); ++pc ) {
		const Instr &in = p->code[pc];
		// steps are signed
		bool step = in.op == OP_INCL || in.op == OP_ADDI || in.op == OP_INCJCMP || in.op == OP_INCJCMPK;
		// Steps are read as signed 16-bit numbers, so a c field of 0xFFFF is listed as -1 for a
		// step and as 65535 elsewhere.
		int c = step ? int( int16_t( in.c ) ) : int( in.c );
		out += FormatU16( "%4d %-10s %d %d %d %d\n", int( pc ), kOpNames[in.op], in.a, in.b, c, in.x );
		if ( in.op == OP_JCMP || in.op == OP_JCMPK || in.op == OP_INCJCMP || in.op == OP_INCJCMPK ) {
			// The jump word is consumed here so that the loop does not decode it as an
			// instruction. It keeps its own number, and the listed positions stay equal to the
			// real ones.
			++pc;
			out += FormatU16( "%4d   jump %d\n", int( pc ), int( p->code[pc].bc() ) );
		}
	}
	for ( const FuncProto *f : p->funcs )
		DumpProto( f, out );
}
} // namespace

SQRESULT sq_getcodedump( HSQUIRRELVM v, SQInteger idx ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_CLOSURE )
		return sq_throwerror( v, u"the value is not a script function" );
	std::u16string out;
	DumpProto( o.Clo()->proto, out );
	v->Push( v->StrV( out ) );
	return SQ_OK;
}

SQRESULT sq_getfunctioninfo( HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi ) {
	if ( level < 0 || size_t( level ) >= v->cis.size() )
		return SQ_ERROR;
	CallInfo &ci = v->cis[v->cis.size() - 1 - size_t( level )];
	// Native frames have no prototype and are refused here, whereas sq_stackinfos describes them
	// too.
	if ( !ci.closure )
		return SQ_ERROR;
	FuncProto *p = ci.closure->proto;
	// The prototype serves as the id, so closures created from the same function share it.
	fi->funcid = p;
	fi->name = p->name ? p->name->data : u"unknown";
	fi->source = p->source ? p->source->data : u"unknown";
	// This is the first recorded line of the function, not the line being executed, and 0 when no
	// line information is present.
	fi->line = p->lines.empty() ? 0 : p->lines[0].line;
	return SQ_OK;
}

SQRESULT sq_getclosureinfo( HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars ) {
	Value &o = Stk( v, idx );
	if ( o.type == OT_CLOSURE ) {
		*nparams = o.Clo()->proto->nparams;
		*nfreevars = o.Clo()->outers.size();
		return SQ_OK;
	}
	// For a native closure the count is the parameter check cast to unsigned. "At least 2" is
	// stored as -2, so the caller has to cast the result back to a signed type to see it.
	if ( o.type == OT_NATIVECLOSURE ) {
		*nparams = SQUnsignedInteger( o.NClo()->nparamscheck );
		*nfreevars = o.NClo()->outers.size();
		return SQ_OK;
	}
	return Fail( v, "the object is not a closure" );
}

SQRESULT sq_getclosurename( HSQUIRRELVM v, SQInteger idx ) {
	Value o = Stk( v, idx );
	if ( o.type == OT_CLOSURE )
		v->Push( Value( o.Clo()->proto->name ) );
	else if ( o.type == OT_NATIVECLOSURE )
		v->Push( o.NClo()->name );
	else
		return Fail( v, "the target is not a closure" );
	return SQ_OK;
}

SQRESULT sq_setnativeclosurename( HSQUIRRELVM v, SQInteger idx, const SQChar *name ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_NATIVECLOSURE )
		return Fail( v, "the object is not a nativeclosure" );
	std::u16string n( name ? name : u"" );
	o.NClo()->name = v->StrV( n );
	return SQ_OK;
}

SQRESULT sq_setinstanceup( HSQUIRRELVM v, SQInteger idx, SQUserPointer p ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_INSTANCE )
		return Fail( v, "the object is not a class instance" );
	o.Inst()->up = p;
	return SQ_OK;
}

SQRESULT sq_getinstanceup( HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_INSTANCE )
		return Fail( v, "the object is not a class instance" );
	// With a tag, the instance's class and then its bases are searched, so an object of a derived
	// class passes the check for its base's tag. A null tag skips the check.
	if ( typetag ) {
		Class *c = o.Inst()->cls;
		while ( c && c->typetag != typetag )
			c = c->base;
		if ( !c )
			return Fail( v, "invalid type tag" );
	}
	*p = o.Inst()->up;
	return SQ_OK;
}

SQRESULT sq_setclassudsize( HSQUIRRELVM v, SQInteger idx, SQInteger udsize ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_CLASS )
		return Fail( v, "the object is not a class" );
	if ( o.Cls()->locked )
		return Fail( v, "the class is locked" );
	o.Cls()->udsize = udsize;
	return SQ_OK;
}

SQRESULT sq_newclass( HSQUIRRELVM v, SQBool hasbase ) {
	Class *base = nullptr;
	Value bv;
	if ( hasbase ) {
		// The copy keeps the base class referenced after it leaves the stack. It is popped only
		// once the new class exists, so a wrong base type leaves the stack as it was.
		bv = Stk( v, -1 );
		if ( bv.type != OT_CLASS )
			return Fail( v, "invalid base type" );
		base = bv.Cls();
	}
	Value cv( new Class( v->ss, base ) );
	if ( hasbase )
		v->Pop( 1 );
	v->Push( cv );
	return SQ_OK;
}

SQRESULT sq_createinstance( HSQUIRRELVM v, SQInteger idx ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_CLASS )
		return Fail( v, "the object is not a class" );
	v->Push( v->CreateInstance( o.Cls() ) );
	return SQ_OK;
}

SQRESULT sq_setattributes( HSQUIRRELVM v, SQInteger idx ) {
	// All three values are read before the pop, because idx is relative to the stack as the caller
	// left it. A null key addresses the class itself, any other key a member.
	Value c = Stk( v, idx );
	if ( c.type != OT_CLASS )
		return Fail( v, "the object is not a class" );
	Value key = Stk( v, -2 ), val = Stk( v, -1 );
	v->Pop( 2 );
	Class *cl = c.Cls();
	if ( key.IsNull() ) {
		Value old = cl->attrs;
		cl->attrs = val;
		v->Push( old );
		return SQ_OK;
	}
	Table::Node *n = cl->members->Find( key );
	if ( !n )
		return Fail( v, "wrong index" );
	// The member table stores a packed position: the low bit selects fields (1) or methods (0) and
	// the rest is the index. So 7 means fields[3] and 6 means methods[3].
	SQInteger d = n->val.Int();
	ClassMember &m = ( d & 1 ) ? cl->fields[size_t( d >> 1 )] : cl->methods[size_t( d >> 1 )];
	Value old = m.attrs;
	m.attrs = val;
	// The previous attributes take the place of the key and the new value. When the member is
	// unknown, those two have been popped and nothing is pushed.
	v->Push( old );
	return SQ_OK;
}

SQRESULT sq_getattributes( HSQUIRRELVM v, SQInteger idx ) {
	Value c = Stk( v, idx );
	if ( c.type != OT_CLASS )
		return Fail( v, "the object is not a class" );
	Value key = Stk( v, -1 );
	// The key is consumed whether or not the member is found; on success the attributes replace
	// it.
	v->Pop( 1 );
	Class *cl = c.Cls();
	if ( key.IsNull() ) {
		v->Push( cl->attrs );
		return SQ_OK;
	}
	Table::Node *n = cl->members->Find( key );
	if ( !n )
		return Fail( v, "wrong index" );
	SQInteger d = n->val.Int();
	v->Push( ( d & 1 ) ? cl->fields[size_t( d >> 1 )].attrs : cl->methods[size_t( d >> 1 )].attrs );
	return SQ_OK;
}

SQRESULT sq_getclass( HSQUIRRELVM v, SQInteger idx ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_INSTANCE )
		return Fail( v, "the object is not a class instance" );
	v->Push( Value( o.Inst()->cls ) );
	return SQ_OK;
}

void sq_weakref( HSQUIRRELVM v, SQInteger idx ) {
	Value o = Stk( v, idx );
	// Plain values have no object to refer to, so they are pushed unchanged: a weak reference to 5
	// is simply 5.
	if ( !o.IsRef() ) {
		v->Push( o );
		return;
	}
	GCObj *t = o.Obj();
	if ( !t->weak )
		t->weak = new WeakRef( t );
	v->Push( Value( t->weak ) );
}

SQRESULT sq_getdefaultdelegate( HSQUIRRELVM v, SQObjectType t ) {
	const Table *d = v->DefaultDelegate( t );
	if ( !d )
		return Fail( v, "the type doesn't have a default delegate" );
	// The delegate itself is pushed, not a copy, so changes the host makes reach the table the
	// interpreter uses.
	v->Push( Value( const_cast<Table *>( d ) ) );
	return SQ_OK;
}

// ---- object manipulation ----
void sq_pushroottable( HSQUIRRELVM v ) {
	v->Push( v->roottable );
}
void sq_pushregistrytable( HSQUIRRELVM v ) {
	v->Push( v->ss->registry );
}
void sq_pushconsttable( HSQUIRRELVM v ) {
	v->Push( v->ss->consttable );
}

SQRESULT sq_setroottable( HSQUIRRELVM v ) {
	Value &o = Stk( v, -1 );
	if ( o.type != OT_TABLE && o.type != OT_NULL )
		return Fail( v, "invalid type" );
	// Assigned before the pop, as o refers to the slot being popped. Null is accepted here, while
	// sq_setconsttable insists on a table.
	v->roottable = o;
	v->Pop( 1 );
	return SQ_OK;
}

SQRESULT sq_setconsttable( HSQUIRRELVM v ) {
	Value &o = Stk( v, -1 );
	if ( o.type != OT_TABLE )
		return Fail( v, "invalid type, expected table" );
	v->ss->consttable = o;
	v->Pop( 1 );
	return SQ_OK;
}

SQRESULT sq_newslot( HSQUIRRELVM v, SQInteger idx, SQBool bstatic ) {
	// Target, key and value must all be in the current frame.
	if ( sq_gettop( v ) < 3 )
		return Fail( v, "not enough params in the stack" );
	// idx is resolved while key and value are still on the stack, so a table directly below them
	// is -3. Both are popped before the operation and stay consumed if it fails.
	Value self = Stk( v, idx ), key = Stk( v, -2 ), val = Stk( v, -1 );
	v->Pop( 2 );
	return Guard( v, [&] { v->NewSlot( self, key, val, bstatic != 0 ); } );
}

SQRESULT sq_deleteslot( HSQUIRRELVM v, SQInteger idx, SQBool pushval ) {
	Value self = Stk( v, idx ), key = Stk( v, -1 );
	v->Pop( 1 );
	return Guard( v, [&] {
		Value out;
		v->DeleteSlot( self, key, out, false );
		if ( pushval )
			v->Push( out );
	} );
}

SQRESULT sq_rawdeleteslot( HSQUIRRELVM v, SQInteger idx, SQBool pushval ) {
	Value self = Stk( v, idx ), key = Stk( v, -1 );
	v->Pop( 1 );
	if ( self.type != OT_TABLE )
		return Fail( v, "rawdeleteslot works only on tables" );
	Value out;
	// A missing key is no error here: out stays null and is pushed if asked for. The value is
	// copied before Remove, because n points into the table.
	if ( Table::Node *n = self.Tab()->Find( key ) ) {
		out = n->val;
		self.Tab()->Remove( key );
	}
	if ( pushval )
		v->Push( out );
	return SQ_OK;
}

SQRESULT sq_set( HSQUIRRELVM v, SQInteger idx ) {
	Value self = Stk( v, idx ), key = Stk( v, -2 ), val = Stk( v, -1 );
	v->Pop( 2 );
	return Guard( v, [&] { v->SetOrThrow( self, key, val ); } );
}

SQRESULT sq_get( HSQUIRRELVM v, SQInteger idx ) {
	Value self = Stk( v, idx ), key = Stk( v, -1 );
	v->Pop( 1 );
	return Guard( v, [&] {
		Value out;
		v->GetOrThrow( self, key, out );
		v->Push( out );
	} );
}

SQRESULT sq_rawget( HSQUIRRELVM v, SQInteger idx ) {
	Value self = Stk( v, idx ), key = Stk( v, -1 );
	v->Pop( 1 );
	return Guard( v, [&] {
		Value out;
		// The raw counterpart of sq_get: the last argument selects the raw lookup. A missing key
		// is raised inside Guard, which turns it into SQ_ERROR with the message as last error.
		if ( !v->Get( self, key, out, true ) )
			v->ThrowMsg( "the index doesn't exist" );
		v->Push( out );
	} );
}

SQRESULT sq_rawset( HSQUIRRELVM v, SQInteger idx ) {
	Value self = Stk( v, idx ), key = Stk( v, -2 ), val = Stk( v, -1 );
	v->Pop( 2 );
	return Guard( v, [&] {
		// Raw writing to a class creates a member, non-static and without attributes, rather than
		// assigning to an existing slot.
		if ( self.type == OT_CLASS ) {
			v->NewMember( self.Cls(), key, val, Value(), false, true );
			return;
		}
		if ( !v->Set( self, key, val, true ) )
			v->ThrowMsgU( u"the index '" + v->ValueForMsg( key ) + u"' does not exist" );
	} );
}

static SQRESULT NewMemberImpl( HSQUIRRELVM v, SQInteger idx, SQBool bstatic, bool raw ) {
	// Three operands lie above the class: key at -3, value at -2, attributes at -1. A class
	// directly below them is therefore -4. They are consumed even if the target turns out not to
	// be a class.
	Value self = Stk( v, idx ), key = Stk( v, -3 ), val = Stk( v, -2 ), attrs = Stk( v, -1 );
	v->Pop( 3 );
	if ( self.type != OT_CLASS )
		return Fail( v, "new member only works with classes" );
	return Guard( v, [&] { v->NewMember( self.Cls(), key, val, attrs, bstatic != 0, raw ); } );
}
SQRESULT sq_newmember( HSQUIRRELVM v, SQInteger idx, SQBool bstatic ) {
	return NewMemberImpl( v, idx, bstatic, false );
}
SQRESULT sq_rawnewmember( HSQUIRRELVM v, SQInteger idx, SQBool bstatic ) {
	return NewMemberImpl( v, idx, bstatic, true );
}

SQRESULT sq_arrayappend( HSQUIRRELVM v, SQInteger idx ) {
	Value a = Stk( v, idx );
	if ( a.type != OT_ARRAY )
		return Fail( v, "array expected" );
	// The limit is checked before anything changes, so on failure the value is still on the stack
	// and the array is as before.
	if ( a.Arr()->items.size() >= kMaxArrayLength )
		return Fail( v, "array too large" );
	a.Arr()->items.push_back( Stk( v, -1 ) );
	v->Pop( 1 );
	return SQ_OK;
}

SQRESULT sq_arraypop( HSQUIRRELVM v, SQInteger idx, SQBool pushval ) {
	Value a = Stk( v, idx );
	if ( a.type != OT_ARRAY )
		return Fail( v, "array expected" );
	auto &items = a.Arr()->items;
	if ( items.empty() )
		return Fail( v, "empty array" );
	// Copied before pop_back, which destroys the item the reference would point to.
	Value last = items.back();
	items.pop_back();
	if ( pushval )
		v->Push( last );
	return SQ_OK;
}

SQRESULT sq_arrayresize( HSQUIRRELVM v, SQInteger idx, SQInteger newsize ) {
	Value a = Stk( v, idx );
	if ( a.type != OT_ARRAY )
		return Fail( v, "array expected" );
	if ( newsize < 0 )
		return Fail( v, "negative size" );
	// The cast to unsigned is sound only because negative sizes were refused just above.
	if ( uint64_t( newsize ) > kMaxArrayLength )
		return Fail( v, "array too large" );
	a.Arr()->items.resize( size_t( newsize ) );
	return SQ_OK;
}

SQRESULT sq_arrayreverse( HSQUIRRELVM v, SQInteger idx ) {
	Value a = Stk( v, idx );
	if ( a.type != OT_ARRAY )
		return Fail( v, "array expected" );
	auto &items = a.Arr()->items;
	// j is one past the item to swap, so an empty array needs no special case. With 5 items it
	// swaps 0 with 4 and 1 with 3, then stops at i = 2, j = 3.
	for ( size_t i = 0, j = items.size(); i + 1 < j; ++i, --j )
		std::swap( items[i], items[j - 1] );
	return SQ_OK;
}

SQRESULT sq_arrayremove( HSQUIRRELVM v, SQInteger idx, SQInteger itemidx ) {
	Value a = Stk( v, idx );
	if ( a.type != OT_ARRAY )
		return Fail( v, "array expected" );
	auto &items = a.Arr()->items;
	if ( itemidx < 0 || uint64_t( itemidx ) >= items.size() )
		return Fail( v, "index out of range" );
	items.erase( items.begin() + long( itemidx ) );
	return SQ_OK;
}

SQRESULT sq_arrayinsert( HSQUIRRELVM v, SQInteger idx, SQInteger destpos ) {
	Value a = Stk( v, idx );
	if ( a.type != OT_ARRAY )
		return Fail( v, "array expected" );
	auto &items = a.Arr()->items;
	// Here the position may equal the size, which appends; sq_arrayremove stops one short of it.
	if ( destpos < 0 || uint64_t( destpos ) > items.size() )
		return Fail( v, "index out of range" );
	if ( items.size() >= kMaxArrayLength )
		return Fail( v, "array too large" );
	items.insert( items.begin() + long( destpos ), Stk( v, -1 ) );
	v->Pop( 1 );
	return SQ_OK;
}

SQRESULT sq_setdelegate( HSQUIRRELVM v, SQInteger idx ) {
	Value self = Stk( v, idx ), d = Stk( v, -1 );
	if ( d.type != OT_TABLE && d.type != OT_NULL )
		return Fail( v, "invalid delegate" );
	Table *dt = d.type == OT_TABLE ? d.Tab() : nullptr;
	if ( self.type == OT_TABLE ) {
		// Follows the chain of the new delegate and refuses if it leads back to the target. If a
		// delegates to b, making a the delegate of b walks a, then b, and stops. Without this, a
		// walk like this one would not end.
		for ( Table *t = dt; t; t = t->delegate )
			if ( t == self.Tab() )
				return Fail( v, "delegate cycle" );
		self.Tab()->SetDelegate( dt );
	} else if ( self.type == OT_USERDATA ) {
		// Needs no cycle check: only tables can be delegates, so no chain can lead back to a
		// userdata.
		self.UD()->SetDelegate( dt );
	} else {
		return Fail( v, "wrong type" );
	}
	v->Pop( 1 );
	return SQ_OK;
}

SQRESULT sq_getdelegate( HSQUIRRELVM v, SQInteger idx ) {
	Value &self = Stk( v, idx );
	Table *d = nullptr;
	if ( self.type == OT_TABLE )
		d = self.Tab()->delegate;
	else if ( self.type == OT_USERDATA )
		d = self.UD()->delegate;
	else
		return Fail( v, "wrong type" );
	v->Push( d ? Value( d ) : Value() );
	return SQ_OK;
}

SQRESULT sq_clone( HSQUIRRELVM v, SQInteger idx ) {
	return Guard( v, [&] {
		Value o = Stk( v, idx ), out;
		v->Clone( o, out );
		v->Push( out );
	} );
}

SQRESULT sq_setfreevariable( HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval ) {
	Value f = Stk( v, idx );
	Value val = Stk( v, -1 );
	// A script closure reaches its variable through a pointer, so the write shows in every closure
	// that shares the variable. A native closure stores the value itself, and the write stays in
	// that closure.
	if ( f.type == OT_CLOSURE ) {
		if ( nval >= f.Clo()->outers.size() )
			return Fail( v, "invalid free var index" );
		*f.Clo()->outers[nval]->ptr = val;
	} else if ( f.type == OT_NATIVECLOSURE ) {
		if ( nval >= f.NClo()->outers.size() )
			return Fail( v, "invalid free var index" );
		f.NClo()->outers[nval] = val;
	} else {
		return Fail( v, "invalid type" );
	}
	v->Pop( 1 );
	return SQ_OK;
}

const SQChar *sq_getfreevariable( HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval ) {
	Value f = Stk( v, idx );
	// On success the value is pushed and its name returned. Null means that nothing was pushed, so
	// the caller must not pop then.
	if ( f.type == OT_CLOSURE && nval < f.Clo()->outers.size() ) {
		v->Push( *f.Clo()->outers[nval]->ptr );
		return f.Clo()->proto->outers[nval].name->data;
	}
	if ( f.type == OT_NATIVECLOSURE && nval < f.NClo()->outers.size() ) {
		v->Push( f.NClo()->outers[nval] );
		return u"@NATIVE";
	}
	return nullptr;
}

SQRESULT sq_next( HSQUIRRELVM v, SQInteger idx ) {
	Value o = Stk( v, idx );
	Value &it = Stk( v, -1 );
	// The iterator is the position to look at next, with null standing for 0. It is advanced in
	// its slot, and key and value are pushed above it, so the caller pops two values before the
	// next round.
	SQInteger i = it.type == OT_INTEGER ? it.Int() : 0;
	if ( it.type != OT_NULL && it.type != OT_INTEGER )
		return Fail( v, "invalid iterator" );
	switch ( o.type ) {
	case OT_TABLE: {
		int64_t n = o.Tab()->Next( i );
		// The end of the iteration returns SQ_ERROR without setting a message, so lasterror does
		// not tell it apart from a failure.
		if ( n < 0 )
			return SQ_ERROR;
		Value k = o.Tab()->nodes[n].key, val = o.Tab()->nodes[n].val;
		// Next can pass over unused nodes, so the new position follows the node found, not the one
		// asked for: starting at 0 and finding node 2 stores 3.
		Stk( v, -1 ) = Value::Int( n + 1 );
		v->Push( k );
		v->Push( val );
		return SQ_OK;
	}
	case OT_ARRAY: {
		auto &items = o.Arr()->items;
		if ( i < 0 || uint64_t( i ) >= items.size() )
			return SQ_ERROR;
		Value val = items[size_t( i )];
		Stk( v, -1 ) = Value::Int( i + 1 );
		v->Push( Value::Int( i ) );
		v->Push( val );
		return SQ_OK;
	}
	case OT_CLASS: {
		Class *c = o.Cls();
		int64_t n = c->members->Next( i );
		if ( n < 0 )
			return SQ_ERROR;
		Value k = c->members->nodes[n].key;
		// The packed position described in sq_setattributes: low bit for field or method, the rest
		// the index.
		SQInteger d = c->members->nodes[n].val.Int();
		Value val = ( d & 1 ) ? c->fields[size_t( d >> 1 )].val : c->methods[size_t( d >> 1 )].val;
		Stk( v, -1 ) = Value::Int( n + 1 );
		v->Push( k );
		v->Push( val );
		return SQ_OK;
	}
	case OT_STRING: {
		if ( i >= o.Str()->len )
			return SQ_ERROR;
		// Strings yield UTF-16 units as integers, so a character outside the basic plane takes two
		// rounds.
		Value val = Value::Int( o.Str()->data[i] );
		Stk( v, -1 ) = Value::Int( i + 1 );
		v->Push( Value::Int( i ) );
		v->Push( val );
		return SQ_OK;
	}
	default:
		return Fail( v, "cannot iterate" );
	}
}

SQRESULT sq_getweakrefval( HSQUIRRELVM v, SQInteger idx ) {
	Value &o = Stk( v, idx );
	if ( o.type != OT_WEAKREF )
		return Fail( v, "the object must be a weakref" );
	v->Push( o.WRef()->Get() );
	return SQ_OK;
}

SQRESULT sq_clear( HSQUIRRELVM v, SQInteger idx ) {
	Value o = Stk( v, idx );
	if ( o.type == OT_TABLE )
		o.Tab()->RemoveAll();
	else if ( o.type == OT_ARRAY )
		o.Arr()->items.clear();
	else
		return Fail( v, "clear only works on table and array" );
	return SQ_OK;
}

// ---- calls ----
SQRESULT sq_call( HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror ) {
	// params counts `this`, so it is at least 1, and the function itself must lie below the
	// arguments.
	if ( params < 1 || sq_gettop( v ) < params + 1 )
		return Fail( v, "not enough params in the stack" );
	// With top at 10 and params 2, the function is in slot 7, `this` in 8 and the argument in 9.
	uint32_t funcIdx = v->top - uint32_t( params ) - 1;
	size_t savedcis = v->cis.size();
	// The result arrives in the function's own slot, so a copy is kept to put the function back
	// afterwards.
	Value fn = v->stack[funcIdx];
	bool failed = false;
	Running running( v->ss );
	try {
		if ( !v->CallTop( uint32_t( params ), raiseerror != 0 ) ) {
			return SQ_OK; // the thread suspended itself; its stack stays as it is
		}
	} catch ( SqError & ) {
		failed = true;
	} catch ( std::bad_alloc &e ) {
		v->SetAllocError( e );
		failed = true;
	}
	// Frames left over from a failed call go before the values they refer to are cut off.
	if ( v->cis.size() > savedcis )
		v->cis.truncate( savedcis );
	// The result is taken out before the function is restored over it. Afterwards the arguments
	// are gone, the function remains, and the result lies on top if requested: fn, this, arg
	// becomes fn, result.
	Value r = failed ? Value() : std::move( v->stack[funcIdx] );
	v->SetTop( funcIdx + 1 );
	v->stack[funcIdx] = fn;
	if ( failed )
		return SQ_ERROR;
	if ( retval )
		v->Push( r );
	return SQ_OK;
}

SQRESULT sq_resume( HSQUIRRELVM v, SQBool retval, SQBool raiseerror ) {
	(void)raiseerror;
	// The generator stays on the stack, so the host can resume it again after popping the result.
	Value g = Stk( v, -1 );
	if ( g.type != OT_GENERATOR )
		return Fail( v, "only generators can be resumed" );
	return Guard( v, [&] {
		Value out;
		v->ResumeGenerator( g.Gen(), out );
		if ( retval )
			v->Push( out );
	} );
}

const SQChar *sq_getlocal( HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx ) {
	if ( level >= v->cis.size() )
		return nullptr;
	CallInfo &ci = v->cis[v->cis.size() - 1 - size_t( level )];
	if ( !ci.closure )
		return nullptr;
	Closure *c = ci.closure;
	FuncProto *p = c->proto;
	// Indexes cover the free variables first and the active locals after them: with two free
	// variables, 0 and 1 are those, and 2 is the first local found by the search below.
	if ( idx < c->outers.size() ) {
		v->Push( *c->outers[idx]->ptr );
		return p->outers[idx].name->data;
	}
	idx -= c->outers.size();
	uint32_t pc = uint32_t( ci.pc - p->code.data() );
	pc = pc > 0 ? pc - 1 : 0;
	// Searches the locals from the last entry backwards and counts only those in scope at the
	// current instruction. startpc is inclusive and endpc exclusive.
	for ( size_t i = p->locals.size(); i-- > 0; ) {
		const LocalInfo &l = p->locals[i];
		if ( l.startpc <= pc && pc < l.endpc ) {
			if ( idx == 0 ) {
				// The register is relative to the frame, so the frame's base is added to get the
				// place on the shared stack.
				v->Push( v->stack[ci.base + l.reg] );
				return l.name->data;
			}
			--idx;
		}
	}
	return nullptr;
}

SQRESULT sq_getcallee( HSQUIRRELVM v ) {
	for ( size_t i = v->cis.size(); i-- > 0; ) {
		if ( v->cis[i].closure ) {
			v->Push( Value( v->cis[i].closure ) );
			return SQ_OK;
		}
		// An innermost native frame is passed over, since it is the function asking. If a script
		// function f calls a native g and g calls this, f is pushed.
		if ( i + 1 < v->cis.size() || !v->cis[i].native ) {
			v->Push( Value( v->cis[i].native ) );
			return SQ_OK;
		}
	}
	return Fail( v, "no closure in the calls stack" );
}

SQRESULT sq_throwerror( HSQUIRRELVM v, const SQChar *err ) {
	// No C++ exception is thrown. The error reaches the script when the native function returns
	// the SQ_ERROR it gets from here.
	std::u16string e( err ? err : u"" );
	v->lasterror = v->StrV( e );
	return SQ_ERROR;
}

SQRESULT sq_throwobject( HSQUIRRELVM v ) {
	v->lasterror = Stk( v, -1 );
	v->Pop( 1 );
	return SQ_ERROR;
}

void sq_reseterror( HSQUIRRELVM v ) {
	v->lasterror.SetNull();
}
void sq_getlasterror( HSQUIRRELVM v ) {
	v->Push( v->lasterror );
}

// ---- raw objects ----
SQRESULT sq_getstackobj( HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po ) {
	Value &o = Stk( v, idx );
	// The handle is a plain copy and adds no reference. A host that keeps it after the value
	// leaves the stack has to call sq_addref first.
	po->_type = o.type;
	po->_unVal = o.v;
	return SQ_OK;
}

void sq_pushobject( HSQUIRRELVM v, HSQOBJECT obj ) {
	v->Push( PtrValue( obj ) );
}

void sq_addref( HSQUIRRELVM v, HSQOBJECT *po ) {
	if ( !ISREFCOUNTED( po->_type ) )
		return;
	GCObj *o = static_cast<GCObj *>( po->_unVal.pRef );
	// Two counts move together: the object's own, which keeps it alive, and the one in hostrefs,
	// which records how many of those references belong to the host.
	o->AddRef();
	v->ss->hostrefs[o]++;
}

SQBool sq_release( HSQUIRRELVM v, HSQOBJECT *po ) {
	if ( !ISREFCOUNTED( po->_type ) )
		return SQTrue;
	GCObj *o = static_cast<GCObj *>( po->_unVal.pRef );
	auto it = v->ss->hostrefs.find( o );
	// An object the host does not hold is left untouched, so an unmatched call cannot take away a
	// reference owned by the stack or a container.
	if ( it == v->ss->hostrefs.end() )
		return SQFalse;
	// Decided before the erase, after which the iterator is no longer valid. After two sq_addref
	// calls the first release returns false and the second true; true means the host's last hold
	// is gone, not that the object was freed.
	bool last = --it->second == 0;
	if ( last )
		v->ss->hostrefs.erase( it );
	o->Release();
	return last ? SQTrue : SQFalse;
}

SQUnsignedInteger sq_getrefcount( HSQUIRRELVM v, HSQOBJECT *po ) {
	if ( !ISREFCOUNTED( po->_type ) )
		return 0;
	auto it = v->ss->hostrefs.find( static_cast<GCObj *>( po->_unVal.pRef ) );
	// Reports the host's holds alone. An object referenced by the stack or a table but not by
	// sq_addref gives 0.
	return it == v->ss->hostrefs.end() ? 0 : it->second;
}

void sq_resetobject( HSQOBJECT *po ) {
	po->_type = OT_NULL;
	po->_unVal.pRef = nullptr;
}

const SQChar *sq_objtostring( const HSQOBJECT *o ) {
	if ( o->_type != OT_STRING )
		return nullptr;
	// pRef holds a GCObj pointer, so it is cast back to that type first and then down to String.
	// Going directly from void* would be correct only if both started at the same address.
	return static_cast<String *>( static_cast<GCObj *>( o->_unVal.pRef ) )->data;
}

SQBool sq_objtobool( const HSQOBJECT *o ) {
	// Borrows the value as sq_getobjtypetag does, so the type is reset before the temporary is
	// destroyed.
	Value tmp;
	tmp.type = o->_type;
	tmp.v = o->_unVal;
	bool f = IsFalse( tmp );
	tmp.type = OT_NULL;
	return f ? SQFalse : SQTrue;
}

SQInteger sq_objtointeger( const HSQOBJECT *o ) {
	if ( o->_type == OT_INTEGER )
		return o->_unVal.nInteger;
	if ( o->_type == OT_FLOAT )
		return SQInteger( o->_unVal.fFloat );
	return 0;
}

SQFloat sq_objtofloat( const HSQOBJECT *o ) {
	if ( o->_type == OT_INTEGER )
		return SQFloat( o->_unVal.nInteger );
	if ( o->_type == OT_FLOAT )
		return o->_unVal.fFloat;
	return 0;
}

SQUserPointer sq_objtouserpointer( const HSQOBJECT *o ) {
	return o->_type == OT_USERPOINTER ? o->_unVal.pUserPointer : nullptr;
}

// ---- collector ----
SQInteger sq_collectgarbage( HSQUIRRELVM v ) {
	return v->ss->CollectGarbage();
}
SQRESULT sq_resurrectunreachable( HSQUIRRELVM v ) {
	v->Push( Value() );
	return SQ_OK;
}

SQRESULT sq_writeclosure( HSQUIRRELVM v, SQWRITEFUNC, SQUserPointer ) {
	return Fail( v, "cannot serialize" );
}
SQRESULT sq_readclosure( HSQUIRRELVM v, SQREADFUNC, SQUserPointer ) {
	return Fail( v, "cannot serialize" );
}

void *sq_malloc( SQUnsignedInteger size ) {
	// These three go straight to the C allocator and are not charged to a machine's memory
	// account. The sizes passed to sq_realloc and sq_free as the old size are not needed for that.
	return std::malloc( size_t( size ) );
}
void *sq_realloc( void *p, SQUnsignedInteger, SQUnsignedInteger newsize ) {
	return std::realloc( p, size_t( newsize ) );
}
void sq_free( void *p, SQUnsignedInteger ) {
	std::free( p );
}

void sq_setdebughook( HSQUIRRELVM v ) {
	v->Pop( 1 );
}
void sq_setnativedebughook( HSQUIRRELVM, SQDEBUGHOOK ) {
}

SQInteger sq_getliveobjectcount( void ) {
	return LiveObjectCount();
}

} // extern "C"
