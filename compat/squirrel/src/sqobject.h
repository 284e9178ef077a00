// Values and heap objects of the interpreter.
//
// Every heap object is reference counted; containers and functions also sit on the shared
// state's collectable chain so the cycle collector can find garbage that reference counts
// alone never free. Releasing never recurses: objects whose count drops while another is
// being destroyed wait in a queue, so freeing a million-long chain cannot exhaust the stack.
#pragma once

#include "squirrel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace sq {

// How far one string or array may grow. Past these a script gets an error instead of taking
// all the host's memory: a string doubled in a loop needs terabytes after 40 steps.
// clang-format off
constexpr SQInteger kMaxStringLength = SQInteger(1) << 24;   // characters (32 MiB)
constexpr size_t kMaxArrayLength = size_t(1) << 24;          // values (256 MiB)
// clang-format on

// Thrown where a value would pass its limit. It is caught wherever a failed allocation is and
// raised as a script error with its own text.
struct LimitError : std::bad_alloc {
	const char *text;
	explicit LimitError( const char *t ) : text( t ) {}
	const char *what() const noexcept override { return text; }
};

// The script error for a failed allocation: a limit's own text, or "out of memory".
inline const char *AllocErrorText( const std::bad_alloc &e ) {
	const LimitError *limit = dynamic_cast<const LimitError *>( &e );
	return limit ? limit->text : "out of memory";
}

// Throws the array limit's error unless `count` more values fit.
inline void CheckArrayGrowth( size_t size, size_t count ) {
	if ( count > kMaxArrayLength || size > kMaxArrayLength - count )
		throw LimitError( "array too large" );
}

struct SharedState;

// The machine's memory account: what its objects, strings, containers and stacks hold, and
// the native objects of its scripts that charge it (blobs). While a script runs, a charge past
// the machine's limit throws LimitError("out of memory"), and a large one first asks the
// interrupt hook, since a single allocation may take longer than many jumps of the loop.
void ChargeMemory( SharedState *ss, size_t bytes );
void UnchargeMemory( SharedState *ss, size_t bytes ) noexcept;

// Containers whose storage counts against the machine's limit.
template <class T>
struct ChargedAllocator {
	using value_type = T;
	using propagate_on_container_copy_assignment = std::true_type;
	using propagate_on_container_move_assignment = std::true_type;
	using propagate_on_container_swap = std::true_type;
	SharedState *ss = nullptr;
	ChargedAllocator() = default;
	explicit ChargedAllocator( SharedState *s ) : ss( s ) {}
	template <class U>
	ChargedAllocator( const ChargedAllocator<U> &o ) : ss( o.ss ) {}
	T *allocate( size_t n ) {
		if ( n > SIZE_MAX / sizeof( T ) )
			throw std::bad_alloc();
		ChargeMemory( ss, n * sizeof( T ) );
		try {
			return std::allocator<T>().allocate( n );
		} catch ( ... ) {
			UnchargeMemory( ss, n * sizeof( T ) );
			throw;
		}
	}
	void deallocate( T *p, size_t n ) noexcept {
		std::allocator<T>().deallocate( p, n );
		UnchargeMemory( ss, n * sizeof( T ) );
	}
	template <class U>
	bool operator==( const ChargedAllocator<U> &o ) const {
		return ss == o.ss;
	}
};
struct GCObj;
struct String;
struct Table;
struct Array;
struct Closure;
struct NativeClosure;
struct FuncProto;
struct Class;
struct Instance;
struct Generator;
struct UserData;
struct WeakRef;
struct Outer;

using u16string = std::u16string;

void ReleaseObj( GCObj *o );
// Visits one reference during collection (marks it, or discounts it while counting the
// references objects hold on each other).
void GcVisit( const struct Value &v, std::vector<GCObj *> &st );
bool GcCounting();
// Interpreter objects created on this thread less those destroyed on it.
SQInteger LiveObjectCount();

