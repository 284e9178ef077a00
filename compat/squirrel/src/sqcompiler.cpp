// Single-pass compiler from source text to register bytecode.
//
// Locals live in the frame's registers from 0 (`this`) upwards; temporaries are allocated
// above them in stack order. Expressions are described lazily (Exp) so that assignments,
// calls and comparisons can pick the best instruction once the context is known.
#include "sqlexer.h"
#include "sqvm.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

namespace sq {

namespace {

// Parses source text and emits register bytecode in the same pass, with no syntax tree in between.
// Statement methods write instructions straight into the function being compiled, while expression
// methods return an Exp, a value not yet placed, which ToReg, StoreTo, CondJump or Call turns into
// instructions once its use is known. All of them share fs_, the state of the current function,
// whose freereg marks the top of a register stack, so temporaries have to be released highest
// first. A nested function gets its own FuncState, and fs_ is switched to it and back. Code that
// runs in another order than it is written, such as loop conditions, is cut out and pasted later.
// Errors leave by exception and end in Compile, which reports them.
constexpr int kMaxRegs = 60000;
// Bounds the recursion of Statement, Expression and Unary, which share one counter, so deeply
// nested source raises an error instead of exhausting the native stack.
constexpr int kMaxDepth = 200;
// Marks an absent register operand. It lies above kMaxRegs, so it can't be mistaken for an
// allocated register.
constexpr uint16_t kNoReg = 0xFFFF;
constexpr size_t kMaxLiteral = 0xFFFF;

// The kinds up to EK_K are constants that occupy no register, except EK_VOID, which means no
// value. EK_LOCAL and EK_TEMP already sit in a register. The others still need an instruction to
// read or compute them.
enum EKind {
	EK_VOID,
	EK_NULL,
	EK_BOOL,
	EK_INT,
	EK_FLOAT,
	EK_K,
	EK_LOCAL,
	EK_TEMP,
	EK_OUTER,
	EK_FIELD,
	EK_FIELDK,
	EK_VAR,
	EK_BASE,
	EK_CMP
};

// Which fields count depends on k: integers and booleans use ival, EK_K and EK_VAR hold a literal
// index in key, EK_OUTER an outer index in key, and EK_FIELDK an object register plus a literal
// index. Copying an Exp doesn't reserve its registers a second time.
struct Exp {
	EKind k = EK_VOID;
	SQInteger ival = 0;
	SQFloat fval = 0;
	int reg = 0;		  // value register, object register of a field, left operand of a compare
	int key = 0;		  // key register / literal index / right operand / outer index
	int cmp = 0;		  // compare code (JCMP x)
	bool keylit = false;  // EK_CMP: key is a literal index, not a register
	bool baseobj = false; // field read from `base`: calls keep the current `this`
};

// An active local. The captured flag is set once an inner function refers to it, which makes the
// end of its scope emit an OP_CLOSE.
struct LocalVar {
	Value name;
	int reg;
	uint32_t localinfo; // index in proto->locals
	bool captured = false;
};

// State of one loop or switch under compilation. It lives in the statement method's own frame and
// FuncState keeps a plain pointer to it, so BeginLoop and EndLoop must be paired within that
// method.
struct Breakable {
	bool isloop;
	int basereg; // first register of the construct (closed on break)
	int contreg; // first register closed on continue
	// Number of try blocks open on entry; a jump out pops the traps opened since then.
	int trapdepth;
	bool captured = false;
	std::vector<int> breaks;
	std::vector<int> continues;
};

// Compile-time state of one function. The parent chain mirrors the nesting of functions in the
// source and is what ResolveOuter walks to find captured variables.
struct FuncState {
	FuncState *parent = nullptr;
	FuncProto *proto = nullptr;
	std::vector<LocalVar> actives;
	std::vector<Breakable *> breakables;
	int freereg = 0;
	int trapdepth = 0;
	// These two maps let repeated strings and integers share one literal slot within a function.
	// Other literal types get a new slot at each use.
	std::unordered_map<std::u16string, int> strlits;
	std::map<SQInteger, int> intlits;
	// Line of the latest line record; -1 forces the next Emit to write a new one.
	int lastline = -1;
	int jumpedto = -1; // the latest forward jump's target, when it was the next instruction
	// One past the register of the newest local, which is also the first register a temporary may
	// use. It relies on actives being kept in register order.
	int nactive() const { return actives.empty() ? 0 : actives.back().reg + 1; }
};

class Compiler {
public:
	Compiler( SQVM *v, const SQChar *src, SQInteger len, const SQChar *name )
		: vm_( v ), ss_( v->ss ), lex_( src, len ),
		  source_( MakeString( v->ss, name ? std::u16string_view( name ) : std::u16string_view( u"unknown" ) ) ) {}

	// Compiles the top level as a function with `this` in register 0 and `vargv` in register 1.
	// nparams is 1 because the variable arguments aren't counted, the same convention
	// CreateFunction follows.
	Value CompileMain() {
		FuncState fs;
		FuncProto *p = new FuncProto( ss_ );
		// Keeps a reference to the prototype while statements are compiled, so an error thrown
		// halfway doesn't leave it without an owner.
		Value holder( p );
		fs.proto = p;
		p->name = String::Create( ss_, "main" );
		p->name->AddRef();
		p->source = source_.Str();
		p->source->AddRef();
		fs_ = &fs;
		DeclareParam( u"this" );
		DeclareParam( u"vargv" );
		p->varargs = true;
		p->nparams = 1;
		p->params.push_back( String::Create( ss_, "this" ) );
		p->params.back()->AddRef();
		p->params.push_back( String::Create( ss_, "..." ) );
		p->params.back()->AddRef();
		Lex();
		while ( lex_.tok != TK_EOF )
			Statement();
		FinishFunction( fs );
		Closure *c = new Closure( ss_, p );
		Value cv( c );
		c->root = vm_->roottable;
		return cv;
	}

private:
	// ---- tokens ----
	void Lex() {
		// Remembers the token just consumed. Statement looks at it to tell whether a statement
		// already ended in a brace or semicolon.
		prevtok_ = lex_.tok;
		lex_.Lex();
	}
	[[noreturn]] void Error( const char *m ) { lex_.Error( m ); }
	[[noreturn]] void Error( const std::u16string &m ) { lex_.Error( m ); }
	// Checks the current token and then advances past it. Codes below 256 are the characters
	// themselves, the rest get their name from the lexer.
	void Expect( int t ) {
		if ( lex_.tok != t ) {
			if ( t < 256 ) {
				std::u16string m = u"expected '";
				m.push_back( SQChar( t ) );
				m += u"'";
				Error( m );
			}
			const char *n = Lexer::TokenName( t );
			Error( u"expected '" + Ascii( n ? n : "?" ) + u"'" );
		}
		Lex();
	}
	// Also accepts the keyword `constructor`, so that it can be used as a member name, as in
	// `obj.constructor`.
	Value ExpectId() {
		if ( lex_.tok != TK_IDENTIFIER && lex_.tok != TK_CONSTRUCTOR )
			Error( "expected 'IDENTIFIER'" );
		Value s = MakeString( ss_, lex_.tok == TK_CONSTRUCTOR ? std::u16string( u"constructor" ) : lex_.sval );
		Lex();
		return s;
	}
	// A semicolon is consumed, but a closing brace, the end of input or a token on a new line is
	// left for the caller, since it ends the statement without being part of it.
	void OptionalSemicolon() {
		if ( lex_.tok == ';' ) {
			Lex();
			return;
		}
		if ( lex_.tok == '}' || lex_.tok == TK_EOF || lex_.newlineBefore )
			return;
		Error( "end of statement expected (; or lf)" );
	}

	// ---- emission ----
	FuncProto *P() { return fs_->proto; }
	int Pc() { return int( P()->code.size() ); }
	// Appends one instruction and returns its index, which callers keep for patching. Operands are
	// narrowed to their field widths here, so a negative step must arrive already converted to its
	// 16-bit pattern.
	int Emit( Op op, int a = 0, int b = 0, int c = 0, int x = 0 ) {
		FuncProto *p = P();
		// The current token is lookahead and may be on a later line, so the line of the last
		// consumed token is recorded. A record is added just when the line changes.
		int line = int( lex_.prevtokline );
		if ( line != fs_->lastline ) {
			p->lines.push_back( { uint32_t( p->code.size() ), line } );
			fs_->lastline = line;
		}
		Instr i{ uint8_t( op ), uint8_t( x ), uint16_t( a ), uint16_t( b ), uint16_t( c ) };
		p->code.push_back( i );
		return int( p->code.size() ) - 1;
	}
	int EmitBC( Op op, int a, int32_t bc ) {
		int i = Emit( op, a );
		P()->code[size_t( i )].setbc( bc );
		return i;
	}
	// The offset stays 0 until Patch or PatchTo fills it in.
	int EmitJump( Op op, int a = 0 ) { return EmitBC( op, a, 0 ); }
	void PatchTo( int idx, int target ) {
		// Offsets count from the instruction after the jump: a jump at index 10 to target 15
		// stores 4.
		P()->code[size_t( idx )].setbc( target - ( idx + 1 ) );
		// Something now jumps to the next instruction to be emitted, so the last emitted one is no
		// longer the sole way to get there. RetargetLast checks this.
		if ( target == Pc() )
			fs_->jumpedto = target;
	}
	// Makes the last instruction, which computed `from`, write register `to` instead; false when
	// that is not sure to be the value's only source (another path jumps in after it).
	bool RetargetLast( int from, int to ) {
		if ( Pc() == 0 || fs_->jumpedto == Pc() )
			return false;
		Instr &i = P()->code.back();
		if ( i.a != from )
			return false;
		// The listed instructions use operand a purely as their destination. OP_CALL isn't among
		// them, since its a also tells where the function and arguments lie.
		switch ( i.op ) {
		case OP_GET:
		case OP_GETK:
		case OP_GETVAR:
		case OP_GETOUTER:
		case OP_ADD:
		case OP_SUB:
		case OP_MUL:
		case OP_DIV:
		case OP_MOD:
		case OP_ADDI:
		case OP_ADDK:
		case OP_SUBK:
		case OP_MULK:
		case OP_DIVK:
		case OP_MODK:
		case OP_BAND:
		case OP_BOR:
		case OP_BXOR:
		case OP_SHL:
		case OP_SHR:
		case OP_USHR:
		case OP_NEG:
		case OP_NOT:
		case OP_BNOT:
			i.a = uint16_t( to );
			return true;
		default:
			return false;
		}
	}
	void Patch( int idx ) { PatchTo( idx, Pc() ); }
	// Pc() is the index the jump itself will take, so the offset comes out negative: from index 20
	// back to 10 it is -11.
	void JumpBack( int target ) { EmitBC( OP_JMP, 0, target - ( Pc() + 1 ) ); }

