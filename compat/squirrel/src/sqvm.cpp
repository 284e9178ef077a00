// The interpreter: threads' stacks, calls, generators and the bytecode loop (the value
// operations it shares with the library live in sqvmops.cpp).
#include "sqvm.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

using namespace sq;

namespace {
// clang-format off
constexpr uint32_t kMaxStack = 1u << 23;   // values per thread
constexpr int kMaxNative = 100;            // nested interpreter loops / native calls
// clang-format on

struct NativeDepth {
	SharedState *ss;
	explicit NativeDepth( SQVM *v ) : ss( v->ss ) {
		if ( ++ss->nativedepth > kMaxNative ) {
			--ss->nativedepth;
			v->ThrowMsg( "Native stack overflow" );
		}
	}
	~NativeDepth() { --ss->nativedepth; }
};
} // namespace

SQVM::SQVM( SharedState *s, bool main ) : Collectable( OT_THREAD, s, sizeof( SQVM ) ), ss( s ), ismain( main ) {
}

SQVM::~SQVM() {
	CloseOuterList( openouters, false );
	if ( stack ) {
		for ( uint32_t i = 0; i < stackcap; ++i )
			stack[i].~Value();
		std::free( stack );
		UnchargeMemory( ss, sizeof( Value ) * stackcap );
	}
}

void SQVM::Clear() {
	CloseOuterList( openouters, true );
	cis.clear();
	traps.clear();
	for ( uint32_t i = 0; i < top; ++i )
		stack[i].SetNull();
	top = 0;
	roottable.SetNull();
	lasterror.SetNull();
	threadfunc.SetNull();
	suspendval.SetNull();
}

void SQVM::Mark( std::vector<GCObj *> &st ) {
	auto mark = [&]( const Value &v ) { GcVisit( v, st ); };
	for ( uint32_t i = 0; i < stackcap; ++i )
		mark( stack[i] );
	if ( !GcCounting() ) {
		// frames point at their functions without holding a reference
		for ( auto &ci : cis ) {
			if ( ci.closure )
				mark( Value( ci.closure ) );
			if ( ci.native )
				mark( Value( ci.native ) );
			if ( ci.gen )
				mark( Value( ci.gen ) );
		}
	}
	mark( roottable );
	mark( lasterror );
	mark( threadfunc );
	mark( suspendval );
}

void SQVM::GrowStack( uint32_t need ) {
	if ( need > kMaxStack )
		ThrowMsg( "stack overflow" );
	uint32_t ncap = stackcap ? stackcap : 64;
	while ( ncap < need )
		ncap *= 2;
	if ( ncap > kMaxStack )
		ncap = kMaxStack;
	ChargeMemory( ss, sizeof( Value ) * ( ncap - stackcap ) );
	Value *ns = static_cast<Value *>( std::malloc( sizeof( Value ) * ncap ) );
	if ( !ns ) {
		UnchargeMemory( ss, sizeof( Value ) * ( ncap - stackcap ) );
		throw std::bad_alloc();
	}
	for ( uint32_t i = 0; i < stackcap; ++i ) {
		new ( &ns[i] ) Value();
		ns[i].type = stack[i].type;
		ns[i].v = stack[i].v;
	}
	for ( uint32_t i = stackcap; i < ncap; ++i )
		new ( &ns[i] ) Value();
	for ( Outer *o = openouters; o; o = o->next )
		o->ptr = ns + ( o->ptr - stack );
	std::free( stack ); // the values were moved bitwise
	stack = ns;
	stackcap = ncap;
}

void SQVM::RaiseTop( uint32_t t ) {
	Reserve( t - top );
	// slots above the top may keep plain values of returned frames
	for ( uint32_t i = top; i < t; ++i ) {
		stack[i].type = OT_NULL;
		stack[i].v.nInteger = 0;
	}
	top = t;
}

// ---- closures ----
void SQVM::CloseOuters( Value *from ) {
	while ( openouters && openouters->ptr >= from ) {
		Outer *o = openouters;
		openouters = o->next;
		o->next = nullptr;
		o->Close();
		o->Release();
	}
}

static Outer *FindOuter( SQVM *v, Value *slot ) {
	Outer **pp = &v->openouters;
	while ( *pp && ( *pp )->ptr > slot )
		pp = &( *pp )->next;
	if ( *pp && ( *pp )->ptr == slot )
		return *pp;
	Outer *o = new Outer();
	o->ptr = slot;
	o->AddRef(); // held by the open list
	o->next = *pp;
	*pp = o;
	return o;
}

// ---- calls ----
static std::u16string ExpectedTypes( uint32_t mask ) {
	static const std::pair<uint32_t, const char *> names[] = { { _RT_NULL, "null" }, { _RT_INTEGER, "integer" }, { _RT_FLOAT, "float" },
		{ _RT_BOOL, "bool" }, { _RT_STRING, "string" }, { _RT_TABLE, "table" }, { _RT_ARRAY, "array" }, { _RT_USERDATA, "userdata" },
		{ _RT_CLOSURE, "closure" }, { _RT_NATIVECLOSURE, "native closure" }, { _RT_GENERATOR, "generator" },
		{ _RT_USERPOINTER, "userpointer" }, { _RT_THREAD, "thread" }, { _RT_CLASS, "class" }, { _RT_INSTANCE, "instance" },
		{ _RT_WEAKREF, "weakref" } };
	std::u16string s;
	for ( auto &[bit, n] : names ) {
		if ( mask & bit ) {
			if ( !s.empty() )
				s += u"|";
			s += Ascii( n );
		}
	}
	return s;
}

// A native's declared parameter count and types against the nargs values from base; throws
// on a mismatch.
[[gnu::noinline]] static void CheckNativeParams( SQVM *v, NativeClosure *nc, uint32_t base, uint32_t nargs ) {
	if ( ( nc->nparamscheck > 0 && SQInteger( nargs ) != nc->nparamscheck ) ||
		 ( nc->nparamscheck < 0 && SQInteger( nargs ) < -nc->nparamscheck ) )
		v->ThrowMsg( "wrong number of parameters" );
	size_t nt = nc->typecheck.size() < nargs ? nc->typecheck.size() : nargs;
	for ( size_t i = 0; i < nt; ++i ) {
		uint32_t mask = nc->typecheck[i];
		if ( mask == 0xFFFFFFFFu )
			continue;
		const Value &a = v->stack[base + i];
		if ( !( uint32_t( a.type ) & mask ) ) {
			v->ThrowMsgU( FormatU16( "parameter %d has an invalid type '", int( i ) ) + Ascii( RawTypeName( a.type ) ) +
						  u"' ; expected: '" + ExpectedTypes( mask ) + u"'" );
		}
	}
}

// A native that returned a negative count: it failed, or asked to suspend the thread
// (false); its frame's values are gone either way.
[[gnu::noinline]] static bool NativeFailed( SQVM *v, uint32_t funcIdx, SQInteger ret, bool fromLoop ) {
	uint32_t base = funcIdx + 1;
	v->SetTop( base );
	if ( ret != kSuspendFlag )
		throw SqError{};
	if ( !fromLoop || v->ismain || v->nestedexec != 1 )
		v->ThrowMsg( v->ismain ? "cannot suspend the main thread" : "cannot suspend through native calls/metamethods" );
	v->suspendslot = funcIdx;
	return false;
}

