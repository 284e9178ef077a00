// An endless recursion is stopped and reported like any other uncaught error: the first
// levels of the call stack are listed, the rest counted.
function deeper(n) {
  return 1 + deeper(n + 1);
}
print("before\n");
deeper(0);
print("after\n");
