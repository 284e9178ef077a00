local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({ n = 0 }, Counter) end
function Counter:add(k) self.n = self.n + k return self end
local c = Counter.new()
local t0 = os.clock()
for i = 1, 3000000 do c:add(1) end
local t1 = os.clock()
io.write(c.n, "\n")
io.write(string.format("%.6f\n", t1 - t0))