// Runs a native closure at stack[funcIdx] with nargs values above it; the result replaces
// the function slot. Returns false when the native asked to suspend the thread.
// Inlined into the interpreter loop: a native called from a script is as common as a call
// of a script function, and the rare cases leave through the helpers above.
[[gnu::always_inline]] static inline bool RunNative( SQVM *v, uint32_t funcIdx, uint32_t nargs, bool fromLoop ) {
	NativeClosure *nc = v->stack[funcIdx].NClo();
	uint32_t base = funcIdx + 1;
	bool special = nc->special;
	if ( special ) [[unlikely]] {
		CheckNativeParams( v, nc, base, nargs );
		if ( nc->env.type == OT_WEAKREF ) {
			Value e = nc->env.WRef()->Get();
			if ( !e.IsNull() )
				v->stack[base] = e;
		}
	}
	NativeDepth guard( v );
	// the call holds the function while it runs (the frame points at it without a reference);
	// its slot gets the result back, so the closure moves out rather than being counted twice
	Value hold( std::move( v->stack[funcIdx] ) );
	if ( special && !nc->outers.empty() ) [[unlikely]] {
		v->Reserve( uint32_t( nc->outers.size() ) + 20 );
		for ( auto &o : nc->outers )
			v->Push( o );
	} else {
		v->Reserve( 20 );
	}
	if ( v->cis.size() >= v->maxcalls )
		v->ThrowMsg( "stack overflow" );
	// the frame is written in place: a copy of a whole record per call is measurable
	size_t myci = v->cis.size();
	uint32_t callerbase = v->cis.topbase();
	CallInfo &ci = v->cis.push_raw( base );
	ci = CallInfo();
	ci.native = nc;
	ci.base = base;
	ci.top = v->top;
	SQInteger ret;
	try {
		ret = nc->fn( v );
	} catch ( std::bad_alloc &e ) {
		v->cis.truncate( myci );
		v->SetTop( base );
		v->SetAllocError( e );
		throw SqError{};
	}
	v->cis.truncate( myci, callerbase );
	if ( ret < 0 ) [[unlikely]]
		return NativeFailed( v, funcIdx, ret, fromLoop );
	// the value leaves its slot before the frame's slots let go of theirs, from the top down;
	// plain values may stay above the top
	Value result;
	Value *end = v->stack + base;
	Value *p = v->stack + v->top;
	if ( ret > 0 && p > end )
		result = std::move( p[-1] );
	// the slots above `this` mostly hold plain values: one pass over their types tells
	uint32_t types = 0;
	for ( Value *q = end + 1; q < p; ++q )
		types |= uint32_t( q->type );
	if ( ISREFCOUNTED( types ) ) [[unlikely]] {
		while ( p > end ) {
			if ( ( --p )->IsRef() ) {
				// a release may run a hook that uses the stack
				v->top = uint32_t( p - v->stack );
				p->SetNull();
				end = v->stack + base;
				p = v->stack + v->top;
			}
		}
	} else if ( p > end && end->IsRef() ) {
		v->top = base;
		end->SetNull();
	}
	v->top = base;
	v->stack[funcIdx] = std::move( result );
	return true;
}

// Sets up a call of stack[funcIdx] with nargs values (this first) above it. For a script
// function a frame is pushed and true returned in isScript; otherwise the call completes
// here and its value replaces the function slot.
bool SQVM::StartCall( uint32_t funcIdx, uint32_t nargs, bool &isScript, bool tail ) {
	(void)tail;
	isScript = false;
	Value &fn = stack[funcIdx];
	switch ( fn.type ) {
	case OT_CLOSURE: {
		Closure *cl = fn.Clo();
		FuncProto *p = cl->proto;
		uint32_t base = funcIdx + 1;
		uint32_t np = p->nparams;
		if ( p->varargs ) {
			if ( nargs < np )
				ThrowMsg( "wrong number of parameters" );
			uint32_t extra = nargs - np;
			Array *va = new Array( ss, extra );
			Value vav( va );
			for ( uint32_t i = 0; i < extra; ++i )
				va->items[i] = std::move( stack[base + np + i] );
			for ( uint32_t i = 0; i < extra; ++i )
				stack[base + np + i].SetNull();
			if ( top > base + np )
				SetTop( base + np );
			Reserve( 1 );
			stack[base + np] = vav;
			nargs = np + 1;
		} else if ( nargs != np ) {
			if ( nargs < np && np - nargs <= p->ndefaults ) {
				Reserve( np - nargs + 1 );
				size_t d0 = p->ndefaults - ( np - nargs );
				for ( uint32_t i = nargs; i < np; ++i )
					stack[base + i] = cl->defaults[d0 + ( i - nargs )];
				nargs = np;
			} else {
				ThrowMsg( "wrong number of parameters" );
			}
		}
		if ( cl->env.type == OT_WEAKREF ) {
			Value e = cl->env.WRef()->Get();
			if ( !e.IsNull() )
				stack[base] = e;
		}
		uint32_t newtop = base + p->stacksize;
		if ( newtop > stackcap )
			GrowStack( newtop );
		// the frame's slots above the arguments let go of what they hold (slots above the top
		// hold no reference; compiled code writes a register before reading it)
		for ( uint32_t i = base + nargs; i < top && i < newtop; ++i )
			stack[i].SetNull();
		if ( newtop > top )
			top = newtop;
		else
			SetTop( newtop );
		if ( p->generator ) {
			Generator *g = new Generator( ss, Value( cl ) );
			Value gv( g );
			g->stack.resize( p->stacksize );
			for ( uint32_t i = 0; i < p->stacksize; ++i )
				g->stack[i] = std::move( stack[base + i] );
			SetTop( base );
			stack[funcIdx] = gv;
			return false;
		}
		if ( cis.size() >= maxcalls )
			ThrowMsg( "stack overflow" );
		CallInfo ci;
		ci.closure = cl;
		ci.pc = p->code.data();
		ci.literals = p->literals.data();
		ci.base = base;
		ci.top = newtop;
		cis.push_back( ci );
		isScript = true;
		return true;
	}
	case OT_NATIVECLOSURE:
		RunNative( this, funcIdx, nargs, false );
		return false;
	case OT_CLASS: {
		Class *c = fn.Cls();
		Value inst = CreateInstance( c );
		Value ctor;
		stack[funcIdx + 1] = inst;
		if ( c->GetMember( ss->str_constructor, ctor ) ) {
			stack[funcIdx] = ctor;
			StartCall( funcIdx, nargs, isScript );
			if ( isScript ) {
				cis.back().isctor = true; // the call's value is the instance
				return true;
			}
			stack[funcIdx] = inst;
			return false;
		}
		SetTop( funcIdx + 1 );
		stack[funcIdx] = inst;
		return false;
	}
	case OT_TABLE:
	case OT_INSTANCE:
	case OT_USERDATA: {
		Value mm;
		if ( GetMeta( fn, MT_CALL, mm ) ) {
			// _call(env, args...): the object becomes `this`, the caller's this the first argument
			Reserve( 1 );
			for ( uint32_t i = top; i > funcIdx + 1; --i )
				stack[i] = std::move( stack[i - 1] );
			++top;
			stack[funcIdx + 1] = stack[funcIdx];
			stack[funcIdx] = mm;
			return StartCall( funcIdx, nargs + 1, isScript );
		}
		break;
	}
	default:
		break;
	}
	ThrowMsgU( u"attempt to call '" + Ascii( RawTypeName( fn.type ) ) + u"'" );
}

bool SQVM::CallTop( uint32_t nargs, bool raiseerror ) {
	uint32_t funcIdx = top - nargs - 1;
	bool isScript;
	StartCall( funcIdx, nargs, isScript );
	if ( isScript ) {
		cis.back().root = true;
		if ( !Execute( uint32_t( cis.size() - 1 ), raiseerror ) )
			return false;
	}
	SetTop( funcIdx + 1 );
	return true;
}

