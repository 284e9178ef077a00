/*
 * Compiles a pattern into a tree of nodes and matches UTF-16 text against it by backtracking. The
 * parser is recursive: alternatives hold sequences, sequences hold nodes, and a group node holds
 * alternatives again. The matcher walks that tree in continuation-passing style, where each step
 * gets a callback for the rest of the pattern and succeeds only if that callback does. Compile
 * must succeed before Match or Search can find anything, and both report a separate result when
 * the depth or step bound stops them.
 */
#include "sqstdrex.h"

#include <cstdint>
#include <utility>

namespace sqstd {

namespace {

enum class Kind {
	Char,
	Any,
	Class,
	Bol,
	Eol,
	WordBoundary,
	NotWordBoundary,
	Group,
	Balanced
};

// clang-format off
struct ClassItem {
    bool builtin;      // true: `lo` is a class letter such as 'd' or 'W'
    // Both ends are inclusive; a single character is stored with lo equal to hi.
    char16_t lo, hi;
};
// clang-format on

// A script can hand the matcher any pattern and text: both the C stack used by the
// backtracking and the total work are bounded, and hitting a bound is reported, not a crash.
constexpr size_t kMaxDepth = 3000;
// Spent across the whole life of one Matcher, so a Search shares it among all its start positions.
constexpr uint64_t kMaxSteps = 10000000;
constexpr int kMaxCount = 0xFFFF;
// clang-format off
constexpr size_t kMaxNesting = 200;     // groups inside groups
// clang-format on
constexpr int kMaxStackedQuantifiers = 8; // as in a**

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. These
// tests know ASCII only.
bool IsSpace( char16_t c ) {
	return c == ' ' || ( c >= '\t' && c <= '\r' );
}
bool IsDigit( char16_t c ) {
	return c >= '0' && c <= '9';
}
bool IsLower( char16_t c ) {
	return c >= 'a' && c <= 'z';
}
bool IsUpper( char16_t c ) {
	return c >= 'A' && c <= 'Z';
}
bool IsAlpha( char16_t c ) {
	return IsLower( c ) || IsUpper( c );
}
bool IsHex( char16_t c ) {
	return IsDigit( c ) || ( c >= 'a' && c <= 'f' ) || ( c >= 'A' && c <= 'F' );
}
bool IsCntrl( char16_t c ) {
	return c < 32 || c == 127;
}
bool IsPunct( char16_t c ) {
	return c > 32 && c < 127 && !IsAlpha( c ) && !IsDigit( c );
}

// Must list the same letters as MatchClassLetter. The lower and upper case tests have no negated
// form, so \L and \U stand for the plain letters.
bool IsClassLetter( char16_t c ) {
	switch ( c ) {
	case 'a':
	case 'A':
	case 'w':
	case 'W':
	case 's':
	case 'S':
	case 'd':
	case 'D':
	case 'x':
	case 'X':
	case 'c':
	case 'C':
	case 'p':
	case 'P':
	case 'l':
	case 'u':
		return true;
	default:
		return false;
	}
}

bool MatchClassLetter( char16_t letter, char16_t c ) {
	switch ( letter ) {
	case 'a':
		return IsAlpha( c );
	case 'A':
		return !IsAlpha( c );
	case 'w':
		return IsAlpha( c ) || IsDigit( c ) || c == '_';
	case 'W':
		return !( IsAlpha( c ) || IsDigit( c ) || c == '_' );
	case 's':
		return IsSpace( c );
	case 'S':
		return !IsSpace( c );
	case 'd':
		return IsDigit( c );
	case 'D':
		return !IsDigit( c );
	case 'x':
		return IsHex( c );
	case 'X':
		return !IsHex( c );
	case 'c':
		return IsCntrl( c );
	case 'C':
		return !IsCntrl( c );
	case 'p':
		return IsPunct( c );
	case 'P':
		return !IsPunct( c );
	case 'l':
		return IsLower( c );
	case 'u':
		return IsUpper( c );
	default:
		return false;
	}
}

// Control-character escapes shared by patterns and classes; 0 when `c` is not one.
char16_t ControlEscape( char16_t c ) {
	switch ( c ) {
	case 't':
		return '\t';
	case 'n':
		return '\n';
	case 'r':
		return '\r';
	case 'f':
		return '\f';
	case 'v':
		return '\v';
	default:
		return 0;
	}
}

// Continuation passed down the matcher without allocating.
struct Cont {
	// Holds a bare pointer to the callable and owns nothing, so the callable must outlive each
	// call made through it.
	bool ( *fn )( const void *, size_t );
	const void *obj;
	bool operator()( size_t p ) const { return fn( obj, p ); }
};

template <class L>
Cont MakeCont( const L &l ) {
	// A lambda without captures converts to a plain function pointer; the real state travels as
	// `obj`. Callers pass a named local that stays on the stack during the nested match.
	return Cont{ []( const void *o, size_t p ) { return ( *static_cast<const L *>( o ) )( p ); }, &l };
}

} // namespace

// clang-format off
struct Rex::Node {
    Kind kind = Kind::Char;
    char16_t ch = 0;              // Char; `open` of Balanced
    char16_t close = 0;           // Balanced
    bool negated = false;         // Class
    std::vector<ClassItem> items; // Class
    std::unique_ptr<Alt> alt;     // Group
    int capture = -1;             // Group: capture index, -1 when not capturing
    // The pair 1, 1 also means that no quantifier has been applied yet, which ParseQuantifiers
    // relies on.
    int min = 1, max = 1;         // repetition; max < 0 is unbounded
};
// clang-format on

struct Rex::Alt {
	std::vector<std::vector<Node>> branches;
};

namespace {

using Node = Rex::Node;
using Alt = Rex::Alt;

// Recursive descent over the pattern. A method that returns false or null has set `error`, and the
// parse is then abandoned without restoring any state.
class Parser {
public:
	Parser( const char16_t *p, size_t n ) : p_( p ), end_( p + n ) {}

