// The regular-expression matcher against std::regex (ECMAScript) on random patterns of the
// syntax both share. Both backtrack leftmost-first with greedy quantifiers, so their matches
// agree; quantified groups are kept from matching empty, where libstdc++ strays from ECMAScript.
#include "sqstdrex.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

class PatternMaker {
public:
	explicit PatternMaker( unsigned seed ) : rng_( seed ) {}

	std::string Pattern() {
		std::string p = Sequence( 0 );
		if ( rng_() % 5 == 0 )
			p = "^" + p;
		if ( rng_() % 5 == 0 )
			p += "$";
		return p;
	}
	std::string Text() {
		std::string t;
		for ( unsigned i = rng_() % 12; i > 0; --i )
			t += "abc"[rng_() % 3];
		return t;
	}

private:
	std::mt19937 rng_;

	std::string Sequence( int depth ) {
		std::string s = Atom( depth );
		for ( unsigned i = rng_() % 3; i > 0; --i )
			s += Atom( depth );
		if ( rng_() % 4 == 0 )
			s += "|" + Atom( depth );
		return s;
	}
	std::string Atom( int depth ) {
		static const char *const kSimple[] = { "a", "b", ".", "[ab]", "[^a]", "[a-b]", "\\." };
		std::string a = rng_() % 8 < 6 || depth >= 3 ? kSimple[rng_() % 7] : "(" + Sequence( depth + 1 ) + ")";
		// Inside groups only quantifiers that cannot match empty.
		static const char *const kTop[] = { "*", "+", "?", "{1,2}", "{2}", "", "", "" };
		static const char *const kInner[] = { "+", "{1,2}", "", "" };
		a += depth == 0 ? kTop[rng_() % 8] : kInner[rng_() % 4];
		return a;
	}
};

TEST( Rex, AgreesWithEcmaScriptOnSharedSyntax ) {
	PatternMaker maker( 20261213 );
	for ( int i = 0; i < 3000; ++i ) {
		std::string p = maker.Pattern(), t = maker.Text();
		std::u16string wp( p.begin(), p.end() ), wt( t.begin(), t.end() );
		sqstd::Rex rex;
		const char16_t *error = nullptr;
		ASSERT_TRUE( rex.Compile( wp.data(), wp.size(), &error ) ) << p;
		std::regex re( p );
		std::smatch m;
		bool expected = std::regex_search( t, m, re );
		// A search never starts at the very end of the text, so an empty match there is none.
		if ( expected && m.length( 0 ) == 0 && size_t( m.position( 0 ) ) == t.size() )
			expected = false;
		std::vector<sqstd::RexSpan> caps;
		bool found = rex.Search( wt.data(), wt.size(), 0, &caps ) == sqstd::Rex::Result::Match;
		ASSERT_EQ( found, expected ) << "/" << p << "/ on '" << t << "'";
		if ( found ) {
			EXPECT_EQ( caps[0].begin, m.position( 0 ) ) << "/" << p << "/ on '" << t << "'";
			EXPECT_EQ( caps[0].end, m.position( 0 ) + m.length( 0 ) ) << "/" << p << "/ on '" << t << "'";
		}
		EXPECT_EQ( rex.Match( wt.data(), wt.size(), nullptr ) == sqstd::Rex::Result::Match, std::regex_match( t, re ) )
			<< "/" << p << "/ on '" << t << "'";
	}
}

TEST( Rex, BoundsWorkInsteadOfExhaustingTheStack ) {
	std::u16string text( 100000, u'a' );
	struct Case {
		const char16_t *pattern;
		sqstd::Rex::Result result;
	} cases[] = {
		{ u"a*", sqstd::Rex::Result::Match },		   // single units repeat without recursion
		{ u"(a)*", sqstd::Rex::Result::TooComplex },   // one level per iteration: bounded
		{ u"(a*)*b", sqstd::Rex::Result::TooComplex }, // exponential: bounded
	};
	for ( const Case &c : cases ) {
		sqstd::Rex rex;
		const char16_t *error = nullptr;
		ASSERT_TRUE( rex.Compile( c.pattern, std::char_traits<char16_t>::length( c.pattern ), &error ) );
		EXPECT_EQ( rex.Match( text.data(), text.size(), nullptr ), c.result );
	}
	std::u16string deep( 1000, u'(' );
	sqstd::Rex rex;
	const char16_t *error = nullptr;
	EXPECT_FALSE( rex.Compile( deep.data(), deep.size(), &error ) );
	EXPECT_EQ( std::u16string( error ), u"expression too complex" );
}

} // namespace
