#!/usr/bin/env bash
# scripts/check-format.sh on planted sources: a fence that holds a function body, an inline
# definition or a statement fails and names the line; a fence that does not close fails; a line
# indented by hand outside the fences fails as before; the tables a fence is for, and fenced
# text that only looks like code (comments, strings, raw strings), pass.
#
#     tests/tools/check_format_test.sh scripts/check-format.sh
set -uo pipefail
check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# expect NAME STATUS PATTERN: the check on NAME.cpp exits with STATUS and, when PATTERN is not
# empty, says it on a line of its own
expect() {
  local output status
  output=$(bash "$check" "$1.cpp" 2>&1)
  status=$?
  if [ "$status" != "$2" ] || { [ -n "$3" ] && ! grep -qE -- "$3" <<<"$output"; }; then
    echo "FAIL $1: exit $status (expected $2), output:"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

cat >fenced_body.cpp <<'EOF'
// clang-format off
int						Twice( int x ) {
	int y = x;
	return y + x;
}
// clang-format on
EOF
expect fenced_body 1 '^fenced_body[.]cpp:2: function body in a fence'

cat >fenced_inline.cpp <<'EOF'
class Box {
public:
	// clang-format off
	int						GetSize() const;
	bool					IsEmpty() const { return size == 0; }
	int						size = 0;
	// clang-format on
};
EOF
expect fenced_inline 1 '^fenced_inline[.]cpp:5: statement in a fence: bool'

# a fence opened inside a body: an assignment is a statement though no keyword starts it
cat >fenced_inside_body.cpp <<'EOF'
int Sum( const int *values ) {
	int total = 0;
	// clang-format off
	total  += values[0];
	// clang-format on
	return total;
}
EOF
expect fenced_inside_body 1 '^fenced_inside_body[.]cpp:4: statement in a fence'

cat >fenced_lambda.cpp <<'EOF'
#include <functional>

struct Step {
	const char *name;
	std::function<int( int )> run;
};
// clang-format off
const Step kSteps[] = {
	{ "double",		[]( int x ) { return 2 * x; } },
	{ "same",		[]( int x ) {
						return x;
					} },
};
// clang-format on
EOF
expect fenced_lambda 1 '^fenced_lambda[.]cpp:9: statement in a fence'

cat >unclosed.cpp <<'EOF'
// clang-format off
int						first;
int						second;
EOF
expect unclosed 1 '^unclosed[.]cpp:1: unbalanced fence'

cat >closed_twice.cpp <<'EOF'
// clang-format off
int						first;
// clang-format on
int second;
// clang-format on
EOF
expect closed_twice 1 '^closed_twice[.]cpp:5: unbalanced fence'

# outside the fences the formatter's layout holds as before
cat >hand_indented.cpp <<'EOF'
int Twice( int x ) {
      return 2 * x;
}
EOF
expect hand_indented 1 '^  hand_indented[.]cpp$'

cat >tables.cpp <<'EOF'
#include <cstdint>

// The tables a fence is for, and fenced text that only looks like statements.
class Table {
public:
	// clang-format off
	enum : uint32_t { First = 1, Second = 2 };

							Table() {}
							~Table() = default;
	explicit				Table( int size ) : size( size ) {}
	int						GetSize() const;                // return the size, if any
	void					SetSize( int value );           /* for ( ;; ) { return; } */
	template <typename T>
	void					Visit( T visitor );

	struct Entry {
		const char *		name;
		uint32_t			code;
	};

private:
	int						size = 0;
	// clang-format on
};

// clang-format off
const Table::Entry kEntries[] = {
	{ "if { return x; }",	1 },
	{ "for",				2 },
	{ R"(while ( x ) {
	return y;
})",						3 },
	{ "'{'",				'}' },
};
const uint32_t kCounts[2][3] = {
	{ 1'000,	2,	3 },
	{ 4,		5,	6 },
};
// clang-format on

int Table::GetSize() const {
	return size;
}
EOF
expect tables 0 ''

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
