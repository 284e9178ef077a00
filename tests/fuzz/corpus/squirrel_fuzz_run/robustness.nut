// Every library function and stream method called with unusual argument values and counts:
// each call either returns or throws a script error; nothing may bring the interpreter down.
// (Functions that touch the file system by name or run commands stay out.)
local values = [null, 0, 1, -1, 2147483648, -9223372036854775807 - 1, 9223372036854775807, 0.5, -1e30,
                "", "abc", "%d", "%s%s%s", "\\", "[", "(a|b)*", {}, [], blob(3), regexp("a")];
local fns = ["castf2i", "casti2f", "swap2", "swap4", "swapfloat", "format", "strip", "lstrip", "rstrip",
             "split", "escape", "startswith", "endswith", "sqrt", "sin", "cos", "tan", "asin", "acos",
             "atan", "atan2", "pow", "exp", "log", "log10", "floor", "ceil", "fabs", "abs", "srand", "rand",
             "date", "time", "clock", "getenv", "loadfile", "dofile", "writeclosuretofile", "blob", "regexp",
             "file"];
local calls = 0;
foreach (name in fns) {
    local f = getroottable()[name];
    try { f(); } catch (e) {}
    foreach (a in values) {
        try { f(a); } catch (e) {}
        foreach (b in values) {
            try { f(a, b); } catch (e) {}
            try { f(a, b, a); } catch (e) {}
            calls++;
        }
    }
}
local b = blob(4);
foreach (m in ["readn", "writen", "seek", "tell", "len", "eos", "flush", "readblob", "writeblob", "resize",
               "swap2", "swap4"]) {
    local method = b[m];
    foreach (a in values) {
        try { method.pcall(b, a); } catch (e) {}
        foreach (c in values) {
            try { method.pcall(b, a, c); } catch (e) {}
            try { method.pcall(values[17], a, c); } catch (e) {}
            calls++;
        }
    }
    b.seek(0);
}
local r = regexp("(a)(b)?");
foreach (m in ["match", "search", "capture", "subexpcount"]) {
    local method = r[m];
    foreach (a in values) {
        try { method.pcall(r, a); } catch (e) {}
        try { method.pcall(b, a); } catch (e) {}
        foreach (c in values) {
            try { method.pcall(r, a, c); } catch (e) {}
            calls++;
        }
    }
}
print(calls + " argument combinations survived\n");
