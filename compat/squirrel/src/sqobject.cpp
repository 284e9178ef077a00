/*
 * Implements the object model of the script machine: creation, hashing, cloning and destruction of
 * strings, tables, closures, classes, instances and generators. Lifetime rests on reference
 * counts, with ReleaseObj() deleting objects without deep recursion; CollectGarbage() exists for
 * the cycles that counts cannot free. For that, objects that can form cycles link themselves into
 * a list in SharedState and offer Mark(), to report what they refer to, and Clear(), to let go of
 * it. Memory is booked through ChargeMemory() and UnchargeMemory(), whose amounts must match over
 * an object's life. Short strings are shared through a hash table in SharedState.
 */
#include "sqvm.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace sq {

// ---- release queue ----
namespace {
thread_local bool t_releasing = false;
// clang-format off
thread_local GCObj* t_pending = nullptr;   // objects whose release waits, newest first
// clang-format on
} // namespace

// Deleting an object may drop the last reference to others, whose release lands here again. Those
// nested calls only queue the object, and the outermost call deletes them in its loop. A chain of
// a million nested arrays thus uses constant stack depth instead of a million destructor frames.
void ReleaseObj( GCObj *o ) {
	if ( t_releasing ) {
		o->pendingnext = t_pending;
		t_pending = o;
		return;
	}
	t_releasing = true;
	delete o;
	while ( t_pending ) {
		GCObj *p = t_pending;
		// The link lives in the object itself, so it must be read before the delete.
		t_pending = p->pendingnext;
		delete p;
	}
	t_releasing = false;
}

namespace {
// Counted per thread: one machine runs on one thread at a time, so no counter is shared.
thread_local SQInteger t_liveObjects = 0;
} // namespace

SQInteger LiveObjectCount() {
	return t_liveObjects;
}

GCObj::GCObj( SQObjectType t ) : otype( t ) {
	++t_liveObjects;
}

GCObj::~GCObj() {
	--t_liveObjects;
	// A weak reference does not keep its target alive, so it has to learn here that the target is
	// gone.
	if ( weak )
		weak->target = nullptr;
}

// With no shared state the object is neither booked nor visible to the collector. Charging comes
// before linking because it may throw, and a half-built object must not stay in the list.
Collectable::Collectable( SQObjectType t, SharedState *s, size_t size ) : GCObj( t ), ss( s ) {
	if ( s ) {
		ChargeMemory( s, size );
		charged = uint32_t( size );
		gcnext = s->gcfirst;
		if ( gcnext )
			gcnext->gcprev = this;
		s->gcfirst = this;
	}
}

Collectable::~Collectable() {
	if ( !ss )
		return;
	// Returns the running total in charged, which ChargeParts() may have raised since
	// construction.
	UnchargeMemory( ss, charged );
	if ( gcprev )
		gcprev->gcnext = gcnext;
	else
		ss->gcfirst = gcnext;
	if ( gcnext )
		gcnext->gcprev = gcprev;
}

namespace {
// Selects what MarkVal() does during a collection: subtract references while true, mark reachable
// objects while false. t_outers holds the closed outers already counted in the first mode.
thread_local bool t_counting = false;
thread_local std::vector<Outer *> *t_outers = nullptr;
} // namespace

bool GcCounting() {
	return t_counting;
}

// Serves both phases of the collector through the same Mark() methods. When counting, every
// reported reference takes one off gcrefs, so a Mark() must report exactly the references its
// object owns. When marking, the flag is set before the push, so each object enters the work stack
// once and cycles come to an end. Types not listed are left to reference counting.
static inline void MarkVal( const Value &v, std::vector<GCObj *> &st ) {
	switch ( v.type ) {
	case OT_TABLE:
	case OT_ARRAY:
	case OT_CLOSURE:
	case OT_NATIVECLOSURE:
	case OT_CLASS:
	case OT_INSTANCE:
	case OT_GENERATOR:
	case OT_THREAD:
	case OT_USERDATA: {
		auto *c = static_cast<Collectable *>( v.Obj() );
		if ( t_counting ) {
			c->gcrefs--;
			break;
		}
		if ( !c->marked ) {
			c->marked = true;
			st.push_back( c );
		}
		break;
	}
	default:
		break;
	}
}
void GcVisit( const Value &v, std::vector<GCObj *> &st ) {
	MarkVal( v, st );
}

static inline void MarkObj( GCObj *o, std::vector<GCObj *> &st ) {
	if ( !o )
		return;
	Value tmp;
	tmp.type = o->otype;
	tmp.v.pRef = o;
	MarkVal( tmp, st );
	// The temporary never took a reference, so it is made null before its destructor could give
	// one back.
	tmp.type = OT_NULL;
}