	const char16_t *error = nullptr;
	int groups = 0;

	// Stops at the end or at a ')' that it leaves for the caller. There is at least one branch,
	// and a branch may be empty: "a|" matches "a" or nothing.
	std::unique_ptr<Alt> ParseAlt() {
		auto alt = std::make_unique<Alt>();
		for ( ;; ) {
			alt->branches.emplace_back();
			if ( !ParseSeq( alt->branches.back() ) )
				return nullptr;
			if ( p_ < end_ && *p_ == '|' ) {
				++p_;
				continue;
			}
			return alt;
		}
	}

	bool AtEnd() const { return p_ >= end_; }
	char16_t Peek() const { return *p_; }

private:
	const char16_t *p_;
	const char16_t *end_;
	size_t nesting_ = 0;

	bool Fail( const char16_t *msg ) {
		// The first message wins, so callers unwinding after a failure cannot replace the original
		// cause.
		if ( !error )
			error = msg;
		return false;
	}

	bool ParseSeq( std::vector<Node> &seq ) {
		while ( p_ < end_ && *p_ != '|' && *p_ != ')' ) {
			Node nd;
			char16_t c = *p_++;
			switch ( c ) {
			case '^':
				// An anchor only at the start of a branch; in "a^b" it is an ordinary character.
				// The dollar sign below is an anchor anywhere.
				if ( seq.empty() )
					nd.kind = Kind::Bol;
				else
					nd.ch = c;
				break;
			case '$':
				nd.kind = Kind::Eol;
				break;
			case '.':
				nd.kind = Kind::Any;
				break;
			case '(': {
				// Bounds the recursion through ParseAlt and ParseSeq. The count goes down only
				// after a complete group, since a failure ends the parse anyway.
				if ( ++nesting_ > kMaxNesting )
					return Fail( u"expression too complex" );
				nd.kind = Kind::Group;
				// The number is taken before the contents are parsed, so captures count by opening
				// parenthesis: in "(a(b))" the outer group is 1 and the inner one 2.
				if ( end_ - p_ >= 2 && p_[0] == '?' && p_[1] == ':' )
					p_ += 2;
				else
					nd.capture = ++groups;
				nd.alt = ParseAlt();
				if ( !nd.alt )
					return false;
				if ( p_ >= end_ || *p_ != ')' )
					return Fail( u"expected paren" );
				++p_;
				--nesting_;
				break;
			}
			case '[':
				if ( !ParseClass( nd ) )
					return false;
				break;
			case '\\':
				if ( !ParseEscape( nd ) )
					return false;
				break;
			// Quantifiers after an atom are consumed by ParseQuantifiers, so one seen here has
			// nothing to repeat.
			case '*':
			case '+':
			case '?':
			case '{':
				return Fail( u"unexpected character" );
			default:
				nd.ch = c;
				break;
			}
			if ( !ParseQuantifiers( nd ) )
				return false;
			seq.push_back( std::move( nd ) );
		}
		return true;
	}

