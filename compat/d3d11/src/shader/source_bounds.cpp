// The shape of a source text, measured before the HLSL compiler sees it. The compiler's parser
// and its passes recurse once per level of an expression or block, so a text a few tens of
// kilobytes long overflows the stack of the thread that compiles it; its preprocessor expands
// macros without a limit, so a text of a kilobyte grows to gigabytes. A text past these bounds
// is refused with an error message; the bounds are far above what a shader written by hand or
// by the variant generator comes near.
//
// The measure is one pass over the tokens the text expands to, macros expanded as the compiler's
// preprocessor would (object-like and function-like, every conditional branch taken, which can
// only make the measure larger), stopped as soon as a bound is passed: its cost is linear in
// the text and never above the expansion bound.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shader/compiler.h"

namespace d3dgl {
namespace {

struct Token {
	std::string_view text;
	uint32_t line = 0;
	uint32_t column = 0;
	bool identifier = false;
	bool number = false;
};

struct Macro {
	bool functionLike = false;
	std::vector<std::string_view> params;
	std::vector<Token> body;
};

bool IsIdentStart( char c ) {
	return std::isalpha( static_cast<unsigned char>( c ) ) || c == '_';
}

bool IsIdentChar( char c ) {
	return std::isalnum( static_cast<unsigned char>( c ) ) || c == '_';
}

// Splits a text into tokens. Operators of two or three characters stay one token, which the
// unary test needs.
class Lexer {
public:
	explicit Lexer( std::string_view text ) : text_( text ) {}

