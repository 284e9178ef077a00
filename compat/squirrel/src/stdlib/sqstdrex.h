// Regular expressions of the string library: a small backtracking matcher over UTF-16 text.
// Internal to the standard libraries; scripts reach it through the `regexp` class.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sqstd {

struct RexSpan {
	std::ptrdiff_t begin;
	std::ptrdiff_t end;
};

class Rex {
public:
	enum class Result {
		NoMatch,
		Match,
		TooComplex
	};

	Rex();
	~Rex();
	Rex( const Rex & ) = delete;
	Rex &operator=( const Rex & ) = delete;

	// Parses a pattern; on failure returns false and *error points at a static message.
	bool Compile( const char16_t *pattern, size_t length, const char16_t **error );
	// Number of captures including the whole match.
	int SubexpCount() const;
	// Whole-string match (anchored at both ends).
	Result Match( const char16_t *text, size_t length, std::vector<RexSpan> *captures );
	// Leftmost match beginning at or after `start`.
	Result Search( const char16_t *text, size_t length, size_t start, std::vector<RexSpan> *captures );

	struct Node;
	struct Alt;

private:
	std::unique_ptr<Alt> root_;
	int groups_ = 0;
};

} // namespace sqstd
