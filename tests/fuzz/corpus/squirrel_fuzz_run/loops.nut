// Counting loops (a local stepped by ++, --, += or -= a literal and tested against a local or
// a literal run as one step-and-test instruction): every compare, the general paths for
// floats, wrap-around, metamethod operands, and bodies that change the counter or the limit.
function p(x) { print(x + "\n"); }

local r = "";
for (local i = 0; i < 3; i++) r += i;
for (local i = 3; i > 0; i--) r += i;
local n = 2;
for (local i = 0; i != n; ++i) r += i;
for (local i = 5; i >= 4; --i) r += i;
for (local i = 1; i <= 2; i++) r += i;
for (local i = 0; i == 0; i++) r += "e";
for (local i = 0; i < 0; i++) r += "x";
p(r);

r = "";
for (local i = 0; i < 10; i++) { if (i == 1) continue; if (i == 3) break; r += i; }
local lim = 3;
for (local i = 0; i < lim; i++) { lim = 5; r += i; }
for (local i = 0; i < 10; i++) { r += i; i += 3; }
local fs = [];
for (local i = 0; i < 3; i++) fs.append(@() i);
foreach (f in fs) r += f();
p(r);

// the counter wraps from the largest integer to the smallest
local c = 0, last = 0;
for (local i = 9223372036854775806; i > 0; i++) { c++; last = i; }
p(c + " " + last);
c = 0;
for (local i = -9223372036854775807; i < 0; i--) c++;
p(c);

// floats on either side
r = "";
for (local i = 0.5; i < 3; i++) r += i + ",";
for (local i = 0; i < 2.5; i++) r += i;
local f = 1.5;
for (local i = 0; i <= f; i++) r += i;
for (local i = 3; i >= 0.5; i--) r += typeof i;
for (local i = 0; i < 3; i++) { r += i; if (i == 1) i = 1.5; }
p(r);

// instances step and compare through their metamethods
class C {
  v = 0;
  constructor(x) { v = x; }
  function _add(o) { return C(v + o); }
  function _sub(o) { return C(v - o); }
  function _cmp(o) { return v < o.v ? -1 : v > o.v ? 1 : 0; }
}
r = "";
local top = C(2);
for (local i = C(0); i <= top; i++) r += i.v;
local bottom = C(0);
for (local i = C(3); i > bottom; i--) r += i.v;
p(r);

// equality against null
r = "";
local none = null;
for (local i = 0; i != none; i++) { r += i; if (i == 2) break; }
p(r);

// a local stepped by a literal (`+=`, `-=`) runs the same operation as before, fused or not
r = "";
for (local i = 0; i < 10; i += 3) r += i;
for (local i = 10; i > 0; i -= 4) r += i;
local s = "a";
s += 1;
s += 0;
local g = 0.5;
g += 2;
g -= 1;
local x = 5;
x += -1;
x -= -2;
local m = 9223372036854775807;
m += 1;
local k = 0;
k += 32767;
k -= 32768;
class D {
  v = 0;
  constructor(a) { v = a; }
  function _add(o) { return D(v + o * 10); }
  function _sub(o) { return D(v - o * 100); }
}
local d = D(1);
d += 2;
d -= 3;
local y = 0;
local z = (y += 4);
p(r + " " + s + " " + g + " " + x + " " + m + " " + k + " " + d.v + " " + z + y);
try { s -= 1; } catch (e) { p(e); }