struct GCObj {
	uint32_t refs = 0;
	SQObjectType otype;
	WeakRef *weak = nullptr;
	GCObj *pendingnext = nullptr; // the release queue: linked through the objects, so releasing never allocates
	explicit GCObj( SQObjectType t );
	virtual ~GCObj();
	// Drops every reference the object holds (cycle collection); the object stays valid.
	virtual void Clear() {}
	// Pushes the collectable objects it references onto the mark stack.
	virtual void Mark( std::vector<GCObj *> & ) {}
	void AddRef() { ++refs; }
	void Release() {
		if ( --refs == 0 )
			ReleaseObj( this );
	}
};

// Objects that can take part in cycles.
struct Collectable : GCObj {
	Collectable *gcprev = nullptr;
	Collectable *gcnext = nullptr;
	SharedState *ss;
	bool marked = false;
	uint32_t charged = 0; // the object's own size, on the machine's account
	int64_t gcrefs = 0;	  // collection: references not accounted for by other collectables
	Collectable( SQObjectType t, SharedState *s, size_t size );
	~Collectable() override;
};

struct Value {
	SQObjectType type;
	SQObjectValue v;

	Value() : type( OT_NULL ) {
		v.pRef = nullptr;
		v.nInteger = 0;
	}
	Value( const Value &o ) : type( o.type ), v( o.v ) {
		if ( ISREFCOUNTED( type ) )
			static_cast<GCObj *>( v.pRef )->refs++;
	}
	Value( Value &&o ) noexcept : type( o.type ), v( o.v ) { o.type = OT_NULL; }
	explicit Value( GCObj *o ) {
		if ( o ) {
			type = o->otype;
			v.pRef = o;
			o->refs++;
		} else {
			type = OT_NULL;
			v.nInteger = 0;
		}
	}
	static Value Int( SQInteger i ) {
		Value r;
		r.type = OT_INTEGER;
		r.v.nInteger = i;
		return r;
	}
	static Value Float( SQFloat f ) {
		Value r;
		r.type = OT_FLOAT;
		r.v.nInteger = 0;
		r.v.fFloat = f;
		return r;
	}
	static Value Bool( bool b ) {
		Value r;
		r.type = OT_BOOL;
		r.v.nInteger = b ? 1 : 0;
		return r;
	}
	static Value UserPtr( void *p ) {
		Value r;
		r.type = OT_USERPOINTER;
		r.v.nInteger = 0;
		r.v.pUserPointer = p;
		return r;
	}
	~Value() {
		if ( ISREFCOUNTED( type ) )
			static_cast<GCObj *>( v.pRef )->Release();
	}
	[[gnu::always_inline]] Value &operator=( const Value &o ) {
		if ( ISREFCOUNTED( o.type ) )
			static_cast<GCObj *>( o.v.pRef )->refs++;
		SQObjectType ot = type;
		SQObjectValue ov = v;
		type = o.type;
		v = o.v;
		if ( ISREFCOUNTED( ot ) )
			static_cast<GCObj *>( ov.pRef )->Release();
		return *this;
	}
	[[gnu::always_inline]] Value &operator=( Value &&o ) noexcept {
		if ( this != &o ) {
			SQObjectType ot = type;
			SQObjectValue ov = v;
			type = o.type;
			v = o.v;
			o.type = OT_NULL;
			if ( ISREFCOUNTED( ot ) )
				static_cast<GCObj *>( ov.pRef )->Release();
		}
		return *this;
	}
	[[gnu::always_inline]] void SetInt( SQInteger i ) {
		if ( ISREFCOUNTED( type ) ) {
			*this = Int( i );
			return;
		}
		type = OT_INTEGER;
		v.nInteger = i;
	}
	[[gnu::always_inline]] void SetFloat( SQFloat f ) {
		if ( ISREFCOUNTED( type ) ) {
			*this = Float( f );
			return;
		}
		type = OT_FLOAT;
		v.nInteger = 0;
		v.fFloat = f;
	}
	[[gnu::always_inline]] void SetBool( bool b ) {
		if ( ISREFCOUNTED( type ) ) {
			*this = Bool( b );
			return;
		}
		type = OT_BOOL;
		v.nInteger = b ? 1 : 0;
	}
	void SetNull() {
		if ( ISREFCOUNTED( type ) ) {
			*this = Value();
			return;
		}
		type = OT_NULL;
		v.nInteger = 0;
	}
	bool IsNull() const { return type == OT_NULL; }
	bool IsRef() const { return ISREFCOUNTED( type ); }
	bool IsNumeric() const { return type & SQOBJECT_NUMERIC; }
	GCObj *Obj() const { return static_cast<GCObj *>( v.pRef ); }
	String *Str() const { return reinterpret_cast<String *>( v.pRef ); }
	Table *Tab() const { return reinterpret_cast<Table *>( v.pRef ); }
	Array *Arr() const { return reinterpret_cast<Array *>( v.pRef ); }
	Closure *Clo() const { return reinterpret_cast<Closure *>( v.pRef ); }
	NativeClosure *NClo() const { return reinterpret_cast<NativeClosure *>( v.pRef ); }
	Class *Cls() const { return reinterpret_cast<Class *>( v.pRef ); }
	Instance *Inst() const { return reinterpret_cast<Instance *>( v.pRef ); }
	Generator *Gen() const { return reinterpret_cast<Generator *>( v.pRef ); }
	UserData *UD() const { return reinterpret_cast<UserData *>( v.pRef ); }
	WeakRef *WRef() const { return reinterpret_cast<WeakRef *>( v.pRef ); }
	SQVM *Thread() const { return reinterpret_cast<SQVM *>( v.pRef ); }
	SQInteger Int() const { return v.nInteger; }
	SQFloat Flt() const { return v.fFloat; }
	SQFloat ToFloat() const { return type == OT_INTEGER ? SQFloat( v.nInteger ) : v.fFloat; }
	SQInteger ToInt() const { return type == OT_FLOAT ? SQInteger( v.fFloat ) : v.nInteger; }
	// Raw identity: same type and same payload.
	bool RawSame( const Value &o ) const;
	SQObject AsObject() const {
		SQObject o;
		o._type = type;
		o._unVal = v;
		return o;
	}
};

