// Generators and foreach: resuming a generator's saved frame and one step of iteration over
// each kind of container.
#include "sqvm.h"

using namespace sq;

// ---- generators ----
void SQVM::ResumeGenerator( Generator *g, Value &out ) {
	if ( g->state == Generator::Dead )
		ThrowMsg( "resuming dead generator" );
	if ( g->state == Generator::Running )
		ThrowMsg( "resuming active generator" );
	// Holding a reference keeps the generator alive until this returns, even if the running code
	// drops every other one.
	Value hold( g );
	uint32_t n = uint32_t( g->stack.size() );
	// One extra slot, f, sits below the frame and receives the result. With top 10 and 3 saved
	// values, f is 10, the frame takes 11 to 13, and top becomes 14.
	Reserve( n + 1 );
	uint32_t f = top;
	Push( Value() );
	uint32_t base = top;
	for ( uint32_t i = 0; i < n; ++i )
		stack[base + i] = std::move( g->stack[i] );
	top = base + n;
	// move the generator's open outers back onto this stack
	for ( Outer *o = g->openouters; o; ) {
		// The successor is read first because relinking overwrites o->next.
		Outer *nx = o->next;
		// Keeps the slot offset and changes only the storage: an outer on saved slot 2 now points
		// at stack[base + 2].
		o->ptr = stack + base + ( o->ptr - g->stack.data() );
		Outer **pp = &openouters;
		// The machine's list stays sorted from highest slot to lowest, so each outer is inserted
		// at its place, not simply at the head.
		while ( *pp && ( *pp )->ptr > o->ptr )
			pp = &( *pp )->next;
		o->next = *pp;
		*pp = o;
		o = nx;
	}
	g->openouters = nullptr;
	if ( cis.size() >= maxcalls )
		ThrowMsg( "stack overflow" );
	CallInfo ci;
	ci.closure = g->closure.Clo();
	ci.pc = ci.closure->proto->code.data() + g->pc;
	ci.literals = ci.closure->proto->literals.data();
	ci.base = base;
	ci.top = top;
	ci.root = true;
	ci.gen = g;
	uint32_t ciidx = uint32_t( cis.size() );
	// Saved traps hold no frame position; they get the call index and base of this resume, which
	// can differ from the last one.
	for ( auto &t : g->traps )
		traps.push_back( { ciidx, base, t.handlerpc, t.reg } );
	ci.ntraps = uint32_t( g->traps.size() );
	g->traps.clear();
	cis.push_back( ci );
	g->state = Generator::Running;
	Execute( ciidx, false );
	out = std::move( stack[f] );
	SetTop( f );
}

// One foreach step over regs[r] (state r+1, key r+2, value r+3); false when done.
bool SQVM::ForeachStep( uint32_t r, Value *regs ) {
	Value &c = regs[r];
	Value &st = regs[r + 1];
	// A state that is not yet an integer means the first step, so iteration starts at 0.
	SQInteger idx = st.type == OT_INTEGER ? st.Int() : 0;
	switch ( c.type ) {
	case OT_ARRAY: {
		auto &items = c.Arr()->items;
		if ( idx < 0 || uint64_t( idx ) >= items.size() )
			return false;
		regs[r + 2].SetInt( idx );
		regs[r + 3] = items[size_t( idx )];
		DerefWeak( regs[r + 3] );
		st.SetInt( idx + 1 );
		return true;
	}
	case OT_TABLE: {
		Table *t = c.Tab();
		// The state is a node position, not a count: if Next( 0 ) gives node 3, the next step
		// searches from 4.
		int64_t n = t->Next( idx );
		if ( n < 0 )
			return false;
		regs[r + 2] = t->nodes[n].key;
		regs[r + 3] = t->nodes[n].val;
		DerefWeak( regs[r + 3] );
		st.SetInt( n + 1 );
		return true;
	}
	case OT_STRING: {
		String *s = c.Str();
		if ( idx >= s->len )
			return false;
		regs[r + 2].SetInt( idx );
		regs[r + 3].SetInt( SQInteger( s->data[idx] ) );
		st.SetInt( idx + 1 );
		return true;
	}
	case OT_CLASS: {
		Class *cl = c.Cls();
		int64_t n = cl->members->Next( idx );
		if ( n < 0 )
			return false;
		regs[r + 2] = cl->members->nodes[n].key;
		// The low bit picks the list and the rest is the index: 5 means fields[2], 4 means
		// methods[2].
		SQInteger d = cl->members->nodes[n].val.Int();
		regs[r + 3] = ( d & 1 ) ? cl->fields[size_t( d >> 1 )].val : cl->methods[size_t( d >> 1 )].val;
		st.SetInt( n + 1 );
		return true;
	}
	case OT_GENERATOR: {
		Generator *g = c.Gen();
		if ( g->state == Generator::Dead )
			return false;
		Value gv = c;
		// Running script code may move the stack, so the offset is kept and regs rebuilt. The
		// references c and st must not be used after the call.
		uint32_t base = uint32_t( regs - stack );
		Value out;
		ResumeGenerator( g, out );
		regs = stack + base;
		// Dead after the resume means the body finished rather than yielded, so its result is not
		// handed to the loop.
		if ( g->state == Generator::Dead )
			return false;
		regs[r + 2].SetInt( idx );
		regs[r + 3] = out;
		regs[r + 1].SetInt( idx + 1 );
		return true;
	}
	case OT_INSTANCE:
	case OT_USERDATA: {
		Value mm;
		if ( !GetMeta( c, MT_NEXTI, mm ) )
			ThrowMsg( "_nexti failed" );
		uint32_t base = uint32_t( regs - stack );
		Value obj = c;
		// A null state marks the first step, where _nexti gets null; later it gets the previous
		// key.
		Value prev = st.type == OT_NULL ? Value() : regs[r + 2];
		Value next = CallFn( mm, obj, { prev } );
		regs = stack + base;
		if ( next.IsNull() )
			return false;
		Value val;
		GetOrThrow( obj, next, val );
		regs = stack + base;
		regs[r + 2] = next;
		regs[r + 3] = val;
		// The 1 only records that iteration has begun; the position itself lives in the key
		// register.
		regs[r + 1].SetInt( 1 );
		return true;
	}
	default:
		ThrowMsg( "cannot iterate %s", RawTypeName( c.type ) );
	}
}