	// An instruction's operand holds 16 bits: a literal past them would be read as another.
	void AddLiteral( FuncProto *p, const Value &v ) {
		// The test runs before the push, so the last index handed out is 65535, the largest a
		// 16-bit operand can hold.
		if ( p->literals.size() > kMaxLiteral )
			Error( "too many literals" );
		p->literals.push_back( v );
	}
	// Returns the index of v in the current function's literals, adding it if needed. The index is
	// meaningful for that function alone, so fs_ must be the function that will use it.
	int Lit( const Value &v ) {
		FuncProto *p = P();
		if ( v.type == OT_STRING ) {
			std::u16string k( v.Str()->View() );
			auto it = fs_->strlits.find( k );
			if ( it != fs_->strlits.end() )
				return it->second;
			AddLiteral( p, v );
			return fs_->strlits[k] = int( p->literals.size() ) - 1;
		}
		if ( v.type == OT_INTEGER ) {
			auto it = fs_->intlits.find( v.Int() );
			if ( it != fs_->intlits.end() )
				return it->second;
			AddLiteral( p, v );
			return fs_->intlits[v.Int()] = int( p->literals.size() ) - 1;
		}
		AddLiteral( p, v );
		return int( p->literals.size() ) - 1;
	}
	int StrLit( std::u16string_view s ) { return Lit( MakeString( ss_, s ) ); }

	// ---- registers ----
	int AllocReg() {
		int r = fs_->freereg++;
		if ( fs_->freereg > kMaxRegs )
			Error( "too many local variables" );
		if ( fs_->freereg > P()->stacksize )
			P()->stacksize = uint16_t( fs_->freereg );
		return r;
	}
	// Releases r if it is a temporary on top of the stack, and otherwise does nothing. Locals are
	// therefore unaffected, and a release in the wrong order leaves the register taken until
	// freereg is next reset.
	void FreeReg( int r ) {
		if ( r >= fs_->nactive() && r == fs_->freereg - 1 )
			fs_->freereg--;
	}
	// Gives back the registers behind e but leaves e itself unchanged. Callers free first and then
	// emit the instruction that reads those registers, which lets the result land in one of them.
	void FreeExp( const Exp &e ) {
		switch ( e.k ) {
		case EK_TEMP:
			FreeReg( e.reg );
			break;
		case EK_CMP:
			// Here key is a literal index; freeing it as a register could release an unrelated
			// temporary.
			if ( e.keylit ) {
				FreeReg( e.reg );
				break;
			}
			[[fallthrough]];
		case EK_FIELD:
			// The higher register has to go first. With the object in 5, the key in 6 and freereg
			// at 7, freeing 6 then 5 brings freereg to 5; the other way round, freeing 5 would be
			// ignored and it would stop at 6.
			if ( e.key > e.reg ) {
				FreeReg( e.key );
				FreeReg( e.reg );
			} else {
				FreeReg( e.reg );
				FreeReg( e.key );
			}
			break;
		case EK_FIELDK:
			FreeReg( e.reg );
			break;
		default:
			break;
		}
	}
	// True for registers above the active locals. The answer for a given register can change when
	// a local is declared or a scope ends.
	bool IsTemp( int r ) { return r >= fs_->nactive(); }

	// Emits whatever puts the value in r. It neither reserves r nor frees anything, so callers
	// that still need the registers behind e, such as a compound assignment, call it directly.
	void ToReg( Exp &e, int r ) {
		switch ( e.k ) {
		case EK_VOID:
		case EK_NULL:
			Emit( OP_LOADNULL, r, 0 );
			break;
		case EK_BOOL:
			Emit( OP_LOADBOOL, r, e.ival ? 1 : 0 );
			break;
		case EK_INT:
			// An integer that fits in 32 bits is stored inside the instruction; a larger one goes
			// through the literals.
			if ( e.ival >= INT32_MIN && e.ival <= INT32_MAX )
				EmitBC( OP_LOADINT, r, int32_t( e.ival ) );
			else
				EmitBC( OP_LOADK, r, Lit( Value::Int( e.ival ) ) );
			break;
		case EK_FLOAT: {
			int32_t bits;
			// The float's bit pattern travels unchanged in the 32-bit operand.
			std::memcpy( &bits, &e.fval, 4 );
			EmitBC( OP_LOADFLOAT, r, bits );
			break;
		}
		case EK_K:
			EmitBC( OP_LOADK, r, e.key );
			break;
		case EK_LOCAL:
		case EK_TEMP:
			if ( e.reg != r )
				Emit( OP_MOVE, r, e.reg );
			break;
		case EK_OUTER:
			Emit( OP_GETOUTER, r, e.key );
			break;
		case EK_FIELD:
			Emit( OP_GET, r, e.reg, e.key );
			break;
		case EK_FIELDK:
			Emit( OP_GETK, r, e.reg, e.key );
			break;
		case EK_VAR:
			EmitBC( OP_GETVAR, r, e.key );
			break;
		case EK_BASE:
			Emit( OP_GETBASE, r );
			break;
		case EK_CMP: {
			// Indexed by the compare code: 0 to 5 are <, <=, >, >=, == and !=, and 6 is the
			// three-way compare. The codes BinLevel assigns must keep this order.
			static const Op ops[] = { OP_LT, OP_LE, OP_GT, OP_GE, OP_EQ, OP_NE, OP_CMP3 };
			if ( e.keylit ) {
				// the literal goes in a scratch register above everything live
				int kr = std::max( std::max( r, e.reg ) + 1, fs_->freereg );
				// The scratch register bypasses AllocReg, so the frame size has to be raised by
				// hand.
				if ( kr + 1 > P()->stacksize )
					P()->stacksize = uint16_t( kr + 1 );
				EmitBC( OP_LOADK, kr, e.key );
				Emit( ops[e.cmp], r, e.reg, kr );
			} else {
				Emit( ops[e.cmp], r, e.reg, e.key );
			}
			break;
		}
		}
	}
	// Places the value in register r and frees what the expression held.
	void ExpToReg( Exp &e, int r ) {
		FreeExp( e );
		ToReg( e, r );
		e = Exp{};
		e.k = IsTemp( r ) ? EK_TEMP : EK_LOCAL;
		e.reg = r;
	}
	// Freeing before allocating lets the result reuse the lowest register of its operands: object
	// in 5 and key in 6 give a result in 5. The result is a temporary on top of the stack, even
	// when e was a local, which is what call arguments rely on.
	int ToNextReg( Exp &e ) {
		FreeExp( e );
		int r = AllocReg();
		ToReg( e, r );
		e = Exp{};
		e.k = EK_TEMP;
		e.reg = r;
		return r;
	}
	// A local is returned in place without a copy, so the caller must treat the register as
	// read-only unless it means to change that local.
	int ToAnyReg( Exp &e ) {
		if ( e.k == EK_LOCAL || e.k == EK_TEMP )
			return e.reg;
		return ToNextReg( e );
	}

	// ---- locals and scopes ----
	void DeclareLocalAt( const Value &name, int reg ) {
		LocalVar lv;
		lv.name = name;
		lv.reg = reg;
		LocalInfo li{ name.Str(), uint32_t( Pc() ), UINT32_MAX, uint16_t( reg ) };
		name.Str()->AddRef();
		P()->locals.push_back( li );
		lv.localinfo = uint32_t( P()->locals.size() - 1 );
		fs_->actives.push_back( lv );
		if ( fs_->freereg <= reg )
			fs_->freereg = reg + 1;
		if ( fs_->freereg > P()->stacksize )
			P()->stacksize = uint16_t( fs_->freereg );
	}
	// Takes the first register after the active locals and drops any temporaries there. A value
	// computed into that register beforehand thereby becomes the local's initial value.
	int DeclareLocal( const Value &name ) {
		int reg = fs_->nactive();
		if ( fs_->freereg != reg )
			fs_->freereg = reg;
		AllocReg();
		DeclareLocalAt( name, reg );
		return reg;
	}
	void DeclareParam( std::u16string_view n ) { DeclareLocal( MakeString( ss_, n ) ); }

	// The mark is the number of active locals, to be handed back to EndScope.
	size_t BeginScope() { return fs_->actives.size(); }
	// Removes the locals declared since mark and ends their ranges. If one was captured, a single
	// OP_CLOSE covers the scope from its lowest register up.
	void EndScope( size_t mark, bool emitclose = true ) {
		bool captured = false;
		int lowest = -1;
		while ( fs_->actives.size() > mark ) {
			LocalVar &lv = fs_->actives.back();
			P()->locals[lv.localinfo].endpc = uint32_t( Pc() );
			if ( lv.captured )
				captured = true;
			// Locals are popped from the highest register down, so the last assignment leaves the
			// lowest.
			lowest = lv.reg;
			fs_->actives.pop_back();
		}
		if ( captured && emitclose )
			Emit( OP_CLOSE, lowest );
		fs_->freereg = fs_->nactive();
	}

	// Searches from the newest local back, so an inner declaration hides an outer one of the same
	// name. The result is an index into actives, not a register.
	int FindLocal( FuncState *fs, const String *name ) {
		for ( int i = int( fs->actives.size() ) - 1; i >= 0; --i )
			if ( StrEq( fs->actives[size_t( i )].name.Str(), name ) )
				return i;
		return -1;
	}
	void MarkCaptured( FuncState *fs, int localidx ) {
		LocalVar &lv = fs->actives[size_t( localidx )];
		lv.captured = true;
		// Break and continue jump past the OP_CLOSE at the end of the scope, so each enclosing
		// loop or switch that contains the local must close it at its own exits.
		for ( Breakable *b : fs->breakables )
			if ( b->basereg <= lv.reg )
				b->captured = true;
	}
	// Finds a name in the enclosing functions and returns its index among fs's outers, or -1. Each
	// function in between gets an entry too: if main has local x and g inside f uses it, f records
	// x as a local of main and g records it as an outer of f.
	int ResolveOuter( FuncState *fs, const Value &name ) {
		if ( !fs->parent )
			return -1;
		auto &outs = fs->proto->outers;
		// A name captured before reuses its entry.
		for ( size_t i = 0; i < outs.size(); ++i )
			if ( StrEq( outs[i].name, name.Str() ) )
				return int( i );
		int li = FindLocal( fs->parent, name.Str() );
		OuterInfo oi;
		if ( li >= 0 ) {
			MarkCaptured( fs->parent, li );
			oi = { OuterSrc::Local, uint16_t( fs->parent->actives[size_t( li )].reg ), name.Str() };
		} else {
			int po = ResolveOuter( fs->parent, name );
			if ( po < 0 )
				return -1;
			oi = { OuterSrc::Outer, uint16_t( po ), name.Str() };
		}
		name.Str()->AddRef();
		outs.push_back( oi );
		return int( outs.size() ) - 1;
	}