	bool ParseEscape( Node &nd ) {
		if ( p_ >= end_ )
			return Fail( u"letter expected" );
		char16_t c = *p_++;
		if ( char16_t ctl = ControlEscape( c ) ) {
			nd.ch = ctl;
		} else if ( IsClassLetter( c ) ) {
			nd.kind = Kind::Class;
			nd.items.push_back( { true, c, c } );
		} else if ( c == 'b' || c == 'B' ) {
			// Word boundaries are handled only here; inside brackets ParseClassAtom takes \b as
			// the letter b.
			nd.kind = c == 'b' ? Kind::WordBoundary : Kind::NotWordBoundary;
		} else if ( c == 'm' ) {
			// The two characters after \m are the delimiters, taken literally: \m() matches a
			// balanced run of parentheses.
			if ( end_ - p_ < 2 )
				return Fail( u"letter expected" );
			nd.kind = Kind::Balanced;
			nd.ch = p_[0];
			nd.close = p_[1];
			p_ += 2;
		} else {
			nd.ch = c;
		}
		return true;
	}

	// One class member: a character (`*builtin` false) or a class letter (true).
	bool ParseClassAtom( char16_t *out, bool *builtin ) {
		*builtin = false;
		char16_t c = *p_++;
		if ( c != '\\' ) {
			*out = c;
			return true;
		}
		if ( p_ >= end_ )
			return Fail( u"unfinished range" );
		c = *p_++;
		if ( char16_t ctl = ControlEscape( c ) ) {
			*out = ctl;
		} else {
			*out = c;
			*builtin = IsClassLetter( c );
		}
		return true;
	}

	bool ParseClass( Node &nd ) {
		nd.kind = Kind::Class;
		if ( p_ < end_ && *p_ == '^' ) {
			nd.negated = true;
			++p_;
		}
		// Both "[]" and "[^]" are refused, so a literal ']' in a class has to be escaped.
		if ( p_ < end_ && *p_ == ']' )
			return Fail( u"empty class" );
		while ( p_ < end_ && *p_ != ']' ) {
			char16_t lo;
			bool builtin;
			if ( !ParseClassAtom( &lo, &builtin ) )
				return false;
			// A dash makes a range only when a member follows it. "[a-z]" gives one item from a to
			// z, while "[a-]" gives two, a and the dash.
			if ( end_ - p_ >= 2 && p_[0] == '-' && p_[1] != ']' ) {
				++p_;
				char16_t hi;
				bool hiBuiltin;
				if ( !ParseClassAtom( &hi, &hiBuiltin ) )
					return false;
				if ( builtin || hiBuiltin )
					return Fail( u"cannot use character classes in ranges" );
				if ( lo > hi )
					return Fail( u"invalid range" );
				nd.items.push_back( { false, lo, hi } );
			} else {
				nd.items.push_back( { builtin, lo, lo } );
			}
		}
		if ( p_ >= end_ )
			return Fail( u"unfinished range" );
		++p_;
		return true;
	}

	bool ParseNumber( int *out ) {
		if ( p_ >= end_ || !IsDigit( *p_ ) )
			return Fail( u"number expected" );
		int v = 0;
		while ( p_ < end_ && IsDigit( *p_ ) ) {
			v = v * 10 + ( *p_++ - '0' );
			// Checking after each digit keeps v from overflowing: it never exceeds 65535 * 10 + 9
			// before the test.
			if ( v > kMaxCount )
				return Fail( u"number expected" );
		}
		*out = v;
		return true;
	}

