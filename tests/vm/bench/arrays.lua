-- Arrays built with integer keys: the same arrays and reads as arrays.kasm.
return function()
  local sum = 0
  local n = 5000
  while n <= 80000 do
    local a = {}
    for i = 0, n - 1 do
      a[i] = i & 1023
    end
    for i = 0, n - 1 do
      sum = sum + a[i]
    end
    n = n * 4
  end
  return sum
end
