local n = 200000
local a = {}
local x = 12345
for i = 1, n do
  x = (x * 1103515245 + 12345) % 2147483648
  a[i] = x
end
local t0 = os.clock()
table.sort(a)
local t1 = os.clock()
for i = 2, n do if a[i - 1] > a[i] then error("not sorted") end end
io.write(a[1], " ", a[n // 2 + 1], " ", a[n], "\n")
io.write(string.format("%.6f\n", t1 - t0))
