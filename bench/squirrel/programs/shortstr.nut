local t0 = clock();
local n = 0;
local last = "";
for (local i = 0; i < 2000000; i++) {
    local s = "item" + i + "/" + (i % 97);
    n += s.len();
    last = s;
}
local t1 = clock();
print(n + " " + last + "\n");
print(format("%.6f\n", t1 - t0));
