-- Associative arrays: the same inserts and lookups as assoc.kasm.
return function()
  local names, byName, byNumber = {}, {}, {}
  for i = 0, 999 do
    local k = "k" .. i
    names[i] = k
    byName[k] = i
    byNumber[i] = 2 * i
  end
  local sum = 0
  for j = 0, 99999 do
    local k = j * 7 % 1000
    sum = sum + byNumber[k] + byName[names[k]]
  end
  return sum
end
