function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local t0 = os.clock()
local r = fib(32)
local t1 = os.clock()
io.write(r, "\n")
io.write(string.format("%.6f\n", t1 - t0))
