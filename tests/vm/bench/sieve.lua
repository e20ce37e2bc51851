-- Sieve of Eratosthenes: the same array and loops as sieve.kasm.
return function()
  local n = 200000
  local flags = {}
  for i = 2, n - 1 do
    flags[i] = 1
  end
  local i = 2
  while i * i < n do
    if flags[i] ~= 0 then
      for j = i * i, n - 1, i do
        flags[j] = 0
      end
    end
    i = i + 1
  end
  local count = 0
  for k = 2, n - 1 do
    count = count + flags[k]
  end
  return count
end
