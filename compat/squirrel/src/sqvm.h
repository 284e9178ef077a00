// The virtual machine: shared state, threads (each SQVM is one stack), call frames and the
// operations the interpreter loop, the base library and the C API share.
#pragma once

#include "sqobject.h"

#include <cassert>
#include <cstdlib>
#include <map>
#include <new>
#include <unordered_map>

namespace sq {

// Bytecode. Registers are frame slots (0 is `this`). K = literal index. Instructions that look
// a constant name up (GETK, SETK, GETVAR, SETVAR, PREPCALLK, PREPCALL) keep the table slot
// where they last found it in x (PREPCALLVAR in c), checked against the key before use.
// clang-format off
enum Op : uint8_t {
  OP_LOADNULL,    // a..a+b = null
  OP_LOADK,       // a = K[bc]
  OP_LOADINT,     // a = bc
  OP_LOADFLOAT,   // a = float bits bc
  OP_LOADBOOL,    // a = b
  OP_MOVE,        // a = b
  OP_GETOUTER,    // a = outer[b]
  OP_SETOUTER,    // outer[a] = b
  OP_LOADROOT,    // a = root table
  OP_NEWTABLE,    // a = {} (capacity bc)
  OP_NEWARRAY,    // a = [] (capacity bc)
  OP_APPEND,      // a.append(b)
  OP_NEWSLOT,     // a[b] <- c
  OP_NEWMEMBER,   // class a: member b = c; x bit0 static, bit1 attrs in c+1
  OP_GET,         // a = b[c]
  OP_GETK,        // a = b[K[c]]
  OP_SET,         // a[b] = c
  OP_SETK,        // a[K[b]] = c
  OP_GETVAR,      // a = this[K[bc]] or root[K[bc]]
  OP_SETVAR,      // this[K[bc]] = a, else root
  OP_DELETE,      // a = delete b[c]
  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,   // a = b op c
  OP_ADDI,        // a = b + int8(c)
  OP_BAND, OP_BOR, OP_BXOR, OP_SHL, OP_SHR, OP_USHR,
  OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_CMP3,   // a = b op c
  OP_NEG, OP_NOT, OP_BNOT, OP_TYPEOF, OP_CLONE, OP_RESUME,   // a = op b
  OP_IN,          // a = b in c
  OP_INSTANCEOF,  // a = b instanceof c
  OP_JMP,         // pc += bc
  OP_JZ,          // if !a: pc += bc
  OP_JNZ,         // if a: pc += bc
  OP_JCMP,        // compare a <x&7> b (0 <, 1 <=, 2 >, 3 >=, 4 ==, 5 !=); jump by the next word's bc
                  // when the result is false (x&8: when true); the next word is never executed
  OP_JCMPK,       // same with K[b] as the right operand
  OP_INCJCMP,     // a += int16(c), then JCMP a, b (a loop's step and test in one)
  OP_INCJCMPK,    // a += int16(c), then JCMPK a, b
  OP_CALL,        // a = a(a+1 .. a+b-1)
  OP_TAILCALL,    // return a(a+1 .. a+b-1)
  OP_PREPCALLK,   // a = b[K[c]]; a+1 = b
  OP_PREPCALL,    // a = b[c]; a+1 = b
  OP_RETURN,      // return a (b = 0: null)
  OP_YIELD,       // yield a (b = 0: null)
  OP_CLOSURE,     // a = closure of funcs[bc]; defaults in a+1..
  OP_CLASS,       // a = class (base b or 0xFFFF, attrs c or 0xFFFF)
  OP_FOREACH,     // step iteration over a (state a+1, key a+2, val a+3); done: pc += bc
  OP_PUSHTRAP,    // trap to pc+bc, exception into a
  OP_POPTRAP,     // pop a traps
  OP_THROW,       // throw a
  OP_CLOSE,       // close outers >= a
  OP_GETBASE,     // a = base class of the running method
  OP_INCL,        // a = a + int16(c) for a local, numeric fast path
  OP_ADDK, OP_SUBK, OP_MULK, OP_DIVK, OP_MODK,   // a = b op K[c]
  OP_PREPCALLVAR, // a = variable K[b] (as OP_GETVAR); a+1 = this; c caches the slot of `this`
                  // that held it
  OP_COUNT
};

constexpr size_t kMaxCalls = 250000;   // script frames per thread
constexpr size_t kReportCalls = 16;    // frames above that for reporting a "stack overflow"
// clang-format on
// What a native returns (sq_suspendvm) to suspend the thread it runs on.
constexpr SQInteger kSuspendFlag = -666;

// clang-format off
struct SqError {};   // thrown after the error value is stored in the VM's lasterror

struct CallInfo {
  Closure* closure = nullptr;           // script frame
  NativeClosure* native = nullptr;      // native frame
  const Instr* pc = nullptr;
  const Value* literals = nullptr;      // the script function's constants
  uint32_t base = 0;                    // absolute index of `this`
  uint32_t top = 0;                     // absolute top for the frame
  uint32_t ntraps = 0;
  bool root = false;                    // returning leaves the interpreter loop
  bool isctor = false;                  // constructor frame: returns `this`
  Generator* gen = nullptr;
};
// clang-format on

// The call frames of one stack: a vector whose push stays inline in the interpreter loop.
class CallStack {
public:
	CallStack() = default;
	CallStack( const CallStack & ) = delete;
	CallStack &operator=( const CallStack & ) = delete;
	~CallStack() { std::free( data_ ); }
	size_t size() const { return size_; }
	bool empty() const { return size_ == 0; }
	CallInfo &back() { return data_[size_ - 1]; }
	const CallInfo &back() const { return data_[size_ - 1]; }
	CallInfo &operator[]( size_t i ) { return data_[i]; }
	const CallInfo &operator[]( size_t i ) const { return data_[i]; }
	CallInfo *begin() { return data_; }
	CallInfo *end() { return data_ + size_; }
	// The base of the top frame, 0 with none: kept apart so that an index of the C API costs
	// no read of the frame.
	uint32_t topbase() const { return topbase_; }
	void push_back( const CallInfo &ci ) {
		if ( size_ == cap_ )
			Grow();
		data_[size_++] = ci;
		topbase_ = ci.base;
	}
	// A new frame at the top with the given base, every other field to be set by the caller.
	CallInfo &push_raw( uint32_t base ) {
		if ( size_ == cap_ )
			Grow();
		CallInfo &ci = data_[size_++];
		ci.base = base;
		topbase_ = base;
		return ci;
	}
	void pop_back() {
		--size_;
		topbase_ = size_ ? data_[size_ - 1].base : 0;
	}
	// Drops the frames above the first n.
	void truncate( size_t n ) {
		assert( n <= size_ );
		size_ = n;
		topbase_ = n ? data_[n - 1].base : 0;
	}
	// Drops the frames above the first n, whose top frame's base the caller kept.
	void truncate( size_t n, uint32_t base ) {
		assert( n <= size_ && base == ( n ? data_[n - 1].base : 0 ) );
		size_ = n;
		topbase_ = base;
	}
	void clear() {
		size_ = 0;
		topbase_ = 0;
	}

private:
	void Grow() {
		size_t ncap = cap_ ? cap_ * 2 : 16;
		auto *nd = static_cast<CallInfo *>( std::realloc( static_cast<void *>( data_ ), ncap * sizeof( CallInfo ) ) );
		if ( !nd )
			throw std::bad_alloc();
		data_ = nd;
		cap_ = ncap;
	}
	CallInfo *data_ = nullptr;
	size_t size_ = 0;
	size_t cap_ = 0;
	uint32_t topbase_ = 0;
};

// clang-format off
struct SharedState {
  String** strtab = nullptr;
  uint32_t strcap = 0;
  uint32_t strcount = 0;
  Collectable* gcfirst = nullptr;   // the collectable chain
  Value consttable;
  Value registry;
  Value errorhandler;
  SQCOMPILERERROR comperr = nullptr;
  SQPRINTFUNCTION printfn = nullptr;
  SQPRINTFUNCTION errfn = nullptr;
  SQINTERRUPTHOOK hook = nullptr;
  SQUserPointer hookuser = nullptr;
  SQInteger hookinterval = 0;
  SQUserPointer foreign = nullptr;   // the host's pointer for the machine and all its threads
  Value deleg_table, deleg_array, deleg_string, deleg_number, deleg_closure, deleg_generator,
      deleg_thread, deleg_class, deleg_instance, deleg_weakref;
  Value metanames[MT_LAST];
  Value str_constructor, str_this, str_vargv, str_unknown, str_main, str_native;
  int nativedepth = 0;
  std::vector<SQChar> scratch;
  std::unordered_map<GCObj*, SQUnsignedInteger> hostrefs;
  SQVM* mainvm = nullptr;
  bool collecting = false;
  // The memory account (see ChargeMemory). The limit and the hook's look at large charges
  // apply only while a script call runs; error values and reports are charged whatever the
  // limit, since a script past it must still be told why it stopped.
  size_t memused = 0;
  size_t memlimit = 0;   // 0: none
  int running = 0;
  int unlimited = 0;
  Value str_outofmemory;   // the error value when even a short text cannot be made
  SharedState();
  ~SharedState();
  void AddString(String* s);
  // The interned string equal to s: s itself, made interned, when there is none yet; long
  // strings are never interned and come back as they are.
  String* Intern(String* s);
  void RemoveString(String* s);
  String* FindString(const SQChar* s, SQInteger len, SQHash h) const;
  SQInteger CollectGarbage();
};
// clang-format on

// Charges made while one lives are taken whatever the limit.
struct Unlimited {
	SharedState *ss;
	explicit Unlimited( SharedState *s ) : ss( s ) { ++ss->unlimited; }
	~Unlimited() { --ss->unlimited; }
	Unlimited( const Unlimited & ) = delete;
	Unlimited &operator=( const Unlimited & ) = delete;
};

// A script call of the host runs under the limit while one lives.
struct Running {
	SharedState *ss;
	explicit Running( SharedState *s ) : ss( s ) { ++ss->running; }
	~Running() { --ss->running; }
	Running( const Running & ) = delete;
	Running &operator=( const Running & ) = delete;
};

} // namespace sq

