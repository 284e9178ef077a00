local t0 = os.clock()
local n = 0
local last = ""
for i = 0, 1999999 do
  local s = "item" .. i .. "/" .. (i % 97)
  n = n + #s
  last = s
end
local t1 = os.clock()
io.write(n, " ", last, "\n")
io.write(string.format("%.6f\n", t1 - t0))
