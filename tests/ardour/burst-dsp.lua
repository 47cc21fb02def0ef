ardour {
	["type"]    = "dsp",
	name        = "Session Test Burst",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvalume tests",
	description = [[A decaying noise burst at the first rolling sample, the same on every run.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local played = 0
local rate = 48000

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	for c = 1, #outs do
		local o = outs[c]:array ()
		for i = 1, n_samples do
			local k = played + i - 1
			local v = 0
			if rolling and k < rate / 10 then
				local h = (k * 1103515245 + 12345 + c * 7919) % 2147483648
				v = (h / 1073741824 - 1) * 0.5 * (1 - k / (rate / 10))
			end
			o[i] = v
		end
	end
	if rolling then played = played + n_samples end
end