Value SQVM::CallFn( const Value &f, const Value &thisv, std::initializer_list<Value> args, bool raise ) {
	Reserve( uint32_t( args.size() ) + 2 );
	Push( f );
	Push( thisv );
	for ( auto &a : args )
		Push( a );
	if ( !CallTop( uint32_t( args.size() ) + 1, raise ) )
		ThrowMsg( "cannot suspend through native calls/metamethods" );
	Value r = std::move( stack[top - 1] );
	Pop( 1 );
	return r;
}

Value SQVM::MakeClosure( FuncProto *p, Value *regs, uint32_t firstdefault, Value *unused ) {
	(void)unused;
	Closure *parent = cis.back().closure;
	Closure *c = new Closure( ss, p );
	Value cv( c );
	c->ChargeParts( p->outers.size(), p->ndefaults );
	c->outers.reserve( p->outers.size() );
	for ( auto &oi : p->outers ) {
		Outer *o;
		if ( oi.src == OuterSrc::Local )
			o = FindOuter( this, &regs[oi.idx] );
		else
			o = parent->outers[oi.idx];
		o->AddRef();
		c->outers.push_back( o );
	}
	for ( uint32_t i = 0; i < p->ndefaults; ++i )
		c->defaults.push_back( regs[firstdefault + i] );
	c->root = parent->root.IsNull() ? roottable : parent->root;
	return cv;
}

// ---- error reporting ----
// The handler runs a few frames past the call limit, so that a "stack overflow" is reported
// too, and whatever the memory limit, so that "out of memory" is; an error inside the handler
// is its own business and leaves the error being reported as it was.
void SQVM::ReportError() {
	if ( ss->errorhandler.type != OT_CLOSURE && ss->errorhandler.type != OT_NATIVECLOSURE )
		return;
	Value err = lasterror;
	Value h = ss->errorhandler;
	Value root = roottable;
	uint32_t savedtop = top;
	size_t savedmax = maxcalls;
	maxcalls = cis.size() + kReportCalls > kMaxCalls ? cis.size() + kReportCalls : kMaxCalls;
	{
		Unlimited u( ss );
		try {
			CallFn( h, root, { err }, false );
		} catch ( SqError & ) {
		} catch ( std::bad_alloc & ) {
		}
	}
	maxcalls = savedmax;
	SetTop( savedtop );
	lasterror = err;
}

bool SQVM::CheckHook() {
	hookcounter = int32_t( ss->hookinterval > 0 && ss->hookinterval < INT32_MAX ? ss->hookinterval : INT32_MAX );
	if ( ss->hook && ss->hook( this, ss->hookuser ) )
		ThrowMsg( "script interrupted" );
	return true;
}

// ---- the loop ----
namespace {

// The node of an interned string key in t. `slot` is where the instruction found it last:
// tried first and checked against the key, it can never give a stale answer.
template <typename Slot>
[[gnu::always_inline]] inline Table::Node *CachedFind( Table *t, const Value &key, Slot &slot ) {
	if ( slot < t->cap ) {
		Table::Node *n = &t->nodes[slot];
		if ( n->key.v.pRef == key.v.pRef && n->key.type == OT_STRING )
			return n;
	}
	Table::Node *n = t->FindStr( key.Str() );
	if ( n && size_t( n - t->nodes ) <= size_t( Slot( ~Slot( 0 ) ) ) )
		slot = Slot( n - t->nodes );
	return n;
}

// The slot a string key names directly in a table or an instance (no delegates, no
// metamethods), `find` looking the key up in the table or in the class's members; null when
// the slow path must decide. Copy the value out before anything can run that might change
// the container.
template <typename Find>
[[gnu::always_inline]] inline const Value *SlotOf( const Value &self, Find find ) {
	if ( self.type == OT_TABLE ) {
		if ( Table::Node *n = find( self.Tab() ) ) {
			if ( n->val.type != OT_WEAKREF )
				return &n->val;
		}
	} else if ( self.type == OT_INSTANCE ) {
		Instance *in = self.Inst();
		if ( Table::Node *n = find( in->cls->members ) ) {
			SQInteger d = n->val.Int();
			const Value &v = ( d & 1 ) ? in->fields[size_t( d >> 1 )] : in->cls->methods[size_t( d >> 1 )].val;
			if ( v.type != OT_WEAKREF )
				return &v;
		}
	}
	return nullptr;
}
// A key met once: any string.
[[gnu::always_inline]] inline const Value *FastFindStr( const Value &self, const Value &key ) {
	return SlotOf( self, [&]( Table *t ) { return t->FindStr( key.Str() ); } );
}
// A constant key of an instruction that caches its slot.
template <typename Slot>
[[gnu::always_inline]] inline const Value *FastFindStr( const Value &self, const Value &key, Slot &slot ) {
	return SlotOf( self, [&]( Table *t ) { return CachedFind( t, key, slot ); } );
}

// The cache of the running instruction: its x byte, or the c field of PREPCALLVAR.
#define SLOT_X const_cast<Instr *>( pc - 1 )->x
#define SLOT_C const_cast<Instr *>( pc - 1 )->c

// Without branches or a jump table: the outcome (0 less, 1 equal, 2 greater) selects a bit of
// the compare's mask; nibble `code` holds the outcomes that satisfy <, <=, >, >=, ==, !=.
inline bool IntCmp( int code, SQInteger p, SQInteger q ) {
	unsigned outcome = unsigned( p >= q ) + unsigned( p > q );
	return ( 0x526431u >> ( unsigned( code ) * 4 + outcome ) ) & 1;
}

// Whether a compare-and-jump with flags x (compare code, 8: jump when true) jumps on p, q:
// nibble x holds the outcomes that take the jump.
inline bool IntJumps( int x, SQInteger p, SQInteger q ) {
	unsigned outcome = unsigned( p >= q ) + unsigned( p > q );
	return ( 0x0052643177251346ull >> ( unsigned( x ) * 4 + outcome ) ) & 1;
}

inline bool CmpFast( const Value &a, const Value &b, int x, bool &res ) {
	if ( a.type == OT_INTEGER && b.type == OT_INTEGER ) {
		SQInteger p = a.v.nInteger, q = b.v.nInteger;
		switch ( x ) {
		case 0:
			res = p < q;
			return true;
		case 1:
			res = p <= q;
			return true;
		case 2:
			res = p > q;
			return true;
		case 3:
			res = p >= q;
			return true;
		case 4:
			res = p == q;
			return true;
		case 5:
			res = p != q;
			return true;
		}
	}
	return false;
}

} // namespace

// A variable read by name: a slot of `this`, else of the root table the function was made
// under (the machine's current root when it has none).
void SQVM::GetVar( Closure *fn, const Value &key, Value &out ) {
	Value self = stack[cis.back().base];
	if ( Get( self, key, out, false ) )
		return;
	Value root = fn->root.IsNull() ? roottable : fn->root;
	if ( root.type == OT_TABLE && Get( root, key, out, false ) )
		return;
	ThrowMsgU( IndexMsg( this, key ) );
}

// Releases the references a returning frame's slots [from, to) hold. The other slots keep
// their plain values: slots above the top hold no reference, and compiled code writes every
// register before reading it. A release can run a hook that grows the stack, so the stack
// is looked up again after one.
[[gnu::always_inline]] inline void SQVM::ClearFrame( uint32_t from, uint32_t to ) {
	Value *st = stack;
	for ( uint32_t k = from; k < to; ++k ) {
		if ( ISREFCOUNTED( st[k].type ) ) [[unlikely]] {
			st[k].SetNull();
			st = stack;
		}
	}
}

// Length of a string, table or array.
static SQInteger LengthOf( const Value &v ) {
	switch ( v.type ) {
	case OT_STRING:
		return v.Str()->len;
	case OT_TABLE:
		return v.Tab()->count;
	default:
		return SQInteger( v.Arr()->items.size() );
	}
}