struct SQVM final : sq::Collectable {
	using Value = sq::Value;
	sq::SharedState *ss;
	Value *stack = nullptr;
	uint32_t stackcap = 0;
	uint32_t top = 0;
	sq::CallStack cis;
	std::vector<sq::Trap> traps;
	sq::Outer *openouters = nullptr;
	Value roottable;
	Value lasterror;
	Value threadfunc; // closure a thread runs
	SQUserPointer foreign = nullptr;
	SQInteger state = SQ_VMSTATE_IDLE;
	int nestedexec = 0;		  // interpreter loops running on this stack
	int suspendreq = 0;		  // 2: the next resume throws lasterror inside the thread
	uint32_t suspendslot = 0; // stack slot that receives the wake-up value
	Value suspendval;
	int32_t hookcounter = 0;
	size_t maxcalls = sq::kMaxCalls; // raised while an error is reported
	bool ismain;

	SQVM( sq::SharedState *s, bool main );
	~SQVM() override;
	void Clear() override;
	void Mark( std::vector<sq::GCObj *> &st ) override;

	// Stack.
	void Reserve( uint32_t extra ) {
		if ( top + extra > stackcap )
			GrowStack( top + extra );
	}
	void GrowStack( uint32_t need );
	void Push( const Value &v ) {
		if ( top >= stackcap )
			GrowStack( top + 1 );
		stack[top++] = v;
	}
	void Push( Value &&v ) {
		if ( top >= stackcap )
			GrowStack( top + 1 );
		stack[top++] = std::move( v );
	}
	void Pop( uint32_t n ) {
		while ( n-- && top > 0 )
			stack[--top].SetNull();
	}
	void SetTop( uint32_t t ) {
		if ( t > top )
			RaiseTop( t );
		else
			while ( top > t )
				stack[--top].SetNull();
	}
	void RaiseTop( uint32_t t );
	uint32_t FrameBase() const { return cis.topbase(); }
	// Absolute index of an API stack index (1 based from frame base, negative from top).
	int64_t AbsIndex( SQInteger idx ) const { return idx > 0 ? int64_t( FrameBase() ) + idx - 1 : int64_t( top ) + idx; }
	Value &At( SQInteger idx ) { return stack[AbsIndex( idx )]; }
	bool ValidIndex( SQInteger idx ) const {
		int64_t a = AbsIndex( idx );
		return idx != 0 && a >= int64_t( FrameBase() ) && a < int64_t( top );
	}

