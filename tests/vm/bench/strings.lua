-- Texts: the same building and splitting as strings.kasm (the rest of the
-- text is copied at each split there too).
local find, sub = string.find, string.sub
return function()
  local text = ""
  for i = 0, 1999 do
    text = text .. i
    text = text .. ","
  end
  local sum, pieces = 0, 0
  repeat
    local p = find(text, ",", 1, true)
    local piece
    if p then
      piece = sub(text, 1, p - 1)
      text = sub(text, p + 1)
    else
      piece = text
      text = ""
    end
    sum = sum + tonumber(piece)
    pieces = pieces + 1
  until text == ""
  return sum, pieces
end