// The items of an array: counted against the machine's limit.
using ValueVector = std::vector<Value, ChargedAllocator<Value>>;

inline bool IsFalse( const Value &v ) {
	switch ( v.type ) {
	case OT_NULL:
		return true;
	case OT_INTEGER:
		return v.v.nInteger == 0;
	case OT_FLOAT:
		return v.v.fFloat == 0.0f;
	case OT_BOOL:
		return v.v.nInteger == 0;
	default:
		return false;
	}
}

// ---- strings ----
// Strings made by concatenation stay out of the intern table until they become a table key
// (tables intern their short string keys), so an interned search key finds its slot by
// identity while any other is compared by content.
SQHash HashChars( const SQChar *s, SQInteger len );
// Decimal text of i into buf (room for 20 units); returns the length.
int FormatInt( SQInteger i, SQChar *buf );

struct String final : GCObj {
	SharedState *ss;
	SQHash hash; // 0 until needed for long strings
	SQInteger len;
	SQInteger cap; // units allocated for data (without the NUL)
	bool interned;
	String *chain = nullptr; // intern bucket chain
	SQChar data[1];			 // len units + NUL
	String() : GCObj( OT_STRING ) {}
	~String() override;
	std::u16string_view View() const { return { data, size_t( len ) }; }
	static String *Create( SharedState *ss, const SQChar *s, SQInteger len );
	static String *Create( SharedState *ss, std::u16string_view s ) { return Create( ss, s.data(), SQInteger( s.size() ) ); }
	static String *Create( SharedState *ss, const char *ascii );
	// a + b in one allocation, not interned: a short-lived result costs no lookup.
	static String *Concat( SharedState *ss, std::u16string_view a, std::u16string_view b );
	// Appends in place when nothing else can see the string (one reference, not interned);
	// returns the possibly moved string, or null when that is not allowed or too long.
	static String *AppendInPlace( String *a, const String *b );
	SQHash Hash() {
		if ( !hash )
			hash = HashChars( data, len );
		return hash;
	}
	static void operator delete( void *p ) { ::free( p ); }
};

