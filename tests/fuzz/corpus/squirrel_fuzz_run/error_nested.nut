local tbl = {
    function run(n) {
        local inner = function(k) { return k / 0; };
        local r = inner(n);
        return r;
    }
};
print("start\n");
tbl.run(4);
