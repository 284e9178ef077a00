local t0 = os.clock()
local s = 0
for i = 0, 9999999 do s = s + i end
local t1 = os.clock()
io.write(s, "\n")
io.write(string.format("%.6f\n", t1 - t0))