SQHash HashChars( const SQChar *s, SQInteger len );

inline bool StrEq( const String *a, const String *b ) {
	if ( a == b )
		return true;
	if ( a->interned && b->interned )
		return false; // equal interned strings are one object
	if ( a->len != b->len || ( a->hash && b->hash && a->hash != b->hash ) )
		return false;
	return std::memcmp( a->data, b->data, size_t( a->len ) * sizeof( SQChar ) ) == 0;
}

inline bool Value::RawSame( const Value &o ) const {
	if ( type != o.type )
		return false;
	if ( type == OT_STRING )
		return StrEq( Str(), o.Str() );
	if ( type == OT_FLOAT )
		return v.fFloat == o.v.fFloat;
	if ( type == OT_NULL )
		return true;
	return v.nInteger == o.v.nInteger || ( IsRef() && v.pRef == o.v.pRef );
}

// ---- tables ----
struct Table final : Collectable {
	struct Node {
		Value key; // OT_NULL: empty; deleted slots keep a tombstone flag
		Value val;
		bool dead = false;
	};
	Node *nodes = nullptr;
	uint32_t cap = 0;	// power of two, 0 when empty
	uint32_t count = 0; // live keys
	uint32_t used = 0;	// live + dead
	Table *delegate = nullptr;
	Table( SharedState *s, uint32_t initial = 0 );
	~Table() override;
	void Clear() override;
	void Mark( std::vector<GCObj *> &st ) override;
	Node *Find( const Value &key ) const;
	Node *FindStr( String *key ) const;
	bool Get( const Value &key, Value &out ) const {
		Node *n = Find( key );
		if ( !n )
			return false;
		out = n->val;
		return true;
	}
	// Sets or creates; returns false for a null key (nothing stored).
	bool Set( const Value &key, const Value &val );
	bool Update( const Value &key, const Value &val ) {
		Node *n = Find( key );
		if ( !n )
			return false;
		n->val = val;
		return true;
	}
	bool Remove( const Value &key );
	void RemoveAll();
	// Iteration: next live node index at or after idx; -1 at the end.
	int64_t Next( int64_t idx ) const;
	Table *CloneTable() const;
	void SetDelegate( Table *d );

private:
	void Resize( uint32_t newcap );
};

SQHash HashValue( const Value &v );

inline Table::Node *Table::FindStr( String *key ) const {
	if ( !cap )
		return nullptr;
	uint32_t mask = cap - 1;
	uint32_t i = uint32_t( key->Hash() ) & mask;
	if ( key->interned ) {
		// an equal key is this very object: other strings met on the way are never read
		for ( ;; ) {
			Node *n = &nodes[i];
			if ( n->key.v.pRef == key && n->key.type == OT_STRING )
				return n;
			if ( n->key.type == OT_NULL && !n->dead )
				return nullptr;
			i = ( i + 1 ) & mask;
		}
	}
	for ( ;; ) {
		Node *n = &nodes[i];
		if ( n->key.type == OT_STRING ) {
			if ( StrEq( n->key.Str(), key ) )
				return n;
		} else if ( n->key.type == OT_NULL && !n->dead ) {
			return nullptr;
		}
		i = ( i + 1 ) & mask;
	}
}

// ---- arrays ----
struct Array final : Collectable {
	ValueVector items;
	explicit Array( SharedState *s, size_t n = 0 )
		: Collectable( OT_ARRAY, s, sizeof( Array ) ), items( n, ChargedAllocator<Value>( s ) ) {}
	void Clear() override {
		ValueVector t( items.get_allocator() );
		t.swap( items );
	}
	void Mark( std::vector<GCObj *> &st ) override;
};

