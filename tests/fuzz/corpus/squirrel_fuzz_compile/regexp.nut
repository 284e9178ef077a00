// The regexp class: match, search, capture, subexpcount, the pattern syntax and its errors.
function p(x) { print(x + "\n"); }
function span(s) { return s.begin + "," + s.end; }

local r = regexp("a+b");
p(typeof r);
p(r.match("aaab"));
p(r.match("xaaab"));
p(span(r.search("xxaabyy")));
p(r.search("nothing") == null);
p(r.search("ab ab", 1).begin);
local d = regexp("(\\d+)-(\\d+)");
local caps = d.capture("tel 123-4567 end");
p(caps.len());
p(span(caps[0]) + " " + span(caps[1]) + " " + span(caps[2]));
p(d.subexpcount());
p(d.capture("no digits") == null);
local cases = [
    ["^abc$", "abc", true], ["^abc$", "abcd", false],
    ["colou?r", "color", true], ["colou?r", "colour", true],
    ["x{2,3}", "xxxx", false], ["x{2,3}", "xxx", true], ["x{2}", "xx", true], ["x{2,}", "xxxxx", true],
    ["[a-c]+", "abcabc", true], ["[^a-c]+", "xyz", true], ["[^a-c]+", "xaz", false],
    ["cat|dog", "dog", true], ["(?:ab)+", "ababab", true],
    ["\\w+@\\w+\\.com", "joe@site.com", true], ["\\s*\\S+\\s*", "  word  ", true],
    ["\\a+\\d", "abc1", true], ["\\A", "1", true], ["\\u\\l+", "Hello", true], ["\\u\\l+", "hello", false],
    ["\\x+", "DeadBeef09", true], ["\\X", "g", true], ["\\p+", "!?.,", true], ["\\P", "a", true],
    ["\\D\\W", "a-", true], ["\\c", "\x0001", true], ["\\C", "a", true],
    ["a.c", "a\nc", true], ["a\\.b", "a.b", true], ["a\\.b", "axb", false],
    ["[\\d.]+", "3.14", true], ["\\t\\n", "\t\n", true], ["a*", "", true], ["(a|b)*c", "abac", true]
];
local failures = 0;
foreach (c in cases) {
    if (regexp(c[0]).match(c[1]) != c[2]) {
        p("mismatch: " + c[0] + " on " + c[1]);
        failures++;
    }
}
p(failures + " mismatches");
local alt = regexp("(a)|(b)").capture("b");
p(span(alt[1]) + " " + span(alt[2]));
p(regexp("a*").search("") == null);
p(regexp("a.*b").search("a1b2b3").end);
p(regexp("\\m()").search("f(a(b)c) d").end);
p(regexp("foo\\b").search("a foo b").begin);
p(regexp("\\bfoo").search("a foo b").begin);
p(regexp("(?:ab)+c").subexpcount());
p(regexp("((a)(b))").subexpcount());
foreach (pat in ["(ab", "[]", "[z-a]", "x{", "x{1", "[\\d-z]", "*a", "a)"]) {
    try { regexp(pat); p("no error"); } catch (e) p(e);
}
local big = "";
for (local i = 0; i < 1000; i++) big += "aaaaaaaaaa";
p(regexp("a*").match(big));
p(regexp("a+$").search(big).end);
try { regexp("(a)*b").search(big); p("no error"); } catch (e) p(e);
try { regexp("(a*)*b").search("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"); p("no error"); } catch (e) p(e);