	// ---- statements ----
	void Statement() {
		if ( ++depth_ > kMaxDepth )
			Error( "nesting too deep" );
		switch ( lex_.tok ) {
		case ';':
			Lex();
			break;
		case TK_IF:
			IfStatement();
			break;
		case TK_WHILE:
			WhileStatement();
			break;
		case TK_DO:
			DoWhileStatement();
			break;
		case TK_FOR:
			ForStatement();
			break;
		case TK_FOREACH:
			ForeachStatement();
			break;
		case TK_SWITCH:
			SwitchStatement();
			break;
		case TK_LOCAL:
			LocalStatement();
			break;
		case TK_RETURN:
		case TK_YIELD:
			ReturnStatement();
			break;
		case TK_BREAK: {
			Lex();
			Breakable *b = nullptr;
			// The innermost construct of either kind is the target, so `break` works in a switch
			// as well as in a loop.
			for ( int i = int( fs_->breakables.size() ) - 1; i >= 0; --i ) {
				b = fs_->breakables[size_t( i )];
				break;
			}
			if ( !b )
				Error( "'break' has to be in a loop block" );
			// Traps opened inside the construct must be removed before jumping out. A `break`
			// within two nested try blocks inside a loop pops 2.
			if ( fs_->trapdepth > b->trapdepth )
				Emit( OP_POPTRAP, fs_->trapdepth - b->trapdepth );
			b->breaks.push_back( EmitJump( OP_JMP ) );
			break;
		}
		case TK_CONTINUE: {
			Lex();
			Breakable *b = nullptr;
			// A switch is passed over, so `continue` inside one goes to the loop around it.
			for ( int i = int( fs_->breakables.size() ) - 1; i >= 0; --i )
				if ( fs_->breakables[size_t( i )]->isloop ) {
					b = fs_->breakables[size_t( i )];
					break;
				}
			if ( !b )
				Error( "'continue' has to be in a loop block" );
			if ( fs_->trapdepth > b->trapdepth )
				Emit( OP_POPTRAP, fs_->trapdepth - b->trapdepth );
			b->continues.push_back( EmitJump( OP_JMP ) );
			break;
		}
		case TK_FUNCTION:
			FunctionStatement();
			break;
		case TK_CLASS:
			ClassStatement();
			break;
		case TK_ENUM:
			EnumStatement();
			break;
		case '{': {
			Lex();
			size_t m = BeginScope();
			while ( lex_.tok != '}' )
				Statement();
			Expect( '}' );
			EndScope( m );
			break;
		}
		case TK_TRY:
			TryStatement();
			break;
		case TK_THROW: {
			Lex();
			Exp e = CommaExpr();
			int r = ToAnyReg( e );
			Emit( OP_THROW, r );
			FreeExp( e );
			break;
		}
		case TK_CONST:
			ConstStatement();
			break;
		default: {
			DiscardedExpr();
			break;
		}
		}
		// No temporary outlives a statement, which also recovers registers that were not freed in
		// stack order.
		fs_->freereg = fs_->nactive();
		// A statement ending in a brace, even the brace of a table literal as in `local t = {}`,
		// needs no separator. A semicolon after it is read as an empty statement.
		if ( prevtok_ != '}' && prevtok_ != ';' )
			OptionalSemicolon();
		--depth_;
	}

	// An expression whose value nobody reads; `x++` then needs no copy of the old value.
	void DiscardedExpr() {
		int start = Pc();
		Exp e = CommaExpr( true );
		if ( e.k == EK_FIELD || e.k == EK_FIELDK || e.k == EK_VAR || e.k == EK_OUTER || e.k == EK_CMP || e.k == EK_BASE )
			ToNextReg( e ); // reading may raise, so it happens even when the value is unused
		FreeExp( e );
		fs_->freereg = fs_->nactive();
		auto &code = P()->code;
		// A postfix step on a local compiles to a copy of the old value followed by OP_INCL.
		// Exactly that pair, copying to a temporary, is reduced to the OP_INCL. ForStatement
		// depends on this to recognize `i++` as a one-instruction step.
		if ( Pc() == start + 2 && code[size_t( start )].op == OP_MOVE && code[size_t( start ) + 1].op == OP_INCL &&
			 code[size_t( start )].b == code[size_t( start ) + 1].a && IsTemp( code[size_t( start )].a ) ) {
			code[size_t( start )] = code[size_t( start ) + 1];
			code.pop_back();
		}
	}

	// Emits a jump taken when the condition is false; returns its index.
	int CondJump( Exp &e, bool whenTrue ) {
		// Codes 0 to 5 become a compare followed by a jump word, and the index of that second word
		// is returned. Adding 8 to the code makes it jump when true: `a < b` gives 8 for that case
		// and 0 for the other. The three-way compare yields a number, so it goes through a
		// register.
		if ( e.k == EK_CMP && e.cmp <= 5 ) {
			FreeExp( e );
			Emit( e.keylit ? OP_JCMPK : OP_JCMP, e.reg, e.key, 0, e.cmp | ( whenTrue ? 8 : 0 ) );
			return EmitJump( OP_JMP );
		}
		int r = ToAnyReg( e );
		FreeExp( e );
		return EmitJump( whenTrue ? OP_JNZ : OP_JZ, r );
	}
	int CondJumpFalse( Exp &e ) { return CondJump( e, false ); }

	// Cuts the code emitted since `start` (with its line records) so it can be placed later.
	struct CodeBlock {
		std::vector<Instr> code;
		std::vector<LineInfo> lines;
	};
	// linesBefore must be taken before the block is compiled. Jumps inside the block are relative,
	// so they stay valid wherever it is placed, but callers must keep any index into it relative
	// to start.
	CodeBlock Cut( int start, size_t linesBefore ) {
		CodeBlock b;
		b.code.assign( P()->code.begin() + start, P()->code.end() );
		b.lines.assign( P()->lines.begin() + long( linesBefore ), P()->lines.end() );
		for ( auto &l : b.lines )
			l.pc -= uint32_t( start );
		P()->code.resize( size_t( start ) );
		P()->lines.resize( linesBefore );
		// The stream now ends elsewhere, so the next instruction needs a fresh line record.
		fs_->lastline = -1;
		return b;
	}
	// Appends a copy and returns the index of its first instruction. The block is not used up, so
	// it can be pasted twice, as the fused form of the for loop does.
	int Paste( const CodeBlock &b ) {
		int base = Pc();
		for ( auto &l : b.lines )
			P()->lines.push_back( { l.pc + uint32_t( base ), l.line } );
		fs_->lastline = -1;
		for ( auto &i : b.code )
			P()->code.push_back( i );
		return base;
	}

	void IfStatement() {
		Lex();
		Expect( '(' );
		Exp c = CommaExpr();
		Expect( ')' );
		int jf = CondJumpFalse( c );
		fs_->freereg = fs_->nactive();
		ScopedStatement();
		if ( lex_.tok == TK_ELSE ) {
			// The first branch jumps over the second. This jump is emitted before jf is patched,
			// so a false condition lands just after it, at the start of the else branch.
			int je = EmitJump( OP_JMP );
			Patch( jf );
			Lex();
			ScopedStatement();
			Patch( je );
		} else {
			Patch( jf );
		}
	}
	// Gives a branch or loop body its own scope even without braces, so a local declared there
	// ends with it.
	void ScopedStatement() {
		size_t m = BeginScope();
		Statement();
		EndScope( m );
	}

	// Stores the address of b, which must stay put until EndLoop removes it.
	void BeginLoop( Breakable &b, bool isloop, int contreg ) {
		b.isloop = isloop;
		b.basereg = fs_->nactive();
		b.contreg = contreg;
		b.trapdepth = fs_->trapdepth;
		fs_->breakables.push_back( &b );
	}
	// Continue target: closes the body's captured locals.
	void PatchContinues( Breakable &b ) {
		for ( int j : b.continues )
			Patch( j );
		if ( b.captured )
			Emit( OP_CLOSE, b.contreg );
	}
	// Breaks and the normal exit meet here. The construct is popped first, then the breaks are
	// patched to the OP_CLOSE if there is one, so they run it too.
	void EndLoop( Breakable &b ) {
		fs_->breakables.pop_back();
		for ( int j : b.breaks )
			Patch( j );
		if ( b.captured )
			Emit( OP_CLOSE, b.basereg );
	}

	// Loops test their condition at the bottom: one jump per iteration.
	void WhileStatement() {
		Lex();
		Expect( '(' );
		int condstart = Pc();
		size_t lines0 = P()->lines.size();
		Exp c = CommaExpr();
		Expect( ')' );
		// Kept relative to the condition's start because the block is about to move. For a plain
		// comparison of two locals the block has two words and jt is 1.
		int jt = CondJump( c, true ) - condstart;
		fs_->freereg = fs_->nactive();
		CodeBlock cond = Cut( condstart, lines0 );
		// The first test is reached by jumping over the body; later ones follow the body directly.
		// The layout is jump, body, condition, conditional jump back to the body.
		int jcond = EmitJump( OP_JMP );
		int body = Pc();
		Breakable b;
		BeginLoop( b, true, fs_->nactive() );
		ScopedStatement();
		PatchContinues( b );
		Patch( jcond );
		int at = Paste( cond );
		PatchTo( at + jt, body );
		EndLoop( b );
	}

	// Source order already matches run order here, so the condition is compiled in place. The
	// body's scope has ended by then, so its locals aren't visible in the condition.
	void DoWhileStatement() {
		Lex();
		int start = Pc();
		Breakable b;
		BeginLoop( b, true, fs_->nactive() );
		ScopedStatement();
		Expect( TK_WHILE );
		PatchContinues( b );
		Expect( '(' );
		Exp c = CommaExpr();
		Expect( ')' );
		PatchTo( CondJump( c, true ), start );
		EndLoop( b );
	}

	void ForStatement() {
		Lex();
		// This scope holds the variables of the init clause for the whole loop.
		size_t scope = BeginScope();
		Expect( '(' );
		if ( lex_.tok == TK_LOCAL ) {
			LocalStatement();
		} else if ( lex_.tok != ';' ) {
			Exp e = CommaExpr( true );
			FreeExp( e );
		}
		fs_->freereg = fs_->nactive();
		Expect( ';' );
		int condstart = Pc();
		size_t lines0 = P()->lines.size();
		// Stays -1 when the condition is left out, and the loop then jumps back unconditionally.
		int jt = -1;
		if ( lex_.tok != ';' ) {
			Exp c = CommaExpr();
			jt = CondJump( c, true ) - condstart;
			fs_->freereg = fs_->nactive();
		}
		CodeBlock cond = Cut( condstart, lines0 );
		Expect( ';' );
		int stepstart = Pc();
		size_t lines1 = P()->lines.size();
		if ( lex_.tok != ')' )
			DiscardedExpr();
		CodeBlock step = Cut( stepstart, lines1 );
		Expect( ')' );
		const Instr *t = cond.code.empty() ? nullptr : &cond.code[0];
		// a compare-and-jump test is two words: the compare, then the jump word at index 1
		bool fuse = step.code.size() == 1 && step.code[0].op == OP_INCL && jt == 1 && cond.code.size() == 2 &&
					( t->op == OP_JCMPK || ( t->op == OP_JCMP && t->b != t->a ) ) && t->a == step.code[0].a;
		if ( fuse ) {
			// entry test (jumps out when false), body, then `i += d; if (test) goto body`
			int entry = Paste( cond );
			// Flipping bit 8 turns jump-when-true into jump-when-false, so a loop whose test fails
			// at the start is left before its first iteration.
			P()->code[size_t( entry )].x ^= 8;
			int body = Pc();
			Breakable b;
			BeginLoop( b, true, fs_->nactive() );
			// The entry test's jump word is treated as one more break, so EndLoop patches it to
			// the exit.
			b.breaks.push_back( entry + 1 );
			ScopedStatement();
			PatchContinues( b );
			int at = Paste( cond );
			Instr &f = P()->code[size_t( at )];
			f.op = f.op == OP_JCMP ? OP_INCJCMP : OP_INCJCMPK;
			// A plain compare leaves operand c at 0, and the fused instruction carries the step
			// there.
			f.c = step.code[0].c;
			// the jump word carries the step's line: the machine reports a failing step there
			auto &lines = P()->lines;
			while ( !lines.empty() && lines.back().pc > uint32_t( at ) )
				lines.pop_back();
			lines.push_back( { uint32_t( at + 1 ), step.lines.empty() ? lines.back().line : step.lines[0].line } );
			fs_->lastline = -1;
			PatchTo( at + 1, body );
			EndLoop( b );
			EndScope( scope );
			return;
		}
		// The general layout is body, step, condition. The first entry jumps over both body and
		// step, and `continue` lands before the step so that it still runs.
		int jcond = EmitJump( OP_JMP );
		int body = Pc();
		Breakable b;
		BeginLoop( b, true, fs_->nactive() );
		ScopedStatement();
		PatchContinues( b );
		Paste( step );
		Patch( jcond );
		int at = Paste( cond );
		if ( jt >= 0 )
			PatchTo( at + jt, body );
		else
			JumpBack( body );
		EndLoop( b );
		EndScope( scope );
	}

