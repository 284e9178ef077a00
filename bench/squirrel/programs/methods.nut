class Counter {
    n = 0;
    function add(k) { n += k; return this; }
}
local c = Counter();
local t0 = clock();
for (local i = 0; i < 3000000; i++) c.add(1);
local t1 = clock();
print(c.n + "\n");
print(format("%.6f\n", t1 - t0));
