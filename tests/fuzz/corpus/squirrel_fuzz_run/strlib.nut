// The string library: strip, lstrip, rstrip, split, escape, startswith and endswith.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }
function join(a, sep) { local s = ""; foreach (i, x in a) s += (i ? sep : "") + x; return s; }

p("[" + strip("  hi there \t\n") + "]");
p("[" + lstrip("  x  ") + "]");
p("[" + rstrip("  x  ") + "]");
p("[" + strip("") + "]");
p("[" + strip("\v\f\r") + "]");
local parts = split("a,,b", ",");
p(parts.len() + ":" + join(parts, "|"));
p(split("a,", ",").len());
p(split(",a", ",").len() + " [" + split(",a", ",")[0] + "]");
p(split("", ",").len());
p(join(split("k1=v1;k2=v2", ";="), " "));
p(split("abc", "x")[0]);
err(@() split("abc", ""));
p(escape("plain"));
p(escape("a\"b'c\\d"));
p(escape("line\n"));
p(escape("tab\tnul\0"));
p(escape("\x007f"));
p(startswith("velmor engine", "velmor"));
p(startswith("velmor", "velmor engine"));
p(startswith("abc", ""));
p(endswith("file.nut", ".nut"));
p(endswith("file.nut", ".scr"));
p(endswith("t", "at"));
