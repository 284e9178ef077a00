// Metamethods of classes and of table delegates.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

class Vec {
    x = 0;
    y = 0;
    constructor(a, b) { x = a; y = b; }
    function _add(o) { return Vec(x + o.x, y + o.y); }
    function _sub(o) { return Vec(x - o.x, y - o.y); }
    function _mul(k) { return Vec(x * k, y * k); }
    function _div(k) { return Vec(x / k, y / k); }
    function _modulo(k) { return Vec(x % k, y % k); }
    function _unm() { return Vec(-x, -y); }
    function _tostring() { return "(" + x + "," + y + ")"; }
    function _cmp(o) { return (x * x + y * y) <=> (o.x * o.x + o.y * o.y); }
    function _typeof() { return "Vec"; }
    function _cloned(orig) { ::clonedFrom <- orig.x; }
}
local a = Vec(1, 2), b = Vec(3, 4);
p(a + b);
p(b - a);
p(a * 3);
p(b / 2);
p(b % 2);
p(-a);
p(a < b);
p(b > a);
p(a <= a);
p((a <=> b) < 0);
p(typeof a);
p(type(a));
p(a.tostring());
p("v=" + a);
local c = clone a;
p(::clonedFrom);
p(a == c);
p(a == a);
local vs = [Vec(3, 0), Vec(1, 0), Vec(2, 0)];
vs.sort();
p(vs[0].x + "" + vs[1].x + vs[2].x);

local log = [];
local del = {
    _get = function(k) { if (k == "magic") return 42; throw null; },
    _set = function(k, v) { log.append(k + "=" + v); },
    _newslot = function(k, v) { log.append("new " + k); },
    _delslot = function(k) { log.append("del " + k); return "deleted"; },
    _call = function(env, x, y) { return x + y; },
    _unm = function() { return "negated"; },
    _typeof = function() { return "proxy"; },
    _tostring = function() { return "a proxy"; }
};
local tt = {}.setdelegate(del);
p(tt.magic);
err(@() tt.other);
tt.foo = 5;
tt.bar <- 6;
p(delete tt.baz);
p(tt(3, 4));
p(-tt);
p(typeof tt);
p(tt);
p(log.len() + " " + log[0] + "|" + log[1] + "|" + log[2]);
p("magic" in tt);
p("bar" in tt);

class Squares {
    n = 0;
    constructor(k) { n = k; }
    function _nexti(prev) {
        if (prev == null) return n > 0 ? 0 : null;
        return prev + 1 < n ? prev + 1 : null;
    }
    function _get(i) { if (typeof i == "integer") return i * i; throw null; }
}
local out = "";
foreach (i, v in Squares(4)) out += i + ":" + v + " ";
p(out);

class Dyn {
    store = null;
    constructor() { store = {}; }
    function _set(k, v) { store[k] <- v; }
    function _get(k) { if (k in store) return store[k]; throw null; }
    function _newslot(k, v) { store[k] <- "slot " + v; }
    function _delslot(k) { local v = store[k]; delete store[k]; return v; }
}
local dy = Dyn();
dy.q = 9;
p(dy.q);
dy.r <- 1;
p(dy.r);
p(delete dy.q);
err(@() dy.q);
err(@() dy.missing);

class Callable { function _call(env, n) { return n * 3; } }
p(Callable()(5));

class BaseM { function _inherited(attrs) { ::inheritedAttr <- attrs == null ? "none" : attrs.k; } }
class DerivedM extends BaseM </ k = "attr" /> {}
p(::inheritedAttr);

class Tracked {
    function _newmember(name, value, attrs, isstatic) {
        ::members <- (::members ? ::members + "," : "") + name;
        this.rawnewmember(name, value, attrs, isstatic);
    }
}
::members <- null;
class Child extends Tracked { a = 1; function b() { return 2; } }
p(::members);
p(Child().a + Child().b());

class NoCmp {}
local n1 = NoCmp(), n2 = NoCmp();
p((n1 < n2) != (n2 < n1));
class BadCmp { function _cmp(o) { return "x"; } }
err(@() BadCmp() < BadCmp());
