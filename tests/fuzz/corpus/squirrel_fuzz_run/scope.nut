// Name resolution: locals, free variables, `this` slots and the root-table fallback.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

::gv <- 1;
local env = { own = 0 };
local f = function() { gv = 2; own = 5; made <- 3; };
f.call(env);
p(::gv);
p(env.own);
p(env.made);
p("made" in getroottable());
p("gv" in env);
p((function() { return gv; }).call({}));
p((function() { return gv; }).call(null));
err(@() (function() { x <- 1; }).pcall(null));
err(@() (function() { gv = 3; }).pcall(null));
err(@() (function() { return nowhere; }).pcall({}));
err(@() (function() { nowhere = 1; }).pcall({}));
local gv = "local";
p(gv);
p(::gv);
top <- "top";
p(getroottable().top);
function declared() { return "declared"; }
p(getroottable().declared());
local proto = { shared = "from proto", function who() { return this.name; } };
local obj = { name = "obj" }.setdelegate(proto);
p(obj.shared);
p(obj.who());
p(obj.len());
local info = (function() { local inner = 42; return getstackinfos(1); })();
p(info.locals.inner + " " + info.line + " " + info.src);
