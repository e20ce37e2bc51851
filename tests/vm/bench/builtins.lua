-- Built-in calls in a loop, the same rounds as builtins.kasm: each built-in
-- is a call of a Lua or C function, and the sine and cosine take the step of
-- the machine's 4096-step angle table.
local floor, ceil, sin = math.floor, math.ceil, math.sin
local format, sub, upper = string.format, string.sub, string.upper
local step = 0.0015339807878856412  -- 2pi / 4096
local function trunc(x) if x >= 0 then return floor(x) end return ceil(x) end
local function tsin(x) return sin((floor(x * 651.8986469044033) & 4095) * step) end
local function tcos(x) return sin(((floor(x * 651.8986469044033) & 4095) + 1024) * step) end
return function()
  local s = 0
  for i = 1, 100000 do
    s = s + trunc(tsin(i) * 1000) + trunc(tcos(i) * 1000)
    local t = format("%x", i)
    s = s + #t
    local u = sub(t, 2, 3)
    s = s + #u + (upper(u) == "A0" and 1 or 0)
    s = s & 0xFFFFFFF
  end
  return s
end
