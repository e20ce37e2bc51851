-- Cooperative tasks: 100 coroutines, each adding 0..999 to a shared sum and
-- yielding after every addition, resumed in turn by a round-robin walk (the
-- walk stands for the main task, which waits until all have ended). The
-- result is the sum plus 10000000 per ended coroutine.
return function()
  local sum, done = 0, 0
  local function worker()
    for i = 0, 999 do
      sum = sum + i
      coroutine.yield()
    end
    done = done + 1
  end
  local list = {}
  for t = 1, 100 do list[t] = coroutine.create(worker) end
  while done < 100 do
    for k = 1, #list do
      local co = list[k]
      if coroutine.status(co) ~= "dead" then coroutine.resume(co) end
    end
  end
  return sum + done * 10000000
end
