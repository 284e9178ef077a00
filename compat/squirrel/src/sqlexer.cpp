/*
 * Turns UTF-16 source into tokens, one for each Lex() call. The constructor fixes where the source
 * ends. Lex() then skips blanks and comments, looks at the current unit and either settles an
 * operator by looking ahead or hands over to the readers for names, numbers and quoted text. The
 * token code is both returned and left in tok, while its text or value goes into sval, ival or
 * fval, which later tokens overwrite, so a caller must take them before lexing on. The source is
 * not copied and must outlive the lexer. Errors leave by throwing CompileError.
 */
#include "sqlexer.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace sq {

namespace {
// One table serves both directions: KeywordMap() looks up a code by spelling, TokenName() a
// spelling by code, so a new keyword needs just one entry here.
struct Kw {
	const char *name;
	int tok;
};
// clang-format off
const Kw kKeywords[] = {
    {"base", TK_BASE}, {"break", TK_BREAK}, {"case", TK_CASE}, {"catch", TK_CATCH},
    {"class", TK_CLASS}, {"clone", TK_CLONE}, {"const", TK_CONST},
    {"constructor", TK_CONSTRUCTOR}, {"continue", TK_CONTINUE}, {"default", TK_DEFAULT},
    {"delete", TK_DELETE}, {"do", TK_DO}, {"else", TK_ELSE}, {"enum", TK_ENUM},
    {"extends", TK_EXTENDS}, {"false", TK_FALSE}, {"for", TK_FOR}, {"foreach", TK_FOREACH},
    {"function", TK_FUNCTION}, {"if", TK_IF}, {"in", TK_IN}, {"instanceof", TK_INSTANCEOF},
    {"local", TK_LOCAL}, {"null", TK_NULL}, {"resume", TK_RESUME}, {"return", TK_RETURN},
    {"static", TK_STATIC}, {"switch", TK_SWITCH}, {"this", TK_THIS}, {"throw", TK_THROW},
    {"true", TK_TRUE}, {"try", TK_TRY}, {"typeof", TK_TYPEOF}, {"while", TK_WHILE},
    {"yield", TK_YIELD}, {"__LINE__", TK_LINE}, {"__FILE__", TK_FILE},
};
// clang-format on

const std::unordered_map<std::u16string, int> &KeywordMap() {
	// Built on the first call and shared by every lexer after that; the language makes the
	// initialization of a local static thread-safe. The keys are widened because they are compared
	// with sval, which holds UTF-16.
	static const std::unordered_map<std::u16string, int> m = [] {
		std::unordered_map<std::u16string, int> r;
		for ( auto &k : kKeywords )
			r[Ascii( k.name )] = k.tok;
		return r;
	}();
	return m;
}

// Only ASCII letters and the underscore count, so an accented letter ends a name instead of
// continuing it.
inline bool IsAlpha( SQChar c ) {
	return ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || c == '_';
}
inline bool IsDigit( SQChar c ) {
	return c >= '0' && c <= '9';
}
inline bool IsHex( SQChar c ) {
	return IsDigit( c ) || ( c >= 'a' && c <= 'f' ) || ( c >= 'A' && c <= 'F' );
}
// The caller must have checked IsHex() first. Setting bit 0x20 lowers the case: 'F' (0x46) becomes
// 'f' (0x66), and 5 + 10 gives 15.
inline int HexVal( SQChar c ) {
	return IsDigit( c ) ? c - '0' : ( c | 0x20 ) - 'a' + 10;
}
} // namespace

// Gives a printable name for literals and keywords. Operators and single characters yield nullptr,
// which callers must handle.
const char *Lexer::TokenName( int tok ) {
	switch ( tok ) {
	case TK_IDENTIFIER:
		return "IDENTIFIER";
	case TK_STRING:
		return "STRING_LITERAL";
	case TK_INTEGER:
		return "INTEGER";
	case TK_FLOAT:
		return "FLOAT";
	default:
		break;
	}
	for ( auto &k : kKeywords )
		if ( k.tok == tok )
			return k.name;
	return nullptr;
}

