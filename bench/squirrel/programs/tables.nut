local t0 = clock();
local t = {};
for (local i = 0; i < 1000000; i++) t["k" + i] <- i;
local sum = 0;
for (local i = 0; i < 1000000; i++) sum += t["k" + i];
local t1 = clock();
print(sum + " " + t.len() + "\n");
print(format("%.6f\n", t1 - t0));
