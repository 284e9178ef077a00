// The blob library: the blob class, its stream methods and the byte-order helpers.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }
function bytes(b) { local s = ""; foreach (i, v in b) s += (i ? " " : "") + v; return s; }

local b = blob(4);
p(typeof b);
p(b instanceof blob);
p(b.len());
p(b[0]);
b[0] = 0x41;
b[1] = 0x142;
p(b[0] + "," + b[1]);
err(function() { b[4] = 1; });
err(@() b[-1]);
p(b.tell());
p(b.seek(0, 'e'));
p(b.tell());
b.writen(0x01020304, 'i');
p(b.len());
b.seek(4);
p(b.readn('i'));
b.seek(4);
p(b.readn('b'));
p(b.readn('w'));
p(b.eos() == null);
p(b.readn('c'));
p(b.eos());
err(@() b.readn('i'));
err(@() b.readn('z'));
err(@() b.writen(1, 'z'));
p(b.seek(100));
p(b.tell());
p(b.seek(-1, 'c'));
p(b.tell());
err(@() b.seek(0, 'x'));
p(b.flush());

local f = blob();
f.writen(1.5, 'f');
f.writen(-2, 's');
f.writen(255, 'c');
f.writen(1234567890123, 'l');
f.writen(2.25, 'd');
f.writen(65535, 'w');
p(f.len());
f.seek(0);
p(f.readn('f'));
p(f.readn('s'));
p(f.readn('c'));
p(f.readn('l'));
p(f.readn('d'));
p(f.readn('w'));

f.seek(0);
local part = f.readblob(4);
p(typeof part + " " + part.len());
p(f.tell());
local w = blob();
w.writeblob(part);
w.writeblob(part);
p(w.len());
f.seek(0, 'e');
err(@() f.readblob(4));
f.seek(-2, 'e');
p(f.readblob(100).len());

p(casti2f(castf2i(1.5)));
p(castf2i(1.0));
p(swap2(0x1234));
p(swap4(0x12345678));
p(format("%x", swap4(0xAABBCCDD)));
p(swapfloat(swapfloat(2.5)));

local fb = blob(3);
fb[0] = 1;
fb[1] = 2;
fb[2] = 3;
local sum = 0;
foreach (i, v in fb) sum += i * v;
p(sum);
local cb = clone fb;
cb[0] = 9;
p(fb[0] + "," + cb[0]);

local sw = blob(4);
foreach (i, v in [1, 2, 3, 4]) sw[i] = v;
sw.swap2();
p(bytes(sw));
sw.swap4();
p(bytes(sw));

local rb = blob(4);
rb.resize(2);
p(rb.len());
rb.resize(10);
p(rb.len());
err(@() blob(-1));
p(bytes(blob()) == "");
local selfw = blob();
foreach (x in [1, 2, 3]) selfw.writen(x, 'b');
selfw.writeblob(selfw);
p(bytes(selfw));
selfw.seek(1);
selfw.writeblob(selfw);
p(bytes(selfw));