	void ForeachStatement() {
		Lex();
		Expect( '(' );
		// A single name is the value; with two, the first is the key.
		Value keyname, valname = ExpectId();
		if ( lex_.tok == ',' ) {
			Lex();
			keyname = valname;
			valname = ExpectId();
		}
		Expect( TK_IN );
		Exp c = Expression();
		Expect( ')' );
		size_t scope = BeginScope();
		// OP_FOREACH gets just the first register and works on four in a row: container, index,
		// key and value. The declarations below must keep that order.
		int r = fs_->nactive();
		ExpToReg( c, r );
		fs_->freereg = r;
		// The names contain '@', which can't be part of an identifier in the source, so scripts
		// can't refer to these hidden locals.
		DeclareLocal( MakeString( ss_, "@ITERATOR@" ) );
		int st = DeclareLocal( MakeString( ss_, "@INDEX@" ) );
		Emit( OP_LOADNULL, st, 0 );
		DeclareLocal( keyname.IsNull() ? MakeString( ss_, "@KEY@" ) : keyname );
		DeclareLocal( valname );
		int loop = Pc();
		int jexit = EmitJump( OP_FOREACH, r );
		Breakable b;
		BeginLoop( b, true, fs_->nactive() );
		// The container, index, key and value count as part of the loop, so capturing one of them
		// marks it and leaving it closes from r up.
		b.basereg = r;
		ScopedStatement();
		PatchContinues( b );
		JumpBack( loop );
		Patch( jexit );
		EndLoop( b );
		EndScope( scope );
	}

	// Cases are compiled as a chain of equality tests in source order. Two jumps link each case to
	// the next: a failed test goes to the next test, and the end of a body goes to the next body
	// past its test, which gives fallthrough.
	void SwitchStatement() {
		Lex();
		Expect( '(' );
		Exp e = CommaExpr();
		Expect( ')' );
		Expect( '{' );
		size_t scope = BeginScope();
		int sreg = fs_->nactive();
		ExpToReg( e, sreg );
		fs_->freereg = sreg;
		DeclareLocal( MakeString( ss_, "@SWITCH@" ) );
		Breakable b;
		// Marked as not being a loop, so `continue` skips it.
		BeginLoop( b, false, fs_->nactive() );
		int nextTest = -1;
		int fallthrough = -1;
		while ( lex_.tok == TK_CASE ) {
			Lex();
			if ( nextTest >= 0 )
				Patch( nextTest );
			Exp ce = Expression();
			Expect( ':' );
			int cr = ToAnyReg( ce );
			FreeExp( ce );
			// Code 4 is equality without the jump-when-true bit, so the jump word that follows is
			// taken when the values differ.
			Emit( OP_JCMP, sreg, cr, 0, 4 );
			nextTest = EmitJump( OP_JMP );
			// Patched after the test has been emitted, so a body falling through doesn't evaluate
			// this case's expression.
			if ( fallthrough >= 0 )
				Patch( fallthrough );
			size_t m = BeginScope();
			while ( lex_.tok != TK_CASE && lex_.tok != TK_DEFAULT && lex_.tok != '}' && lex_.tok != TK_EOF )
				Statement();
			EndScope( m );
			fallthrough = EmitJump( OP_JMP );
		}
		// After the last case both links lead to the default body, or to the end when there is
		// none. `default` is looked for after the cases, so it has to come last.
		if ( nextTest >= 0 )
			Patch( nextTest );
		if ( fallthrough >= 0 )
			Patch( fallthrough );
		if ( lex_.tok == TK_DEFAULT ) {
			Lex();
			Expect( ':' );
			size_t m = BeginScope();
			while ( lex_.tok != '}' && lex_.tok != TK_EOF )
				Statement();
			EndScope( m );
		}
		Expect( '}' );
		EndLoop( b );
		EndScope( scope );
	}

	void LocalStatement() {
		Lex();
		if ( lex_.tok == TK_FUNCTION ) {
			Lex();
			Value name = ExpectId();
			int r = fs_->nactive();
			fs_->freereg = r;
			AllocReg();
			// The function is compiled before its name is declared, so inside its body the name
			// does not refer to this local. The register is reserved first because default values
			// are placed just above it.
			CreateFunction( name, r, false );
			DeclareLocalAt( name, r );
			return;
		}
		for ( ;; ) {
			Value name = ExpectId();
			int r = fs_->nactive();
			fs_->freereg = r;
			if ( lex_.tok == '=' ) {
				Lex();
				// The initializer is compiled before the name exists, so `local x = x` reads an
				// earlier x. Its temporaries start at r, so a result such as `b + c` is usually
				// computed directly in the local's register.
				Exp e = Expression();
				ExpToReg( e, r );
				fs_->freereg = r;
			} else {
				AllocReg();
				fs_->freereg = r;
				Emit( OP_LOADNULL, r, 0 );
			}
			DeclareLocal( name );
			if ( lex_.tok != ',' )
				break;
			Lex();
		}
	}

	void ReturnStatement() {
		bool isyield = lex_.tok == TK_YIELD;
		Lex();
		if ( isyield )
			P()->generator = true;
		// A new line ends a bare `return`, so an expression on the following line is a separate
		// statement.
		bool hasval = !( lex_.tok == ';' || lex_.tok == '}' || lex_.tok == TK_EOF || lex_.newlineBefore );
		if ( !hasval ) {
			Emit( isyield ? OP_YIELD : OP_RETURN, 0, 0 );
			return;
		}
		Exp e = CommaExpr();
		int r = ToAnyReg( e );
		// A call whose result is returned at once becomes a tail call. That is ruled out inside a
		// try block, whose trap must still be in force while the callee runs.
		if ( !isyield && fs_->trapdepth == 0 && !P()->code.empty() && e.k == EK_TEMP ) {
			Instr &last = P()->code.back();
			if ( last.op == OP_CALL && last.a == r )
				last.op = OP_TAILCALL;
		}
		Emit( isyield ? OP_YIELD : OP_RETURN, r, 1 );
		FreeExp( e );
	}

	void FunctionStatement() {
		Lex();
		Value name = ExpectId();
		// Without a path the function becomes a slot of `this`, in register 0.
		Exp obj;
		obj.k = EK_LOCAL;
		obj.reg = 0;
		bool path = false;
		// The last name is held back as the key. In `function A::B::f`, A is resolved as an
		// ordinary name, B becomes a field of it, and f is the slot to create.
		while ( lex_.tok == TK_DOUBLECOLON ) {
			Lex();
			if ( !path )
				obj = ResolveName( name );
			else {
				int r = ToAnyReg( obj );
				Exp f;
				f.k = EK_FIELDK;
				f.reg = r;
				f.key = Lit( name );
				obj = f;
			}
			path = true;
			name = ExpectId();
		}
		int objr = ToAnyReg( obj );
		int kr = AllocReg();
		EmitBC( OP_LOADK, kr, Lit( name ) );
		int fr = AllocReg();
		CreateFunction( name, fr, false );
		Emit( OP_NEWSLOT, objr, kr, fr );
	}

	void ClassStatement() {
		Lex();
		if ( lex_.tok == TK_IDENTIFIER ) {
			Value name = MakeString( ss_, lex_.sval );
			Lex();
			// Just a bare name is refused here; a path that begins with a local is allowed.
			if ( lex_.tok != '.' && lex_.tok != TK_DOUBLECOLON && FindLocal( fs_, name.Str() ) >= 0 )
				Error( "cannot create a class in a local with the syntax(class <local>)" );
			Exp e;
			e.k = EK_LOCAL;
			e.reg = 0;
			Value key = name;
			while ( lex_.tok == '.' || lex_.tok == TK_DOUBLECOLON ) {
				Lex();
				// The first part of the path is looked up as a name, and later parts become fields
				// of what came before. The final part remains in key as the slot to create.
				if ( e.k == EK_LOCAL && e.reg == 0 && key.RawSame( name ) )
					e = ResolveName( name );
				else {
					int r = ToAnyReg( e );
					Exp f;
					f.k = EK_FIELDK;
					f.reg = r;
					f.key = Lit( key );
					e = f;
				}
				key = ExpectId();
			}
			int objr = ToAnyReg( e );
			int kr = AllocReg();
			EmitBC( OP_LOADK, kr, Lit( key ) );
			int cr = AllocReg();
			ClassBody( cr );
			Emit( OP_NEWSLOT, objr, kr, cr );
		} else {
			Error( "invalid class name" );
		}
	}

	// Reads a literal with an optional minus sign. Constants are needed during compilation, so
	// expressions are not accepted here.
	Value Scalar() {
		switch ( lex_.tok ) {
		case TK_INTEGER: {
			Value v = Value::Int( lex_.ival );
			Lex();
			return v;
		}
		case TK_FLOAT: {
			Value v = Value::Float( lex_.fval );
			Lex();
			return v;
		}
		case TK_STRING: {
			Value v = MakeString( ss_, lex_.sval );
			Lex();
			return v;
		}
		case TK_TRUE:
			Lex();
			return Value::Bool( true );
		case TK_FALSE:
			Lex();
			return Value::Bool( false );
		case '-':
			Lex();
			if ( lex_.tok == TK_INTEGER ) {
				// Negating as unsigned keeps the arithmetic defined for the smallest integer,
				// whose negation doesn't fit.
				Value v = Value::Int( SQInteger( 0ull - uint64_t( lex_.ival ) ) );
				Lex();
				return v;
			}
			if ( lex_.tok == TK_FLOAT ) {
				Value v = Value::Float( -lex_.fval );
				Lex();
				return v;
			}
			Error( "scalar expected : integer,float" );
		default:
			Error( "scalar expected : integer,float or string" );
		}
	}

