// The string library's format(): conversions, flags, width, precision and errors.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }

p(format("%d", 42));
p(format("%5d|", 42));
p(format("%-5d|", 42));
p(format("%05d", 42));
p(format("%+d", 5));
p(format("% d", 7));
p(format("%i", -7));
p(format("%u", 7));
p(format("%x", 255));
p(format("%X", 255));
p(format("%#x", 255));
p(format("%o", 8));
p(format("%x", -1));
p(format("%d", 9223372036854775807));
p(format("%d", 3.9));
p(format("%.2f", 3.14159));
p(format("%8.3f|", 2.5));
p(format("%f", 1));
p(format("%s and %s", "a", "b"));
p(format("%10s|", "right"));
p(format("%-10s|", "left"));
p(format("%.3s", "abcdef"));
p(format("%c%c", 72, 105));
p(format("100%%"));
p(format("%d-%s", 1, "x", "extra"));
p(format("no conversions"));
p(format("%s", "\u00e9t\u00e9").len());
err(@() format("%d"));
err(@() format("%s", 1));
err(@() format("%d", "x"));
err(@() format("%f", "x"));
err(@() format("%123d", 1));
err(@() format("%.123f", 1.0));
err(@() format("%k", 1));
err(@() format("%ld", 1));
err(@() format("%*d", 1, 2));
