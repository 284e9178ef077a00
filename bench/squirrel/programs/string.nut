local chunk = "";
for (local i = 0; i < 64; i++) chunk += "0123456789abcdef";
local t0 = clock();
local s = "";
for (local i = 0; i < 1024; i++) s += chunk;
local t1 = clock();
print(s.len() + "\n");
print(format("%.6f\n", t1 - t0));