	// Errors: store the value and unwind with SqError.
	[[noreturn]] void Throw( const Value &v );
	[[noreturn]] void ThrowMsg( const char *fmt, ... );
	[[noreturn]] void ThrowMsgU( std::u16string_view s );
	// The error value of a failed allocation: its text, or the shared "out of memory" value when
	// even the text cannot be made. Never throws.
	void SetAllocError( const std::bad_alloc &e ) noexcept;

	// Calls: [func, this, args...] on top of the stack (nargs counts this); on return the
	// call's value replaces them. Errors unwind with SqError.
	// Returns false when the call suspended the thread.
	bool CallTop( uint32_t nargs, bool raiseerror );
	// Convenience: calls f with this and args, returns the value.
	Value CallFn( const Value &f, const Value &thisv, std::initializer_list<Value> args, bool raise = false );
	bool Execute( uint32_t ciStart, bool raiseerror );
	// After an error in Execute(ciStart): the innermost trap of that activation takes it (its
	// frame is made current at the handler), or the activation's frames unwind and SqError
	// propagates.
	[[gnu::noinline]] void UnwindToTrap( uint32_t ciStart, bool raiseerror );
	void TakeTrap( uint32_t ciStart, bool raiseerror );
	void CallNative( uint32_t funcIdx, uint32_t nargs );
	bool StartCall( uint32_t funcIdx, uint32_t nargs, bool &isScript, bool tail = false );
	void ReportError();
	void ResumeGenerator( sq::Generator *g, Value &out );