	bool ParseQuantifiers( Node &nd ) {
		// Each turn reads one quantifier: {3} gives 3, 3, {2,} gives 2 with no upper bound, and
		// {2,5} gives 2, 5. There are no lazy forms, so in "a*?" the question mark makes the whole
		// of a* optional.
		for ( int stacked = 0; p_ < end_; ++stacked ) {
			int mn, mx;
			char16_t c = *p_;
			if ( c == '*' ) {
				mn = 0;
				mx = -1;
				++p_;
			} else if ( c == '+' ) {
				mn = 1;
				mx = -1;
				++p_;
			} else if ( c == '?' ) {
				mn = 0;
				mx = 1;
				++p_;
			} else if ( c == '{' ) {
				++p_;
				if ( !ParseNumber( &mn ) )
					return false;
				mx = mn;
				if ( p_ < end_ && *p_ == ',' ) {
					++p_;
					mx = -1;
					if ( p_ < end_ && IsDigit( *p_ ) && !ParseNumber( &mx ) )
						return false;
				}
				if ( p_ >= end_ || *p_ != '}' )
					return Fail( u", or } expected" );
				++p_;
				if ( mx >= 0 && mx < mn )
					return Fail( u"invalid range" );
			} else {
				return true;
			}
			if ( stacked == kMaxStackedQuantifiers )
				return Fail( u"expression too complex" );
			// For "a{2}{3}" the a{2} node moves into a new group that repeats three times, six
			// characters in all. Overwriting the counts would lose the first quantifier.
			if ( nd.min != 1 || nd.max != 1 ) {
				// A quantifier on a quantified atom repeats the whole repetition.
				Node inner = std::move( nd );
				// Moving leaves plain fields such as `capture` and `negated` unchanged, so the
				// wrapper needs a fresh node or it would capture as well.
				nd = Node();
				nd.kind = Kind::Group;
				nd.alt = std::make_unique<Alt>();
				nd.alt->branches.emplace_back();
				nd.alt->branches.back().push_back( std::move( inner ) );
			}
			nd.min = mn;
			nd.max = mx;
		}
		return true;
	}
};

// These kinds consume exactly one UTF-16 unit, which lets Seq repeat them in a loop without
// recursion. A surrogate pair counts as two units.
bool IsSingleUnit( const Node &nd ) {
	return nd.kind == Kind::Char || nd.kind == Kind::Any || nd.kind == Kind::Class;
}

bool IsZeroWidth( const Node &nd ) {
	return nd.kind == Kind::Bol || nd.kind == Kind::Eol || nd.kind == Kind::WordBoundary || nd.kind == Kind::NotWordBoundary;
}

class Matcher {
public:
	// One slot more than there are groups, because slot 0 is for the whole match.
	Matcher( const char16_t *s, size_t n, int groups ) : caps( groups + 1 ), s_( s ), n_( n ) {}

	std::vector<RexSpan> caps;
	// Once set it stays set. A false result then means "gave up", not "no match", so loops that
	// try further choices must check it.
	bool aborted = false;

	// Clears the captures only; the step count and `aborted` carry over to the next start
	// position.
	void Reset() {
		for ( auto &c : caps )
			c = { -1, -1 };
	}

	// Takes the first branch that lets the rest succeed, not the longest: a Search for "a|ab" in
	// "ab" finds "a", while Match goes on to "ab" because its continuation demands the end of the
	// text.
	bool Alternatives( const Alt &a, size_t pos, Cont k ) {
		for ( const auto &br : a.branches ) {
			if ( Seq( br, 0, pos, k ) )
				return true;
			if ( aborted )
				return false;
		}
		return false;
	}

private:
	const char16_t *s_;
	size_t n_;
	size_t depth_ = 0;
	uint64_t steps_ = 0;

	// Restores the depth on every return path, of which Seq and Repeat have many.
	struct DepthGuard {
		size_t &d;
		explicit DepthGuard( size_t &dd ) : d( dd ) { ++d; }
		~DepthGuard() { --d; }
	};

