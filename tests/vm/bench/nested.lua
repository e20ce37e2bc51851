-- Nested integer loops: the same rounds as nested.kasm.
return function()
  local s = 0
  for i = 0, 799 do
    for j = 0, 799 do
      s = (s + i * j) % 1000003
    end
  end
  return s
end
