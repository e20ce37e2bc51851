-- Texts built into an array: the same texts and compares as texts.kasm.
return function()
  local n = 20000
  local a = {}
  for i = 0, n - 1 do
    a[i] = "item" .. i
  end
  local equal = 0
  for i = 0, n - 1 do
    if a[i] == "item" .. i then
      equal = equal + 1
    end
  end
  return equal
end