	// Created on first use. It belongs to the shared state rather than to this compiler, so its
	// constants outlast the compilation.
	Table *ConstTable() {
		if ( ss_->consttable.type != OT_TABLE )
			ss_->consttable = Value( new Table( ss_ ) );
		return ss_->consttable.Tab();
	}

	// Acts at compile time and emits no instruction: source after this point gets the value
	// inlined by ResolveName.
	void ConstStatement() {
		Lex();
		Value name = ExpectId();
		Expect( '=' );
		Value v = Scalar();
		ConstTable()->Set( name, v );
	}

	void EnumStatement() {
		Lex();
		Value name = ExpectId();
		Expect( '{' );
		Value t( new Table( ss_ ) );
		SQInteger n = 0;
		while ( lex_.tok != '}' ) {
			Value k = ExpectId();
			Value v;
			if ( lex_.tok == '=' ) {
				Lex();
				v = Scalar();
			} else {
				// The counter advances just for members without a value: `{ A, B = 10, C }` gives
				// 0, 10 and 1.
				v = Value::Int( n++ );
			}
			t.Tab()->Set( k, v );
			if ( lex_.tok == ',' )
				Lex();
		}
		Lex();
		ConstTable()->Set( name, t );
	}

	void TryStatement() {
		Lex();
		// The exception is delivered to the first register above the active locals. The body's
		// scope has ended by the time the catch variable is declared, so it gets this same
		// register without a move.
		int exreg = fs_->nactive();
		int trap = EmitJump( OP_PUSHTRAP, exreg );
		fs_->trapdepth++;
		ScopedStatement();
		// The catch block runs with the trap already gone, so break, continue and tail calls in it
		// must not count it.
		fs_->trapdepth--;
		Emit( OP_POPTRAP, 1 );
		int jend = EmitJump( OP_JMP );
		Patch( trap );
		Expect( TK_CATCH );
		Expect( '(' );
		Value id = ExpectId();
		Expect( ')' );
		size_t scope = BeginScope();
		DeclareLocal( id );
		ScopedStatement();
		EndScope( scope );
		Patch( jend );
	}

	// ---- expressions ----
	Exp CommaExpr( bool discard = false ) {
		Exp e = Expression( discard );
		while ( lex_.tok == ',' ) {
			Lex();
			// The left value is dropped before the next expression starts, so the last one
			// determines the result.
			FreeExp( e );
			if ( e.k == EK_FIELD || e.k == EK_FIELDK || e.k == EK_VAR || e.k == EK_OUTER ) {
				// evaluated for side effects only in the reference: reading may throw
				Exp t = e;
				ToNextReg( t );
				FreeExp( t );
			}
			e = Expression( discard );
		}
		return e;
	}

	// After storing into a slot, brings the stored value down to the lowest temporary the
	// slot expression used, so the result sits where the expression began.
	Exp SlotResult( const Exp &slot, int valreg, bool discard ) {
		int low = INT32_MAX;
		if ( slot.k == EK_FIELD || slot.k == EK_FIELDK ) {
			if ( IsTemp( slot.reg ) )
				low = slot.reg;
			if ( slot.k == EK_FIELD && IsTemp( slot.key ) && slot.key < low )
				low = slot.key;
		}
		Exp r;
		if ( discard ) {
			// Resetting to the lowest slot temporary releases the object, the key and the value
			// above them in one step.
			if ( low != INT32_MAX )
				fs_->freereg = low;
			else if ( IsTemp( valreg ) )
				FreeReg( valreg );
			r.k = EK_VOID;
			return r;
		}
		// For an object in 5 and a value in 6, the value moves to 5 and freereg becomes 6, so the
		// result sits where a caller expects the next temporary.
		if ( low != INT32_MAX && low < valreg ) {
			Emit( OP_MOVE, low, valreg );
			fs_->freereg = low + 1;
			r.k = EK_TEMP;
			r.reg = low;
			return r;
		}
		r.k = IsTemp( valreg ) ? EK_TEMP : EK_LOCAL;
		r.reg = valreg;
		return r;
	}

	// Writes a register to an assignable place. OP_SETVAR differs from the others: the value goes
	// in a, because the name's literal index takes the wide operand.
	void StoreTo( const Exp &lhs, int valreg ) {
		switch ( lhs.k ) {
		case EK_LOCAL:
			if ( lhs.reg != valreg )
				Emit( OP_MOVE, lhs.reg, valreg );
			break;
		case EK_OUTER:
			Emit( OP_SETOUTER, lhs.key, valreg );
			break;
		case EK_FIELD:
			Emit( OP_SET, lhs.reg, lhs.key, valreg );
			break;
		case EK_FIELDK:
			Emit( OP_SETK, lhs.reg, lhs.key, valreg );
			break;
		case EK_VAR:
			EmitBC( OP_SETVAR, valreg, lhs.key );
			break;
		default:
			Error( "can't assign expression" );
		}
	}

	bool Assignable( const Exp &e ) { return e.k == EK_LOCAL || e.k == EK_OUTER || e.k == EK_FIELD || e.k == EK_FIELDK || e.k == EK_VAR; }

	Exp Expression( bool discard = false ) {
		if ( ++depth_ > kMaxDepth )
			Error( "nesting too deep" );
		Exp e = LogicalOr();
		int t = lex_.tok;
		switch ( t ) {
		case '=':
		case TK_NEWSLOT:
		case TK_PLUSEQ:
		case TK_MINUSEQ:
		case TK_MULEQ:
		case TK_DIVEQ:
		case TK_MODEQ: {
			if ( e.k == EK_BASE )
				Error( "'base' cannot be modified" );
			// Register 0 holds `this`, which can't be assigned.
			if ( !Assignable( e ) || ( e.k == EK_LOCAL && e.reg == 0 && lastWasThis_ ) )
				Error( "can't assign expression" );
			if ( t == TK_NEWSLOT && ( e.k == EK_LOCAL || e.k == EK_OUTER ) )
				Error( "can't 'create' a local slot" );
			Lex();
			if ( t == TK_NEWSLOT ) {
				int objr, keyr;
				// A bare name creates a slot in `this`. OP_NEWSLOT wants its key in a register, so
				// literal keys are loaded first, below the temporaries of the right side.
				if ( e.k == EK_VAR ) {
					objr = 0;
					keyr = AllocReg();
					EmitBC( OP_LOADK, keyr, e.key );
				} else if ( e.k == EK_FIELDK ) {
					objr = e.reg;
					keyr = AllocReg();
					EmitBC( OP_LOADK, keyr, e.key );
				} else {
					objr = e.reg;
					keyr = e.key;
				}
				Exp rhs = Expression();
				int vr = ToAnyReg( rhs );
				Emit( OP_NEWSLOT, objr, keyr, vr );
				// Rebuilt with the key as a register, so that SlotResult also reclaims the one
				// allocated above.
				Exp slot;
				slot.k = EK_FIELD;
				slot.reg = objr;
				slot.key = keyr;
				e = SlotResult( slot, vr, discard );
				break;
			}
			if ( t == '=' ) {
				if ( e.k == EK_LOCAL ) {
					Exp rhs = Expression();
					// the value is computed straight into the local rather than copied there
					if ( rhs.k == EK_TEMP && RetargetLast( rhs.reg, e.reg ) )
						FreeExp( rhs );
					else
						ExpToReg( rhs, e.reg );
					break; // value: the local
				}
				// The object and key of the slot were evaluated before this, and their registers
				// stay reserved until the store.
				Exp rhs = Expression();
				int vr = ToAnyReg( rhs );
				StoreTo( e, vr );
				e = SlotResult( e, vr, discard );
				break;
			}
			static const std::map<int, Op> ops = { { TK_PLUSEQ, OP_ADD }, { TK_MINUSEQ, OP_SUB }, { TK_MULEQ, OP_MUL },
				{ TK_DIVEQ, OP_DIV }, { TK_MODEQ, OP_MOD } };
			Op op = ops.at( t );
			if ( e.k == EK_LOCAL ) {
				Exp rhs = Expression();
				// a local stepped by an integer literal: the step instruction, which counting loops
				// fuse with their test (`-=` only by a positive literal, so the same operation runs)
				if ( rhs.k == EK_INT && ( ( op == OP_ADD && rhs.ival >= 0 && rhs.ival <= 32767 ) ||
											( op == OP_SUB && rhs.ival >= 1 && rhs.ival <= 32768 ) ) ) {
					// The step is kept as a signed 16-bit pattern: `i -= 3` stores -3 as 65533.
					Emit( OP_INCL, e.reg, 0, uint16_t( int16_t( op == OP_ADD ? rhs.ival : -rhs.ival ) ) );
					break;
				}
				int vr = ToAnyReg( rhs );
				Emit( op, e.reg, e.reg, vr );
				FreeExp( rhs );
				break;
			}
			// The slot's object and key are read once and used for both the load and the store, so
			// `f().x += 1` calls f one time. They must stay reserved until StoreTo, which is why
			// the load uses ToReg and not ExpToReg.
			Exp cur = e;
			int cr = AllocReg();
			ToReg( cur, cr );
			Exp rhs = Expression();
			int vr = ToAnyReg( rhs );
			Emit( op, cr, cr, vr );
			FreeExp( rhs );
			StoreTo( e, cr );
			e = SlotResult( e, cr, discard );
			break;
		}
		case '?': {
			Lex();
			int jf = CondJumpFalse( e );
			// Both branches have to leave their value in the same register, since the code after
			// them can't know which one ran.
			int r = AllocReg();
			Exp a = Expression();
			ExpToReg( a, r );
			fs_->freereg = r + 1;
			int jend = EmitJump( OP_JMP );
			Expect( ':' );
			Patch( jf );
			Exp b = Expression();
			ExpToReg( b, r );
			fs_->freereg = r + 1;
			Patch( jend );
			e = Exp{};
			e.k = EK_TEMP;
			e.reg = r;
			break;
		}
		default:
			break;
		}
		--depth_;
		return e;
	}

	// `a || b` and `a && b`: the value of the deciding operand, evaluated left to right.
	Exp ShortCircuit( int tok, Op skip, Exp ( Compiler::*operand )() ) {
		Exp e = ( this->*operand )();
		if ( lex_.tok != tok )
			return e;
		// Even a local is copied, because the right operands are written to this register and
		// would otherwise overwrite it.
		int r = ToNextReg( e );
		std::vector<int> ends;
		while ( lex_.tok == tok ) {
			Lex();
			// Leaves the chain with the current operand as the value: OP_JNZ when an `||` operand
			// is true, OP_JZ when an `&&` operand is false.
			ends.push_back( EmitJump( skip, r ) );
			Exp b = ( this->*operand )();
			ExpToReg( b, r );
			fs_->freereg = r + 1;
		}
		for ( int j : ends )
			Patch( j );
		e = Exp{};
		e.k = EK_TEMP;
		e.reg = r;
		return e;
	}
	Exp LogicalOr() { return ShortCircuit( TK_OR, OP_JNZ, &Compiler::LogicalAnd ); }
	Exp LogicalAnd() { return ShortCircuit( TK_AND, OP_JZ, &Compiler::BitOr ); }
	Exp BitOr() { return BinLevel( 0 ); }

