// The system library: time, clock, date, getenv, system, remove and rename.
// vargv[0] is a scratch folder.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

p(typeof time());
p(time() > 1600000000);
p(typeof clock());
p(clock() >= 0);
local d = date(0, 'u');
p(d.year + "-" + d.month + "-" + d.day + " " + d.hour + ":" + d.min + ":" + d.sec);
p(d.wday + " " + d.yday);
local d2 = date(86400 * 365 + 3600 * 5 + 61, 'u');
p(d2.year + " " + d2.month + " " + d2.day + " " + d2.hour + " " + d2.min + " " + d2.sec + " " + d2.wday);
local d3 = date(86400 * 59, 'u');
p(d3.month + " " + d3.day + " " + d3.yday);
p(date().year >= 2024);
p(date(time()).len());
p(getenv("VELMOR_SURELY_UNSET_VARIABLE_12345") == null);
p(typeof getenv("PATH"));
p(system("exit 3"));
p(system("true"));
local dir = vargv[0];
local fa = dir + "/a.txt", fb = dir + "/b.txt";
local f = file(fa, "w");
f.close();
rename(fa, fb);
err(@() rename(fa, fb));
err(@() file(fa, "r"));
local g = file(fb, "r");
p(g.len());
g.close();
remove(fb);
err(@() remove(fb));
err(@() file(fb, "r"));