// ---- strings ----
SQHash HashChars( const SQChar *s, SQInteger len ) {
	// four units per round; the shift folds each round's high bits into the low ones
	uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t( len );
	SQInteger i = 0;
	for ( ; i + 4 <= len; i += 4 ) {
		uint64_t w;
		std::memcpy( &w, s + i, sizeof w );
		h = ( h ^ w ) * 0xff51afd7ed558ccdull;
		h ^= h >> 32;
	}
	uint64_t tail = 0;
	// Packs the last one to three units into one word: with six units, the fifth lands in bits 0
	// to 15 and the sixth in bits 16 to 31. The length in the seed keeps "a" apart from "a"
	// followed by a zero unit.
	for ( int k = 0; i < len; ++i, k += 16 )
		tail |= uint64_t( s[i] ) << k;
	h = ( h ^ tail ) * 0xc4ceb9fe1a85ec53ull;
	h ^= h >> 29;
	// Zero is kept free, as new and appended strings carry it until their hash is worked out.
	return h ? h : 1;
}

// Writes the decimal digits without a terminator and returns how many units were written. The
// buffer needs room for 20: a sign and 19 digits.
int FormatInt( SQInteger i, SQChar *buf ) {
	static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
								 "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
								 "8081828384858687888990919293949596979899";
	SQChar rev[20];
	// Negating in unsigned arithmetic also works for the smallest integer, whose positive
	// counterpart does not fit a signed type.
	uint64_t u = i < 0 ? 0 - uint64_t( i ) : uint64_t( i );
	int n = 0;
	// two digits per division, from the right
	while ( u >= 100 ) {
		// For 1234 the pair 34 is stored as '4', '3' and then 12 as '2', '1'; the loop at the end
		// reverses this into 1234.
		unsigned pair = unsigned( u % 100 ) * 2;
		u /= 100;
		rev[n++] = SQChar( kPairs[pair + 1] );
		rev[n++] = SQChar( kPairs[pair] );
	}
	if ( u >= 10 ) {
		rev[n++] = SQChar( kPairs[u * 2 + 1] );
		rev[n++] = SQChar( kPairs[u * 2] );
	} else {
		rev[n++] = SQChar( u'0' + u );
	}
	int len = 0;
	if ( i < 0 )
		buf[len++] = u'-';
	while ( n )
		buf[len++] = rev[--n];
	return len;
}

static constexpr SQInteger kInternMax = 64;

// Allocation, growth and destruction all size a string through this function, so that the amounts
// charged and returned agree.
static size_t StringBytes( SQInteger cap ) {
	return sizeof( String ) + size_t( cap ) * sizeof( SQChar );
}

// Uses malloc with placement new, so that AppendInPlace() can later grow the block with realloc.
// The charge is taken first and given back if the allocation fails.
static String *AllocString( SharedState *ss, SQInteger len, SQInteger cap ) {
	if ( cap > kMaxStringLength )
		throw LimitError( "string too long" );
	ChargeMemory( ss, StringBytes( cap ) );
	void *mem = std::malloc( StringBytes( cap ) );
	if ( !mem ) {
		UnchargeMemory( ss, StringBytes( cap ) );
		throw std::bad_alloc();
	}
	String *str = new ( mem ) String();
	str->ss = ss;
	str->hash = 0;
	str->len = len;
	str->cap = cap;
	str->interned = false;
	str->data[len] = 0;
	return str;
}

// Up to kInternMax units the result is shared: an equal interned string is returned if there is
// one, so the caller must not assume a fresh object. Longer strings are always new, and their hash
// is left for later. A negative length counts as empty.
String *String::Create( SharedState *ss, const SQChar *s, SQInteger len ) {
	if ( len < 0 )
		len = 0;
	bool intern = len <= kInternMax;
	SQHash h = 0;
	if ( intern ) {
		h = HashChars( s, len );
		if ( String *f = ss->FindString( s, len, h ) )
			return f;
	}
	String *str = AllocString( ss, len, len );
	if ( len )
		std::memcpy( str->data, s, size_t( len ) * sizeof( SQChar ) );
	if ( intern ) {
		str->hash = h;
		str->interned = true;
		ss->AddString( str );
	}
	return str;
}

// Never interns, not even short results, so two equal short strings can be different objects;
// comparing pointers is not enough. Table::Set() interns such a string once it is used as a key.
String *String::Concat( SharedState *ss, std::u16string_view a, std::u16string_view b ) {
	SQInteger len = SQInteger( a.size() + b.size() );
	String *str = AllocString( ss, len, len );
	std::memcpy( str->data, a.data(), a.size() * sizeof( SQChar ) );
	std::memcpy( str->data + a.size(), b.data(), b.size() * sizeof( SQChar ) );
	return str;
}

