local t0 = os.clock()
local t = {}
local count = 0
for i = 0, 999999 do t["k" .. i] = i; count = count + 1 end
local sum = 0
for i = 0, 999999 do sum = sum + t["k" .. i] end
local t1 = os.clock()
io.write(sum, " ", count, "\n")
io.write(string.format("%.6f\n", t1 - t0))
