-- Integer and float arithmetic, the same rounds as arith.kasm.
return function()
  local s, f = 0, 0.0
  for i = 1, 200000 do
    s = (s * 31 + (i ~ (i >> 3)) + i % 7 - i // 5) & 0xFFFFF
    f = f + (i & 7) * 1.5 / 4.0 - 0.125
  end
  return s, f
end
