// const and enum declarations and the constant table.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

const LIMIT = 10;
const NAME = "velmor";
const NEG = -5;
const RATIO = 6.25;
const FLAG = true;
enum Color { Red, Green = 10, Blue = "b", Black }
p(LIMIT * 2);
p(NAME);
p(NEG);
p(RATIO);
p(FLAG);
p(Color.Red);
p(Color.Green);
p(Color.Blue);
p(Color.Black);
p(getconsttable().LIMIT);
p(getconsttable().Color.Green);
::LIMIT <- 99;
p(LIMIT);
p(::LIMIT);
err(@() compilestring("LIMIT = 3;")());
p(compilestring("return LIMIT + 1;")());
getconsttable().LATE <- 7;
p(compilestring("return LATE;")());
function usesEnum() { return Color.Green + 1; }
p(usesEnum());