Lexer::Lexer( const SQChar *src, SQInteger len ) : src_( src ), len_( len ) {
	// a NUL unit ends the source early
	for ( SQInteger i = 0; i < len_; ++i ) {
		if ( src_[i] == 0 ) {
			len_ = i;
			break;
		}
	}
	// A leading byte order mark is not part of the text. linestart_ moves along with pos_, or
	// columns on the first line would come out one too high.
	if ( len_ > 0 && src_[0] == 0xFEFF ) {
		++pos_;
		linestart_ = 1;
	}
}

// The position reported is where reading stopped, not where the token began: an unfinished string
// is reported at the end of the source.
void Lexer::Error( const std::u16string &msg ) const {
	throw CompileError{ msg, line_, Column() };
}
void Lexer::Error( const char *msg ) const {
	Error( Ascii( msg ) );
}

// Each pass of the loop either returns a token or consumes blanks or a comment and starts again.
// At the end of the source pos_ stays put, so further calls keep returning TK_EOF.
int Lexer::Lex() {
	// Must happen before the loop overwrites tokline with the line of the new token.
	prevtokline = tokline;
	newlineBefore = false;
	for ( ;; ) {
		SQChar c = Cur();
		tokline = line_;
		switch ( c ) {
		case 0:
			tok = TK_EOF;
			return tok;
		case '\n':
			// Next() comes first because NewLine() takes the current position as the start of the
			// new line.
			Next();
			NewLine();
			newlineBefore = true;
			continue;
		case ' ':
		case '\t':
		case '\r':
			Next();
			continue;
		case '#':
			// Stops in front of the newline, so that the main loop counts the line and sets
			// newlineBefore.
			while ( Cur() && Cur() != '\n' )
				Next();
			continue;
		case '/':
			if ( Peek() == '*' ) {
				Next();
				Next();
				for ( ;; ) {
					if ( !Cur() )
						Error( "missing \"*/\" in comment" );
					if ( Cur() == '*' && Peek() == '/' ) {
						Next();
						Next();
						break;
					}
					if ( Cur() == '\n' ) {
						Next();
						NewLine();
						newlineBefore = true;
					} else {
						Next();
					}
				}
				continue;
			}
			if ( Peek() == '/' ) {
				while ( Cur() && Cur() != '\n' )
					Next();
				continue;
			}
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_DIVEQ;
			}
			if ( Cur() == '>' ) {
				Next();
				return tok = TK_ATTR_CLOSE;
			}
			return tok = '/';
		case '=':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_EQ;
			}
			return tok = '=';
		case '<':
			// The longest operator wins, so "<=>" is tried before settling for "<=". The '>' case
			// works the same way: ">>>" gives TK_USHR, while ">>=" gives TK_SHR followed by '='.
			Next();
			if ( Cur() == '=' ) {
				Next();
				if ( Cur() == '>' ) {
					Next();
					return tok = TK_3WAYCMP;
				}
				return tok = TK_LE;
			}
			if ( Cur() == '-' ) {
				Next();
				return tok = TK_NEWSLOT;
			}
			if ( Cur() == '<' ) {
				Next();
				return tok = TK_SHL;
			}
			if ( Cur() == '/' ) {
				Next();
				return tok = TK_ATTR_OPEN;
			}
			return tok = '<';
		case '>':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_GE;
			}
			if ( Cur() == '>' ) {
				Next();
				if ( Cur() == '>' ) {
					Next();
					return tok = TK_USHR;
				}
				return tok = TK_SHR;
			}
			return tok = '>';
		case '!':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_NE;
			}
			return tok = '!';
		case '@':
			Next();
			// Only a double quote directly after the '@' opens a verbatim string; otherwise '@' is
			// a token of its own.
			if ( Cur() == '"' )
				return ReadString( '"', true );
			return tok = '@';
		case '"':
		case '\'':
			return ReadString( c, false );
		case '{':
		case '}':
		case '(':
		case ')':
		case '[':
		case ']':
		case ';':
		case ',':
		case '?':
		case '^':
		case '~':
			Next();
			return tok = c;
		case '.':
			// Numbers start with a digit only, so ".5" comes out as '.' followed by the integer 5.
			Next();
			if ( Cur() != '.' )
				return tok = '.';
			Next();
			if ( Cur() != '.' )
				Error( "invalid token '..'" );
			Next();
			return tok = TK_VARPARAMS;
		case '&':
			Next();
			if ( Cur() == '&' ) {
				Next();
				return tok = TK_AND;
			}
			return tok = '&';
		case '|':
			Next();
			if ( Cur() == '|' ) {
				Next();
				return tok = TK_OR;
			}
			return tok = '|';
		case ':':
			Next();
			if ( Cur() == ':' ) {
				Next();
				return tok = TK_DOUBLECOLON;
			}
			return tok = ':';
		case '*':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_MULEQ;
			}
			return tok = '*';
		case '%':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_MODEQ;
			}
			return tok = '%';
		case '-':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_MINUSEQ;
			}
			if ( Cur() == '-' ) {
				Next();
				return tok = TK_MINUSMINUS;
			}
			return tok = '-';
		case '+':
			Next();
			if ( Cur() == '=' ) {
				Next();
				return tok = TK_PLUSEQ;
			}
			if ( Cur() == '+' ) {
				Next();
				return tok = TK_PLUSPLUS;
			}
			return tok = '+';
		default:
			if ( IsDigit( c ) )
				return ReadNumber();
			if ( IsAlpha( c ) )
				return ReadId();
			if ( c < 32 )
				Error( "unexpected character(control)" );
			Next();
			return tok = c; // stray character; the parser reports it
		}
	}
}

