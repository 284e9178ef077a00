local t0 = clock();
local x = 1;
local s = 0;
for (local i = 0; i < 10000000; i++) {
    x = (x * 31 + i) % 1000003;
    s += x;
}
local t1 = clock();
print(s + "\n");
print(format("%.6f\n", t1 - t0));
