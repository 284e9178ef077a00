// The io library: files, the process streams, loadfile, dofile and source encodings.
// vargv[0] is a scratch folder.
function p(x) { print(x + "\n"); }
function err(f) { try { f(); print("no error\n"); } catch (e) print(e + "\n"); }
function writeFile(path, mode, units, type) {
    local f = file(path, mode);
    foreach (u in units) f.writen(u, type);
    f.close();
}

local dir = vargv[0];
local path = dir + "/data.bin";
local f = file(path, "wb");
p(typeof f);
p(f instanceof file);
f.writen(12345, 'i');
f.writen(2.5, 'f');
local text = blob();
foreach (c in "hello") text.writen(c, 'b');
f.writeblob(text);
p(f.len());
p(f.tell());
p(f.flush());
f.close();
f.close();
err(@() f.tell());

local r = file(path, "rb");
p(r.len());
p(r.readn('i'));
p(r.readn('f'));
local rest = r.readblob(100);
p(rest.len());
local s = "";
foreach (byte in rest) s += byte.tochar();
p(s);
p(r.tell());
err(@() r.readn('b'));
p(r.eos());
p(r.seek(-5, 'e'));
p(r.readn('b').tochar());
r.close();

err(@() file(dir + "/missing/nope.txt", "r"));
err(@() file(path, "q"));

local src = dir + "/mod.nut";
writeFile(src, "w", "return 6 * 7;", 'b');
p(loadfile(src)());
p(dofile(src));
local src2 = dir + "/mod2.nut";
writeFile(src2, "w", "x <- 5; return this;", 'b');
local env = {};
p(dofile.call(env, src2) == env);
p(env.x);
local bad = dir + "/bad.nut";
writeFile(bad, "w", "local = 1", 'b');
err(@() loadfile(bad));
err(@() dofile(bad));
err(@() loadfile(dir + "/none.nut"));

local u16 = dir + "/u16.nut";
local wide = file(u16, "wb");
wide.writen(0xFF, 'b');
wide.writen(0xFE, 'b');
foreach (c in "return \"wide \u00e9\";") wide.writen(c, 'w');
wide.close();
p(dofile(u16));
local u16be = dir + "/u16be.nut";
wide = file(u16be, "wb");
wide.writen(0xFE, 'b');
wide.writen(0xFF, 'b');
foreach (c in "return 16;") wide.writen(swap2(c), 'w');
wide.close();
p(dofile(u16be));
local u8 = dir + "/u8.nut";
writeFile(u8, "wb", [0xEF, 0xBB, 0xBF, 'r', 'e', 't', 'u', 'r', 'n', ' ', '1', ';'], 'b');
p(dofile(u8));
local u8plain = dir + "/u8plain.nut";
writeFile(u8plain, "wb", [0x72, 0x65, 0x74, 0x75, 0x72, 0x6E, 0x20, 0x22, 0xC3, 0xA9, 0x22], 'b');
p(dofile(u8plain).len());
local badbom = dir + "/badbom.nut";
writeFile(badbom, "wb", [0xEF, 0xBB, 0x41], 'b');
err(@() loadfile(badbom));
err(@() writeclosuretofile(dir + "/c.cnut", function() {}));

local dropped = file(dir + "/drop.txt", "w");
dropped.writen('z', 'b');
dropped = null;
p(file(dir + "/drop.txt", "r").readn('b').tochar());

stdout.writen('o', 'b');
stdout.writen('k', 'b');
stdout.writen('\n', 'b');
p(typeof stdin + " " + typeof stderr);

// dofile reports an uncaught error inside the file as well: keep the report quiet.
seterrorhandler(function(e) {});
local thrower = dir + "/thrower.nut";
writeFile(thrower, "w", "throw \"from file\";", 'b');
try { dofile(thrower); } catch (e) p("caught " + e);
