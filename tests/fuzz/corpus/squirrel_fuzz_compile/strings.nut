// String literals, escapes, default delegate methods, indexing and conversions.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

local s = "Hello, World";
p(s.len());
p(s.slice(0, 5));
p(s.slice(7));
p(s.slice(-5));
p(s.slice(-5, -1));
p(s.find("o"));
p(s.find("o", 5));
p(s.find("xyz") == null);
p(s.tolower());
p(s.toupper());
p(s[0]);
p(s[-1]);
p("abc" + 1 + 2);
p(1 + 2 + "abc");
p("x" + 1.5);
p("x" + true);
p("12".tointeger() + 1);
p("12abc".tointeger());
p("  -7".tointeger());
p("3.7".tointeger());
p("1e3".tofloat());
p("2.5".tofloat() * 2);
p("ff".tointeger(16));
p((65).tochar());
p("tab\there");
p(@"C:\path\n");
p(@"say ""hi""");
p(@"two
lines");
p("\x41\x0042");
p("\u00e9".len());
p("a\0b".len());
p("a" < "b");
p("abc" == "abc");
p("b" > "abc");
p(("abc" <=> "abd") < 0);
p(typeof "x");
p("it's" + 'x'.tochar());
local out = "";
foreach (i, c in "ab") out += i + ":" + c + " ";
p(out);
err(@() s[100]);
err(@() s.slice(5, 2));
err(@() s.slice(0, 100));
err(@() "abc".tointeger());
