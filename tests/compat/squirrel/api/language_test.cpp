// The language through the C API: each case is a small script and the exact text its print
// calls produce, or the exact error it raises.
#include <gtest/gtest.h>

#include "sqtest_machine.h"

using sqtest::Machine;

namespace {

// Checks a Squirrel interpreter from the outside by running short scripts and comparing text, with
// no look at its internal state. Two tables drive two parameterized suites: the rows of one must
// run to the end and print a given text, the rows of the other must stop with a given uncaught
// error. Each row becomes a test of its own, in which the script goes to a new machine through
// RunRoot and the machine is then asked for what was printed or for its last error. The suites
// share no state, so rows can be added, removed or reordered freely, provided names stay unique
// within their table.
struct Case {
  // Becomes the last part of the test's name, so googletest's rules for parameter names apply:
  // letters, digits and underscores only, not empty, and no duplicate within kCases. A name that
  // breaks them stops the test program at registration instead of failing one test. The same name
  // may appear again in kErrors, as "bitwise" and "clone" do, because that table feeds another
  // suite.
  const char* name;
  const char* src;
  // Everything the script prints, joined without separators when it calls print more than once:
  // "exceptions" prints "7" and then " the index 'x' does not exist", so the blank between them
  // comes from the script. Digits can run together as well. In "varargs" the result 1:232 is "1:",
  // the extra arguments 2 and 3, and then their count, 2.
  const char* out;
};

// Many rows pin a choice that a change could silently reverse. Integer division truncates toward
// zero and the remainder takes the dividend's sign: -7/2 is -3, -7%3 is -1, 7%-3 is 1. Integers
// wrap at 64 bits: in "fast_int_wrap" the maximum times 2 is -2, and times 3 is
// 9223372036854775805. An enum's automatic values ignore explicit ones: after A = 0, B = 10 and C
// = "x", D is 1. A local declared inside a loop body is new on each pass, giving "012", while the
// foreach variable is shared by the closures, giving "30 30".
const Case kCases[] = {
    {"arith_int", "print(7/2 + \",\" + (-7/2) + \",\" + (-7%3) + \",\" + (7%-3) + \",\" + (2+3*4-1))", "3,-3,-1,1,13"},
    {"arith_float", "print(1.0/3 + \" \" + 10.0 + \" \" + 1e20 + \" \" + 2.5e-3 + \" \" + (7.5%2))", "0.333333 10 1e+20 0.0025 1.5"},
    {"arith_mixed", "print((1 + 0.5) + \" \" + (3 * 1.5) + \" \" + typeof (2 * 1.0))", "1.5 4.5 float"},
    {"wrap", "print((9223372036854775807 + 1) + \" \" + 9223372036854775808)", "-9223372036854775808 -9223372036854775808"},
    {"int_min_mod", "local m = -9223372036854775807 - 1; print((m % -1) + \" \" + (m / 1))", "0 -9223372036854775808"},
    {"bitwise", "print((5 & 3) + \" \" + (5 | 3) + \" \" + (5 ^ 3) + \" \" + (~0) + \" \" + (1 << 4) + \" \" + (-16 >> 2) + \" \" + (-1 >>> 60))", "1 7 6 -1 16 -4 15"},
    {"literals", "print(0x1F + \" \" + 017 + \" \" + 'a' + \" \" + '\\n' + \" \" + 1. + \" \" + 1e3)", "31 15 97 10 1 1000"},
    {"strings", "local s = \"abc\"; print(s.len() + s[1] + s.slice(1) + s.slice(-2, -1) + s.toupper() + \"x\\ty\" + @\"a\"\"b\")", "101bcbABCx\tya\"b"},
    {"string_neg_index", "print(\"hello\"[-1])", "111"},
    {"string_find", "print(\"hello\".find(\"l\") + \" \" + \"hello\".find(\"l\", 3) + \" \" + (\"hello\".find(\"z\") == null))", "2 3 true"},
    {"string_conv", "print(\"12abc\".tointeger() + \" \" + \"1e3\".tofloat() + \" \" + \"3.9\".tointeger() + \" \" + \"ff\".tointeger(16) + \" \" + (65).tochar())", "12 1000 3 255 A"},
    {"concat_order", "print(\"a\" + 1 + 2 + \" \" + (1 + 2 + \"a\") + null)", "a12 3a(null : 0x0000000000000000)"},
    {"compare", "print((1 < 2) + \" \" + (\"a\" < \"b\") + \" \" + (1 == 1.0) + \" \" + (null == false) + \" \" + (\"1\" == 1) + \" \" + (2 <=> 1) + \" \" + (1 <=> 1.0) + \" \" + (null < 0))", "true true true false false 1 0 true"},
    {"logical", "print((0 && 1) + \" \" + (null || \"d\") + \" \" + (1 && \"x\") + \" \" + !0 + \" \" + !\"\")", "0 d x true false"},
    {"ternary_chain", "print(0 ? \"a\" : 1 ? \"b\" : \"c\")", "b"},
    {"precedence", "local t = {k = 1}; print((\"k\" in t == true) + \" \" + (1 + 2 << 1) + \" \" + (1 | 2 ^ 3 & 4) + \" \" + -2 * 3)", "true 6 3 -6"},
    {"typeof", "print(typeof null + typeof 1 + typeof 1.0 + typeof true + typeof \"\" + typeof {} + typeof [] + typeof print + typeof function(){} + typeof (class {}) + typeof (class {})())", "nullintegerfloatboolstringtablearrayfunctionfunctionclassinstance"},
    {"truthiness", "local r = \"\"; foreach (x in [null, 0, 0.0, false, \"\", \"0\", [], {}]) r += (x ? \"T\" : \"F\"); print(r)", "FFFFTTTT"},
    {"tables", "local t = {a = 1, [\"b\"] = 2, \"c\": 3, [4] = 5}; t.d <- 6; t.a = 10; print(t.a + t.b + t.c + t[4] + t.d + \" \" + t.len() + \" \" + (\"a\" in t) + (delete t.a) + t.len())", "26 5 true104"},
    {"table_int_float_keys", "local t = {}; t[1] <- \"i\"; t[1.0] <- \"f\"; print(t[1] + t[1.0] + t.len())", "if2"},
    {"arrays", "local a = [1, 2, 3]; a.append(4); a.push(5); a.insert(0, 0); print(a.len() + \" \" + a.pop() + \" \" + a.top() + \" \" + a.remove(0) + \" \" + a.find(3) + \" \" + a.slice(1, 3).len() + \" \" + (2 in a) + (9 in a))", "6 5 4 0 2 2 truefalse"},
    {"array_fn", "local a = [1, 2, 3, 4]; print(a.map(@(x) x * 2).reduce(@(p, c) p + c) + \" \" + a.filter(@(i, x) x % 2 == 0).len() + \" \" + array(3, 7)[2])", "20 2 7"},
    {"array_sort", "local a = [5, 3, 9, 1]; a.sort(); local b = [5, 3, 9, 1]; b.sort(@(x, y) y <=> x); a.reverse(); print(a[0] + \",\" + a[3] + \" \" + b[0] + \",\" + b[3])", "9,1 9,1"},
    {"array_resize", "local a = [1]; a.resize(3, \"x\"); a.extend([4]); print(a.len() + a[2] + a[3])", "4x4"},
    {"closures_counter", "function mk() { local n = 0; return function() { return ++n; } } local c = mk(); c(); c(); local d = mk(); print(c() + \" \" + d())", "3 1"},
    {"closures_shared", "local x = 1; local f = function() { x = x + 1; }; f(); f(); print(x)", "3"},
    {"closures_loop_fresh", "local fs = []; for (local i = 0; i < 3; i++) { local j = i; fs.append(@() j); } print(fs[0]() + \"\" + fs[1]() + fs[2]())", "012"},
    {"closures_loop_var_shared", "local fs = []; foreach (i, v in [10, 20, 30]) fs.append(@() v); print(fs[0]() + \" \" + fs[2]())", "30 30"},
    {"closures_return_captured", "function f() { local x = 5; ::g <- @() x; return x; } local r = f(); print(r + \" \" + g())", "5 5"},
    {"closures_nested", "function a() { local x = 1; return function() { return function() { return ++x; } } } local f = a()(); f(); print(f())", "3"},
    {"default_params", "function f(a, b = 2, c = \"c\") { return a + \"\" + b + c } print(f(1) + \" \" + f(1, 5) + \" \" + f(1, 5, 6))", "12c 15c 156"},
    {"default_params_once", "local n = 0; function g() { return ++n; } function f(x = g()) { return x } f(); f(); print(f() + \" \" + n)", "1 1"},
    {"varargs", "function f(a, ...) { local s = a + \":\"; foreach (v in vargv) s += v; return s + vargv.len() } print(f(1) + \" \" + f(1, 2, 3))", "1:0 1:232"},
    {"lambda", "local sq = @(x) x * x; print(sq(7))", "49"},
    {"recursion_tail", "function f(n, acc) { if (n == 0) return acc; return f(n - 1, acc + 1); } print(f(100000, 0))", "100000"},
    {"classes", "class A { x = 1; static s = \"S\"; constructor(v) { x = v; } function get() { return x; } } local a = A(5); print(a.get() + \" \" + A.s + \" \" + a.s + \" \" + (a instanceof A) + \" \" + (a.getclass() == A))", "5 S S true true"},
    {"inheritance", "class A { function name() { return \"A\"; } function hello() { return \"hi \" + name(); } } class B extends A { function name() { return \"B\" + base.name(); } } print(B().hello() + \" \" + (B() instanceof A) + \" \" + (B.getbase() == A))", "hi BA true true"},
    {"ctor_chain", "class A { v = 0; constructor(x) { v = x; } } class B extends A { w = 0; constructor(x) { base.constructor(x * 2); w = x; } } local b = B(3); print(b.v + \" \" + b.w)", "6 3"},
    {"class_defaults_shared", "class C { arr = []; } local a = C(), b = C(); a.arr.append(1); print(b.arr.len())", "1"},
    {"class_no_ctor_args", "class C {} local c = C(1, 2, 3); print(typeof c)", "instance"},
    {"class_add_method", "class C {} function C::m() { return 42; } C.n <- @() 7; print(C().m() + C().n())", "49"},
    {"class_attributes", "class C </ a = 1 /> { </ b = 2 /> f = 3; } print(C.getattributes(null).a + \" \" + C.getattributes(\"f\").b)", "1 2"},
    {"class_foreach", "class C { a = 1; function f() {} } local n = 0; foreach (k, v in C) n++; print(n)", "2"},
    {"instance_clone", "class C { v = 1; function _cloned(o) { v = o.v + 10; } } local a = C(); local b = clone a; print(b.v)", "11"},
    {"meta_arith", "class V { x = 0; constructor(a) { x = a; } function _add(o) { return V(x + o.x); } function _sub(o) { return V(x - o.x); } function _mul(o) { return V(x * o); } function _unm() { return V(-x); } function _tostring() { return \"V\" + x; } } print((V(1) + V(2)) + \" \" + (V(5) - V(1)) + \" \" + (V(2) * 3) + \" \" + (-V(4)))", "V3 V4 V6 V-4"},
    {"meta_cmp", "class N { n = 0; constructor(a) { n = a; } function _cmp(o) { return n - o.n; } } local a = [N(3), N(1), N(2)]; a.sort(); print(a[0].n + \"\" + a[2].n + (N(1) < N(2)))", "13true"},
    {"meta_get_set", "local d = { _get = function(k) { if (k == \"magic\") return 42; throw null; }, _set = function(k, v) { ::log <- k + \"=\" + v; } }; local t = {}.setdelegate(d); t.x = 5; print(t.magic + \" \" + log + \" \" + (\"magic\" in t))", "42 x=5 false"},
    {"meta_get_missing", "local t = {}.setdelegate({ _get = function(k) { throw null; } }); try { t.nope; } catch (e) { print(e); }", "the index 'nope' does not exist"},
    {"meta_call", "class F { function _call(env, a, b) { return a * b; } } local f = F(); print(f(6, 7))", "42"},
    {"meta_newslot_delslot", "local log = []; local t = {}.setdelegate({ _newslot = function(k, v) { log.append(k); }, _delslot = function(k) { return \"del \" + k; } }); t.a <- 1; print(log[0] + \" \" + (\"a\" in t) + \" \" + (delete t.b))", "a false del b"},
    {"meta_typeof_nexti", "class R { function _typeof() { return \"range\"; } function _nexti(i) { if (i == null) return 0; return i < 2 ? i + 1 : null; } function _get(i) { return i * 10; } } local s = \"\"; foreach (i, v in R()) s += v; print(typeof R() + s)", "range01020"},
    {"meta_newmember", "::log <- \"\"; class A { function _newmember(n, v, a, st) { ::log += n; this.rawnewmember(n, v, a, st); } } class B extends A { x = 1; function f() { return 2; } } print(log + \" \" + B().f() + B().x)", "xf 21"},
    {"delegation", "local proto = { greet = function() { return \"hi \" + name; } }; local t = { name = \"bob\" }.setdelegate(proto); print(t.greet() + \" \" + (t.getdelegate() == proto))", "hi bob true"},
    {"inherited_newmember", "class A { function _inherited(attr) { ::got <- attr.tag; } } class B extends A </ tag = \"t\" /> {} print(got)", "t"},
    {"generators", "function g(n) { for (local i = 0; i < n; i++) yield i * i; return \"end\"; } local x = g(3); print(resume x + \" \" + resume x + \" \" + resume x + \" \" + resume x + \" \" + x.getstatus())", "0 1 4 end dead"},
    {"generator_foreach", "function g() { yield \"a\"; yield \"b\"; return \"c\"; } local s = \"\"; foreach (i, v in g()) s += i + v; print(s)", "0a1b"},
    {"generator_outer", "function g() { local x = 0; local inc = function() { x++; }; while (true) { inc(); yield x; } } local a = g(); resume a; resume a; print(resume a)", "3"},
    {"threads", "local t = newthread(function(a) { local b = suspend(a + 1); local c = suspend(b * 2); return c + 100; }); print(t.getstatus() + \" \" + t.call(1) + \" \" + t.getstatus() + \" \" + t.wakeup(5) + \" \" + t.wakeup(7) + \" \" + t.getstatus())", "idle 2 suspended 10 107 idle"},
    {"thread_nested_suspend", "function inner() { return suspend(\"in\"); } local t = newthread(function() { return inner() + \"!\"; }); print(t.call() + t.wakeup(\"out\"))", "inout!"},
    {"exceptions", "function f() { throw { code = 7 }; } try { f(); } catch (e) { print(e.code); } try { null.x; } catch (e) { print(\" \" + e); }", "7 the index 'x' does not exist"},
    {"exceptions_nested", "local r = \"\"; try { try { throw \"a\"; } catch (e) { r += e; throw \"b\"; } } catch (e) { r += e; } print(r)", "ab"},
    {"exceptions_loop_break", "local n = 0; for (local i = 0; i < 5; i++) { try { if (i == 2) break; n++; } catch (e) {} } try { throw \"x\"; } catch (e) { n += 10; } print(n)", "12"},
    {"exceptions_through_native", "local r; try { [1, 2].map(function(x) { throw \"m\" + x; }); } catch (e) { r = e; } print(r)", "m1"},
    {"switch", "function s(x) { switch (x) { case 1: return \"one\"; case \"a\": case \"b\": return \"ab\"; case 2.0: return \"two\"; default: return \"other\"; } } print(s(1) + s(\"b\") + s(2) + s(9))", "oneabtwoother"},
    {"switch_fallthrough", "local r = \"\"; switch (1) { case 1: r += \"1\"; case 2: r += \"2\"; break; case 3: r += \"3\"; } print(r)", "12"},
    {"loops", "local r = \"\"; local i = 0; while (i < 3) { i++; if (i == 2) continue; r += i; } do { r += \"d\"; } while (false); for (local j = 0; ; j++) { if (j > 1) break; r += \"f\"; } print(r)", "13dff"},
    {"foreach_kinds", "local s = 0; foreach (c in \"ab\") s += c; local n = 0; foreach (k, v in {a = 1, b = 2}) n += v; print(s + \" \" + n)", "195 3"},
    {"const_enum", "const K = 5; const S = \"s\"; const NEG = -2; enum E { A, B = 10, C = \"x\", D } print(K + S + NEG + E.A + E.B + E.C + E.D)", "5s-2010x1"},
    {"const_bool", "const T = true; print(T)", "true"},
    {"weakref", "local t = {}; local w = t.weakref(); print(typeof w + \" \" + (w.ref() == t)); t = null; print(\" \" + (w.ref() == null))", "weakref true true"},
    {"weakref_in_slot", "local o = {}; local h = { r = o.weakref() }; print(typeof h.r); o = null; print(\" \" + (h.r == null))", "table true"},
    {"weakref_value", "print((5).weakref() + \" \" + typeof (5).weakref())", "5 integer"},
    {"collectgarbage", "local a = {}; local b = { a = a }; a.b <- b; local w = a.weakref(); a = null; b = null; collectgarbage(); print(w.ref() == null)", "true"},
    {"collect_during_native", "local r = [1, 2, 3].map(function(x) { collectgarbage(); return [x]; }); print(r.len() + \" \" + r[0][0] + r[2][0])", "3 13"},
    {"global_resolution", "x <- 1; function f() { return x; } local t = { x = 2, f = f }; print(f() + \" \" + t.f() + \" \" + ::x)", "1 2 1"},
    {"this_assign", "local t = { v = 0, set = function(n) { v = n; } }; t.set(4); print(t.v)", "4"},
    {"bindenv", "local t = { n = \"T\" }; function f() { return this.n; } local g = f.bindenv(t); print(g())", "T"},
    {"call_acall", "function f(a, b) { return this.k + a + b; } print(f.call({k = 1}, 2, 3) + \" \" + f.acall([{k = 10}, 2, 3]) + \" \" + f.pcall({k = 0}, 1, 1))", "6 15 2"},
    {"getinfos", "function f(a, b = 1) {} local i = f.getinfos(); print(i.name + \" \" + i.parameters.len() + \" \" + i.defparams[0] + \" \" + i.native + \" \" + print.getinfos().native)", "f 3 1 false true"},
    {"compilestring", "local f = compilestring(\"return 6 * 7\"); print(f())", "42"},
    {"callee_stackinfos", "function f() { return getstackinfos(1).func == f; } print(f() + \" \" + (callee() != null) + \" \" + getstackinfos(0).src)", "true true NATIVE"},
    {"clone", "local a = [1, [2]]; local b = clone a; b[0] = 9; b[1].append(3); local t = {x = 1}; local u = clone t; u.x = 2; print(a[0] + \" \" + a[1].len() + \" \" + t.x)", "1 2 1"},
    {"increments", "local a = 1; local b = a++; local c = ++a; local t = {v = 1}; local d = t.v++; local e = ++t.v; local arr = [5]; arr[0]--; print(a + \" \" + b + \" \" + c + \" \" + d + \" \" + e + \" \" + t.v + \" \" + arr[0])", "3 1 3 1 3 3 4"},
    {"compound_assign", "local a = 10; a += 5; a -= 1; a *= 2; a /= 4; a %= 4; local t = {v = \"x\"}; t.v += \"y\"; print(a + t.v)", "3xy"},
    {"assign_value", "local a, b; a = b = 3; local t = {}; t.x <- t.y <- 4; print(a + b + t.x + t.y)", "14"},
    {"newline_rules", "local a = 1\n-2\nlocal f = @(x) x\nprint(a + \" \" + f\n(\"y\"))", "-1 y"},
    {"comments", "/* block */ local a = 1 // line\n# hash\nprint(a)", "1"},
    {"line_file", "print(__LINE__ + \" \" + __FILE__)", "1 case.nut"},
    {"unicode_escape", "local s = \"\\u00e9\\x41\"; print(s.len() + \" \" + s[1])", "2 65"},
    {"local_function_quirk", "local function f(n) { return n; } print(f(3))", "3"},
    {"tostring_default", "local s = {}.tostring(); print(s.slice(0, 9))", "(table : "},
    {"number_methods", "print(3.7.tointeger() + \" \" + (3).tofloat() + \" \" + true.tointeger() + \" \" + 2.5.tostring())", "3 3 1 2.5"},
    {"table_methods", "local t = {a = 1}; t.rawset(\"b\", 2); print(t.rawget(\"b\") + \" \" + t.rawin(\"a\") + \" \" + t.rawdelete(\"a\") + \" \" + t.len()); t.clear(); print(\" \" + t.len())", "2 true 1 1 0"},
    {"class_methods", "class C { a = 1; function f() { return 2; } } local c = C.instance(); print(c.a + \" \" + C.rawget(\"f\")() + \" \" + C.rawin(\"a\") + \" \" + c.rawin(\"f\"))", "1 2 true true"},
    {"instance_rawset", "class C { a = 1; } local c = C(); c.rawset(\"a\", 5); print(c.rawget(\"a\"))", "5"},
    {"closure_after_caught_error", "local fs = []; try { local v = 1; fs.append(@() v); v = 2; throw \"e\"; } catch (e) {} try { for (local i = null; i != 5; i -= 3) fs.append(@() i); } catch (e) {} local a = 5, b = 6; print(fs[0]() + \" \" + fs[1]())", "2 (null : 0x0000000000000000)"},
    // the interpreter's shortcuts must not change what these mean
    {"fast_concat_numbers", "local i = 42, n = -7, z = 0; print(\"a\" + i + \",\" + (i + \"b\") + \",\" + (n + \"\") + \",\" + (z + \"\") + \",\" + (9223372036854775807 + \"\") + \",\" + ((-9223372036854775807 - 1) + \"\") + \",\" + (1.5 + \"x\") + \",\" + (\"\" + true))", "a42,42b,-7,0,9223372036854775807,-9223372036854775808,1.5x,true"},
    {"fast_concat_keys", "local t = {k1 = \"one\"}; local k = \"k\" + 1; t[k + \"x\"] <- 2; class C { name = 5; } local s = \"\"; switch (\"a\" + 1) { case \"a1\": s = \"sw\"; } print(t[k] + \" \" + t[\"k1x\"] + \" \" + (k == \"k1\") + \" \" + (\"k1x\" in t) + \" \" + t.len() + \" \" + (k + 2 == \"k\" + 12) + \" \" + C()[\"na\" + \"me\"] + \" \" + s)", "one 2 true true 2 true 5 sw"},
    {"fast_len", "local f = \"\".len; class C { function len() { return 9; } } local t = {}.setdelegate({len = @() 7}); print(\"abc\".len() + \" \" + [1, 2].len() + \" \" + {a = 1}.len() + \" \" + f.call(\"abcd\") + \" \" + C().len() + \" \" + t.len())", "3 2 1 4 9 7"},
    {"fast_int_wrap", "local m = 9223372036854775807; local a = m; a = a + 1; local b = m * 2; local c = (-m - 1) - 100000; local d = m; d = d * 3; local e = m; e += 5; print(a + \" \" + b + \" \" + c + \" \" + d + \" \" + (m + 1) + \" \" + e)", "-9223372036854775808 -2 9223372036854675808 9223372036854775805 -9223372036854775808 -9223372036854775804"},
    {"fast_div_mod", "local x = 17, y = -5, z = 0; print((x / 5) + \" \" + (x % 5) + \" \" + (x / y) + \" \" + (x % y) + \" \" + (-x % 5) + \" \" + (x / 2.0) + \" \" + (x % 5.5) + \" \" + ((-9223372036854775807 - 1) % -1) + \" \" + (1.0 / z) + \" \" + (x * 0.5) + \" \" + (x - 2.5))", "3 2 -3 2 -2 8.5 0.5 0 inf 8.5 14.5"},
    {"fast_metamethods_in_loop", "class V { v = 0; constructor(x) { v = x; } function _add(o) { return V(v + o); } function _mul(o) { return V(v * o); } } local acc = V(0); for (local i = 0; i < 5; i++) acc = acc + i; acc = acc + 100; print(acc.v + \" \" + (acc * 2).v)", "110 220"},
    {"fast_append_shared", "local s = \"ab\"; local t = s; s = s + \"c\"; local u = \"x\"; u = u + u; local w = \"q\"; for (local i = 0; i < 3; i++) w = w + i; print(s + \" \" + t + \" \" + u + \" \" + w)", "abc ab xx q012"},
    {"fast_assign_paths", "local p = 1, q = 0; p = q && p + 1; local r = 5; r = q || r * 2; local n = 3; n = q ? n + 1 : n - 1; local k = 3; k = q != 0 ? k : k * 7; print(p + \" \" + r + \" \" + n + \" \" + k)", "0 10 2 21"},
    {"fast_global_redefined", "function g() { return \"a\"; } local out = \"\"; for (local i = 0; i < 3; i++) { out += g(); ::g <- @() \"b\"; } function h() { return 1; } local a = h(); function h() { return 2; } print(out + \" \" + a + h())", "abb 12"},
    {"fast_fresh_frames", "function a() { local x = 1, y = 2.5, z = true; return x + y + (z ? 1 : 0); } function b() { local p; local q; local s = \"\"; foreach (k, v in [7, 8]) s += k + \":\" + v; return typeof p + typeof q + s; } a(); print(b() + \" \" + a())", "nullnull0:71:8 4.5"},
    {"fast_lookup_sites_follow_changes", "function f() { return 1; } local r = \"\"; for (local i = 0; i < 3; i++) { r += f(); if (i == 0) { for (local k = 0; k < 300; k++) getroottable()[\"g\" + k] <- k; } if (i == 1) { delete getroottable().f; ::f <- @() 3; } } class A { function m() { return \"a\"; } } class B { x = 0; function m() { return \"b\"; } } local s = \"\"; foreach (o in [A(), B(), A(), {m = @() \"t\"}, B()]) s += o.m(); class P { n = 0; function inc() { n += 1; return n; } } class Q extends P { extra = 5; } local p = P(), q = Q(); p.inc(); q.inc(); q.inc(); local t = {v = 1}; local u = \"\"; for (local i = 0; i < 3; i++) { u += t.v; if (i == 0) { delete t.v; t.w <- 0; t.v <- 2; } } print(r + \" \" + s + \" \" + p.n + \" \" + q.n + \" \" + q.extra + \" \" + u)", "113 abatb 1 2 5 122"},
    {"versions", "print(_versionnumber_ + \" \" + _charsize_ + _intsize_ + _floatsize_)", "310 284"},
};

// The fixture is empty and exists to tie the suite to its row type, which gives the test body
// GetParam(). googletest constructs a new fixture object for each row, so a member added here
// would not carry anything from one script to the next.
class LanguageTest : public ::testing::TestWithParam<Case> {};

// Both checks are EXPECT rather than ASSERT, so a script that stops halfway reports its error and
// also the difference between the expected text and what it had printed by then. That partial
// output often shows which expression of a long row went wrong.
TEST_P(LanguageTest, PrintsExpectedOutput) {
  // A reference to the row that googletest holds for this test. The row contains only pointers,
  // and they stay valid because the table's strings are literals with static storage; a row built
  // from a temporary std::string would leave them dangling.
  const Case& c = GetParam();
  // A machine for this row alone. Scripts reuse the same global names with different meanings:
  // "meta_get_set" stores a string in ::log, "meta_newmember" starts it empty and appends to it,
  // and dozens define f, g or C. On a shared machine the results would depend on which rows ran
  // before, and running a single test by filter could give another outcome.
  Machine m(false);
  // The script runs with the root table as its `this`, which top-level slot creation needs.
  // "global_resolution" shows the effect: x <- 1 makes a global, so f() finds 1; called as t.f()
  // the same function finds the table's own x, 2; and ::x is still the global 1, hence "1 2 1".
  // The result is true only if the script ran to its end with no error left uncaught; errors it
  // catches itself do not count.
  bool ok = m.RunRoot(c.src);
  // The message after << is evaluated only when the check fails. It adds the interpreter's own
  // error text, without which the log would say no more than that ok was false.
  EXPECT_TRUE(ok) << m.LastError();
  // The comparison covers the whole text, so extra output fails as surely as missing output. In
  // "generator_foreach" the expected "0a1b" pairs a counter from 0 with each yielded value; if the
  // loop also visited the value given to return, "2c" would follow and the row would fail.
  EXPECT_EQ(m.Printed(), c.out);
}

// ValuesIn makes one test per row and the lambda names it after the row, as in
// Squirrel/LanguageTest.PrintsExpectedOutput/arith_int. Without the lambda the suffix would be the
// row's index, so inserting a row would rename all the tests after it and break filters that
// select one.
INSTANTIATE_TEST_SUITE_P(Squirrel, LanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A type apart from Case although the layout is the same: the last field here is an error text
// rather than output, and the separate type keeps a row of one table from being fed to the other
// suite.
struct ErrCase {
  // Follows the same naming rules as in the first table, with uniqueness needed only among the
  // rows of kErrors.
  const char* name;
  // The error has to leave the script uncaught, so a try around the failing expression would turn
  // the row into a failure. Statements before it only set the scene: in "dead_generator" the first
  // resume yields 1, the second runs the function to its end, and just the third raises.
  const char* src;
  // The bare message, with no source name, line or call stack. It is matched character for
  // character, so the wording, the quotes and even the blank before the semicolon in "parameter 1
  // has an invalid type 'string' ; expected: 'integer|float'" are part of what scripts and hosts
  // may see. For a thrown string the message is that string, as "thrown_value" shows.
  const char* err;
};

// Several rows reach one error by different routes, because a literal operand, a local operand and
// a loop's own step or test may be executed differently. In "loop_counter_replaced" the test 0 < 3
// passes, the body puts a table in i, and the step then fails to add 1 to it, hence 'table' and
// 'integer'. "int_min_div" divides the smallest integer by -1; the quotient, 9223372036854775808,
// is one above the largest integer, so it raises, whereas the remainder of the same operands is 0
// in kCases. Plain recursion and recursion through a _get metamethod end in two different overflow
// messages.
const ErrCase kErrors[] = {
    {"missing_index", "local t = {}; t.nope", "the index 'nope' does not exist"},
    {"missing_global", "undefinedvar + 1", "the index 'undefinedvar' does not exist"},
    {"call_null", "local f; f()", "attempt to call 'null'"},
    {"wrong_params", "function f(a) {} f()", "wrong number of parameters"},
    {"too_many_params", "function f(a) {} f(1, 2)", "wrong number of parameters"},
    {"native_type", "\"a\".slice(\"x\")", "parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
    {"div_zero", "local a = 1; a / 0", "division by zero"},
    {"mod_zero", "local a = 1; a % 0", "modulo by zero"},
    {"int_min_div", "local m = -9223372036854775807 - 1; m / -1", "integer overflow"},
    {"arith", "\"a\" - 1", "arith op - on between 'string' and 'integer'"},
    {"bitwise", "1.5 & 1", "bitwise op between 'float' and 'integer'"},
    {"bnot", "~1.5", "attempt to perform a bitwise op on a float"},
    {"negate", "-{}", "attempt to negate a table"},
    {"compare", "1 < \"x\"", "comparison between '1' and 'x'"},
    {"compare_types", "[] < {}", "comparison between 'array' and 'table'"},
    {"loop_counter_type", "for (local i = \"a\"; i < 3; i++) {}", "comparison between 'a' and '3'"},
    {"loop_limit_type", "for (local i = 0; i < \"x\"; i++) {}", "comparison between '0' and 'x'"},
    {"loop_counter_replaced", "local t = {}; for (local i = 0; i < 3; i++) i = t;", "arith op + on between 'table' and 'integer'"},
    {"set_null", "local n = null; n.x = 1", "trying to set 'null'"},
    {"newslot_null_key", "local t = {}; t[null] <- 1", "null cannot be used as index"},
    {"newslot_instance", "class C {} C().x <- 1", "class instances do not support the new slot operator"},
    {"modify_class", "class C {} local c = C(); C.x <- 1", "trying to modify a class that has already been instantiated"},
    {"inherit", "local x = 1; class C extends x {}", "trying to inherit from a integer"},
    {"clone", "clone 1", "cloning a integer"},
    {"delete_instance", "class C { a = 1 } delete C().a", "cannot delete a slot from instance"},
    {"delete_other", "local a = [1]; delete a[0]", "attempt to delete a slot from a array"},
    {"delete_missing", "local t = {}; delete t.x", "the index 'x' does not exist"},
    {"iterate", "foreach (x in 5) {}", "cannot iterate integer"},
    {"nexti", "class C {} foreach (x in C()) {}", "_nexti failed"},
    {"cmp_return", "class C { function _cmp(o) { return \"x\"; } } C() < C()", "_cmp must return an integer"},
    {"dead_generator", "function g() { yield 1; } local x = g(); resume x; resume x; resume x", "resuming dead generator"},
    {"resume_nongen", "resume 1", "trying to resume a 'integer',only genenerator can be resumed"},
    {"instanceof", "1 instanceof 2", "cannot apply instanceof between a integer and a integer"},
    {"assert", "assert(0)", "assertion failed"},
    {"array_index", "local a = [1]; a[5]", "the index '5' does not exist"},
    {"array_set_index", "local a = [1]; a[5] = 1", "the index '5' does not exist"},
    {"array_key_type", "local a = [1]; a[\"x\"] = 1", "indexing array with string"},
    {"array_pop", "[].pop()", "empty array"},
    {"array_top", "[].top()", "top() on a empty array"},
    {"array_insert", "[].insert(2, 1)", "index out of range"},
    {"array_remove", "[].remove(0)", "idx out of range"},
    {"set_class", "class C { a = 1 } C.a = 2", "trying to set 'class'"},
    {"instance_method_assign", "class C { function f() {} } C().f = 1", "the index 'f' does not exist"},
    {"slice", "\"abc\".slice(2, 1)", "wrong indexes"},
    {"slice_range", "\"abc\".slice(0, 10)", "slice out of range"},
    {"tointeger", "\"zz\".tointeger()", "cannot convert the string"},
    {"print_args", "print(\"a\", \"b\")", "wrong number of parameters"},
    {"wakeup_idle", "newthread(@() 1).wakeup()", "cannot wakeup a idle thread"},
    {"compilestring", "compilestring(\"local base = 1\")", "expected 'IDENTIFIER'"},
    {"thrown_value", "throw \"custom\"", "custom"},
    {"stack_overflow", "function f(n) { return 1 + f(n + 1); } f(0)", "stack overflow"},
    {"native_overflow", "local t = {}.setdelegate({ _get = function(k) { return this[k + \"x\"]; } }); t.a", "Native stack overflow"},
    {"suspend_main", "suspend(1)", "cannot suspend the main thread"},
    {"mod_zero_literal", "local x = 5; local y = x % 0", "modulo by zero"},
    {"mod_zero_local", "local x = 5, z = 0; local y = x % z", "modulo by zero"},
    {"div_zero_literal", "local x = 5; x = x / 0", "division by zero"},
    {"div_overflow", "local m = -9223372036854775807 - 1; m = m / -1", "integer overflow"},
    {"mul_table", "local t = {}; t = t * 2", "arith op * on between 'table' and 'integer'"},
    {"len_of_another_type", "local f = \"\".len; f.call([1, 2])", "parameter 0 has an invalid type 'array' ; expected: 'string'"},
    {"thread_error", "newthread(function() { throw \"inner\"; }).call()", "inner"},
};

// Binds the second suite to ErrCase. The distinct class name is also what keeps its tests apart
// from those of LanguageTest, as both are instantiated under the same Squirrel prefix.
class ErrorTest : public ::testing::TestWithParam<ErrCase> {};

// Passes only if the script fails and fails for the stated reason. Checking the failure alone
// would let a typing slip in a row pass as the expected error, since a script that does not
// compile fails too. Output is not compared here, so a row may print before it raises.
TEST_P(ErrorTest, RaisesExactMessage) {
  const ErrCase& c = GetParam();
  // A new machine also means that the last error read below can only come from this row's script,
  // and that whatever an aborted script leaves behind, such as half-built globals or a grown stack
  // after "stack_overflow", ends with the test.
  Machine m(false);
  // This has to come before the message is read, since running the script is what sets it. As the
  // check does not stop the test, a script that unexpectedly succeeds is reported together with
  // the error text the machine holds, if there is one.
  EXPECT_FALSE(m.RunRoot(c.src));
  // Equality rather than a search for a part of the text: "stack overflow" and "Native stack
  // overflow" are separate outcomes here, and a looser match could take one for the other.
  EXPECT_EQ(m.LastError(), c.err);
}

// Names each test after its row, for example Squirrel/ErrorTest.RaisesExactMessage/div_zero, so a
// failure in the log points straight to the entry in kErrors.
INSTANTIATE_TEST_SUITE_P(Squirrel, ErrorTest, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrCase>& i) { return std::string(i.param.name); });

}  // namespace
