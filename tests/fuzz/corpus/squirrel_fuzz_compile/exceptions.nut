// try / catch, throw of any value, runtime error messages, nesting and recovery.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

try { throw "msg"; } catch (e) p(e);
try { throw 42; } catch (e) p(e + 1);
try { throw { code = 7 }; } catch (e) p(e.code);
try { throw null; } catch (e) p(e == null);
err(@() undefined_function());
err(function() { local n = null; n(); });
function thrower(v) { throw v; }
function middle() { thrower("deep"); }
err(middle);
try {
    try { throw "inner"; } catch (e) { throw e + "+outer"; }
} catch (e) p(e);
local r = "start";
try {
    r = "in try";
    throw 0;
    r = "not here";
} catch (e) {
    r += " caught " + e;
}
p(r);
err(@() assert(false));
err(@() assert(null));
assert(1 == 1);
p("assert passed");
local count = 0;
for (local i = 0; i < 5; i++) {
    try {
        if (i % 2) throw i;
        count += 10;
    } catch (e) {
        count += e;
    }
}
p(count);
function rec(n) { return rec(n + 1) + 1; }
try { rec(0); } catch (e) p(e.find("stack overflow") != null);
p("still running");
err(@() 1 < "x");
err(@() [] < 1);
err(@() clone 5);
err(@() 1 instanceof 2);
err(function() { foreach (x in 5) {} });
err(function() { local nn = null; nn.x = 1; });
err(function() { local nn = 5; nn.x <- 1; });
err(function() { local arr = [1]; delete arr.x; });
err(function() { class C {} ; local c = C(); delete c.x; });
err(@() "abc".nosuchmethod());
err(function() { local t = {}; t.f = 1; });
err(function() { class K {} ; K.v = 1; });
err(function() { class K extends 5 {} });
