local n = 200000;
local a = array(n);
local x = 12345;
for (local i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) % 2147483648;
    a[i] = x;
}
local t0 = clock();
a.sort();
local t1 = clock();
for (local i = 1; i < n; i++) if (a[i - 1] > a[i]) throw "not sorted";
print(a[0] + " " + a[n / 2] + " " + a[n - 1] + "\n");
print(format("%.6f\n", t1 - t0));