// Appends without copying a when nobody else can notice the change. Returns nullptr when that is
// not possible, and the caller then has to build a new string. On success the caller must replace
// its pointer with the result, because the object may have moved.
String *String::AppendInPlace( String *a, const String *b ) {
	// An interned string is linked into a hash chain under its old content, other holders would
	// see the text change, and a weak reference would keep the old address after a move.
	if ( a->interned || a->refs != 1 || a->weak || a == b )
		return nullptr;
	SQInteger len = a->len + b->len;
	if ( len > kMaxStringLength )
		return nullptr; // the general path raises the error
	if ( len > a->cap ) {
		// Grows to one and a half times the needed length, so repeated appends seldom reallocate:
		// a length of 100 that exceeds the capacity gives 150. Near the maximum it is capped
		// there.
		SQInteger cap = len < kMaxStringLength - len / 2 ? len + len / 2 : kMaxStringLength;
		// the object is plain data apart from its vtable pointer, so it may move
		ChargeMemory( a->ss, StringBytes( cap ) - StringBytes( a->cap ) );
		void *mem = std::realloc( static_cast<void *>( a ), StringBytes( cap ) );
		if ( !mem ) {
			UnchargeMemory( a->ss, StringBytes( cap ) - StringBytes( a->cap ) );
			throw std::bad_alloc();
		}
		a = static_cast<String *>( mem );
		a->cap = cap;
	}
	std::memcpy( a->data + a->len, b->data, size_t( b->len ) * sizeof( SQChar ) );
	a->len = len;
	a->data[len] = 0;
	// The old hash belonged to the shorter text.
	a->hash = 0;
	return a;
}

String *String::Create( SharedState *ss, const char *ascii ) {
	std::u16string u = Ascii( ascii );
	return Create( ss, u.data(), SQInteger( u.size() ) );
}

String::~String() {
	// The intern table holds no reference of its own, so a dying string must take itself out, or
	// later lookups would follow a dangling pointer.
	if ( interned )
		ss->RemoveString( this );
	UnchargeMemory( ss, StringBytes( cap ) );
}

// The bucket count stays a power of two, as the masks require, and doubles when there would be
// more strings than buckets: the 257th string moves 256 buckets to 512. The string's hash must be
// set before the call.
void SharedState::AddString( String *s ) {
	if ( strcount + 1 > strcap ) {
		uint32_t ncap = strcap ? strcap * 2 : 256;
		String **nt = static_cast<String **>( std::calloc( ncap, sizeof( String * ) ) );
		for ( uint32_t i = 0; i < strcap; ++i ) {
			String *c = strtab[i];
			while ( c ) {
				String *nx = c->chain;
				uint32_t b = uint32_t( c->hash ) & ( ncap - 1 );
				c->chain = nt[b];
				nt[b] = c;
				c = nx;
			}
		}
		std::free( strtab );
		strtab = nt;
		strcap = ncap;
	}
	uint32_t b = uint32_t( s->hash ) & ( strcap - 1 );
	s->chain = strtab[b];
	strtab[b] = s;
	++strcount;
}

void SharedState::RemoveString( String *s ) {
	uint32_t b = uint32_t( s->hash ) & ( strcap - 1 );
	// Walks by the address of each link, so removing the first string of a bucket needs no special
	// case.
	String **pp = &strtab[b];
	while ( *pp ) {
		if ( *pp == s ) {
			*pp = s->chain;
			--strcount;
			return;
		}
		pp = &( *pp )->chain;
	}
}

// Gives the shared string for this content: an equal one if it exists, otherwise s itself, which
// becomes the shared one and from then on is refused by AppendInPlace(). Strings over the limit
// come back unchanged.
String *SharedState::Intern( String *s ) {
	if ( s->interned || s->len > kInternMax )
		return s;
	SQHash h = s->Hash();
	if ( String *f = FindString( s->data, s->len, h ) )
		return f;
	s->interned = true;
	AddString( s );
	return s;
}

String *SharedState::FindString( const SQChar *s, SQInteger len, SQHash h ) const {
	if ( !strcap )
		return nullptr;
	for ( String *c = strtab[uint32_t( h ) & ( strcap - 1 )]; c; c = c->chain ) {
		if ( c->hash == h && c->len == len && std::memcmp( c->data, s, size_t( len ) * sizeof( SQChar ) ) == 0 )
			return c;
	}
	return nullptr;
}

// ---- tables ----
static inline uint64_t Mix( uint64_t x ) {
	x ^= x >> 33;
	x *= 0xff51afd7ed558ccdull;
	x ^= x >> 33;
	return x;
}

