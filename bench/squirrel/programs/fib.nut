function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
local t0 = clock();
local r = fib(32);
local t1 = clock();
print(r + "\n");
print(format("%.6f\n", t1 - t0));
