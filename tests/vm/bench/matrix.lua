-- An array of arrays: the same rows and sums as matrix.kasm.
return function()
  local n = 300
  local m = {}
  for i = 0, n - 1 do
    local row = {}
    for j = 0, n - 1 do
      row[j] = i * j % 10
    end
    m[i] = row
  end
  local sum = 0
  for i = 0, n - 1 do
    local row = m[i]
    for j = 0, n - 1 do
      sum = sum + row[j]
    end
  end
  return sum
end
