local t0 = clock();
local s = 0;
for (local i = 0; i < 10000000; i++) s += i;
local t1 = clock();
print(s + "\n");
print(format("%.6f\n", t1 - t0));
