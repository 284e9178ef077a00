// switch: matching with ==, fall-through, default, case expressions and loop control.
function p(x) { print(x + "\n"); }

function classify(v) {
    switch (v) {
        case 1: return "one";
        case 2:
        case 3: return "two or three";
        case "s": return "string s";
        default: return "other";
    }
}
p(classify(1));
p(classify(3));
p(classify(1.0));
p(classify("s"));
p(classify(null));
local log = "";
switch (2) {
    case 1: log += "1";
    case 2: log += "2";
    case 3: log += "3"; break;
    case 4: log += "4";
}
p(log);
local k = 5;
switch (10) {
    case k * 2: p("expr case"); break;
    default: p("no");
}
switch (9) { case 1: p("x"); }
p("none matched");
local res = "";
for (local i = 0; i < 4; i++) {
    switch (i) {
        case 1: continue;
        case 3: res += "three"; break;
        default: res += i;
    }
}
p(res);
local evaluated = [];
function probe(v) { evaluated.append(v); return v; }
switch (2) {
    case probe(1): break;
    case probe(2): break;
    case probe(3): break;
}
p(evaluated.len());
