local t0 = os.clock()
local x = 1
local s = 0
for i = 0, 9999999 do
  x = (x * 31 + i) % 1000003
  s = s + x
end
local t1 = os.clock()
io.write(s, "\n")
io.write(string.format("%.6f\n", t1 - t0))