	// Binary levels, loosest first: | ^ & (== != <=>) (< <= > >= in instanceof) (<< >> >>>) (+ -) (* / %)
	static int LevelOf( int tok ) {
		switch ( tok ) {
		case '|':
			return 0;
		case '^':
			return 1;
		case '&':
			return 2;
		case TK_EQ:
		case TK_NE:
		case TK_3WAYCMP:
			return 3;
		case '<':
		case TK_LE:
		case '>':
		case TK_GE:
		case TK_IN:
		case TK_INSTANCEOF:
			return 4;
		case TK_SHL:
		case TK_SHR:
		case TK_USHR:
			return 5;
		case '+':
		case '-':
			return 6;
		case '*':
		case '/':
		case '%':
			return 7;
		default:
			return -1;
		}
	}

	bool IsConstNum( const Exp &e ) { return e.k == EK_INT || e.k == EK_FLOAT; }

	// Computes a numeric operation at compile time, storing the result in a. Returning false
	// leaves both operands as they were, and the operation goes to run time.
	bool Fold( int tok, Exp &a, const Exp &b ) {
		if ( !IsConstNum( a ) || !IsConstNum( b ) )
			return false;
		if ( a.k == EK_INT && b.k == EK_INT ) {
			// Unsigned arithmetic gives wraparound, where signed overflow would be undefined.
			uint64_t x = uint64_t( a.ival ), y = uint64_t( b.ival );
			switch ( tok ) {
			case '+':
				a.ival = SQInteger( x + y );
				return true;
			case '-':
				a.ival = SQInteger( x - y );
				return true;
			case '*':
				a.ival = SQInteger( x * y );
				return true;
			// Integer division and modulo aren't folded, so a zero divisor is dealt with at run
			// time.
			default:
				return false;
			}
		}
		// One float operand is enough to make the whole operation a float one.
		SQFloat x = a.k == EK_INT ? SQFloat( a.ival ) : a.fval;
		SQFloat y = b.k == EK_INT ? SQFloat( b.ival ) : b.fval;
		switch ( tok ) {
		case '+':
			a.fval = x + y;
			break;
		case '-':
			a.fval = x - y;
			break;
		case '*':
			a.fval = x * y;
			break;
		case '/':
			a.fval = x / y;
			break;
		default:
			return false;
		}
		a.k = EK_FLOAT;
		return true;
	}

	// Each level parses its operands with the next tighter level and loops over its own operators,
	// which makes them group to the left: `a - b - c` is `(a - b) - c`.
	Exp BinLevel( int level ) {
		if ( level > 7 )
			return Unary();
		Exp e = BinLevel( level + 1 );
		for ( ;; ) {
			int tok = lex_.tok;
			if ( LevelOf( tok ) != level )
				return e;
			Lex();
			// The left side is placed in a register before the right side is compiled, which keeps
			// evaluation left to right. Numeric constants stay pending so that Fold can still use
			// them.
			if ( !IsConstNum( e ) )
				ToAnyReg( e );
			int mark = fs_->freereg; // the right side's temporaries start here
			Exp b = BinLevel( level + 1 );
			if ( Fold( tok, e, b ) )
				continue;
			int ar = ToAnyReg( e );
			// A small integer fits in the instruction. Subtraction stores the negated literal with
			// x set to 1, so `n - 5` holds -5; -32768 is excluded there because its negation
			// exceeds 16 signed bits.
			if ( ( tok == '+' || tok == '-' ) && b.k == EK_INT && b.ival >= -32768 && b.ival <= 32767 &&
				 !( tok == '-' && b.ival == -32768 ) ) {
				FreeExp( e );
				int r = AllocReg();
				Emit( OP_ADDI, r, ar, uint16_t( int16_t( tok == '-' ? -b.ival : b.ival ) ), tok == '-' ? 1 : 0 );
				e = Exp{};
				e.k = EK_TEMP;
				e.reg = r;
				continue;
			}
			Op kop = tok == '+'	  ? OP_ADDK
					 : tok == '-' ? OP_SUBK
					 : tok == '*' ? OP_MULK
					 : tok == '/' ? OP_DIVK
					 : tok == '%' ? OP_MODK
								  : OP_COUNT;
			if ( kop != OP_COUNT && ( IsConstNum( b ) || b.k == EK_K ) ) {
				// a literal right operand is read from the constants, not loaded into a register
				int k = b.k == EK_K ? b.key : b.k == EK_INT ? Lit( Value::Int( b.ival ) ) : Lit( Value::Float( b.fval ) );
				if ( k <= 0xFFFF ) {
					FreeExp( e );
					int r = AllocReg();
					Emit( kop, r, ar, k );
					e = Exp{};
					e.k = EK_TEMP;
					e.reg = r;
					continue;
				}
			}
			int cmpk = -1;
			switch ( tok ) {
			case TK_EQ:
				cmpk = 4;
				break;
			case TK_NE:
				cmpk = 5;
				break;
			case '<':
				cmpk = 0;
				break;
			case TK_LE:
				cmpk = 1;
				break;
			case '>':
				cmpk = 2;
				break;
			case TK_GE:
				cmpk = 3;
				break;
			}
			// The comparison stays pending with its literal index, so that CondJump can use
			// OP_JCMPK without loading the number.
			if ( cmpk >= 0 && IsConstNum( b ) ) {
				Exp c;
				c.k = EK_CMP;
				c.reg = ar;
				c.key = b.k == EK_INT ? Lit( Value::Int( b.ival ) ) : Lit( Value::Float( b.fval ) );
				c.keylit = true;
				c.cmp = cmpk;
				// Makes the left operand the topmost temporary, the one position from which
				// FreeExp can release it.
				if ( IsTemp( ar ) && ar != fs_->freereg - 1 )
					fs_->freereg = ar + 1;
				e = c;
				continue;
			}
			int br = ToAnyReg( b );
			int cmp = -1;
			Op op = OP_ADD;
			switch ( tok ) {
			case '|':
				op = OP_BOR;
				break;
			case '^':
				op = OP_BXOR;
				break;
			case '&':
				op = OP_BAND;
				break;
			case TK_EQ:
				cmp = 4;
				break;
			case TK_NE:
				cmp = 5;
				break;
			case TK_3WAYCMP:
				cmp = 6;
				break;
			case '<':
				cmp = 0;
				break;
			case TK_LE:
				cmp = 1;
				break;
			case '>':
				cmp = 2;
				break;
			case TK_GE:
				cmp = 3;
				break;
			case TK_IN:
				op = OP_IN;
				break;
			case TK_INSTANCEOF:
				op = OP_INSTANCEOF;
				break;
			case TK_SHL:
				op = OP_SHL;
				break;
			case TK_SHR:
				op = OP_SHR;
				break;
			case TK_USHR:
				op = OP_USHR;
				break;
			case '+':
				op = OP_ADD;
				break;
			case '-':
				op = OP_SUB;
				break;
			case '*':
				op = OP_MUL;
				break;
			case '/':
				op = OP_DIV;
				break;
			case '%':
				op = OP_MOD;
				break;
			}
			// The result isn't computed yet, so both operand registers stay reserved: a condition
			// turns this into a compare-and-jump, other uses into a boolean or number in a
			// register.
			if ( cmp >= 0 ) {
				Exp c;
				c.k = EK_CMP;
				c.reg = ar;
				c.key = br;
				c.cmp = cmp;
				e = c;
				continue;
			}
			// a constant left operand was loaded above the right side: drop both together
			fs_->freereg = mark;
			// A left operand below mark is released as well, so the result takes its place. For `5
			// & o.n` with mark at 4, the field is in 4, the constant in 5, and the result goes to
			// 4.
			if ( e.k == EK_TEMP && e.reg < mark )
				FreeReg( e.reg );
			int r = AllocReg();
			Emit( op, r, ar, br );
			e = Exp{};
			e.k = EK_TEMP;
			e.reg = r;
		}
	}

	// A temporary operand's register is reused for the result. A local isn't freed, so its value
	// is left alone and the result gets a new register.
	Exp UnaryOp( Op op, Exp e ) {
		int r0 = ToAnyReg( e );
		FreeExp( e );
		int r = AllocReg();
		Emit( op, r, r0 );
		Exp out;
		out.k = EK_TEMP;
		out.reg = r;
		return out;
	}

	Exp Unary() {
		if ( ++depth_ > kMaxDepth )
			Error( "nesting too deep" );
		Exp out;
		switch ( lex_.tok ) {
		case '-': {
			Lex();
			Exp e = Unary();
			// A negated literal stays a constant, so it can still be folded or stored inside an
			// instruction.
			if ( e.k == EK_INT ) {
				e.ival = SQInteger( 0ull - uint64_t( e.ival ) );
				out = e;
				break;
			}
			if ( e.k == EK_FLOAT ) {
				e.fval = -e.fval;
				out = e;
				break;
			}
			out = UnaryOp( OP_NEG, e );
			break;
		}
		case '!':
			Lex();
			out = UnaryOp( OP_NOT, Unary() );
			break;
		case '~': {
			Lex();
			Exp e = Unary();
			if ( e.k == EK_INT ) {
				e.ival = ~e.ival;
				out = e;
				break;
			}
			out = UnaryOp( OP_BNOT, e );
			break;
		}
		case TK_TYPEOF:
			Lex();
			out = UnaryOp( OP_TYPEOF, Unary() );
			break;
		case TK_RESUME:
			Lex();
			out = UnaryOp( OP_RESUME, Unary() );
			break;
		case TK_CLONE:
			Lex();
			out = UnaryOp( OP_CLONE, Unary() );
			break;
		case TK_DELETE: {
			Lex();
			// The operand must be a slot. OP_DELETE takes its key in a register, so literal keys
			// are loaded and e is rewritten as EK_FIELD, which lets FreeExp release the object and
			// key together.
			Exp e = Postfix();
			if ( e.k == EK_LOCAL || e.k == EK_OUTER )
				Error( "cannot delete an (outer) local" );
			int objr, keyr;
			if ( e.k == EK_FIELD ) {
				objr = e.reg;
				keyr = e.key;
			} else if ( e.k == EK_FIELDK ) {
				objr = e.reg;
				keyr = AllocReg();
				EmitBC( OP_LOADK, keyr, e.key );
				e.k = EK_FIELD;
				e.key = keyr;
			} else if ( e.k == EK_VAR ) {
				// A bare name is deleted from `this`.
				objr = 0;
				keyr = AllocReg();
				EmitBC( OP_LOADK, keyr, e.key );
				e.k = EK_FIELD;
				e.reg = 0;
				e.key = keyr;
			} else
				Error( "can't delete an expression" );
			FreeExp( e );
			int r = AllocReg();
			Emit( OP_DELETE, r, objr, keyr );
			out.k = EK_TEMP;
			out.reg = r;
			break;
		}
		case TK_PLUSPLUS:
		case TK_MINUSMINUS: {
			int d = lex_.tok == TK_PLUSPLUS ? 1 : -1;
			Lex();
			Exp e = Postfix();
			out = IncDec( e, d, true );
			break;
		}
		default:
			out = Postfix();
			break;
		}
		--depth_;
		return out;
	}

