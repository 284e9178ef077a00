// Coroutine threads: call, suspend, wakeup, status, errors and wakeupthrow.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

function worker(a, b) {
    local x = suspend(a + b);
    local y = suspend(x * 2);
    return "end " + y;
}
local t = newthread(worker);
p(typeof t);
p(t.getstatus());
p(t.call(1, 2));
p(t.getstatus());
p(t.wakeup(10));
p(t.wakeup("z"));
p(t.getstatus());
err(@() t.wakeup(1));

function inner() { suspend("from inner"); return 5; }
function outer() { local r = inner(); return r + 1; }
local t2 = newthread(outer);
p(t2.call());
p(t2.wakeup());


local t4 = newthread(function() {
    try { suspend(1); } catch (e) { return "caught " + e; }
    return "not caught";
});
p(t4.call());
p(t4.wakeupthrow("oops"));

::selfThread <- newthread(function() { return ::selfThread.getstatus(); });
p(::selfThread.call());

local t5 = newthread(function() { return this == getroottable(); });
p(t5.call());

local t6 = newthread(function() { local v = suspend(); return v == null; });
t6.call();
p(t6.wakeup());

try { suspend(1); p("suspended the host"); } catch (e) p("suspend outside a thread fails");

// thread.call reports an uncaught error inside the thread as well: keep the report quiet.
seterrorhandler(function(e) {});
local t3 = newthread(function() { throw "thread error"; });
err(@() t3.call());
