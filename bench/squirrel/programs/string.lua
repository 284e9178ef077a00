local chunk = ""
for i = 1, 64 do chunk = chunk .. "0123456789abcdef" end
local t0 = os.clock()
local s = ""
for i = 1, 1024 do s = s .. chunk end
local t1 = os.clock()
io.write(#s, "\n")
io.write(string.format("%.6f\n", t1 - t0))