// ---- functions ----
enum class OuterSrc : uint8_t {
	Local,
	Outer
};
struct OuterInfo {
	OuterSrc src;
	uint16_t idx;
	String *name;
};
// clang-format off
struct LocalInfo {
  String* name;
  uint32_t startpc;   // first pc where it is live
  uint32_t endpc;     // pc where it dies
  uint16_t reg;
};
// clang-format on
struct LineInfo {
	uint32_t pc;
	int32_t line;
};

struct Instr {
	uint8_t op;
	uint8_t x;
	uint16_t a;
	uint16_t b;
	uint16_t c;
	int32_t bc() const { return int32_t( uint32_t( b ) | ( uint32_t( c ) << 16 ) ); }
	void setbc( int32_t v ) {
		b = uint16_t( uint32_t( v ) & 0xFFFF );
		c = uint16_t( uint32_t( v ) >> 16 );
	}
};

struct FuncProto final : GCObj {
	SharedState *ss;
	std::vector<Instr> code;
	std::vector<Value> literals;
	std::vector<FuncProto *> funcs;
	std::vector<OuterInfo> outers;
	std::vector<LocalInfo> locals;
	std::vector<LineInfo> lines;
	std::vector<String *> params; // including "this" and, for varargs, "..."
	String *name = nullptr;
	String *source = nullptr;
	uint16_t nparams = 0; // with this
	uint16_t ndefaults = 0;
	uint16_t stacksize = 0;
	bool varargs = false;
	bool generator = false;
	uint32_t plainnargs = UINT32_MAX; // nparams, for a function that is neither varargs nor a generator
	explicit FuncProto( SharedState *s ) : GCObj( OT_FUNCPROTO ), ss( s ) {}
	~FuncProto() override;
	int LineAt( uint32_t pc ) const;
};

struct Outer final : GCObj {
	Value *ptr; // points at the stack slot while open, at `closed` afterwards
	Value closed;
	Outer *next = nullptr; // open list of the owning stack
	Outer() : GCObj( OT_OUTER ), ptr( &closed ) {}
	void Close() {
		closed = *ptr;
		ptr = &closed;
	}
};

// Closes every outer of an open list (dropping the captured values too when `drop`) and
// empties the list.
void CloseOuterList( Outer *&head, bool drop );

struct Closure final : Collectable {
	FuncProto *proto;
	std::vector<Outer *> outers;
	std::vector<Value> defaults;
	Value env;			   // weakref of the bound environment, or null
	Value root;			   // root table captured at creation
	Class *base = nullptr; // base class of the class that owns this method
	Closure( SharedState *s, FuncProto *p );
	~Closure() override;
	// Puts the outers and default values it is about to hold on the machine's account, each
	// outer at the size of the cell it may be the only holder of.
	void ChargeParts( size_t nouters, size_t ndefaults );
	void Clear() override;
	void Mark( std::vector<GCObj *> &st ) override;
	Closure *CloneClosure() const;
};

struct NativeClosure final : Collectable {
	SQFUNCTION fn;
	std::vector<Value> outers;
	std::vector<uint32_t> typecheck;
	SQInteger nparamscheck = 0;
	uint32_t lenof = 0; // the base library's len(): the `this` types it measures
	// set once parameter checks, free variables or a bound environment may apply: a call
	// without them skips those steps
	bool special = false;
	Value name;
	Value env;
	NativeClosure( SharedState *s, SQFUNCTION f ) : Collectable( OT_NATIVECLOSURE, s, sizeof( NativeClosure ) ), fn( f ) {}
	void Clear() override {
		outers.clear();
		env.SetNull();
	}
	void Mark( std::vector<GCObj *> &st ) override;
	NativeClosure *CloneNative() const;
};

