// Tokenizer of Squirrel source text (UTF-16 units).
#pragma once

#include "sqobject.h"

namespace sq {

enum Token : int {
	TK_EOF = 0,
	// single characters use their own code below 256
	TK_IDENTIFIER = 258,
	TK_STRING,
	TK_INTEGER,
	TK_FLOAT,
	TK_EQ,
	TK_NE,
	TK_LE,
	TK_GE,
	TK_AND,
	TK_OR,
	TK_NEWSLOT,
	TK_PLUSEQ,
	TK_MINUSEQ,
	TK_MULEQ,
	TK_DIVEQ,
	TK_MODEQ,
	TK_PLUSPLUS,
	TK_MINUSMINUS,
	TK_SHL,
	TK_SHR,
	TK_USHR,
	TK_3WAYCMP,
	TK_DOUBLECOLON,
	TK_VARPARAMS,
	TK_ATTR_OPEN,
	TK_ATTR_CLOSE,
	// keywords
	TK_BASE,
	TK_BREAK,
	TK_CASE,
	TK_CATCH,
	TK_CLASS,
	TK_CLONE,
	TK_CONST,
	TK_CONSTRUCTOR,
	TK_CONTINUE,
	TK_DEFAULT,
	TK_DELETE,
	TK_DO,
	TK_ELSE,
	TK_ENUM,
	TK_EXTENDS,
	TK_FALSE,
	TK_FOR,
	TK_FOREACH,
	TK_FUNCTION,
	TK_IF,
	TK_IN,
	TK_INSTANCEOF,
	TK_LOCAL,
	TK_NULL,
	TK_RESUME,
	TK_RETURN,
	TK_STATIC,
	TK_SWITCH,
	TK_THIS,
	TK_THROW,
	TK_TRUE,
	TK_TRY,
	TK_TYPEOF,
	TK_WHILE,
	TK_YIELD,
	TK_LINE,
	TK_FILE,
};

struct CompileError {
	std::u16string msg;
	SQInteger line;
	SQInteger col;
};

class Lexer {
public:
	Lexer( const SQChar *src, SQInteger len );
	int Lex(); // next token; fills the token value fields
	[[noreturn]] void Error( const std::u16string &msg ) const;
	[[noreturn]] void Error( const char *msg ) const;
	SQInteger Line() const { return line_; }
	SQInteger Column() const { return SQInteger( pos_ - linestart_ ) + ( line_ > 1 ? 1 : 0 ); }
	static const char *TokenName( int tok );

	int tok = 0;
	bool newlineBefore = false; // a newline separates the current token from the previous one
	SQInteger tokline = 1;		// line where the current token starts
	SQInteger prevtokline = 1;	// line of the previous token
	std::u16string sval;
	SQInteger ival = 0;
	SQFloat fval = 0;

private:
	SQChar Cur() const { return pos_ < len_ ? src_[pos_] : 0; }
	SQChar Peek( SQInteger n = 1 ) const { return pos_ + n < len_ ? src_[pos_ + n] : 0; }
	void Next() { ++pos_; }
	void NewLine() {
		++line_;
		linestart_ = pos_;
	}
	int ReadString( SQChar delim, bool verbatim );
	int ReadNumber();
	int ReadId();

	const SQChar *src_;
	SQInteger len_;
	SQInteger pos_ = 0;
	SQInteger line_ = 1;
	SQInteger linestart_ = 0;
};

} // namespace sq