	// Value operations shared by the loop and the library.
	bool Get( const Value &self, const Value &key, Value &out, bool raw, bool rootFallback = false );
	void GetVar( sq::Closure *fn, const Value &key, Value &out );
	void GetOrThrow( const Value &self, const Value &key, Value &out );
	bool Set( const Value &self, const Value &key, const Value &val, bool raw );
	void SetOrThrow( const Value &self, const Value &key, const Value &val );
	void NewSlot( const Value &self, const Value &key, const Value &val, bool bstatic, bool raw = false );
	void DeleteSlot( const Value &self, const Value &key, Value &out, bool raw );
	void Arith( int op, const Value &a, const Value &b, Value &out );
	void BitOp( int op, const Value &a, const Value &b, Value &out );
	SQInteger Compare( const Value &a, const Value &b );
	bool Equal( const Value &a, const Value &b ) const;
	void ToString( const Value &v, Value &out );
	// a + b where either is a string: one new string, no intermediate one for a number.
	sq::String *ConcatText( const Value &a, const Value &b );
	std::u16string_view TextOf( const Value &v, SQChar ( &digits )[20], Value &converted );
	std::u16string ToU16( const Value &v );
	Value TypeOf( const Value &v );
	void Clone( const Value &v, Value &out );
	bool InOp( const Value &key, const Value &obj );
	bool GetMeta( const Value &self, sq::MetaMethod m, Value &out ) const;
	Value CreateInstance( sq::Class *c );
	void NewMember( sq::Class *c, const Value &key, const Value &val, const Value &attrs, bool bstatic, bool raw );
	bool ForeachStep( uint32_t reg, Value *regs );
	Value MakeClosure( sq::FuncProto *p, Value *regs, uint32_t firstdefault, Value *closureOuterSrc );
	Value StrV( std::u16string_view s ) { return sq::MakeString( ss, s ); }
	Value StrV( const char *s ) { return sq::MakeString( ss, s ); }
	void CloseOuters( Value *from );
	void ClearFrame( uint32_t from, uint32_t to );
	void Print( bool err, std::u16string_view text );
	std::u16string ValueForMsg( const Value &v );
	bool CheckHook();
	const sq::Table *DefaultDelegate( SQObjectType t ) const;
	// Suspends the thread from a native; see base library's suspend.
	sq::Class *RunningClassBase() const;
};

namespace sq {
void RegisterBaseLib( SQVM *v );
// Resumes a suspended thread; true when its function returned (value in out).
bool WakeupThread( SQVM *t, const Value &wake, bool throwing, bool raise, Value &out );
// Compiles a buffer; on success `out` is the main closure, otherwise returns false with the
// message, line and column filled in.
bool Compile(
	SQVM *v, const SQChar *src, SQInteger len, const SQChar *sourcename, Value &out, std::u16string &err, SQInteger &line, SQInteger &col );
std::u16string FormatU16( const char *fmt, ... );
void AppendInt( std::u16string &s, SQInteger i );
void AppendFloat( std::u16string &s, SQFloat f );
const SQChar *TypeNameOf( const Value &v );
// "the index '<key>' does not exist"
std::u16string IndexMsg( SQVM *v, const Value &key );
} // namespace sq
