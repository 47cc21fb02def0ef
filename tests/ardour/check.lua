-- Step 4: the two exports: 32-bit float WAV files of the same length, finite, with a tail that decays, and the
-- same audio from both formats. arg[3] and arg[4]: the files; arg[5]: where to write the verdict.

local function read_wav (path)
	local f = assert (io.open (path, "rb"), "no file " .. path)
	local data = f:read ("a")
	f:close ()
	assert (data:sub (1, 4) == "RIFF" and data:sub (9, 12) == "WAVE", path .. " is not a WAV file")
	local pos, wav = 13, { data = data }
	while pos + 8 <= #data do
		local id, size = data:sub (pos, pos + 3), string.unpack ("<I4", data, pos + 4)
		if id == "fmt " then
			wav.format, wav.channels = string.unpack ("<I2I2", data, pos + 8)
			wav.bits = string.unpack ("<I2", data, pos + 22)
		elseif id == "data" then
			wav.start, wav.frames = pos + 8, size // 8
		end
		pos = pos + 8 + size + (size % 2)
	end
	assert (wav.format == 3 and wav.bits == 32 and wav.channels == 2, path .. " is not stereo 32-bit float")
	return wav
end

local function sample (wav, i) return string.unpack ("<f", wav.data, wav.start + 4 * i) end

local a, b = read_wav (arg[3]), read_wav (arg[4])
assert (a.frames == b.frames and a.frames > 0, "the exports differ in length")

-- Energy per tenth of a second, both channels; the largest difference between the formats.
local rate = 48000
local windows, difference, peak = {}, 0, 0
for i = 0, 2 * a.frames - 1 do
	local x, y = sample (a, i), sample (b, i)
	assert (x == x and math.abs (x) < math.huge, "a sample that is not finite at " .. i)
	peak = math.max (peak, math.abs (x))
	difference = math.max (difference, math.abs (x - y))
	local w = (i // 2) // (rate // 10) + 1
	windows[w] = (windows[w] or 0) + x * x
end

local report = string.format ("frames %d peak %.6g largest difference %.3g\nenergy per 0.1 s:", a.frames, peak, difference)
for w, e in ipairs (windows) do report = report .. string.format (" %.3g", e) end
print (report)

assert (peak > 0.01, "no sound")
assert (difference <= 1e-6, "the formats sound different")
-- After the burst (0.1 s), the tail: there and falling, second by second.
local early, middle, late = windows[3], windows[12], windows[#windows]
assert (early > 0 and middle < early and late < middle, "the tail does not decay")
assert (late < early * 1e-3, "the tail does not decay far enough")

local f = assert (io.open (arg[5], "w"))
f:write (report .. "\n")
f:close ()
