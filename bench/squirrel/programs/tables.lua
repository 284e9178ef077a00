local t0 = os.clock()
local t = {}
for i = 0, 999999 do t["k" .. i] = i end
local sum = 0
for i = 0, 999999 do sum = sum + t["k" .. i] end
local t1 = os.clock()
if sum ~= 499999500000 then error("wrong result " .. sum) end
io.write(string.format("%.6f\n", t1 - t0))
