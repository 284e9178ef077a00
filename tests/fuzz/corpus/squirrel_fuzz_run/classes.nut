// Classes: constructors, fields, statics, methods, inheritance, base calls, attributes,
// instantiation rules and class modification.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

class Animal {
    name = null;
    constructor(n) { name = n; }
    function speak() { return name + " makes a sound"; }
    function describe() { return "I am " + name + ": " + speak(); }
}
class Dog extends Animal {
    constructor(n) { base.constructor(n); }
    function speak() { return name + " barks"; }
    function baseSpeak() { return base.speak(); }
}
local a = Animal("cat");
local d = Dog("rex");
p(a.speak());
p(d.speak());
p(d.describe());
p(d.baseSpeak());
p(d instanceof Dog);
p(d instanceof Animal);
p(a instanceof Dog);
p(5 instanceof Dog);
p(d.getclass() == Dog);
p(Dog.getbase() == Animal);
p(Animal.getbase() == null);
p(typeof d);
p(typeof Dog);

class Point {
    x = 0;
    y = 0;
    static ORIGIN = "origin";
    constructor(a, b) { x = a; y = b; }
    function len2() { return x * x + y * y; }
}
local pt = Point(3, 4);
p(pt.len2());
p(Point.ORIGIN);
p(pt.ORIGIN);
err(function() { pt.z <- 1; });
err(function() { pt.z = 1; });
err(@() Point(1));

class Holder { items = []; }
local h1 = Holder();
local h2 = Holder();
h1.items.append(1);
p(h2.items.len());

class Empty {}
p(typeof Empty(1, 2));

local raw = Point.instance();
p(raw.x);

Point.sum <- function() { return x + y; };
p(pt.sum());
err(function() { Point.newfield <- 5; });
function Point::scale(k) { x *= k; y *= k; return this; }
p(pt.scale(2).x);

class Attr </ version = 2 /> {
    </ tag = "field" />
    val = 1;
}
p(Attr.getattributes(null).version);
p(Attr.getattributes("val").tag);

local pc = clone pt;
pc.x = 100;
p(pt.x + "," + pc.x);

local Anon = class { v = 5; };
p(Anon().v);
p("len2" in pt);
p("nothing" in pt);
p(pt.rawin("x"));

class Base {
    function who() { return "base"; }
    function call() { return who(); }
}
class Mid extends Base { function who() { return "mid"; } }
class Leaf extends Mid { function who() { return "leaf+" + base.who(); } }
p(Leaf().call());
p(Mid().call());
p(Base().call());