// Reads a whole name first and looks it up afterwards, so "format" is not mistaken for "for". The
// lookup is case-sensitive, and sval holds the spelling for keywords too.
int Lexer::ReadId() {
	sval.clear();
	while ( IsAlpha( Cur() ) || IsDigit( Cur() ) ) {
		sval.push_back( Cur() );
		Next();
	}
	auto &m = KeywordMap();
	auto it = m.find( sval );
	return tok = ( it != m.end() ? it->second : TK_IDENTIFIER );
}

// Handles hexadecimal, octal and decimal forms. A sign is never part of the number: "-5" arrives
// as '-' and then 5.
int Lexer::ReadNumber() {
	SQChar first = Cur();
	if ( first == '0' && ( Peek() == 'x' || Peek() == 'X' ) ) {
		Next();
		Next();
		uint64_t v = 0;
		int n = 0;
		while ( IsHex( Cur() ) ) {
			v = ( v << 4 ) | uint64_t( HexVal( Cur() ) );
			++n;
			Next();
		}
		if ( n == 0 )
			Error( "hexadecimal number expected" );
		// Sixteen digits fill the 64 bits of v; with more, the shift has already pushed the first
		// ones out. Sixteen F digits are accepted and become -1.
		if ( n > 16 )
			Error( "too many digits for an Hex number" );
		ival = SQInteger( v );
		return tok = TK_INTEGER;
	}
	// A zero followed by another digit means octal: 017 gives 1 * 8 + 7 = 15, and 09 is an error.
	// A lone 0 and 0.5 fall through to the decimal branch.
	if ( first == '0' && IsDigit( Peek() ) ) {
		Next();
		uint64_t v = 0;
		while ( IsDigit( Cur() ) ) {
			if ( Cur() >= '8' )
				Error( "invalid octal number" );
			v = v * 8 + uint64_t( Cur() - '0' );
			Next();
		}
		ival = SQInteger( v );
		return tok = TK_INTEGER;
	}
	std::string text;
	bool isfloat = false;
	while ( IsDigit( Cur() ) ) {
		text.push_back( char( Cur() ) );
		Next();
	}
	// The dot is taken even when no digit follows, so "1." is a float.
	if ( Cur() == '.' ) {
		isfloat = true;
		text.push_back( '.' );
		Next();
		while ( IsDigit( Cur() ) ) {
			text.push_back( char( Cur() ) );
			Next();
		}
	}
	if ( Cur() == 'e' || Cur() == 'E' ) {
		isfloat = true;
		text.push_back( 'e' );
		Next();
		if ( Cur() == '+' || Cur() == '-' ) {
			text.push_back( char( Cur() ) );
			Next();
		}
		if ( !IsDigit( Cur() ) )
			Error( "exponent expected" );
		while ( IsDigit( Cur() ) ) {
			text.push_back( char( Cur() ) );
			Next();
		}
	}
	if ( isfloat ) {
		fval = SQFloat( std::strtod( text.c_str(), nullptr ) );
		return tok = TK_FLOAT;
	}
	uint64_t v = 0;
	for ( char ch : text )
		v = v * 10 + uint64_t( ch - '0' );
	ival = SQInteger( v );
	return tok = TK_INTEGER;
}

