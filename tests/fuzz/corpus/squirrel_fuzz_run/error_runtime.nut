local a = 1;
local s = "txt";
function f(x) {
  local y = x * 2;
  return y + undefinedvar;
}
print("before\n");
f(21);
print("after\n");