// Strings hash by content, while tables, instances and other objects hash by address, so two
// tables with the same content are different keys.
SQHash HashValue( const Value &v ) {
	switch ( v.type ) {
	case OT_STRING:
		return v.Str()->Hash();
	case OT_INTEGER:
		return Mix( uint64_t( v.v.nInteger ) );
	case OT_FLOAT: {
		uint32_t bits;
		std::memcpy( &bits, &v.v.fFloat, 4 );
		// The constant keeps a float apart from the integer with the same bits: 1.0 has the
		// pattern of 1065353216.
		return Mix( bits ^ 0x9e3779b97f4a7c15ull );
	}
	case OT_BOOL:
		return v.v.nInteger ? 3 : 5;
	default:
		return Mix( uint64_t( uintptr_t( v.v.pRef ) ) );
	}
}

static inline bool KeyEq( const Value &a, const Value &b ) {
	// Types must match exactly, so 1 and 1.0 are two separate keys.
	if ( a.type != b.type )
		return false;
	if ( a.type == OT_STRING )
		return StrEq( a.Str(), b.Str() );
	if ( a.type == OT_FLOAT )
		return a.v.fFloat == b.v.fFloat;
	if ( a.type == OT_INTEGER || a.type == OT_BOOL )
		return a.v.nInteger == b.v.nInteger;
	return a.v.pRef == b.v.pRef;
}

Table::Table( SharedState *s, uint32_t initial ) : Collectable( OT_TABLE, s, sizeof( Table ) ) {
	if ( initial ) {
		uint32_t c = 4;
		// Picks a size that takes initial entries within the three-quarter limit of Set(): for 5,
		// four slots allow 3 and eight allow 6, so eight are made.
		while ( c * 3 / 4 < initial && c < ( 1u << 30 ) )
			c <<= 1;
		Resize( c );
	}
}

Table::~Table() {
	delete[] nodes;
	UnchargeMemory( ss, size_t( cap ) * sizeof( Node ) );
	if ( delegate )
		delegate->Release();
}

void Table::Clear() {
	RemoveAll();
	SetDelegate( nullptr );
}

void Table::Mark( std::vector<GCObj *> &st ) {
	for ( uint32_t i = 0; i < cap; ++i ) {
		if ( nodes[i].key.type != OT_NULL ) {
			MarkVal( nodes[i].key, st );
			MarkVal( nodes[i].val, st );
		}
	}
	MarkObj( delegate, st );
}

void Table::SetDelegate( Table *d ) {
	// The new delegate is retained before the old one is released, so setting the same table again
	// cannot destroy it in between.
	if ( d )
		d->AddRef();
	Table *old = delegate;
	delegate = d;
	if ( old )
		old->Release();
}

// Linear probing over a power-of-two array. A dead slot, left by Remove(), does not end the
// search, because the key may have been placed behind it. The loop ends since Set() always leaves
// some slots that were never used.
Table::Node *Table::Find( const Value &key ) const {
	if ( !cap )
		return nullptr;
	uint32_t mask = cap - 1;
	uint32_t i = uint32_t( HashValue( key ) ) & mask;
	for ( ;; ) {
		Node *n = &nodes[i];
		if ( n->key.type == OT_NULL ) {
			if ( !n->dead )
				return nullptr;
		} else if ( KeyEq( n->key, key ) ) {
			return n;
		}
		i = ( i + 1 ) & mask;
	}
}

// Rebuilds into newcap slots, which must be a power of two with room for all live entries. Dead
// slots are not carried over. If charging or allocating throws, the old array and counts are still
// intact. Slot numbers change, so an iteration position does not survive this.
void Table::Resize( uint32_t newcap ) {
	Node *old = nodes;
	uint32_t oldcap = cap;
	ChargeMemory( ss, size_t( newcap ) * sizeof( Node ) );
	try {
		nodes = new Node[newcap];
	} catch ( ... ) {
		UnchargeMemory( ss, size_t( newcap ) * sizeof( Node ) );
		throw;
	}
	cap = newcap;
	count = used = 0;
	uint32_t mask = cap - 1;
	for ( uint32_t j = 0; j < oldcap; ++j ) {
		Node &o = old[j];
		if ( o.key.type == OT_NULL )
			continue;
		uint32_t i = uint32_t( HashValue( o.key ) ) & mask;
		while ( nodes[i].key.type != OT_NULL )
			i = ( i + 1 ) & mask;
		nodes[i].key = std::move( o.key );
		nodes[i].val = std::move( o.val );
		++count;
		++used;
	}
	delete[] old;
	UnchargeMemory( ss, size_t( oldcap ) * sizeof( Node ) );
}