	// The next token; false at the end. `lineStart` is set for the first token of a line.
	bool Next( Token &t, bool &lineStart ) {
		lineStart = false;
		for ( ;; ) {
			if ( pos_ >= text_.size() )
				return false;
			const char c = text_[pos_];
			if ( c == '\n' ) {
				NewLine();
				continue;
			}
			if ( c == '\\' && pos_ + 1 < text_.size() && ( text_[pos_ + 1] == '\n' || text_[pos_ + 1] == '\r' ) ) {
				// a continued line goes on as the same line of tokens
				pos_ += text_[pos_ + 1] == '\r' && pos_ + 2 < text_.size() && text_[pos_ + 2] == '\n' ? 3 : 2;
				++line_;
				lineBegin_ = pos_;
				continue;
			}
			if ( std::isspace( static_cast<unsigned char>( c ) ) ) {
				++pos_;
				continue;
			}
			if ( c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/' ) {
				while ( pos_ < text_.size() && text_[pos_] != '\n' )
					++pos_;
				continue;
			}
			if ( c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*' ) {
				pos_ += 2;
				while ( pos_ < text_.size() && !( text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/' ) ) {
					if ( text_[pos_] == '\n' ) {
						++line_;
						lineBegin_ = pos_ + 1;
					}
					++pos_;
				}
				pos_ = pos_ < text_.size() ? pos_ + 2 : pos_;
				continue;
			}
			break;
		}
		lineStart = atLineStart_;
		atLineStart_ = false;
		const size_t begin = pos_;
		t = Token{};
		t.line = line_;
		t.column = uint32_t( begin - lineBegin_ + 1 );
		const char c = text_[pos_];
		if ( IsIdentStart( c ) ) {
			while ( pos_ < text_.size() && IsIdentChar( text_[pos_] ) )
				++pos_;
			t.identifier = true;
		} else if ( std::isdigit( static_cast<unsigned char>( c ) ) ||
					( c == '.' && pos_ + 1 < text_.size() && std::isdigit( static_cast<unsigned char>( text_[pos_ + 1] ) ) ) ) {
			while ( pos_ < text_.size() &&
					( IsIdentChar( text_[pos_] ) || text_[pos_] == '.' ||
						( ( text_[pos_] == '+' || text_[pos_] == '-' ) && ( text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E' ) ) ) )
				++pos_;
			t.number = true;
		} else if ( c == '"' ) {
			++pos_;
			while ( pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n' )
				pos_ += text_[pos_] == '\\' ? 2 : 1;
			pos_ = pos_ < text_.size() && text_[pos_] == '"' ? pos_ + 1 : pos_;
		} else {
			static const char *const kLong[] = { "<<=", ">>=", "++", "--", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>",
				"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::", "##", "->" };
			size_t length = 1;
			for ( const char *op : kLong ) {
				if ( text_.compare( pos_, std::char_traits<char>::length( op ), op ) == 0 ) {
					length = std::char_traits<char>::length( op );
					break;
				}
			}
			pos_ += std::min( length, text_.size() - pos_ );
		}
		t.text = text_.substr( begin, pos_ - begin );
		return true;
	}

	// Whether the next token lies on a later line than the one last read (ends a directive).
	bool AtNewLine() {
		size_t p = pos_;
		while ( p < text_.size() ) {
			const char c = text_[p];
			if ( c == '\n' )
				return true;
			if ( c == '\\' && p + 1 < text_.size() && ( text_[p + 1] == '\n' || text_[p + 1] == '\r' ) ) {
				p += 2;
				continue;
			}
			if ( c == '/' && p + 1 < text_.size() && text_[p + 1] == '/' )
				return true;
			if ( c == '/' && p + 1 < text_.size() && text_[p + 1] == '*' ) {
				// a comment that runs into the next line ends the directive there
				size_t end = text_.find( "*/", p + 2 );
				if ( text_.substr( p, end == std::string_view::npos ? std::string_view::npos : end - p ).find( '\n' ) !=
					 std::string_view::npos )
					return true;
				p = end == std::string_view::npos ? text_.size() : end + 2;
				continue;
			}
			if ( !std::isspace( static_cast<unsigned char>( c ) ) )
				return false;
			++p;
		}
		return true;
	}

private:
	void NewLine() {
		++pos_;
		++line_;
		lineBegin_ = pos_;
		atLineStart_ = true;
	}

	std::string_view text_;
	size_t pos_ = 0;
	size_t lineBegin_ = 0;
	uint32_t line_ = 1;
	bool atLineStart_ = true;
};

// The text's own tokens, read as they are needed: its preprocessor lines define and undefine
// macros where they stand, as the compiler's preprocessor takes them.
class TextSource {
public:
	TextSource( std::string_view text, const std::vector<std::pair<std::string, std::string>> &defines ) : lex_( text ) {
		// the definitions the caller passes come first, as the compiler takes them
		for ( const auto &d : defines ) {
			Macro m;
			Lexer lex( d.second );
			Token t;
			bool lineStart;
			while ( lex.Next( t, lineStart ) )
				m.body.push_back( t );
			macros_[d.first] = std::move( m );
		}
		pending_ = lex_.Next( next_, nextLineStart_ );
	}

	const std::unordered_map<std::string_view, Macro> &Macros() const { return macros_; }

	bool Next( Token &t ) {
		while ( pending_ && nextLineStart_ && next_.text == "#" )
			Directive();
		if ( !pending_ )
			return false;
		t = next_;
		pending_ = lex_.Next( next_, nextLineStart_ );
		return true;
	}

	bool Peek( Token &t ) {
		while ( pending_ && nextLineStart_ && next_.text == "#" )
			Directive();
		t = next_;
		return pending_;
	}

private:
	// A preprocessor line: its tokens up to the end of the line.
	void Directive() {
		std::vector<Token> line;
		Token t;
		bool lineStart;
		while ( !lex_.AtNewLine() && lex_.Next( t, lineStart ) )
			line.push_back( t );
		pending_ = lex_.Next( next_, nextLineStart_ );
		if ( line.size() >= 2 && line[0].text == "define" && line[1].identifier ) {
			Macro m;
			size_t b = 2;
			// a parameter list only when "(" follows the name with no space between
			if ( line.size() > 2 && line[2].text == "(" && line[2].line == line[1].line &&
				 line[2].column == line[1].column + line[1].text.size() ) {
				m.functionLike = true;
				for ( b = 3; b < line.size() && line[b].text != ")"; ++b )
					if ( line[b].identifier || line[b].text == "..." )
						m.params.push_back( line[b].text );
				++b;
			}
			if ( b < line.size() )
				m.body.assign( line.begin() + long( b ), line.end() );
			macros_[line[1].text] = std::move( m );
		} else if ( line.size() >= 2 && line[0].text == "undef" ) {
			macros_.erase( line[1].text );
		}
	}

	Lexer lex_;
	std::unordered_map<std::string_view, Macro> macros_;
	Token next_;
	bool nextLineStart_ = false;
	bool pending_ = false;
};

// The tokens after macro expansion, one at a time. Each expansion is a frame on an explicit
// stack, never a native recursion; a macro is not expanded again inside its own expansion.
class Expander {
public:
	explicit Expander( TextSource &text ) : text_( text ) {}

	enum class Result {
		Token,
		End,
		TooLarge,
		TooDeep
	};

	Result Next( Token &out ) {
		for ( ;; ) {
			if ( !Take( out ) )
				return Result::End;
			if ( !out.identifier )
				return Result::Token;
			const auto found = text_.Macros().find( out.text );
			if ( found == text_.Macros().end() || Hidden( out.text ) )
				return Result::Token;
			// a copy: a directive read while its arguments are collected may redefine it
			const Macro m = found->second;
			std::vector<Token> expansion;
			if ( !m.functionLike ) {
				expansion = m.body;
			} else {
				Token open;
				if ( !Peek( open ) || open.text != "(" )
					return Result::Token;
				std::vector<std::vector<Token>> args;
				if ( !CollectArguments( args ) )
					return Result::Token;
				for ( const Token &b : m.body ) {
					size_t p = 0;
					while ( p < m.params.size() && ( !b.identifier || m.params[p] != b.text ) )
						++p;
					if ( p < m.params.size() && p < args.size() ) {
						expansion.insert( expansion.end(), args[p].begin(), args[p].end() );
						if ( expansion.size() > kMaxExpandedTokens )
							return Result::TooLarge;
					} else if ( p == m.params.size() ) {
						expansion.push_back( b );
					}
				}
			}
			// the expansion stands where the macro's name stood
			for ( Token &e : expansion ) {
				e.line = out.line;
				e.column = out.column;
			}
			produced_ += expansion.size();
			if ( produced_ > kMaxExpandedTokens )
				return Result::TooLarge;
			if ( frames_.size() > kMaxMacroDepth )
				return Result::TooDeep;
			frames_.push_back( { out.text, std::move( expansion ), 0 } );
			++active_[out.text];
			where_ = out;
		}
	}

	const Token &Where() const { return where_; }

private:
	struct Frame {
		std::string_view macro;
		std::vector<Token> tokens;
		size_t pos;
	};

	// A frame stays on the stack until a token past its end is asked for, so the macro whose
	// expansion ends in a name stays hidden while that name is looked at.
	bool Take( Token &t ) {
		while ( !frames_.empty() && frames_.back().pos >= frames_.back().tokens.size() ) {
			if ( --active_[frames_.back().macro] == 0 )
				active_.erase( frames_.back().macro );
			frames_.pop_back();
		}
		if ( frames_.empty() )
			return text_.Next( t );
		t = frames_.back().tokens[frames_.back().pos++];
		return true;
	}

	bool Peek( Token &t ) {
		for ( size_t f = frames_.size(); f-- > 0; ) {
			if ( frames_[f].pos < frames_[f].tokens.size() ) {
				t = frames_[f].tokens[frames_[f].pos];
				return true;
			}
		}
		return text_.Peek( t );
	}

	bool Hidden( std::string_view name ) const { return active_.count( name ) != 0; }

	// The parenthesised arguments that follow a function-like macro's name, split at the commas
	// outside inner parentheses; false when the text ends before the closing parenthesis.
	bool CollectArguments( std::vector<std::vector<Token>> &args ) {
		Token t;
		Take( t ); // "("
		args.emplace_back();
		size_t depth = 0;
		while ( Take( t ) ) {
			if ( t.text == "(" ) {
				++depth;
			} else if ( t.text == ")" ) {
				if ( depth == 0 )
					return true;
				--depth;
			} else if ( t.text == "," && depth == 0 ) {
				args.emplace_back();
				continue;
			}
			args.back().push_back( t );
		}
		return false;
	}

	TextSource &text_;
	std::vector<Frame> frames_;
	std::unordered_map<std::string_view, uint32_t> active_; // macros whose expansion is on the stack
	size_t produced_ = 0;
	Token where_;
};

bool IsOperand( const Token &t ) {
	return t.identifier || t.number || t.text == ")" || t.text == "]" || ( !t.text.empty() && t.text[0] == '"' );
}

bool IsBinaryOperator( std::string_view s ) {
	static const std::string_view kOps[] = { "+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=", "==", "!=", "&", "|", "^", "&&",
		"||", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "?" };
	for ( std::string_view op : kOps )
		if ( s == op )
			return true;
	return false;
}

bool IsUnaryOperator( std::string_view s ) {
	return s == "-" || s == "+" || s == "!" || s == "~" || s == "++" || s == "--";
}

bool IsControlKeyword( std::string_view s ) {
	return s == "if" || s == "else" || s == "for" || s == "while" || s == "do" || s == "switch";
}

// The value of an integer literal (decimal, octal or hexadecimal, suffix ignored); 0 for a
// floating-point one, which no loop count is.
uint64_t IntegerValue( std::string_view s ) {
	if ( s.find_first_of( ".eE" ) != std::string_view::npos && !( s.size() > 1 && ( s[1] == 'x' || s[1] == 'X' ) ) )
		return 0;
	const std::string text( s );
	errno = 0;
	const unsigned long long v = std::strtoull( text.c_str(), nullptr, 0 );
	return errno == ERANGE ? UINT64_MAX : uint64_t( v );
}

uint64_t Multiply( uint64_t a, uint64_t b ) {
	return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

std::string At( const std::string &sourceName, const Token &t ) {
	return sourceName + "(" + std::to_string( t.line ) + "," + std::to_string( t.column ) + "): error: ";
}

} // namespace

bool CheckSourceBounds( const std::string &source, const std::vector<std::pair<std::string, std::string>> &defines,
	const std::string &sourceName, std::string &messages ) {
	// One pass over the expanded tokens. The depth counts what the compiler's recursion nests
	// through: open brackets, open conditional operators, statements under an if, else, for,
	// while, do or switch without braces, and runs of unary operators. The terms count the
	// binary operators of one statement, whose tree the compiler builds one level per operator.
	struct Open {
		char bracket;
		uint32_t control; // control statements pending where it opened
		uint32_t questions;
		uint64_t unrolledBefore; // steps of the unrolled loops around it
	};
	std::vector<Open> open;
	// The GL driver unrolls a loop marked [unroll] whatever its count: a loop of ten million
	// steps took a minute and gigabytes. Its count is the largest number in its header, or the
	// one the attribute gives; nested loops multiply.
	enum class Unroll {
		None,
		Attribute, // [unroll] seen, its loop not yet
		Header	   // inside the loop's parentheses
	} unroll = Unroll::None;
	uint64_t unrollCount = 0, unrollGiven = 0, unrolledAbove = 1, unrolledStatement = 1;
	size_t unrollHeaderDepth = 0;
	uint32_t control = 0, controlAbove = 0, questions = 0, questionsAbove = 0, unaryRun = 0, terms = 0;
	bool elseMayFollow = false;
	Token previous;
	bool havePrevious = false;
	TextSource text( source, defines );
	Expander expander( text );
	Token tok;
	for ( ;; ) {
		const Expander::Result r = expander.Next( tok );
		if ( r == Expander::Result::End )
			break;
		if ( r == Expander::Result::TooLarge ) {
			messages = At( sourceName, expander.Where() ) + "the text grows past " + std::to_string( kMaxExpandedTokens ) +
					   " tokens when its macros are expanded\n";
			return false;
		}
		if ( r == Expander::Result::TooDeep ) {
			messages = At( sourceName, expander.Where() ) + "macros expand inside each other deeper than " +
					   std::to_string( kMaxMacroDepth ) + " levels\n";
			return false;
		}
		const std::string_view s = tok.text;
		if ( elseMayFollow && s != "else" )
			control = 0;
		elseMayFollow = false;
		const bool inStatement = open.empty() || open.back().bracket == '{';
		if ( s == "(" || s == "[" || s == "{" ) {
			open.push_back( { s[0], control, questions, unrolledAbove } );
			controlAbove += control;
			questionsAbove += questions;
			if ( s == "{" ) {
				terms = 0;
				// the body of an unrolled loop
				unrolledAbove = Multiply( unrolledAbove, unrolledStatement );
				unrolledStatement = 1;
			}
			control = 0;
			questions = 0;
			unaryRun = 0;
		} else if ( s == ")" || s == "]" || s == "}" ) {
			if ( !open.empty() ) {
				control = open.back().control;
				questions = open.back().questions;
				controlAbove -= control;
				questionsAbove -= questions;
				unrolledAbove = open.back().unrolledBefore;
				open.pop_back();
			}
			if ( unroll == Unroll::Header && open.size() == unrollHeaderDepth ) {
				unrolledStatement = Multiply( unrolledStatement, unrollGiven != 0 ? unrollGiven : std::max<uint64_t>( unrollCount, 1 ) );
				unroll = Unroll::None;
			}
			if ( s == "}" ) {
				terms = 0;
				elseMayFollow = control != 0;
			}
		} else if ( s == ";" && inStatement ) {
			terms = 0;
			questions = 0;
			unrolledStatement = 1;
			elseMayFollow = control != 0;
		} else if ( tok.identifier && IsControlKeyword( s ) ) {
			++control;
			if ( unroll == Unroll::Attribute && ( s == "for" || s == "while" ) ) {
				unroll = Unroll::Header;
				unrollHeaderDepth = open.size();
				unrollCount = 0;
			} else if ( unroll == Unroll::Attribute ) {
				unrolledStatement = Multiply( unrolledStatement, std::max<uint64_t>( unrollGiven, 1 ) );
				unroll = Unroll::None;
			}
		} else if ( tok.identifier && s == "unroll" && havePrevious && previous.text == "[" ) {
			unroll = Unroll::Attribute;
			unrollGiven = 0;
		} else if ( tok.number && unroll == Unroll::Attribute ) {
			unrollGiven = IntegerValue( s );
		} else if ( tok.number && unroll == Unroll::Header ) {
			unrollCount = std::max( unrollCount, IntegerValue( s ) );
		} else if ( s == "?" ) {
			++questions;
		} else if ( s == ":" && questions > 0 ) {
			--questions;
		}
		const bool unary = IsUnaryOperator( s ) && ( !havePrevious || !IsOperand( previous ) );
		if ( unary ) {
			++unaryRun;
		} else if ( IsOperand( tok ) ) {
			unaryRun = 0;
		}
		if ( !unary && IsBinaryOperator( s ) && ++terms > kMaxExpressionTerms ) {
			messages = At( sourceName, tok ) + "an expression of more than " + std::to_string( kMaxExpressionTerms ) + " terms\n";
			return false;
		}
		if ( Multiply( unrolledAbove, unrolledStatement ) > kMaxUnrolledSteps ) {
			messages = At( sourceName, tok ) + "[unroll] loops of more than " + std::to_string( kMaxUnrolledSteps ) + " steps\n";
			return false;
		}
		const size_t depth = open.size() + controlAbove + control + questionsAbove + questions + unaryRun;
		if ( depth > kMaxNestingDepth ) {
			messages =
				At( sourceName, tok ) + "expressions and statements nest deeper than " + std::to_string( kMaxNestingDepth ) + " levels\n";
			return false;
		}
		previous = tok;
		havePrevious = true;
	}
	return true;
}

} // namespace d3dgl
