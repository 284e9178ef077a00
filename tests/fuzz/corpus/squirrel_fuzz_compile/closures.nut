// Closures and free variables, default parameters, varargs, lambdas, explicit `this`,
// bound environments and tail calls.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

function makeCounter() {
    local n = 0;
    return function() { n++; return n; };
}
local c1 = makeCounter();
local c2 = makeCounter();
c1();
c1();
p(c1());
p(c2());

function pair() {
    local x = 0;
    return [function() { x += 1; }, function() { return x; }];
}
local pr = pair();
pr[0]();
pr[0]();
p(pr[1]());

function def(a, b = 10, c = "z") { return a + b + c; }
p(def(1));
p(def(1, 2));
p(def(1, 2, "y"));

function va(first, ...) {
    local s = first;
    foreach (v in vargv) s += v;
    return s + ":" + vargv.len();
}
p(va(1, 2, 3));
p(va(1));
err(@() def());
err(@() (function(a) {})(1, 2));

local sq = @(x) x * x;
p(sq(7));

local env = { k = "env" };
function getk() { return this.k; }
p(getk.call(env));
p(getk.acall([env]));
p(getk.pcall(env));
p(getk.pacall([env]));
local bound = getk.bindenv(env);
local other = { k = "other", f = bound };
p(other.f());

local counter = 0;
function nextValue() { counter++; return counter; }
function once(v = nextValue()) { return v; }
p(once());
p(once());
p(counter);

local fns = [];
for (local i = 0; i < 3; i++) {
    local j = i;
    fns.append(function() { return j; });
}
p(fns[0]() + "" + fns[1]() + fns[2]());

local gs = [];
for (local i = 0; i < 3; i++) gs.append(function() { return i; });
p(gs[0]() + "" + gs[1]());

function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
p(fact(10));

function tail(n, acc) {
    if (n == 0) return acc;
    return tail(n - 1, acc + 1);
}
p(tail(100000, 0));

p(typeof fact);
local info = def.getinfos();
p(info.name + " " + info.parameters.len() + " " + info.defparams.len() + " " + info.native);
p(print.getinfos().native);

function outer() {
    local a = 1;
    return function() { return function() { return a + 1; }; };
}
p(outer()()());

local shadow = 1;
function useShadow() { local shadow = 2; return shadow; }
p(useShadow() + shadow);
