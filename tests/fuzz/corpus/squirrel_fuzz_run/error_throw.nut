local n = null;
local i = 5;
local fl = 1.5;
local s = "str";
local b = true;
local arr = [];
error("custom error text\n");
throw { code = 1 };