	Exp IncDec( Exp e, int d, bool prefix ) {
		if ( !Assignable( e ) )
			Error( "can't '++' or '--' an expression" );
		Exp out;
		if ( e.k == EK_LOCAL ) {
			// The prefix form yields the local itself, already stepped, so no copy is needed.
			if ( prefix ) {
				Emit( OP_INCL, e.reg, 0, uint16_t( int16_t( d ) ) );
				return e;
			}
			// The old value must be saved before OP_INCL changes the local.
			int r = AllocReg();
			Emit( OP_MOVE, r, e.reg );
			Emit( OP_INCL, e.reg, 0, uint16_t( int16_t( d ) ) );
			out.k = EK_TEMP;
			out.reg = r;
			return out;
		}
		Exp cur = e;
		int cr = AllocReg();
		ToReg( cur, cr );
		if ( prefix ) {
			Emit( OP_ADDI, cr, cr, uint16_t( int16_t( d ) ), d < 0 ? 1 : 0 );
			StoreTo( e, cr );
			return SlotResult( e, cr, false );
		}
		// The postfix form needs both values: the new one is stored into the slot while cr keeps
		// the old one as the result. The new value's register is released before SlotResult moves
		// the old one down.
		int nr = AllocReg();
		Emit( OP_ADDI, nr, cr, uint16_t( int16_t( d ) ), d < 0 ? 1 : 0 );
		StoreTo( e, nr );
		FreeReg( nr );
		return SlotResult( e, cr, false );
	}

	// Names are tried as locals, then captured variables, then constants, so a local hides a
	// constant of the same name. The name itself must already have been consumed, since an enum
	// looks at the token after it.
	Exp ResolveName( const Value &name ) {
		Exp e;
		int li = FindLocal( fs_, name.Str() );
		if ( li >= 0 ) {
			e.k = EK_LOCAL;
			e.reg = fs_->actives[size_t( li )].reg;
			return e;
		}
		int oi = ResolveOuter( fs_, name );
		if ( oi >= 0 ) {
			e.k = EK_OUTER;
			e.key = oi;
			return e;
		}
		if ( ss_->consttable.type == OT_TABLE ) {
			Value cv;
			if ( ss_->consttable.Tab()->Get( name, cv ) ) {
				if ( cv.type == OT_TABLE ) {
					// enum: must be followed by .member
					if ( lex_.tok != '.' )
						Error( u"invalid constant [" + std::u16string( name.Str()->View() ) + u"]" );
					Lex();
					if ( lex_.tok != TK_IDENTIFIER )
						Error( "expected 'IDENTIFIER'" );
					Value m = MakeString( ss_, lex_.sval );
					Value mv;
					if ( !cv.Tab()->Get( m, mv ) )
						Error( u"invalid constant [" + std::u16string( name.Str()->View() ) + u"." + std::u16string( m.Str()->View() ) +
							   u"]" );
					Lex();
					cv = mv;
				}
				return ConstExp( cv );
			}
		}
		// An unknown name is no error here; it is looked up by its string at run time.
		e.k = EK_VAR;
		e.key = Lit( name );
		return e;
	}

	// Inlines a constant's value. Types without a literal form here become null.
	Exp ConstExp( const Value &v ) {
		Exp e;
		switch ( v.type ) {
		case OT_INTEGER:
			e.k = EK_INT;
			e.ival = v.Int();
			break;
		case OT_FLOAT:
			e.k = EK_FLOAT;
			e.fval = v.Flt();
			break;
		case OT_BOOL:
			e.k = EK_BOOL;
			e.ival = v.Int();
			break;
		case OT_STRING:
			e.k = EK_K;
			e.key = Lit( v );
			break;
		default:
			e.k = EK_NULL;
			break;
		}
		return e;
	}

	Exp Primary() {
		Exp e;
		// Cleared for each primary expression, so the flag describes the latest one parsed.
		lastWasThis_ = false;
		switch ( lex_.tok ) {
		case TK_INTEGER:
			e.k = EK_INT;
			e.ival = lex_.ival;
			Lex();
			return e;
		case TK_FLOAT:
			e.k = EK_FLOAT;
			e.fval = lex_.fval;
			Lex();
			return e;
		case TK_STRING:
			e.k = EK_K;
			e.key = StrLit( lex_.sval );
			Lex();
			return e;
		case TK_NULL:
			e.k = EK_NULL;
			Lex();
			return e;
		case TK_TRUE:
			e.k = EK_BOOL;
			e.ival = 1;
			Lex();
			return e;
		case TK_FALSE:
			e.k = EK_BOOL;
			e.ival = 0;
			Lex();
			return e;
		case TK_LINE:
			e.k = EK_INT;
			e.ival = lex_.tokline;
			Lex();
			return e;
		case TK_FILE:
			e.k = EK_K;
			e.key = Lit( source_ );
			Lex();
			return e;
		case TK_IDENTIFIER: {
			Value name = MakeString( ss_, lex_.sval );
			Lex();
			return ResolveName( name );
		}
		case TK_CONSTRUCTOR: {
			Lex();
			e.k = EK_VAR;
			e.key = StrLit( u"constructor" );
			return e;
		}
		case TK_THIS:
			e.k = EK_LOCAL;
			e.reg = 0;
			Lex();
			lastWasThis_ = true;
			return e;
		case TK_BASE:
			e.k = EK_BASE;
			Lex();
			return e;
		// `::name` reads a field of the root table, which is first loaded into a temporary.
		case TK_DOUBLECOLON: {
			Lex();
			int r = AllocReg();
			Emit( OP_LOADROOT, r );
			Value name = ExpectId();
			e.k = EK_FIELDK;
			e.reg = r;
			e.key = Lit( name );
			return e;
		}
		case '[': {
			Lex();
			int r = AllocReg();
			int at = EmitBC( OP_NEWARRAY, r, 0 );
			int n = 0;
			while ( lex_.tok != ']' ) {
				if ( lex_.tok == TK_EOF )
					Error( "expression expected" );
				Exp v = Expression();
				int vr = ToAnyReg( v );
				// Elements are appended one by one and their registers freed at once, so a long
				// array literal doesn't use more registers than a short one.
				Emit( OP_APPEND, r, vr );
				FreeExp( v );
				++n;
				if ( lex_.tok == ',' )
					Lex();
			}
			Lex();
			// The element count is known just now, so the instruction that created the array is
			// filled in afterwards.
			P()->code[size_t( at )].setbc( n );
			e.k = EK_TEMP;
			e.reg = r;
			return e;
		}
		case '{': {
			Lex();
			int r = AllocReg();
			EmitBC( OP_NEWTABLE, r, 0 );
			TableSlots( r, '}' );
			e.k = EK_TEMP;
			e.reg = r;
			return e;
		}
		case TK_FUNCTION: {
			Lex();
			int r = AllocReg();
			CreateFunction( MakeString( ss_, "unknown" ), r, false );
			e.k = EK_TEMP;
			e.reg = r;
			return e;
		}
		case '@': {
			Lex();
			int r = AllocReg();
			CreateFunction( MakeString( ss_, "unknown" ), r, true );
			e.k = EK_TEMP;
			e.reg = r;
			return e;
		}
		case TK_CLASS: {
			Lex();
			int r = AllocReg();
			ClassBody( r );
			e.k = EK_TEMP;
			e.reg = r;
			return e;
		}
		case '(': {
			Lex();
			// The value is handed on unplaced, so a parenthesized field can still be assigned or
			// called as a method.
			e = CommaExpr();
			Expect( ')' );
			return e;
		}
		default:
			Error( "expression expected" );
		}
	}

	// One table slot or class member: `function name(...) body` (and `constructor(...)` in
	// classes), `[expr] = expr` or `name = expr`. The key goes to kr; returns the value's register.
	int MemberKeyValue( int kr, bool inClass ) {
		if ( lex_.tok == TK_FUNCTION || ( inClass && lex_.tok == TK_CONSTRUCTOR ) ) {
			bool ctor = lex_.tok == TK_CONSTRUCTOR;
			Lex();
			Value name = ctor ? MakeString( ss_, "constructor" ) : ExpectId();
			EmitBC( OP_LOADK, kr, Lit( name ) );
			int vr = AllocReg();
			CreateFunction( name, vr, false );
			return vr;
		}
		if ( lex_.tok == '[' ) {
			Lex();
			Exp k = CommaExpr();
			Expect( ']' );
			ExpToReg( k, kr );
			// ExpToReg doesn't reserve its target, so the key's register is claimed here before
			// the value is compiled.
			fs_->freereg = kr + 1;
		} else {
			Value name = ExpectId();
			EmitBC( OP_LOADK, kr, Lit( name ) );
		}
		Expect( '=' );
		Exp v = Expression();
		return ToNextReg( v );
	}

	// Fills the table in r up to the closing token, for table literals and attribute blocks alike.
	// r must be the topmost reserved register, because each slot resets freereg to r + 1.
	void TableSlots( int r, int closer ) {
		while ( lex_.tok != closer ) {
			if ( lex_.tok == TK_EOF )
				Error( "expression expected" );
			int kr = AllocReg();
			// The `"key": value` form is accepted in table literals but not in attribute blocks.
			if ( lex_.tok == TK_STRING && closer == '}' ) {
				EmitBC( OP_LOADK, kr, StrLit( lex_.sval ) );
				Lex();
				Expect( ':' );
				Exp v = Expression();
				int vr = ToAnyReg( v );
				Emit( OP_NEWSLOT, r, kr, vr );
			} else {
				Emit( OP_NEWSLOT, r, kr, MemberKeyValue( kr, false ) );
			}
			fs_->freereg = r + 1;
			if ( lex_.tok == ',' )
				Lex();
		}
		Lex();
	}

	// Builds a class in r, which the caller has reserved. The base and class attributes are
	// evaluated first, then OP_CLASS creates the class, then each member is added with its own
	// instruction.
	void ClassBody( int r ) {
		int basereg = kNoReg, attrreg = kNoReg;
		int save = fs_->freereg;
		if ( lex_.tok == TK_EXTENDS ) {
			Lex();
			Exp b = Expression();
			basereg = AllocReg();
			FreeReg( basereg );
			ExpToReg( b, basereg );
			fs_->freereg = basereg + 1;
		}
		if ( lex_.tok == TK_ATTR_OPEN ) {
			Lex();
			attrreg = AllocReg();
			EmitBC( OP_NEWTABLE, attrreg, 0 );
			TableSlots( attrreg, TK_ATTR_CLOSE );
		}
		Expect( '{' );
		Emit( OP_CLASS, r, basereg, attrreg );
		// OP_CLASS has consumed the base and attributes, so their registers are free for the
		// members.
		fs_->freereg = save;
		while ( lex_.tok != '}' ) {
			if ( lex_.tok == TK_EOF )
				Error( "expected '}'" );
			int ar = kNoReg;
			if ( lex_.tok == TK_ATTR_OPEN ) {
				Lex();
				ar = AllocReg();
				EmitBC( OP_NEWTABLE, ar, 0 );
				TableSlots( ar, TK_ATTR_CLOSE );
			}
			bool isstatic = false;
			if ( lex_.tok == TK_STATIC ) {
				isstatic = true;
				Lex();
			}
			int kr = AllocReg();
			int vr = MemberKeyValue( kr, true );
			int flags = isstatic ? 1 : 0;
			if ( ar != kNoReg ) {
				// OP_NEWMEMBER has no operand left for attributes, so they are copied to the
				// register right after the value, and flag 2 announces them. Flag 1 marks a static
				// member.
				int ar2 = AllocReg();
				Emit( OP_MOVE, ar2, ar );
				flags |= 2;
			}
			Emit( OP_NEWMEMBER, r, kr, vr, flags );
			fs_->freereg = save;
			if ( lex_.tok == ';' )
				Lex();
		}
		Lex();
	}