// ---- classes ----
enum MetaMethod {
	MT_ADD,
	MT_SUB,
	MT_MUL,
	MT_DIV,
	MT_UNM,
	MT_MODULO,
	MT_SET,
	MT_GET,
	MT_TYPEOF,
	MT_NEXTI,
	MT_CMP,
	MT_CALL,
	MT_CLONED,
	MT_NEWSLOT,
	MT_DELSLOT,
	MT_TOSTRING,
	MT_NEWMEMBER,
	MT_INHERITED,
	MT_LAST
};

struct ClassMember {
	Value val;
	Value attrs;
};

// clang-format off
struct Class final : Collectable {
  Class* base = nullptr;
  Table* members;                    // key -> integer: (index << 1) | isfield
  std::vector<ClassMember> fields;   // per-instance defaults
  std::vector<ClassMember> methods;  // methods and statics
  Value meta[MT_LAST];
  Value attrs;
  Value constructor;
  SQUserPointer typetag = nullptr;
  SQInteger udsize = 0;
  bool locked = false;
  Class(SharedState* s, Class* base);
  ~Class() override;
  void Clear() override;
  void Mark(std::vector<GCObj*>& st) override;
  // Member lookup by key; false if absent.
  bool GetMember(const Value& key, Value& out) const;
  bool Has(const Value& key) const;
};
// clang-format on

struct Instance final : Collectable {
	Class *cls;
	std::vector<Value> fields;
	SQUserPointer up = nullptr;
	SQRELEASEHOOK hook = nullptr;
	std::vector<uint8_t> udmem;
	Instance( SharedState *s, Class *c );
	~Instance() override;
	void Clear() override;
	void Mark( std::vector<GCObj *> &st ) override;
	void RunHook();
};

struct UserData final : Collectable {
	Table *delegate = nullptr;
	SQUserPointer typetag = nullptr;
	SQRELEASEHOOK hook = nullptr;
	std::vector<uint8_t, ChargedAllocator<uint8_t>> mem;
	UserData( SharedState *s, size_t n )
		: Collectable( OT_USERDATA, s, sizeof( UserData ) ), mem( n ? n : 1, ChargedAllocator<uint8_t>( s ) ) {}
	~UserData() override;
	void Clear() override { SetDelegate( nullptr ); }
	void Mark( std::vector<GCObj *> &st ) override;
	void SetDelegate( Table *d );
};

struct WeakRef final : GCObj {
	GCObj *target;
	WeakRef( GCObj *t ) : GCObj( OT_WEAKREF ), target( t ) {}
	~WeakRef() override {
		if ( target )
			target->weak = nullptr;
	}
	Value Get() const { return target ? Value( target ) : Value(); }
};

// A weak reference read as a value is its target (null once the target is gone).
inline void DerefWeak( Value &v ) {
	if ( v.type == OT_WEAKREF )
		v = v.WRef()->Get();
}

// Saved trap (try block) of a frame.
// clang-format off
struct Trap {
  uint32_t ciidx;       // call frame index that owns it
  uint32_t stackbase;   // absolute stack index of that frame's base
  uint32_t handlerpc;
  uint16_t reg;         // register receiving the exception
};

struct Generator final : Collectable {
  enum State { Suspended, Running, Dead } state = Suspended;
  Value closure;
  std::vector<Value> stack;   // this + locals while suspended
  std::vector<Trap> traps;    // relative to the frame
  Outer* openouters = nullptr;
  uint32_t pc = 0;
  Generator(SharedState* s, const Value& c) : Collectable(OT_GENERATOR, s, sizeof(Generator)), closure(c) {}
  ~Generator() override;
  void Clear() override;
  void Mark(std::vector<GCObj*>& st) override;
};
// clang-format on

// ---- helpers ----
const char *RawTypeName( SQObjectType t );
Value MakeString( SharedState *ss, std::u16string_view s );
Value MakeString( SharedState *ss, const char *ascii );
std::u16string Ascii( const char *s );
// clang-format off
std::string Narrow(std::u16string_view s);   // UTF-8
// clang-format on

} // namespace sq
