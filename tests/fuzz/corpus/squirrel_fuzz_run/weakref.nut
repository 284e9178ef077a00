// Weak references: ref(), release by reference counting, automatic dereference in slots.
function p(x) { print(x + "\n"); }

local t = { name = "obj" };
local w = t.weakref();
p(typeof w);
p(w.ref().name);
t = null;
p(w.ref() == null);
p((5).weakref());
p(typeof (1.5).weakref());
p(typeof true.weakref());
local target = [1, 2, 3];
local holder = { ref = target.weakref() };
p(typeof holder.ref);
p(holder.ref.len());
target = null;
p(holder.ref == null);
local obj = {};
local arr = [obj.weakref()];
p(typeof arr[0]);
obj = null;
p(arr[0] == null);
class K {}
local k = K();
local wk = k.weakref();
p(wk.ref() == k);
k = null;
p(wk.ref() == null);
local f = function() { return 1; };
local wf = f.weakref();
p(wf.ref()());
local cyc = {};
cyc.self <- cyc;
local wc = cyc.weakref();
cyc = null;
collectgarbage();
p(wc.ref() == null);
