// The class, instance and function default delegates.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

class A {
    x = 1;
    function f() { return "f"; }
}
p(A.rawget("x"));
A.rawset("y", 2);
p(A.rawin("y"));
A.newmember("z", 3);
p(A.rawin("z"));
p(A.setattributes("x", { note = "n" }) == null);
p(A.getattributes("x").note);
local inst = A();
p(inst.getclass() == A);
p(inst.rawget("x"));
inst.rawset("x", 5);
p(inst.x);
p(inst.rawin("f"));
p(inst.rawin("nothing"));
p(inst.y + inst.z);
local bare = A.instance();
p(bare.x);
class B extends A { function f() { return "B" + base.f(); } }
p(B().f());
p(B.rawin("z"));
local info = print.getinfos();
p(info.native + " " + info.name);
local g = function(a, b) { return this.v + a + b; };
p(g.acall([{ v = 1 }, 2, 3]));
p(g.pacall([{ v = "s" }, 2, 3]));
local gi = g.getinfos();
p(gi.native + " " + gi.parameters.len() + " " + gi.parameters[1]);
local t = { n = 0 };
function counter() { return ++n; }
local bound = counter.bindenv(t);
bound();
bound();
p(t.n);
p(typeof callee());
