// Generators: resume, status, foreach over a generator, errors.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

function gen(n) {
    for (local i = 0; i < n; i++) yield i * 10;
    return "done";
}
local g = gen(3);
p(typeof g);
p(g.getstatus());
p(resume g);
p(resume g);
p(resume g);
p(resume g);
p(g.getstatus());
err(@() resume g);

local s = "";
foreach (i, v in gen(3)) s += i + "=" + v + " ";
p(s);

function fib() {
    local a = 0, b = 1;
    while (true) {
        yield a;
        local t = a + b;
        a = b;
        b = t;
    }
}
local f = fib();
local out = "";
for (local i = 0; i < 10; i++) out += (resume f) + " ";
p(out);

err(@() resume 5);

function selfStatus() { yield ::running.getstatus(); }
::running <- selfStatus();
p(resume ::running);

function thrower() { yield 1; throw "boom"; }
local t = thrower();
resume t;
err(@() resume t);
p(t.getstatus());

function empty() { yield; }
p((resume empty()) == null);

function withArgs(a, b = 2) { yield a + b; yield a * b; }
local w = withArgs(5);
p(resume w);
p(resume w);
