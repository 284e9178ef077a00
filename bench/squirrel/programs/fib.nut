function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
local t0 = clock();
local r = fib(30);
local t1 = clock();
if (r != 832040) throw "wrong result " + r;
print(format("%.6f\n", t1 - t0));
