local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({ n = 0 }, Counter) end
function Counter:add(k) self.n = self.n + k return self end
local c = Counter.new()
local t0 = os.clock()
for i = 1, 100000 do c:add(1) end
local t1 = os.clock()
if c.n ~= 100000 then error("wrong result " .. c.n) end
io.write(string.format("%.6f\n", t1 - t0))
