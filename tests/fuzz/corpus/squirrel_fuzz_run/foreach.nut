// foreach over every iterable type, loop control, loop variable capture; while, do and for.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }
function join(a) { local s = ""; foreach (i, x in a) s += (i ? " " : "") + x; return s; }

local s = "";
foreach (i, v in [10, 20, 30]) s += i + ":" + v + " ";
p(s);
s = "";
foreach (v in ["a", "b"]) s += v;
p(s);
s = "";
foreach (i, c in "hey") s += i + "" + c.tochar();
p(s);
local total = 0;
foreach (k, v in { a = 1, b = 2, c = 3 }) total += v;
p(total);
class C {
    x = 1;
    static st = 2;
    function m() {}
}
local names = [];
foreach (k, v in C) names.append(k);
names.sort();
p(join(names));
s = "";
foreach (v in [1, 2, 3, 4, 5]) {
    if (v == 2) continue;
    if (v == 4) break;
    s += v;
}
p(s);
local pairs = 0;
foreach (x in [1, 2]) foreach (y in [1, 2, 3]) pairs++;
p(pairs);
local fs = [];
foreach (v in [1, 2, 3]) fs.append(function() { return v; });
p(fs[0]() + "" + fs[2]());
local gs = [];
foreach (v in [1, 2, 3]) {
    local w = v;
    gs.append(@() w);
}
p(gs[0]() + "" + gs[2]());
err(function() { foreach (x in C()) {} });
foreach (v in []) p("never");
foreach (v in {}) p("never");
p("empty ok");
local i = 0;
while (i < 3) i++;
p(i);
local j = 10;
do { j++; } while (j < 5);
p(j);
local acc = "";
for (local k = 0, m = 5; k < m; k += 2) acc += k;
p(acc);
for (;;) { break; }
p("for ok");
local n = 0;
while (true) {
    n++;
    if (n < 5) continue;
    break;
}
p(n);
local idx = 0;
for (idx = 0; idx < 10; idx++) if (idx * idx > 20) break;
p(idx);