	bool Enter() {
		if ( aborted || ++steps_ > kMaxSteps || depth_ >= kMaxDepth ) {
			aborted = true;
			return false;
		}
		return true;
	}

	bool Single( const Node &nd, size_t pos ) const {
		char16_t c = s_[pos];
		switch ( nd.kind ) {
		case Kind::Char:
			return c == nd.ch;
		case Kind::Any:
			return true;
		case Kind::Class: {
			bool in = false;
			for ( const auto &it : nd.items ) {
				if ( it.builtin ? MatchClassLetter( it.lo, c ) : ( c >= it.lo && c <= it.hi ) ) {
					in = true;
					break;
				}
			}
			// For [^0-9] and the character 5, `in` and `negated` are both true, so the result is
			// false.
			return in != nd.negated;
		}
		default:
			return false;
		}
	}

	bool ZeroWidth( const Node &nd, size_t pos ) const {
		switch ( nd.kind ) {
		case Kind::Bol:
			return pos == 0;
		case Kind::Eol:
			return pos == n_;
		case Kind::WordBoundary:
		case Kind::NotWordBoundary: {
			// A word here is a run of anything but white space, so "foo,bar" has no boundary at
			// the comma. Outside the text counts as space.
			bool prev = pos > 0 && !IsSpace( s_[pos - 1] );
			bool cur = pos < n_ && !IsSpace( s_[pos] );
			return ( prev != cur ) == ( nd.kind == Kind::WordBoundary );
		}
		default:
			return false;
		}
	}

	// Matches the nodes from `i` on and then calls `k` with the position reached. Plain single
	// units advance in the loop, so a long literal costs no stack.
	bool Seq( const std::vector<Node> &q, size_t i, size_t pos, Cont k ) {
		if ( !Enter() )
			return false;
		DepthGuard g( depth_ );
		for ( ; i < q.size(); ++i ) {
			const Node &nd = q[i];
			if ( IsSingleUnit( nd ) ) {
				if ( nd.min == 1 && nd.max == 1 ) {
					if ( pos < n_ && Single( nd, pos ) ) {
						++pos;
						continue;
					}
					return false;
				}
				size_t limit = n_ - pos;
				if ( nd.max >= 0 && size_t( nd.max ) < limit )
					limit = size_t( nd.max );
				size_t c = 0;
				while ( c < limit && Single( nd, pos + c ) )
					++c;
				if ( c < size_t( nd.min ) )
					return false;
				// Greedy: tries the longest run first, then gives back one unit at a time. For
				// "a*ab" on "aaab" c is 3; taking 3 fails, taking 2 leaves "ab" and succeeds.
				// Starting at c + 1 with the decrement in the test lets the unsigned count reach
				// 0.
				for ( size_t take = c + 1; take-- > size_t( nd.min ); ) {
					if ( Seq( q, i + 1, pos + take, k ) )
						return true;
					if ( aborted )
						return false;
				}
				return false;
			}
			if ( IsZeroWidth( nd ) ) {
				// Repeating a test that does not move changes nothing, so one check stands for any
				// count, and a minimum of 0 makes it optional.
				if ( nd.min == 0 || ZeroWidth( nd, pos ) )
					continue;
				return false;
			}
			// Comes back to this sequence after the repeated node. It refers to locals of this
			// frame, which stays alive until Repeat returns.
			auto next = [&]( size_t p ) { return Seq( q, i + 1, p, k ); };
			return Repeat( nd, 0, pos, MakeCont( next ) );
		}
		return k( pos );
	}

	// `count` is the number of iterations already done. Another one is tried first, and `k` runs
	// only if that leads nowhere and the minimum is met.
	bool Repeat( const Node &nd, int count, size_t pos, Cont k ) {
		if ( !Enter() )
			return false;
		DepthGuard g( depth_ );
		if ( nd.max < 0 || count < nd.max ) {
			auto more = [&]( size_t p ) {
				// Without this "(a*)*" would iterate on the same spot until the depth bound. Empty
				// iterations still count while the minimum is not reached, so "(a*){3}" matches
				// empty text.
				if ( p == pos && count >= nd.min )
					return false; // an empty iteration cannot make progress
				return Repeat( nd, count + 1, p, k );
			};
			if ( Once( nd, pos, MakeCont( more ) ) )
				return true;
			if ( aborted )
				return false;
		}
		return count >= nd.min && k( pos );
	}