static bool EvalCmp( SQVM *v, const Value &a, const Value &b, int x ) {
	bool r;
	if ( CmpFast( a, b, x, r ) )
		return r;
	if ( x == 4 )
		return v->Equal( a, b );
	if ( x == 5 )
		return !v->Equal( a, b );
	Value ca = a, cb = b;
	SQInteger c = v->Compare( ca, cb );
	switch ( x ) {
	case 0:
		return c < 0;
	case 1:
		return c <= 0;
	case 2:
		return c > 0;
	default:
		return c >= 0;
	}
}

bool SQVM::Execute( uint32_t ciStart, bool raiseerror ) {
	NativeDepth guard( this );
	++nestedexec;
	struct ExecCount {
		SQVM *v;
		~ExecCount() { --v->nestedexec; }
	} ec{ this };
	if ( hookcounter <= 0 )
		hookcounter = int32_t( ss->hookinterval > 0 && ss->hookinterval < INT32_MAX ? ss->hookinterval : INT32_MAX );

#if defined( __GNUC__ )
	// opcodes only come from our own compiler, so every one is below OP_COUNT
	static const void *const kLabels[OP_COUNT] = { &&L_OP_LOADNULL, &&L_OP_LOADK, &&L_OP_LOADINT, &&L_OP_LOADFLOAT, &&L_OP_LOADBOOL,
		&&L_OP_MOVE, &&L_OP_GETOUTER, &&L_OP_SETOUTER, &&L_OP_LOADROOT, &&L_OP_NEWTABLE, &&L_OP_NEWARRAY, &&L_OP_APPEND, &&L_OP_NEWSLOT,
		&&L_OP_NEWMEMBER, &&L_OP_GET, &&L_OP_GETK, &&L_OP_SET, &&L_OP_SETK, &&L_OP_GETVAR, &&L_OP_SETVAR, &&L_OP_DELETE, &&L_OP_ADD,
		&&L_OP_SUB, &&L_OP_MUL, &&L_OP_DIV, &&L_OP_MOD, &&L_OP_ADDI, &&L_OP_BAND, &&L_OP_BOR, &&L_OP_BXOR, &&L_OP_SHL, &&L_OP_SHR,
		&&L_OP_USHR, &&L_OP_EQ, &&L_OP_NE, &&L_OP_LT, &&L_OP_LE, &&L_OP_GT, &&L_OP_GE, &&L_OP_CMP3, &&L_OP_NEG, &&L_OP_NOT, &&L_OP_BNOT,
		&&L_OP_TYPEOF, &&L_OP_CLONE, &&L_OP_RESUME, &&L_OP_IN, &&L_OP_INSTANCEOF, &&L_OP_JMP, &&L_OP_JZ, &&L_OP_JNZ, &&L_OP_JCMP,
		&&L_OP_JCMPK, &&L_OP_INCJCMP, &&L_OP_INCJCMPK, &&L_OP_CALL, &&L_OP_TAILCALL, &&L_OP_PREPCALLK, &&L_OP_PREPCALL, &&L_OP_RETURN,
		&&L_OP_YIELD, &&L_OP_CLOSURE, &&L_OP_CLASS, &&L_OP_FOREACH, &&L_OP_PUSHTRAP, &&L_OP_POPTRAP, &&L_OP_THROW, &&L_OP_CLOSE,
		&&L_OP_GETBASE, &&L_OP_INCL, &&L_OP_ADDK, &&L_OP_SUBK, &&L_OP_MULK, &&L_OP_DIVK, &&L_OP_MODK, &&L_OP_PREPCALLVAR };
#endif
	bool failed = false;
	for ( ;; ) {
		try {
			if ( suspendreq == 2 ) {
				suspendreq = 0;
				throw SqError{}; // wakeupthrow: lasterror holds the value
			}
			size_t ciIdx = cis.size() - 1;
			CallInfo *ci = &cis[ciIdx];
			const Instr *pc = ci->pc;
			Value *regs = stack + ci->base;
			const Value *K = ci->literals;
#define REFRESH() \
	do { \
		ci = &cis[ciIdx]; \
		regs = stack + ci->base; \
	} while ( 0 )
#define RELOAD() \
	do { \
		ciIdx = cis.size() - 1; \
		ci = &cis[ciIdx]; \
		pc = ci->pc; \
		regs = stack + ci->base; \
		K = ci->literals; \
	} while ( 0 )

			// The instruction being run, as one word: a struct of fields would take a register each.
			// The instruction being run is pc[-1]; its fields are read where they are needed, so
			// no copy of it has to survive the calls of the slower paths.
#define I_OP int( pc[-1].op )
#define I_X int( pc[-1].x )
#define I_A int( pc[-1].a )
#define I_B int( pc[-1].b )
#define I_C int( pc[-1].c )
#define I_BC pc[-1].bc()
#define FETCH() ++pc
#if defined( __GNUC__ )
// Threaded dispatch: each handler fetches and jumps to the next one itself, so every
// handler has its own indirect jump for the branch predictor to learn.
// The empty asm names its source line so the compiler cannot merge the handlers' tails.
#define SQ_STR2( x ) #x
#define SQ_STR( x ) SQ_STR2( x )
#define NEXT() \
	do { \
		FETCH(); \
		__asm__ volatile( "# next " SQ_STR( __LINE__ ) ); \
		goto *kLabels[I_OP]; \
	} while ( 0 )
#else
#define NEXT() break
#endif
			for ( ;; ) {
				FETCH();
#if defined( __GNUC__ )
				goto *kLabels[I_OP];
#endif
				switch ( I_OP ) {
				case OP_LOADNULL:
				L_OP_LOADNULL:
					for ( int k = 0; k <= I_B; ++k )
						regs[I_A + k].SetNull();
					break;
				case OP_LOADK:
				L_OP_LOADK:
					regs[I_A] = K[I_BC];
					NEXT();
				case OP_LOADINT:
				L_OP_LOADINT:
					regs[I_A].SetInt( I_BC );
					NEXT();
				case OP_LOADFLOAT:
				L_OP_LOADFLOAT : {
					int32_t bits = I_BC;
					SQFloat f;
					std::memcpy( &f, &bits, 4 );
					regs[I_A] = Value::Float( f );
					break;
				}
				case OP_LOADBOOL:
				L_OP_LOADBOOL:
					regs[I_A] = Value::Bool( I_B != 0 );
					NEXT();
				case OP_MOVE:
				L_OP_MOVE:
					regs[I_A] = regs[I_B];
					NEXT();
				case OP_GETOUTER:
				L_OP_GETOUTER:
					regs[I_A] = *ci->closure->outers[I_B]->ptr;
					NEXT();
				case OP_SETOUTER:
				L_OP_SETOUTER:
					*ci->closure->outers[I_A]->ptr = regs[I_B];
					NEXT();
				case OP_LOADROOT:
				L_OP_LOADROOT:
					regs[I_A] = ci->closure->root.IsNull() ? roottable : ci->closure->root;
					break;
				case OP_NEWTABLE:
				L_OP_NEWTABLE:
					regs[I_A] = Value( new Table( ss, uint32_t( I_BC ) ) );
					break;
				case OP_NEWARRAY:
				L_OP_NEWARRAY : {
					Array *a = new Array( ss );
					a->items.reserve( size_t( I_BC ) );
					regs[I_A] = Value( a );
					break;
				}
				case OP_APPEND:
				L_OP_APPEND:
					regs[I_A].Arr()->items.push_back( regs[I_B] );
					break;
				case OP_NEWSLOT:
				L_OP_NEWSLOT : {
					if ( regs[I_A].type == OT_TABLE && !regs[I_A].Tab()->delegate && regs[I_B].type != OT_NULL ) {
						regs[I_A].Tab()->Set( regs[I_B], regs[I_C] );
						break;
					}
					ci->pc = pc;
					Value s = regs[I_A], k = regs[I_B], v = regs[I_C];
					NewSlot( s, k, v, false );
					REFRESH();
					break;
				}
				case OP_NEWMEMBER:
				L_OP_NEWMEMBER : {
					ci->pc = pc;
					Value c = regs[I_A], k = regs[I_B], v = regs[I_C];
					Value attrs = ( I_X & 2 ) ? regs[I_C + 1] : Value();
					if ( c.type != OT_CLASS )
						ThrowMsg( "trying to set '%s'", RawTypeName( c.type ) );
					NewMember( c.Cls(), k, v, attrs, ( I_X & 1 ) != 0, false );
					REFRESH();
					break;
				}
				case OP_GET:
				L_OP_GET : {
					const Value &s = regs[I_B];
					const Value &k = regs[I_C];
					if ( s.type == OT_ARRAY && k.type == OT_INTEGER ) {
						auto &items = s.Arr()->items;
						SQInteger ix = k.v.nInteger;
						if ( ix >= 0 && uint64_t( ix ) < items.size() && items[size_t( ix )].type != OT_WEAKREF ) {
							regs[I_A] = items[size_t( ix )];
							NEXT();
						}
					} else if ( k.type == OT_STRING ) {
						if ( const Value *f = FastFindStr( s, k ) ) {
							regs[I_A] = *f;
							NEXT();
						}
					}
					ci->pc = pc;
					Value sv = s, kv = k, out;
					GetOrThrow( sv, kv, out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_GETK:
				L_OP_GETK : {
					if ( const Value *f = FastFindStr( regs[I_B], K[I_C], SLOT_X ) ) {
						regs[I_A] = *f;
						NEXT();
					}
					ci->pc = pc;
					Value sv = regs[I_B], out;
					GetOrThrow( sv, K[I_C], out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_SET:
				L_OP_SET : {
					Value &s = regs[I_A];
					const Value &k = regs[I_B];
					if ( s.type == OT_ARRAY && k.type == OT_INTEGER ) {
						auto &items = s.Arr()->items;
						SQInteger ix = k.v.nInteger;
						if ( ix >= 0 && uint64_t( ix ) < items.size() ) {
							items[size_t( ix )] = regs[I_C];
							NEXT();
						}
					} else if ( s.type == OT_TABLE && s.Tab()->Update( k, regs[I_C] ) ) {
						NEXT();
					}
					ci->pc = pc;
					Value sv = s, kv = k, vv = regs[I_C];
					SetOrThrow( sv, kv, vv );
					REFRESH();
					break;
				}
				case OP_SETK:
				L_OP_SETK : {
					Value &s = regs[I_A];
					if ( s.type == OT_TABLE ) {
						if ( Table::Node *n = CachedFind( s.Tab(), K[I_B], SLOT_X ) ) {
							n->val = regs[I_C];
							NEXT();
						}
					} else if ( s.type == OT_INSTANCE ) {
						Instance *in = s.Inst();
						if ( Table::Node *n = CachedFind( in->cls->members, K[I_B], SLOT_X ) ) {
							SQInteger d = n->val.Int();
							if ( d & 1 ) {
								in->fields[size_t( d >> 1 )] = regs[I_C];
								NEXT();
							}
						}
					}
					ci->pc = pc;
					Value sv = s, vv = regs[I_C];
					SetOrThrow( sv, K[I_B], vv );
					REFRESH();
					break;
				}
				case OP_GETVAR:
				L_OP_GETVAR : {
					if ( const Value *f = FastFindStr( regs[0], K[I_BC], SLOT_X ) ) {
						regs[I_A] = *f;
						NEXT();
					}
					ci->pc = pc;
					Value out;
					GetVar( ci->closure, K[I_BC], out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_PREPCALLVAR:
				L_OP_PREPCALLVAR : {
					if ( const Value *f = FastFindStr( regs[0], K[I_B], SLOT_C ) ) {
						{
							// the function is held first: storing `this` may release what held it
							Value fn = *f;
							regs[I_A + 1] = regs[0];
							regs[I_A] = std::move( fn );
						}
						NEXT();
					}
					ci->pc = pc;
					Value out;
					GetVar( ci->closure, K[I_B], out );
					REFRESH();
					regs[I_A] = std::move( out );
					regs[I_A + 1] = regs[0];
					break;
				}
				case OP_SETVAR:
				L_OP_SETVAR : {
					const Value &key = K[I_BC];
					if ( regs[0].type == OT_TABLE ) {
						if ( Table::Node *n = CachedFind( regs[0].Tab(), key, SLOT_X ) ) {
							n->val = regs[I_A];
							NEXT();
						}
					} else if ( regs[0].type == OT_INSTANCE ) {
						Instance *in = regs[0].Inst();
						if ( Table::Node *n = CachedFind( in->cls->members, key, SLOT_X ) ) {
							if ( n->val.Int() & 1 ) {
								in->fields[size_t( n->val.Int() >> 1 )] = regs[I_A];
								NEXT();
							}
						}
					}
					Value self = regs[0];
					Value val = regs[I_A];
					ci->pc = pc;
					if ( self.type != OT_TABLE && self.type != OT_INSTANCE && self.type != OT_USERDATA )
						ThrowMsgU( u"trying to set '" + Ascii( RawTypeName( self.type ) ) + u"'" );
					if ( Set( self, key, val, false ) ) {
						REFRESH();
						break;
					}
					REFRESH();
					Value rootv = ci->closure->root.IsNull() ? roottable : ci->closure->root;
					if ( rootv.type == OT_TABLE && rootv.Tab()->Update( key, val ) )
						break;
					ThrowMsgU( IndexMsg( this, key ) );
				}
				case OP_DELETE:
				L_OP_DELETE : {
					ci->pc = pc;
					Value s = regs[I_B], k = regs[I_C], out;
					DeleteSlot( s, k, out, false );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
// Integers and floats decide inline (integer division only where it cannot fail or
// overflow); everything else, errors included, goes through Arith.
#define ARITH_OP( OPC, IDX, RHS, INT_OK, EXPR_INT ) \
	case OPC: \
		L_##OPC : { \
			const Value &a = regs[I_B]; \
			const Value &b = RHS; \
			if ( a.type == OT_INTEGER && b.type == OT_INTEGER ) { \
				SQInteger x = a.v.nInteger, y = b.v.nInteger; \
				if ( INT_OK ) { \
					regs[I_A].SetInt( EXPR_INT ); \
					NEXT(); \
				} \
			} else if ( a.type == OT_FLOAT && b.type == OT_FLOAT && IDX < 4 ) { \
				SQFloat x = a.v.fFloat, y = b.v.fFloat; \
				SQFloat r = IDX == 0 ? x + y : IDX == 1 ? x - y : IDX == 2 ? x * y : x / y; \
				regs[I_A].SetFloat( r ); \
				NEXT(); \
			} else if ( IDX == 0 && I_A == I_B && a.type == OT_STRING && b.type == OT_STRING ) { \
				/* s += t on a string nobody else holds grows it in place */ \
				if ( String *grown = String::AppendInPlace( a.Str(), b.Str() ) ) { \
					regs[I_A].v.pRef = grown; \
					NEXT(); \
				} \
			} \
			ci->pc = pc; \
			Value av = a, bv = b, out; \
			Arith( IDX, av, bv, out ); \
			REFRESH(); \
			regs[I_A] = std::move( out ); \
			break; \
		}
#define ALWAYS true
#define DIVIDES ( y != 0 && y != -1 )
					ARITH_OP( OP_ADD, 0, regs[I_C], ALWAYS, SQInteger( uint64_t( x ) + uint64_t( y ) ) )
					ARITH_OP( OP_SUB, 1, regs[I_C], ALWAYS, SQInteger( uint64_t( x ) - uint64_t( y ) ) )
					ARITH_OP( OP_MUL, 2, regs[I_C], ALWAYS, SQInteger( uint64_t( x ) * uint64_t( y ) ) )
					ARITH_OP( OP_DIV, 3, regs[I_C], DIVIDES, x / y )
					ARITH_OP( OP_MOD, 4, regs[I_C], DIVIDES, x % y )
					ARITH_OP( OP_ADDK, 0, K[I_C], ALWAYS, SQInteger( uint64_t( x ) + uint64_t( y ) ) )
					ARITH_OP( OP_SUBK, 1, K[I_C], ALWAYS, SQInteger( uint64_t( x ) - uint64_t( y ) ) )
					ARITH_OP( OP_MULK, 2, K[I_C], ALWAYS, SQInteger( uint64_t( x ) * uint64_t( y ) ) )
					ARITH_OP( OP_DIVK, 3, K[I_C], DIVIDES, x / y )
					ARITH_OP( OP_MODK, 4, K[I_C], DIVIDES, x % y )
				case OP_ADDI:
				L_OP_ADDI : {
					const Value &a = regs[I_B];
					SQInteger d = int16_t( I_C );
					if ( a.type == OT_INTEGER ) {
						regs[I_A].SetInt( SQInteger( uint64_t( a.v.nInteger ) + uint64_t( d ) ) );
						NEXT();
					}
					ci->pc = pc;
					Value av = a, out;
					if ( I_X )
						Arith( 1, av, Value::Int( -d ), out ); // compiled from `a - k`
					else
						Arith( 0, av, Value::Int( d ), out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_INCL:
				L_OP_INCL : {
					Value &a = regs[I_A];
					SQInteger d = int16_t( I_C );
					if ( a.type == OT_INTEGER ) {
						a.v.nInteger = SQInteger( uint64_t( a.v.nInteger ) + uint64_t( d ) );
						NEXT();
					}
					ci->pc = pc;
					Value av = a, out;
					if ( d < 0 )
						Arith( 1, av, Value::Int( -d ), out );
					else
						Arith( 0, av, Value::Int( d ), out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_BAND:
				L_OP_BAND:
				case OP_BOR:
				L_OP_BOR:
				case OP_BXOR:
				L_OP_BXOR:
				case OP_SHL:
				L_OP_SHL:
				case OP_SHR:
				L_OP_SHR:
				case OP_USHR:
				L_OP_USHR : {
					ci->pc = pc;
					Value out;
					BitOp( I_OP - OP_BAND, regs[I_B], regs[I_C], out );
					regs[I_A] = std::move( out );
					break;
				}
				case OP_EQ:
				L_OP_EQ:
				case OP_NE:
				L_OP_NE:
				case OP_LT:
				L_OP_LT:
				case OP_LE:
				L_OP_LE:
				case OP_GT:
				L_OP_GT:
				case OP_GE:
				L_OP_GE : {
					static const int codes[] = { 4, 5, 0, 1, 2, 3 };
					const Value &lhs = regs[I_B];
					const Value &rhs = regs[I_C];
					if ( lhs.type == OT_INTEGER && rhs.type == OT_INTEGER ) {
						regs[I_A].SetBool( IntCmp( codes[I_OP - OP_EQ], lhs.v.nInteger, rhs.v.nInteger ) );
						NEXT();
					}
					ci->pc = pc;
					bool r = EvalCmp( this, lhs, rhs, codes[I_OP - OP_EQ] );
					REFRESH();
					regs[I_A].SetBool( r );
					NEXT();
				}
				case OP_CMP3:
				L_OP_CMP3 : {
					ci->pc = pc;
					Value av = regs[I_B], bv = regs[I_C];
					SQInteger r = Compare( av, bv );
					REFRESH();
					regs[I_A].SetInt( r < 0 ? -1 : ( r > 0 ? 1 : 0 ) );
					if ( av.type == OT_STRING && bv.type == OT_STRING )
						regs[I_A].SetInt( r );
					break;
				}
				case OP_NEG:
				L_OP_NEG : {
					ci->pc = pc;
					const Value &a = regs[I_B];
					if ( a.type == OT_INTEGER ) {
						regs[I_A].SetInt( SQInteger( 0ull - uint64_t( a.v.nInteger ) ) );
						break;
					}
					if ( a.type == OT_FLOAT ) {
						regs[I_A] = Value::Float( -a.v.fFloat );
						break;
					}
					Value av = a, mm;
					if ( ( av.type == OT_TABLE || av.type == OT_INSTANCE || av.type == OT_USERDATA ) && GetMeta( av, MT_UNM, mm ) ) {
						Value r = CallFn( mm, av, {} );
						REFRESH();
						regs[I_A] = std::move( r );
						break;
					}
					ThrowMsg( "attempt to negate a %s", RawTypeName( av.type ) );
				}
				case OP_NOT:
				L_OP_NOT:
					regs[I_A] = Value::Bool( IsFalse( regs[I_B] ) );
					break;
				case OP_BNOT:
				L_OP_BNOT : {
					if ( regs[I_B].type != OT_INTEGER )
						ci->pc = pc, ThrowMsg( "attempt to perform a bitwise op on a %s", RawTypeName( regs[I_B].type ) );
					regs[I_A].SetInt( ~regs[I_B].v.nInteger );
					break;
				}
				case OP_TYPEOF:
				L_OP_TYPEOF : {
					ci->pc = pc;
					Value av = regs[I_B];
					Value r = TypeOf( av );
					REFRESH();
					regs[I_A] = std::move( r );
					break;
				}
				case OP_CLONE:
				L_OP_CLONE : {
					ci->pc = pc;
					Value av = regs[I_B], out;
					Clone( av, out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_RESUME:
				L_OP_RESUME : {
					ci->pc = pc;
					Value gv = regs[I_B];
					if ( gv.type != OT_GENERATOR )
						ThrowMsg( "trying to resume a '%s',only genenerator can be resumed", RawTypeName( gv.type ) );
					Value out;
					ResumeGenerator( gv.Gen(), out );
					REFRESH();
					regs[I_A] = std::move( out );
					break;
				}
				case OP_IN:
				L_OP_IN : {
					bool r = InOp( regs[I_B], regs[I_C] );
					regs[I_A] = Value::Bool( r );
					break;
				}
				case OP_INSTANCEOF:
				L_OP_INSTANCEOF : {
					const Value &o = regs[I_B];
					const Value &c = regs[I_C];
					if ( c.type != OT_CLASS )
						ci->pc = pc,
						ThrowMsg( "cannot apply instanceof between a %s and a %s", RawTypeName( c.type ), RawTypeName( o.type ) );
					bool r = false;
					if ( o.type == OT_INSTANCE ) {
						for ( Class *k = o.Inst()->cls; k; k = k->base )
							if ( k == c.Cls() ) {
								r = true;
								break;
							}
					}
					regs[I_A] = Value::Bool( r );
					break;
				}
// A backward jump counts towards the interrupt hook's interval.
#define COUNT_BACKEDGE() \
	do { \
		if ( --hookcounter <= 0 ) { \
			ci->pc = pc; \
			CheckHook(); \
		} \
	} while ( 0 )
				case OP_JMP:
				L_OP_JMP:
					if ( I_BC < 0 )
						COUNT_BACKEDGE();
					pc += I_BC;
					NEXT();
				case OP_JZ:
				L_OP_JZ:
					if ( IsFalse( regs[I_A] ) )
						pc += I_BC;
					NEXT();
				case OP_JNZ:
				L_OP_JNZ:
					if ( !IsFalse( regs[I_A] ) ) {
						if ( I_BC < 0 )
							COUNT_BACKEDGE();
						pc += I_BC;
					}
					NEXT();
// Compare-and-jump: the jump distance sits in the word after the instruction.
#define JUMP_BY_NEXT_WORD() \
	do { \
		int32_t off = pc->bc(); \
		if ( off < 0 ) \
			COUNT_BACKEDGE(); \
		pc += 1 + off; \
	} while ( 0 )
#define BRANCH_IF( r ) \
	do { \
		if ( ( r ) == ( ( I_X & 8 ) != 0 ) ) \
			JUMP_BY_NEXT_WORD(); \
		else \
			++pc; \
	} while ( 0 )
#define BRANCH_IF_INT( X, P, Q ) \
	do { \
		if ( IntJumps( X, P, Q ) ) \
			JUMP_BY_NEXT_WORD(); \
		else \
			++pc; \
	} while ( 0 )
// Integer fast paths of the fused instructions; anything else goes on to the general code.
#define INCJCMP_FAST( RHS ) \
	{ \
		Value &a = regs[I_A]; \
		const Value &rhs = RHS; \
		if ( a.type == OT_INTEGER && rhs.type == OT_INTEGER ) { \
			SQInteger n = SQInteger( uint64_t( a.v.nInteger ) + uint64_t( SQInteger( int16_t( I_C ) ) ) ); \
			a.v.nInteger = n; \
			if ( I_X == 8 ) { \
				/* counting up with `<` is by far the common loop */ \
				if ( n < rhs.v.nInteger ) \
					JUMP_BY_NEXT_WORD(); \
				else \
					++pc; \
				NEXT(); \
			} \
			BRANCH_IF_INT( I_X, n, rhs.v.nInteger ); \
			NEXT(); \
		} \
	}
#define JCMP_FAST( RHS ) \
	{ \
		const Value &lhs = regs[I_A]; \
		const Value &rhs = RHS; \
		if ( lhs.type == OT_INTEGER && rhs.type == OT_INTEGER ) { \
			BRANCH_IF_INT( I_X, lhs.v.nInteger, rhs.v.nInteger ); \
			NEXT(); \
		} \
	}
				case OP_INCJCMPK:
				L_OP_INCJCMPK:
					INCJCMP_FAST( K[I_B] )
					goto incjcmp_general;
				case OP_INCJCMP:
				L_OP_INCJCMP:
					INCJCMP_FAST( regs[I_B] )
				incjcmp_general : {
					Value &a = regs[I_A];
					SQInteger d = int16_t( I_C );
					if ( a.type == OT_INTEGER ) {
						a.v.nInteger = SQInteger( uint64_t( a.v.nInteger ) + uint64_t( d ) );
					} else {
						ci->pc = pc + 1; // the jump word: errors of the step report the step's line
						Value av = a, out;
						if ( d < 0 )
							Arith( 1, av, Value::Int( -d ), out );
						else
							Arith( 0, av, Value::Int( d ), out );
						REFRESH();
						regs[I_A] = std::move( out );
					}
					goto jcmp_general;
				}
				case OP_JCMPK:
				L_OP_JCMPK:
					JCMP_FAST( K[I_B] )
					goto jcmp_general;
				case OP_JCMP:
				L_OP_JCMP:
					JCMP_FAST( regs[I_B] )
				jcmp_general : {
					const Value &rhs = ( I_OP == OP_JCMP || I_OP == OP_INCJCMP ) ? regs[I_B] : K[I_B];
					ci->pc = pc;
					bool r = EvalCmp( this, regs[I_A], rhs, I_X & 7 );
					REFRESH();
					BRANCH_IF( r );
					NEXT();
				}
				case OP_PREPCALLK:
				L_OP_PREPCALLK:
				case OP_PREPCALL:
				L_OP_PREPCALL : {
					const Value &key = I_OP == OP_PREPCALLK ? K[I_C] : regs[I_C];
					if ( key.type == OT_STRING ) {
						if ( const Value *f = FastFindStr( regs[I_B], key, SLOT_X ) ) {
							{
								// the function is held first: storing `this` may release what held it
								Value fn = *f;
								regs[I_A + 1] = regs[I_B];
								regs[I_A] = std::move( fn );
							}
							NEXT();
						}
					}
					ci->pc = pc;
					Value self = regs[I_B], kv = key, fn;
					GetOrThrow( self, kv, fn );
					REFRESH();
					regs[I_A] = std::move( fn );
					regs[I_A + 1] = std::move( self );
					break;
				}
				case OP_CALL:
				L_OP_CALL:
				case OP_TAILCALL:
				L_OP_TAILCALL : {
					ci->pc = pc;
					if ( --hookcounter <= 0 )
						CheckHook();
					uint32_t funcIdx = ci->base + I_A;
					uint32_t nargs = I_B;
					Value &fn = regs[I_A];
					if ( I_OP == OP_TAILCALL && fn.type == OT_CLOSURE && !fn.Clo()->proto->generator && !ci->gen && !ci->isctor ) {
						// reuse the frame: close its outers, slide the callee down
						uint32_t base = ci->base;
						CloseOuters( stack + base );
						while ( !traps.empty() && traps.back().ciidx == ciIdx )
							traps.pop_back();
						bool root = ci->root;
						for ( uint32_t k = 0; k <= nargs; ++k )
							stack[base - 1 + k] = std::move( stack[funcIdx + k] );
						uint32_t oldtop = ci->top;
						for ( uint32_t k = base + nargs; k < oldtop; ++k )
							stack[k].SetNull();
						top = base + nargs;
						cis.pop_back();
						bool isScript;
						StartCall( base - 1, nargs, isScript );
						cis.back().root = root;
						RELOAD();
						break;
					}
					if ( fn.type == OT_CLOSURE && I_OP == OP_CALL ) {
						Closure *cl = fn.Clo();
						FuncProto *p = cl->proto;
						if ( nargs == p->plainnargs && cl->env.type == OT_NULL && cis.size() < maxcalls ) {
							uint32_t base = funcIdx + 1;
							uint32_t newtop = base + p->stacksize;
							if ( newtop > stackcap )
								GrowStack( newtop );
							top = newtop;
							CallInfo &nci = cis.push_raw( base );
							nci.closure = cl;
							nci.native = nullptr;
							nci.pc = pc = p->code.data();
							nci.literals = K = p->literals.data();
							nci.top = newtop;
							nci.ntraps = 0;
							nci.root = false;
							nci.isctor = false;
							nci.gen = nullptr;
							ciIdx = cis.size() - 1;
							ci = &nci;
							regs = stack + base;
							NEXT();
						}
					}
					if ( fn.type == OT_NATIVECLOSURE ) {
						NativeClosure *nc = fn.NClo();
						const Value &self = regs[I_A + 1];
						// (only the base library's len() measures, and it declares its parameters)
						if ( nc->special && ( uint32_t( self.type ) & nc->lenof ) && nargs == 1 && nc->env.type == OT_NULL ) {
							regs[I_A].SetInt( LengthOf( self ) ); // len() needs no frame
							NEXT();
						}
						top = funcIdx + 1 + nargs;
						uint32_t frametop = ci->top;
						bool cont = RunNative( this, funcIdx, nargs, true );
						REFRESH();
						if ( top < frametop )
							top = frametop;
						if ( !cont ) {
							state = SQ_VMSTATE_SUSPENDED;
							return false;
						}
						NEXT();
					} else {
						uint32_t frametop = ci->top;
						top = funcIdx + 1 + nargs;
						bool isScript;
						StartCall( funcIdx, nargs, isScript );
						if ( isScript ) {
							RELOAD();
							break;
						}
						REFRESH();
						if ( top < frametop )
							top = frametop;
					}
					break;
				}
				case OP_RETURN:
				L_OP_RETURN : {
					uint32_t base = ci->base;
					if ( openouters )
						CloseOuters( stack + base ); // before the value leaves its slot
					{
						Value rv;
						if ( ci->isctor )
							rv = regs[0];
						else if ( I_B )
							rv = std::move( regs[I_A] ); // the frame is cleared below anyway
						if ( ci->ntraps )
							while ( !traps.empty() && traps.back().ciidx == ciIdx )
								traps.pop_back();
						if ( ci->gen )
							ci->gen->state = Generator::Dead;
						stack[base - 1] = std::move( rv );
					}
					bool root = ci->root;
					ClearFrame( base, ci->top );
					cis.pop_back();
					if ( root ) {
						top = base;
						return true;
					}
					top = cis.back().top;
					RELOAD();
					break; // returns go through the shared dispatch: measured faster for recursion
				}
				case OP_YIELD:
				L_OP_YIELD : {
					Generator *g = ci->gen;
					if ( !g )
						ci->pc = pc, ThrowMsg( "yield outside a generator" );
					Value rv;
					if ( I_B )
						rv = regs[I_A];
					uint32_t base = ci->base;
					uint32_t n = ci->top - base;
					g->stack.resize( n );
					for ( uint32_t k = 0; k < n; ++k )
						g->stack[k] = std::move( stack[base + k] );
					// outers of the frame move with the saved values
					Outer **tail = &g->openouters;
					while ( openouters && openouters->ptr >= stack + base ) {
						Outer *o = openouters;
						openouters = o->next;
						o->ptr = g->stack.data() + ( o->ptr - ( stack + base ) );
						o->next = nullptr;
						*tail = o;
						tail = &o->next;
					}
					g->traps.clear();
					while ( !traps.empty() && traps.back().ciidx == ciIdx ) {
						g->traps.insert( g->traps.begin(), traps.back() );
						traps.pop_back();
					}
					g->pc = uint32_t( pc - ci->closure->proto->code.data() );
					g->state = Generator::Suspended;
					bool root = ci->root;
					stack[base - 1] = std::move( rv );
					cis.pop_back();
					top = base;
					if ( root )
						return true;
					top = cis.back().top;
					RELOAD();
					break;
				}
				case OP_CLOSURE:
				L_OP_CLOSURE : {
					FuncProto *p = ci->closure->proto->funcs[size_t( I_BC )];
					Value c = MakeClosure( p, regs, I_A + 1u, nullptr );
					regs[I_A] = std::move( c );
					break;
				}
				case OP_CLASS:
				L_OP_CLASS : {
					ci->pc = pc;
					Class *base = nullptr;
					if ( I_B != 0xFFFF ) {
						if ( regs[I_B].type != OT_CLASS )
							ThrowMsg( "trying to inherit from a %s", RawTypeName( regs[I_B].type ) );
						base = regs[I_B].Cls();
					}
					Class *c = new Class( ss, base );
					Value cv( c );
					if ( I_C != 0xFFFF )
						c->attrs = regs[I_C];
					if ( base && !base->meta[MT_INHERITED].IsNull() ) {
						ci->pc = pc;
						Value mm = base->meta[MT_INHERITED];
						Value attrs = c->attrs;
						CallFn( mm, cv, { attrs } );
						REFRESH();
					}
					regs[I_A] = std::move( cv );
					break;
				}
				case OP_FOREACH:
				L_OP_FOREACH : {
					ci->pc = pc;
					if ( --hookcounter <= 0 )
						CheckHook();
					uint32_t base = ci->base;
					bool more = ForeachStep( I_A, stack + base );
					REFRESH();
					if ( !more )
						pc += I_BC;
					break;
				}
				case OP_PUSHTRAP:
				L_OP_PUSHTRAP:
					traps.push_back(
						{ uint32_t( ciIdx ), ci->base, uint32_t( ( pc + I_BC ) - ci->closure->proto->code.data() ), uint16_t( I_A ) } );
					ci->ntraps++;
					break;
				case OP_POPTRAP:
				L_OP_POPTRAP:
					for ( int k = 0; k < I_A && !traps.empty(); ++k ) {
						traps.pop_back();
						ci->ntraps--;
					}
					break;
				case OP_THROW:
				L_OP_THROW:
					ci->pc = pc;
					Throw( Value( regs[I_A] ) );
				case OP_CLOSE:
				L_OP_CLOSE:
					CloseOuters( regs + I_A );
					break;
				case OP_GETBASE:
				L_OP_GETBASE : {
					Class *b = ci->closure->base;
					regs[I_A] = b ? Value( b ) : Value();
					break;
				}
				default:
					ThrowMsg( "invalid instruction" );
				}
			}
		} catch ( std::bad_alloc &e ) {
			SetAllocError( e );
			failed = true;
		} catch ( SqError & ) {
			failed = true;
		}
		if ( failed ) {
			failed = false;
			UnwindToTrap( ciStart, raiseerror );
		}
	}
}

// Kept out of the interpreter loop, which it would only make larger.
void SQVM::UnwindToTrap( uint32_t ciStart, bool raiseerror ) {
	for ( ;; ) {
		TakeTrap( ciStart, raiseerror );
		// a handler taking the exception is a step of the script as a call is: a script that
		// catches and throws again from every level of a deep recursion meets its budget too
		if ( --hookcounter > 0 )
			return;
		try {
			CheckHook();
			return;
		} catch ( SqError & ) {
			// interrupted in the handler's frame: the next trap out takes that
		}
	}
}

void SQVM::TakeTrap( uint32_t ciStart, bool raiseerror ) {
	// a trap of this activation takes the exception; otherwise report and unwind
	int trapIdx = -1;
	for ( int t = int( traps.size() ) - 1; t >= 0; --t ) {
		if ( traps[size_t( t )].ciidx >= ciStart && traps[size_t( t )].ciidx < cis.size() ) {
			trapIdx = t;
			break;
		}
		if ( traps[size_t( t )].ciidx < ciStart )
			break;
	}
	if ( trapIdx < 0 && raiseerror )
		ReportError();
	uint32_t stopAt = trapIdx >= 0 ? traps[size_t( trapIdx )].ciidx + 1 : ciStart;
	uint32_t oldtop = top;
	uint32_t newtop = top;
	while ( cis.size() > stopAt ) {
		CallInfo &c = cis.back();
		CloseOuters( stack + c.base );
		if ( c.gen )
			c.gen->state = Generator::Dead;
		if ( c.top > oldtop )
			oldtop = c.top;
		newtop = c.base;
		cis.pop_back();
	}
	if ( trapIdx < 0 ) {
		if ( oldtop > stackcap )
			oldtop = stackcap;
		for ( uint32_t k = newtop; k < oldtop; ++k )
			stack[k].SetNull();
		top = newtop;
		while ( !traps.empty() && traps.back().ciidx >= ciStart )
			traps.pop_back();
		throw SqError{};
	}
	Trap t = traps[size_t( trapIdx )];
	traps.resize( size_t( trapIdx ) );
	CallInfo &c = cis.back();
	// the try block's locals end here: closures that captured them keep their last values
	// instead of seeing whatever later reuses their slots
	CloseOuters( stack + c.base + t.reg );
	// traps stand in the order of their frames: this frame's are the last ones, and counting
	// them from the end keeps an unwinding through every level of a deep recursion linear
	c.ntraps = 0;
	for ( size_t k = traps.size(); k > 0 && traps[k - 1].ciidx == cis.size() - 1; --k )
		c.ntraps++;
	if ( oldtop > stackcap )
		oldtop = stackcap;
	for ( uint32_t k = c.top; k < oldtop; ++k )
		stack[k].SetNull();
	top = c.top;
	c.pc = c.closure->proto->code.data() + t.handlerpc;
	stack[c.base + t.reg] = lasterror;
}