// Adds or overwrites an entry; a null key is refused because null marks a free slot.
bool Table::Set( const Value &key, const Value &val ) {
	if ( key.type == OT_NULL )
		return false;
	if ( Node *n = Find( key ) ) {
		n->val = val;
		return true;
	}
	// used counts live and dead slots, as both lengthen probing, but the new size follows count
	// alone. A table of eight slots with six used and just one live is rebuilt with four.
	if ( ( used + 1 ) * 4 > cap * 3 ) {
		uint32_t nc = 4;
		while ( ( count + 1 ) * 2 > nc )
			nc <<= 1; // at most half full after a rebuild
		Resize( nc );
	}
	uint32_t mask = cap - 1;
	uint32_t i = uint32_t( HashValue( key ) ) & mask;
	while ( nodes[i].key.type != OT_NULL )
		i = ( i + 1 ) & mask;
	Node &n = nodes[i];
	// A reused dead slot is already included in used.
	if ( !n.dead )
		++used;
	n.dead = false;
	if ( key.type == OT_STRING && !key.Str()->interned )
		n.key = Value( ss->Intern( key.Str() ) );
	else
		n.key = key;
	n.val = val;
	++count;
	return true;
}

bool Table::Remove( const Value &key ) {
	Node *n = Find( key );
	if ( !n )
		return false;
	// Key and value move into locals, so they are released only on return, when the slot is
	// already dead and the count correct. Releasing them can destroy further objects, which must
	// not meet a half-removed entry.
	Value k = std::move( n->key );
	Value v = std::move( n->val );
	n->key.SetNull();
	n->val.SetNull();
	n->dead = true;
	--count;
	return true;
}

void Table::RemoveAll() {
	Node *old = nodes;
	uint32_t oldcap = cap;
	// The table is already empty when the entries are destroyed, in case their release leads back
	// to it.
	nodes = nullptr;
	cap = count = used = 0;
	delete[] old;
	UnchargeMemory( ss, size_t( oldcap ) * sizeof( Node ) );
}

// Returns the first occupied slot at or after idx, or -1 at the end. To iterate, pass the previous
// result plus one.
int64_t Table::Next( int64_t idx ) const {
	for ( int64_t i = idx < 0 ? 0 : idx; i < int64_t( cap ); ++i )
		if ( nodes[i].key.type != OT_NULL )
			return i;
	return -1;
}

// A shallow copy: nested objects and the delegate are shared with the original.
Table *Table::CloneTable() const {
	Table *t = new Table( ss, count );
	for ( uint32_t i = 0; i < cap; ++i )
		if ( nodes[i].key.type != OT_NULL )
			t->Set( nodes[i].key, nodes[i].val );
	t->SetDelegate( delegate );
	return t;
}

// ---- arrays, closures ----
void Array::Mark( std::vector<GCObj *> &st ) {
	for ( auto &v : items )
		MarkVal( v, st );
}

FuncProto::~FuncProto() {
	for ( auto *f : funcs )
		f->Release();
	for ( auto &o : outers )
		o.name->Release();
	for ( auto &l : locals )
		l.name->Release();
	for ( auto *p : params )
		p->Release();
	if ( name )
		name->Release();
	if ( source )
		source->Release();
}