	bool Once( const Node &nd, size_t pos, Cont k ) {
		if ( nd.kind == Kind::Balanced ) {
			if ( pos >= n_ || s_[pos] != nd.ch )
				return false;
			size_t open = 1;
			for ( size_t j = pos + 1; j < n_; ++j ) {
				// The closing test comes first, so equal delimiters also work. On "(a(b)c)d" the
				// count goes 1, 2, 1, 0, and matching continues at index 7.
				if ( s_[j] == nd.close ) {
					if ( --open == 0 )
						return k( j + 1 );
				} else if ( s_[j] == nd.ch ) {
					++open;
				}
			}
			return false;
		}
		if ( nd.capture < 0 )
			return Alternatives( *nd.alt, pos, k );
		auto close = [&]( size_t p ) {
			RexSpan old = caps[nd.capture];
			// Set before the rest runs and put back if the rest fails, so a discarded attempt
			// leaves no stale span. A repeated group keeps its last iteration: "(a|b)*" on "ab"
			// captures only "b".
			caps[nd.capture] = { std::ptrdiff_t( pos ), std::ptrdiff_t( p ) };
			if ( k( p ) )
				return true;
			caps[nd.capture] = old;
			return false;
		};
		return Alternatives( *nd.alt, pos, MakeCont( close ) );
	}
};

} // namespace

// Defined here because destroying the unique_ptr needs the complete Alt, which the header only
// declares.
Rex::Rex() = default;
Rex::~Rex() = default;

bool Rex::Compile( const char16_t *pattern, size_t length, const char16_t **error ) {
	Parser p( pattern, length );
	std::unique_ptr<Alt> alt = p.ParseAlt();
	if ( alt && !p.AtEnd() ) // only a stray ')' stops the top level early
		p.error = u"unexpected character";
	if ( !alt || p.error ) {
		*error = p.error ? p.error : u"unexpected character";
		return false;
	}
	// The members change only on success; after a failed call an earlier pattern remains in use.
	root_ = std::move( alt );
	groups_ = p.groups;
	return true;
}

int Rex::SubexpCount() const {
	return groups_ + 1;
}

Rex::Result Rex::Match( const char16_t *text, size_t length, std::vector<RexSpan> *captures ) {
	if ( !root_ )
		return Result::NoMatch;
	Matcher m( text, length, groups_ );
	m.Reset();
	// Refusing other end positions sends the matcher back for further choices until the whole text
	// is covered.
	auto whole = [&]( size_t p ) { return p == length; };
	bool ok = m.Alternatives( *root_, 0, MakeCont( whole ) );
	if ( m.aborted )
		return Result::TooComplex;
	if ( !ok )
		return Result::NoMatch;
	m.caps[0] = { 0, std::ptrdiff_t( length ) };
	if ( captures )
		*captures = std::move( m.caps );
	return Result::Match;
}

Rex::Result Rex::Search( const char16_t *text, size_t length, size_t start, std::vector<RexSpan> *captures ) {
	if ( !root_ )
		return Result::NoMatch;
	Matcher m( text, length, groups_ );
	// Start positions stop before the end, so empty text or a `start` at its length gives NoMatch
	// even for a pattern that accepts nothing.
	for ( size_t b = start; b < length; ++b ) {
		m.Reset();
		size_t end = b;
		// Accepts wherever the pattern ends first, and records that position for slot 0.
		auto any = [&]( size_t p ) {
			end = p;
			return true;
		};
		if ( m.Alternatives( *root_, b, MakeCont( any ) ) ) {
			m.caps[0] = { std::ptrdiff_t( b ), std::ptrdiff_t( end ) };
			if ( captures )
				*captures = std::move( m.caps );
			return Result::Match;
		}
		if ( m.aborted )
			return Result::TooComplex;
	}
	return Result::NoMatch;
}

} // namespace sqstd