	Exp Postfix() {
		Exp e = Primary();
		for ( ;; ) {
			switch ( lex_.tok ) {
			case '.': {
				Lex();
				Value name = ExpectId();
				// Has to be read before ToAnyReg, which turns e into a plain temporary.
				bool fromBase = e.k == EK_BASE;
				int r = ToAnyReg( e );
				Exp f;
				f.k = EK_FIELDK;
				f.reg = r;
				f.key = Lit( name );
				f.baseobj = fromBase;
				e = f;
				break;
			}
			case '[': {
				if ( lex_.newlineBefore )
					Error( "cannot brake deref/or comma needed after [exp]=exp slot declaration" );
				Lex();
				bool fromBase = e.k == EK_BASE;
				int r = ToAnyReg( e );
				Exp k = Expression();
				Expect( ']' );
				int kr = ToAnyReg( k );
				Exp f;
				f.k = EK_FIELD;
				f.reg = r;
				f.key = kr;
				f.baseobj = fromBase;
				e = f;
				break;
			}
			case '(': {
				Lex();
				e = Call( e );
				break;
			}
			case TK_PLUSPLUS:
			case TK_MINUSMINUS: {
				// On a new line the operator belongs to the next statement, as the prefix of its
				// operand.
				if ( lex_.newlineBefore )
					return e;
				int d = lex_.tok == TK_PLUSPLUS ? 1 : -1;
				Lex();
				return IncDec( e, d, false );
			}
			default:
				return e;
			}
		}
	}

	// Lays out a call in consecutive registers: function, `this`, then the arguments. For `f(1,
	// 2)` with r at 4 these are 4, 5, 6 and 7, and nargs is 3 because `this` is counted.
	Exp Call( Exp fn ) {
		int r;
		// A method call fetches the function and passes its object as `this` in one instruction.
		// Freeing the field first lets the call start in the object's own register. Fields read
		// through `base` take the last branch instead, which passes the current `this`.
		if ( ( fn.k == EK_FIELDK || fn.k == EK_FIELD ) && !fn.baseobj ) {
			FreeExp( fn );
			r = AllocReg();
			AllocReg();
			if ( fn.k == EK_FIELDK )
				Emit( OP_PREPCALLK, r, fn.reg, fn.key );
			else
				Emit( OP_PREPCALL, r, fn.reg, fn.key );
		} else if ( fn.k == EK_VAR && fn.key <= 0xFFFF ) {
			r = AllocReg();
			AllocReg();
			Emit( OP_PREPCALLVAR, r, fn.key, 0 );
		} else {
			r = ToNextReg( fn );
			int t = AllocReg();
			Emit( OP_MOVE, t, 0 );
		}
		int nargs = 1;
		while ( lex_.tok != ')' ) {
			Exp a = Expression();
			// Arguments must be adjacent, so even locals and constants are placed in a new
			// register.
			ToNextReg( a );
			++nargs;
			if ( lex_.tok == ',' ) {
				Lex();
				if ( lex_.tok == ')' )
					Error( "expression expected, found ')'" );
			} else if ( lex_.tok != ')' ) {
				Error( "expected ')' or ','" );
			}
		}
		Lex();
		Emit( OP_CALL, r, nargs );
		// The result replaces the function in r, and the argument registers are given up.
		fs_->freereg = r + 1;
		Exp out;
		out.k = EK_TEMP;
		out.reg = r;
		return out;
	}

	// Compiles a function literal (after `function` or `@`) into register r of the
	// current function; default values are evaluated here, in the enclosing function.
	void CreateFunction( const Value &name, int r, bool lambda ) {
		Expect( '(' );
		FuncState child;
		child.parent = fs_;
		FuncProto *p = new FuncProto( ss_ );
		Value holder( p );
		child.proto = p;
		p->name = name.Str();
		p->name->AddRef();
		p->source = source_.Str();
		p->source->AddRef();
		FuncState *parent = fs_;
		// Parameters are declared in the child, while default values are compiled in the parent,
		// so fs_ switches back and forth within the list.
		fs_ = &child;
		DeclareParam( u"this" );
		p->params.push_back( String::Create( ss_, "this" ) );
		p->params.back()->AddRef();
		int ndef = 0;
		fs_ = parent;
		std::vector<int> defregs;
		while ( lex_.tok != ')' ) {
			if ( lex_.tok == TK_VARPARAMS ) {
				if ( ndef > 0 )
					Error( "function with default parameters cannot have variable number of parameters" );
				Lex();
				p->varargs = true;
				p->params.push_back( String::Create( ss_, "..." ) );
				p->params.back()->AddRef();
				if ( lex_.tok != ')' )
					Error( "expected ')'" );
				break;
			}
			Value pname = ExpectId();
			fs_ = &child;
			DeclareLocal( pname );
			fs_ = parent;
			pname.Str()->AddRef();
			p->params.push_back( pname.Str() );
			if ( lex_.tok == '=' ) {
				Lex();
				Exp d = Expression();
				// Defaults go in consecutive registers after r. For `function(a, b = 1, c = 2)`
				// with r at 3 they are in 4 and 5, with ndefaults 2 and nparams 4, which counts
				// `this`.
				int dr = r + 1 + ndef;
				ExpToReg( d, dr );
				fs_->freereg = dr;
				AllocReg();
				++ndef;
			} else if ( ndef > 0 ) {
				Error( "expected '='" );
			}
			if ( lex_.tok == ',' )
				Lex();
			else if ( lex_.tok != ')' )
				Error( "expected ')' or ','" );
		}
		Lex();
		// Counted before `vargv` is declared, so the variable arguments aren't included.
		p->nparams = uint16_t( child.actives.size() );
		p->ndefaults = uint16_t( ndef );
		fs_ = &child;
		if ( p->varargs )
			DeclareParam( u"vargv" );
		int savedDepth = depth_;
		if ( lambda ) {
			Exp e = Expression();
			int er = ToAnyReg( e );
			Emit( OP_RETURN, er, 1 );
		} else {
			Statement0();
		}
		depth_ = savedDepth;
		FinishFunction( child );
		fs_ = parent;
		parent->proto->funcs.push_back( p );
		p->AddRef();
		// Emitted in the parent after the child is finished, with the defaults still in the
		// registers above r.
		EmitBC( OP_CLOSURE, r, int32_t( parent->proto->funcs.size() - 1 ) );
		fs_->freereg = r + 1;
	}

	// A function body: any statement; its trailing separator belongs to the enclosing one.
	void Statement0() {
		if ( lex_.tok == '{' ) {
			Lex();
			// Unlike a nested block, the outermost one has no scope of its own: its locals stay
			// active until FinishFunction ends their ranges.
			while ( lex_.tok != '}' )
				Statement();
			Expect( '}' );
		} else {
			Statement();
		}
	}

	// Returns reached through a jump or a copy into a temporary return directly: a forward
	// jump to a return becomes that return, and `t = x; return t` returns x (t being no local).
	void ShortenReturns() {
		auto &code = P()->code;
		for ( size_t i = 0; i < code.size(); ++i ) {
			Op op = Op( code[i].op );
			if ( op == OP_JCMP || op == OP_JCMPK || op == OP_INCJCMP || op == OP_INCJCMPK ) {
				++i; // the jump word is data
				continue;
			}
			// The target is i + 1 + bc(), so offset 3 at index 4 means index 8. The jump is
			// overwritten in place, which leaves the positions and offsets of the other
			// instructions valid.
			if ( op == OP_JMP && code[i].bc() > 0 && code[i + 1 + size_t( code[i].bc() )].op == OP_RETURN ) {
				Instr &ret = code[i + 1 + size_t( code[i].bc() )];
				code[i] = ret;
			}
		}
		for ( size_t i = 0; i + 1 < code.size(); ++i ) {
			Instr &mv = code[i];
			const Instr &ret = code[i + 1];
			if ( mv.op != OP_MOVE || ret.op != OP_RETURN || ret.b == 0 || ret.a != mv.a || IsLocalAt( mv.a, uint32_t( i ) ) )
				continue;
			// Saved first, since mv refers to the instruction that is about to be overwritten. The
			// original return stays behind it for jumps that land there.
			uint16_t from = mv.b;
			mv = ret;
			mv.a = from;
		}
	}
	// Locals still active at the end of the function have an open-ended range at this point,
	// because FinishFunction sets their endpc after ShortenReturns.
	bool IsLocalAt( int reg, uint32_t pc ) {
		for ( const LocalInfo &li : P()->locals )
			if ( li.reg == reg && li.startpc <= pc && pc < li.endpc )
				return true;
		return false;
	}

	void FinishFunction( FuncState &fs ) {
		FuncState *save = fs_;
		fs_ = &fs;
		// Added even when the source ends in its own return, so a jump to the end of the body has
		// an instruction to land on.
		Emit( OP_RETURN, 0, 0 );
		ShortenReturns();
		// Set just for functions with a fixed argument list that aren't generators.
		if ( !P()->varargs && !P()->generator )
			P()->plainnargs = P()->nparams;
		for ( auto &lv : fs.actives )
			P()->locals[lv.localinfo].endpc = uint32_t( Pc() );
		if ( P()->stacksize < fs.freereg + 1 )
			P()->stacksize = uint16_t( fs.freereg + 1 );
		fs_ = save;
	}

	SQVM *vm_;
	SharedState *ss_;
	Lexer lex_;
	Value source_;
	// The function that receives emitted code; CreateFunction and FinishFunction save and restore
	// it.
	FuncState *fs_ = nullptr;
	int prevtok_ = 0;
	int depth_ = 0;
	bool lastWasThis_ = false;
};

} // namespace

// Returns true with the closure in out, or false with the message and position in err, line and
// col. Exceptions of types other than CompileError pass through to the caller.
bool Compile( SQVM *v, const SQChar *src, SQInteger len, const SQChar *sourcename, Value &out, std::u16string &err, SQInteger &line,
	SQInteger &col ) {
	try {
		Compiler c( v, src, len, sourcename );
		out = c.CompileMain();
		return true;
	} catch ( CompileError &e ) {
		err = e.msg;
		line = e.line;
		col = e.col;
		return false;
	}
}

} // namespace sq