// Expects the current unit to be the opening quote. In verbatim mode backslashes are ordinary text
// and newlines are allowed; otherwise a raw newline is an error.
int Lexer::ReadString( SQChar delim, bool verbatim ) {
	Next(); // opening quote
	sval.clear();
	for ( ;; ) {
		SQChar c = Cur();
		if ( c == 0 )
			Error( "unfinished string" );
		if ( c == delim ) {
			// Within a verbatim string a doubled quote stands for one quote: @"a""b" yields a"b.
			if ( verbatim && Peek() == delim ) {
				sval.push_back( delim );
				Next();
				Next();
				continue;
			}
			Next();
			break;
		}
		if ( c == '\n' ) {
			if ( !verbatim )
				Error( "newline in a constant" );
			sval.push_back( c );
			Next();
			NewLine();
			continue;
		}
		if ( c == '\\' && !verbatim ) {
			Next();
			SQChar e = Cur();
			switch ( e ) {
			case 't':
				sval.push_back( '\t' );
				Next();
				break;
			case 'a':
				sval.push_back( '\a' );
				Next();
				break;
			case 'b':
				sval.push_back( '\b' );
				Next();
				break;
			case 'n':
				sval.push_back( '\n' );
				Next();
				break;
			case 'r':
				sval.push_back( '\r' );
				Next();
				break;
			case 'v':
				sval.push_back( '\v' );
				Next();
				break;
			case 'f':
				sval.push_back( '\f' );
				Next();
				break;
			case '0':
				sval.push_back( 0 );
				Next();
				break;
			case '\\':
				sval.push_back( '\\' );
				Next();
				break;
			case '"':
				sval.push_back( '"' );
				Next();
				break;
			case '\'':
				sval.push_back( '\'' );
				Next();
				break;
			case 'x':
			case 'u':
			case 'U': {
				Next();
				// Digits are taken greedily up to the maximum: "\x41" is 'A', but "\x41BC" is the
				// single unit 0x41BC.
				int maxd = e == 'U' ? 8 : 4;
				uint32_t v = 0;
				int n = 0;
				while ( n < maxd && IsHex( Cur() ) ) {
					v = ( v << 4 ) | uint32_t( HexVal( Cur() ) );
					++n;
					Next();
				}
				if ( n == 0 )
					Error( "hexadecimal number expected" );
				if ( e == 'x' ) {
					sval.push_back( SQChar( v ) );
				} else if ( v >= 0x10000 && v <= 0x10FFFF ) {
					// Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 leaves
					// 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
					v -= 0x10000;
					sval.push_back( SQChar( 0xD800 + ( v >> 10 ) ) );
					sval.push_back( SQChar( 0xDC00 + ( v & 0x3FF ) ) );
				} else {
					// Values past 0x10FFFF have no UTF-16 form and turn into the replacement
					// character U+FFFD.
					sval.push_back( SQChar( v > 0xFFFF ? 0xFFFD : v ) );
				}
				break;
			}
			default:
				Error( "unrecognised escaper char" );
			}
			continue;
		}
		sval.push_back( c );
		Next();
	}
	// A single-quoted constant is an integer: 'A' gives 65. The size is counted in UTF-16 units,
	// so a character that needs a surrogate pair is rejected as too long.
	if ( delim == '\'' ) {
		if ( sval.empty() )
			Error( "empty constant" );
		if ( sval.size() > 1 )
			Error( "constant too long" );
		ival = SQInteger( sval[0] );
		return tok = TK_INTEGER;
	}
	return tok = TK_STRING;
}

} // namespace sq
