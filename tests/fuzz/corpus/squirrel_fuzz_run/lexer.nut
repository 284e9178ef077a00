// Literals, comments, statement termination and the compiler's error messages (through
// compilestring, which throws the message).
function p(x) { print(x + "\n"); }
function cerr(src) { try { compilestring(src); print("compiled\n"); } catch (e) print(e + "\n"); }

p(0x1F + 0XfF);
p(0);
p(017);
p('\n');
p('\'');
p(1.e2);
p(2.5e-3);
p(1e6);
p(9223372036854775808);
p("\u0041\U0001F600".len());
p("\x41".len());
p("a\\b");
# a hash comment
p("hash comment ok"); // a line comment
/* a block
   comment */ p("block comment ok");
local a = 1
-2;
p(a);
local f = function(x) { return x; }
local r = f
("called");
p(r);
local i = 1
++i;
p(i);
p(compilestring("return __FILE__;")());
cerr("local s = \"abc");
cerr("local s = \"abc\ndef\"");
cerr("local s = \"\\q\"");
cerr("local s = \"\\x\"");
cerr("local x = 0x12345678901234567;");
cerr("local x = 018;");
cerr("local x = 1e;");
cerr("local c = '';");
cerr("local c = 'ab';");
cerr("local x = a..b;");
cerr("/* never closed");
cerr("local base = 1");
cerr("break;");
cerr("continue;");
cerr("local a = 1; a <- 2;");
cerr("1 = 2;");
cerr("function f(a = 1, ...) {}");
cerr("local a = 1 local b = 2");
cerr("local t = [1]\n[0]");
cerr("local x = (1 + );");
cerr("if (1) {\n  print(1)\n");
cerr("while (1) { break; }");
