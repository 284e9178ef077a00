// The math library.
function p(x) { print(x + "\n"); }
function f4(x) { return format("%.4f", x); }

p(sqrt(16));
p(typeof sqrt(16));
p(floor(3.7));
p(typeof floor(3.7));
p(ceil(3.2));
p(floor(-3.5));
p(fabs(-2.5));
p(typeof fabs(-2));
p(abs(-7));
p(typeof abs(-7));
p(abs(7));
p(abs(-5000000000));
p(pow(2, 10));
p(exp(0));
p(log(1));
p(log10(1000));
p(sin(0));
p(cos(0));
p(f4(atan2(1, 1)));
p(f4(atan2(1, -1)));
p(f4(tan(PI / 4)));
p(f4(asin(1)));
p(f4(acos(1)));
p(f4(atan(1)));
p(f4(exp(1)));
p(PI);
p(RAND_MAX);
srand(42);
local ok = true;
for (local i = 0; i < 100; i++) {
    local r = rand();
    if (typeof r != "integer" || r < 0 || r > RAND_MAX) ok = false;
}
p(ok);
srand(7);
local first = rand();
srand(7);
p(rand() == first);