int FuncProto::LineAt( uint32_t pc ) const {
	int line = lines.empty() ? 0 : lines[0].line;
	// lines is sorted by pc
	size_t lo = 0, hi = lines.size();
	while ( lo < hi ) {
		size_t mid = ( lo + hi ) / 2;
		if ( lines[mid].pc <= pc ) {
			line = lines[mid].line;
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	return line;
}

Closure::Closure( SharedState *s, FuncProto *p ) : Collectable( OT_CLOSURE, s, sizeof( Closure ) ), proto( p ) {
	p->AddRef();
}

Closure::~Closure() {
	for ( auto *o : outers )
		o->Release();
	proto->Release();
	if ( base )
		base->Release();
}

void Closure::Clear() {
	for ( auto *o : outers ) {
		o->closed.SetNull();
	}
	defaults.clear();
	env.SetNull();
	root.SetNull();
	if ( base ) {
		Class *b = base;
		base = nullptr;
		b->Release();
	}
}

void Closure::Mark( std::vector<GCObj *> &st ) {
	for ( auto *o : outers ) {
		// An open outer points at a slot it does not own, so it is skipped while counting;
		// otherwise a reference owned by that slot would be subtracted on the outer's behalf.
		// While marking, its value is followed either way.
		if ( !t_counting ) {
			MarkVal( *o->ptr, st );
		} else if ( o->ptr == &o->closed && t_outers ) {
			// a closed outer holds its value once, however many closures share it
			bool seen = false;
			for ( Outer *x : *t_outers )
				seen = seen || x == o;
			if ( !seen ) {
				t_outers->push_back( o );
				MarkVal( o->closed, st );
			}
		}
	}
	for ( auto &d : defaults )
		MarkVal( d, st );
	MarkVal( root, st );
	MarkObj( base, st );
}

// Books the closure's outers and defaults beyond its fixed size. The amount is added to charged,
// so the base destructor returns it.
void Closure::ChargeParts( size_t nouters, size_t ndefaults ) {
	const size_t bytes = nouters * ( sizeof( Outer * ) + sizeof( Outer ) ) + ndefaults * sizeof( Value );
	if ( !ss || bytes == 0 )
		return;
	ChargeMemory( ss, bytes );
	charged += uint32_t( bytes );
}

// The clone shares the outers instead of copying them, so both closures see changes to a captured
// variable.
Closure *Closure::CloneClosure() const {
	Closure *c = new Closure( ss, proto );
	try {
		c->ChargeParts( outers.size(), defaults.size() );
	} catch ( ... ) {
		// No one holds the clone yet, so it is deleted directly. Its outers are still empty at
		// this point, so no reference is released that was not taken.
		ReleaseObj( c );
		throw;
	}
	c->outers = outers;
	for ( auto *o : c->outers )
		o->AddRef();
	c->defaults = defaults;
	c->env = env;
	c->root = root;
	c->base = base;
	if ( base )
		base->AddRef();
	return c;
}

void NativeClosure::Mark( std::vector<GCObj *> &st ) {
	for ( auto &v : outers )
		MarkVal( v, st );
}

NativeClosure *NativeClosure::CloneNative() const {
	NativeClosure *c = new NativeClosure( ss, fn );
	c->outers = outers;
	c->typecheck = typecheck;
	c->nparamscheck = nparamscheck;
	c->lenof = lenof;
	c->special = special;
	c->name = name;
	c->env = env;
	return c;
}

// ---- classes ----
Class::Class( SharedState *s, Class *b ) : Collectable( OT_CLASS, s, sizeof( Class ) ), base( b ) {
	members = new Table( s );
	members->AddRef();
	// A derived class starts with copies of its base's tables, so member lookup never has to walk
	// up the chain. Slot numbers stay the same because fields and methods are copied in order.
	if ( b ) {
		b->AddRef();
		Table *m = b->members->CloneTable();
		members->Release();
		members = m;
		members->AddRef();
		fields = b->fields;
		methods = b->methods;
		for ( int i = 0; i < MT_LAST; ++i )
			meta[i] = b->meta[i];
		constructor = b->constructor;
		udsize = b->udsize;
		// Marks the base as fixed, since members added to it later would not reach the copies made
		// here.
		b->locked = true;
	}
}

Class::~Class() {
	members->Release();
	if ( base )
		base->Release();
}

void Class::Clear() {
	// The table is emptied but kept, because the destructor releases it without a check.
	members->RemoveAll();
	fields.clear();
	methods.clear();
	for ( auto &m : meta )
		m.SetNull();
	attrs.SetNull();
	constructor.SetNull();
	if ( base ) {
		Class *b = base;
		base = nullptr;
		b->Release();
	}
}

void Class::Mark( std::vector<GCObj *> &st ) {
	MarkObj( members, st );
	for ( auto &f : fields ) {
		MarkVal( f.val, st );
		MarkVal( f.attrs, st );
	}
	for ( auto &f : methods ) {
		MarkVal( f.val, st );
		MarkVal( f.attrs, st );
	}
	for ( auto &m : meta )
		MarkVal( m, st );
	MarkVal( attrs, st );
	MarkVal( constructor, st );
	MarkObj( base, st );
}

bool Class::GetMember( const Value &key, Value &out ) const {
	Table::Node *n = members->Find( key );
	if ( !n )
		return false;
	SQInteger d = n->val.Int();
	// The lowest bit of the stored number picks the list and the rest is the index: 5 means
	// fields[2] and 4 means methods[2].
	out = ( d & 1 ) ? fields[size_t( d >> 1 )].val : methods[size_t( d >> 1 )].val;
	return true;
}

bool Class::Has( const Value &key ) const {
	return members->Find( key ) != nullptr;
}

// Copies the class's default values in slot order and locks the class, since this instance's field
// list would not follow later changes.
Instance::Instance( SharedState *s, Class *c ) : Collectable( OT_INSTANCE, s, sizeof( Instance ) ), cls( c ) {
	c->AddRef();
	c->locked = true;
	fields.reserve( c->fields.size() );
	for ( auto &f : c->fields )
		fields.push_back( f.val );
	if ( c->udsize > 0 ) {
		udmem.resize( size_t( c->udsize ) );
		up = udmem.data();
	}
}

void Instance::RunHook() {
	if ( hook ) {
		SQRELEASEHOOK h = hook;
		// Cleared before the call, so the hook runs at most once even if it leads back here.
		hook = nullptr;
		h( up, SQInteger( udmem.size() ) );
	}
}

Instance::~Instance() {
	// The hook must run while the memory it receives still exists.
	RunHook();
	cls->Release();
}

void Instance::Clear() {
	// The class reference stays, as the destructor still releases it.
	fields.clear();
}

void Instance::Mark( std::vector<GCObj *> &st ) {
	for ( auto &f : fields )
		MarkVal( f, st );
	MarkObj( cls, st );
}

UserData::~UserData() {
	if ( hook )
		hook( mem.data(), SQInteger( mem.size() ) );
	if ( delegate )
		delegate->Release();
}

void UserData::Mark( std::vector<GCObj *> &st ) {
	MarkObj( delegate, st );
}

void UserData::SetDelegate( Table *d ) {
	if ( d )
		d->AddRef();
	Table *old = delegate;
	delegate = d;
	if ( old )
		old->Release();
}

// Detaches each outer from its slot and gives up the list's reference. With drop set the value is
// discarded as well, which breaks cycles running through it; without it, closures sharing the
// outer keep the value.
void CloseOuterList( Outer *&head, bool drop ) {
	for ( Outer *o = head; o; ) {
		// Read before Release(), which may destroy the outer.
		Outer *n = o->next;
		o->next = nullptr;
		o->Close();
		if ( drop )
			o->closed.SetNull();
		o->Release();
		o = n;
	}
	head = nullptr;
}

Generator::~Generator() {
	CloseOuterList( openouters, false );
}

void Generator::Clear() {
	// Has to come before the stack is cleared, since open outers can point into it.
	CloseOuterList( openouters, true );
	stack.clear();
	closure.SetNull();
	state = Dead;
}

void Generator::Mark( std::vector<GCObj *> &st ) {
	MarkVal( closure, st );
	for ( auto &v : stack )
		MarkVal( v, st );
}

// ---- the collector ----
SQInteger SharedState::CollectGarbage() {
	// Clearing objects can run release code that asks for another collection; such a nested call
	// returns at once.
	if ( collecting )
		return 0;
	collecting = true;
	// Trial deletion: an object whose count exceeds the references other collectables hold
	// on it is held from outside (a stack, the host, a native function's locals): a root.
	for ( Collectable *c = gcfirst; c; c = c->gcnext ) {
		c->marked = false;
		c->gcrefs = c->refs;
	}
	std::vector<GCObj *> st;
	{
		std::vector<Outer *> outers;
		t_outers = &outers;
		t_counting = true;
		for ( Collectable *c = gcfirst; c; c = c->gcnext )
			c->Mark( st );
		t_counting = false;
		t_outers = nullptr;
	}
	// What remains in gcrefs are references from outside. If tables A and B refer to each other
	// and the host holds A, A has 2 - 1 = 1 and B has 0: A becomes a root and B is reached through
	// it. Once the host lets go, both have 0 and are collected.
	for ( Collectable *c = gcfirst; c; c = c->gcnext ) {
		if ( c->gcrefs > 0 && !c->marked ) {
			c->marked = true;
			st.push_back( c );
		}
	}
	MarkVal( consttable, st );
	MarkVal( registry, st );
	MarkVal( errorhandler, st );
	for ( Value *d : { &deleg_table, &deleg_array, &deleg_string, &deleg_number, &deleg_closure, &deleg_generator, &deleg_thread,
			  &deleg_class, &deleg_instance, &deleg_weakref } )
		MarkVal( *d, st );
	MarkObj( mainvm, st );
	for ( Collectable *c = gcfirst; c; c = c->gcnext ) {
		if ( c->otype == OT_THREAD && static_cast<SQVM *>( c )->nestedexec > 0 )
			MarkObj( c, st );
	}
	for ( auto &[o, n] : hostrefs ) {
		(void)n;
		MarkObj( o, st );
	}
	// An explicit work stack instead of recursion, so deeply nested data cannot exhaust the native
	// stack.
	while ( !st.empty() ) {
		GCObj *o = st.back();
		st.pop_back();
		o->Mark( st );
	}
	std::vector<Collectable *> dead;
	for ( Collectable *c = gcfirst; c; c = c->gcnext )
		if ( !c->marked )
			dead.push_back( c );
	// Three separate passes are needed: clearing one object may drop the last reference to another
	// in the list, and the extra reference keeps it valid until all are cleared. The final release
	// then frees them.
	for ( auto *c : dead )
		c->AddRef();
	for ( auto *c : dead )
		c->Clear();
	for ( auto *c : dead )
		c->Release();
	collecting = false;
	return SQInteger( dead.size() );
}

// ---- memory account ----
namespace {
// A charge this large asks the interrupt hook first: making and filling it can take longer
// than the hook's interval of jumps and calls.
constexpr size_t kLargeCharge = size_t( 1 ) << 20;
} // namespace

// Books bytes before they are allocated and throws LimitError if they are refused, leaving the
// account unchanged. Limits apply only while a script is running and no unlimited section is
// active; otherwise the amount is just recorded.
void ChargeMemory( SharedState *ss, size_t bytes ) {
	if ( !ss || bytes == 0 )
		return;
	if ( ss->running > 0 && ss->unlimited == 0 ) {
		if ( bytes >= kLargeCharge && ss->hook && ss->mainvm && ss->hook( ss->mainvm, ss->hookuser ) )
			throw LimitError( "script interrupted" );
		// Written without adding, so a huge request cannot overflow: with a limit of 100 and 90 in
		// use, a request of 20 fails because 90 exceeds 80. A limit of 0 means none.
		if ( ss->memlimit != 0 && ( bytes > ss->memlimit || ss->memused > ss->memlimit - bytes ) )
			throw LimitError( "out of memory" );
	}
	ss->memused += bytes;
}

void UnchargeMemory( SharedState *ss, size_t bytes ) noexcept {
	if ( !ss )
		return;
	assert( ss->memused >= bytes );
	ss->memused -= bytes;
}

SharedState::SharedState() {
}

SharedState::~SharedState() {
	std::free( strtab );
}

// ---- helpers ----
const char *RawTypeName( SQObjectType t ) {
	switch ( t ) {
	case OT_NULL:
		return "null";
	case OT_INTEGER:
		return "integer";
	case OT_FLOAT:
		return "float";
	case OT_BOOL:
		return "bool";
	case OT_STRING:
		return "string";
	case OT_TABLE:
		return "table";
	case OT_ARRAY:
		return "array";
	case OT_USERDATA:
		return "userdata";
	case OT_CLOSURE:
		return "function";
	case OT_NATIVECLOSURE:
		return "function";
	case OT_GENERATOR:
		return "generator";
	case OT_USERPOINTER:
		return "userpointer";
	case OT_THREAD:
		return "thread";
	case OT_FUNCPROTO:
		return "function";
	case OT_CLASS:
		return "class";
	case OT_INSTANCE:
		return "instance";
	case OT_WEAKREF:
		return "weakref";
	case OT_OUTER:
		return "outer";
	}
	return "unknown";
}

std::u16string Ascii( const char *s ) {
	std::u16string r;
	while ( *s )
		r.push_back( char16_t( uint8_t( *s++ ) ) );
	return r;
}

Value MakeString( SharedState *ss, std::u16string_view s ) {
	return Value( String::Create( ss, s.data(), SQInteger( s.size() ) ) );
}

Value MakeString( SharedState *ss, const char *ascii ) {
	return Value( String::Create( ss, ascii ) );
}

// Converts UTF-16 to UTF-8. A surrogate pair is joined first: 0xD83D and 0xDE00 make 0x1F600,
// written as F0 9F 98 80. An unpaired surrogate is not rejected but written as three bytes.
std::string Narrow( std::u16string_view s ) {
	std::string out;
	out.reserve( s.size() );
	for ( size_t i = 0; i < s.size(); ++i ) {
		uint32_t c = s[i];
		if ( c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000 ) {
			c = 0x10000 + ( ( c - 0xD800 ) << 10 ) + ( s[i + 1] - 0xDC00 );
			++i;
		}
		if ( c < 0x80 ) {
			out.push_back( char( c ) );
		} else if ( c < 0x800 ) {
			out.push_back( char( 0xC0 | ( c >> 6 ) ) );
			out.push_back( char( 0x80 | ( c & 0x3F ) ) );
		} else if ( c < 0x10000 ) {
			out.push_back( char( 0xE0 | ( c >> 12 ) ) );
			out.push_back( char( 0x80 | ( ( c >> 6 ) & 0x3F ) ) );
			out.push_back( char( 0x80 | ( c & 0x3F ) ) );
		} else {
			out.push_back( char( 0xF0 | ( c >> 18 ) ) );
			out.push_back( char( 0x80 | ( ( c >> 12 ) & 0x3F ) ) );
			out.push_back( char( 0x80 | ( ( c >> 6 ) & 0x3F ) ) );
			out.push_back( char( 0x80 | ( c & 0x3F ) ) );
		}
	}
	return out;
}

// Output beyond 1023 characters is cut off. The bytes are widened one by one, so UTF-8 passed
// through %s is not decoded.
std::u16string FormatU16( const char *fmt, ... ) {
	char buf[1024];
	va_list ap;
	va_start( ap, fmt );
	std::vsnprintf( buf, sizeof buf, fmt, ap );
	va_end( ap );
	return Ascii( buf );
}

void AppendInt( std::u16string &s, SQInteger i ) {
	SQChar buf[20];
	s.append( buf, size_t( FormatInt( i, buf ) ) );
}

// Six significant digits and no trailing zeros: 2.0 becomes "2" and 1000000.0 becomes "1e+06".
void AppendFloat( std::u16string &s, SQFloat f ) {
	char buf[64];
	std::snprintf( buf, sizeof buf, "%g", double( f ) );
	for ( char *p = buf; *p; ++p )
		s.push_back( char16_t( *p ) );
}

} // namespace sq
